// Not built yet: the in-game screen's own widgets and boxes; it holds the
// loading progress and the flag that a situation load clears, makes the city
// of the game (when none exists yet) and keeps its record in its situation
// entry, and owns the panel tree of the in-game interface.
#pragma once

#include "Core/krProcessInstance.h"
#include "GameModeController/gmoScreenModule.h"

class gmoMainPanel;
class simCity;

class gmoInGameScreenModule : public gmoScreenModule, public krProcessInstance<gmoInGameScreenModule> {
 public:
  explicit gmoInGameScreenModule(wdControllerBase* controller);
  ~gmoInGameScreenModule() override;

  const char* GetName() const override { return "gmoInGameScreenModule"; }
  // Makes the city when there is none, then the screen's ignite; the kill
  // deletes what it made.
  void m_vIgnite(const char* name) override;
  void m_vKill() override;
  // The main panel, bound to the widgets that are defined; the screen has
  // no root widget of its own: the panel tree is what it shows and hides.
  bool BuildWidgets() override;
  void Hide() override;
  void Show() override;
  // The entry's own u32 version 0, then the city's record.
  bool m_bSerializeSituation(krStreamIO* stream) override;
  // The city takes its pending start gold.
  bool m_bLinkSituation() override;

  // The loading progress bar, 0 to 100 (values above 100 become 100).
  static void SetLoadProgress(f32 percent);
  static f32 GetLoadProgress();

  // Cleared when a situation load ends.
  bool GetLoadingFlag() const { return m_bLoadingFlag != 0; }
  void SetLoadingFlag(bool on) { m_bLoadingFlag = on ? 1 : 0; }

  // The panel tree, bound once the widget manager holds widgets.
  gmoMainPanel* GetMainPanel() const { return m_pMainPanel; }
  // Each frame: the panel tree's processing, and in a running game the
  // city's maps rebuilt on their schedule.
  void m_vProcess() override;

 private:
  void DeleteMainPanel();

  u8 m_bLoadingFlag = 0;
  gmoMainPanel* m_pMainPanel = nullptr;
  simCity* m_pCity = nullptr;
};
