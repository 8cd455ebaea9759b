// Projectiles: the ballistic launch and its reach, the flight to the target,
// the miss scatter of balls and the kill chance of arrows, what an impact
// makes on buildings, water and ground, the purge and the saved entry.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Core/krLogChannelManager.h"
#include "Core/krStreamBin.h"
#include "FrameworkBase/cLinkTable.h"
#include "FrameworkBase/cVirtualTable.h"
#include "PrototypeController/proProjectile.h"
#include "PrototypeController/proProjectileManager.h"
#include "PrototypeController/proPuppetIA.h"
#include "PrototypeController/proPuppetManager.h"
#include "SceneGraph/sgNode.h"
#include "TestSupport.h"
#include "Win32/plCrt.h"
#include "krGraph3D/kgEngineFixture.h"

namespace {

// A flat world at height 0 with water at a height the test chooses, and
// the effects and damage the impacts ask for.
struct Ground {
  // So far below the ground at 0 that it counts as no water. A test raises it to bring water in.
  static inline f32 s_water = -1e30f;
  static inline bool s_towersHit = false;
  static inline std::vector<std::string> s_effects;
  // One element per call of the enemy damage hook, so its length also counts landings.
  static inline std::vector<f32> s_troopDamage;
};

class proProjectileTest : public ::testing::Test {
 protected:
  // The statics in Ground outlive a test and are put back here. They are statics because the hooks
  // are lambdas without captures, which cannot reach the fixture.
  proProjectileTest() {
    Ground::s_water = -1e30f;
    Ground::s_towersHit = false;
    Ground::s_effects.clear();
    Ground::s_troopDamage.clear();
    proProjectileHooks& hooks = proGetProjectileHooks();
    hooks.m_pGroundHeight = [](f32, f32, f32) { return 0.f; };
    hooks.m_pWaterLevel = [] { return Ground::s_water; };
    // The result tells the impact whether it struck a building.
    hooks.m_pDamageDefences = [](const kmPnt3<float>&, f32, f32, bool) { return Ground::s_towersHit; };
    hooks.m_pDamageEnemies = [](const kmPnt3<float>&, f32, f32 damage) { Ground::s_troopDamage.push_back(damage); };
    hooks.m_pStartEffect = [](const char* file, const kmPnt3<float>&, f32) -> void* {
      Ground::s_effects.push_back(file);
      return nullptr;
    };
    m_links.Reset();
    g_pLinkTable = &m_links;
  }
  ~proProjectileTest() override {
    proGetProjectileHooks() = proProjectileHooks();
    // The destructor body runs before the members go, so the global is already null when m_manager
    // and then m_links are destroyed.
    g_pLinkTable = nullptr;
  }

