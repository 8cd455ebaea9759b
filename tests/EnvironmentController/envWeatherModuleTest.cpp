#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "EnvironmentController/envEnvironmentController.h"
#include "EnvironmentController/envWeatherModule.h"
#include "GeneralController/genCameraModule.h"
#include "GeneralController/genCameraNode.h"
#include "GeneralController/genGeneralController.h"
#include "Graph3D/Light/lgtLight.h"
#include "TERRAINCONTROLLER/tcTerrainShader.h"
#include "TestSupport.h"

namespace {

std::unique_ptr<envWeather> MakeWeather(f32 diffuse, f32 fogNear, i32 id = 0) {
  auto w = std::make_unique<envWeather>();
  w->SetId(id);
  w->m_light[0].use = w->m_fog.use = 1;
  w->m_light[0].diffuse = {diffuse, diffuse, diffuse, 1.f};
  w->m_light[0].multiplier = 1.f;
  w->m_fog.nearPlane = fogNear;
  w->m_fog.farPlane = fogNear + 1000.f;
  w->SetFadeTime(10.f);
  return w;
}

class WeatherModuleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_controller.m_vIgnite("");
    m_module = m_controller.GetWeatherModule();
    ASSERT_NE(m_module, nullptr);
  }
  void TearDown() override { m_controller.m_vKill(); }

  // Replaces the weathers with the given primaries through a saved entry.
  envWeatherModule* m_module = nullptr;
  envEnvironmentController m_controller;
};

TEST_F(WeatherModuleTest, IgniteHoldsTheDefaultSeason) {
  ASSERT_EQ(m_module->GetPrimaryCount(), 1u);
  EXPECT_STREQ(m_module->GetWeatherAt(0)->GetName(), "Saison");
  EXPECT_EQ(m_module->GetCurrentWeather(), m_module->GetWeatherAt(0));
  EXPECT_EQ(m_module->GetEditedWeather(), m_module->GetWeatherAt(0));
  EXPECT_EQ(m_module->GetEventId(), 101);
  EXPECT_EQ(m_module->IndexOfWeather(nullptr), -1);
}

void Shape(envWeather* w, f32 diffuse, f32 fogNear) {
  w->m_light[0].use = w->m_fog.use = 1;
  w->m_light[0].diffuse = {diffuse, diffuse, diffuse, 1.f};
  w->m_fog.nearPlane = fogNear;
  w->SetFadeTime(10.f);
}

TEST_F(WeatherModuleTest, SeasonsFollowTheYearAndChangeTheLight) {
  // Four seasons of diffuse 0.1 .. 0.4 in a year of 800 s: season i starts at
  // (2i - 1) / 8 of the year and blends in over the next weather's fade time.
  Shape(m_module->GetWeatherAt(0), 0.1f, 100.f);
  for (int k = 2; k <= 4; ++k) m_module->AddPrimaryWeather(MakeWeather(0.1f * static_cast<f32>(k), 100.f * k));
  m_module->SetSelectedPrimary(nullptr);
  const f32 L = 800.f;
  const struct {
    f32 s, diffuse;
  } cases[] = {
      {100.f, 0.2f},                  // 1/8: season 1 begins, still all of season 0
      {105.f, 0.15f},                 // half way through the 10 s fade
      {110.f, 0.2f},                  // fully season 1
      {300.f, 0.2f},                  // 3/8: season 2 begins
      {320.f, 0.3f},  {700.f, 0.4f},  // 7/8: season 0 begins, from season 3
      {705.f, 0.25f}, {50.f, 0.1f},   // the turn of the year is inside season 0
  };
  for (const auto& c : cases) {
    m_module->Step(0.f, 0.f, L, c.s);
    m_module->ApplyEnvironment();
    // Each season's own start weighs the previous one fully.
    const f32 expected = c.s == 100.f ? 0.1f : c.s == 300.f ? 0.2f : c.s == 700.f ? 0.4f : c.diffuse;
    EXPECT_NEAR(m_module->GetWeatherLight()->GetDiffuse().r, expected, 1e-5f) << c.s;
  }
  // Changing the season changes the light and the fog.
  m_module->Step(0.f, 0.f, L, 150.f);
  m_module->ApplyEnvironment();
  const f32 spring = m_module->GetWeatherLight()->GetDiffuse().r;
  const f32 springFog = m_module->GetCurrentWeather()->m_fog.nearPlane;
  m_module->Step(0.f, 0.f, L, 550.f);
  m_module->ApplyEnvironment();
  EXPECT_NE(m_module->GetWeatherLight()->GetDiffuse().r, spring);
  EXPECT_NE(m_module->GetCurrentWeather()->m_fog.nearPlane, springFog);

  // While a page edits a weather, it is drawn unblended.
  m_module->SetSelectedPrimary(m_module->GetWeatherAt(3));
  m_module->SetEditing(1);
  m_module->Step(0.f, 0.f, L, 150.f);
  EXPECT_EQ(m_module->GetCurrentWeather(), m_module->GetWeatherAt(3));
}

