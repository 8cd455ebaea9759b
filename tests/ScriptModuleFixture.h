// A game folder whose "bin" is the working folder and whose
// "Data/General/Script" holds the scripts, with a script engine, the game
// clock and the script module over it: the fixture of the tests that run
// a level's scripts through the module's timed calls.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "GeneralController/genModuleChrono.h"
#include "GeneralController/genModuleScript.h"
#include "OverlayWidget/koWidget.h"
#include "TestSupport.h"
#include "script/kscEngine.h"

class ScriptModuleFixture : public ::testing::Test {
 protected:
  // Counters the timed calls raise, and Zero that clears them.
  static constexpr const char* kCounters =
      "s32 a; s32 b; s32 c; s32 d; s32 e; s32 f; s32 g;\n"
      "void Zero() { a = 0; b = 0; c = 0; d = 0; e = 0; f = 0; g = 0; }\n"
      "void A() { a = a + 1; }\n"
      "void B() { b = b + 1; }\n"
      "void C() { c = c + 1; }\n"
      "void D() { d = d + 1; }\n"
      "void G() { g = g + 1; }\n";

  void SetUp() override {
    std::filesystem::create_directories(std::filesystem::path(m_root.Path()) / "bin");
    std::filesystem::create_directories(Scripts());
    m_cwd = std::make_unique<TestSupport::CurrentFolder>(std::filesystem::path(m_root.Path()) / "bin");
    s_screenState = genModuleScript::kPlayState;
    genModuleChrono::SetScreenStateSource(ScreenState);
    m_engine = std::make_unique<kscEngine>();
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

  std::filesystem::path Scripts() const { return std::filesystem::path(m_root.Path()) / "Data" / "General" / "Script"; }
  // The source as "t.scp", compiled from the working folder.
  bool Compile(const std::string& source) {
    std::ofstream(Scripts() / "t.scp", std::ios::binary) << source;
    return m_engine->m_compiler.CompileFile(krString("../Data/General/Script/t.scp"));
  }
  // A global s32 of the scripts; -12345 when there is none.
  i32 Global(const char* name) const {
    const i32 index = m_engine->m_globals.FindGlobal(name);
    return index == -1 ? -12345 : *static_cast<i32*>(m_engine->m_globals.GetGlobalAddress(index));
  }
  // One frame of the module at that game time, the game time since the
  // previous frame its frame time.
  void Frame(i64 gameTime) {
    m_clock->SetGameFrameTime(gameTime - m_clock->GetGameTime());
    m_clock->SetGameTime(gameTime);
    m_module->m_vProcess();
  }
  // The screen state the clock reads (play at the start of each test).
  static void SetScreenState(i32 state) { s_screenState = state; }

  TestSupport::TempFolder m_root;
  std::unique_ptr<TestSupport::CurrentFolder> m_cwd;
  std::unique_ptr<kscEngine> m_engine;
  std::unique_ptr<genModuleChrono> m_clock;
  std::unique_ptr<genModuleScript> m_module;
  koWidget m_box;

 private:
  static i32 ScreenState() { return s_screenState; }
  static inline i32 s_screenState = genModuleScript::kPlayState;
};
