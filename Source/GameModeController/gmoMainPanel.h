// The in-game interface's navigation panel and the root of its panel tree:
// the camera and game-speed buttons of "WID_NAVIGATION", the four sub-panels
// (construction, landscape editor, start-game box, profiler) and the panel
// manager of the information bar.
#pragma once

#include "Core/krProcessInstance.h"
#include "GameModeController/gmoInterfacePanel.h"

class gmoPannelManager;
class gmoEditorPanel;
struct koMouseState;

class gmoMainPanel : public gmoInterfacePanel, public krProcessInstance<gmoMainPanel> {
 public:
  static constexpr const char* kRootWidget = "WID_NAVIGATION";
  static constexpr u32 kSpeeds = 4;
  enum SubPanel : u32 { kConstruction, kEditor, kStartGame, kProfiler, kSubPanelCount };

  gmoMainPanel();
  ~gmoMainPanel() override;

  bool Create() override;
  void Show() override;
  bool BuildInterface() override;

  void ShowConstructionPanel();
  void HideConstructionPanel();
  void ShowEditorPanel();
  void HideEditorPanel();
  // Exactly the time button of the clock's speed is down afterwards.
  void SyncTimeButtons();
  bool RefreshTimeButtons();
  void ReleaseTimeButtons();

  gmoPannelManager* GetPannelManager() const { return m_pPannelManager; }
  gmoEditorPanel* GetEditorPanel() const;
  koWidgetButton* GetTimeButton(u32 speed) const { return speed < kSpeeds ? m_pTimeButtons[speed] : nullptr; }

  // The speed callback of speed k: the clock takes the speed unless it has
  // it already, and only the given button stays down.
  static bool OnTimeButton(u32 speed, koWidget* button);
  // The editor's Tools-menu command "Profiler": the profiler panel is
  // hidden when shown; otherwise shown, the profiler's statistics restarted.
  static void OnProfilerCommand();
  // Each frame: while the left button is held over a camera button, its
  // camera action runs once.
  static void OnCameraButtonRepeat(koWidget* widget, bool chooseFocus, bool chooseActive);
  // The value of one "@PROTO@@file@@section@@key" word of a hint: the
  // key's integer in the section of "file.ini", written in decimal into the
  // result; the result is left as it was when there is none
  // (gmoHintMacros.cpp).
  static void TextGetProtoInfo(const krWString& token, krWString& result);

 private:
  koWidgetButton* m_pTimeButtons[kSpeeds] = {};
  koWidget* m_pAdviserRecall = nullptr;
  koWidget* m_pZoomIn = nullptr;
  koWidget* m_pZoomOut = nullptr;
  koWidget* m_pCameraLeft = nullptr;
  koWidget* m_pCameraRight = nullptr;
  gmoPannelManager* m_pPannelManager = nullptr;
};

// Forwarders of the panel manager and the buttons' states.
void SetInGameInterfaceHidden(bool hidden);
void HidePanelManagerDetails();
void SetButtonDown(koWidgetButton* button);
void SetButtonUp(koWidgetButton* button);
