// A projectile in flight: an arrow shot at a puppet, or a stone ball or a
// ballista bolt shot at a point. Its ballistic curve is worked out once at
// launch (fixed launch speed, the flatter of the two angles that reach the
// target); on arrival an arrow may kill its puppet, a ball or bolt damages
// the other side's defences and troops around the point it lands on.
#pragma once

#include <memory>
#include <vector>

#include "Core/krTypes.h"
#include "Math/kmMatrix4.h"
#include "Math/kmPnt3.h"
#include "PrototypeController/crwPageContent.h"

class krStreamIO;
class proPuppetIA;
class sgNode;

// What a projectile reaches in the layers above it (the entity layer fills
// the entries when it connects; the terrain entries read the terrain
// controller unless a test replaces them). An empty entry does nothing.
struct proProjectileHooks {
  // Ground height at (x, y); the height asked for when there is no ground.
  f32 (*m_pGroundHeight)(f32 x, f32 y, f32 fallback);
  // The water's height (its 16-bit value x 0.25); a very low height when
  // the world has no water.
  f32 (*m_pWaterLevel)();
  // The entity builder's damage around a point: the towers and the
  // barracks of the other side than `side` (true when one was hit), then
  // the troops.
  bool (*m_pDamageDefences)(const kmPnt3<float>& centre, f32 radius, f32 damage, bool side) = nullptr;
  bool (*m_pDamageSoldiers)(const kmPnt3<float>& centre, f32 radius, f32 damage, bool side) = nullptr;
  void (*m_pDamageEnemies)(const kmPnt3<float>& centre, f32 radius, f32 damage) = nullptr;
  // A world particle effect (life in milliseconds, -1 without end): its
  // handle, or null when it could not be made; moved and queued for removal
  // through the handle.
  void* (*m_pStartEffect)(const char* file, const kmPnt3<float>& at, f32 life) = nullptr;
  void (*m_pMoveEffect)(void* effect, const kmPnt3<float>& at) = nullptr;
  void (*m_pRemoveEffect)(void* effect) = nullptr;

  proProjectileHooks();
};

// The process-wide table.
proProjectileHooks& proGetProjectileHooks();

class proProjectile {
 public:
  // Kinds: below kStoneBall an arrow (the value is its sprite index), up to
  // below kBallistaBolt a stone ball, from kBallistaBolt a ballista bolt.
  static constexpr u32 kStoneBall = 65535;
  static constexpr u32 kBallistaBolt = 16777215;
  static constexpr u32 kVersion = 2;
  // World units per second and per second squared; metres per world unit.
  static constexpr f32 kSpeed = 5000.f;
  static constexpr f32 kGravity = 980.f;
  static constexpr f32 kMetres = 0.01f;
  static constexpr f32 kEndless = -1.f;
  static constexpr f32 kImpactLife = 100000.f;
  static constexpr const char* kBallistaMesh = "Projectile_Ballista_V1.mesh";
  static constexpr const char* kStoneBallMesh = "Stone_ball_V1.mesh";
  static constexpr const char* kTrailSpray = "Canonball_trail_V1.sspray";
  static constexpr const char* kSplinterSpray = "Splinter_Wood_V1.sspray";
  static constexpr const char* kWaterSpray = "Water_Impact_V1.sspray";
  static constexpr const char* kDustSpray = "Impact_Dust_V1.sspray";

  // A new projectile's arrow sprite gets the manager's arrow sprite index.
  explicit proProjectile(i32 arrowSprite = -1);
  virtual ~proProjectile();
  proProjectile(const proProjectile&) = delete;
  proProjectile& operator=(const proProjectile&) = delete;

  // One record of "projectile.situation.auto". Reading a version above 2
  // ends the record after its version; false on a short transfer.
  virtual bool Serialize(krStreamIO& stream);
  // After a load: the mesh of a ball or bolt is made again at its position,
  // and the target puppet's saved key becomes its live puppet.
  virtual void Link();

  // Sets the projectile up; false when the target cannot be reached.
  bool Launch(u32 kind, i32 hitChance, const kmPnt3<float>& start, const kmPnt3<float>& target,
              proPuppetIA* targetPuppet, f32 radius, f32 buildingDamage, f32 troopDamage, u8 side, f32 delay);
  // The same reach test without launching.
  static bool IsInRange(const kmPnt3<float>& start, const kmPnt3<float>& target, bool hasTargetPuppet);
  // One step of dt game seconds; on arrival the projectile queues itself
  // for deletion and makes its impact.
  void Update(f32 dt);
  void Impact();
  // The mesh node of a ball or bolt at the position, with its smoke trail;
  // a missing mesh file is logged and leaves the projectile without one.
  void CreateMesh(const kmPnt3<float>& position, const char* meshName);

  bool IsArrow() const { return m_kind < kStoneBall; }
  bool IsBallistaBolt() const { return m_kind >= kBallistaBolt; }
  u32 GetKind() const { return m_kind; }
  f32 GetFlightTime() const { return m_flightTime; }
  f32 GetElapsed() const { return m_elapsed; }
  f32 GetAngle() const { return m_angle; }
  f32 GetDelay() const { return m_delay; }
  f32 GetTroopDamage() const { return m_troopDamage; }
  f32 GetBuildingDamage() const { return m_buildingDamage; }
  f32 GetRadius() const { return m_radius; }
  i32 GetHitChance() const { return m_hitChance; }
  u8 GetSide() const { return m_side; }
  const kmPnt3<float>& GetTarget() const { return m_target; }
  const kmPnt3<float>& GetStart() const { return m_start; }
  const kmPnt3<float>& GetPosition() const { return m_position; }
  const kmMatrix4& GetTransform() const { return m_transform; }
  const std::vector<kmPnt3<float>>& GetTrailPoints() const { return m_trailPoints; }
  proPuppetIA* GetTargetPuppet() const { return m_pTargetPuppet; }
  void ForgetTarget() { m_pTargetPuppet = nullptr; }
  crwRenderEntry& GetArrowSprite() { return m_arrowSprite; }
  sgNode* GetMeshNode() const { return m_pMeshNode; }
  void* GetTrail() const { return m_pTrail; }

  // The flight time from the start height to the target height at the
  // launch angle (both heights in world units).
  static f32 FlightTime(f32 startZ, f32 targetZ, f32 angle);

 private:
  // The aim's height: a puppet's height plus 0.5, else the ground's; never
  // below the water.
  static f32 TargetHeight(const kmPnt3<float>& target, bool hasTargetPuppet);
  // The point of the curve t seconds after the start.
  kmPnt3<float> PointAt(f32 t) const;
  void Orient();
  void RecordTrail();
  void BoundLoadedTimes();
  void ReleaseMesh();

  crwRenderEntry m_arrowSprite;
  kmMatrix4 m_transform;
  kmPnt3<float> m_target;
  kmPnt3<float> m_start;
  kmPnt3<float> m_position;
  f32 m_flightTime = 0.f;
  f32 m_elapsed = 0.f;
  f32 m_angle = 0.f;
  kmPnt3<float> m_direction;
  proPuppetIA* m_pTargetPuppet = nullptr;
  i32 m_hitChance = 0;
  f32 m_radius = 0.f;
  f32 m_buildingDamage = 0.f;
  f32 m_troopDamage = 0.f;
  sgNode* m_pMeshNode = nullptr;  // owned
  u32 m_kind = 0;
  void* m_pTrail = nullptr;  // the particle layer's
  std::vector<kmPnt3<float>> m_trailPoints;
  u8 m_side = 0;
  f32 m_delay = 0.f;
  u32 m_savedTarget = 0;
  u8 m_bLanded = 0;
};
