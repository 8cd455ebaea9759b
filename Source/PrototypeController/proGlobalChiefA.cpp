/*
 * Keeps the dead on the field and lets destroyed entities sink into the ground. AddCorpse takes a
 * puppet from its chief and package and lists it; StrikeArea picks the members an area strike
 * kills and passes them to AddCorpse. Process, run once a frame, replays the dead animation and
 * moves the sinking entities. Release hands the corpses to the puppet manager, but while
 * projectiles exist it only sets the pending flag, and Process asks again next frame. Both lists
 * hold plain pointers that Process follows, so a puppet or entity must be taken off its list
 * before it is destroyed.
 */
#include "PrototypeController/proGlobalChiefA.h"

#include <algorithm>

#include "Core/krLogChannelManager.h"
#include "Core/krStreamIO.h"
#include "PrototypeController/proGeneral.h"
#include "PrototypeController/proProjectileManager.h"
#include "PrototypeController/proPuppetGraphics.h"
#include "PrototypeController/proPuppetIA.h"
#include "PrototypeController/proPuppetManager.h"
#include "PrototypeController/proTaskChief.h"
#include "TERRAINCONTROLLER/tcTerrainController.h"
#include "Win32/plCrt.h"

namespace {

// The class a tower answers: a puppet standing on one keeps its height.
constexpr i32 kCorpseTowerClass = 17;
constexpr i32 kStrikePercent = 100;
constexpr f32 kCorpseRandScale = 1.f / 32767.f;

// The terrain's height; sea level without a terrain.
f32 SinkGroundAt(f32 x, f32 y) {
  f32 height = 0.f;
  return TerrainHeightCallback(&x, &y, &height) ? height : 0.f;
}

bool CorpseOnTower(const proPuppetIA& puppet) {
  const proPuppetHooks& hooks = proGetPuppetHooks();
  // Without an owner or a class hook the puppet counts as off a tower, so its corpse drops to the
  // terrain.
  return puppet.m_pOwner && hooks.m_pClassOf && hooks.m_pClassOf(puppet.m_pOwner) == kCorpseTowerClass;
}

}  // namespace

proGlobalChiefA::~proGlobalChiefA() { Reset(); }

void proGlobalChiefA::AddToFirstList(proPuppetIA* puppet) {
  if (puppet) m_corpses.push_back(puppet);
}

void proGlobalChiefA::RemoveFromFirstList(const proPuppetIA* puppet) {
  // Takes out all copies of the pointer, since neither way of adding one looks for duplicates.
  m_corpses.erase(std::remove(m_corpses.begin(), m_corpses.end(), puppet), m_corpses.end());
}

void proGlobalChiefA::AddCorpse(proPuppetIA* puppet, bool update) {
  (void)update;  // the crowd renderer reads the puppet's state each frame
  if (!puppet || puppet->IsOutOfPlay()) return;
  m_corpses.push_back(puppet);
  puppet->Play(proPUPPET_ANIM_DEAD, false);
  // The draw keeps the random sequence of a battle the same.
  const f32 phase = static_cast<f32>(plCrt::Rand()) * kCorpseRandScale;
  (void)phase;
  // The chief and the package are told while the puppet is not yet marked dead; the two fields are
  // overwritten only afterwards.
  if (auto* chief = static_cast<proTaskChief*>(puppet->m_pChief)) chief->RemoveMember(puppet);
  if (const proPuppetHooks& hooks = proGetPuppetHooks(); puppet->m_pTroopPackage && hooks.m_pLeavePackage)
    hooks.m_pLeavePackage(puppet);
  puppet->m_pChief = nullptr;
  puppet->m_ownerType = proPuppetIA::kOwnerDead;
  // Copied before the drop, so a puppet dying at height 250 over ground at 200 keeps 250 as its
  // previous height and gets 200 as its current one.
  std::copy(puppet->m_position, puppet->m_position + 3, puppet->m_previousPosition);
  if (!CorpseOnTower(*puppet)) puppet->m_position[2] = SinkGroundAt(puppet->m_position[0], puppet->m_position[1]);
}

void proGlobalChiefA::StrikeArea(proTaskChief& chief, bool update, const kmPnt3<float>& centre, f32 radius,
                                 f32 percent) {
  // The struck are gathered first because AddCorpse removes them from the chief's member list,
  // which must not change while it is being walked.
  std::vector<proPuppetIA*> struck;
  // Squared to spare a root: a strike of radius 300 reaches 400, so a member 390 away (152100
  // against 160000) is hit.
  const f32 reach = (radius + kPuppetRadius) * (radius + kPuppetRadius);
  for (proPuppetIA* member : chief.GetMembers()) {
    // Drawn before the distance is tested, so each member uses one random number wherever it
    // stands. A draw runs from 0 to 99: 100 percent takes all in reach, 0 percent none.
    const bool drawn = static_cast<f32>(plCrt::Rand() % kStrikePercent) < percent;
    const f32 dx = member->m_position[0] - centre.x, dy = member->m_position[1] - centre.y,
              dz = member->m_position[2] - centre.z;
    if (drawn && dx * dx + dy * dy + dz * dz <= reach) struck.push_back(member);
  }
  for (proPuppetIA* member : struck) AddCorpse(member, update);
}