  cLinkTable m_links;
  proProjectileManager m_manager;
  TestSupport::LogCapture m_quiet{{krLOG_FAILED}};
};

TEST_F(proProjectileTest, TheLaunchTakesTheFlatterAngleAndRefusesWhatIsOutOfReach) {
  // At 50 m/s the level reach is 50 × 50 / 9.8 = 255.1 m, or 25510 units, so 25500 is reached and
  // 25600 is not. From 20 m up it grows to about 274 m, which brings 25600 back in. A time of 0 in
  // a row means that angle and time are not compared.
  struct Case {
    f32 distance, startZ;
    bool reached;
    f32 angle, time;
  };
  // 100 m on level ground: tan θ = 0.20417, T = sin θ × 2 × 50 / 9.8.
  const Case cases[] = {{10000.f, 0.f, true, 0.20140f, 2.0413f},
                        {25500.f, 0.f, true, 0.f, 0.f},
                        {25600.f, 0.f, false, 0.f, 0.f},
                        // From 20 m up the same shot reaches farther.
                        {25600.f, 2000.f, true, 0.f, 0.f},
                        // Straight down from 20 m: let fall, sqrt(2 × 20 / 9.8).
                        {0.f, 2000.f, true, 0.f, 2.0203f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.distance);
    const kmPnt3<float> start(0.f, 0.f, c.startZ), target(c.distance, 0.f, 0.f);
    proProjectile projectile;
    EXPECT_EQ(projectile.Launch(7, 100, start, target, nullptr, 100.f, 10.f, 0.f, 0, 0.f), c.reached);
    // The static check has to give the same answer as the launch, since a caller can ask it before
    // making a projectile.
    EXPECT_EQ(proProjectile::IsInRange(start, target, false), c.reached);
    if (c.time > 0.f) {
      EXPECT_NEAR(projectile.GetAngle(), c.angle, 1e-4f);
      EXPECT_NEAR(projectile.GetFlightTime(), c.time, 1e-3f);
    }
  }
  // An aim below the water is raised to it.
  Ground::s_water = 300.f;
  proProjectile wet;
  ASSERT_TRUE(wet.Launch(7, 100, kmPnt3<float>(), kmPnt3<float>(5000.f, 0.f, -50.f), nullptr, 1.f, 0.f, 0.f, 0, 0.f));
  EXPECT_FLOAT_EQ(wet.GetTarget().z, 300.f);
}

TEST_F(proProjectileTest, ABallFliesItsCurveAndLandsOnceOnItsTarget) {
  auto ball = m_manager.MakeProjectile();
  // Start and target differ in y and z but not in x, so the flight runs along y and x has to stay
  // at 1000.
  const kmPnt3<float> start(1000.f, 2000.f, 2563.f), target(1000.f, 12000.f, 0.f);
  ASSERT_TRUE(ball->Launch(proProjectile::kStoneBall, 100, start, target, nullptr, 300.f, 40.f, 25.f, 1, 0.5f));
  EXPECT_EQ(Ground::s_effects, std::vector<std::string>{});  // no mesh file: no trail
  // The manager takes ownership on the next line. This raw pointer stays usable until
  // PurgeDeleted, which is why the checks after the landing come before the purge.
  proProjectile* flying = ball.get();
  m_manager.AddProjectile(std::move(ball));

  // The delay holds it at the start; then it follows the curve.
  m_manager.Step(0.25f);
  EXPECT_EQ(flying->GetElapsed(), 0.f);
  m_manager.Step(0.5f);
  const f32 t = flying->GetElapsed();
  // The first step left 0.25 of the 0.5 delay. The step that uses up the rest counts in full, so
  // the elapsed time is 0.5 and not 0.25.
  EXPECT_FLOAT_EQ(t, 0.5f);
  // The horizontal part of the speed is constant, so the ground distance is time × cos(angle) ×
  // speed. Gravity enters the height alone, as t² × g / 2.
  const f32 r = t * std::cos(flying->GetAngle()) * proProjectile::kSpeed;
  EXPECT_NEAR(flying->GetPosition().y, start.y + r, 0.5f);
  EXPECT_NEAR(flying->GetPosition().z,
              start.z + t * std::sin(flying->GetAngle()) * proProjectile::kSpeed - t * t * proProjectile::kGravity / 2,
              0.5f);
  EXPECT_FLOAT_EQ(flying->GetPosition().x, start.x);

  // The cap of 1000 steps, 50 seconds of flight, ends the loop if the ball never lands.
  int steps = 0;
  while (m_manager.GetDeleteQueue().empty() && ++steps < 1000) m_manager.Step(0.05f);
  ASSERT_EQ(m_manager.GetDeleteQueue().size(), 1u);
  // Exact equality holds because the landing puts the ball on its target instead of leaving it
  // where the last step of the curve ended.
  EXPECT_EQ(flying->GetPosition(), flying->GetTarget());
  // The landing may come within one step of the computed flight time, but no earlier than that.
  EXPECT_GE(flying->GetElapsed() + 0.05f, flying->GetFlightTime());
  // Further steps before the purge land nothing again.
  m_manager.Step(0.05f);
  // A single 25 shows that the extra step did no second damage, although the ball was still in the
  // manager's list.
  EXPECT_EQ(Ground::s_troopDamage, std::vector<f32>{25.f});
  EXPECT_EQ(Ground::s_effects, std::vector<std::string>{proProjectile::kDustSpray});
  m_manager.PurgeDeleted();
  EXPECT_EQ(m_manager.GetCount(), 0u);
  EXPECT_TRUE(m_manager.GetDeleteQueue().empty());
}

TEST_F(proProjectileTest, AnImpactSplintersBuildingsSplashesWaterOrRaisesDust) {
  struct Case {
    bool towersHit;
    f32 water;
    const char* effect;
  };
  // The order of precedence shows in the first row: a struck building gives splinters even with
  // water at 1000. In the second the water stands exactly at the impact height of 0 and still
  // splashes. One unit lower, the ground raises dust.
  const Case cases[] = {{true, 1000.f, proProjectile::kSplinterSpray},
                        {false, 0.f, proProjectile::kWaterSpray},
                        {false, -1.f, proProjectile::kDustSpray}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.effect);
    Ground::s_effects.clear();
    Ground::s_towersHit = c.towersHit;
    // The water is kept away during the launch, which would otherwise raise the aim to its
    // surface. The case's own level is set just before the impact.
    Ground::s_water = -1e30f;
    proProjectile ball;
    ASSERT_TRUE(ball.Launch(proProjectile::kBallistaBolt, 100, kmPnt3<float>(), kmPnt3<float>(3000.f, 0.f, 0.f),
                            nullptr, 100.f, 10.f, 0.f, 0, 0.f));
    Ground::s_water = c.water;
    // The 30 m flight takes about 0.6 s, so one update of 10 s carries the bolt to its landing.
    ball.Update(10.f);
    EXPECT_EQ(Ground::s_effects, std::vector<std::string>{c.effect});
  }
}

