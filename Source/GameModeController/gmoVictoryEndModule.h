// The victory and defeat screen (screen state 9), shown when the player
// leaves a mission through the end boxes: a large title, the scene of the
// outcome behind it and its jingle; its one button leads back to the
// campaign map after a campaign mission, else to the main menu.
#pragma once

#include "Core/krProcessInstance.h"
#include "GameModeController/gmoScreenModule.h"

class gmoVictoryEndModule : public gmoScreenModule, public krProcessInstance<gmoVictoryEndModule> {
 public:
  static constexpr const char* kRootWidget = "PANEL_MISSION_VICTORYEND";
  static constexpr const char* kTitleWidget = "PANEL_MISSION_VICTORYEND_TITLE";
  static constexpr const char* kBackButton = "PANEL_MISSION_VICTORYEND_BACK";
  static constexpr const char* kTitleFont = "Data\\Fonte\\Morpheus_Bold_76.fnt";
  static constexpr u32 kTitleFontSize = 256;

  explicit gmoVictoryEndModule(wdControllerBase* controller);
  ~gmoVictoryEndModule() override;

  const char* GetName() const override { return "gmoVictoryEndModule"; }
  bool BuildWidgets() override;
  // The outcome's title, scene and jingle; without the scene file the
  // panel stays hidden and nothing plays.
  void Show() override;
  // Sounds stopped, the jingle too; the panel hidden and its scene freed.
  void Hide() override;

  // True: victory. Set by the end boxes' buttons before they request the
  // screen.
  void SetVictory(bool victory) { m_bVictory = victory; }
  bool IsVictory() const { return m_bVictory; }
  i32 GetJingle() const { return s_jingle; }
  // Whether the panel is up (the sound module then lets the music rest).
  static bool IsPanelShown();

  static bool OnBack(koWidget* widget, i32 code, const koMouseState* mouse);

 private:
  koWidget* m_pPanel = nullptr;
  bool m_bVictory = false;
  static inline i32 s_jingle = 0;
  static inline i32 s_titleFont = 0;
};
