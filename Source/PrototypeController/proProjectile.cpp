/*
 * Flies arrows, stone balls and ballista bolts along a ballistic arc of fixed launch speed and
 * settles what happens where they come down. Launch solves the arc once and has to succeed before
 * Update runs, because PointAt derives a position from the stored start, direction and angle, not
 * from the previous step. Update waits out the delay, moves and turns the projectile, and on
 * arrival queues it with the manager and calls Impact. Ground, water, damage and particles are
 * reached through one shared hook table. A loaded projectile passes through Serialize and then
 * Link, which rebuilds its mesh and target pointer.
 */
#include "PrototypeController/proProjectile.h"

#include <algorithm>
#include <cmath>

#include "Core/krLogChannelManager.h"
#include "Core/krStreamIO.h"
#include "FrameworkBase/cLinkTable.h"
#include "FrameworkBase/cVirtualTable.h"
#include "FrameworkBase/wdLogChannels.h"
#include "GeneralController/genGeneralController.h"
#include "GeneralController/genModuleSound.h"
#include "Math/kmMath.h"
#include "Math/kmPnt2.h"
#include "PrototypeController/proActionManager.h"
#include "PrototypeController/proProjectileManager.h"
#include "PrototypeController/proPuppetIA.h"
#include "PrototypeController/proPuppetManager.h"
#include "SceneObject/sgMesh.h"
#include "SectorController/secCarpetDecal.h"
#include "SectorController/secCarpetModule.h"
#include "SectorController/secGraphModule.h"
#include "SectorController/secSectorController.h"
#include "TERRAINCONTROLLER/tcTerrainController.h"
#include "Win32/plCrt.h"

// Serialize moves points as 12 raw bytes, so padding in the type would shift the fields of the
// saved record.
static_assert(sizeof(kmPnt3<float>) == 12, "a saved point is three f32");

namespace {

constexpr f32 kDegree = 0.01745327777777778f;
// These are kSpeed and kGravity times kMetres (5000 x 0.01 and 980 x 0.01). ReachTerm and
// FlightTime also carry them as folded literals, such as 2500 for 50² and 96.04 for 9.8², so a
// change must reach those too.
constexpr f32 kMetreSpeed = 50.f;
constexpr f32 kMetreGravity = 9.8f;
// A miss of a ball or bolt lands this many radii from its aim.
constexpr f32 kMissDistance = 5.6568f;
// An aimed puppet is struck this high above the point given.
constexpr f32 kPuppetLift = 0.5f;
// The ribbon of an arrow covers its last second, a point every 0.15 s.
constexpr f32 kTrailSeconds = 1.f;
constexpr f32 kTrailStep = 0.15f;
constexpr u32 kTrailSteps = 7;  // ceil(kTrailSeconds / kTrailStep)
// No flight or launch delay lasts longer: a saved one is cut to it.
constexpr f32 kMaxFlightSeconds = 600.f;
constexpr i32 kPercent = 100;
constexpr i32 kDecalSteps = 16;
// Far below real terrain, so without a terrain controller the water tests in TargetHeight and
// Impact come out as dry ground.
constexpr f32 kNoWater = -1e30f;
constexpr const char* kBuildingSound = "SHIP_IMPACT";
constexpr const char* kWaterSound = "WATER_IMPACT";
constexpr const char* kGroundSound = "GROUND_IMPACT";

f32 TerrainHeight(f32 x, f32 y, f32 fallback) {
  f32 height = fallback;
  return TerrainHeightCallback(&x, &y, &height) ? height : fallback;
}

f32 TerrainWater() {
  const tcTerrainController* terrain = tcTerrainController::GetInstance();
  return terrain ? terrain->GetWaterLevel() : kNoWater;
}

void PlayAt(const char* sound, const kmPnt3<float>& at) {
  if (genModuleSound* module = genGeneralController::GetModuleSound()) module->PlaySoundAtPosition(sound, at);
}

void StartEffect(const char* file, const kmPnt3<float>& at) {
  const proProjectileHooks& hooks = proGetProjectileHooks();
  if (hooks.m_pStartEffect) hooks.m_pStartEffect(file, at, proProjectile::kImpactLife);
}

// The horizontal unit direction from a to b (unchanged when they meet).
void HorizontalDirection(const kmPnt3<float>& a, const kmPnt3<float>& b, kmPnt3<float>* out) {
  const f32 dx = (b.x - a.x) * proProjectile::kMetres;
  const f32 dy = (b.y - a.y) * proProjectile::kMetres;
  const f32 length = std::sqrt(dx * dx + dy * dy);
  if (length > 0.f) *out = kmPnt3<float>(dx / length, dy / length, 0.f);
}

}  // namespace

