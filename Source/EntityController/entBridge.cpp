/*
 * Works out a bridge's figures from its pieces' prototypes, refuses its destruction during a
 * battle, and saves the segment it spans. Hit points and construction time are sums over the
 * pieces, while destruction time and cost are means, all through the two templates below.
 * Destruction and saving run the group's own part first and then add the bridge's.
 */
#include "EntityController/entBridge.h"

#include <algorithm>

#include "Core/krLogChannelManager.h"
#include "Core/krStreamIO.h"
#include "EntityController/entGameplayHooks.h"
#include "EntityController/entPlayerActionModule.h"
#include "EntityController/entPrototypeData.h"
#include "PrototypeController/proActionManager.h"
#include "PrototypeController/proGeneralManager.h"

namespace {

// The sum of one value over the pieces' prototypes.
template <class Value>
f32 BridgeSumOverPieces(const entBridge& bridge, const Value& value) {
  f32 sum = 0.f;
  for (u32 i = 0; i < bridge.GetMemberCount(); ++i)
    if (const entPrototypeData* data = entPrototypeDataOf(bridge.GetMemberPrototype(i))) sum += value(*data);
  return sum;
}

// A piece without prototype data adds nothing to the sum yet still counts in the divisor: values
// 10 and 20 plus one piece without data give 30 / 3 = 10. A bridge without pieces gives 0.
template <class Value>
f32 BridgeMeanOverPieces(const entBridge& bridge, const Value& value) {
  const u32 n = bridge.GetMemberCount();
  return n ? BridgeSumOverPieces(bridge, value) / static_cast<f32>(n) : 0.f;
}

}  // namespace

// The caller must pass six readable floats; they are copied.
void entBridge::SetSegment(const f32 segment[6]) { std::copy(segment, segment + 6, m_segment); }

// Prices every piece like the first one: four pieces with a first cost of 50 give 200, whatever
// the others cost.
f32 entBridge::GetCost() const {
  const entPrototypeData* first = entPrototypeDataOf(GetMemberPrototype(0));
  return first ? static_cast<f32>(GetMemberCount()) * first->constructionCost : 0.f;
}

f32 entBridge::GetMaxHitPoints() const {
  return BridgeSumOverPieces(*this, [](const entPrototypeData& d) { return d.damagePoints; });
}

f32 entBridge::GetConstructionDuration() const {
  return BridgeSumOverPieces(*this, [](const entPrototypeData& d) { return d.constructionDuration; });
}

f32 entBridge::GetDestructionDuration() const {
  return BridgeMeanOverPieces(*this, [](const entPrototypeData& d) { return d.destructionDuration; });
}

f32 entBridge::GetDestructionCost() const {
  return BridgeMeanOverPieces(*this, [](const entPrototypeData& d) { return d.destructionCost; });
}

bool entBridge::DoAction(u32 action) {
  // While the generals' battle goes on the player may not cut a bridge.
  const proGeneralManager* generals = proGeneralManager::GetInstance();
  // Without a general manager the battle test is skipped and the action goes on to entBase.
  if (action == entACTION_DESTROY && generals && generals->IsBattleMusicOn()) {
    entGameplayHooks::Get().advisorMessage("CANTDESTROYBRIDGE");
    return false;
  }
  return entBase::DoAction(action);
}

void entBridge::Destroy() {
  entGroup::Destroy();
  if (proActionManager* actions = proActionManager::GetInstance()) actions->OnBridgeDestroyed(this);
}

// The record is the group's part, a four-byte version, then six floats; saving and loading share
// this order, so a change to it needs a new version.
bool entBridge::Serialize(krStreamIO* stream) {
  if (!entGroup::Serialize(stream)) return false;
  const bool loading = stream->GetSerializeMode() == krSERIALIZE_LOAD;
  u32 version = kBridgeVersion;
  if (stream->Serialize(&version, 4, 1) != 1) return false;
  if (loading && version != kBridgeVersion) return true;
  if (stream->Serialize(m_segment, 4, 6) == 6) return true;
  if (loading) KR_LOG(krLOG_FAILED, "bridge record: its segment is cut short");
  return false;
}