void proGlobalChiefA::AddFallingEntity(entBase* entity) {
  if (!entity) return;
  // Asked even for an entity already listed; a second call then keeps the existing entry and its
  // tilt.
  const bool sinks = proFallingServices::Get().beginFall(entity);
  const auto found = std::find_if(m_falling.begin(), m_falling.end(),
                                  [entity](const Falling& falling) { return falling.m_pEntity == entity; });
  if (found != m_falling.end() || !sinks) return;
  m_falling.push_back({entity, 0.f});
}

void proGlobalChiefA::RemoveFallingEntity(const entBase* entity) {
  m_falling.erase(std::remove_if(m_falling.begin(), m_falling.end(),
                                 [entity](const Falling& falling) { return falling.m_pEntity == entity; }),
                  m_falling.end());
}

bool proGlobalChiefA::Sink(Falling& falling, f32 seconds) {
  proFallingServices& services = proFallingServices::Get();
  kmMatrix4 matrix;
  // An entity without a matrix has nothing to move and leaves the list.
  if (!services.matrix(falling.m_pEntity, matrix)) return true;
  kmPnt3<float> at;
  matrix.GetTranslation(&at);
  at.z -= seconds * kSinkSpeed;
  const f32 ground = SinkGroundAt(at.x, at.y);
  bool below = false;
  if (at.z >= ground) {
    // The entity tilts only while above the ground. At kTiltSpeed the limit of about 0.785 radians
    // is reached after 2.5 seconds.
    if (falling.m_tilt < kMaxTilt) {
      // The step never carries the tilt past its limit.
      const f32 step = std::min(seconds * kTiltSpeed, kMaxTilt - falling.m_tilt);
      falling.m_tilt += step;
      kmMatrix4 turn, turned;
      turn.SetRotationAxis(kmPnt3<float>(1.f, 0.f, 0.f), step);
      turned.SetProduct(turn, matrix);
      matrix = turned;
    }
  } else {
    at.z = ground;
    below = true;
  }
  // The position was read before the turn and is written back here, so the rotation cannot shift
  // the entity sideways.
  matrix.SetTranslation(at);
  services.setMatrix(falling.m_pEntity, matrix);
  return below;
}

void proGlobalChiefA::Process(f32 seconds) {
  for (proPuppetIA* corpse : m_corpses) corpse->Play(proPUPPET_ANIM_DEAD, false);
  m_falling.erase(std::remove_if(m_falling.begin(), m_falling.end(),
                                 [seconds](Falling& falling) { return Sink(falling, seconds); }),
                  m_falling.end());
  if (m_bReleasePending) {
    // Cleared before the call because Release sets it again if projectiles still fly; clearing it
    // afterwards would lose the request.
    m_bReleasePending = 0;
    Release();
  }
}

void proGlobalChiefA::Release() {
  const proProjectileManager* projectiles = proProjectileManager::GetInstance();
  if (projectiles && projectiles->GetCount() > 0) {
    m_bReleasePending = 1;
    return;
  }
  if (m_corpses.empty()) return;
  std::vector<proPuppetIA*> corpses;
  // The member list is empty before the first puppet is removed, so a call back into
  // RemoveFromFirstList cannot disturb the loop.
  corpses.swap(m_corpses);
  if (proPuppetManager* puppets = proPuppetManager::GetInstance())
    for (proPuppetIA* corpse : corpses) puppets->RemovePuppet(corpse);
}

void proGlobalChiefA::Reset() {
  m_bReleasePending = 0;
  m_corpses.clear();
  m_falling.clear();
}

bool proGlobalChiefA::Serialize(krStreamIO* s) {
  const bool loading = s->GetSerializeMode() == krSERIALIZE_LOAD;
  u32 tag = kTag;
  if (!krStreamMove(s, &tag, 4)) return false;
  if (loading && tag != kTag) {
    KR_LOG(krLOG_FAILED, "proGlobalChiefA: record of tag %u refused", tag);
    return false;
  }
  // Only the flag is stored, not the two lists; a flag loaded as set makes the next Process try
  // the release.
  return krStreamMove(s, &m_bReleasePending, 1);
}
