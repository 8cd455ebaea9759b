// The render engine over small scenes of recording drawables: what is
// drawn in which phase and order, culling, finding, collecting, picking and
// the walks that reach drawables' own operations.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Game/Profiler/proProfiler.h"
#include "Graph3D/Shader/shdShader.h"
#include "SceneGraph/sgActionCtrl.h"
#include "SceneGraph/sgGraphEngine.h"
#include "sgTestNodes.h"

// The engine draws the shaders whose mask holds the current phase: the
// shaders' phase bits are the draw context's.
static_assert(u32{shdPHASE_OPAQUE} == u32{sgPHASE_OPAQUE} && u32{shdPHASE_ALPHA} == u32{sgPHASE_ALPHA} &&
              u32{shdPHASE_ADDITIVE} == u32{sgPHASE_ADDITIVE});

using sgTest::DrawRecord;
using sgTest::Make;
using sgTest::RecordingDrawable;
using sgTest::SetBounds;
using sgTest::Translation;

namespace {

class sgGraphEngineTest : public ::testing::Test {
 protected:
  // Without a parent the drawable goes under the root. The translation is local, so below another
  // drawable z adds to the parent's. The bounding sphere has radius 1.
  RecordingDrawable* Drawable(sgNode* parent, const char* name, f32 z, i32 type = sgTYPE_MESH) {
    auto* d = Make<RecordingDrawable>(parent ? parent : engine.GetRoot(), name, &recorder, type);
    SetBounds(d, 1.f);
    d->SetLocalMatrix(Translation(0.f, 0.f, z));
    return d;
  }
  // The engine is built on this object's address, so it is declared first; members are destroyed
  // in reverse order, and it outlives the engine.
  sgActionCtrl actions{45};
  sgGraphEngine engine{&actions};
  sgTest::Recorder recorder;
  kmFrustum view = sgTest::ViewVolume();
  sgDrawContext context;
};

TEST_F(sgGraphEngineTest, EmptyGraphRendersNothingAndLeavesTheLastPhase) {
  EXPECT_EQ(engine.RenderDefault(context, nullptr), 0u);
  // The phases are stepped through even with nothing to draw, and the context keeps the last one
  // set.
  EXPECT_EQ(context.m_phase, sgPHASE_ADDITIVE);
}

TEST_F(sgGraphEngineTest, DefaultPhasesDrawNearToFarThenFarToNearThenNearToFar) {
  Drawable(nullptr, "far", -10.f);
  Drawable(nullptr, "near", -5.f);
  Drawable(nullptr, "tie1", -7.f);
  Drawable(nullptr, "tie2", -7.f);
  // Rendering relies on the visibility that culling leaves on the nodes, so a cull comes before it
  // here and in the tests below.
  engine.Cull(view, nullptr);
  // The answer counts the drawables listed, not the draws: 4 nodes in 3 phases make 12 records.
  EXPECT_EQ(engine.RenderDefault(context, nullptr), 4u);
  // The list is sorted once by distance. The middle phase walks it backwards, which also turns the
  // ties round: tie2 before tie1.
  const std::vector<DrawRecord> expected = {
      {"near", 1}, {"tie1", 1}, {"tie2", 1}, {"far", 1},   //
      {"far", 2},  {"tie2", 2}, {"tie1", 2}, {"near", 2},  //
      {"near", 4}, {"tie1", 4}, {"tie2", 4}, {"far", 4},
  };
  EXPECT_EQ(recorder.m_draws, expected);
}

// A render is timed under its own scope: the modifier pass, the render
// list's priorities and one walk per phase inside it.
TEST_F(sgGraphEngineTest, RenderIsTimedInItsScopes) {
  proProfiler::Init();
  proProfiler::Start();
  Drawable(nullptr, "one", -5.f);
  engine.Cull(view, nullptr);
  engine.RenderDefault(context, nullptr);
  // Compares names by text, since the engine's scopes use their own string pointers. A null parent
  // gives null.
  const auto find = [](proNode* parent, const char* name) -> proNode* {
    for (proNode* n = parent ? parent->m_pFirstChild : nullptr; n; n = n->m_pNextSibling)
      if (std::strcmp(n->m_pName, name) == 0) return n;
    return nullptr;
  };
  proNode* render = find(proBase::GetRoot(), "sgGraphEngine:Render");
  ASSERT_NE(render, nullptr);
  EXPECT_EQ(render->m_calls, 1);
  std::vector<std::string> inside;
  for (proNode* n = render->m_pFirstChild; n; n = n->m_pNextSibling) inside.push_back(n->m_pName);
  // The order of siblings depends on how the profiler links its nodes, so the names are sorted
  // before the comparison.
  std::sort(inside.begin(), inside.end());
  EXPECT_EQ(inside, (std::vector<std::string>{"ActionRender", "Modifier", "Priority"}));
  ASSERT_NE(find(render, "ActionRender"), nullptr);
  // The three phases enter a scope of the same name under the same parent, so they share one node
  // with 3 calls.
  EXPECT_EQ(find(render, "ActionRender")->m_calls, 3);
  // Back at the root, which shows that each scope opened by the render was closed again.
  EXPECT_EQ(proBase::GetCurrentNode(), proBase::GetRoot());
  proProfiler::Stop();
  proProfiler::Shutdown();
}

TEST_F(sgGraphEngineTest, HiddenCulledAndNonDrawingNodesAreNotDrawn) {
  auto* behind = Drawable(nullptr, "behind", 10.f);
  Drawable(behind, "child_of_behind", -22.f);  // world z -12, in view
  // At z -5 this one would be in view, so only the hidden flag keeps it and its child from being
  // drawn.
  auto* hidden = Drawable(nullptr, "hidden", -5.f);
  Drawable(hidden, "child_of_hidden", 0.f);
  // Neither this node nor the group below draws anything, but the walk still passes through them
  // to their children.
  auto* plain = Make<sgNode>(engine.GetRoot(), "plain");
  Drawable(plain, "under_plain", -3.f);
  auto* group = Make<sgGraphic>(engine.GetRoot(), "group");  // draws nothing itself
  Drawable(group, "under_group", -4.f);
  hidden->SetHidden(true);
  engine.Cull(view, nullptr);
  engine.RenderDefault(context, nullptr);
  std::vector<std::string> phase1;
  for (const DrawRecord& r : recorder.m_draws)
    if (r.m_phase == 1) phase1.push_back(r.m_name);
  // "behind" is out of view on its own, but its hierarchy sphere reaches its
  // child, so it is listed and draws (a derived class checks its in-view flag).
  EXPECT_EQ(phase1, (std::vector<std::string>{"under_plain", "under_group", "behind", "child_of_behind"}));

  // Out of the view volume as a whole: neither the node nor its child.
  recorder.m_draws.clear();
  // The child moves along to z 50 - 22 = 28, so nothing of the hierarchy sphere is left in view.
  behind->SetLocalMatrix(Translation(0.f, 0.f, 50.f));
  engine.Cull(view, nullptr);
  engine.RenderDefault(context, nullptr);
  for (const DrawRecord& r : recorder.m_draws) EXPECT_EQ(r.m_name.find("behind"), std::string::npos) << r.m_name;
}

// Target and listener are one object writing to one log, so the order of their calls against each
// other can be checked.
class RecordingTarget : public sgRenderTarget, public sgRenderListener {
 public:
  explicit RecordingTarget(std::vector<std::string>* log) : m_pLog(log) {}
  void BeginRender(bool colour, bool depth) override {
    // Each flag becomes a digit, colour first: "begin 10" clears colour and keeps depth.
    m_pLog->push_back("begin " + std::to_string(colour) + std::to_string(depth));
  }
  void EndRender() override { m_pLog->push_back("end"); }
  void PhaseBegin(i32 phase) override { m_pLog->push_back("phase begin " + std::to_string(phase)); }
  void PhaseEnd(i32 phase) override { m_pLog->push_back("phase end " + std::to_string(phase)); }