// TargetHeight and Impact call these two entries without a null test, so a replacement must be a
// real function. The other entries are tested before use.
proProjectileHooks::proProjectileHooks() : m_pGroundHeight(&TerrainHeight), m_pWaterLevel(&TerrainWater) {}

proProjectileHooks& proGetProjectileHooks() {
  static proProjectileHooks hooks;
  return hooks;
}

proProjectile::proProjectile(i32 arrowSprite) { m_arrowSprite.m_motion = arrowSprite; }

proProjectile::~proProjectile() {
  ReleaseMesh();
  m_trailPoints.clear();
}

void proProjectile::ReleaseMesh() {
  if (m_pTrail) {
    // The effect belongs to the particle layer, so it is asked to remove it; the node is owned
    // here and is deleted. Both pointers are then nulled, which lets CreateMesh and the destructor
    // call this in turn.
    if (const proProjectileHooks& hooks = proGetProjectileHooks(); hooks.m_pRemoveEffect)
      hooks.m_pRemoveEffect(m_pTrail);
    m_pTrail = nullptr;
  }
  if (m_pMeshNode) {
    m_pMeshNode->SetParent(nullptr);
    KR_DELETE(m_pMeshNode);
    m_pMeshNode = nullptr;
  }
}

// ---- the curve -------------------------------------------------------------------

f32 proProjectile::TargetHeight(const kmPnt3<float>& target, bool hasTargetPuppet) {
  const proProjectileHooks& hooks = proGetProjectileHooks();
  // A puppet at z 2 is aimed at 2.5. For a point, target.z counts only as the fallback where there
  // is no ground.
  f32 height = hasTargetPuppet ? target.z + kPuppetLift : hooks.m_pGroundHeight(target.x, target.y, target.z);
  const f32 water = hooks.m_pWaterLevel();
  return height < water ? water : height;
}

namespace {

// A x (1 - g²w²/v⁴ - 2g·dz/v²), negative when the target is out of reach.
f32 ReachTerm(f32 a, f32 dz) { return a - a * a * 96.04f * 1.6e-7f - a * dz * 19.6f * 0.0004f; }

}  // namespace

bool proProjectile::IsInRange(const kmPnt3<float>& start, const kmPnt3<float>& target, bool hasTargetPuppet) {
  const f32 z = TargetHeight(target, hasTargetPuppet);
  const f32 dx = (target.x - start.x) * kMetres;
  const f32 dy = (target.y - start.y) * kMetres;
  // On level ground this holds up to 50² / 9.8 = 255.1 m, about 25510 world units. A higher target
  // shortens the reach and a lower one extends it.
  return ReachTerm(dx * dx + dy * dy, (z - start.z) * kMetres) >= 0.f;
}

// Adds the rise to the top of the arc and the fall from there to the target height. At equal
// heights this is 2 x 50 x sin / 9.8, so 45 degrees lasts about 7.2 s; at angle 0 from 490 units
// above the target it is 1 s. The time is that of the descending pass, so a target met while still
// climbing is caught by the distance test in Update.
f32 proProjectile::FlightTime(f32 startZ, f32 targetZ, f32 angle) {
  const f32 h0 = startZ * kMetres;
  const f32 h1 = targetZ * kMetres;
  const f32 s = std::sin(angle);
  if (h0 == h1) return s * 10.204082f;
  return std::sqrt(2.f * (s * s * 2500.f * 0.05102041f + (h0 - h1)) / kMetreGravity) + s * kMetreSpeed / kMetreGravity;
}

