// Trees on a started engine: a stand of the three sample trees drawn on the
// default adapter and found in the picture; the model cache and its keys;
// the wind; lighting constants; render lists from tree nodes; levels of
// detail; strips too short to draw; and refused descriptions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "BackBuffer.h"
#include "D3D9/plD3D9Config.h"
#include "D3D9/plD3D9Surface.h"
#include "Graph3D/LowLevel/kgCamera.h"
#include "Graph3D/LowLevel/kgTextureCtrl.h"
#include "Graph3D/Shader/shdPass.h"
#include "Graph3D/Shader/shdShader.h"
#include "SceneGraph/sgActionCtrl.h"
#include "SceneGraph/sgDrawContext.h"
#include "SpeedTree/sgSpeedTree.h"
#include "SpeedTree/stCtrl.h"
#include "TestSupport.h"
#include "krGraph3D/kgEngineFixture.h"

namespace {

constexpr u32 kBackground = 0x0000FF;  // pure blue: nothing on a tree is

class TreeTest : public kgEngineFixture {
 protected:
  void SetUp() override {
    kgEngineFixture::SetUp();
    ConfigureMachine();
    ASSERT_TRUE(Start());
    stCtrl::ResetWind();
    std::filesystem::create_directories("Trees");
    std::string tool = MKTREETEX;
    tool.append(" Trees");
    ASSERT_EQ(std::system(tool.c_str()), 0);
    for (const char* name : {"conifer.spt", "broadleaf.spt", "bush.spt"})
      std::filesystem::copy_file(std::filesystem::path(WENDREL_SAMPLE_DATA) / "Trees" / name,
                                 std::filesystem::path("Trees") / name);
  }

  // Adapter settings before the device starts.
  virtual void ConfigureMachine() {}

  void BeginFrame() {
    m_engine->SetBackgroundColor(0xFF000000u | kBackground);
    m_engine->ClearBackground();
    m_engine->ClearZBuffer(1.f);
    m_engine->BeginFrame();
  }

  void LookFrom(const kmPnt3<float>& eye, const kmPnt3<float>& target) {
    m_camera.m_position = eye;
    m_camera.m_target = target;
    m_camera.m_up = kmPnt3<float>(0, 0, 1);
    m_camera.m_fov = 0.9f;
    m_camera.m_aspect = static_cast<f32>(kClientWidth) / static_cast<f32>(kClientHeight);
    m_camera.m_near = 1.f;
    m_camera.m_far = 2000.f;
    m_camera.Apply();
  }

  u32 Pixel(int x, int y) { return TestSupport::BackBufferRgb(m_engine->GetDevice(), x, y); }

  const std::vector<plD3D9DrawCall>& Calls() const { return Device()->FrameDrawCalls(); }

  kgCamera m_camera;
};

struct ScreenRect {
  int x0 = 1 << 30, y0 = 1 << 30, x1 = -(1 << 30), y1 = -(1 << 30);
  bool Contains(int x, int y, int margin) const {
    return x >= x0 - margin && x <= x1 + margin && y >= y0 - margin && y <= y1 + margin;
  }
};

// The screen rectangle of a tree's box at its position.
ScreenRect ProjectBox(kgCamera& camera, const stTree& tree) {
  const f32* b = tree.GetBoundingBox();
  const kmPnt3<float>& p = tree.GetPosition();
  ScreenRect r;
  for (int corner = 0; corner < 8; ++corner) {
    kmPnt3<float> world(p.x + b[(corner & 1) ? 3 : 0], p.y + b[(corner & 2) ? 4 : 1], p.z + b[(corner & 4) ? 5 : 2]);
    kmPnt3<float> s;
    camera.ProjectToScreen(world, s);
    const int x = static_cast<int>(s.x * 800.f), y = static_cast<int>(s.y * 600.f);
    r.x0 = std::min(r.x0, x);
    r.x1 = std::max(r.x1, x);
    r.y0 = std::min(r.y0, y);
    r.y1 = std::max(r.y1, y);
  }
  return r;
}

}  // namespace