// Each frame gives the current camera back its stored far plane, never the
// 0 that the parameter query answers for it.
TEST_F(WeatherModuleTest, ApplyEnvironmentRestoresTheStoredFarPlane) {
  genGeneralController general;
  general.m_vIgnite("");
  genCameraModule* cameras = genGeneralController::GetCameraModule();
  genCameraNode* camera = cameras ? cameras->GetCurrentCamera() : nullptr;
  ASSERT_NE(camera, nullptr);
  camera->SetStoredFar(90000.f);
  camera->SetParam(genCameraNode::kFar, 5000.f);
  for (int frame = 0; frame < 2; ++frame) {
    m_module->ApplyEnvironment();
    EXPECT_FLOAT_EQ(camera->GetParam(genCameraNode::kFar), 90000.f);
    EXPECT_FLOAT_EQ(camera->GetEngineCamera().m_far, 90000.f);
  }
  general.m_vKill();
}

TEST_F(WeatherModuleTest, EventsLayOverTheSeasonForTheirDuration) {
  Shape(m_module->GetWeatherAt(0), 0.5f, 0.f);
  m_module->AddEventWeather(MakeWeather(1.f, 0.f, 120));
  m_module->GetWeatherAt(0)->m_light[0].multiplier = 1.f;
  // The year position 2 s is too close to the season's start for a random
  // event.
  m_module->StartEvent(99, 30.f);  // below 100: ignored
  EXPECT_EQ(m_module->GetEventDuration(), 0.f);
  m_module->StartEvent(120, 40.f);
  m_module->Step(5.f, 0.f, 800.f, 2.f);  // elapsed 0: factor 0
  EXPECT_NEAR(m_module->GetCurrentWeather()->m_light[0].diffuse.r, 0.5f, 1e-6f);
  m_module->Step(15.f, 0.f, 800.f, 2.f);  // elapsed 5: half way in
  EXPECT_NEAR(m_module->GetCurrentWeather()->m_light[0].diffuse.r, 0.75f, 1e-6f);
  m_module->Step(20.f, 0.f, 800.f, 2.f);  // elapsed 20: full
  EXPECT_NEAR(m_module->GetCurrentWeather()->m_light[0].diffuse.r, 1.f, 1e-6f);
  EXPECT_EQ(m_module->GetEventDuration(), 0.f);  // 40 s reached: over
  m_module->Step(1.f, 0.f, 800.f, 2.f);
  EXPECT_NEAR(m_module->GetCurrentWeather()->m_light[0].diffuse.r, 0.5f, 1e-6f);
  // An event without a weather of its id runs out without a change.
  m_module->StartEvent(150, 2.f);
  m_module->Step(1.f, 0.f, 800.f, 2.f);
  EXPECT_NEAR(m_module->GetCurrentWeather()->m_light[0].diffuse.r, 0.5f, 1e-6f);
  m_module->Step(1.f, 0.f, 800.f, 2.f);
  EXPECT_EQ(m_module->GetEventDuration(), 0.f);
}

