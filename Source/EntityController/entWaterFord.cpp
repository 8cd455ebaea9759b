/*
 * Keeps a ford's six segment values, puts its scene node into the sector graph, saves the record
 * and takes the ford out of the game.
 */
#include "EntityController/entWaterFord.h"

#include <algorithm>

#include "Core/krLogChannelManager.h"
#include "Core/krStreamIO.h"
#include "EntityController/entManager.h"
#include "EntityController/entTroopHooks.h"
#include "SceneGraph/sgGraphic.h"
#include "SectorController/secGraphModule.h"
#include "SectorController/secSectorController.h"
#include "SimulationController/simModuleRoad.h"
#include "SimulationController/simModuleRoadGraph.h"

void entWaterFord::SetSegment(const f32 segment[6]) { std::copy(segment, segment + 6, m_segment); }

void entWaterFord::RefreshWorldLinksAlways() {
  sgGraphic* node = GetSceneNode();
  secGraphModule* graph = GetSecGraphModule();
  if (!node || !graph) return;
  // The scene root is the fallback, used only when the quad tree refuses the node and it has no
  // parent yet, so an existing parent is kept.
  if (!graph->InsertInQuadTree(node) && !node->GetParent()) node->SetParent(graph->GetSceneRoot());
}

void entWaterFord::Destroy() {
  entTroopHooks::Get().clearSelection();
  // The links go by owner, while the ford is still registered with the manager.
  if (simModuleRoadGraph* roads = simModuleRoad::GetRunningGraph()) roads->RemoveLinksOfOwner(this);
  DisbandTroops();
  if (entManager* manager = entManager::GetInstance()) manager->RemoveEntity(this);
  Show();
  MarkDestroyed();
}

bool entWaterFord::Serialize(krStreamIO* stream) {
  // The base record comes first in the stream, so loading must follow the same order.
  if (!entBase::Serialize(stream)) return false;
  u32 version = kFordVersion;
  if (stream->Serialize(&version, 4, 1) == 1 && stream->Serialize(m_segment, 4, 6) == 6) return true;
  if (stream->GetSerializeMode() == krSERIALIZE_LOAD) KR_LOG(krLOG_FAILED, "ford record: cut short");
  return false;
}