// Four trees stand apart in the view: a conifer, a broadleaf and a bush
// close by, and a conifer far away that has dropped to its billboard.
// Every drawn pixel lies in one of their projected boxes, and each box is
// well filled, trunk foot included.
TEST_F(TreeTest, StandOfSampleTreesShowsItsSilhouettes) {
  m_engine->GetTextureCtrl()->SetCacheWrite(false);
  stCtrl ctrl(nullptr, krString("Trees/CompositeMap.tga"), nullptr);
  ASSERT_TRUE(ctrl.GetCompositeTexture());
  auto conifer = ctrl.CreateTree(krString("Trees/conifer.spt"), 12.f, 1);
  auto broadleaf = ctrl.CreateTree(krString("Trees/broadleaf.spt"), 10.f, 1);
  auto bush = ctrl.CreateTree(krString("Trees/bush.spt"), 3.f, 1);
  ctrl.m_farLodFactor = 10.f;  // this model drops to its billboard beyond 120 units
  auto far = ctrl.CreateTree(krString("Trees/conifer.spt"), 12.f, 2);
  ASSERT_TRUE(conifer->IsComputed() && broadleaf->IsComputed() && bush->IsComputed() && far->IsComputed());

  LookFrom(kmPnt3<float>(0, -40, 6), kmPnt3<float>(0, 0, 5));
  conifer->SetPosition(kmPnt3<float>(-14, 0, 0));
  broadleaf->SetPosition(kmPnt3<float>(2, 2, 0));
  bush->SetPosition(kmPnt3<float>(12, -8, 0));
  far->SetPosition(kmPnt3<float>(60, 230, 0));
  BeginFrame();
  for (stTree* t : {conifer.get(), broadleaf.get(), bush.get(), far.get()}) ctrl.AddToRenderList(t);
  ctrl.SetTime(0.f);
  ctrl.Render(true, 0);

  // The far tree shows its billboard, the near ones their geometry.
  bool fan = false, strips = false;
  for (const plD3D9DrawCall& c : Calls()) {
    fan |= c.kind == plD3D9DrawCall::kPrimitiveUP && c.type == D3DPT_TRIANGLEFAN;
    strips |= c.kind == plD3D9DrawCall::kIndexedPrimitive && c.type == D3DPT_TRIANGLESTRIP;
  }
  EXPECT_TRUE(fan);
  EXPECT_TRUE(strips);

  const stTree* trees[4] = {conifer.get(), broadleaf.get(), bush.get(), far.get()};
  ScreenRect rects[4];
  for (int i = 0; i < 4; ++i) rects[i] = ProjectBox(m_camera, *trees[i]);
  for (int i = 0; i < 4; ++i)
    for (int j = i + 1; j < 4; ++j)
      ASSERT_TRUE(rects[i].x1 < rects[j].x0 || rects[j].x1 < rects[i].x0)
          << "boxes " << i << " (" << rects[i].x0 << ".." << rects[i].x1 << ") and " << j << " (" << rects[j].x0 << ".."
          << rects[j].x1 << ")";

  int inside[4] = {0, 0, 0, 0}, stray = 0;
  for (int y = 0; y < 600; ++y) {
    for (int x = 0; x < 800; ++x) {
      if (Pixel(x, y) == kBackground) continue;
      bool found = false;
      for (int i = 0; i < 4; ++i) {
        if (rects[i].Contains(x, y, 2)) {
          ++inside[i];
          found = true;
        }
      }
      stray += !found;
    }
  }
  EXPECT_EQ(stray, 0);
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const ScreenRect& r = rects[i];
    const int area = (r.x1 - r.x0 + 1) * (r.y1 - r.y0 + 1);
    EXPECT_GT(area, 100);
    EXPECT_GT(inside[i], area / 8);
    EXPECT_LT(inside[i], area);
    // The trunk foot (or the billboard's bottom middle).
    kmPnt3<float> foot;
    const kmPnt3<float>& p = trees[i]->GetPosition();
    m_camera.ProjectToScreen(kmPnt3<float>(p.x, p.y, p.z + 0.15f), foot);
    const int fx = static_cast<int>(foot.x * 800.f), fy = static_cast<int>(foot.y * 600.f);
    bool footDrawn = false;
    for (int dy = -2; dy <= 0; ++dy)
      for (int dx = -1; dx <= 1; ++dx) footDrawn |= Pixel(fx + dx, fy + dy) != kBackground;
    EXPECT_TRUE(footDrawn);
  }
  ctrl.ClearRenderLists();
  EXPECT_TRUE(ctrl.GetRenderList(0).empty());
}

