// The decoder's translated code against its word-by-word path: the same
// programs must give the same results, the same reports at the same words
// and the same state when stopped after any number of words; and the
// translation must follow recompilation, rebinding, yields and breakpoints.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "kscScriptTestSupport.h"
#include "script/kscEngine.h"

using ScriptTest::Names;

namespace {

const char kPrograms[] =
    "s32 g;\n"
    "f32 h;\n"
    "krBool flag;\n"
    "s32 Sum(s32 n)\n"
    "{\n"
    "  s32 i, s;\n"
    "  i = 0;\n"
    "  s = 0;\n"
    "  while (i < n) {\n"
    "    s = s + i * 3 - i / 7;\n"
    "    i = i + 1;\n"
    "  }\n"
    "  return s;\n"
    "}\n"
    "s32 Fib(s32 n)\n"
    "{\n"
    "  if (n < 2) return n;\n"
    "  return Fib(n - 1) + Fib(n - 2);\n"
    "}\n"
    "s32 IntSum() { return Sum(40); }\n"
    "s32 FibSmall() { return Fib(9); }\n"
    "s32 Floats()\n"
    "{\n"
    "  s32 i;\n"
    "  f32 x, y;\n"
    "  i = 0;\n"
    "  x = 0.0;\n"
    "  y = 3.0;\n"
    "  while (x <= 10.0) {\n"
    "    x = x * 0.5 + 4.25;\n"
    "    y = y / 0.0;\n"
    "    i = i + 1;\n"
    "    if (i > 30) x = 11.0;\n"
    "  }\n"
    "  h = x + y;\n"
    "  i = x * 100.0;\n"
    "  return i;\n"
    "}\n"
    "s32 Globals()\n"
    "{\n"
    "  s32 k;\n"
    "  g = 0;\n"
    "  flag = 1;\n"
    "  k = 0;\n"
    "  while (flag) {\n"
    "    g = g + 2;\n"
    "    k = k - g;\n"
    "    if (g >= 10) flag = 0;\n"
    "  }\n"
    "  return k * 10 + g;\n"
    "}\n"
    "s32 Strings()\n"
    "{\n"
    "  s32 i;\n"
    "  krString s, t;\n"
    "  i = 0;\n"
    "  while (i < 6) {\n"
    "    t = \"n\" + i;\n"
    "    s = s + t;\n"
    "    i = i + 1;\n"
    "  }\n"
    "  return StrLength(s);\n"
    "}\n"
    "s32 Signs()\n"
    "{\n"
    "  s32 a, b;\n"
    "  a = 7;\n"
    "  a = -a;\n"
    "  b = a / 0;\n"
    "  b = b + a * a;\n"
    "  if (a != b && a == -7) return b;\n"
    "  return 0;\n"
    "}\n"
    "s32 Deep(s32 n) { return Deep(n + 1); }\n"
    "s32 TooDeep() { return Deep(0); }\n"
    "void Passes()\n"
    "{\n"
    "  s32 i;\n"
    "  g = 0;\n"
    "  i = 0;\n"
    "  while (i < 4) {\n"
    "    g = g + i;\n"
    "    WaitTrame();\n"
    "    i = i + 1;\n"
    "  }\n"
    "}\n";

const char* const kCalled[] = {"IntSum", "FibSmall", "Floats", "Globals", "Strings", "Signs", "TooDeep", "Hand"};

class Translation : public ::testing::Test {
 public:  // natives of the tests reach the fixture
  bool Compile(const std::string& text, const std::string& name = "t.scp") {
    const std::string path = folder / name;
    TestSupport::WriteFile(path, text);
    return engine.m_compiler.CompileFile(path.c_str());
  }
  i32 Find(const char* name, std::initializer_list<const char*> args = {}) const {
    return engine.m_scheduler.FindFunction(name, Names(args));
  }
  i32 CallS32(const char* name) {
    i32 result = -12345;
    engine.m_scheduler.CallFunction(Find(name), &result, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    return result;
  }
  i32 Global(const char* name) const {
    i32 v = 0;
    std::memcpy(&v, engine.m_globals.GetGlobalAddress(engine.m_globals.FindGlobal(name)), sizeof v);
    return v;
  }
  // A krBool global has one byte of storage.
  i32 GlobalBool(const char* name) const {
    u8 v = 0;
    std::memcpy(&v, engine.m_globals.GetGlobalAddress(engine.m_globals.FindGlobal(name)), sizeof v);
    return v;
  }
  void SetGlobal(const char* name, i32 v) {
    std::memcpy(engine.m_globals.GetGlobalAddress(engine.m_globals.FindGlobal(name)), &v, sizeof v);
  }
  // A break hook with no breakpoint set never stops, but makes every word
  // go through the debugger's checks, word by word.
  void WordByWord(bool on) {
    if (on)
      engine.m_debugger.m_breakHook = [](const char*, u16) { return true; };
    else
      engine.m_debugger.m_breakHook = nullptr;
  }

  struct Outcome {
    i32 result;
    i32 g, h, flag;
    std::vector<std::string> warnings;
    bool operator==(const Outcome&) const = default;
  };
  Outcome Run(const char* name, i64 budget) {
    TestSupport::LogCapture log({krLOG_WARNING});
    engine.m_scheduler.m_stepBudget = budget;
    Outcome o{CallS32(name), Global("g"), Global("h"), GlobalBool("flag"), log.On(krLOG_WARNING)};
    engine.m_scheduler.m_stepBudget = -1;
    return o;
  }

  kscEngine engine;
  TestSupport::TempFolder folder;
};

std::string Describe(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\n";
  return out;
}

TEST_F(Translation, SameOutcomeAsWordByWordWhereverTheRunStops) {
  ASSERT_TRUE(Compile(kPrograms));
  // Hand-made code: a constant, two words that do nothing, a call of an
  // operator on a slot above the frame, then a word of no meaning there.
  const i32 hand = engine.m_functions.DeclareScriptFunction("Hand", "s32", {}, {}, false);
  engine.m_functions.SetScriptCode(hand, engine.m_code.Size());
  engine.m_debugger.SetFunctionSource(hand, "hand.scp", 1);
  const i32 assign = engine.m_functions.FindBySignature("OpAssign", std::vector<i32>{kscTYPE_S32, kscTYPE_S32});
  for (const i32 w : {i32{OP_PUSH_INLINE}, 5, i32{OP_NAME_END}, i32{OP_NAME_END}, i32{OP_CALL_NATIVE}, assign, 0, 3,
                      i32{OP_END_ARGS}, i32{OP_GLOBAL}})
    engine.m_code.Emit(w, nullptr);
  for (const char* name : kCalled) {
    // Whole runs, then runs cut after every number of words up to a few
    // hundred: results, globals and the reports (with their stack and code
    // indexes) agree.
    for (i64 budget = -1; budget <= 400; ++budget) {
      WordByWord(true);
      const Outcome slow = Run(name, budget);
      WordByWord(false);
      const Outcome fast = Run(name, budget);
      ASSERT_EQ(fast, slow) << name << " with a budget of " << budget << "\nfast: " << fast.result << " "
                            << Describe(fast.warnings) << "slow: " << slow.result << " " << Describe(slow.warnings);
    }
  }
  // What the programs compute, once.
  EXPECT_EQ(CallS32("IntSum"), 2245);
  EXPECT_EQ(CallS32("FibSmall"), 34);
  EXPECT_EQ(CallS32("Floats"), 1100);
  EXPECT_EQ(CallS32("Globals"), -290);
  EXPECT_EQ(CallS32("Strings"), 12);
  EXPECT_EQ(CallS32("Signs"), 49);
  TestSupport::LogCapture log({krLOG_WARNING});
  EXPECT_EQ(CallS32("TooDeep"), -12345);
  EXPECT_TRUE(log.HasPart(krLOG_WARNING, "script stack full"));
}

TEST_F(Translation, YieldInATranslatedLoopGivesOneIterationPerPass) {
  ASSERT_TRUE(Compile(kPrograms));
  for (const bool wordByWord : {false, true}) {
    WordByWord(wordByWord);
    const i32 id = engine.m_scheduler.StartLatent(Find("Passes"), 0, 0, 0, 0, 0, 0);
    ASSERT_GT(id, 0);
    std::vector<i32> seen;
    for (int pass = 0; pass < 6; ++pass) {
      engine.m_scheduler.Run(pass);
      seen.push_back(Global("g"));
    }
    EXPECT_EQ(seen, (std::vector<i32>{0, 1, 3, 6, 6, 6})) << wordByWord;
    EXPECT_FALSE(engine.m_scheduler.IsProcessRunning(id));
  }
}

TEST_F(Translation, YieldInAFunctionCalledFromTranslatedCode) {
  ASSERT_TRUE(
      Compile("s32 g;\n"
              "void Step() { g = g + 1; WaitTrame(); g = g + 10; }\n"
              "void Twice() { s32 i; i = 0; while (i < 2) { Step(); i = i + 1; } }\n"));
  for (const bool wordByWord : {false, true}) {
    WordByWord(wordByWord);
    // As a process: the callee's yield ends the pass, and the next pass goes
    // on inside the callee, then back in the caller's loop.
    SetGlobal("g", 0);
    const i32 id = engine.m_scheduler.StartLatent(Find("Twice"), 0, 0, 0, 0, 0, 0);
    ASSERT_GT(id, 0);
    std::vector<i32> seen;
    for (int pass = 0; pass < 4; ++pass) {
      engine.m_scheduler.Run(pass);
      seen.push_back(Global("g"));
    }
    EXPECT_EQ(seen, (std::vector<i32>{1, 12, 22, 22})) << wordByWord;
    EXPECT_FALSE(engine.m_scheduler.IsProcessRunning(id));
    // Called synchronously, the same code runs through in one call.
    SetGlobal("g", 0);
    engine.m_scheduler.CallFunction(Find("Twice"), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(Global("g"), 22) << wordByWord;
  }
}

TEST_F(Translation, ArgumentsPassedOnAreCheckedWhereTheyAreRead) {
  // PassOn hands its argument to Inner without reading it, so only Inner's
  // entry can find it missing (a null address from the host); Checked reads
  // it first. Both paths give the same outcome at every point the run may
  // be cut. Without the argument Inner's sum is skipped, so its result is
  // whatever its temporary held and is not compared.
  ASSERT_TRUE(
      Compile("s32 g;\n"
              "s32 Inner(s32 x) { g = g + 1; return x + 1; }\n"
              "s32 PassOn(s32 y) { return Inner(y); }\n"
              "s32 Checked(s32 y) { if (y > 0) return Inner(y); return 0; }\n"));
  struct Case {
    const char* function;
    bool missing;
  };
  for (const Case c : {Case{"PassOn", false}, Case{"PassOn", true}, Case{"Checked", false}}) {
    for (i64 budget = -1; budget <= 40; ++budget) {
      Outcome outcomes[2];
      for (const bool wordByWord : {true, false}) {
        WordByWord(wordByWord);
        SetGlobal("g", 0);
        i32 argument = 41;
        i32 result = -12345;
        TestSupport::LogCapture log({krLOG_WARNING});
        engine.m_scheduler.m_stepBudget = budget;
        engine.m_scheduler.CallFunction(Find(c.function, {"s32"}), &result, c.missing ? nullptr : &argument, nullptr,
                                        nullptr, nullptr, nullptr, nullptr);
        engine.m_scheduler.m_stepBudget = -1;
        outcomes[wordByWord ? 0 : 1] = {c.missing ? 0 : result, Global("g"), 0, 0, log.On(krLOG_WARNING)};
      }
      ASSERT_EQ(outcomes[1], outcomes[0])
          << c.function << (c.missing ? " missing" : "") << " with a budget of " << budget
          << "\nfast: " << Describe(outcomes[1].warnings) << "slow: " << Describe(outcomes[0].warnings);
      if (budget == -1) {
        if (!c.missing) {
          EXPECT_EQ(outcomes[1].result, 42) << c.function;
        }
        EXPECT_EQ(outcomes[1].g, 1) << c.function;
        EXPECT_EQ(outcomes[1].warnings.size(), c.missing ? 1u : 0u) << c.function;
      }
    }
  }
}

TEST_F(Translation, RecompiledCodeAndRebindingsAreFollowed) {
  ASSERT_TRUE(Compile("s32 F() { s32 a; a = 20; return a + 1; }\n"));
  EXPECT_EQ(CallS32("F"), 21);
  // The operator's native bound again: the translated call follows it.
  const i32 add = engine.m_functions.FindBySignature("OpAdd", std::vector<i32>{kscTYPE_S32, kscTYPE_S32});
  ASSERT_NE(add, -1);
  engine.m_functions.BindNative(add, [](kscStackWord* top) {
    *reinterpret_cast<i32*>(top[-1]) = *reinterpret_cast<i32*>(top[-2]) * *reinterpret_cast<i32*>(top[-3]);
  });
  EXPECT_EQ(CallS32("F"), 20);
  // All scripts compiled again with another body.
  engine.m_scheduler.Reset();
  ASSERT_TRUE(Compile("s32 F() { s32 a; a = 20; return a - 1; }\n"));
  EXPECT_EQ(CallS32("F"), 19);
}

TEST_F(Translation, CodeStoreGrowingUnderATranslatedRun) {
  // A native that appends code (as a compilation does): the code store
  // grows and moves while the caller's loop runs, which goes on unharmed
  // with its constants.
  static Translation* self;
  self = this;
  const i32 grow = engine.m_functions.DeclareFunction("Grow", "void", std::vector<krString>{}, false);
  engine.m_functions.BindNative(grow, [](kscStackWord*) {
    for (int k = 0; k < 5000; ++k) self->engine.m_code.Emit(OP_STOP, nullptr);
  });
  ASSERT_TRUE(Compile(
      "s32 F() { s32 i, s; i = 0; s = 0; while (i < 5) { Grow(); s = s + i * 1000; i = i + 1; } return s; }\n"));
  for (const bool wordByWord : {false, true}) {
    WordByWord(wordByWord);
    const i32 before = engine.m_code.Size();
    EXPECT_EQ(CallS32("F"), 10000) << wordByWord;
    EXPECT_EQ(engine.m_code.Size(), before + 25000);
  }
}

TEST_F(Translation, BreakpointsStopInAFunctionAlreadyTranslated) {
  ASSERT_TRUE(
      Compile("s32 F()\n{\n  s32 i, s;\n  i = 0;\n  s = 0;\n  while (i < 3) {\n    s = s + i;\n"
              "    i = i + 1;\n  }\n  return s;\n}\n"));
  EXPECT_EQ(CallS32("F"), 3);  // translated and run
  std::vector<u16> stops;
  engine.m_debugger.AddBreakPoint((folder / "t.scp").c_str(), 7);
  engine.m_debugger.m_breakHook = [&](const char*, u16 line) {
    stops.push_back(line);
    return true;
  };
  EXPECT_EQ(CallS32("F"), 3);
  EXPECT_EQ(stops, (std::vector<u16>{7, 7, 7}));
}

TEST_F(Translation, ABreakHookInstalledByANativeTakesEffectAtOnce) {
  static Translation* self;
  static std::vector<u16> stops;
  self = this;
  stops.clear();
  const i32 arm = engine.m_functions.DeclareFunction("Arm", "void", std::vector<krString>{}, false);
  engine.m_functions.BindNative(arm, [](kscStackWord*) {
    self->engine.m_debugger.m_breakHook = [](const char*, u16 line) {
      stops.push_back(line);
      return true;
    };
  });
  ASSERT_TRUE(Compile("s32 F()\n{\n  s32 s;\n  s = 1;\n  Arm();\n  s = s + 1;\n  return s;\n}\n"));
  engine.m_debugger.AddBreakPoint((folder / "t.scp").c_str(), 6);
  EXPECT_EQ(CallS32("F"), 2);
  EXPECT_EQ(stops, (std::vector<u16>{6}));
}

}  // namespace
