// What the territories ask of the entities: the six lists whose entities
// cover cells, each entity's class, state, footprint or field outline and
// its territory-cell list, and the camps' position, visibility, prototype
// and destruction.
#include "EntityController/entTerritoryLink.h"

#include "EntityController/entBase.h"
#include "EntityController/entClassIds.h"
#include "EntityController/entManager.h"
#include "EntityController/entPrototypeData.h"
#include "Plateform/FootprintRect.h"
#include "PrototypeController/proPrototype.h"
#include "SceneGraph/sgGraphic.h"
#include "SimulationController/simTerritory.h"
#include "SimulationController/simTerritoryServices.h"

namespace {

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
  f.waitingTower = data && data->waitingTower;
}

void Shape(entBase* e, simTerritoryShape& shape) {
  if (e->GetClassID() == entCLASS_FIELD) {
    shape.kind = simTerritoryShape::kPolygon;
    e->AddFootprintToPolygon(shape.polygon, 0.f, 0.f);
    return;
  }
  f32 box[6];
  if (!e->GetSceneNode() || !e->GetBoundingBox(box)) return;
  FootprintRect footprint;
  footprint.SetFromBox(box, box + 3, e->GetSceneNode()->GetWorldMatrix(), 0.f);
  footprint.GetCorners(shape.corners);
  shape.kind = simTerritoryShape::kFootprint;
}

}  // namespace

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
  s.getCells.Set(owner, [](entBase* e, std::vector<simTerritoryCell*>& out) {
    for (void* c : e->GetTerritoryCells()) out.push_back(static_cast<simTerritoryCell*>(c));
  });
  s.setCells.Set(owner, [](entBase* e, const std::vector<simTerritoryCell*>& cells) {
    e->SetTerritoryCells(std::vector<void*>(cells.begin(), cells.end()));
  });
  s.enemyCamps.Set(owner, [](std::vector<entBase*>& out) {
    if (const entManager* manager = entManager::GetInstance()) out = manager->GetList(entLIST_ENEMY_CAMPS);
  });
  s.position.Set(owner, [](entBase* e) {
    kmPnt3<f32> at(0.f, 0.f, 0.f);
    if (sgGraphic* node = e->GetSceneNode()) node->GetWorldMatrix().GetTranslation(&at);
    return at;
  });
  s.show.Set(owner, [](entBase* e, bool visible) { visible ? e->Show() : e->Hide(); });
  s.destroy.Set(owner, [](entBase* e) { e->Destroy(); });
  s.prototypeName.Set(owner, [](entBase* e) -> const char* {
    const proPrototype* p = e->GetPrototype();
    return p ? p->GetName().GetText() : nullptr;
  });
}
