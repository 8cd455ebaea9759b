// The trees of one forest cell: a group whose members are the cell's trees.
// The forest module owns the grid of cells and saves it; the forests offer
// the checks that keep trees apart and select the trees under a planned
// construction for removal.
#pragma once

#include <memory>
#include <vector>

#include "Core/krMem.h"
#include "Core/krProcessInstance.h"
#include "EntityController/entForestGrid.h"
#include "EntityController/entGroup.h"
#include "FrameworkBase/wdModuleBase.h"
#include "Math/kmPnt2.h"
#include "Math/kmPnt3.h"
#include "Math/kmPolygon.h"

class FootprintRect;
class entForest;

// The trees of one forest chosen for removal, by member index, each once.
struct entForestSelection {
  entForest* m_pForest = nullptr;
  std::vector<u32> m_indices;
};

class FootprintTerrain;
// The selection's forest cell loses the listed trees, and the terrain
// (the world's when none is given) refreshes the cells under that forest
// cell's box.
void RemoveCellTrees(entForestSelection& removal, FootprintTerrain* terrain = nullptr);

// What clearing one selected tree costs and where it stands (z raised by
// 1000).
struct entTreeClearing {
  f32 cost = 0.f;
  f32 x = 0.f, y = 0.f, z = 0.f;
};

class entForest : public entGroup {
 public:
  static constexpr u32 kForestVersion = 0;
  static constexpr f32 kClearingRaise = 1000.f;
  // Trees this close above the water line still count as under water.
  static constexpr f32 kWaterMargin = 5.f;

  entForest();
  ~entForest() override;

  u32 GetClassID() const override { return entCLASS_FOREST; }
  void GetClassName(krStringBasic<char>* out) const override { out->Assign(entClassName(entCLASS_FOREST)); }
  entBase* CreateInstance() const override { return KR_NEW(krMEMCAT_DEFAULT, entForest); }
  void Destroy() override;
  bool Serialize(krStreamIO* stream) override;
  bool Link() override;
  bool IsKindOf(u32 classId) const override { return classId == entCLASS_FOREST || entGroup::IsKindOf(classId); }

  // The square of the grid the cell covers (lower x, y, z, upper x, y, z):
  // the node's local box and the entity's box.
  void SetCellBox(const f32 box[6]);

  // False when a tree stands within halfWidth + half its own width.
  bool HasRoomFor(const kmPnt3<float>& point, f32 halfWidth) const;
  // False when a tree with humus stands strictly within the radius.
  bool HasNoHumusTreeNear(const kmPnt3<float>& point, f32 radius) const;

  typedef std::vector<entForestSelection*> SelectionList;
  typedef std::vector<entTreeClearing> ClearingList;
  void SelectTreesAlongSegment(const kmPnt3<float>& s0, const kmPnt3<float>& s1, f32 radius, SelectionList& selections,
                               ClearingList& clearings, bool aboveWater);
  void SelectTreesInFootprint(const FootprintRect& rect, SelectionList& selections, ClearingList& clearings,
                              bool aboveWater);
  void SelectTreesInCircle(const kmPnt3<float>& centre, f32 radius, SelectionList& selections, ClearingList& clearings);
  void SelectTreesInPolygon(const kmPolygonContour& polygon, SelectionList& selections, ClearingList& clearings,
                            bool aboveWater);
  // Removes the selected trees and empties the selection.
  void RemoveSelectedTrees(entForestSelection& selection);
  // Removes every tree drawn by the tree run time; empties the selection.
  void RemoveSpeedTreeMembers();

  entForestSelection& GetSelection() { return *m_selection; }

 private:
  template <class Test>
  void SelectTrees(const Test& inside, bool aboveWater, SelectionList& selections, ClearingList& clearings);
  kmPnt3<float> MemberPosition(u32 index) const;

  std::unique_ptr<entForestSelection> m_selection;
};

// The entity controller's module that owns the grid of forest cells and
// saves it in its situation entry.
class entForestModule : public wdModuleBase, public krProcessInstance<entForestModule> {
 public:
  static constexpr u32 kVersion = 0;

  explicit entForestModule(wdControllerBase* controller) : wdModuleBase(controller), krProcessInstance(this) {}
  ~entForestModule() override = default;

  // The terrain's forest floor asks this module for its ground-cover trees
  // while it runs.
  void m_vIgnite(const char* name) override;
  void m_vKill() override;
  void m_vReset() override { InitGrid(); }
  bool m_bSerializeSituation(krStreamIO* stream) override;
  bool m_bSerializeSituationAlt(krStreamIO* stream) override { return (void)stream, true; }
  bool m_bLinkSituation() override;
  // A situation without the entry has no forest.
  void m_vNoSituationData() override { InitGrid(); }
  const char* GetName() const override { return "entForestModule"; }
  using krProcessInstance<entForestModule>::GetInstance;

  // The grid sized from the terrain, every cell empty; forests are kept.
  void InitGrid();
  // The grid sized from these terrain cells (the terrain-less form).
  void InitGrid(u32 terrainCellsX, u32 terrainCellsY, f32 terrainCellSize);
  void RemoveAllForests();
  void RemoveForest(entForest* forest);
  // The Tools-menu command "Destroy Speedtree objects".
  void DestroySpeedTreeObjects();
  // Clears a selection for good: its trees leave their forest and the
  // terrain refreshes the forest's square.
  static void RemoveSelectedTrees(entForestSelection& selection);
  // Whether a ground-cover (humus) tree stands strictly within the radius
  // of the world point.
  bool HasGroundCoverNear(f32 x, f32 y, f32 radius) const;

  entForestGrid& GetGrid() { return m_grid; }

 private:
  entForestGrid m_grid;
  // The saved address of each cell while a situation is being linked.
  std::vector<u32> m_savedCells;
};
