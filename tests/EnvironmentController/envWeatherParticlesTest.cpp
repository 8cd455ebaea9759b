// Weather particles: a weather builds its cloud and gravity nodes under the
// sector scene from its particle file; the weather module shows only the
// current weather's particles, while its season or event shows them, and
// keeps them in front of the camera.
#include <cmath>
#include <memory>
#include <string>

#include "Core/krStreamBin.h"
#include "EnvironmentController/envEnvironmentController.h"
#include "EnvironmentController/envWeatherModule.h"
#include "FrameworkBase/cVirtualTable.h"
#include "Graph3D/LowLevel/kgCameraMdl.h"
#include "Graph3D/Particle/sysGravityMdl.h"
#include "Graph3D/Particle/sysPCloudMdl.h"
#include "SceneObject/sgForceField.h"
#include "SceneObject/sgLight.h"
#include "SceneObject/sgParticle.h"
#include "SectorController/secGraphModule.h"
#include "SectorController/secSectorController.h"
#include "TestSupport.h"
#include "krGraph3D/kgEngineFixture.h"

namespace {

class WeatherParticles : public kgEngineFixture {
 protected:
  void SetUp() override {
    kgEngineFixture::SetUp();
    ASSERT_TRUE(Start());
    m_oldTable = g_pVirtualTable;
    g_pVirtualTable = &m_table;
    // Rain: a 100 x 100 x 10 box raining ten drops a frame for 2 s.
    sysPCloudMdl rain;
    sysSystemSettings& s = rain.Settings();
    s.name = "rain";
    s.rateMode = 1;
    s.rate = 10;
    s.life = 120;
    s.speed = 1.f;
    s.size = 1.f;
    s.stop = s.period = 600;
    rain.m_width = rain.m_height = 100.f;
    rain.m_depth = 10.f;
    AddFile("rain.pcloud", TestSupport::SaveRecord(rain));
    sysGravityMdl gravity;
    AddFile("default.gravity", TestSupport::SaveRecord(gravity));
    m_sectors.m_vIgnite("");
    m_environment.m_vIgnite("");
    m_module = m_environment.GetWeatherModule();
    ASSERT_NE(m_module, nullptr);
    m_module->SetSelectedPrimary(nullptr);
  }
  void TearDown() override {
    m_environment.m_vKill();
    m_sectors.m_vKill();
    g_pVirtualTable = m_oldTable;
    kgEngineFixture::TearDown();
  }
  void AddFile(const std::string& name, const std::string& bytes) {
    TestSupport::WriteFile(m_dir / name, bytes);
    krString key;
    cVirtualTable::MakeKey(key, name.c_str());
    m_table.Insert(key, krString((m_dir / name).string().c_str()));
  }
  std::unique_ptr<envWeather> Weather(const char* particles, i32 id = 0) {
    auto w = std::make_unique<envWeather>();
    w->SetId(id);
    w->SetFadeTime(10.f);
    w->m_particles.use = 1;
    w->SetParticleName(particles);
    w->SetParticleEnable(particles ? 1 : 0);
    return w;
  }
  static bool Shown(const envWeather* w) { return w->GetParticleNode() && !w->GetParticleNode()->IsHidden(); }
  sgNode* Root() { return GetSecGraphModule()->GetSceneRoot(); }

