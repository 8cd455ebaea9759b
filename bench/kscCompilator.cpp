// Compile throughput of the script compiler: a generated script of 100,000
// lines (5,000 functions of 20 lines with locals, loops, conditions, calls,
// float arithmetic and string literals) compiled from a file, by a fresh
// engine and by one that recompiles after its reset, against the Lua 5.4
// compiler loading a chunk of the same shape and size (luaL_loadbuffer: scan,
// parse and byte code, nothing run). All report lines per second.
#include "script/kscCompilator.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "Core/krLogChannelManager.h"
#include "script/kscBreakPointsCtrl.h"
#include "script/kscByteCode.h"
#include "script/kscFunctionCtrl.h"
#include "script/kscGlobalVariableCtrl.h"
#include "script/kscTypeCtrl.h"
#include "script/kscTypeNatives.h"

#ifdef WENDREL_HAVE_LUA
#include <lua.hpp>
#endif

namespace {

constexpr int kFunctions = 5000;  // 20 lines each

std::string MakeScript() {
  std::string s;
  char buffer[1024];
  for (int f = 0; f < kFunctions; ++f) {
    std::snprintf(buffer, sizeof buffer,
                  "s32 Fn%d(s32 a, s32 b)\n"
                  "{\n"
                  "  s32 c, i;\n"
                  "  f32 x;\n"
                  "  krString name;\n"
                  "  c = a + b * 2;\n"
                  "  x = 1.5 * 2.0 - 0.25;\n"
                  "  name = \"function %d\";\n"
                  "  i = 0;\n"
                  "  while (i < 10) {\n"
                  "    i += 1;\n"
                  "    c = c + i / 2;\n"
                  "  }\n"
                  "  if (c > 100 && i == 10) {\n"
                  "    c = %s(a, b);\n"
                  "  } else {\n"
                  "    c = c - 1;\n"
                  "  }\n"
                  "  return c;\n"
                  "}\n",
                  f, f, f == 0 ? "Fn0" : ("Fn" + std::to_string(f - 1)).c_str());
    s += buffer;
  }
  return s;
}

std::string MakeLuaChunk() {
  std::string s;
  char buffer[1024];
  for (int f = 0; f < kFunctions; ++f) {
    std::snprintf(buffer, sizeof buffer,
                  "function Fn%d(a, b)\n"
                  "  local c, i\n"
                  "  local x\n"
                  "  local name\n"
                  "  c = a + b * 2\n"
                  "  x = 1.5 * 2.0 - 0.25\n"
                  "  name = \"function %d\"\n"
                  "  i = 0\n"
                  "  while i < 10 do\n"
                  "    i = i + 1\n"
                  "    c = c + i // 2\n"
                  "  end\n"
                  "  if c > 100 and i == 10 then\n"
                  "    c = %s(a, b)\n"
                  "  else\n"
                  "    c = c - 1\n"
                  "  end\n"
                  "  do end\n"
                  "  return c\n"
                  "end\n",
                  f, f, f == 0 ? "Fn0" : ("Fn" + std::to_string(f - 1)).c_str());
    s += buffer;
  }
  return s;
}

i64 CountLines(const std::string& text) {
  i64 n = 0;
  for (char c : text) n += c == '\n';
  return n;
}

// The script written to a temporary file for the life of the benchmark.
class ScriptFile {
 public:
  ScriptFile() : m_text(MakeScript()) {
    const int fd = mkstemp(m_path);
    if (fd < 0) return;
    FILE* f = fdopen(fd, "wb");
    m_ok = std::fwrite(m_text.data(), 1, m_text.size(), f) == m_text.size();
    m_ok = std::fclose(f) == 0 && m_ok;
  }
  ~ScriptFile() { std::remove(m_path); }
  bool Ok() const { return m_ok; }
  const char* Path() const { return m_path; }
  i64 Lines() const { return CountLines(m_text); }

 private:
  std::string m_text;
  char m_path[32] = "/tmp/kscBenchXXXXXX";
  bool m_ok = false;
};

// A whole script engine's compile side, as the start-up makes it.
struct Engine {
  Engine() : globals(&types), functions(&types), code(&debugger) {
    kscRegisterBuiltinTypes(types, functions);
    compiler.Init(&types, &globals, &functions, &code);
    compiler.m_messageSink = [](const char*, i32, const char*) {};
  }
  kscTypeCtrl types;
  kscGlobalVariableCtrl globals;
  kscFunctionCtrl functions;
  kscBreakPointsCtrl debugger;
  kscByteCode code;
  kscCompilator compiler;
};

// A fresh engine compiles the file: the first compilation of a run.
void BM_kscCompileFile(benchmark::State& state) {
  ScriptFile file;
  bool ok = file.Ok();
  for (auto _ : state) {
    Engine engine;
    ok = engine.compiler.CompileFile(file.Path()) && ok;
    benchmark::DoNotOptimize(engine.code.Size());
  }
  if (!ok) state.SkipWithError("the script did not compile");
  state.counters["lines/s"] =
      benchmark::Counter(static_cast<double>(file.Lines()), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_kscCompileFile)->Unit(benchmark::kMillisecond);

// The engine resets its code and globals and compiles the file again, as a
// recompilation of all scripts does.
void BM_kscRecompileFile(benchmark::State& state) {
  ScriptFile file;
  Engine engine;
  bool ok = file.Ok() && engine.compiler.CompileFile(file.Path());
  for (auto _ : state) {
    engine.code.Reset();
    engine.globals.Reset();
    engine.functions.ResetScriptFunctions();
    ok = engine.compiler.CompileFile(file.Path()) && ok;
    benchmark::DoNotOptimize(engine.code.Size());
  }
  if (!ok) state.SkipWithError("the script did not compile");
  state.counters["lines/s"] =
      benchmark::Counter(static_cast<double>(file.Lines()), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_kscRecompileFile)->Unit(benchmark::kMillisecond);

#ifdef WENDREL_HAVE_LUA
void BM_LuaLoadBuffer(benchmark::State& state) {
  const std::string chunk = MakeLuaChunk();
  const i64 lines = CountLines(chunk);
  bool ok = true;
  for (auto _ : state) {
    lua_State* L = luaL_newstate();
    ok = luaL_loadbuffer(L, chunk.data(), chunk.size(), "bench") == LUA_OK && ok;
    lua_close(L);
  }
  if (!ok) state.SkipWithError("the chunk did not load");
  state.counters["lines/s"] =
      benchmark::Counter(static_cast<double>(lines), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_LuaLoadBuffer)->Unit(benchmark::kMillisecond);
#endif

}  // namespace

BENCHMARK_MAIN();