bool proProjectile::Launch(u32 kind, i32 hitChance, const kmPnt3<float>& start, const kmPnt3<float>& target,
                           proPuppetIA* targetPuppet, f32 radius, f32 buildingDamage, f32 troopDamage, u8 side,
                           f32 delay) {
  m_pTargetPuppet = targetPuppet;
  m_kind = kind;
  m_hitChance = hitChance;
  m_radius = radius;
  m_buildingDamage = buildingDamage;
  m_troopDamage = troopDamage;
  m_side = side;
  m_delay = delay;
  m_elapsed = 0.f;
  m_start = start;
  m_position = start;
  m_target = target;
  m_target.z = TargetHeight(target, targetPuppet != nullptr);
  // Arrows skip this roll because Impact rolls their chance on arrival. A miss moves the aim in a
  // random whole-degree direction: with radius 100 it lands about 566 units away, outside its own
  // radius. The z stays that of the intended point, and Impact looks the ground up again.
  if (!IsArrow() && plCrt::Rand() % kPercent > hitChance) {
    const f32 distance = radius * kMissDistance;
    const f32 a = static_cast<f32>(plCrt::Rand() % 360) * kDegree;
    m_target.x += distance * std::cos(a);
    m_target.y += distance * std::sin(a);
  }
  const f32 dx = (m_target.x - start.x) * kMetres;
  const f32 dy = (m_target.y - start.y) * kMetres;
  const f32 dz = (m_target.z - start.z) * kMetres;
  m_direction = kmPnt3<float>(dx, dy, 0.f);
  const f32 w = std::sqrt(dx * dx + dy * dy);
  const f32 a = w * w;
  const f32 b = ReachTerm(a, dz);
  // No angle reaches the aim. The miss offset is already in it, so a shot that passed IsInRange
  // can still be refused here, and the fields set above keep their new values.
  if (b < 0.f) return false;
  // The angle is the smaller root of the trajectory equation for its tangent. For a level target
  // 100 m away, b is 10000 x 0.8463, the tangent 0.204 and the angle about 11.5 degrees, giving a
  // flight of 2.04 s.
  if (w > 0.f) {
    // The lower of the two firing angles.
    m_angle = std::atan2((std::sqrt(b) - w) / (a * -kMetreGravity) * 2500.f, 1.f);
  } else {
    // Straight above or below: shot upwards as far as the speed carries,
    // else let fall.
    if (dz > kMetreSpeed * kMetreSpeed / (2.f * kMetreGravity)) return false;
    m_angle = dz > 0.f ? kmPI * 0.5f : 0.f;
  }
  // With w at 0 the direction stays zero, and PointAt then moves the projectile straight up or
  // down.
  if (w > 0.f) m_direction = kmPnt3<float>(dx / w, dy / w, 0.f);
  m_flightTime = FlightTime(start.z, m_target.z, m_angle);
  // The mesh is made after the last refusal, so a failed launch puts no node in the scene. Bolts
  // are tested first because they are not arrows either.
  if (IsBallistaBolt())
    CreateMesh(start, kBallistaMesh);
  else if (!IsArrow())
    CreateMesh(start, kStoneBallMesh);
  return true;
}

// A closed form in world units, so the path does not depend on the step length and rounding does
// not build up. At angle 0 and t = 1 the projectile is 5000 units along and 490 down.
kmPnt3<float> proProjectile::PointAt(f32 t) const {
  const f32 r = t * std::cos(m_angle) * kSpeed;
  return kmPnt3<float>(m_start.x + m_direction.x * r, m_start.y + m_direction.y * r,
                       m_start.z + t * std::sin(m_angle) * kSpeed - t * t * kGravity * 0.5f);
}

// ---- the flight ------------------------------------------------------------------

