/*
 * Connects the terrain's tree brushes and its forest floor to the grid of forest cells.
 * entConnectForestBrushes hands over free functions, and prototypes cross that boundary as untyped
 * pointers that AsPrototype casts back. Spacing checks and clearing use the grid's visits, which
 * reach existing cells, while planting asks for the cell under the point and may create it. The
 * functions keep no state: the forest module and the posing are looked up at each call, and when
 * one is absent the call does nothing or gives a neutral answer.
 */
#include "EntityController/entForestBrushes.h"

#include <vector>

#include "Core/krLogChannelManager.h"
#include "EntityController/entClassRegistry.h"
#include "EntityController/entForest.h"
#include "EntityController/entPosing.h"
#include "EntityController/entPrototypeData.h"
#include "Math/kmMatrix4.h"
#include "SceneGraph/sgGraphic.h"
#include "SectorController/secGraphModule.h"
#include "SectorController/secSectorController.h"
#include "TERRAINCONTROLLER/tcBrushModule.h"
#include "TERRAINCONTROLLER/tcSoilMap.h"
#include "TERRAINCONTROLLER/tcTerrainController.h"

namespace {

const proPrototype* AsPrototype(const void* prototype) { return static_cast<const proPrototype*>(prototype); }

const void* FindTree(const char* name) { return entFindPrototype(name); }

// A prototype without entity data counts as zero width. Floats and ExcludedGrounds handle the same
// case with false and null.
f32 FootprintSize(const void* prototype) {
  const entPrototypeData* data = entPrototypeDataOf(AsPrototype(prototype));
  return data ? data->footprintWidth : 0.f;
}

bool Floats(const void* prototype) {
  const entPrototypeData* data = entPrototypeDataOf(AsPrototype(prototype));
  return data && data->posingType == entPOSING_SEA;
}

// Points into the prototype's own data rather than at a copy, so the list is valid only while that
// data lives.
const std::vector<i32>* ExcludedGrounds(const void* prototype) {
  const entPrototypeData* data = entPrototypeDataOf(AsPrototype(prototype));
  return data ? &data->invalidSoils : nullptr;
}

bool HasRoomFor(f32 x, f32 y, f32 radius) {
  entForestModule* forests = entForestModule::GetInstance();
  if (!forests) return true;
  bool room = true;
  const kmPnt3<float> point(x, y, 0.f);
  // The visit cannot be stopped early. Once one forest refuses, the short circuit skips the test
  // in the remaining cells and keeps the answer false.
  forests->GetGrid().VisitCircle(kmPnt2<float>(x, y), radius,
                                 [&](entForest* forest) { room = room && forest->HasRoomFor(point, radius); });
  return room;
}

bool BuiltOn(f32 x, f32 y, f32 radius) {
  entPosing* posing = entPosing::GetInstance();
  return posing && posing->IsGroundBuilt(x, y, radius);
}

// A point off the grid is planted in the nearest edge cell, because GetCellAt clamps. False means
// that no module, cell or graphic was available, and no member was added.
bool Plant(const void* prototype, f32 x, f32 y, f32 z, f32 angle) {
  entForestModule* forests = entForestModule::GetInstance();
  entForest* forest = forests ? forests->GetGrid().GetCellAt(x, y) : nullptr;
  sgGraphic* node = forest ? forest->CreateMemberGraphic(AsPrototype(prototype)) : nullptr;
  if (!node) return false;
  kmMatrix4 m;
  m.SetRotationZ(angle);
  m.SetTranslation(kmPnt3<float>(x, y, z));
  node->SetLocalMatrix(m);
  forest->AddMember(node, AsPrototype(prototype));
  forest->Refresh();
  return true;
}

void Clear(f32 x, f32 y, f32 radius, const std::function<void(f32, f32)>& removed) {
  entForestModule* forests = entForestModule::GetInstance();
  if (!forests) return;
  entForest::SelectionList selections;
  entForest::ClearingList clearings;
  const kmPnt3<float> centre(x, y, 0.f);
  // Selection and removal are separate passes: the visit only gathers, so no forest loses members
  // while the cells are being walked.
  forests->GetGrid().VisitCircle(kmPnt2<float>(x, y), radius, [&](entForest* forest) {
    forest->SelectTreesInCircle(centre, radius, selections, clearings);
  });
  for (entForestSelection* selection : selections) {
    // The forest pointer is read again for the refresh, so emptying a selection must leave
    // m_pForest set.
    selection->m_pForest->RemoveSelectedTrees(*selection);
    selection->m_pForest->Refresh();
  }
  // The callback runs after all removals and works from the positions copied into the clearings,
  // since the trees themselves are gone by then.
  if (removed)
    for (const entTreeClearing& tree : clearings) removed(tree.x, tree.y);
}

// The indices are terrain cells, yet whole forest cells go. With 8 terrain cells to a forest cell,
// the range 7 to 8 touches forest cells 0 and 1 and so clears terrain cells 0 to 15 on that axis.
void RemoveForests(u32 i0, u32 j0, u32 i1, u32 j1) {
  if (entForestModule* forests = entForestModule::GetInstance()) forests->GetGrid().RemoveCells(i0, j0, i1, j1);
}

// The shift preview of a tree brush is the placement's entity being placed.
void Preview(const void* prototype, f32 x, f32 y, f32 z) {
  entPosing* posing = entPosing::GetInstance();
  if (!posing) return;
  const entPrototypeData* data = prototype ? entPrototypeDataOf(AsPrototype(prototype)) : nullptr;
  entBase* entity = data ? entCreateEntity(static_cast<u32>(data->classId)) : nullptr;
  if (data && !entity)
    KR_LOG(krLOG_WARNING, "[entForestBrushes] no entity class %d for prototype <%s>", data->classId,
           data->name.GetText());
  if (entity) {
    entity->SetInWorld(false);
    entity->SetPrototype(AsPrototype(prototype), true);
    entity->RebuildGraphic();
    kmMatrix4 at;
    at.SetTranslationMatrix(kmPnt3<float>(x, y, z));
    entity->SetLocalMatrix(at);
    if (secGraphModule* graph = GetSecGraphModule()) entity->SetSceneParent(graph->GetSceneRoot());
  }
  // Reached with null too, when the prototype is null, has no data or its class cannot be created,
  // so the posing is told that nothing is being placed.
  posing->SetPlacingEntity(entity);
}

void MovePreview(f32 x, f32 y, f32 z) {
  const entPosing* posing = entPosing::GetInstance();
  entBase* entity = posing ? posing->GetPlacingEntity() : nullptr;
  if (!entity) return;
  kmMatrix4 at;
  at.SetTranslationMatrix(kmPnt3<float>(x, y, z));
  entity->SetLocalMatrix(at);
}

// The forest floor of a ground sample: a tree with humus of the forest cell
// that holds the point stands within the radius.
bool CoversGround(f32 x, f32 y, f32 radius) {
  entForestModule* forests = entForestModule::GetInstance();
  if (!forests) return false;
  const entForestGrid& grid = forests->GetGrid();
  const f32 size = grid.GetCellSize();
  // Negative coordinates must be refused before the casts below, as converting a negative float to
  // an unsigned integer is undefined. Unlike GetCellAt, a point off the grid is not clamped and
  // simply has no forest floor.
  if (!(size > 0.f) || x < 0.f || y < 0.f) return false;
  const u32 column = static_cast<u32>(x / size), row = static_cast<u32>(y / size);
  if (column >= grid.GetWidth() || row >= grid.GetHeight()) return false;
  const entForest* forest = grid.GetCell(column + static_cast<size_t>(row) * grid.GetWidth());
  return forest && !forest->HasNoHumusTreeNear(kmPnt3<float>(x, y, 0.f), radius);
}

}  // namespace

// Both registrations are static calls, so no terrain controller has to exist yet.
void entConnectForestBrushes() {
  tcForestServices services;
  services.findPrototype = &FindTree;
  services.footprintSize = &FootprintSize;
  services.floats = &Floats;
  services.excludedGrounds = &ExcludedGrounds;
  services.hasRoomFor = &HasRoomFor;
  services.builtOn = &BuiltOn;
  services.plant = &Plant;
  services.clear = &Clear;
  services.removeForests = &RemoveForests;
  services.preview = &Preview;
  services.movePreview = &MovePreview;
  tcBrushModule::SetForestServices(services);
  tcSoilMap::SetForestQuery(&CoversGround);
}

void entDisconnectForestBrushes() {
  tcBrushModule::SetForestServices(tcForestServices());
  tcSoilMap::SetForestQuery(nullptr);
}

// Without a terrain controller or its brush module nothing is reloaded and nothing is remembered
// for later.
void entReloadForestBrushes() {
  tcTerrainController* terrain = tcTerrainController::GetInstance();
  if (tcBrushModule* brushes = terrain ? terrain->GetBrushModule() : nullptr) brushes->ReloadTreeLists();
}