TEST_F(TreeTest, ModelsAreSharedByPathSizeAndSeed) {
  std::filesystem::create_directories("Other");
  std::filesystem::copy_file("Trees/bush.spt", "Other/bush.spt");
  stCtrl ctrl(nullptr, krString("Trees/CompositeMap.tga"), nullptr);
  auto a = ctrl.CreateTree(krString("Trees/bush.spt"), 3.f, 1);
  auto b = ctrl.CreateTree(krString("TREES/Bush.SPT"), 3.f, 1);
  EXPECT_NE(a, b);
  EXPECT_EQ(a->GetInstanceData(), b->GetInstanceData());
  EXPECT_NE(a->GetRunTimeTree(), b->GetRunTimeTree());
  EXPECT_EQ(ctrl.GetModelCount(), 1u);
  EXPECT_EQ(ctrl.CreateTree(krString("Trees/bush.spt"), 3.f, 2)->GetIndex(), 1);
  EXPECT_EQ(ctrl.CreateTree(krString("Trees/bush.spt"), 4.f, 1)->GetIndex(), 2);
  // Same name in another folder: another model.
  EXPECT_EQ(ctrl.CreateTree(krString("Other/bush.spt"), 3.f, 1)->GetIndex(), 3);
  EXPECT_STREQ(stCtrl::MakeModelKey(krString("A\\B.spt"), 7, 2.5f).GetText(), "a/b.spt72.500000");
  // The sphere holds the box: radius half its diagonal.
  kmSphere sphere;
  a->GetBoundingSphere(&sphere);
  const f32* box = a->GetBoundingBox();
  const f32 d = std::sqrt((box[3] - box[0]) * (box[3] - box[0]) + (box[4] - box[1]) * (box[4] - box[1]) +
                          (box[5] - box[2]) * (box[5] - box[2]));
  EXPECT_NEAR(sphere.m_radius, d * 0.5f, 1e-4f);
}

TEST_F(TreeTest, WindMatricesAndPhaseRescale) {
  stCtrl ctrl(nullptr, krString("Trees/CompositeMap.tga"), nullptr);
  for (u32 i = 0; i < 4; ++i)
    for (int k = 0; k < 16; ++k) EXPECT_EQ(ctrl.GetWindMatrix(i).m[k], 0.f);
  ctrl.m_windStrength = 0.f;
  ctrl.SetTime(12345.f);
  for (u32 i = 0; i < 4; ++i)
    for (int k = 0; k < 16; ++k) EXPECT_EQ(ctrl.GetWindMatrix(i).m[k], (k % 5 == 0) ? 1.f : 0.f) << i << " " << k;

  stCtrl::ResetWind();
  ctrl.m_windStrength = 0.3f;
  ctrl.SetTime(4000.f);
  const kmMatrix4 before = ctrl.GetWindMatrix(1);
  EXPECT_NE(before.m[0], 1.f);
  // Doubling the strength at the same time halves the phases: the product
  // phase x strength, and with it the bend, holds.
  ctrl.m_windStrength = 0.6f;
  ctrl.SetTime(4000.f);
  const kmMatrix4 after = ctrl.GetWindMatrix(1);
  const f32 s = 0.6f * 35.f, k = 0.6f * 20.f;
  const f32 phase = 4.f * 0.3f / 0.6f;
  const f32 ax = std::sin(0.25f * phase * k) * s * 0.017453292f, ay = std::cos(0.15f * phase * k) * s * 0.017453292f;
  EXPECT_NEAR(after.m[0], std::cos(ay), 1e-5f);
  EXPECT_NEAR(after.m[5], std::cos(ax), 1e-5f);
  EXPECT_NEAR(after.m[9], -std::sin(ax), 1e-5f);
}

