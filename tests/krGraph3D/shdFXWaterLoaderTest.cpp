/*
 * Drives the water loader through hooks that stand in for its surroundings and checks what it asks
 * for. The maker hook records each request and answers with a plain shader, two flags steer the
 * reductions, and the resolver logs each name before putting data/ in front. A test builds a
 * loader, enables it, calls Load, then reads the recorded requests and names. The hooks belong to
 * the loader class, not to one loader, so the fixture sets and clears them around each test.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Graph3D/LowLevel/kgTextureDx.h"
#include "Graph3D/Shader/shdEffectLoaders.h"
#include "Graph3D/Shader/shdStdShader.h"
#include "krGraph3D/kgEngineFixture.h"

namespace {

class WaterLoader : public kgEngineFixture {
 protected:
  void SetUp() override {
    kgEngineFixture::SetUp();
    ASSERT_TRUE(Start());
    shdFXWaterLoader::Hooks hooks;
    hooks.make = [this](const shdWaterRequest& r) -> std::shared_ptr<shdShader> {
      m_requests.push_back(r);
      return std::make_shared<shdStdShader>(m_engine->GetStateCache());
    };
    hooks.isWaterReduced = [this] { return m_waterReduced; };
    hooks.isQualityReduced = [this] { return m_qualityReduced; };
    hooks.resolve = [this](const char* name) {
      m_resolved.push_back(name);
      return std::string("data/") + name;
    };
    shdFXWaterLoader::SetHooks(std::move(hooks));
  }
  void TearDown() override {
    // The installed hooks capture this fixture by pointer and would outlive it in the class, so
    // they are replaced by empty ones before the fixture goes.
    shdFXWaterLoader::SetHooks({});
    kgEngineFixture::TearDown();
  }

  bool m_waterReduced = false;
  bool m_qualityReduced = false;
  std::vector<shdWaterRequest> m_requests;
  std::vector<std::string> m_resolved;
};

TEST_F(WaterLoader, ServesWaterMaterialsOnlyWhileEnabled) {
  shdFXWaterLoader loader(m_engine->GetStateCache());
  EXPECT_EQ(shdFXWaterLoader::GetInstance(), &loader);
  EXPECT_FALSE(loader.IsEnabled());
  EXPECT_EQ(loader.Load("Lake##WATER01", false, nullptr), nullptr) << "disabled at construction";
  // The terrain's water on the reduced path keeps the loader disabled.
  m_waterReduced = true;
  loader.Enable();
  EXPECT_FALSE(loader.IsEnabled());
  m_waterReduced = false;
  loader.Enable();
  ASSERT_TRUE(loader.IsEnabled());
  // The marker matches in capitals only and needs both hash signs; other text may stand before or
  // after it. Empty and null names are declined.
  const struct {
    const char* name;
    bool water;
  } cases[] = {
      {"Lake##WATER01", true}, {"##WATER", true}, {"lake##water01", false}, {"##Water", false},
      {"#WATER", false},       {"", false},       {nullptr, false},
  };
  for (const auto& c : cases) {
    const size_t before = m_requests.size();
    EXPECT_EQ(loader.Load(c.name, false, nullptr) != nullptr, c.water) << (c.name ? c.name : "(null)");
    // A declined name must not reach the maker at all, so the request count moves only for water.
    EXPECT_EQ(m_requests.size(), before + (c.water ? 1 : 0));
  }
  EXPECT_FALSE(loader.IsAdditional("Lake##WATER01"));
  loader.Disable();
  EXPECT_EQ(loader.Load("Lake##WATER01", false, nullptr), nullptr);
}

TEST_F(WaterLoader, RequestCarriesFacesColourAndPath) {
  shdFXWaterLoader loader(m_engine->GetStateCache());
  loader.Enable();
  loader.SetSkyName(krString("Set_Sky04"));
  loader.SetColour(0xC89B9B9Bu);
  ASSERT_NE(loader.Load("Sea##WATER", false, nullptr), nullptr);
  ASSERT_EQ(m_requests.size(), 1u);
  const shdWaterRequest& r = m_requests[0];
  EXPECT_EQ(r.effectPath, "data/water.fx");
  EXPECT_STREQ(r.material, "Sea##WATER");
  // The colour's top byte, 0xC8 = 200, lands in the last element and the 0x9B = 155 bytes in the
  // first three, each divided by 255: 0.6078 and 0.7843.
  const f32 want[4] = {155.f / 255.f, 155.f / 255.f, 155.f / 255.f, 200.f / 255.f};
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(r.colour[i], want[i], 1e-6f);
  EXPECT_NEAR(r.colour[0], 0.6078f, 1e-4f);
  EXPECT_NEAR(r.colour[3], 0.7843f, 1e-4f);
  const std::vector<std::string> faces = {"Set_Sky04_rt.tga", "Set_Sky04_lf.tga", "Set_Sky04_bk.tga",
                                          "Set_Sky04_fr.tga", "Set_Sky04_up.tga", "Set_Sky04_dn.tga"};
  std::vector<std::string> resolvedFaces;
  // The effect file goes through the same resolver, so it is filtered out; what remains must match
  // the six faces in exactly this order.
  for (const std::string& name : m_resolved)
    if (name != "water.fx") resolvedFaces.push_back(name);
  EXPECT_EQ(resolvedFaces, faces);
  // Reduced when the quality asks for it, whatever the device.
  m_qualityReduced = true;
  ASSERT_NE(loader.Load("Sea##WATER", false, nullptr), nullptr);
  EXPECT_TRUE(m_requests.back().reduced);
}

TEST_F(WaterLoader, DeviceLossDropsTheOverride) {
  shdFXWaterLoader loader(m_engine->GetStateCache());
  auto texture = std::make_shared<kgTextureDx>();
  loader.SetReflectionTexture(texture);
  EXPECT_EQ(loader.GetReflectionTexture(), texture);
  loader.InvalidateDeviceObjects();
  EXPECT_EQ(loader.GetReflectionTexture(), nullptr);
  // Without a maker (no terrain in this program) every material is declined.
  shdFXWaterLoader::SetHooks({});
  loader.Enable();
  EXPECT_EQ(loader.Load("Sea##WATER", false, nullptr), nullptr);
}

}  // namespace
