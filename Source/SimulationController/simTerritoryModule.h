// The territories of the map and the mesh of border points, border segments
// and cells that divides it: which territory holds a position, which cells
// an entity covers, whether an entity may stand there, the player's claims,
// the brigand lands' extension, the border ribbons, the per-cell colour map,
// the situation entry and the territory puzzle files (".ter").
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Core/krProcessInstance.h"
#include "Core/krStringBasic.h"
#include "FrameworkBase/wdModuleBase.h"
#include "Graph2D/kgImageClass.h"
#include "Math/kmPnt3.h"
#include "SimulationController/simTerritory.h"
#include "Win32/plWin32Types.h"

class cLinkTable;
class simTerritoryBorderMesh;
class simTerritoryFillMesh;
struct genEventArgs;

// Two positions closer than this (|dx| + |dy|) are the same border point.
constexpr f32 simTERRITORY_SAME_POINT = 4.f;
// Answer of the nearest queries without anything to find.
constexpr f32 simTERRITORY_FAR = 1e10f;

// The terrain cell of a world coordinate, truncated, kept within a range
// that any map fits in.
inline i32 simTerrainCellOf(f32 v, f32 cellSize) {
  const f32 c = v / cellSize;
  constexpr f32 kFar = 1e8f;
  if (!(c > -kFar)) return -static_cast<i32>(kFar);
  if (!(c < kFar)) return static_cast<i32>(kFar);
  return static_cast<i32>(c);
}

class simTerritoryModule : public wdModuleBase, public krProcessInstance<simTerritoryModule> {
 public:
  static constexpr u32 kSubVersion = 2;
  static constexpr u32 kFirstVersionWithContent = 4;
  static constexpr u32 kPuzzleBlockVersion = 0;
  // The largest counts a record list may declare before anything is sized.
  static constexpr u32 kMaxRecords = 1u << 20;

  // The editor's page and its controls.
  static constexpr i32 kPageDialog = 406;
  enum Control : i32 {
    kIdcTerritories = 4078,
    kIdcCreate = 4079,
    kIdcRemove = 4080,
    kIdcType = 4081,
    kIdcCampPrototype = 4082,
    kIdcExport = 4083,
    kIdcImport = 4084,
    kIdcRemoveBorders = 4087,
    kIdcPlaceCamp = 4088,
    kIdcEnabled = 4089,
    kIdcName = 4090,
    kIdcCreateBorders = 4091,
    kIdcAlpha = 4092,
    kIdcInvasion = 4093,
    kIdcPickCell = 4094,
    kIdcCellName = 4095,
    kIdcCellEnabled = 4096,
    kIdcPaint = 4097,
    kIdcCellCount = 4098,
    kIdcCellOwner = 4099,
    kIdcUnpaint = 4100,
    kIdcCamps = 4101,
    kIdcDestroyCamp = 4102,
    kIdcAddObjective = 4103,
    kIdcObjectives = 4104,
    kIdcRemoveObjective = 4105,
    kIdcCellBlocked = 4106,
    kIdcColour = 2028,
    kIdcSwatch = 2040,
    kIdcPuzzleGroup = 4049,
  };

  // A crossing of a new border line with a segment.
  struct Crossing {
    simTerritorySegment* segment = nullptr;
    f32 x = 0.f, y = 0.f, z = 0.f, t = 0.f;
  };

  explicit simTerritoryModule(wdControllerBase* controller);
  ~simTerritoryModule() override;

  void m_vIgnite(const char* name) override;
  void m_vKill() override;
  void m_vReset() override;
  void m_vProcess() override;
  void m_vRender() override;
  bool m_bSerializeSituation(krStreamIO* stream) override;
  bool m_bSerializeSituationAlt(krStreamIO*) override { return true; }
  bool m_bLinkSituation() override;
  bool m_bPostLinkSituation() override;
  const char* GetName() const override { return "simTerritoryModule"; }
  virtual bool m_bPostIgnite();

  void SF_TerritoryModuleLinkSituation();

  // Queries.
  simTerritory* GetPlayerTerritory() const;
  simTerritory* GetTerritoryAt(const kmPnt3<f32>& position) const;
  simTerritoryCell* GetCellAt(f32 x, f32 y) const;
  simTerritory* FindTerritoryByName(const char* name) const;
  simTerritoryCell* FindCellByName(const char* name) const;
  void SetCellBlockedByName(const char* name, bool flag);
  bool IsTargetCell(const simTerritoryCell* cell) const;
  simTerritory* GetEntityTerritory(entBase* entity) const;
  bool AreEntityCellsFree(entBase* entity, const simTerritory* territory) const;

