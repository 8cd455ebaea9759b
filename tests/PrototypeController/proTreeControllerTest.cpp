// The world's tree controller: made by the prototype controller once the
// scene exists, freed at its kill; each frame of the scene hands it the
// weather's light and empties its render lists after drawing.
#include <gtest/gtest.h>

#include <cmath>

#include "GeneralController/genGeneralController.h"
#include "GeneralController/genModuleOptionGraph.h"
#include "PrototypeController/proPrototypeController.h"
#include "SectorController/secGraphModule.h"
#include "SectorController/secSectorController.h"
#include "SpeedTree/sgSpeedTree.h"
#include "SpeedTree/stCtrl.h"
#include "SpeedTree/stShadowSpriteCtrl.h"
#include "TERRAINCONTROLLER/tcTerrainController.h"
#include "TestSupport.h"
#include "krGraph3D/kgEngineFixture.h"

namespace {

class TreeControllerTest : public kgEngineFixture {
 protected:
  void SetUp() override {
    kgEngineFixture::SetUp();
    ASSERT_TRUE(Start());
    m_terrain.m_vIgnite("");
    m_sectors.m_vIgnite("");
  }
  void TearDown() override {
    secGraphModule::SetTreeLightSource(nullptr);
    if (!m_sectors.IsKilled()) m_sectors.m_vKill();
    m_terrain.m_vKill();
    kgEngineFixture::TearDown();
  }

  tcTerrainController m_terrain;
  secSectorController m_sectors;
};

// The weather of the test: distinct diffuse and ambient colours, scale 2.
bool TestWeather(f32 diffuse[4], f32 ambient[4], f32* scale) {
  const f32 d[4] = {0.2f, 0.4f, 0.6f, 1.f}, a[4] = {0.1f, 0.3f, 0.5f, 1.f};
  for (int i = 0; i < 4; ++i) diffuse[i] = d[i], ambient[i] = a[i];
  *scale = 2.f;
  return true;
}

f32 Stored(f32 c) { return std::floor(c * 255.f + 0.5f) / 255.f; }

TEST_F(TreeControllerTest, MadeWithTheSceneAndFreedAtKill) {
  TestSupport::LogCapture quiet({krLOG_FAILED, krLOG_FILE, krLOG_WARNING, krLOG_WARNING_FILE});
  {
    proPrototypeController prototypes;
    prototypes.m_vIgnite("");
    ASSERT_NE(stCtrl::GetInstance(), nullptr);
    // The tree controller keeps its own levels of detail; the graphic
    // options' tree distances go to the tree sprite controller.
    EXPECT_FLOAT_EQ(stCtrl::GetInstance()->m_nearLodFactor, 5.f);
    EXPECT_FLOAT_EQ(stCtrl::GetInstance()->m_farLodFactor, 50.f);
    const stShadowSpriteCtrl* sprites = prototypes.GetTreeSprites();
    ASSERT_NE(sprites, nullptr);
    EXPECT_EQ(sprites->GetTrees(), stCtrl::GetInstance());
    const genModuleOptionGraph* options = genGeneralController::GetModuleOptionGraph();
    const f32 far = options ? options->GetTreeLODCoeff() : 0.f;
    EXPECT_FLOAT_EQ(sprites->GetFarDistance(), far);
    EXPECT_FLOAT_EQ(sprites->GetNearDistance(), 0.1f * far);
    // Tree nodes made now take their trees from it.
    sgSpeedTree node(stCtrl::GetInstance(), krString("missing.spt"), 1000.f, 1);
    EXPECT_NE(node.GetTree(), nullptr);
    prototypes.m_vKill();
    EXPECT_EQ(stCtrl::GetInstance(), nullptr);
  }
  // Without a scene to draw in there is none.
  m_sectors.m_vKill();
  proPrototypeController prototypes;
  prototypes.m_vIgnite("");
  EXPECT_EQ(stCtrl::GetInstance(), nullptr);
  EXPECT_EQ(prototypes.GetTreeSprites(), nullptr);
  prototypes.m_vKill();
}

TEST_F(TreeControllerTest, AFrameLightsTheTreesAndEmptiesTheirLists) {
  TestSupport::LogCapture quiet({krLOG_FAILED, krLOG_FILE, krLOG_WARNING, krLOG_WARNING_FILE});
  proPrototypeController prototypes;
  prototypes.m_vIgnite("");
  stCtrl* trees = stCtrl::GetInstance();
  ASSERT_NE(trees, nullptr);
  std::shared_ptr<stTree> tree = trees->CreateTree(krString("missing.spt"), 1000.f, 1);
  trees->AddToRenderList(tree.get());
  ASSERT_EQ(trees->GetRenderList(0).size(), 1u);

  secGraphModule::SetTreeLightSource(TestWeather);
  secGraphModule::RenderTrees();
  EXPECT_TRUE(trees->GetRenderList(0).empty());
  const f32 diffuse[3] = {0.2f, 0.4f, 0.6f}, ambient[3] = {0.1f, 0.3f, 0.5f};
  for (int i = 0; i < 3; ++i) {
    EXPECT_FLOAT_EQ(trees->GetDiffuse()[i], Stored(diffuse[i])) << i;
    EXPECT_FLOAT_EQ(trees->GetAmbient()[i], Stored(ambient[i])) << i;
  }
  tree.reset();
  prototypes.m_vKill();
}

}  // namespace
