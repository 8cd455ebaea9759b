// The interpreter against Lua 5.4 on the same programs, each a function
// called from the host and run to its end: a loop of integer arithmetic,
// a loop of float arithmetic, the recursive Fibonacci of 27 (function
// calls) and string concatenation. Both sides use while loops and locals.
// Compare the times of BM_ksc<Program> and BM_Lua<Program> in one run.
#include <benchmark/benchmark.h>

#include <string>

#include "BenchScript.h"
#include "Core/krLogChannelManager.h"
#include "script/kscEngine.h"

#ifdef WENDREL_HAVE_LUA
#include <lua.hpp>
#endif

namespace {

// The four functions the host calls by name take no arguments and return an s32, which is checked
// against a fixed result. Changing a loop bound or an expression here means changing kLua and the
// expected numbers on both sides.
const char kScript[] =
    "s32 IntLoop()\n"
    "{\n"
    "  s32 i, s;\n"
    "  i = 0;\n"
    "  s = 0;\n"
    "  while (i < 1000000) {\n"
    "    s = s + i * 3 - i / 7;\n"
    "    i = i + 1;\n"
    "  }\n"
    "  return s;\n"
    "}\n"
    "s32 FloatLoop()\n"
    "{\n"
    "  s32 i;\n"
    "  f32 x;\n"
    "  i = 0;\n"
    "  x = 0.0;\n"
    "  while (i < 1000000) {\n"
    "    x = x * 0.5 + 1.25;\n"
    "    i = i + 1;\n"
    "  }\n"
    "  i = x;\n"
    "  return i;\n"
    "}\n"
    "s32 Fib(s32 n)\n"
    "{\n"
    "  if (n < 2) return n;\n"
    "  return Fib(n - 1) + Fib(n - 2);\n"
    "}\n"
    "s32 Fib27() { return Fib(27); }\n"
    "s32 Concat()\n"
    "{\n"
    "  s32 i;\n"
    "  krString s, t;\n"
    "  i = 0;\n"
    "  while (i < 100000) {\n"
    "    t = \"item \" + i;\n"
    "    s = t + \"!\";\n"
    "    i = i + 1;\n"
    "  }\n"
    "  return StrLength(s);\n"
    "}\n";

// Since i never goes below zero, the floor division i // 7 gives what a truncating division would.
// Fib is local, so its recursion goes through an upvalue and not a global lookup; the functions
// the host fetches by name must stay global.
const char kLua[] =
    "function IntLoop()\n"
    "  local i, s = 0, 0\n"
    "  while i < 1000000 do\n"
    "    s = s + i * 3 - i // 7\n"
    "    i = i + 1\n"
    "  end\n"
    "  return s\n"
    "end\n"
    "function FloatLoop()\n"
    "  local i, x = 0, 0.0\n"
    "  while i < 1000000 do\n"
    "    x = x * 0.5 + 1.25\n"
    "    i = i + 1\n"
    "  end\n"
    "  return math.floor(x)\n"
    "end\n"
    "local function Fib(n)\n"
    "  if n < 2 then return n end\n"
    "  return Fib(n - 1) + Fib(n - 2)\n"
    "end\n"
    "function Fib27() return Fib(27) end\n"
    "function Concat()\n"
    "  local i, s, t = 0, '', ''\n"
    "  while i < 100000 do\n"
    "    t = 'item ' .. i\n"
    "    s = t .. '!'\n"
    "    i = i + 1\n"
    "  end\n"
    "  return #s\n"
    "end\n";

void RunScript(benchmark::State& state, const char* name, i32 expected) {
  // Built before the loop, so its construction is not in the measured time.
  BenchScript s(kScript);
  bool ok = s.ok;
  // The call stands left of && so that it still runs after an earlier mismatch; one wrong result
  // keeps ok false to the end.
  for (auto _ : state) ok = s.Call(name) == expected && ok;
  if (!ok) state.SkipWithError("wrong result");
}

// The full sum is 1428570428571; less 333 * 2^32 it is -1653680997, the wrapped s32.
void BM_kscIntLoop(benchmark::State& state) { RunScript(state, "IntLoop", -1653680997); }
// x settles at 2.5, the solution of x = x * 0.5 + 1.25, and the conversion to s32 drops the
// fraction.
void BM_kscFloatLoop(benchmark::State& state) { RunScript(state, "FloatLoop", 2); }
void BM_kscFib27(benchmark::State& state) { RunScript(state, "Fib27", 196418); }
// The last string is "item 99999!": 5 + 5 + 1 characters.
void BM_kscConcat(benchmark::State& state) { RunScript(state, "Concat", 11); }
BENCHMARK(BM_kscIntLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_kscFloatLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_kscFib27)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_kscConcat)->Unit(benchmark::kMillisecond);

#ifdef WENDREL_HAVE_LUA
void RunLua(benchmark::State& state, const char* name, long long expected) {
  lua_State* L = luaL_newstate();
  // FloatLoop needs math.floor from the standard libraries.
  luaL_openlibs(L);
  // Runs the chunk once, which defines the global functions fetched below.
  bool ok = luaL_dostring(L, kLua) == LUA_OK;
  for (auto _ : state) {
    // lua_pcall takes the function off the stack, so each iteration has to push it again.
    lua_getglobal(L, name);
    ok = lua_pcall(L, 0, 1, 0) == LUA_OK && ok;
    // The script's s32 wraps; Lua's integers are 64-bit: compare the low 32 bits.
    ok = static_cast<i32>(lua_tointeger(L, -1)) == static_cast<i32>(expected) && ok;
    // A failed call leaves an error value in place of the result, so one pop balances the stack
    // either way.
    lua_pop(L, 1);
  }
  lua_close(L);
  if (!ok) state.SkipWithError("wrong result");
}

void BM_LuaIntLoop(benchmark::State& state) { RunLua(state, "IntLoop", -1653680997); }
void BM_LuaFloatLoop(benchmark::State& state) { RunLua(state, "FloatLoop", 2); }
void BM_LuaFib27(benchmark::State& state) { RunLua(state, "Fib27", 196418); }
void BM_LuaConcat(benchmark::State& state) { RunLua(state, "Concat", 11); }
BENCHMARK(BM_LuaIntLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LuaFloatLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LuaFib27)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LuaConcat)->Unit(benchmark::kMillisecond);
#endif

}  // namespace

BENCHMARK_MAIN();
