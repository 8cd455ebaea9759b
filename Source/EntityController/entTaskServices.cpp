/*
 * Registers three callbacks with the proTaskServices singleton, through which a task builder
 * holding only an entity or a saved key gets a footprint size, a road link point or a troop
 * package.
 */
#include "EntityController/entTaskServices.h"

#include "EntityController/TroopsPackage.h"
#include "EntityController/entBase.h"
#include "EntityController/entBuilding.h"
#include "EntityController/entField.h"
#include "EntityController/entPrototypeData.h"
#include "PrototypeController/proDefineTask.h"
#include "PrototypeController/proGeneral.h"

void entFillTaskServices(const void* owner) {
  proTaskServices& tasks = proTaskServices::Get();
  tasks.footprintMean.Set(owner, [](const entBase* entity) {
    const entPrototypeData* data = entity ? entity->GetPrototypeData() : nullptr;
    // The mean of both sides, so 400 by 600 gives 500; a null entity or missing prototype data
    // gives 0.
    return data ? (data->footprintWidth + data->footprintDepth) * 0.5f : 0.f;
  });
  tasks.roadLinkPoint.Set(owner, [](const entBase* entity, kmPnt3<float>& out) {
    if (const auto* building = dynamic_cast<const entBuilding*>(entity)) {
      out = building->GetRoadLink().point;
      return true;
    }
    if (const auto* field = dynamic_cast<const entField*>(entity)) {
      out = field->GetRoadLinkPoint();
      return true;
    }
    // Here out is left unwritten, so the caller must test the result.
    return false;
  });
  tasks.findTroopPackage.Set(owner, [](u32 saved) -> void* { return proLinkObject<TroopsPackage>(saved); });
}