TEST_F(WeatherModuleTest, FadeSeasonFactorAndCloudOffsets) {
  m_module->StartEventFadeIn();
  EXPECT_EQ(m_module->GetFadeState(), envWeatherModule::kFadeRising);
  m_module->UpdateEventFade(2.5f);
  m_module->UpdateEventFade(0.f);
  EXPECT_FLOAT_EQ(m_module->GetFadeFactor(), 0.5f);
  m_module->UpdateEventFade(3.f);
  EXPECT_EQ(m_module->GetFadeState(), envWeatherModule::kFadeIdle);
  EXPECT_FLOAT_EQ(m_module->GetFadeFactor(), 1.f);
  m_module->StartEventFadeIn();  // already at 1: stays idle
  EXPECT_EQ(m_module->GetFadeState(), envWeatherModule::kFadeIdle);

  const struct {
    f32 f, factor;
  } seasons[] = {{0.f, 0.f},   {0.1f, 0.f},    {0.2475f, 0.25f}, {0.4f, 0.5f},
                 {0.6f, 0.7f}, {0.7f, 0.865f}, {0.835f, 1.f},    {0.9f, 0.f}};
  for (const auto& c : seasons) {
    m_module->UpdateSeasonFactor(c.f * 1000.f, 1000.f);
    EXPECT_NEAR(m_module->GetSeasonFactor(), c.factor, 1e-4f) << c.f;
  }

  // Wind (1, 0) strength 1, multiplier 1: u grows by dt and restarts at 0
  // once past 1.
  envWeather* w = m_module->GetWeatherAt(0);
  w->m_wind = {1, {1.f, 0.f}, 1.f};
  w->m_clouds = {1, 1.f, 1.f, 1.f};
  m_module->SetEditing(1);
  m_module->Step(0.f, 0.6f, 800.f, 400.f);
  f32 u = 0.f, v = 0.f;
  m_module->GetCloudOffset(&u, &v);
  EXPECT_FLOAT_EQ(u, 0.6f);
  m_module->Step(0.f, 0.6f, 800.f, 400.f);
  m_module->GetCloudOffset(&u, &v);
  EXPECT_FLOAT_EQ(u, 0.f);
}

TEST(envWeatherModulePack, AmbientPacking) {
  EXPECT_EQ(envWeatherModule::PackColor({1.f, 0.5f, 0.f, 1.f}), 0xFFFF8000u);
  EXPECT_EQ(envWeatherModule::PackColor({2.f, -1.f, 0.001f, 0.f}), 0x00FF0000u);
}

std::string SaveEntry(envWeatherModule* m) {
  std::string bytes = TestSupport::SaveRecord([m](krStreamIO* s) { return m->m_bSerializeSituation(s); });
  EXPECT_FALSE(bytes.empty());
  return bytes;
}

// A refused entry still answers true: the module keeps what it had.
void LoadEntry(envWeatherModule* m, const std::string& bytes) {
  EXPECT_TRUE(TestSupport::LoadRecord([m](krStreamIO* s) { return m->m_bSerializeSituation(s); }, bytes));
}

