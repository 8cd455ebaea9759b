// The path-finding module of the simulation controller: it turns the world
// into byte cost grids of 400-unit cells (the road grid, the general grid
// and the ship grid), floods them with the grid path-finder and answers path
// and cost queries in world coordinates. Nothing is saved.
#pragma once

#include <functional>
#include <vector>

#include "Core/krProcessInstance.h"
#include "DisasterController/disPathFinder.h"
#include "FrameworkBase/wdModuleBase.h"
#include "Graph2D/kgImageClass.h"
#include "Math/kmPnt3.h"
#include "TERRAINCONTROLLER/tcGrid.h"

class krINI;
class simRoadLink;

typedef tcGrid<u8> simByteGrid;
typedef disCell simCell;
typedef std::vector<kmPnt3<f32>> simPath;

// The "PARAM_PATHFINDING" values.
struct simPathParams {
  f32 SlopeMax = 500.f;
  f32 SlopeThresholdSup = 250.f;
  f32 SlopeThresholdInf = 75.f;
  i32 ValSlopeSup = 64;
  i32 ValSlopeInf = 32;
  i32 AddTroopOnPath = 8;
  i32 AddTroopMaxOnPath = 16;
  i32 AddTroopOnPathSee = 1;
  i32 AddTroopMaxOnPathSee = 5;
  i32 ValBuilding = 128;
  i32 ValAroundBuilding = 1;
  i32 ValRoad = 0;
  i32 ValSeaBoat = 10;
  i32 ValSeaNoBoat = 255;
  void Read(krINI* ini);
};

// What the grids take of the terrain: its cell counts and size, the slope
// of every terrain cell, its heights and its water level.
struct simPathTerrain {
  u32 width = 0, height = 0;
  f32 cellSize = 800.f;
  const tcGrid<f32>* slope = nullptr;
  std::function<f32(f32 x, f32 y)> heightAt;
  f32 waterLevel = 0.f;
  f32 HeightAt(f32 x, f32 y) const { return heightAt ? heightAt(x, y) : 0.f; }
  // The terrain controller's terrain; an empty one without it.
  static simPathTerrain FromTerrain();
};

// Brushes of the grid writers.
enum class simBrush { kSet, kMax };

class simModulePathFinding : public wdModuleBase, public krProcessInstance<simModulePathFinding> {
 public:
  static constexpr f32 kCellSize = 400.f;
  static constexpr f32 kSnapSq = 350.f * 350.f;
  static constexpr f32 kKeepReach = 1200000.f;
  static constexpr f32 kConnected = 600000.f;

  explicit simModulePathFinding(wdControllerBase* controller);
  ~simModulePathFinding() override;

  const char* GetName() const override { return "simModulePathFinding"; }
  void m_vIgnite(const char* name) override;
  // The energy view, refreshed at most once a second of game time.
  void m_vRender() override;
  bool m_bSerializeSituation(krStreamIO*) override { return false; }
  bool m_bSerializeSituationAlt(krStreamIO*) override { return true; }

  bool IsGridsOutdated() const { return m_bGridsOutdated; }
  void SetGridsOutdated(bool outdated) { m_bGridsOutdated = outdated; }
  void SetSideFlag(bool side) { m_bSideFlag = side; }
  // The cost flag: the value the invasion grid gives deep water (255: no
  // troop crosses it).
  u8 GetCostFlag() const { return m_costFlag; }
  void SetCostFlag(u8 flag) { m_costFlag = flag; }
  const simPathParams& GetParams() const { return m_params; }
  simPathParams& Params() { return m_params; }
  // Where the grids take the terrain from (the terrain controller unless
  // set).
  void SetTerrainSource(std::function<simPathTerrain()> source) { m_terrainSource = std::move(source); }

  // Road grid and its queries.
  void UpdateRoadGrid(f32 limit);
  bool FindPathToRoad(simPath& path, const kmPnt3<f32>& start, simRoadLink*& link);
  bool RoadCostAt(f32& cost, const kmPnt3<f32>& p) const;
  // General and ship grids.
  void FloodGeneral(const std::vector<kmPnt3<f32>>& positions, f32 limit, u8 sideKey);
  bool GeneralCostAt(f32& cost, const kmPnt3<f32>& p) const;
  bool FindPathOnGeneralFlood(simPath& path, const kmPnt3<f32>& start, bool useShipCopy);
  void FloodShips(const std::vector<kmPnt3<f32>>& positions, f32 limit);
  // The positions grouped by the general grid's paths (the enemy's side):
  // positions whose floods meet within the limit share a group, and ids[i]
  // is the index of the first position of i's group.
  void GroupOnGeneral(const std::vector<kmPnt3<f32>>& positions, f32 limit, std::vector<u32>& ids);
  // Group ids of a labelled flood made to name the first member: a member
  // tied to a later-merged group follows it down to its first one.
  static void ResolveGroupIds(std::vector<u32>& ids);
  const tcGrid<f32>& GetShipCostCopy() const { return m_shipCosts; }
  disCostField GetGeneralCosts() const { return m_general.search.GetCostMap(); }
  bool FindPathOnGrid(const simByteGrid& grid, simPath& path, const kmPnt3<f32>& start, const kmPnt3<f32>& goal);
  static void SmoothPath(simPath& path);

