// The interpreter, the scheduler, the standard natives and the engine's
// start-up, driven through a whole engine over scripts written to files.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "kscScriptTestSupport.h"
#include "script/kscEngine.h"
#include "script/kscHost.h"

using ScriptTest::Names;

namespace {

// Drives one engine through whole scripts: a test writes source to a temporary file, compiles it,
// looks the function up by name and argument types, and runs it. A synchronous call goes through
// CallFunction and hands back a result; a process is queued by StartLatent and advances only when
// the scheduler's Run makes a pass. Effects are then read from the engine's own tables and from
// captured warnings. GoogleTest builds a new fixture for each test, so process ids, code and
// globals start afresh.
class Runtime : public ::testing::Test {
 protected:
  // Compiling twice under one name overwrites the file, so the second text counts as a new version
  // of the same source. FailedFileIsRefusedUntilItCompiles depends on that.
  bool Compile(const std::string& text, const std::string& name = "test.scp") {
    const std::string path = folder / name;
    TestSupport::WriteFile(path, text);
    return engine.m_compiler.CompileFile(path.c_str());
  }
  i32 Find(const char* name, std::initializer_list<const char*> args = {}) const {
    return engine.m_scheduler.FindFunction(name, Names(args));
  }
  // Gives the new process id, or 0 when the scheduler refuses the function. The six zeros fill the
  // argument slots, so this suits functions without parameters.
  i32 Start(const char* name) { return engine.m_scheduler.StartLatent(Find(name), 0, 0, 0, 0, 0, 0); }
  // The result is preset to -12345 and changes only if the script returns a value, so a refused or
  // aborted call can be told from one that returned 0.
  i32 CallS32(const char* name) {
    i32 result = -12345;
    engine.m_scheduler.CallFunction(Find(name), &result, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    return result;
  }
  // Copies four bytes, so the global must have at least that much storage. An unknown name gives
  // -1, which looks the same as a global holding -1.
  i32 Global(const char* name) const {
    const i32 g = engine.m_globals.FindGlobal(name);
    i32 v = -1;
    if (g != -1) std::memcpy(&v, engine.m_globals.GetGlobalAddress(g), sizeof v);
    return v;
  }

  kscEngine engine;
  TestSupport::TempFolder folder;
};

TEST_F(Runtime, StartUpRegistersTypesAndNativesOnly) {
  EXPECT_EQ(engine.m_types.FindType("void"), 0);
  EXPECT_EQ(engine.m_types.FindType("int"), engine.m_types.FindType("s32"));
  // Nothing has been compiled yet, so every entry in the table must be a native.
  for (i32 f = 0; f < engine.m_functions.GetCount(); ++f) EXPECT_FALSE(engine.m_functions.IsScriptFunction(f));
  const i32 random = Find("Random", {"s32"});
  ASSERT_NE(random, -1);
  krString name;
  engine.m_functions.GetDecoratedName(random, name);
  EXPECT_STREQ(name.GetText(), "Random_R_s32_s32");
  for (const char* n : {"PrintPnt", "ALaLigne", "GetAppliTime"}) EXPECT_NE(Find(n), -1) << n;
  EXPECT_NE(Find("AddLatent", {"krString"}), -1);
  EXPECT_NE(Find("StopLatent", {"s32"}), -1);
  EXPECT_NE(Find("IsLatentRunning", {"s32"}), -1);
  EXPECT_EQ(engine.m_code.Size(), 0);
  EXPECT_EQ(engine.m_debugger.GetLocationCount(), 0u);
  EXPECT_EQ(kscEngine::GetInstance(), &engine);
}

TEST_F(Runtime, NestedCallsKeepTheCallersLocals) {
  ASSERT_TRUE(
      Compile("s32 Add(s32 a, s32 b) { s32 t; t = a + b; return t; }\n"
              "s32 F() { s32 x; s32 y; x = 1; y = Add(x, 2); y = y + Add(y, x); return x * 100 + y; }\n"));
  // x is 1 and y becomes Add(1, 2) = 3, then 3 + Add(3, 1) = 7, giving 100 + 7. A callee that
  // wrote over its caller's slots would change one of the two parts.
  EXPECT_EQ(CallS32("F"), 107);
  EXPECT_EQ(engine.m_scheduler.GetProcessCount(), 0);
}

TEST_F(Runtime, ProcessesRunNewestFirstWithConsecutiveIds) {
  ASSERT_TRUE(
      Compile("krString log;\n"
              "void A() { while (1) { log = log + \"A\"; WaitTrame(); } }\n"
              "void B() { log = log + \"B\"; WaitTrame(); log = log + \"b\"; }\n"
              "void C() { log = log + \"C\"; AddLatent(\"B\"); }\n"));
  EXPECT_EQ(Start("A"), 1);
  EXPECT_EQ(Start("B"), 2);
  EXPECT_EQ(Start("C"), 3);
  // Looks the global up on every call, so each check sees its current text.
  auto log = [&] {
    return std::string(
        static_cast<krString*>(engine.m_globals.GetGlobalAddress(engine.m_globals.FindGlobal("log")))->GetText());
  };
  engine.m_scheduler.Run(10);
  // C started a B during the pass: it runs from the next pass on.
  EXPECT_EQ(log(), "CBA");
  // C has ended but its B was added as process 4, which leaves 1, 2 and 4.
  EXPECT_EQ(engine.m_scheduler.GetProcessCount(), 3);
  engine.m_scheduler.Run(20);
  // Process 4 is now the newest and writes "B", process 2 resumes after its wait, writes "b" and
  // ends, and A comes last.
  EXPECT_EQ(log(), "CBABbA");
  EXPECT_EQ(engine.m_scheduler.GetProcessCount(), 2);
  EXPECT_TRUE(engine.m_scheduler.IsProcessRunning(4));
  EXPECT_FALSE(engine.m_scheduler.IsProcessRunning(2));
  engine.m_scheduler.StopProcess(4);
  EXPECT_FALSE(engine.m_scheduler.IsProcessRunning(4));
  // Stopping an id that does not exist changes nothing; the one process left is A.
  engine.m_scheduler.StopProcess(99);
  EXPECT_EQ(engine.m_scheduler.GetProcessCount(), 1);
}

TEST_F(Runtime, StopAllDropsEveryProcessWithoutRunningIt) {
  ASSERT_TRUE(
      Compile("s32 runs;\nvoid L() { while (1) { runs = runs + 1; WaitTrame(); } }\n"
              "s32 Clear() { runs = 0; return 0; }\n"));
  CallS32("Clear");  // a global starts as its storage was given
  for (int i = 0; i < 3; ++i) Start("L");
  engine.m_scheduler.Run(1);
  EXPECT_EQ(Global("runs"), 3);
  // The flag is only a request. The next Run acts on it before any process gets a turn, so runs
  // stays at 3, and then clears it.
  engine.m_scheduler.m_stopAll = 1;
  engine.m_scheduler.Run(2);
  EXPECT_EQ(Global("runs"), 3);
  EXPECT_EQ(engine.m_scheduler.GetProcessCount(), 0);
  EXPECT_EQ(engine.m_scheduler.m_stopAll, 0);
}

TEST_F(Runtime, PassTimeAndGetAppliTime) {
  ASSERT_TRUE(Compile("s32 T() { return GetAppliTime(); }\n"));
  engine.m_scheduler.Run(kscProcessCtrl::kClockTime);
  const i32 first = engine.m_scheduler.m_passTime;
  engine.m_scheduler.Run(kscProcessCtrl::kClockTime);
  // Two passes may fall on the same clock tick, so the time may stay equal but must not go back.
  EXPECT_GE(engine.m_scheduler.m_passTime, first);
  engine.m_scheduler.Run(1234);
  // An explicit time replaces the clock and remains the pass time after Run, so a synchronous call
  // made between passes still reads 1234.
  EXPECT_EQ(CallS32("T"), 1234);
}

TEST_F(Runtime, FailedFileIsRefusedUntilItCompiles) {
  std::vector<i32> refused;
  engine.m_debugger.m_refusedCallHook = [&](i32 f) { refused.push_back(f); };
  // The error sits in the last line, after F has been declared, so F can be found although its
  // file failed.
  const std::string bad = "s32 ran;\ns32 F() { ran = 1; return 5; }\ns32 a b;\n";
  EXPECT_FALSE(Compile(bad, "f.scp"));
  const i32 f = Find("F");
  ASSERT_NE(f, -1);
  EXPECT_EQ(Start("F"), 0);
  EXPECT_EQ(CallS32("F"), -12345);
  // Both ways of running F report it to the hook, one entry each.
  EXPECT_EQ(refused, (std::vector<i32>{f, f}));
  EXPECT_EQ(engine.m_scheduler.GetProcessCount(), 0);

  ASSERT_TRUE(Compile("s32 ran;\ns32 F() { ran = 1; return 5; }\n", "f.scp"));
  EXPECT_EQ(CallS32("F"), 5);
  EXPECT_EQ(Start("F"), 1);  // the refused start took no id
  EXPECT_EQ(refused.size(), 2u);
}

TEST_F(Runtime, ResetForgetsScriptsButKeepsNatives) {
  ASSERT_TRUE(Compile("s32 g;\nvoid L() { while (1) WaitTrame(); }\n"));
  Start("L");
  engine.m_scheduler.m_stopAll = 1;
  engine.m_scheduler.Reset();
  EXPECT_EQ(engine.m_scheduler.m_stopAll, 0);
  EXPECT_EQ(engine.m_scheduler.GetProcessCount(), 0);
  // The entry of L survives the reset and can still be found, but it no longer has code.
  EXPECT_FALSE(engine.m_functions.IsCompiledScriptFunction(Find("L")));
  EXPECT_EQ(engine.m_globals.FindGlobal("g"), -1);
  EXPECT_EQ(engine.m_code.Size(), 0);
  EXPECT_NE(Find("Random", {"s32"}), -1);
  EXPECT_EQ(Start("L"), 0);  // its file is no longer known
}

TEST_F(Runtime, MissingAdapterSkipsTheCallAndItsOperands) {
  TestSupport::LogCapture log({krLOG_WARNING});
  const i32 hole = engine.m_functions.DeclareFunction("Hole", "void", std::vector<krString>{"s32", "s32"}, false);
  // Declared but bound to no adapter, so scripts calling it compile and the gap shows only at run
  // time.
  engine.m_functions.BindNative(hole, nullptr);
  ASSERT_TRUE(Compile("s32 g;\ns32 F() { s32 a; a = 3; Hole(a, 2060); g = a + 4; return g; }\n"));
  // The decoder has to step over both operands of the skipped call; only then does it go on at g =
  // a + 4, which is 3 + 4.
  EXPECT_EQ(CallS32("F"), 7);
  EXPECT_EQ(Global("g"), 7);
  EXPECT_TRUE(log.HasPart(krLOG_WARNING, "has no native adapter"));
}

// A type whose hooks record which storage they build and destroy.
std::vector<void*> g_built, g_destroyed;
// The hooks are free functions and cannot reach a test's locals, so they record into vectors that
// outlive the test, which therefore clears them first.
void BuildProbe(void* p) { g_built.push_back(p); }
void DestroyProbe(void* p) { g_destroyed.push_back(p); }

TEST_F(Runtime, ValuesBuiltOnTheStackAreDestroyedNewestFirst) {
  g_built.clear();
  g_destroyed.clear();
  const i32 probe = engine.m_types.RegisterType("Probe", nullptr);
  // Size and hooks are filled in before compiling, so that the scripts using Probe find the type
  // complete.
  engine.m_types.EditType(probe).m_size = 8;
  engine.m_types.EditType(probe).m_pConstruct = BuildProbe;
  engine.m_types.EditType(probe).m_pDestroy = DestroyProbe;
  ASSERT_TRUE(Compile("void G() { Probe c; }\ns32 F() { Probe a; Probe b; G(); return 1; }\n"));
  EXPECT_EQ(CallS32("F"), 1);
  ASSERT_EQ(g_built.size(), 3u);
  // F's two values are built before the one in G, so the last address recorded is the first to be
  // destroyed.
  EXPECT_EQ(g_destroyed, (std::vector<void*>{g_built[2], g_built[1], g_built[0]}));
}

TEST_F(Runtime, UnknownWordReachedByAJumpEndsTheRun) {
  TestSupport::LogCapture log({krLOG_WARNING});
  ASSERT_TRUE(Compile("s32 F() { return 1; }\n"));
  const i32 j = engine.m_functions.DeclareScriptFunction("J", "s32", {}, {}, false);
  // The code index is taken before emitting, so the two words that follow become the body of J.
  engine.m_functions.SetScriptCode(j, engine.m_code.Size());
  // A function whose file is not known is refused, so the hand-made one is given a source.
  engine.m_debugger.SetFunctionSource(j, "hand.scp", 1);
  engine.m_code.Emit(OP_JUMP, nullptr);
  engine.m_code.Emit(0, nullptr);  // the name header of F
  EXPECT_EQ(CallS32("J"), -12345);
  EXPECT_TRUE(log.Has(krLOG_WARNING, "ByteCode inconnu = 2050, PileIdx = 7, CodeIdx = 1"));
  EXPECT_EQ(CallS32("F"), 1);  // the decoder starts clean again
}

TEST_F(Runtime, RunawayCodeIsStoppedAndItsValuesFreed) {
  TestSupport::LogCapture log({krLOG_WARNING});
  ASSERT_TRUE(
      Compile("void R(krString s) { krString t; t = s + \"x\"; R(t); }\n"
              "void Go() { R(\"\"); }\n"
              "s32 Loop() { while (1) {} return 1; }\n"
              "s32 Fine() { return 2; }\n"));
  EXPECT_EQ(Start("Go"), 1);
  engine.m_scheduler.Run(1);
  // R calls itself without end, so the stack limit is what stops it, and the process is dropped
  // instead of being tried again next pass.
  EXPECT_EQ(engine.m_scheduler.GetProcessCount(), 0);
  EXPECT_TRUE(log.HasPart(krLOG_WARNING, "script stack full"));
  // Loop never yields, so only a limit on executed words can end it. Fine still runs afterwards
  // under the same setting, so a call does not inherit what an earlier one spent.
  engine.m_scheduler.m_stepBudget = 100000;
  EXPECT_EQ(CallS32("Loop"), -12345);
  EXPECT_TRUE(log.HasPart(krLOG_WARNING, "step budget spent"));
  EXPECT_EQ(CallS32("Fine"), 2);
}

TEST_F(Runtime, CollectLocalsAtABreakpoint) {
  ASSERT_TRUE(Compile("s32 F(s32 p)\n{\n  s32 a;\n  a = p + 1;\n  a = a * 2;\n  return a;\n}\n"));
  std::vector<void*> addresses;
  std::vector<i32> types;
  std::vector<krString> names;
  i32 seenValue = -1;
  engine.m_debugger.AddBreakPoint((folder / "test.scp").c_str(), 5);
  engine.m_debugger.m_breakHook = [&](const char*, u16) {
    // The values have to be read inside the hook, while F's frame is live. After the call only the
    // names and types are looked at.
    engine.m_scheduler.CollectLocals(addresses, types, names);
    for (size_t i = 0; i < names.size(); ++i)
      if (std::strcmp(names[i].GetText(), "a") == 0) seenValue = *static_cast<i32*>(addresses[i]);
    return true;
  };
  i32 p = 20;
  i32 result = 0;
  // The argument and the result are both passed by address.
  engine.m_scheduler.CallFunction(Find("F", {"s32"}), &result, &p, nullptr, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(result, 42);
  bool seen = false;
  for (size_t i = 0; i < names.size(); ++i) {
    if (std::strcmp(names[i].GetText(), "a") != 0) continue;
    seen = true;
    EXPECT_EQ(types[i], kscTYPE_S32);
  }
  EXPECT_TRUE(seen);
  EXPECT_EQ(seenValue, 21);  // the stop comes before line 5 runs
}

TEST_F(Runtime, HostRecompileKeepsNumericGlobals) {
  const std::string text = "s32 n;\nf32 x;\nkrString s;\ns32 Set() { n = 5; x = 2.5; s = \"a\"; return 0; }\n";
  ASSERT_TRUE(Compile(text, "g.scp"));
  kscHost host(engine);
  i32 result = 0;
  ASSERT_TRUE(host.CallFunction("Set", result));
  EXPECT_EQ(host.StartLatentFunction("Nothing"), -1);
  // This process is still waiting when the recompilation starts, which lets the count below show
  // that recompiling drops it.
  EXPECT_GT(host.StartLatentFunction("Set"), 0);
  EXPECT_TRUE(host.RecompileAll({krString((folder / "g.scp").c_str())}));
  EXPECT_EQ(engine.m_scheduler.GetProcessCount(), 0);
  EXPECT_EQ(Global("n"), 5);
  f32 x = 0;
  std::memcpy(&x, engine.m_globals.GetGlobalAddress(engine.m_globals.FindGlobal("x")), sizeof x);
  EXPECT_EQ(x, 2.5f);
  // The numbers are carried over to the new globals, while the string starts empty again.
  EXPECT_TRUE(static_cast<krString*>(engine.m_globals.GetGlobalAddress(engine.m_globals.FindGlobal("s")))->IsEmpty());
}

}  // namespace