void proProjectile::Update(f32 dt) {
  if (m_bLanded) return;
  // Once away the delay counts down no further than a saved one may read
  // (the longest flight): a projectile saved and read back is the same.
  m_delay = std::max(m_delay - dt, -kMaxFlightSeconds);
  // A delay of 0.5 s with steps of 0.2 s goes 0.3, 0.1, -0.1: the third step starts the flight and
  // its whole 0.2 s counts as flown.
  if (m_delay >= 0.f) return;
  m_elapsed += dt;
  m_position = PointAt(m_elapsed);
  Orient();
  const f32 dx = m_position.x - m_target.x;
  const f32 dy = m_position.y - m_target.y;
  const f32 dz = m_position.z - m_target.z;
  // Three ways to arrive: the time is up, the flight time is not a number (the negated test
  // catches that), or the aim is nearer than one step of travel, which is 100 units at dt 0.02.
  if (m_elapsed >= m_flightTime || !(m_flightTime >= 0.f) || std::sqrt(dx * dx + dy * dy + dz * dz) < dt * kSpeed) {
    m_position = m_target;
    // The smoke stops at the landing, not at the later purge. Clearing the handle keeps
    // ReleaseMesh from removing the effect a second time.
    if (!IsArrow() && m_pTrail) {
      if (const proProjectileHooks& hooks = proGetProjectileHooks(); hooks.m_pRemoveEffect)
        hooks.m_pRemoveEffect(m_pTrail);
      m_pTrail = nullptr;
    }
    // The landing is made once, however often the step runs before the purge.
    m_bLanded = 1;
    KR_LOG(wdLOG_EDITOR_INFO, "[proProjectile] %s landed at %.0f %.0f %.0f",
           IsArrow() ? "arrow" : (IsBallistaBolt() ? "bolt" : "ball"), m_position.x, m_position.y, m_position.z);
    // Queued rather than deleted, since this object is still executing and the manager is walking
    // its list.
    if (proProjectileManager* manager = proProjectileManager::GetInstance()) manager->QueueDelete(this);
    Impact();
  }
  if (IsArrow()) RecordTrail();
}

void proProjectile::Orient() {
  if (IsArrow()) {
    // The arrow follows a walking puppet: its heading is taken anew from the start point to the
    // puppet's present place, and PointAt uses it from then on. Angle and flight time stay as
    // launched. After ForgetTarget the last heading holds.
    if (m_pTargetPuppet) {
      const kmPnt3<float> at(m_pTargetPuppet->m_position[0], m_pTargetPuppet->m_position[1], 0.f);
      HorizontalDirection(m_start, at, &m_direction);
      m_transform.SetRotationZ(std::atan2(m_direction.y, m_direction.x) + kmPI * 0.5f);
    }
    m_transform.SetTranslation(m_position);
    // RenderArrows hands this entry to the crowd renderer, so it needs the new transform after
    // each move.
    m_arrowSprite.m_world = m_transform;
    m_arrowSprite.m_phase = 0.f;
    return;
  }
  HorizontalDirection(m_start, m_target, &m_direction);
  // Three quarter turns are added to the heading, where an arrow gets one: flying along +x gives
  // 270 degrees for a ball or bolt and 90 for an arrow.
  m_transform.SetRotationZ(std::atan2(m_direction.y, m_direction.x) + kmPI * 0.5f + kmPI);
  m_transform.SetTranslation(m_position);
  if (m_pMeshNode) m_pMeshNode->SetLocalMatrix(m_transform);
  if (m_pTrail)
    if (const proProjectileHooks& hooks = proGetProjectileHooks(); hooks.m_pMoveEffect)
      hooks.m_pMoveEffect(m_pTrail, m_position);
}

void proProjectile::RecordTrail() {
  m_trailPoints.clear();
  // Counted before the loop: a step added to a large time may change nothing.
  const f32 from = std::max(m_elapsed - kTrailSeconds, 0.f);
  // The points are recomputed from the curve, not kept from earlier steps, so they follow a
  // changed heading. At 2 s elapsed they lie at 1.0, 1.15 and so on to 1.9, plus the head at 2.0;
  // at 0.2 s they are 0, 0.15 and 0.2.
  for (u32 i = 0; i < kTrailSteps; ++i) {
    const f32 t = from + static_cast<f32>(i) * kTrailStep;
    if (!(t < m_elapsed)) break;
    m_trailPoints.push_back(PointAt(t));
  }
  m_trailPoints.push_back(PointAt(m_elapsed));
  if (proProjectileManager* manager = proProjectileManager::GetInstance())
    manager->GetRibbons().AddRibbon(m_trailPoints);
}