TEST_F(TreeTest, LightingReachesConstantsAndStates) {
  stCtrl ctrl(nullptr, krString("Trees/CompositeMap.tga"), nullptr);
  EXPECT_FLOAT_EQ(ctrl.GetAmbient()[0], 128.f / 255.f);
  ctrl.UpdateLighting(true);
  f32 c[12];
  ASSERT_EQ(Device()->GetVertexShaderConstantF(71, c, 3), D3D_OK);
  EXPECT_FLOAT_EQ(c[0], 0.707f);
  EXPECT_FLOAT_EQ(c[2], 0.707f);
  EXPECT_FLOAT_EQ(c[3], 1.f);
  EXPECT_FLOAT_EQ(c[4], 64.f / 255.f);  // ambient x 0.5
  EXPECT_FLOAT_EQ(c[8], 0.5f);          // diffuse x scale x 0.5
  EXPECT_EQ(Render(D3DRS_AMBIENT) & 0xFFFFFF, 0x404040u);
  EXPECT_EQ(Render(D3DRS_TEXTUREFACTOR) & 0xFFFFFF, 0xC0C0C0u);
  ctrl.SetLightScale(2.f);
  ASSERT_EQ(Device()->GetVertexShaderConstantF(73, c, 1), D3D_OK);
  EXPECT_FLOAT_EQ(c[0], 1.f);
}

// Nodes list their tree in the opaque and shadow-map phases only, and only
// when the cull saw them; models past the 64 lists are not listed.
TEST_F(TreeTest, NodesFillTheRenderLists) {
  stCtrl ctrl(nullptr, krString("Trees/CompositeMap.tga"), nullptr);
  sgSpeedTree node(&ctrl, krString("Trees/bush.spt"), 3.f, 1);
  EXPECT_EQ(node.GetTypeId(), 23);
  EXPECT_TRUE(node.IsKindOf(4));
  EXPECT_GT(node.GetLocalBoundingSphere().m_radius, 0.f);
  sgDrawContext context;
  node.SetVisible(true);
  for (u32 phase : {1u, 2u, 4u, 8u, 9u, 16u}) {
    context.m_phase = phase;
    node.Draw(context);
  }
  EXPECT_EQ(ctrl.GetRenderList(0).size(), 2u);
  node.SetVisible(false);
  context.m_phase = 1;
  node.Draw(context);
  EXPECT_EQ(ctrl.GetRenderList(0).size(), 2u);
  ctrl.ClearRenderLists();

  std::shared_ptr<stTree> last;
  for (i32 seed = 2; seed <= 65; ++seed) last = ctrl.CreateTree(krString("Trees/bush.spt"), 1.f, seed);
  EXPECT_EQ(last->GetIndex(), 64);
  ctrl.AddToRenderList(last.get());
  for (u32 i = 0; i < stCtrl::kRenderLists; ++i) EXPECT_TRUE(ctrl.GetRenderList(i).empty());
}