TEST_F(proProjectileTest, BallsScatterByTheirHitChanceAndArrowsKillByIt) {
  const kmPnt3<float> start, target(8000.f, 0.f, 0.f);
  // Hit chance 100 never scatters.
  plCrt::Srand(3);
  proProjectile sure;
  ASSERT_TRUE(sure.Launch(proProjectile::kStoneBall, 100, start, target, nullptr, 100.f, 0.f, 0.f, 0, 0.f));
  EXPECT_EQ(sure.GetTarget(), target);
  // Hit chance 0 scatters by 5.6568 radii in a direction drawn in degrees,
  // unless the first draw is 0.
  for (unsigned seed : {1u, 2u, 5u}) {
    // The seed is set twice. The first run works out the draws the launch will make, the second
    // lets the launch make them. This holds only while Launch draws the miss first and the
    // direction second, with no other draw before them.
    plCrt::Srand(seed);
    // The draw lies between 0 and 99 and a ball misses when it exceeds the hit chance. At chance 0
    // just a draw of 0 still hits, and at chance 100 no draw can miss.
    const int miss = plCrt::Rand() % 100;
    const f32 a = static_cast<f32>(plCrt::Rand() % 360) * 3.14159f / 180.f;
    plCrt::Srand(seed);
    proProjectile wild;
    ASSERT_TRUE(wild.Launch(proProjectile::kStoneBall, 0, start, target, nullptr, 100.f, 0.f, 0.f, 0, 0.f));
    if (miss == 0) {
      EXPECT_EQ(wild.GetTarget(), target);
    } else {
      // With a radius of 100 the offset is 5.6568 × 100 = 565.68 units, split by cosine and sine
      // over x and y.
      EXPECT_NEAR(wild.GetTarget().x, target.x + 565.68f * std::cos(a), 0.1f);
      EXPECT_NEAR(wild.GetTarget().y, 565.68f * std::sin(a), 0.1f);
    }
  }

  // Arrows: hit chance 100 always kills its puppet, 0 never; an arrow whose
  // puppet went lands without effect.
  proPuppetManager puppets;
  for (i32 chance : {100, 0}) {
    SCOPED_TRACE(chance);
    proPuppetIA* puppet = puppets.CreatePuppet(nullptr);
    puppet->m_position[0] = 3000.f;
    proProjectile arrow;
    ASSERT_TRUE(arrow.Launch(4, chance, start, kmPnt3<float>(3000.f, 0.f, 0.f), puppet, 0.f, 0.f, 0.f, 0, 0.f));
    // The aim lies half a unit up, although the given target and the ground are both at 0.
    EXPECT_FLOAT_EQ(arrow.GetTarget().z, 0.5f);
    arrow.Update(10.f);
    // A killed puppet is marked as removed and the manager has not flushed yet, so its flag can
    // still be read through the pointer.
    EXPECT_EQ(puppet->m_bRemoved != 0, chance == 100);
    EXPECT_FALSE(arrow.GetTrailPoints().empty());
  }
  proPuppetIA* gone = puppets.CreatePuppet(nullptr);
  auto arrow = m_manager.MakeProjectile();
  ASSERT_TRUE(arrow->Launch(4, 100, start, kmPnt3<float>(3000.f, 0.f, 0.f), gone, 0.f, 0.f, 0.f, 0, 0.f));
  proProjectile* flying = arrow.get();
  m_manager.AddProjectile(std::move(arrow));
  puppets.RemovePuppet(gone);
  puppets.FlushRemovals();
  // The removal has to clear the pointer in the flying arrow, which would otherwise refer to a
  // destroyed puppet when it lands.
  EXPECT_EQ(flying->GetTargetPuppet(), nullptr);
  m_manager.Step(10.f);
  // The list was not cleared during this test, so it also shows that the two arrows that landed
  // earlier started no effect.
  EXPECT_TRUE(Ground::s_effects.empty());
}

