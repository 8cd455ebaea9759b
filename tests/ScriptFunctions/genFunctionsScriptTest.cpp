// The script function library from a level's scripts: its registration,
// the timed calls scripts make and cancel, and the instruction lines they
// run. The script module's own pass and record are tested with the module.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Core/krInstruction.h"
#include "GeneralController/genFunctionsScript.h"
#include "GeneralController/genModuleChrono.h"
#include "GeneralController/genModuleScript.h"
#include "OverlayWidget/koWidget.h"
#include "ScriptModuleFixture.h"
#include "TestSupport.h"
#include "script/kscEngine.h"

namespace {

// The script module with the library's natives registered.
class ScriptFunctions : public ScriptModuleFixture {
 protected:
  void SetUp() override {
    ScriptModuleFixture::SetUp();
    RegisterScriptFunctions(m_engine->m_functions);
  }

  // The counters, with E and F that stop the timed calls from inside one.
  static std::string Counters() {
    return std::string(kCounters) +
           "s32 zero;\n"
           "void E() { e = e + 1; StopFunction(\"e\"); }\n"
           "void F() { f = f + 1; StopAllFunctions(); }\n";
  }
};

std::vector<std::string> g_probeLines;

}  // namespace

// One entry per native, in the library's order, each declared "s32" and
// bound; registering again keeps the same entries.
TEST_F(ScriptFunctions, RegistrationDeclaresEachNativeOnceInOrder) {
  const char* const order[] = {"ExecInstruction",       "ExecInFewSec",           "ExecAtTime",
                               "ExecEverySec",          "ExecEverySecAfterDelay", "ExecEveryFrames",
                               "ExecInFewSecNoBattle",  "ExecEverySecNoBattle",   "ShowStartGame",
                               "StopAllFunctions",      "StopFunction",           "DeactivateTerritoryMapOnStart",
                               "InitGeneralsToDungeons"};
  const kscFunctionCtrl& functions = m_engine->m_functions;
  const i32 count = functions.GetCount();
  RegisterScriptFunctions(m_engine->m_functions);
  EXPECT_EQ(functions.GetCount(), count);
  i32 previous = -1;
  for (const char* name : order) {
    SCOPED_TRACE(name);
    i32 found = -1, entries = 0;
    for (i32 i = 0; i < count; ++i) {
      if (krString::StrICmp(functions.GetFunction(i).m_name.GetText(), name) != 0) continue;
      found = i;
      ++entries;
    }
    EXPECT_EQ(entries, 1);
    EXPECT_GT(found, previous);
    if (found == -1) continue;
    previous = found;
    EXPECT_EQ(functions.GetReturnType(found), kscTYPE_S32);
    EXPECT_NE(functions.GetFunction(found).m_pAdapter, nullptr);
  }
}

TEST_F(ScriptFunctions, TimedCallsCatchUpCountFramesAndStopInPlace) {
  ASSERT_TRUE(Compile(Counters() + "void Setup() { Zero(); zero = 0; ExecInFewSec(\"A\", zero);"
                                   " ExecEverySec(\"B\", 2); ExecEveryFrames(\"C\", 3); ExecAtTime(\"D\", 0);"
                                   " ExecEverySec(\"E\", 1); }\n"));
  // A started process runs at the next scheduler step, which comes before
  // the timed calls in each frame.
  ASSERT_GT(m_module->StartLatentFunction(krString("Setup")), 0);
  Frame(0);
  EXPECT_EQ(m_module->GetTimedCalls().size(), 4u);  // "ExecAtTime" with 0 adds nothing
  EXPECT_EQ(Global("zero"), 1);                     // 0 seconds counts as one, in the script's variable
  Frame(999);
  Frame(999);
  EXPECT_EQ(Global("a"), 0);
  Frame(1000);
  Frame(1000);
  EXPECT_EQ(Global("a"), 1);
  EXPECT_EQ(Global("e"), 1);  // stopped itself: gone after its pass
  Frame(7000);                // B was due at 2000, 4000, 6000: one call per pass
  Frame(7000);
  Frame(7000);
  Frame(7000);
  EXPECT_EQ(Global("a"), 1);
  EXPECT_EQ(Global("b"), 3);
  EXPECT_EQ(Global("c"), 2);  // nine frames, every third; the last one waits for the next step
  EXPECT_EQ(Global("e"), 1);
  EXPECT_EQ(Global("d"), 0);
  EXPECT_EQ(m_module->GetTimedCalls().size(), 2u);
}

TEST_F(ScriptFunctions, StopAllFunctionsFreesEveryRecord) {
  ASSERT_TRUE(Compile(Counters() + "void Setup() { Zero(); ExecInFewSec(\"F\", 1); ExecEverySec(\"G\", 1); }\n"));
  m_module->StartLatentFunction(krString("Setup"));
  Frame(0);
  Frame(1000);  // F and G start; G is due again at 2000
  Frame(2000);  // F frees every record before the timed calls
  Frame(3000);
  EXPECT_EQ(Global("f"), 1);
  EXPECT_EQ(Global("g"), 1);
  EXPECT_TRUE(m_module->GetTimedCalls().empty());
}

// A script's instruction lines reach the decoder whole, and one the decoder
// does not know leaves the script running.
TEST_F(ScriptFunctions, ExecInstructionRunsTheLineThroughTheDecoder) {
  std::unique_ptr<krInstruction> own;
  if (!krInstruction::Instance()) own = std::make_unique<krInstruction>();
  g_probeLines.clear();
  krInstruction::Instance()->Register({"ScriptProbe",
                                       [](krStringArray& words) {
                                         std::string line;
                                         for (const krString& w : words) line += std::string(w.GetText()) + "|";
                                         g_probeLines.push_back(line);
                                       },
                                       0, krINSTRUCTION_NO_MAXIMUM, "records its words"});
  ASSERT_TRUE(
      Compile("s32 after;\n"
              "void Run() { after = 0; ExecInstruction(\"NoSuchInstruction 1\");"
              " ExecInstruction(\"scriptprobe one  two\"); ExecInstruction(\"\"); after = 1; }\n"));
  ASSERT_GT(m_module->StartLatentFunction(krString("Run")), 0);
  Frame(0);
  EXPECT_EQ(g_probeLines, std::vector<std::string>{"scriptprobe|one|two|"});
  EXPECT_EQ(Global("after"), 1);
}
