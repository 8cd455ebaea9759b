// What the territories ask of the entities: the six lists whose entities
// cover cells, each entity's class, state, footprint or field outline and
// its territory-cell list, the entities standing on a cell, the camps'
// territory, position, visibility, scale, prototype and destruction, the
// troops' positions, the editor's placements and the extension's stop.
#include "EntityController/entTerritoryLink.h"

#include "EntityController/TroopsPackage.h"
#include "EntityController/TroopsPackageManager.h"
#include "EntityController/entBase.h"
#include "EntityController/entClassIds.h"
#include "EntityController/entEnemyCamp.h"
#include "EntityController/entManager.h"
#include "EntityController/entPosing.h"
#include "EntityController/entPosingFlags.h"
#include "EntityController/entPrototypeData.h"
#include "EntityController/entWall.h"
#include "Math/kmPolygonFunc.h"
#include "Plateform/FootprintRect.h"
#include "PrototypeController/proGeneralManager.h"
#include "PrototypeController/proPrototype.h"
#include "SceneGraph/sgGraphic.h"
#include "SimulationController/simTerritory.h"
#include "SimulationController/simTerritoryServices.h"

namespace {

// Appends to out without clearing it, list by list in the order given here; without a manager out
// stays as it was.
void CoveringEntities(std::vector<entBase*>& out) {
  const entManager* manager = entManager::GetInstance();
  if (!manager) return;
  for (entList list : {entLIST_WALL_DEFENCES, entLIST_FIELDS, entLIST_BUILDINGS, entLIST_TOWERS, entLIST_SOLDIERS,
                       entLIST_TRAINING_CAMPS})
    for (entBase* e : manager->GetList(list)) out.push_back(e);
}

void Facts(entBase* e, simTerritoryEntityFacts& f) {
  f.classId = static_cast<i32>(e->GetClassID());
  f.active = e->IsActive();
  f.destroyed = e->IsDestroyed();
  const entPrototypeData* data = e->GetPrototypeData();
  // An entity without prototype data counts as no waiting tower.
  f.waitingTower = data && data->waitingTower;
}

// A field gives its own outline, with no scene node needed; every other class gives the four
// corners of its bounding box placed by the node's world matrix. Without a node or a box the shape
// is left untouched, so its kind tells the caller whether there is anything to use.
void Shape(entBase* e, simTerritoryShape& shape) {
  if (e->GetClassID() == entCLASS_FIELD) {
    shape.kind = simTerritoryShape::kPolygon;
    e->AddFootprintToPolygon(shape.polygon, 0.f, 0.f);
    return;
  }
  // Two points of three floats each, handed on as box and box + 3.
  f32 box[6];
  if (!e->GetSceneNode() || !e->GetBoundingBox(box)) return;
  FootprintRect footprint;
  footprint.SetFromBox(box, box + 3, e->GetSceneNode()->GetWorldMatrix(), 0.f);
  footprint.GetCorners(shape.corners);
  shape.kind = simTerritoryShape::kFootprint;
}

// The entities standing on a cell are looked for this far around its bounds.
constexpr f32 kCellSearchMargin = 2400.f;

bool ContoursMeet(const kmPolygonContour& a, const kmPolygonContour& b) {
  kmPolygon common;
  kmPolygonIntersection(common, a, b);
  // The result is searched for a contour with points in it, since the mere presence of contours is
  // not taken as an overlap.
  return std::any_of(common.begin(), common.end(), [](const kmPolygonContour& c) { return !c.empty(); });
}

// A building's footprint, a field's outline, or a wall piece's footprint
// when it stands in a wall defence, meets the cell's polygon.
bool StandsOnCell(entBase* e, const simTerritoryCell& cell) {
  // A wall piece outside a wall defence is turned away before any geometry is computed. The class
  // test comes first because the static_cast relies on it.
  if (e->GetClassID() == entCLASS_WALL && !static_cast<entWall*>(e)->GetWallDefense()) return false;
  simTerritoryShape shape;
  Shape(e, shape);
  if (shape.kind == simTerritoryShape::kPolygon) return ContoursMeet(cell.Contour(), shape.polygon);
  if (shape.kind != simTerritoryShape::kFootprint) return false;
  kmPolygonContour quad;
  for (const kmPnt2<f32>& corner : shape.corners) quad.push_back(corner);
  return ContoursMeet(cell.Contour(), quad);
}

// Works in two passes: a cheap test of the entity's position against the widened cell bounds, then
// the costly polygon intersection in StandsOnCell. Matches are appended to out.
void EntitiesInCell(const simTerritoryCell& cell, std::vector<entBase*>& out) {
  const entManager* manager = entManager::GetInstance();
  if (!manager) return;
  const f32* b = cell.bounds;
  for (entList list : {entLIST_BUILDINGS, entLIST_FIELDS, entLIST_WALLS}) {
    for (entBase* e : manager->GetList(list)) {
      kmPnt3<f32> at(0.f, 0.f, 0.f);
      if (sgGraphic* node = e->GetSceneNode()) node->GetWorldMatrix().GetTranslation(&at);
      // The bounds are ordered min x, min y, max x, max y. A cell from 1000 to 3000 in x lets
      // through positions from -1400 to 5400. The margin must exceed the distance from an entity's
      // position to its farthest edge, or a large building reaching into the cell from outside
      // would be dropped here.
      if (at.x < b[0] - kCellSearchMargin || at.x > b[2] + kCellSearchMargin || at.y < b[1] - kCellSearchMargin ||
          at.y > b[3] + kCellSearchMargin)
        continue;
      if (StandsOnCell(e, cell)) out.push_back(e);
    }
  }
}

// The hidden state of every graphic of the node's tree.
void SetTreeHidden(sgNode* node, bool hidden) {
  if (!node) return;
  // A node that is no graphic has no hidden state to set, but its children are still visited.
  if (auto* graphic = dynamic_cast<sgGraphic*>(node)) graphic->SetHidden(hidden);
  for (u32 i = 0; i < node->GetChildCount(); ++i) SetTreeHidden(node->GetChild(i), hidden);
}

// Answers null for a null entity or another class, which lets the two camp territory services
// below do nothing in those cases.
entEnemyCamp* AsCamp(entBase* e) {
  return e && e->GetClassID() == entCLASS_ENEMY_CAMP ? static_cast<entEnemyCamp*>(e) : nullptr;
}

}  // namespace