TEST_F(proProjectileTest, ArrowRibbonsShareOneBufferUpToItsLimit) {
  proSplineShotRender& ribbons = m_manager.GetRibbons();
  ribbons.BeginFrame();
  // A segment needs two points, so n points give n - 1 segments: none here, two for the three
  // points below.
  ribbons.AddRibbon({kmPnt3<float>(0.f, 0.f, 5.f)});
  EXPECT_EQ(ribbons.GetSegmentCount(), 0u);
  ribbons.AddRibbon({kmPnt3<float>(0.f, 0.f, 5.f), kmPnt3<float>(100.f, 0.f, 5.f), kmPnt3<float>(100.f, 100.f, 5.f)});
  ASSERT_EQ(ribbons.GetSegmentCount(), 2u);
  // A strip 40 wide lying flat beside the points; u advances by 1/n.
  const auto& v = ribbons.GetVertices();
  // The first stretch runs along x, so the strip's width of 40 shows in y as -20 and +20.
  EXPECT_FLOAT_EQ(v[0].position[1], -20.f);
  EXPECT_FLOAT_EQ(v[2].position[1], 20.f);
  EXPECT_FLOAT_EQ(v[0].position[2], 5.f);
  EXPECT_FLOAT_EQ(v[1].uv[0], 1.f / 3.f);
  // 3000 points would need 2999 segments of six vertices, 17994 in total. The ribbon is cut off
  // once the limit is reached, without passing the buffer's size, and later ribbons of that frame
  // add nothing.
  std::vector<kmPnt3<float>> long_(3000);
  for (size_t i = 0; i < long_.size(); ++i) long_[i] = kmPnt3<float>(static_cast<f32>(i), 0.f, 0.f);
  ribbons.AddRibbon(long_);
  const u32 full = ribbons.GetSegmentCount();
  EXPECT_LE(full * 6, proSplineShotRender::kVertexCount);
  EXPECT_GE(full * 6, proSplineShotRender::kVertexLimit);
  ribbons.AddRibbon(long_);
  EXPECT_EQ(ribbons.GetSegmentCount(), full);
  ribbons.BeginFrame();
  EXPECT_EQ(ribbons.GetSegmentCount(), 0u);
}

