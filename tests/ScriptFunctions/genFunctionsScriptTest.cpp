// The script function library from a level's scripts: its registration,
// the timed calls scripts make and cancel, and the instruction lines they
// run. The script module's own pass and record are tested with the module.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Core/krInstruction.h"
#include "GeneralController/genFunctionsScript.h"
#include "GeneralController/genModuleChrono.h"
#include "GeneralController/genModuleScript.h"
#include "OverlayWidget/koWidget.h"
#include "TestSupport.h"
#include "script/kscEngine.h"

using TestSupport::CurrentFolder;
using TestSupport::TempFolder;
namespace fs = std::filesystem;

namespace {

i32 PlayState() { return genModuleScript::kPlayState; }

// A game folder whose "bin" is the working folder, a script engine with the
// library's natives, the clock and the script module.
class ScriptFunctions : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(fs::path(m_root.Path()) / "bin");
    fs::create_directories(Scripts());
    m_cwd = std::make_unique<CurrentFolder>(fs::path(m_root.Path()) / "bin");
    genModuleChrono::SetScreenStateSource(PlayState);
    m_engine = std::make_unique<kscEngine>();
    RegisterScriptFunctions(m_engine->m_functions);
    m_clock = std::make_unique<genModuleChrono>(nullptr);
    m_module = std::make_unique<genModuleScript>(nullptr);
    m_box.Show(false);
    m_module->SetPauseBox(&m_box);
  }
  void TearDown() override {
    m_module.reset();
    m_clock.reset();
    m_engine.reset();
    genModuleChrono::SetScreenStateSource(nullptr);
    m_cwd.reset();
  }

  fs::path Scripts() const { return fs::path(m_root.Path()) / "Data" / "General" / "Script"; }
  bool Compile(const std::string& source) {
    std::ofstream(Scripts() / "t.scp", std::ios::binary) << source;
    return m_engine->m_compiler.CompileFile(krString("../Data/General/Script/t.scp"));
  }
  i32 Global(const char* name) const {
    const i32 index = m_engine->m_globals.FindGlobal(name);
    return index == -1 ? -12345 : *static_cast<i32*>(m_engine->m_globals.GetGlobalAddress(index));
  }
  void Frame(i64 gameTime) {
    m_clock->SetGameTime(gameTime);
    m_module->m_vProcess();
  }

  TempFolder m_root;
  std::unique_ptr<CurrentFolder> m_cwd;
  std::unique_ptr<kscEngine> m_engine;
  std::unique_ptr<genModuleChrono> m_clock;
  std::unique_ptr<genModuleScript> m_module;
  koWidget m_box;
};

constexpr const char* kCounters =
    "s32 a; s32 b; s32 c; s32 d; s32 e; s32 f; s32 g; s32 zero;\n"
    "void Zero() { a = 0; b = 0; c = 0; d = 0; e = 0; f = 0; g = 0; }\n"
    "void A() { a = a + 1; }\n"
    "void B() { b = b + 1; }\n"
    "void C() { c = c + 1; }\n"
    "void D() { d = d + 1; }\n"
    "void E() { e = e + 1; StopFunction(\"e\"); }\n"
    "void F() { f = f + 1; StopAllFunctions(); }\n"
    "void G() { g = g + 1; }\n";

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
  ASSERT_TRUE(Compile(std::string(kCounters) +
                      "void Setup() { Zero(); zero = 0; ExecInFewSec(\"A\", zero);"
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
  ASSERT_TRUE(
      Compile(std::string(kCounters) + "void Setup() { Zero(); ExecInFewSec(\"F\", 1); ExecEverySec(\"G\", 1); }\n"));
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