 private:
  std::vector<std::string>* m_pLog;
};

TEST_F(sgGraphEngineTest, RenderActionsWithTargetAndListener) {
  Drawable(nullptr, "d", -5.f);
  engine.Cull(view, nullptr);
  std::vector<std::string> log;
  auto target = std::make_shared<RecordingTarget>(&log);
  sgRenderActionList phases(1);
  phases[0].m_phase = sgPHASE_GLOW;
  phases[0].m_target = target;
  phases[0].m_clearDepth = false;
  // The listener is a plain pointer into the object that the shared pointer holds, so it stays
  // valid only as long as the target does.
  phases[0].m_pListener = target.get();
  EXPECT_EQ(engine.Render(context, phases, nullptr), 1u);
  // The target brackets the phase: it begins before the listener's first call and ends after its
  // last.
  EXPECT_EQ(log, (std::vector<std::string>{"begin 10", "phase begin 64", "phase end 64", "end"}));
  EXPECT_EQ(recorder.m_draws, (std::vector<DrawRecord>{{"d", 64}}));
  // Render runs the modifier walk first.
  EXPECT_EQ(recorder.m_calls, (std::vector<std::string>{"Modifiers d"}));
}

TEST_F(sgGraphEngineTest, ShadowPhasesDrawOnceNearestFirst) {
  Drawable(nullptr, "far", -9.f);
  Drawable(nullptr, "near", -2.f);
  engine.Cull(view, nullptr);
  EXPECT_EQ(engine.RenderShadowMap(context, nullptr), 2u);
  EXPECT_EQ(engine.RenderShadows(context, nullptr), 2u);
  // Both shadow phases walk the list from near to far, with no reversed pass for the second.
  EXPECT_EQ(recorder.m_draws, (std::vector<DrawRecord>{{"near", 8}, {"far", 8}, {"near", 16}, {"far", 16}}));
  EXPECT_TRUE(recorder.m_calls.empty());  // no modifier walk
}

TEST_F(sgGraphEngineTest, CullResetClearsTheWholeGraphWhateverTheStartNode) {
  auto* a = Drawable(nullptr, "a", -5.f);
  auto* b = Drawable(nullptr, "b", -6.f);
  engine.Cull(view, nullptr);
  // The first cull left both nodes visible. With the reset on, the next cull clears the flags of
  // the whole graph and then sets them again only from b downwards, so a stays unseen.
  engine.SetCullReset(true);
  engine.Cull(view, b);
  EXPECT_FALSE(a->IsVisible());
  EXPECT_TRUE(b->IsVisible());
  recorder.m_draws.clear();
  engine.RenderDefault(context, nullptr);
  EXPECT_EQ(recorder.m_draws.size(), 3u);  // b in three phases
}

TEST_F(sgGraphEngineTest, FindNodeAnswersTheLastMatchInWalkOrder) {
  EXPECT_EQ(engine.FindNode(krString("ROOT"), nullptr), engine.GetRoot());
  auto* left = Make<sgNode>(engine.GetRoot(), "left");
  auto* first = Make<sgNode>(left, "Wall");
  Make<sgNode>(first, "wall");  // inside a match: not searched
  auto* right = Make<sgNode>(engine.GetRoot(), "right");
  auto* second = Make<sgNode>(right, "WALL");
  // A match ends the search below that node but not beside it, so the walk goes on to the right
  // branch and the later match replaces the earlier one.
  EXPECT_EQ(engine.FindNode(krString("wall"), nullptr), second);
  EXPECT_EQ(engine.FindNode(krString("wall"), left), first);
  EXPECT_EQ(engine.FindNode(krString("gate"), nullptr), nullptr);
  // An empty name finds an unnamed node, not the previous search's.
  auto* unnamed = Make<sgNode>(engine.GetRoot(), "");
  EXPECT_EQ(engine.FindNode(krString(""), nullptr), unnamed);
}

TEST_F(sgGraphEngineTest, CollectNodesAppendsExactTypesOnly) {
  auto* g = Make<sgGraphic>(engine.GetRoot(), "graphic");
  Drawable(g, "mesh", 0.f);
  Drawable(nullptr, "mesh2", 0.f);
  sgNodeVector out;
  // An entry put in beforehand shows that collecting appends and does not clear the vector.
  out.push_back(engine.GetRoot());
  engine.CollectNodes(sgTYPE_GRAPHIC, &out, nullptr);
  // The meshes are drawables too, but their type id differs, so they are not collected here.
  EXPECT_EQ(out, (sgNodeVector{engine.GetRoot(), g}));
  engine.CollectNodes(sgTYPE_MESH, &out, nullptr);
  // The root, the graphic and the two meshes.
  EXPECT_EQ(out.size(), 4u);
}

// A mesh-like hit test: a hit when the line crosses the node's own sphere.
bool SphereHit(sgNode* node, const sgPickRay& ray, u8* flags, sgAction* action) {
  // The drawable's own callback gets a separate flag, so nothing it writes there reaches the
  // caller's. Its false answer prunes the node and what lies below it.
  u8 own = 0;
  if (!sgGraphic::PickCallback(node, ray, &own, action)) return false;
  const kmSphere& s = static_cast<sgGraphic*>(node)->GetWorldBoundingSphere();
  const kmPnt3<float> c(s.m_center.x - ray.m_origin.x, s.m_center.y - ray.m_origin.y, s.m_center.z - ray.m_origin.z);
  const kmPnt3<float>& d = ray.m_direction;
  // Finds the point of the line closest to the centre. Dividing by the squared length lets the
  // direction have any length but zero. For a ray from the origin along -z and a centre at z -8, t
  // is 8 and off is zero, a hit; a centre at (10, 0, -3) leaves off 10 long, a miss for radius 1.
  const f32 t = (c.x * d.x + c.y * d.y + c.z * d.z) / (d.x * d.x + d.y * d.y + d.z * d.z);
  const kmPnt3<float> off(c.x - t * d.x, c.y - t * d.y, c.z - t * d.z);
  if (off.Length() < s.m_radius) *flags = sgPICK_HIT;
  // A miss answers true as well, so the children are still tested.
  return true;
}

TEST_F(sgGraphEngineTest, PickAnswersTheNearestHitOrNull) {
  actions.m_pPick->SetCallback(sgTYPE_MESH, &SphereHit);
  Drawable(nullptr, "far", -20.f);
  auto* nearOne = Drawable(nullptr, "near", -8.f);
  auto* aside = Drawable(nullptr, "aside", -3.f);
  aside->SetLocalMatrix(Translation(10.f, 0.f, -3.f));
  engine.Cull(view, nullptr);
  kgCamera camera = sgTest::LookDownNegativeZ();
  // (50, 50) is the middle of the 100 by 100 viewport, so the ray runs along the camera's view
  // axis.
  const f32 centre[2] = {50.f, 50.f}, viewport[4] = {0.f, 0.f, 100.f, 100.f};
  kgRay ray;
  camera.GetPickRay(centre, viewport, ray);
  EXPECT_EQ(engine.Pick({ray.m_origin, ray.m_direction}, nullptr), nearOne);
  // "far" and "near" are both crossed and listed; the nearer one is the answer although it was
  // made later. "aside" is missed.
  EXPECT_EQ(actions.m_pPick->GetHits().size(), 2u);
  // This ray runs 50 units above the drawables. The empty list afterwards shows that each pick
  // starts without the hits of the one before.
  EXPECT_EQ(engine.Pick({kmPnt3<float>(0.f, 50.f, 0.f), kmPnt3<float>(1.f, 0.f, 0.f)}, nullptr), nullptr);
  EXPECT_TRUE(actions.m_pPick->GetHits().empty());
  // A drawable's bounds alone never make a hit.
  actions.m_pPick->SetCallback(sgTYPE_MESH, nullptr);
  actions.Inherit(sgTYPE_MESH, sgTYPE_GRAPHIC);
  EXPECT_EQ(engine.Pick({ray.m_origin, ray.m_direction}, nullptr), nullptr);
}

TEST_F(sgGraphEngineTest, AnimateAdvanceAndUpdateReachTheirDrawables) {
  auto* actor = Drawable(nullptr, "actor", -5.f, sgTYPE_ACTOR);
  Drawable(actor, "limb", -1.f);
  auto* hiddenActor = Drawable(nullptr, "hidden_actor", -5.f, sgTYPE_ACTOR);
  Drawable(hiddenActor, "hidden_limb", -1.f);
  hiddenActor->SetHidden(true);
  engine.Cull(view, nullptr);
  EXPECT_TRUE(actor->IsVisible());
  engine.Animate(nullptr);
  // The limb is a mesh, which has no animate callback, and the hidden actor was not marked visible
  // by the cull.
  EXPECT_EQ(recorder.m_calls, (std::vector<std::string>{"Animate actor"}));
  recorder.m_calls.clear();
  engine.Advance(7, actor);
  // Advance covers the subtree of its start node, whatever the type, and passes the 7 on to each
  // drawable.
  EXPECT_EQ(recorder.m_calls, (std::vector<std::string>{"Advance 7 actor", "Advance 7 limb"}));
  recorder.m_calls.clear();
  engine.Update(nullptr);  // shown or not
  // Both actors and both limbs, the hidden pair included.
  EXPECT_EQ(recorder.m_calls.size(), 4u);
}

TEST_F(sgGraphEngineTest, NameIndexAndLightWalksOverTheGraph) {
  Make<sgNode>(engine.GetRoot(), "gate");
  sgNameIndex index;
  engine.BuildNameIndex(&index, nullptr);
  EXPECT_EQ(index.GetCount(), 2u);  // ROOT and gate
  engine.AssignLights(nullptr);
  EXPECT_TRUE(engine.GetLights().empty());
  // Nothing is checked after these two calls: with neither a LOD nor a light in the graph, the
  // walks only have to pass over plain nodes.
  engine.SelectLod(kmPnt3<float>(), 10.f, nullptr);
  engine.ClearLights(nullptr);
}

}  // namespace
