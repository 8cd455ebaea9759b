// Drawables: bounds that follow the world matrix, cull and hide flags,
// visibility tracks, the draw protocol's sources, debug drawing, picking by
// bounds and the statistics entries.
#include <gtest/gtest.h>

#include "SceneGraph/sgActionCtrl.h"
#include "SceneGraph/sgGraphEngine.h"
#include "SceneGraph/sgStatsDisplay.h"
#include "TestSupport.h"
#include "sgTestNodes.h"

using sgTest::Make;
using sgTest::RecordingDrawable;
using sgTest::SetBounds;
using sgTest::Translation;

namespace {

class sgGraphicTest : public ::testing::Test {
 protected:
  sgActionCtrl actions{45};
  sgGraphEngine engine{&actions};
  sgTest::Recorder recorder;
  kmFrustum view = sgTest::ViewVolume();
};

TEST_F(sgGraphicTest, NewDrawableIsInvisibleUntilCulledAndUnboundedIsAlwaysInView) {
  auto* g = Make<RecordingDrawable>(engine.GetRoot(), "g", &recorder);
  g->SetLocalMatrix(Translation(0.f, 0.f, 5000.f));  // behind the eye, beyond far
  EXPECT_FALSE(g->IsVisible());
  engine.Cull(view, nullptr);
  EXPECT_TRUE(g->IsVisible());
  EXPECT_TRUE(g->IsInView());
}

TEST_F(sgGraphicTest, CullSetsOwnAndHierarchyFlagsFromTheSpheres) {
  auto* parent = Make<RecordingDrawable>(engine.GetRoot(), "parent", &recorder);
  SetBounds(parent, 1.f);
  parent->SetLocalMatrix(Translation(0.f, 0.f, 50.f));  // behind the eye
  auto* child = Make<RecordingDrawable>(parent, "child", &recorder);
  SetBounds(child, 1.f);
  child->SetLocalMatrix(Translation(0.f, 0.f, -100.f));  // world z -50: in front
  engine.Cull(view, nullptr);
  EXPECT_TRUE(parent->IsVisible());  // its hierarchy sphere reaches the child
  EXPECT_FALSE(parent->IsInView());
  EXPECT_TRUE(child->IsVisible());
  EXPECT_TRUE(child->IsInView());

  // The child moves away: the parent's hierarchy sphere follows after the
  // bounds pass, and the next cull drops both.
  child->SetLocalMatrix(Translation(0.f, 0.f, 100.f));
  engine.UpdateBounds(nullptr);
  const kmSphere& h = parent->GetHierarchyBoundingSphere();
  EXPECT_GT(h.m_center.z, 50.f);
  engine.Cull(view, nullptr);
  EXPECT_FALSE(parent->IsVisible());
}

TEST_F(sgGraphicTest, HiddenParentIsCulledOutAndItsChildrenKeepTheirFlagsUntilReset) {
  auto* parent = Make<RecordingDrawable>(engine.GetRoot(), "parent", &recorder, sgTYPE_GROUP);
  auto* child = Make<RecordingDrawable>(parent, "child", &recorder);
  engine.Cull(view, nullptr);
  ASSERT_TRUE(child->IsVisible());
  parent->SetHidden(true);
  engine.Cull(view, nullptr);
  EXPECT_FALSE(parent->IsVisible());
  EXPECT_TRUE(child->IsVisible());  // not walked
  EXPECT_FALSE(child->AreAncestorsVisible());
  // The cull reset walks the part that was visible in the last cull only:
  // the hidden parent is not visible, so its child keeps its flag.
  engine.SetCullReset(true);
  engine.Cull(view, nullptr);
  EXPECT_TRUE(child->IsVisible());
  parent->SetHidden(false);
  engine.Cull(view, nullptr);
  engine.SetCullReset(true);
  parent->SetHidden(true);
  engine.Cull(view, nullptr);
  EXPECT_FALSE(child->IsVisible());
  EXPECT_FALSE(child->IsInView());
}

TEST_F(sgGraphicTest, VisibilityTrackHidesAtHalfAndShowsAbove) {
  auto* g = Make<RecordingDrawable>(engine.GetRoot(), "g", &recorder);
  auto track = sgTest::VisibilitySteps({0.5f, 0.51f, 0.f, 1.f});
  g->SetTrack(track);
  EXPECT_EQ(g->GetTrack(), nullptr);  // not a transform track
  const bool hidden[] = {true, false, true, false};
  for (int frame = 0; frame < 4; ++frame) {
    track->SetFrame(static_cast<f32>(frame) + 0.5f);
    track->Update(false);
    g->ApplyTrack();
    EXPECT_EQ(g->IsHiddenByTrack(), hidden[frame]) << "value " << track->GetValue();
  }
  // Released while hiding: hidden until the next ApplyTrack finds no track.
  track->SetFrame(2.5f);
  track->Update(false);
  g->ReleaseTrack();
  EXPECT_TRUE(g->IsHiddenByTrack());
  EXPECT_EQ(track.use_count(), 1);
  g->ApplyTrack();
  EXPECT_FALSE(g->IsHiddenByTrack());
}

TEST_F(sgGraphicTest, DrawHandsTheNodeAndItsShadowFlagsToTheSources) {
  auto* g = Make<RecordingDrawable>(engine.GetRoot(), "g", &recorder);
  g->SetCastShadow(false);
  sgDrawContext context;
  context.SetSourceCount(5);
  auto shadow = std::make_shared<sgShadowMapSource>();
  auto current = std::make_shared<dispCurrentObjectPlugin>();
  EXPECT_TRUE(context.SetSource(shadow));
  EXPECT_TRUE(context.SetSource(current));
  EXPECT_EQ(context.GetSource(7), nullptr);
  g->Draw(context);
  EXPECT_EQ(current->GetObject(), g);
  EXPECT_FALSE(shadow->GetCastShadow());
  EXPECT_TRUE(shadow->GetReceiveShadow());

  sgDrawContext small;
  small.SetSourceCount(2);
  TestSupport::LogCapture log({krLOG_ASSERT});
  EXPECT_FALSE(small.SetSource(current));
  EXPECT_EQ(small.GetSource(3), nullptr);
  g->Draw(small);  // no current-object source: nothing to record, no fault
}

class RecordingDebugDrawer : public sgDebugDrawer {
 public:
  void DrawBoundingSphere(const kmSphere& s, u32 argb) override { m_items.push_back({argb, s.m_radius}); }
  void DrawBox(const kmMatrix4&, const kmPnt3<float>&, const kmPnt3<float>& boxMax, u32 argb) override {
    m_items.push_back({argb, boxMax.x});
  }
  std::vector<std::pair<u32, f32>> m_items;
};

TEST_F(sgGraphicTest, DebugDrawingOnlyInPhaseOneAndBoxesOnlyForMeshes) {
  auto* mesh = Make<RecordingDrawable>(engine.GetRoot(), "mesh", &recorder);
  SetBounds(mesh, 2.f);
  mesh->SetLocalBox(kmPnt3<float>(-1.f, -1.f, -1.f), kmPnt3<float>(3.f, 1.f, 1.f));
  auto* group = Make<RecordingDrawable>(engine.GetRoot(), "group", &recorder, sgTYPE_GROUP);
  SetBounds(group, 1.f);
  engine.Cull(view, nullptr);
  RecordingDebugDrawer drawer;
  sgDebugDrawContext context;
  context.m_pDrawer = &drawer;
  context.m_drawOwnSpheres = context.m_drawHierarchySpheres = context.m_drawMeshBoxes = true;
  context.m_phase = sgPHASE_ALPHA;
  actions.m_pDebugDraw->SetPointer(&context);
  sgPreOrderTraversal().Run(actions.m_pDebugDraw, engine.GetRoot());
  EXPECT_TRUE(drawer.m_items.empty());
  context.m_phase = sgPHASE_OPAQUE;
  sgPreOrderTraversal().Run(actions.m_pDebugDraw, engine.GetRoot());
  const std::vector<std::pair<u32, f32>> expected = {
      {0xFF202080u, 2.f}, {0xFFC02020u, 2.f}, {0xFF208020u, 3.f}, {0xFF202080u, 1.f}, {0xFFC02020u, 1.f}};
  ASSERT_EQ(drawer.m_items.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(drawer.m_items[i].first, expected[i].first) << i;
    EXPECT_NEAR(drawer.m_items[i].second, expected[i].second, 1e-4f) << i;
  }
}

// The drawable's own pick test only says whether to search the subtree; it
// tests the whole line, behind its point too.
TEST_F(sgGraphicTest, PickByBoundsTestsTheWholeLine) {
  auto* g = Make<RecordingDrawable>(engine.GetRoot(), "g", &recorder);
  SetBounds(g, 1.f);
  g->SetLocalMatrix(Translation(0.f, 0.f, 10.f));
  u8 flags = 0;
  const sgPickRay behind{kmPnt3<float>(0.f, 0.f, 0.f), kmPnt3<float>(0.f, 0.f, -1.f)};
  EXPECT_FALSE(sgGraphic::PickCallback(g, behind, &flags, nullptr));  // not culled yet
  EXPECT_EQ(flags, 0);
  g->SetVisible(true);
  EXPECT_TRUE(sgGraphic::PickCallback(g, behind, &flags, nullptr));
  EXPECT_EQ(flags, sgPICK_BOUNDS);
  flags = 0;
  const sgPickRay beside{kmPnt3<float>(5.f, 0.f, 0.f), kmPnt3<float>(0.f, 0.f, -1.f)};
  EXPECT_FALSE(sgGraphic::PickCallback(g, beside, &flags, nullptr));
  EXPECT_EQ(flags, 0);
}

TEST_F(sgGraphicTest, StatisticsEntriesOfAShownDrawable) {
  auto* g = Make<RecordingDrawable>(engine.GetRoot(), "g", &recorder, sgTYPE_GRAPHIC);
  Make<sgNode>(g, "leaf");
  engine.Cull(view, nullptr);
  engine.RefreshStatistics();
  const auto& entries = engine.GetStatistics()->GetEntries();
  // ROOT: node and matrix; g: node, matrix, graphic; leaf: node and matrix.
  ASSERT_EQ(entries.size(), 7u);
  EXPECT_STREQ(entries[0]->m_label.GetText(), "ROOT");
  EXPECT_STREQ(entries[0]->m_text.GetText(), "Class : sgRoot\nNbChild : 1\nFather : <None>\n");
  EXPECT_STREQ(entries[2]->m_label.GetText(), "g");
  EXPECT_STREQ(entries[2]->m_text.GetText(), "Class : sgGraphic\nNbChild : 1\nFather : ROOT\n");
  EXPECT_STREQ(entries[2]->m_icon.GetText(), "data/texture/node.ico");
  EXPECT_STREQ(entries[3]->m_label.GetText(), "Matrix");
  EXPECT_EQ(std::string(entries[3]->m_text.GetText()).rfind("Local Matrix : \n", 0), 0u);
  EXPECT_STREQ(entries[4]->m_label.GetText(), "Graphic");
  EXPECT_STREQ(entries[4]->m_icon.GetText(), "data/texture/graphic.ico");
  EXPECT_STREQ(entries[4]->m_text.GetText(), "Hidden: 0\nShadow:\n\tCast:1\n\tReceive:1");
  EXPECT_STREQ(entries[5]->m_text.GetText(), "Class : sgNode\nNbChild : 0\nFather : g\n");
}

}  // namespace