// Strips of fewer than three indices draw nothing instead of a count that
// wraps around; an empty frame draws nothing at all.
TEST_F(TreeTest, ShortStripsAndEmptyListsDrawNothing) {
  stCtrl ctrl(nullptr, krString("Trees/CompositeMap.tga"), nullptr);
  auto tree = ctrl.CreateTree(krString("Trees/conifer.spt"), 12.f, 1);
  LookFrom(kmPnt3<float>(0, -30, 6), kmPnt3<float>(0, 0, 5));
  BeginFrame();
  ctrl.Render(true, 0);
  EXPECT_TRUE(Calls().empty());

  stTreeInstanceData& data = *tree->GetInstanceData();
  ASSERT_FALSE(data.m_branchIndexCounts.empty());
  ASSERT_FALSE(data.m_frondIndexCounts.empty());
  for (u32 count : {0u, 1u, 2u}) {
    std::fill(data.m_branchIndexCounts.begin(), data.m_branchIndexCounts.end(), count);
    std::fill(data.m_frondIndexCounts.begin(), data.m_frondIndexCounts.end(), count);
    tree->BindBranches();
    tree->DrawBranches();
    tree->BindFronds();
    tree->DrawFronds();
  }
  EXPECT_TRUE(Calls().empty());
  // Pass 1 without shadows draws nothing either.
  tree->SetPosition(kmPnt3<float>(0, 0, 0));
  ctrl.AddToRenderList(tree.get());
  ctrl.Render(true, 1);
  EXPECT_TRUE(Calls().empty());
}

TEST_F(TreeTest, RefusedDescriptionsGiveAModelThatDrawsNothing) {
  TestSupport::WriteFile("Trees/broken.spt", "trunk length=3\nbranch count=3 wobble=1\n");
  stCtrl ctrl(nullptr, krString("Trees/CompositeMap.tga"), nullptr);
  auto tree = ctrl.CreateTree(krString("Trees/broken.spt"), 3.f, 1);
  auto missing = ctrl.CreateTree(krString("Trees/missing.spt"), 3.f, 1);
  EXPECT_FALSE(tree->IsComputed());
  EXPECT_EQ(missing->GetIndex(), 1);
  EXPECT_TRUE(LogHas("unknown setting 'wobble'"));
  LookFrom(kmPnt3<float>(0, -30, 6), kmPnt3<float>(0, 0, 5));
  BeginFrame();
  ctrl.AddToRenderList(tree.get());
  ctrl.AddToRenderList(missing.get());
  ctrl.Render(true, 0);
  EXPECT_TRUE(Calls().empty());
}

// With shadow sprites, the shadow pass draws each model's foliage as
// camera-facing quads in batches of at most 200, in place of its leaves.
TEST_F(TreeTest, ShadowSpritesComeInBatchesOf200) {
  std::vector<u32> mask(32 * 32, 0xFFFFFFFF);
  for (int i = 8 * 32; i < 24 * 32; ++i) mask[static_cast<size_t>(i)] = 0xFF103010;
  {
    // A 32 x 32 TGA: dark band on white.
    ASSERT_TRUE(WriteTga32("Trees/bush_SelfMap.tga", 32, 32, mask));
  }
  stShadowSettings settings;
  settings.m_mode = stSHADOW_SPRITES;
  settings.m_width = 64;
  settings.m_height = 64;
  stCtrl ctrl(nullptr, krString("Trees/CompositeMap.tga"), &settings);
  ASSERT_NE(ctrl.GetShadowSprites(), nullptr);
  auto model = ctrl.CreateTree(krString("Trees/bush.spt"), 3.f, 1);
  ASSERT_TRUE(model->GetSelfShadowTexture());
  const f32* foliage = model->GetFoliageBox();
  EXPECT_LT(foliage[0], foliage[3]);
  std::vector<std::shared_ptr<stTree>> trees;
  for (int i = 0; i < 450; ++i) {
    trees.push_back(ctrl.CreateTree(krString("Trees/bush.spt"), 3.f, 1));
    trees.back()->SetPosition(kmPnt3<float>(static_cast<f32>(i % 30) * 4.f, static_cast<f32>(i / 30) * 4.f, 0));
    ctrl.AddToRenderList(trees.back().get());
  }
  LookFrom(kmPnt3<float>(60, -60, 40), kmPnt3<float>(60, 30, 0));
  BeginFrame();
  ctrl.SetTime(1000.f);
  ctrl.Render(true, 1);
  std::vector<u32> lists;
  for (const plD3D9DrawCall& c : Calls())
    if (c.kind == plD3D9DrawCall::kPrimitive && c.type == D3DPT_TRIANGLELIST) lists.push_back(c.primitiveCount);
  EXPECT_EQ(lists, (std::vector<u32>{400, 400, 100}));
}