// ---- the sample data -------------------------------------------------------------

// The files a projectile names are in the sample data: a ball gets its mesh
// and its trail, which follow it and go when it lands.
class proProjectileSampleTest : public kgEngineFixture {
 protected:
  void SetUp() override {
    kgEngineFixture::SetUp();
    ASSERT_TRUE(Start());
    const std::string data = WENDREL_SAMPLE_DATA;
    for (const std::string file :
         {"Mesh/Stone_ball_V1.mesh", "Mesh/Projectile_Ballista_V1.mesh", "Particle/Canonball_trail_V1.sspray",
          "Particle/Splinter_Wood_V1.sspray", "Particle/Water_Impact_V1.sspray", "Particle/Impact_Dust_V1.sspray",
          "Particle/Textures/Spline_Shoot.tga"}) {
      ASSERT_TRUE(std::filesystem::exists(data + "/" + file)) << file;
      krString key;
      // The key is made from the file name without its folder, while the stored value is the full
      // path. The mesh and spray files are therefore found by bare name.
      cVirtualTable::MakeKey(key, std::filesystem::path(file).filename().c_str());
      m_table.Insert(key, krString((data + "/" + file).c_str()));
    }
    g_pVirtualTable = &m_table;
    proProjectileHooks& hooks = proGetProjectileHooks();
    hooks.m_pGroundHeight = [](f32, f32, f32) { return 0.f; };
    // The address of s_trail serves as the effect's handle. It must not be null, so that there is
    // something to move and remove later.
    hooks.m_pStartEffect = [](const char* file, const kmPnt3<float>&, f32 life) -> void* {
      s_started.push_back(file);
      s_life = life;
      return &s_trail;
    };
    hooks.m_pMoveEffect = [](void*, const kmPnt3<float>& at) { s_trailAt = at; };
    // Adds 1 when the handle passed in is the trail's and 0 for another.
    hooks.m_pRemoveEffect = [](void* effect) { s_removed += effect == &s_trail; };
  }
  void TearDown() override {
    // The hooks and the table pointer refer to this fixture's data, so they are reset before the
    // engine is shut down.
    proGetProjectileHooks() = proProjectileHooks();
    g_pVirtualTable = nullptr;
    kgEngineFixture::TearDown();
  }

  cVirtualTable m_table;
  static inline std::vector<std::string> s_started;
  static inline f32 s_life = 0.f;
  static inline int s_trail = 0;
  static inline kmPnt3<float> s_trailAt;
  static inline int s_removed = 0;
};

TEST_F(proProjectileSampleTest, ABallFliesWithItsMeshAndTrail) {
  TestSupport::LogCapture log({krLOG_FAILED});
  proProjectileManager manager;
  for (u32 kind : {proProjectile::kStoneBall, proProjectile::kBallistaBolt}) {
    SCOPED_TRACE(kind);
    // Both records are statics shared by the two kinds, so each pass starts them afresh.
    s_started.clear();
    s_removed = 0;
    proProjectile ball;
    ASSERT_TRUE(ball.Launch(kind, 100, kmPnt3<float>(0.f, 0.f, 500.f), kmPnt3<float>(6000.f, 0.f, 0.f), nullptr, 100.f,
                            10.f, 0.f, 0, 0.f));
    ASSERT_NE(ball.GetMeshNode(), nullptr);
    EXPECT_EQ(s_started, std::vector<std::string>{proProjectile::kTrailSpray});
    // The trail gets no life span of its own. The landing has to remove it, which the count of one
    // below confirms.
    EXPECT_EQ(s_life, proProjectile::kEndless);
    // 60 m take at least 1.2 s at 50 m/s, so after 0.4 s the ball is still in the air.
    ball.Update(0.4f);
    EXPECT_EQ(s_trailAt, ball.GetPosition());
    // Elements 12 and 14 are the x and z of the matrix's translation.
    EXPECT_FLOAT_EQ(ball.GetMeshNode()->GetLocalMatrix().m[12], ball.GetPosition().x);
    EXPECT_FLOAT_EQ(ball.GetMeshNode()->GetLocalMatrix().m[14], ball.GetPosition().z);
    ball.Update(10.f);
    EXPECT_EQ(s_removed, 1);
    EXPECT_EQ(s_started.back(), proProjectile::kDustSpray);
  }
  EXPECT_FALSE(log.HasPart(krLOG_FAILED, "Projectile not found"));
}