// Except for the camp territory pair, the callbacks that take an entity use it without a null
// test, so callers must pass a live one.
void entFillTerritoryServices(const void* owner) {
  simTerritoryServices& s = simTerritoryServices::Get();
  s.coveringEntities.Set(owner, CoveringEntities);
  s.showDebugInfo.Set(owner, [] {
    const entManager* manager = entManager::GetInstance();
    return manager && manager->GetDebugInfo();
  });
  s.toggleDebugInfo.Set(owner, [] {
    if (entManager* manager = entManager::GetInstance()) manager->SetDebugInfo(!manager->GetDebugInfo());
  });
  s.facts.Set(owner, Facts);
  s.shape.Set(owner, Shape);
  // The entity keeps its cells as void pointers, so whatever is stored there must have been a
  // simTerritoryCell pointer, as setCells ensures. The cells are added behind what out already
  // holds.
  s.getCells.Set(owner, [](entBase* e, std::vector<simTerritoryCell*>& out) {
    for (void* c : e->GetTerritoryCells()) out.push_back(static_cast<simTerritoryCell*>(c));
  });
  s.setCells.Set(owner, [](entBase* e, const std::vector<simTerritoryCell*>& cells) {
    e->SetTerritoryCells(std::vector<void*>(cells.begin(), cells.end()));
  });
  // Replaces the content of out, unlike coveringEntities, which appends; without a manager out is
  // not touched.
  s.enemyCamps.Set(owner, [](std::vector<entBase*>& out) {
    if (const entManager* manager = entManager::GetInstance()) out = manager->GetList(entLIST_ENEMY_CAMPS);
  });
  // An entity without a scene node answers the origin, which the caller can't tell from a real
  // position there.
  s.position.Set(owner, [](entBase* e) {
    kmPnt3<f32> at(0.f, 0.f, 0.f);
    if (sgGraphic* node = e->GetSceneNode()) node->GetWorldMatrix().GetTranslation(&at);
    return at;
  });
  s.show.Set(owner, [](entBase* e, bool visible) { visible ? e->Show() : e->Hide(); });
  s.destroy.Set(owner, [](entBase* e) { e->Destroy(); });
  s.campTerritory.Set(owner, [](entBase* camp) -> void* {
    const entEnemyCamp* c = AsCamp(camp);
    return c ? c->GetTerritory() : nullptr;
  });
  // The void pointer must come from a simTerritory pointer, since the cast back is unchecked.
  s.setCampTerritory.Set(owner, [](entBase* camp, void* territory) {
    if (entEnemyCamp* c = AsCamp(camp)) c->SetTerritory(static_cast<simTerritory*>(territory));
  });
  // The flag is turned round, as SetTreeHidden takes the hidden state.
  s.showNodeTree.Set(owner, [](entBase* e, bool visible) { SetTreeHidden(e->GetSceneNode(), !visible); });
  s.prototypeScale.Set(owner, [](entBase* e) {
    const entPrototypeData* data = e->GetPrototypeData();
    return data ? data->scale : 1.f;
  });
  s.applyScale.Set(owner, [](entBase* e, f32 scale) {
    sgGraphic* node = e->GetSceneNode();
    if (!node) return;
    kmMatrix4 matrix = node->GetLocalMatrix();
    // The scale goes on top of the present local matrix, so repeated calls add up: 1.5 applied
    // twice gives 2.25.
    matrix.PreScale(kmPnt3<float>(scale, scale, scale));
    e->SetLocalMatrix(matrix);
  });
  s.entitiesInCell.Set(owner, EntitiesInCell);
  s.troopPositions.Set(owner, [](std::vector<kmPnt3<f32>>& out) {
    if (const TroopsPackageManager* packages = TroopsPackageManager::GetInstance())
      for (const TroopsPackage* package : packages->GetPackages()) out.push_back(package->GetPosition());
  });
  // The scripts' block of razzias and extension, or a battle running.
  s.extensionBlocked.Set(owner, [] {
    proGeneralManager* generals = proGeneralManager::GetInstance();
    // Without a general manager only a running battle blocks the extension.
    return (generals && generals->GetRazzia().blocked) || proGeneralBattle::IsBattleOn();
  });
  s.posingFlagNames.Set(owner, [](std::vector<krString>& out) {
    if (const entPosingFlags* flags = entPosingFlags::GetInstance())
      for (const krStringBasic<char>& name : flags->GetFlagNames()) out.emplace_back(name.GetText());
  });
  s.prototypeExists.Set(owner, [](const char* name) { return entFindPrototype(name) != nullptr; });
  s.startPosing.Set(owner, [](i32 type, i32 value, const char* prototype) {
    entPosing* posing = entPosing::GetInstance();
    if (!posing) return;
    // Posing starts before the prototype is set. A null name leaves the prototype as StartPosing
    // left it, while an unknown name passes null on; prototypeExists can tell beforehand.
    posing->StartPosing(type, value != 0);
    if (prototype) posing->SetPosingPrototype(entFindPrototype(prototype));
  });
  s.prototypeName.Set(owner, [](entBase* e) -> const char* {
    const proPrototype* p = e->GetPrototype();
    return p ? p->GetName().GetText() : nullptr;
  });
}