// A level saved with its seasons loads with all of them, in their order in
// the year, and draws the first; the season step then moves through them.
TEST_F(WeatherModuleTest, EntryKeepsEverySeasonAndRefusesForgedData) {
  Shape(m_module->GetWeatherAt(0), 0.3f, 10.f);
  m_module->AddPrimaryWeather(MakeWeather(0.6f, 20.f));
  m_module->AddPrimaryWeather(MakeWeather(0.9f, 30.f));
  m_module->AddEventWeather(MakeWeather(1.f, 0.f, 100));
  m_module->SetBillboardDistance(12345.f);
  m_module->StartEventFadeIn();
  const std::string saved = SaveEntry(m_module);

  envEnvironmentController other;
  other.m_vIgnite("");
  envWeatherModule* m = other.GetWeatherModule();
  LoadEntry(m, saved);
  ASSERT_EQ(m->GetPrimaryCount(), 3u);
  for (u32 k = 0; k < 3; ++k)
    EXPECT_FLOAT_EQ(m->GetWeatherAt(k)->m_light[0].diffuse.r, 0.3f * static_cast<f32>(k + 1)) << k;
  EXPECT_EQ(m->GetCurrentWeather(), m->GetWeatherAt(0));
  EXPECT_EQ(m->GetEditedWeather(), m->GetWeatherAt(0));
  // Three seasons in 900 s: the third from 13/24 of the year, fully in after
  // its 10 s fade.
  m->Step(0.f, 0.f, 900.f, 600.f);
  EXPECT_FLOAT_EQ(m->GetCurrentWeather()->m_light[0].diffuse.r, 0.9f);
  EXPECT_FLOAT_EQ(m->GetCurrentWeather()->m_fog.nearPlane, 30.f);
  ASSERT_NE(m->FindEventWeather(100), nullptr);
  EXPECT_FLOAT_EQ(m->GetBillboardDistance(), 12345.f);
  EXPECT_EQ(m->GetFadeState(), envWeatherModule::kFadeRising);
  EXPECT_EQ(m->GetEventId(), 101);

  // Every truncation and a forged count leave the loaded weathers in place.
  for (size_t n = 0; n + 4 < saved.size(); n += 7) {
    LoadEntry(m, saved.substr(0, n));
    ASSERT_EQ(m->GetPrimaryCount(), 3u) << n;
    EXPECT_FLOAT_EQ(m->GetWeatherAt(0)->m_light[0].diffuse.r, 0.3f) << n;
  }
  std::string forged = saved;
  forged[4] = forged[5] = forged[6] = '\xFF';
  LoadEntry(m, forged);
  EXPECT_FLOAT_EQ(m->GetWeatherAt(0)->m_light[0].diffuse.r, 0.3f);

  // An entry with no primary weather keeps the module's, and the season
  // step still runs.
  const u32 noWeather[] = {3, 0, 0, 0, 0, 0, 0x45000000u};
  LoadEntry(m, std::string(reinterpret_cast<const char*>(noWeather), sizeof noWeather));
  ASSERT_EQ(m->GetPrimaryCount(), 3u);
  EXPECT_EQ(m->GetEventCount(), 0u);
  m->Step(1.f, 1.f, 800.f, 100.f);
  EXPECT_NE(m->GetCurrentWeather(), nullptr);
  other.m_vKill();
}

}  // namespace

namespace {

TEST_F(WeatherModuleTest, TheSampleSeasonsLightTheWorldApart) {
  const std::string folder = std::string(WENDREL_SAMPLE_DATA) + "/Weather/";
  envWeather* summer = m_module->GetWeatherAt(0);
  ASSERT_TRUE(summer->Import(nullptr, (folder + "Summer.ini").c_str()));
  auto winter = std::make_unique<envWeather>();
  ASSERT_TRUE(winter->Import(nullptr, (folder + "Winter.ini").c_str()));
  m_module->AddPrimaryWeather(std::move(winter));
  m_module->SetSelectedPrimary(nullptr);
  // Two seasons: winter from 1/8 of the year, summer from 5/8, each fully
  // in after its 10 s fade.
  m_module->Step(0.f, 0.f, 800.f, 350.f);
  m_module->ApplyEnvironment();
  const lgtColour winterLight = m_module->GetWeatherLight()->GetDiffuse();
  const f32 winterFog = m_module->GetCurrentWeather()->m_fog.nearPlane;
  m_module->Step(0.f, 0.f, 800.f, 750.f);
  m_module->ApplyEnvironment();
  const lgtColour summerLight = m_module->GetWeatherLight()->GetDiffuse();
  EXPECT_NEAR(winterLight.r, 170 / 255.f, 1e-5f);
  EXPECT_NEAR(summerLight.r, 1.f, 1e-5f);
  EXPECT_FLOAT_EQ(winterFog, 30000.f);
  EXPECT_FLOAT_EQ(m_module->GetCurrentWeather()->m_fog.nearPlane, 60000.f);
  EXPECT_FLOAT_EQ(m_module->GetWeatherLight()->GetIntensity(), 1.1f);
}

}  // namespace

