// The invasion module: a coarse cost grid over the whole terrain for the
// armies of the AI generals, built by the simulation's path-finding cost
// passes with the settings of "Invasion.ini", raised along the routes of
// the troops so that later troops spread out, and searched by the grid
// path-finder. The editor can show it on the terrain, the last route in
// blue. Nothing of it is saved.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "Core/krProcessInstance.h"
#include "Core/krStringArray.h"
#include "Core/krStringBasic.h"
#include "DisasterController/disPathFinder.h"
#include "FrameworkBase/wdModuleBase.h"
#include "Graph2D/kgImageClass.h"
#include "Math/kmPnt3.h"
#include "PrototypeController/proPathServices.h"
#include "SimulationController/simModulePathFinding.h"

class krINI;

// One parameter set of "Invasion.ini" (a section after the first).
struct disPathCostParams {
  krString name;
  u8 used = 0;
  f32 slopeFactor = 0.1f;
  f32 goldFactor = 0.1f;
  u8 moveBaseCost = 16;
  u8 roadCost = 1;
  f32 wallFactor = 1.f;
  u8 seaCost = 255;
  f32 seaDepth = 100.f;
  f32 painFactor = 1.f;
  f32 invasionSpeed = 500.f;

  void Read(krINI& ini, const char* section);
};

class disInvasionModule : public wdModuleBase, public krProcessInstance<disInvasionModule> {
 public:
  static constexpr const char* kConfig = "Invasion.ini";
  static constexpr const char* kGlobalSection = "INVASION_GLOBAL";
  static constexpr f32 kDefaultCellSize = 400.f;
  // The height of a route's points until the caller replaces it.
  static constexpr f32 kRouteHeight = 4096.f;
  // Grids of more cells are refused (a cell size far too small).
  static constexpr u64 kMaxCells = 4096ull * 4096ull;
  static constexpr i64 kRefreshMs = 300;
  // The map display's mode for this overlay.
  static constexpr i32 kOverlayMode = 3;

  explicit disInvasionModule(wdControllerBase* controller);
  ~disInvasionModule() override;

  void m_vIgnite(const char* name) override;
  void m_vKill() override;
  void m_vReset() override { m_currentSet = -1; }
  // The overlay's refresh, at most once per 300 ms of game time.
  void m_vProcess() override;
  bool m_bSerializeSituation(krStreamIO*) override { return false; }
  bool m_bSerializeSituationAlt(krStreamIO*) override { return true; }
  const char* GetName() const override { return "disInvasionModule"; }
  bool m_bExtension() { return true; }
  // On a stream in reading mode: no set chosen, the overlay and the grid
  // freed.
  bool m_bClearOnRead(krStreamIO* stream);

  // Reads the cell size, the show-map flag and the parameter sets; a file
  // without a set, or with a cell size that is not a positive number, is
  // reported and the defaults serve.
  void ReadConfig(krINI& ini);
  // Sizes the grid to the terrain, fills it with 1 and builds its costs
  // with the first parameter set.
  void PrepareCostGrid(const proPathCostRecord& record, u8 playerTroop);
  // Raises the five cells about each point's cell (this module's cell size)
  // by the increment, up to the limit; cells in row or column 0 and beyond
  // the grid keep their value.
  void AddPathCost(simByteGrid& grid, const std::vector<kmPnt3<f32>>& points, i32 increment, i32 limit) const;
  void AddPathCostOwn(const std::vector<kmPnt3<f32>>& points, i32 increment, i32 limit);
  // The cheapest route over the grid, one point per cell at the height
  // 4096; empty without a grid or a way.
  void FindRoute(std::vector<kmPnt3<f32>>& out, const kmPnt3<f32>& start, const kmPnt3<f32>& goal);
  // The show-map switch of the check item and the Tools command.
  static void ToggleShowMap(u8 flag);
  // One pixel a cell: black below 10, else grey; the last route in blue.
  void BuildOverlayImage();

  // Where the grid takes the terrain from (the terrain controller unless
  // set).
  void SetTerrainSource(std::function<simPathTerrain()> source) { m_terrainSource = std::move(source); }
  const simByteGrid& GetGrid() const { return m_grid; }
  // The grid to change by hand; the route search takes it again.
  simByteGrid& EditGrid() {
    m_bFinderOutdated = true;
    return m_grid;
  }
  const std::vector<disCell>& GetLastRoute() const { return m_lastRoute; }
  const std::vector<std::unique_ptr<disPathCostParams>>& GetParamSets() const { return m_sets; }
  i32 GetCurrentSet() const { return m_currentSet; }
  f32 GetCellSize() const { return m_cellSize; }
  const kgImageClass& GetOverlayImage() const { return m_overlay; }
  // The grid's cell of a world position (rounded).
  disCell CellOf(const kmPnt3<f32>& p) const;

  // The show-map flag, bound to the check item "Show Map Invasion".
  static inline u8 s_bShowMap = 0;

 private:
  simPathTerrain Terrain() const;
  // The grid of a troop of the AI, with the path-finding module's cost flag.
  void PrepareDefaultGrid();
  static void OnRouteInstruction(krStringArray& words);
  void SizeGrid(const simPathTerrain& terrain);
  void ShowOverlay();

  std::vector<std::unique_ptr<disPathCostParams>> m_sets;
  i32 m_currentSet = -1;
  f32 m_cellSize = kDefaultCellSize;
  kgImageClass m_overlay;
  simByteGrid m_grid;
  std::vector<disCell> m_lastRoute;
  std::unique_ptr<disPathFinder> m_pFinder;
  std::unique_ptr<disPathFinderSearch> m_pSearch;
  bool m_bFinderOutdated = true;  // the finder's copy of the grid is stale
  i64 m_nextRefresh = -1;         // game time of the next overlay refresh
  std::function<simPathTerrain()> m_terrainSource;
};
