// The macro recorder: the script function a recording becomes, its waits,
// its time limit across pauses, and the samplers.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "GeneralController/genCameraModule.h"
#include "GeneralController/genCameraNode.h"
#include "GeneralController/genGeneralController.h"
#include "GeneralController/genModuleMacro.h"
#include "TestSupport.h"

namespace {

// Application time in milliseconds as the recorder sees it, moved by hand so that every wait and
// time limit comes out exact.
i64 g_macroNow = 0;
i64 MacroNow() { return g_macroNow; }
std::vector<std::string> g_compiled;
// Stands in for the script compiler: notes the path and reports success, so the tests can count
// compilations without an engine.
bool MacroCompile(const char* path) {
  g_compiled.emplace_back(path);
  return true;
}
int g_hidden = 0;
void MacroHide() { ++g_hidden; }

// Read in binary so that line ends compare exactly; a missing file gives an empty string.
std::string MacroText() {
  std::ifstream in(genModuleMacro::kMacroFile, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

class MacroTest : public ::testing::Test {
 protected:
  // The temporary "bin" is made current before the ignite, so relative paths used from there on
  // stay inside the temporary tree.
  void SetUp() override {
    std::filesystem::create_directories(m_dir / "bin");
    std::filesystem::current_path(m_dir / "bin");
    g_macroNow = 100000;  // application time is never near 0
    g_compiled.clear();
    g_hidden = 0;
    genModuleMacro::SetTimeSource(MacroNow);
    genModuleMacro::SetEditorHider(MacroHide);
    m_general.m_vIgnite("");
    // The script module's ignite gave the macro module its compiler; the
    // test's own records the calls instead.
    genModuleMacro::SetCompiler(MacroCompile);
    m_macro = genGeneralController::GetModuleMacro();
  }
  // The hooks are static and outlive the fixture, so they are cleared, but only after the kill,
  // which can still call them.
  void TearDown() override {
    m_general.m_vKill();
    genModuleMacro::SetTimeSource(nullptr);
    genModuleMacro::SetCompiler(nullptr);
    genModuleMacro::SetEditorHider(nullptr);
  }
  // One frame at the given time: the clock is set first because m_vProcess reads it.
  void At(i64 time) {
    g_macroNow = time;
    m_macro->m_vProcess();
  }

  TestSupport::TempFolder m_dir;
  // Built from m_dir and declared after it, so it is also destroyed before it.
  TestSupport::CurrentFolder m_current{m_dir.Path()};
  genGeneralController m_general;
  genModuleMacro* m_macro = nullptr;
};

// Waits in the script are the recorded gaps times the speed factor 0.2: 5000 ms becomes 1000 and
// the next 1000 ms becomes 200. The camera sample falls at the very start and has no wait before
// it.
TEST_F(MacroTest, RecordingBecomesTheScriptFunctionWithScaledWaits) {
  EXPECT_FALSE(m_macro->m_bSerializeSituation(nullptr));
  m_macro->StartRecording("MyMacro", 100000);
  At(100000);  // the camera sampler's first call
  g_macroNow = 105000;
  m_macro->RecordConsoleLine("Volume 50");
  g_macroNow = 106000;
  // The leading "x" makes the rest a plain statement instead of an ExecInstruction call.
  m_macro->RecordConsoleLine("x Foo()");
  m_macro->RecordConsoleLine("MsgBox \"quoted\"");  // cannot be a script string: left out
  m_macro->FinishRecording();

  const genCameraNode* camera = genGeneralController::GetCameraModule()->GetCurrentCamera();
  ASSERT_NE(camera, nullptr);
  std::string numbers;
  // The script holds camera coordinates as whole numbers, so the cast drops the fraction: 12.7
  // would be written as "12.0".
  for (f32 v : {camera->GetCurrentPosition().x, camera->GetCurrentPosition().y, camera->GetCurrentPosition().z,
                camera->GetCurrentTarget().x, camera->GetCurrentTarget().y, camera->GetCurrentTarget().z})
    numbers += ", " + std::to_string(static_cast<long long>(v)) + ".0";
  const std::string expected = "\n\ns32 MyMacro()\n{\n    \n    SetCurCameraDirectionNbMilliSec(0" + numbers +
                               ");\n    SleepLatentNbMilliSec(1000);\n    ExecInstruction(\"Volume 50\");"
                               "\n    SleepLatentNbMilliSec(200);\n    Foo();;\n}\n";
  EXPECT_EQ(MacroText(), expected);
  EXPECT_EQ(g_compiled, (std::vector<std::string>{genModuleMacro::kMacroFile}));
  EXPECT_EQ(g_hidden, 1);
  EXPECT_FALSE(m_macro->IsRecording());

  // At start-up the macro recorded earlier is compiled again.
  g_compiled.clear();
  m_general.m_bPostIgnite();
  EXPECT_EQ(g_compiled.size(), 1u);
}

// Of the 100000 ms allowed, 50000 pass before the pause at 150000. The clock resumes at 270000, so
// the remaining 50000 end at 320000; at 319999 one millisecond is still left.
TEST_F(MacroTest, TheLimitCountsOnlyUnpausedTime) {
  m_macro->StartRecording("Long", 100000);
  At(150000);
  m_general.m_vSetPaused(1);
  EXPECT_TRUE(m_macro->IsSuspended());
  At(270000);  // two minutes of pause do not count
  EXPECT_EQ(m_macro->GetElapsed(), 50000);
  m_general.m_vSetPaused(0);
  At(319999);
  EXPECT_TRUE(m_macro->IsRecording());
  At(320000);
  EXPECT_FALSE(m_macro->IsRecording());
  EXPECT_EQ(m_macro->GetElapsed(), 100000);
  EXPECT_NE(MacroText().find("s32 Long()"), std::string::npos);
  EXPECT_TRUE(m_macro->NeedsRefresh());
}

// Without a name there is no function to write, yet finishing still hides the editor once.
TEST_F(MacroTest, AnUnnamedRecordingWritesNothingButHidesTheEditor) {
  m_macro->StartRecording("", 100000);
  m_macro->RecordConsoleLine("Volume 10");
  m_macro->FinishRecording();
  EXPECT_FALSE(std::filesystem::exists(genModuleMacro::kMacroFile));
  EXPECT_EQ(g_hidden, 1);
  m_macro->m_vReset();
  EXPECT_STREQ(m_macro->GetBody().GetText(), "");
  EXPECT_FLOAT_EQ(m_macro->GetSpeedFactor(), 0.2f);
}

// All cases append to one recording and the clock stands still, so each compares only the text
// added after the body's earlier end.
TEST_F(MacroTest, ParameterSamplers) {
  m_macro->StartRecording("P", 100000);
  m_macro->SetCategoryActive("standard", 1);
  struct Case {
    const char* sampler;
    std::vector<const char*> words;
    const char* appended;
  } cases[] = {
      {"Change background Color", {"300", "-5", "70000"}, "\n    sgSetBackgroundColor(255, -5, 255);"},
      {"Change background Color", {"1", "2"}, ""},
      {"Play a sound", {"UI_CLICK", "extra"}, "\n    PlaySound(\"UI_CLICK\");"},
      {"Play a sound", {}, ""},
      {"Message to player", {"Hello", "there"}, "\n    MsgPlayer(\"Hello there \");"},
      {"Make instance way point", {"1"}, ""},
  };
  for (const Case& c : cases) {
    const std::string before = m_macro->GetBody().GetText();
    krStringArray words;
    for (const char* w : c.words) words.emplace_back(w);
    // A known sampler returns true even when its words are too few and it appends nothing; only an
    // unknown name gives false. Colour values above 255 are cut to 255, and each message word is
    // followed by a space.
    ASSERT_TRUE(m_macro->CallSampler(c.sampler, words));
    EXPECT_EQ(std::string(m_macro->GetBody().GetText()).substr(before.size()), c.appended) << c.sampler;
  }
  EXPECT_FALSE(m_macro->CallSampler("No such sampler", krStringArray()));
  // With "standard" off nothing is recorded.
  m_macro->SetCategoryActive("standard", 0);
  const std::string before = m_macro->GetBody().GetText();
  m_macro->RecordConsoleLine("Volume 10");
  EXPECT_EQ(m_macro->GetBody().GetText(), before);
}

}  // namespace