void proProjectile::Impact() {
  const proProjectileHooks& hooks = proGetProjectileHooks();
  // A projectile with a target puppet settles that puppet alone, with no area damage.
  if (m_pTargetPuppet) {
    if (plCrt::Rand() % kPercent < m_hitChance) {
      // The dead lie among the first global chief's corpses until it gives
      // them back; without one it leaves play at once.
      if (proActionManager* actions = proActionManager::GetInstance())
        actions->GetGlobalChiefA().AddCorpse(m_pTargetPuppet, true);
      else if (proPuppetManager* puppets = proPuppetManager::GetInstance())
        puppets->RemovePuppet(m_pTargetPuppet);
    }
    return;
  }
  // An arrow whose target was forgotten in flight lands without effect.
  if (IsArrow()) return;
  kmPnt3<float> p = m_position;
  // The stored height may be the water's or, after a miss, that of another point, so the ground is
  // read where the projectile came down.
  p.z = hooks.m_pGroundHeight(p.x, p.y, p.z);
  const bool side = m_side != 0;
  // Two separate statements, so that a hit on a tower does not skip the soldiers' buildings, as a
  // joined || would. Both take the building damage; the troops take their own value.
  const bool towers = hooks.m_pDamageDefences && hooks.m_pDamageDefences(p, m_radius, m_buildingDamage, side);
  const bool soldiers = hooks.m_pDamageSoldiers && hooks.m_pDamageSoldiers(p, m_radius, m_buildingDamage, side);
  if (hooks.m_pDamageEnemies) hooks.m_pDamageEnemies(p, m_radius, m_troopDamage);
  if (towers || soldiers) {
    StartEffect(kSplinterSpray, p);
    PlayAt(kBuildingSound, p);
    return;
  }
  const f32 water = hooks.m_pWaterLevel();
  // Reached when no building was hit. The splash is raised to the surface, and no decal is left.
  if (water >= p.z) {
    p.z = water;
    StartEffect(kWaterSpray, p);
    PlayAt(kWaterSound, p);
    return;
  }
  StartEffect(kDustSpray, p);
  // Gives a size from 400 to 775 in steps of 25.
  const f32 size = (static_cast<f32>(plCrt::Rand() % kDecalSteps) * 0.5f + 8.f) * 50.f;
  if (secCarpetModule* carpets = GetSecCarpetModule())
    if (secCarpetDecal* decals = carpets->GetDecals()) decals->AddDecal(kmPnt2<f32>(p.x, p.y), size);
  PlayAt(kGroundSound, p);
}

void proProjectile::CreateMesh(const kmPnt3<float>& position, const char* meshName) {
  // Frees an earlier mesh and trail first, so Launch or Link can run again on the same projectile
  // without leaking them.
  ReleaseMesh();
  const krString* path = g_pVirtualTable ? g_pVirtualTable->Lookup(meshName) : nullptr;
  if (!path) {
    KR_LOG(krLOG_FAILED, "Projectile not found: %s", meshName);
    return;
  }
  auto* mesh = KR_NEW(krMEMCAT_GRAPH, sgMesh);
  if (!mesh) return;
  mesh->Load(*path);
  mesh->SetLocalPosition(position);
  if (secGraphModule* graph = GetSecGraphModule()) mesh->SetParent(graph->GetSceneRoot());
  m_pMeshNode = mesh;
  const proProjectileHooks& hooks = proGetProjectileHooks();
  // Started without an end, so it runs until Update or ReleaseMesh removes it.
  if (hooks.m_pStartEffect) m_pTrail = hooks.m_pStartEffect(kTrailSpray, position, kEndless);
}

// ---- the saved form --------------------------------------------------------------