  void BuildRoadGrid();
  void BuildGeneralGrid(bool danger, u8 sideKey);
  void BuildShipGrid();
  const simByteGrid& GetRoadGrid() const { return m_roadGrid; }
  const simByteGrid& GetGeneralGrid() const { return m_generalGrid; }
  // The general grid to raise costs on (the troops' paths).
  simByteGrid& EditGeneralGrid() { return m_generalGrid; }
  const simByteGrid& GetShipGrid() const { return m_shipGrid; }

  // Cells of world positions.
  static i32 CellOf(f32 v) { return static_cast<i32>(v / kCellSize + 0.5f); }
  static simCell CellOf(const kmPnt3<f32>& p) { return {CellOf(p.x), CellOf(p.y)}; }
  static simCell ClampCell(simCell c, const simByteGrid& grid);
  static void CellsFromPoints(const std::vector<kmPnt3<f32>>& points, const simByteGrid& grid,
                              std::vector<simCell>& out);

  // The Info menu's "PathFinding" switches and their callbacks: the road
  // and general energy views and the slope view, shown on the terrain.
  static inline u8 s_bRoadEnergy = 0;
  static inline u8 s_bGeneralEnergy = 0;
  static inline u8 s_bSlopeView = 0;
  static void OnEnergyViewToggled(u8 on);
  static void OnSlopeViewToggled(u8 on);
  // The energy view of a search's costs: one pixel a cell, bytes (255, 0,
  // v, 255), v from the cost (the ship copy's for costs of 1000000 and
  // more); sized again when the grid's size differs.
  static void FillEnergyImage(const disCostField& costs, const tcGrid<f32>& shipCosts, kgImageClass& image);
  // The slope view: bytes (128, q, 128, 255), q the slope in steps of 50.
  static void FillSlopeImage(const tcGrid<f32>& slope, kgImageClass& image);
  const kgImageClass& GetEnergyImage() const { return m_energyImage; }

  // Grid writers (also used by the invasion module on its own grid).
  static void FitGridToTerrain(simByteGrid& grid, const simPathTerrain& terrain);
  static void WriteFrame(simByteGrid& grid);
  static void WriteSlope(simByteGrid& grid, const simPathTerrain& terrain, const simPathParams& params);
  static void WriteBuildings(simByteGrid& grid, bool outline, const simPathParams& params);
  static void WriteFields(simByteGrid& grid, bool outline, const simPathParams& params);
  static void WriteWater(simByteGrid& grid, u8 value, f32 margin, const simPathTerrain& terrain);
  static void WriteRoads(simByteGrid& grid, u8 value);
  static void WriteDefences(simByteGrid& grid, bool sideFlag);
  static void WriteTowerDanger(simByteGrid& grid, u8 sideKey);
  static void WriteArmies(simByteGrid& grid);

  // Byte-grid writers.
  static bool GridIsInside(const simByteGrid& grid, i32 column, i32 row);
  static void GridApply(simByteGrid& grid, i32 column, i32 row, simBrush brush, u8 value);
  static void GridFillSpan(simByteGrid& grid, i32 a, i32 row, i32 b, simBrush brush, u8 value);
  static void GridFillRect(simByteGrid& grid, simCell c0, simCell c1, simBrush brush, u8 value);
  static void GridDrawLine(simByteGrid& grid, simCell a, simCell b, simBrush brush, u8 value);
  static void GridFillQuad(simByteGrid& grid, const simCell corners[4], simBrush brush, u8 value);
  static void GridDrawThickLine(simByteGrid& grid, const kmPnt3<f32>& p0, const kmPnt3<f32>& p1, u8 value,
                                i32 halfWidth);
  static void GridDangerAdd(simByteGrid& grid, simCell centre, f32 radius, u8 amount);

 private:
  simPathTerrain Terrain() const;
  // A path-finder and its search on one grid.
  struct Searcher {
    disPathFinder finder;
    disPathFinderSearch search{finder};
    void SetGrid(const simByteGrid& grid) { finder.SetGrid(grid.Data(), grid.GetWidth(), grid.GetHeight()); }
  };
  void Flood(Searcher& searcher, const simByteGrid& grid, const std::vector<simCell>& targets, f32 limit);
  bool FindPathDownFlood(Searcher& searcher, simPath& path, const kmPnt3<f32>& start, bool useShipCopy);
  void CellsToPath(const std::vector<simCell>& cells, simPath& path) const;

  simByteGrid m_generalGrid;
  simByteGrid m_roadGrid;
  simByteGrid m_shipGrid;
  simPathParams m_params;
  bool m_bGridsOutdated = false;
  bool m_bSideFlag = false;
  u8 m_costFlag = 255;
  Searcher m_road;
  Searcher m_general;
  Searcher m_onGrid;  // searches between two points of a caller's grid
  std::vector<simCell> m_cells;
  tcGrid<f32> m_shipCosts;
  kgImageClass m_energyImage;
  i64 m_energyTime = -1;  // game time of the last refresh; -1 before the first
  std::function<simPathTerrain()> m_terrainSource;
};