// ---- the saved entry ---------------------------------------------------------------

TEST_F(proProjectileTest, TheEntryReadsBackAndDamagedOnesLeaveTheListAlone) {
  proPuppetManager puppets;
  proPuppetIA* puppet = puppets.CreatePuppet(nullptr);
  auto arrow = m_manager.MakeProjectile();
  ASSERT_TRUE(arrow->Launch(9, 60, kmPnt3<float>(), kmPnt3<float>(4000.f, 0.f, 0.f), puppet, 0.f, 0.f, 0.f, 1, 0.f));
  auto ball = m_manager.MakeProjectile();
  ASSERT_TRUE(ball->Launch(proProjectile::kStoneBall, 100, kmPnt3<float>(0.f, 0.f, 2000.f),
                           kmPnt3<float>(9000.f, 0.f, 0.f), nullptr, 250.f, 40.f, 12.f, 1, 1.5f));
  m_manager.AddProjectile(std::move(arrow));
  m_manager.AddProjectile(std::move(ball));
  // The ball's delay drops from 1.5 to 1.3 while the arrow, which has none, is already flying. The
  // record thus holds one waiting and one moving projectile.
  m_manager.Step(0.2f);
  // A landed projectile is purged before the save.
  auto landed = m_manager.MakeProjectile();
  ASSERT_TRUE(landed->Launch(proProjectile::kStoneBall, 100, kmPnt3<float>(), kmPnt3<float>(100.f, 0.f, 0.f), nullptr,
                             1.f, 0.f, 0.f, 0, 0.f));
  // It lands before the manager receives it, so no step has queued it for deletion. The save has
  // to leave it out by itself.
  landed->Update(5.f);
  m_manager.AddProjectile(std::move(landed));

  // Starts the numbering of keys, which must happen before the record is written because the
  // arrow's target is stored as a key and not as an address.
  m_links.BeginSave();
  const std::string bytes = TestSupport::SaveRecord(m_manager);
  EXPECT_EQ(m_manager.GetCount(), 2u);
  // The entry starts with its version and the number of records, four bytes each, and each record
  // begins with a version of its own.
  EXPECT_EQ(TestSupport::Get32(bytes, 0), 0u);
  EXPECT_EQ(TestSupport::Get32(bytes, 4), 2u);
  EXPECT_EQ(TestSupport::Get32(bytes, 8), proProjectile::kVersion);
  const u32 puppetKey = m_links.GetSaveKey(puppet);

  // Loading records the puppet's new address under its key; the link finds it.
  m_links.Reset();
  proPuppetIA loadedPuppet;
  krStreamBin keyStream;
  std::string keyBytes;
  TestSupport::Put32(keyBytes, puppetKey);
  keyStream.SetData(keyBytes.data(), 4);
  keyStream.SetSerializeMode(krSERIALIZE_LOAD);
  ASSERT_TRUE(m_links.SerializePuppetAddress(&keyStream, &loadedPuppet));
  {
    proProjectileManager copy;
    ASSERT_TRUE(TestSupport::LoadRecord(copy, bytes));
    // The load leaves just the key of the target. Link exchanges it for the address, so it has to
    // follow both the load and the recording of that address above.
    copy.Link();
    ASSERT_EQ(copy.GetCount(), 2u);
    const proProjectile& a = *copy.GetProjectiles().front();
    const proProjectile& b = *copy.GetProjectiles().back();
    EXPECT_EQ(a.GetTargetPuppet(), &loadedPuppet);
    EXPECT_EQ(a.GetKind(), 9u);
    EXPECT_EQ(a.GetSide(), 1);
    EXPECT_EQ(b.GetKind(), proProjectile::kStoneBall);
    EXPECT_FLOAT_EQ(b.GetTroopDamage(), 12.f);
    EXPECT_FLOAT_EQ(b.GetDelay(), 1.3f);
    EXPECT_FLOAT_EQ(b.GetRadius(), 250.f);
    EXPECT_FLOAT_EQ(b.GetFlightTime(), m_manager.GetProjectiles().back()->GetFlightTime());
    // Numbering starts again, so the loaded puppet receives the key the first one had, and the two
    // records can be compared byte for byte.
    m_links.BeginSave();
    EXPECT_EQ(TestSupport::SaveRecord(copy), bytes);
  }

  // A version-0 record has neither troop damage nor delay; a record of a
  // later version ends after its version; an entry of another version is
  // read as empty.
  const size_t record = (bytes.size() - 8) / 2;
  // Keeps the header and the second record, the ball, and sets the count to 1. The record's
  // version then lies at offset 8, and the 8 bytes erased at 12 are the troop damage and the
  // delay, two floats that version 0 lacks.
  std::string old = bytes.substr(0, 8) + bytes.substr(8 + record);
  TestSupport::Set32(old, 4, 1);
  old.erase(12, 8);
  TestSupport::Set32(old, 8, 0);
  std::string later;
  // Entry version 0, one record, and record version 3, after which nothing follows.
  for (u32 v : {0u, 1u, 3u}) TestSupport::Put32(later, v);
  std::string other;
  for (u32 v : {5u, 1u}) TestSupport::Put32(other, v);
  {
    proProjectileManager copy;
    ASSERT_TRUE(TestSupport::LoadRecord(copy, old));
    ASSERT_EQ(copy.GetCount(), 1u);
    EXPECT_EQ(copy.GetProjectiles().front()->GetDelay(), 0.f);
    EXPECT_EQ(copy.GetProjectiles().front()->GetTroopDamage(), 0.f);
    EXPECT_FLOAT_EQ(copy.GetProjectiles().front()->GetRadius(), 250.f);
    ASSERT_TRUE(TestSupport::LoadRecord(copy, later));
    // One record was loaded and the count went from 1 to 2, so a load adds to the list and does
    // not replace it. Reset is what empties it.
    EXPECT_EQ(copy.GetCount(), 2u);
    ASSERT_TRUE(TestSupport::LoadRecord(copy, other));
    EXPECT_EQ(copy.GetCount(), 2u);

    // A forged count and a cut record are refused; the list stays.
    std::string forged = bytes;
    TestSupport::Set32(forged, 4, 0xFFFFFFFFu);
    EXPECT_FALSE(TestSupport::LoadRecord(copy, forged));
    // The first record is whole and the cut falls in the second, yet not even the first is kept.
    // The six bytes on the next line end inside the count.
    EXPECT_FALSE(TestSupport::LoadRecord(copy, bytes.substr(0, bytes.size() - 3)));
    EXPECT_FALSE(TestSupport::LoadRecord(copy, bytes.substr(0, 6)));
    EXPECT_EQ(copy.GetCount(), 2u);
    EXPECT_TRUE(m_quiet.HasPart(krLOG_FAILED, "cut short"));
    copy.Reset();
    EXPECT_EQ(copy.GetCount(), 0u);
  }
}

}  // namespace