  // Entity cells and placement.
  bool CollectEntityCells(entBase* entity, std::vector<simTerritoryCell*>& out) const;
  bool CollectCellsInPolygon(const kmPolygonContour& polygon, std::vector<simTerritoryCell*>& out) const;
  bool CollectCellsAlongOutline(const kmPolygonContour& outline, std::vector<simTerritoryCell*>& out) const;
  bool CollectCellsUnderFootprint(const kmPnt2<f32> corners[4], std::vector<simTerritoryCell*>& out) const;
  bool IsFootprintOnBlockedCell(const kmPnt2<f32> corners[4]) const;
  bool IsPolygonOnBlockedCell(const kmPolygonContour& polygon) const;
  void AssignEntityCellsIfEmpty(entBase* entity);
  void ReassignAllEntityCells();
  void UpdateEntityCells(entBase* entity, bool refresh, bool removing);
  void ClaimCellsUnderEntities();
  void GiveCellToPlayerIfCovered(simTerritoryCell* cell, bool refresh);
  // The cell leaves its territory for the player's (none when there is no
  // player's territory).
  void GiveCellToPlayer(simTerritoryCell* cell, bool refresh);
  void NotifyCellCaptured(simTerritoryCell* cell, const std::vector<entBase*>& entities);

  // The territory map.
  void RefreshTerritoryMap(const simTerritoryCell* cell);
  void ShowTerritoryMap();
  void HideTerritoryMap();
  const kgImageClass& GetTerritoryMap() const { return m_map; }

  void SetFlagNodesVisible(bool visible);
  void UpdateObjectiveVisibility();
  void EnsurePlayerTerritory();
  void ClearAll();
  void SetBordersDirty() { m_bBordersDirty = 1; }
  bool AreBordersDirty() const { return m_bBordersDirty != 0; }

  // Mesh editing.
  void ResetMesh();
  static bool SamePosition(const kmPnt3<f32>& a, const kmPnt3<f32>& b);
  simTerritoryPoint* FindPoint(const kmPnt3<f32>& position) const;
  simTerritoryPoint* FindOrCreatePoint(const kmPnt3<f32>& position, bool takeTerrainHeight);
  simTerritorySegment* FindOriginSegment() const;
  static void ExtendLine(kmPnt3<f32> line[2]);
  void FindIntersections(std::vector<Crossing>& out, const kmPnt3<f32> line[2]);
  void SplitSegment(const Crossing& crossing);
  void AddCellsAtLineEnds(const kmPnt3<f32> line[2]);
  void AddBorderLine(const kmPnt3<f32>& a, const kmPnt3<f32>& b);
  void RemoveSegment(simTerritorySegment* segment);
  void RebuildCells();
  void ComputeConnectivity(const std::vector<simTerritorySegment*>& segments);
  void RemoveOrphanCells();
  void DeleteCell(simTerritoryCell* cell);
  void DeleteSegment(simTerritorySegment* segment);
  void DeletePoint(simTerritoryPoint* point);
  void UpdatePointHeights(i32 x0, i32 y0, i32 x1, i32 y1);
  f32 NearestPoint(const kmPnt3<f32>& position, kmPnt3<f32>& out, simTerritoryPoint*& point) const;
  f32 NearestSegment(const kmPnt3<f32>& position, kmPnt3<f32>& out, simTerritorySegment*& segment) const;
  // A new cell takes the next number for its name.
  u32 TakeCellNumber() { return m_nextCellNumber++; }
  u32 GetNextCellNumber() const { return m_nextCellNumber; }

  // Borders.
  void RebuildBorders();
  simTerritoryBorderMesh& GetBorderMesh() { return *m_pBorderMesh; }
  void FillBorderTriangles(simTerritoryFillMesh& mesh, i32 x0, i32 y0, i32 x1, i32 y1) const;

  // Puzzle files. Export writes through a temporary file; import reads the
  // whole file and refuses a damaged one without changing anything.
  bool ExportPuzzle(const char* path);
  bool ImportPuzzle(const char* path);
  // The puzzle's bytes, both ways (the file layer stays outside).
  bool WritePuzzle(krStreamIO* stream);
  bool ReadPuzzle(krStreamIO* stream);

  // The map frame: the terrain's size in cells and its cell size (a module
  // without terrain uses the frame it was given).
  void SetMapFrame(u32 width, u32 height, f32 cellSize);
  u32 GetMapWidth() const;
  u32 GetMapHeight() const;
  f32 GetCellSize() const;
  f32 TerrainHeight(f32 x, f32 y) const;
  f32 WaterLevel() const;

