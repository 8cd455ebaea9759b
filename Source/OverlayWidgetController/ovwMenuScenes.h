// The animated 3D scenes behind the front end's screens: the main screen
// ("MAINSCREEN"), the mission selection ("PANEL_SELECTION_MISSION") and the
// victory or defeat screen ("PANEL_MISSION_VICTORYEND"). Each load makes a
// scene view in its widget, loaded at the highest texture quality; an
// unload releases every view and the engine's resources nothing else holds.
// The main screen's scene shows only when the global INI's [SCENE] "use"
// is set; the other two always show.
#pragma once

#include <list>
#include <memory>

#include "Core/krTypes.h"

class koWidget;
class ovwSceneGraphView;

class ovwMenuScenes {
 public:
  static constexpr const char* kMainScreenWidget = "MAINSCREEN";
  static constexpr const char* kMissionSelectionWidget = "PANEL_SELECTION_MISSION";
  static constexpr const char* kVictoryWidget = "PANEL_MISSION_VICTORYEND";

  ovwMenuScenes();
  virtual ~ovwMenuScenes();
  ovwMenuScenes(const ovwMenuScenes&) = delete;
  ovwMenuScenes& operator=(const ovwMenuScenes&) = delete;

  void LoadMainScreenScene();
  void UnloadMainScreenScene();
  void LoadMissionSelectionScene();
  void UnloadMissionSelectionScene();
  // The scene file ("victory.sg", "defeat.sg") becomes the render widget's
  // scene entry, played once from its start.
  void LoadVictoryScene(const char* sceneName, koWidget* renderWidget);
  void UnloadVictoryScene();

  bool IsMainScreenLoaded() const { return m_bMainScreenLoaded != 0; }
  bool IsMissionSelectionLoaded() const { return m_bMissionSelectionLoaded != 0; }
  bool IsVictoryLoaded() const { return m_bVictoryLoaded != 0; }
  bool AreScenesEnabled() const { return m_bScenesEnabled != 0; }
  const std::list<std::shared_ptr<ovwSceneGraphView>>& GetViews() const { return m_views; }

 private:
  std::shared_ptr<ovwSceneGraphView> MakeView(const char* widgetName, bool loop);
  // Every view goes, whichever screen made it; false when there was none.
  bool ReleaseViews();

  std::list<std::shared_ptr<ovwSceneGraphView>> m_views;
  u8 m_bMainScreenLoaded = 0;
  u8 m_bMissionSelectionLoaded = 0;
  u8 m_bVictoryLoaded = 0;
  u8 m_bScenesEnabled = 0;
};