// The controller gives tree nodes the drawables' callbacks and its own cull:
// while the controller is hidden, the cull clears every tree's visible flag.
TEST_F(TreeTest, HiddenControllerCullsEveryTree) {
  sgActionCtrl actions(45);
  actions.FillCallbacks();
  actions.InheritCallbacks();
  stCtrl ctrl(&actions, krString("Trees/CompositeMap.tga"), nullptr);
  sgSpeedTree node(&ctrl, krString("Trees/bush.spt"), 3.f, 1);
  node.UpdateWorldMatrix();
  EXPECT_NE(actions.m_pRender->GetCallback(sgTYPE_SPEED_TREE), nullptr);
  kgCamera camera;
  camera.m_position = kmPnt3<float>(0, -30, 2);
  camera.m_target = kmPnt3<float>(0, 0, 1);
  camera.m_up = kmPnt3<float>(0, 0, 1);
  camera.m_fov = 1.f;
  camera.m_aspect = 1.f;
  camera.m_near = 1.f;
  camera.m_far = 500.f;
  kmFrustum view;
  camera.BuildFrustum(view);
  actions.m_pCull->SetViewVolume(view);
  actions.m_pCull->Visit(&node);
  EXPECT_TRUE(node.IsVisible());
  ctrl.m_bHidden = true;
  actions.m_pCull->Visit(&node);
  EXPECT_FALSE(node.IsVisible());
}

// On an adapter with pixel shader 1.1 the vertex programs do the work: the
// position goes to register 52, the leaf table from register 4 stops short
// of it, and leaf buffers are static.
class TreeProgramTest : public TreeTest {
 protected:
  void ConfigureMachine() override {
    for (plD3D9::DeviceTypeConfig& type : plD3D9::Machine().adapters[0].devices)
      type.caps.PixelShaderVersion = D3DPS_VERSION(1, 1);
  }
};

TEST_F(TreeProgramTest, PositionAndLeafTableGoToTheConstants) {
  stCtrl ctrl(nullptr, krString("Trees/CompositeMap.tga"), nullptr);
  ASSERT_TRUE(ctrl.GetBranchShader()->GetPass(0)->GetVertexShader());
  ASSERT_TRUE(ctrl.GetLeafShader()->GetPass(0)->GetVertexShader());
  auto tree = ctrl.CreateTree(krString("Trees/bush.spt"), 3.f, 1);
  const stTreeInstanceData& data = *tree->GetInstanceData();
  ASSERT_EQ(data.m_leafVertices.size(), 3u);
  for (const auto& buffer : data.m_leafVertices) EXPECT_FALSE(buffer->IsDynamic());
  EXPECT_EQ(data.m_leafCounts[0] * 6, data.m_leafVertices[0]->GetVertexCount());
  tree->SetPosition(kmPnt3<float>(3, 4, 5));
  tree->ApplyPosition();
  tree->BindLeaves();
  f32 c[4];
  ASSERT_EQ(Device()->GetVertexShaderConstantF(52, c, 1), D3D_OK);
  EXPECT_EQ(c[0], 3.f);
  EXPECT_EQ(c[1], 4.f);
  EXPECT_EQ(c[2], 5.f);
  EXPECT_EQ(c[3], 0.f);
  ASSERT_EQ(Device()->GetVertexShaderConstantF(4, c, 1), D3D_OK);
  EXPECT_NE(c[0] * c[0] + c[1] * c[1] + c[2] * c[2], 0.f);
  // The level range holds every level of detail: here at the lowest one.
  stCtrl::SetLodRange(0.f, 0.f);
  tree->ComputeLod();
  EXPECT_EQ(tree->GetRunTimeTree()->GetLodLevel(), 0.f);
  stCtrl::SetLodRange(1.f, 0.f);
}