  // The editor's state.
  simTerritory* GetSelectedTerritory() const { return m_pSelected; }
  void SelectTerritory(simTerritory* territory) { m_pSelected = territory; }
  simTerritoryCell* GetPickedCell() const { return m_pPickedCell; }
  void SetPickedCell(simTerritoryCell* cell) { m_pPickedCell = cell; }
  bool IsShowAllCells() const { return m_bShowAllCells != 0; }
  void SetShowAllCells(bool flag) {
    m_bShowAllCells = flag ? 1 : 0;
    m_bBordersDirty = 1;
  }
  // The View menu's "Territory - cell info" and "Territory - show all
  // cells" items hold these flags.
  u8* CellInfoFlag() { return &m_bCellInfo; }
  u8* ShowAllCellsFlag() { return &m_bShowAllCells; }
  HWND GetEditorPage() const { return m_editorPage; }
  // The page: its resource and rollout and the five mouse actions.
  void RegisterEditor();
  // Hooks of the editor page: its lists and the cell information.
  void RefreshEditorPage();
  void RefreshTerritoryList(HWND page, bool refreshFields);
  void RefreshTerritoryFields(HWND page);
  void RefreshCellInfo(HWND page);
  void OnCommand(HWND page, i32 id, i32 code);
  static INT_PTR PageProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam);
  static void OnMouseMoveCell(const genEventArgs& args, void* object);
  static void OnMouseClickCell(const genEventArgs& args, void* object);
  static void OnMousePaintCell(const genEventArgs& args, void* object);
  static void OnMouseUnpaintCell(const genEventArgs& args, void* object);
  static void OnMouseRemoveSegment(const genEventArgs& args, void* object);
  simTerritoryCell* CellUnderMouse(const genEventArgs& args) const;
  void PaintCell(simTerritoryCell* cell);
  void UnpaintCell(simTerritoryCell* cell);
  // A camp or objective placed by the placement controller (type 8); the
  // mouse event where it was placed, if any.
  void OnEntityPlaced(entBase* entity, const genEventArgs* mouse);
  i32 GetSelectedCampPrototype() const { return m_selectedCampPrototype; }
  bool IsPlacingObjective() const { return m_bPlacingObjective != 0; }

  static bool IsLoading() { return s_bLoading != 0; }
  f32 GetBlinkTime() const { return m_blinkTime; }

  std::vector<simTerritory*>& Territories() { return m_territories; }
  const std::vector<simTerritory*>& Territories() const { return m_territories; }
  const std::vector<simTerritoryCell*>& Cells() const { return m_cells; }
  const std::vector<simTerritorySegment*>& Segments() const { return m_segments; }
  const std::vector<simTerritoryPoint*>& Points() const { return m_points; }
  std::vector<simTerritorySegment*>& NewSegments() { return m_newSegments; }
  std::vector<simTerritoryCell*>& DirtyCells() { return m_dirtyCells; }
  // A new territory appended (the editor's "Create").
  simTerritory* AddTerritory();
  void RemoveTerritory(simTerritory* territory);

 private:
  struct Mesh {
    std::vector<simTerritoryCell*> cells;
    std::vector<simTerritorySegment*> segments;
    std::vector<simTerritoryPoint*> points;
    void Delete();
  };
  bool SerializeEntry(krStreamIO* stream);
  bool ReadMeshBlock(krStreamIO* stream, Mesh& mesh, bool puzzle);
  bool WriteMeshBlock(krStreamIO* stream, bool puzzle);
  // Whether the linked records form a mesh the walks can trust.
  bool IsMeshSound(const Mesh& mesh) const;
  // The records the entry brought linked; a mesh that does not hold
  // together is reported and dropped for the default one.
  void LinkReadMesh();
  void TakeMesh(Mesh& mesh);
  void MakeCellNamesUnique();
  void ReadSettings();
  static bool AskPuzzlePath(HWND page, bool save, std::string& path);
  void DrawEditorOverlay();
  // The names of the territories (with the entities' debug information)
  // and of the cells (in the editor overlay) at their projected centres.
  void DrawTerritoryNames();
  void DrawCellNames();

  std::vector<simTerritory*> m_territories;
  kgImageClass m_map;
  u8 m_bCellInfo = 0;
  u8 m_bShowAllCells = 0;
  std::vector<simTerritoryCell*> m_cells;
  std::vector<simTerritorySegment*> m_segments;
  std::vector<simTerritoryPoint*> m_points;
  std::vector<simTerritorySegment*> m_newSegments;
  std::vector<simTerritoryCell*> m_dirtyCells;
  u32 m_nextCellNumber = 0;
  f32 m_blinkTime = 30.f;
  std::unique_ptr<simTerritoryBorderMesh> m_pBorderMesh;
  u8 m_bBordersDirty = 1;
  i64 m_startDelay = 180000;
  HWND m_editorPage = nullptr;
  u8 m_bRefreshingPage = 0;
  simTerritory* m_pSelected = nullptr;
  i32 m_selectedCampPrototype = 0;
  u8 m_bPlacingObjective = 0;
  simTerritoryCell* m_pPickedCell = nullptr;

  std::unique_ptr<cLinkTable> m_pOwnLinks;
  u32 m_frameWidth = 0, m_frameHeight = 0;
  f32 m_frameCellSize = 0.f;

  static inline u8 s_bLoading = 0;
};