bool proProjectile::Serialize(krStreamIO& stream) {
  const bool loading = stream.GetSerializeMode() == krSERIALIZE_LOAD;
  u32 version = kVersion;
  if (!krStreamMove(&stream, &version, 4)) return false;
  if (loading && version > kVersion) return true;
  // Newer fields stand in front of older ones: a version 2 record goes version, troop damage,
  // delay, target key, while version 0 goes straight to the key. Writing uses the current version
  // and takes both branches.
  if (version >= 2) {
    if (!krStreamMove(&stream, &m_troopDamage, 4)) return false;
  } else {
    m_troopDamage = 0.f;
  }
  if (version >= 1) {
    if (!krStreamMove(&stream, &m_delay, 4)) return false;
  } else {
    m_delay = 0.f;
  }
  if (loading) {
    // The key is kept until Link, which turns it into a live pointer.
    if (!krStreamMove(&stream, &m_savedTarget, 4)) return false;
    m_pTargetPuppet = nullptr;
  } else {
    u32 key = cLinkTable::SaveKeyOf(m_pTargetPuppet);
    if (!krStreamMove(&stream, &key, 4)) return false;
  }
  // The order and byte sizes are the record's format, so a new field needs a new version.
  const bool ok = krStreamMove(&stream, m_transform.m, sizeof(m_transform.m)) && krStreamMove(&stream, &m_target, 12) &&
                  krStreamMove(&stream, &m_start, 12) && krStreamMove(&stream, &m_position, 12) &&
                  krStreamMove(&stream, &m_direction, 12) && krStreamMove(&stream, &m_flightTime, 4) &&
                  krStreamMove(&stream, &m_elapsed, 4) && krStreamMove(&stream, &m_angle, 4) &&
                  krStreamMove(&stream, &m_hitChance, 4) && krStreamMove(&stream, &m_radius, 4) &&
                  krStreamMove(&stream, &m_buildingDamage, 4) && krStreamMove(&stream, &m_side, 1) &&
                  krStreamMove(&stream, &m_kind, 4);
  if (ok && loading) BoundLoadedTimes();
  return ok;
}

// A saved time outside its flight (not finite, negative, past the landing,
// or longer than any flight) is brought back into it, so that the projectile
// lands. The delay counts down below 0 once the projectile is away.
void proProjectile::BoundLoadedTimes() {
  // The finite test comes first because clamp would let a NaN through.
  const auto bound = [](f32 value, f32 low, f32 high) {
    return std::isfinite(value) ? std::clamp(value, low, high) : 0.f;
  };
  // The flight is bounded first because it is the upper limit for the elapsed time. A saved 9 s of
  // a 5 s flight becomes 5, and the projectile lands on its first step once the delay is over.
  const f32 flight = bound(m_flightTime, 0.f, kMaxFlightSeconds);
  const f32 elapsed = bound(m_elapsed, 0.f, flight);
  const f32 delay = bound(m_delay, -kMaxFlightSeconds, kMaxFlightSeconds);
  // A NaN differs from itself, so it is reported too. The log comes before the assignments to show
  // the values as saved.
  if (flight != m_flightTime || elapsed != m_elapsed || delay != m_delay)
    KR_LOG(krLOG_WARNING_FILE, "[proProjectile] saved times out of their flight (%g of %g s, delay %g s): bounded",
           static_cast<double>(m_elapsed), static_cast<double>(m_flightTime), static_cast<double>(m_delay));
  m_flightTime = flight;
  m_elapsed = elapsed;
  m_delay = delay;
}

void proProjectile::Link() {
  if (IsBallistaBolt())
    CreateMesh(m_position, kBallistaMesh);
  else if (!IsArrow())
    CreateMesh(m_position, kStoneBallMesh);
  m_pTargetPuppet = g_pLinkTable ? g_pLinkTable->FindNewPuppet<proPuppetIA>(m_savedTarget) : nullptr;
  // The sprite is not in the record; this places it before the first Update.
  if (IsArrow()) m_arrowSprite.m_world = m_transform;
}