namespace {

// The terrain's shaders read the weather through the query the module
// registers: a change of season reaches their light, fog and cloud values,
// and after the kill the terrain's plain defaults return.
TEST(WeatherModuleTerrain, SeasonChangeReachesTheTerrainValues) {
  const tcTerrainWeather plain;
  {
    envEnvironmentController controller;
    controller.m_vIgnite("");
    envWeatherModule* m = controller.GetWeatherModule();
    ASSERT_NE(m, nullptr);
    Shape(m->GetWeatherAt(0), 0.2f, 1000.f);
    m->GetWeatherAt(0)->m_fog.farPlane = 2000.f;
    auto autumn = MakeWeather(0.8f, 4000.f);
    autumn->m_light[0].ambient = {0.1f, 0.2f, 0.3f, 1.f};
    autumn->m_light[0].multiplier = 1.5f;
    autumn->m_lightDir = {1, {0.f, 0.f, 0.f}, {0.6f, 0.f, -0.8f}};
    autumn->m_fog.color = {0.25f, 0.5f, 0.75f, 1.f};
    autumn->m_fog.border = {0.5f, 0.5f, 0.5f, 1.f};
    autumn->m_clouds = {1, 51200.f, 1.f, 0.4f};
    autumn->m_wind = {1, {0.f, 1.f}, 0.5f};
    m->AddPrimaryWeather(std::move(autumn));
    m->SetSelectedPrimary(nullptr);

    // Two seasons in 800 s: the first from 5/8, the second from 1/8 of the
    // year, each fully in after its 10 s fade.
    m->Step(0.f, 0.f, 800.f, 750.f);
    tcTerrainWeather w = tcGetWeather();
    EXPECT_FLOAT_EQ(w.diffuse[0], 0.2f);
    EXPECT_FLOAT_EQ(w.fogNear, 1000.f);
    EXPECT_FLOAT_EQ(w.fogFar, 2000.f);

    m->Step(0.f, 0.2f, 800.f, 350.f);
    w = tcGetWeather();
    EXPECT_FLOAT_EQ(w.diffuse[1], 0.8f);
    EXPECT_FLOAT_EQ(w.lightMultiplier, 1.5f);
    EXPECT_FLOAT_EQ(w.ambient[2], 0.3f);
    EXPECT_NEAR(w.lightDirection[0], 0.6f, 1e-6f);
    EXPECT_NEAR(w.lightDirection[2], -0.8f, 1e-6f);
    EXPECT_FLOAT_EQ(w.fogNear, 4000.f);
    EXPECT_FLOAT_EQ(w.fogFar, 5000.f);
    EXPECT_FLOAT_EQ(w.fogColour[1], 0.5f);
    EXPECT_FLOAT_EQ(w.fogBorderColour[0], 0.5f);
    // Clouds: 51200 units of 1/102400, alpha 0.4, and the offset the wind
    // (0, 1) x 0.5 x multiplier 1 moved in 0.2 s.
    EXPECT_FLOAT_EQ(w.cloudUVScale, 0.5f);
    EXPECT_FLOAT_EQ(w.terrainCloudAlpha, 0.4f);
    EXPECT_FLOAT_EQ(w.cloudOffset[0], 0.f);
    EXPECT_FLOAT_EQ(w.cloudOffset[1], 0.1f);
    controller.m_vKill();
  }
  const tcTerrainWeather after = tcGetWeather();
  EXPECT_FLOAT_EQ(after.diffuse[0], plain.diffuse[0]);
  EXPECT_FLOAT_EQ(after.fogNear, plain.fogNear);
}

}  // namespace