  cVirtualTable m_table;
  cVirtualTable* m_oldTable = nullptr;
  secSectorController m_sectors;
  envEnvironmentController m_environment;
  envWeatherModule* m_module = nullptr;
};

TEST_F(WeatherParticles, AWeatherBuildsItsCloudUnderTheSceneFromItsFile) {
  const u32 before = Root()->GetChildCount();
  envWeather* saison = m_module->GetWeatherAt(0);
  saison->SetParticleName("rain.pcloud");
  EXPECT_EQ(saison->GetParticleNode(), nullptr);  // off: nothing built
  saison->SetParticleEnable(1);
  sgPCloud* node = saison->GetParticleNode();
  ASSERT_NE(node, nullptr);
  ASSERT_NE(node->GetSystem(), nullptr);
  EXPECT_EQ(node->GetParent(), Root());
  EXPECT_TRUE(node->GetSystem()->IsEmitting());
  // The gravity node, turned half round y, pulls the drops down.
  ASSERT_EQ(node->GetForceNodes().size(), 1u);
  sgForceField* gravity = node->GetForceNodes()[0];
  EXPECT_EQ(gravity->GetParent(), Root());
  node->UpdateForceNodes();
  EXPECT_NEAR(gravity->GetForce()->GetDirection().z, -sgForceField::kAimFactor, 1e-5f);
  EXPECT_EQ(Root()->GetChildCount(), before + 2);

  // Rebuilding replaces the cloud and keeps the gravity node; a name the
  // file table does not know leaves no cloud.
  saison->SetParticleEnable(1);
  EXPECT_EQ(Root()->GetChildCount(), before + 2);
  saison->SetParticleName("snow.pcloud");
  EXPECT_EQ(saison->GetParticleNode(), nullptr);
  EXPECT_EQ(Root()->GetChildCount(), before + 1);

  // A saved record with particles on builds them again when read.
  saison->SetParticleName("rain.pcloud");
  const std::string record = TestSupport::SaveRecord(*saison);
  envWeather loaded;
  krStreamBin in;
  in.SetData(reinterpret_cast<const u8*>(record.data()), static_cast<u32>(record.size()));
  in.SetSerializeMode(krSERIALIZE_LOAD);
  ASSERT_TRUE(loaded.Serialize(&in));
  ASSERT_NE(loaded.GetParticleNode(), nullptr);
  EXPECT_EQ(loaded.GetParticleNode()->GetParent(), Root());
}

TEST_F(WeatherParticles, OnlyTheCurrentSeasonsOrEventsParticlesShow) {
  // Two seasons of an 800 s year: rain from 3/8, dry from 7/8, each
  // blending in over 10 s.
  envWeather* dry = m_module->GetWeatherAt(0);
  m_module->AddPrimaryWeather(Weather("rain.pcloud"));
  envWeather* rain = m_module->GetWeatherAt(1);
  ASSERT_NE(rain->GetParticleNode(), nullptr);
  m_module->Step(0.f, 0.5f, 800.f, 350.f);  // fully rain
  EXPECT_TRUE(Shown(rain));
  u32 alive = 0;
  for (const sysParticle& p : rain->GetParticleNode()->GetSystem()->GetParticles()) alive += p.IsAlive() ? 1 : 0;
  EXPECT_GT(alive, 0u);                    // advanced by the frame time
  m_module->Step(0.f, 0.f, 800.f, 305.f);  // rain blending in: half shown, still shown
  EXPECT_TRUE(Shown(rain));
  m_module->Step(0.f, 0.f, 800.f, 300.f);  // the first instant of rain: nothing of it yet
  EXPECT_FALSE(Shown(rain));
  m_module->Step(0.f, 0.f, 800.f, 750.f);  // dry season
  EXPECT_FALSE(Shown(rain));
  EXPECT_EQ(dry->GetParticleNode(), nullptr);
  m_module->Step(0.f, 0.f, 800.f, 705.f);  // dry blending in over rain: rain fades out, still drawn
  EXPECT_TRUE(Shown(rain));

  // A snow event over the dry season shows its own particles while it
  // runs; switching particles off hides them.
  m_module->AddEventWeather(Weather("rain.pcloud", 120));
  envWeather* storm = m_module->FindEventWeather(120);
  m_module->StartEvent(120, 40.f);
  m_module->Step(20.f, 0.f, 800.f, 750.f);  // elapsed 0: the event weighs nothing yet
  m_module->Step(1.f, 0.f, 800.f, 750.f);   // elapsed 20: fully in
  EXPECT_TRUE(Shown(storm));
  EXPECT_FALSE(Shown(rain));
  storm->SetParticleEnable(0);
  EXPECT_FALSE(Shown(storm));
  storm->SetParticleEnable(1);
  m_module->Step(30.f, 0.f, 800.f, 750.f);  // elapsed 21, then the event ends at 51
  m_module->Step(0.f, 0.f, 800.f, 750.f);
  EXPECT_FALSE(Shown(storm));

  // While a page edits a weather its particles show in full.
  m_module->SetSelectedPrimary(rain);
  m_module->SetEditing(1);
  m_module->Step(0.f, 0.f, 800.f, 750.f);
  EXPECT_TRUE(Shown(rain));
}

// The weather light's node, which lights the scene's meshes, stands for the
// module's own light while the module runs, and leaves with it.
TEST_F(WeatherParticles, KillingTheModuleTakesTheNodesOutOfTheScene) {
  const u32 before = Root()->GetChildCount();
  const sgLight* light = GetSecGraphModule()->GetWeatherLightNode();
  ASSERT_NE(light, nullptr);
  EXPECT_EQ(light->GetLight(), m_module->GetWeatherLight());
  m_module->AddPrimaryWeather(Weather("rain.pcloud"));
  m_module->AddEventWeather(Weather("rain.pcloud", 130));
  m_module->Step(0.f, 0.f, 800.f, 350.f);
  EXPECT_EQ(Root()->GetChildCount(), before + 4);
  m_environment.m_vKill();
  EXPECT_EQ(Root()->GetChildCount(), before);
  EXPECT_EQ(GetSecGraphModule()->GetWeatherLightNode(), nullptr);
  m_environment.m_vIgnite("");
  m_module = m_environment.GetWeatherModule();
}

// The sample snow that the winter weather names: imported with particles
// off, switched on from the page, it falls inside its box once placed.
TEST_F(WeatherParticles, TheSampleSnowFallsInItsBox) {
  const std::string fx = WENDREL_SAMPLE_DATA "/Game_Data/FX/";
  for (const char* name : {"snow.pcloud", "default.gravity"}) AddFile(name, TestSupport::ReadFile(fx + name));
  envWeather* winter = m_module->GetWeatherAt(0);
  ASSERT_TRUE(winter->Import(nullptr, WENDREL_SAMPLE_DATA "/Weather/Winter.ini"));
  EXPECT_STREQ(winter->m_particles.fileName.GetText(), "snow.pcloud");
  EXPECT_EQ(winter->GetParticleNode(), nullptr);
  winter->SetParticleEnable(1);
  sgPCloud* snow = winter->GetParticleNode();
  ASSERT_NE(snow, nullptr);
  ASSERT_NE(snow->GetSystem(), nullptr);
  const auto* cloud = dynamic_cast<const sysPCloudMdl*>(snow->GetSystem().get());
  ASSERT_NE(cloud, nullptr);
  // Placed at P: the box, scaled (2, 2, 1), is centred there.
  kmMatrix4 placed;
  placed.SetIdentity();
  placed.SetTranslation(kmPnt3<float>(5000.f, 6000.f, 7000.f));
  placed.m[0] = placed.m[5] = 2.f;
  snow->SetLocalMatrix(placed);
  m_module->SetSelectedPrimary(winter);
  m_module->SetEditing(1);
  for (int frame = 0; frame < 3; ++frame) m_module->Step(0.f, 0.02f, 800.f, 350.f);
  u32 alive = 0;
  for (const sysParticle& p : snow->GetSystem()->GetParticles()) {
    if (!p.IsAlive()) continue;
    ++alive;
    EXPECT_LE(std::fabs(p.pos.x - 5000.f), cloud->m_width + 1.f);
    EXPECT_LE(std::fabs(p.pos.y - 6000.f), cloud->m_height + 1.f);
    EXPECT_LT(p.pos.z, 7000.f + cloud->m_depth * 0.5f + 1.f);  // falling, never rising
  }
  EXPECT_GT(alive, 0u);
}

// In front of the camera by its near distance (at least 1000), lifted
// along the view's up by (1.5 - how much it looks down) x tan(fov / 2),
// drawn twice as wide and deep as the file says.
TEST(WeatherParticlePlacement, InFrontOfTheCameraAndLiftedTheLessItLooksDown) {
  const f32 k = std::tan(0.5f);  // fov 1 radian
  struct Case {
    kmPnt3<float> target;
    f32 nearPlane;
    kmPnt3<float> expected;
  } const cases[] = {
      // Level along +y: 1000 ahead, lifted 1.5k x 1000 straight up.
      {{0.f, 1.f, 0.f}, 10.f, {0.f, 1000.f, 1500.f * k}},
      // A near plane beyond 1000 is the distance.
      {{0.f, 1.f, 0.f}, 2000.f, {0.f, 2000.f, 3000.f * k}},
      // 45 degrees down along +x: down = 0.7071, up' = (0.7071, 0, 0.7071).
      {{1.f, 0.f, -1.f},
       10.f,
       {1000.f * (0.70710678f + 0.70710678f * (1.5f - 0.70710678f) * k), 0.f,
        1000.f * (-0.70710678f + 0.70710678f * (1.5f - 0.70710678f) * k)}},
  };
  for (const Case& c : cases) {
    kgCameraMdl camera;
    camera.m_position = kmPnt3<float>(0.f, 0.f, 0.f);
    camera.m_target = c.target;
    camera.m_up = kmPnt3<float>(0.f, 0.f, 1.f);
    camera.m_near = c.nearPlane;
    camera.m_fov = 1.f;
    const kmMatrix4 m = envWeatherModule::ParticlePlacement(camera);
    EXPECT_NEAR(m.m[12], c.expected.x, 0.05f) << c.target.x << " " << c.nearPlane;
    EXPECT_NEAR(m.m[13], c.expected.y, 0.05f);
    EXPECT_NEAR(m.m[14], c.expected.z, 0.05f);
    EXPECT_FLOAT_EQ(m.m[0], 2.f);
    EXPECT_FLOAT_EQ(m.m[5], 2.f);
    EXPECT_FLOAT_EQ(m.m[10], 1.f);
  }
}

}  // namespace
