// The simulation map manager, first module of the simulation controller:
// it makes the simulation maps from "ZEVSimMap.ini", finds them by name or
// ID, and shows one of them as a coloured overlay on the terrain and the
// ground carpets. Other subsystems show their own overlay images through it
// under their own mode, so that one overlay is visible at a time.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "Core/krProcessInstance.h"
#include "FrameworkBase/wdModuleBase.h"
#include "Graph2D/kgImageClass.h"
#include "SimulationController/simRawSimulationMap.h"
#include "TERRAINCONTROLLER/tcTerrainModule.h"

class krINI;

// Overlay modes of the terrain.
enum simOverlayMode : i32 {
  simOVERLAY_MAPS = 0,
  simOVERLAY_TERRITORIES = 1,
  simOVERLAY_PATHFINDING = 2,
  simOVERLAY_CARPETS = 3,
  simOVERLAY_TERRAIN = tcTerrainModule::kSoilOverlayMode,
};

class simMapManagerModule : public wdModuleBase, public krProcessInstance<simMapManagerModule> {
 public:
  static constexpr u32 kVersion = 0;
  static constexpr const char* kConfig = "ZEVSimMap.ini";
  static constexpr f32 kDefaultCellSize = 400.f;

  explicit simMapManagerModule(wdControllerBase* controller);
  ~simMapManagerModule() override;

  const char* GetName() const override { return "simMapManagerModule"; }
  void m_vIgnite(const char* name) override;
  void m_vKill() override;
  void m_vProcess() override { RefreshDisplay(); }
  bool m_bSerializeSituation(krStreamIO* stream) override;
  bool m_bSerializeSituationAlt(krStreamIO*) override { return true; }

  // The maps of a configuration (null: none) over a world of the given
  // extent (the terrain's when 0).
  void LoadMaps(krINI* ini);
  // The debug input: the actions "SelectRessourceMap0" to
  // "SelectRessourceMap9" and the instructions "NumMapSim" and "MapSim".
  static void RegisterDebugInput();
  void ClearMaps();

  simRawSimulationMap* FindByName(const char* name) const;
  simRawSimulationMap* FindByID(i32 id) const;
  void ShowMap(const char* name);
  void ShowTemporaryMap(const char* name);
  void EndTemporaryMap();
  simRawSimulationMap* GetDisplayedMap() const { return m_pTemporary ? m_pTemporary : m_pDisplayed; }
  void SelectByID(i32 id) { m_pDisplayed = FindByID(id); }
  void SetOverlayMode(i32 mode, const kgImageClass* image);
  void HideMap();
  bool IsOverlayMode(i32 mode) const;
  void RefreshDisplay();
  // The map on show is computed again and drawn anew on the terrain's
  // overlay (after the buildings that feed it changed); nothing when no
  // map is on show.
  void RefreshShownMap();
  void ResizeImage(i32 width, i32 height);

  i32 GetColorMinForMap() const { return m_colorMinForMap; }
  i32 GetColorMinForRoad() const { return m_colorMinForRoad; }
  u32 GetSectionCount() const { return m_sectionCount; }
  const kgImageClass& GetOverlayImage() const { return m_image; }
  bool IsOverlayShown() const { return m_bOverlayShown; }
  size_t GetMapCount() const { return m_maps.size(); }

  // The rebuild of a map by its ID before it is shown (the city's, by
  // default; tests put their own).
  std::function<void(i32 id)> m_recomputeMap;

 private:
  struct NoCase {
    bool operator()(const std::string& a, const std::string& b) const;
  };

  simRawSimulationMap* m_pDisplayed = nullptr;
  i32 m_overlayMode = simOVERLAY_MAPS;
  i32 m_forcedMode = -1;
  bool m_bOverlayShown = false;
  simRawSimulationMap* m_pTemporary = nullptr;
  const kgImageClass* m_pOtherImage = nullptr;
  u32 m_sectionCount = 0;
  std::map<std::string, std::unique_ptr<simRawSimulationMap>, NoCase> m_maps;
  kgImageClass m_image;
  i32 m_colorMinForMap = 64;
  i32 m_colorMinForRoad = 64;
};
