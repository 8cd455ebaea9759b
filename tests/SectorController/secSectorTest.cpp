/*
 * Exercises the sector quadtree that is laid over the terrain, together with the scene graph it
 * hangs in. The fixture brings up the terrain before the sector controller and takes them down in
 * reverse, and most checks go through the graph module that the controller hands out. Objects are
 * filed by their bounds, which sets their parent node, the object counts up to the root and the
 * hidden flags that culling relies on. A change of terrain size reaches the tree through the
 * rebuild message, and a named scene is loaded only at the next process step.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Core/krFileZipDir.h"
#include "Core/krMem.h"
#include "Core/krStreamBin.h"
#include "FrameworkBase/tbmDialogResources.h"
#include "FrameworkBase/tbmTabManager.h"
#include "Graph3D/LowLevel/kgCamera.h"
#include "SceneGraph/sgGraphEngine.h"
#include "SceneImport/siGraph.h"
#include "SectorController/secCarpetModule.h"
#include "SectorController/secGraphQuadTree.h"
#include "SectorController/secSectorController.h"
#include "TERRAINCONTROLLER/tcTerrainController.h"
#include "TestSupport.h"
#include "User32/plComDlg32.h"
#include "User32/plUser32.h"
#include "User32/plUser32Dialog.h"

namespace {

// Shared by all placed objects and emptied in SetUp, so names from one test do not leak into the
// next.
std::vector<std::string> g_drawn;

// A placed object: a drawable with a bounding sphere that records its draws.
class Placed : public sgGraphic {
 public:
  bool IsDrawable() const override { return true; }
  // Only the opaque phase is recorded, so an object that is visited in several phases appears
  // once. The view test keeps out objects that are visited but lie outside the volume.
  void Draw(sgDrawContext& context) override {
    sgGraphic::Draw(context);
    if (IsInView() && context.m_phase == sgPHASE_OPAQUE) g_drawn.push_back(GetName().GetText());
  }
};

// The matrix update has to follow the position, since objects are filed by where they stand in the
// world. The caller gets a bare pointer: a tree reset deletes what is filed in it, while an object
// that is detached again must be deleted by the test.
Placed* MakePlaced(const char* name, f32 x, f32 y, f32 radius) {
  Placed* p = KR_NEW(krMEMCAT_GRAPH, Placed);
  p->SetName(krString(name));
  p->SetLocalBoundingSphere(kmSphere(kmPnt3<f32>(), radius));
  p->SetLocalPosition(kmPnt3<f32>(x, y, 4096.f));
  p->UpdateWorldMatrix();
  return p;
}

class SectorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_drawn.clear();
    m_terrain.m_vIgnite("");
    m_sectors.m_vIgnite("");
    m_graph = m_sectors.GetGraphModule();
    ASSERT_NE(m_graph, nullptr);
    ASSERT_EQ(GetSecGraphModule(), m_graph);
  }
  void TearDown() override {
    m_sectors.m_vKill();
    m_terrain.m_vKill();
  }
  // Each leaf overwrites the width, so the caller ends up with that of the last leaf visited. The
  // result speaks for one leaf and does not prove that all are equal.
  u32 CountLeaves(secGraphQuadTree* node, f32* width) {
    if (node->IsLeaf()) {
      *width = node->GetRect().maxX - node->GetRect().minX;
      return 1;
    }
    u32 n = 0;
    for (secGraphQuadTree* c : node->GetChildren()) n += CountLeaves(c, width);
    return n;
  }

  // Declared before the sector controller, so the terrain is also destroyed after it.
  tcTerrainController m_terrain;
  secSectorController m_sectors;
  secGraphModule* m_graph = nullptr;
};

TEST_F(SectorTest, DepthAndLeavesFollowTheTerrainSize) {
  struct Case {
    u32 samples;
    i32 depth;
    u32 leaves;
    f32 width;
  };
  // The leaf count is 4 to the power of the depth: 256 for 4 and 64 for 3. The widths fit a map of
  // 800 units per sample with a margin of 3200 on each side: 192 samples give 153600 + 6400 =
  // 160000, and 160000 / 16 = 10000.
  for (const Case& c : {Case{192, 4, 256, 10000.f}, Case{64, 3, 64, 7200.f}, Case{128, 4, 256, 6800.f}}) {
    m_terrain.ResetTerrainSize(c.samples);
    // Resizing the terrain does not by itself give this test a new tree; the message does. The
    // root is fetched again afterwards because the old one may be gone.
    m_sectors.m_vOnMessage(secGraphModule::kRebuildMessage, 0, 0);
    secGraphQuadTree* root = m_graph->GetQuadTree();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->GetDepth(), c.depth) << c.samples;
    f32 width = 0.f;
    EXPECT_EQ(CountLeaves(root, &width), c.leaves);
    EXPECT_EQ(width, c.width);
    EXPECT_EQ(m_sectors.GetLeafCount(), c.leaves);
    EXPECT_TRUE(root->IsHidden());
    // Every leaf is found again by the key of its lower corner.
    const secGraphQuadTree* leaf = root;
    while (!leaf->IsLeaf()) leaf = leaf->GetChildren()[3];
    // Neighbouring leaves share their edges, so the lower corner checks that a point on an edge is
    // assigned to the leaf that begins there.
    const kmPnt3<f32> corner(leaf->GetRect().minX, leaf->GetRect().minY, 0.f);
    EXPECT_EQ(m_sectors.FindLeaf(m_sectors.SectorKeyAt(corner)), leaf);
  }
  // Positions below zero are not clamped: (-1, -1) gives a negative key, minus the Y extent minus
  // 1.
  EXPECT_EQ(m_sectors.SectorKeyAt(kmPnt3<f32>(-1.f, -1.f, 0.f)), static_cast<i32>(m_graph->GetExtentY() * -1.f - 1.f));
  // This is the lowest corner of the tree, whose key already belongs to a leaf, so the
  // registration is refused.
  EXPECT_FALSE(m_sectors.RegisterLeaf(m_sectors.SectorKeyAt(kmPnt3<f32>(-3200.f, -3200.f, 0.f)), nullptr));
  // Other messages leave the tree alone.
  secGraphQuadTree* before = m_graph->GetQuadTree();
  m_sectors.m_vOnMessage(0x20002, 0, 0);
  EXPECT_EQ(m_graph->GetQuadTree(), before);
}

TEST_F(SectorTest, InsertKeepsCountsAndHiddenFlags) {
  secGraphQuadTree* root = m_graph->GetQuadTree();
  // Default map: the root spans -3200 .. 156800, its children split at 76800.
  Placed* straddling = MakePlaced("straddling", 76800.f, 1000.f, 50.f);
  // The sphere reaches from 76750 to 76850 in x and crosses the split at 76800. No child can hold
  // it whole, so it stays at the root.
  ASSERT_TRUE(m_graph->InsertInQuadTree(straddling));
  EXPECT_EQ(straddling->GetParent(), root);
  EXPECT_EQ(root->GetObjectCount(), 1);
  EXPECT_FALSE(root->IsHidden());
  EXPECT_EQ(root->GetChildren()[0]->GetObjectCount(), 0);

  // The sphere reaches down to -3300, past the root's edge at -3200. The insertion fails and must
  // leave the existing parent alone.
  Placed* outside = MakePlaced("outside", -3100.f, 0.f, 200.f);
  sgRoot* sceneRoot = m_graph->GetSceneRoot();
  outside->SetParent(sceneRoot);
  EXPECT_FALSE(m_graph->InsertInQuadTree(outside));
  EXPECT_EQ(outside->GetParent(), sceneRoot);

  Placed* mover = MakePlaced("mover", 1000.f, 1000.f, 10.f);
  ASSERT_TRUE(m_graph->InsertInQuadTree(mover));
  auto* oldLeaf = static_cast<secGraphQuadTree*>(mover->GetParent());
  ASSERT_TRUE(oldLeaf->IsLeaf());
  EXPECT_EQ(oldLeaf->GetObjectCount(), 1);
  // A node counts the objects of its whole subtree: the straddling one filed here and the mover in
  // a leaf far below.
  EXPECT_EQ(root->GetObjectCount(), 2);
  ASSERT_TRUE(m_graph->InsertInQuadTree(mover));  // again: nothing changes
  EXPECT_EQ(oldLeaf->GetObjectCount(), 1);
  EXPECT_EQ(root->GetObjectCount(), 2);

  // Moving an object does not refile it; it must be inserted again. That takes it out of the old
  // leaf, which becomes empty and hidden, and adds it to the new one, so the root's total stays at
  // 2.
  mover->SetLocalPosition(kmPnt3<f32>(150000.f, 150000.f, 4096.f));
  mover->UpdateWorldMatrix();
  ASSERT_TRUE(m_graph->InsertInQuadTree(mover));
  auto* newLeaf = static_cast<secGraphQuadTree*>(mover->GetParent());
  EXPECT_NE(newLeaf, oldLeaf);
  EXPECT_EQ(oldLeaf->GetObjectCount(), 0);
  EXPECT_TRUE(oldLeaf->IsHidden());
  EXPECT_FALSE(newLeaf->IsHidden());
  EXPECT_EQ(root->GetObjectCount(), 2);

  // By rectangle: hung, but no count or hidden flag changes.
  Placed* flock = MakePlaced("flock", 0.f, 0.f, 0.f);
  // The rectangle decides the place, not the object's own position. Leaves are 10000 wide from
  // -3200 on, so 20000 to 20010 falls inside the one from 16800 to 26800.
  ASSERT_TRUE(m_graph->InsertInQuadTreeRect(flock, {20000.f, 20000.f, 20010.f, 20010.f}));
  auto* flockLeaf = static_cast<secGraphQuadTree*>(flock->GetParent());
  EXPECT_TRUE(flockLeaf->IsLeaf());
  EXPECT_EQ(flockLeaf->GetObjectCount(), 0);
  EXPECT_TRUE(flockLeaf->IsHidden());
  EXPECT_FALSE(m_graph->InsertInQuadTreeRect(flock, {-4000.f, 0.f, 10.f, 10.f}));

  // A reset deletes the tree with its objects and keeps other scene nodes.
  m_graph->m_vReset();
  // The pointers to the straddling object, the mover and the flock dangle after the reset; only
  // this one may still be used.
  EXPECT_EQ(outside->GetParent(), sceneRoot);
  EXPECT_EQ(m_graph->GetQuadTree()->GetObjectCount(), 0);
  EXPECT_EQ(m_sectors.GetLeafCount(), 256u);
}

TEST_F(SectorTest, PlacedObjectsInViewAreDrawnAndEmptySectorsCulled) {
  ASSERT_TRUE(m_graph->InsertInQuadTree(MakePlaced("near", 5000.f, 5000.f, 100.f)));
  ASSERT_TRUE(m_graph->InsertInQuadTree(MakePlaced("far", 150000.f, 150000.f, 100.f)));
  // Nothing draws before a view volume is given.
  m_sectors.m_vRender();
  EXPECT_TRUE(g_drawn.empty());

  kgCamera camera;
  // The camera looks straight down with a 90 degree field of view. At the objects' height of 4096
  // it is 15904 away and sees as far to each side, so x from -10904 to 20904: "near" at 5000 is
  // inside, "far" at 150000 is not.
  camera.m_position = kmPnt3<f32>(5000.f, 5000.f, 20000.f);
  camera.m_target = kmPnt3<f32>(5000.f, 5000.f, 0.f);
  // The view runs along z, so the up vector must be another axis.
  camera.m_up = kmPnt3<f32>(0.f, 1.f, 0.f);
  camera.m_fov = 1.5707964f;
  camera.m_aspect = 1.f;
  camera.m_near = 1.f;
  camera.m_far = 100000.f;
  kmFrustum volume;
  camera.BuildFrustum(volume);
  // The volume is passed by address and has to stay alive through the render that follows.
  m_graph->SetCullingVolume(&volume);
  m_sectors.m_vRender();
  EXPECT_EQ(g_drawn, std::vector<std::string>{"near"});
  // The empty leaves are hidden, so culling never reaches inside them.
  const secGraphQuadTree* root = m_graph->GetQuadTree();
  u32 hiddenLeaves = 0;
  std::vector<const secGraphQuadTree*> stack{root};
  while (!stack.empty()) {
    const secGraphQuadTree* n = stack.back();
    stack.pop_back();
    if (n->IsLeaf()) hiddenLeaves += n->IsHidden() ? 1 : 0;
    for (const secGraphQuadTree* c : n->GetChildren()) stack.push_back(c);
  }
  // The two objects each fit into a leaf of their own, so 256 - 2 leaves stay hidden.
  EXPECT_EQ(hiddenLeaves, 254u);
}

// Only the carpet module keeps an entry; it comes back through the archive.
TEST_F(SectorTest, SavesTheCarpetEntryOnly) {
  secCarpetLayer* roads = GetSecCarpetModule()->GetLayer(3);
  const u32 key = roads->AddRoadSegment(nullptr, kmPnt2<f32>(2000.f, 2000.f), kmPnt2<f32>(5000.f, 2000.f), 200.f);
  TestSupport::TempFolder folder;
  const std::string path = folder / "level.zip";
  {
    krFileZipDir archive;
    ASSERT_TRUE(archive.Open(path.c_str(), "wb"));
    EXPECT_TRUE(m_sectors.m_bSaveSituation(&archive));
    archive.Close();
  }
  // Modules without data are only counted in the report; they do not make the save fail.
  EXPECT_EQ(m_sectors.GetSaveReport().m_entriesWritten, 1u);
  EXPECT_EQ(m_sectors.GetSaveReport().m_modulesWithoutData, 2u);
  // Clearing the roads first proves that what is found after loading came from the archive. The
  // polygon must return under its old key.
  m_sectors.m_vReset();
  EXPECT_EQ(roads->FindPolygon(key), nullptr);
  krFileZipDir archive;
  ASSERT_TRUE(archive.Open(path.c_str(), "rb"));
  EXPECT_TRUE(m_sectors.m_bLoadSituation(&archive));
  archive.Close();
  ASSERT_NE(roads->FindPolygon(key), nullptr);
  EXPECT_GT(roads->FindPolygon(key)->GetTriangleCount(), 0u);
}

}  // namespace

namespace {

// A scene of a dummy holding a target, written as the exporter writes one.
void WriteMarkerScene(const std::string& path) {
  // Builds the smallest scene that shows nesting and placement: the target hangs below the dummy,
  // and element 12 of the local matrix is the x translation that the loading test reads back.
  siGraph graph;
  graph.ResetToEmptyRoot();
  siNode* marker = graph.GetRoot()->AddChild();
  marker->m_kind = 24;
  marker->m_name = "Marker";
  marker->m_local.m[12] = 1600.f;
  siNode* aim = marker->AddChild();
  aim->m_kind = 7;
  aim->m_name = "Aim";
  krStreamBin out;
  out.SetSerializeMode(krSERIALIZE_SAVE);
  // A fatal assertion only leaves this helper; the calling test would carry on without the file.
  ASSERT_TRUE(graph.Serialize(&out, true));
  // The length is passed explicitly because the binary data may contain zero bytes.
  TestSupport::WriteFile(path, std::string(reinterpret_cast<const char*>(out.GetData()), out.GetSize()));
}

}  // namespace

// A scene named for loading is built under the scene root at the next
// process step and stays there through a reset; a scene that cannot be read
// leaves the graph as it was.
TEST_F(SectorTest, ANamedSceneIsBuiltUnderTheSceneRootAtTheNextProcess) {
  TestSupport::TempFolder dir;
  const std::string path = (std::filesystem::path(dir.Path()) / "Camp.sg").string();
  WriteMarkerScene(path);
  sgGraphEngine* engine = m_graph->GetGraphEngine();
  // This only notes the name, so the marker must not be found until the process step has run.
  m_graph->SetSceneToLoad(path.c_str());
  EXPECT_EQ(engine->FindNode(krString("Marker"), nullptr), nullptr);
  m_graph->m_vProcess();
  sgNode* marker = engine->FindNode(krString("Marker"), nullptr);
  ASSERT_NE(marker, nullptr);
  EXPECT_EQ(marker->GetParent(), m_graph->GetSceneRoot());
  ASSERT_NE(engine->FindNode(krString("Aim"), nullptr), nullptr);
  EXPECT_EQ(engine->FindNode(krString("Aim"), nullptr)->GetParent(), marker);
  EXPECT_FLOAT_EQ(marker->GetLocalMatrix().m[12], 1600.f);

  // The marker is already among these children, so an equal count shows that the failed load
  // neither added nor removed a node.
  const u32 children = m_graph->GetSceneRoot()->GetChildCount();
  m_graph->SetSceneToLoad((path + ".missing").c_str());
  m_graph->m_vProcess();
  EXPECT_EQ(m_graph->GetSceneRoot()->GetChildCount(), children);
  m_graph->m_vReset();
  EXPECT_EQ(engine->FindNode(krString("Marker"), nullptr), marker);
}

// The page "Graph" in a headless tool window: its button loads the scene
// chosen in the file dialog, and a cancelled dialog asks for the default
// scene.
TEST(GraphPageTest, TheLoadSceneButtonLoadsTheChosenOrTheDefaultScene) {
  TestSupport::TempFolder root;
  TestSupport::CurrentFolder cwd(root.Path());
  // The simulated windows, resources and dialog answers are global, so leftovers from earlier
  // tests are dropped before the dialogs are registered and the tabs created.
  plUser32::Reset();
  plUser32::ClearDialogResources();
  plUser32::ClearFileDialogAnswers();
  tbmRegisterDialogResources();
  tbmTabManager::Create();
  // The tab belongs to the prototypes' editor; the graph page joins it.
  tbmTabManager::AddTab("Prototype");
  {
    // The inner scope ends the controllers before the tab manager that hosts their page is
    // destroyed.
    tcTerrainController terrain;
    terrain.m_vIgnite("");
    secSectorController sectors;
    sectors.m_vIgnite("");
    secGraphModule* graph = sectors.GetGraphModule();
    HWND page = graph->GetPage();
    ASSERT_NE(page, nullptr);
    ASSERT_NE(GetDlgItem(page, secGraphModule::kIdcLoadScene), nullptr);
    const std::string path = root / "Camp.sg";
    WriteMarkerScene(path);
    // One answer is queued and the first click uses it up. The second click finds none, which
    // counts as a cancelled dialog and sets the name to a single blank.
    plUser32::PushFileDialogAnswer(path);
    SendMessageA(page, WM_COMMAND, secGraphModule::kIdcLoadScene, 0);
    EXPECT_EQ(graph->GetSceneToLoad().GetText(), path);
    graph->m_vProcess();
    EXPECT_NE(graph->GetGraphEngine()->FindNode(krString("Marker"), nullptr), nullptr);
    SendMessageA(page, WM_COMMAND, secGraphModule::kIdcLoadScene, 0);
    EXPECT_STREQ(graph->GetSceneToLoad().GetText(), " ");
    sectors.m_vKill();
    terrain.m_vKill();
  }
  tbmTabManager::Destroy();
}

namespace {

// Objects filed in the tree belong to their owners: a rebuild moves them
// into the new tree, or under the scene root once the map no longer holds them.
TEST_F(SectorTest, RebuildKeepsTheFiledObjects) {
  Placed* near = MakePlaced("near", 1000.f, 1000.f, 10.f);
  Placed* far = MakePlaced("far", 150000.f, 150000.f, 10.f);
  ASSERT_TRUE(m_graph->InsertInQuadTree(near));
  ASSERT_TRUE(m_graph->InsertInQuadTree(far));
  // With 64 samples the map spans -3200 to 54400, so the object at 1000 is filed again, while the
  // one at 150000 moves to the scene root and drops out of the count.
  m_terrain.ResetTerrainSize(64);
  m_sectors.m_vOnMessage(secGraphModule::kRebuildMessage, 0, 0);
  secGraphQuadTree* root = m_graph->GetQuadTree();
  ASSERT_NE(near->GetParent(), nullptr);
  EXPECT_TRUE(near->GetParent()->IsKindOf(secTYPE_QUADTREE));
  EXPECT_EQ(root->GetObjectCount(), 1);
  EXPECT_EQ(far->GetParent(), m_graph->GetSceneRoot());
  // Both are detached before they are deleted, so no parent still refers to them when TearDown
  // takes the tree and the scene apart.
  near->SetParent(nullptr);
  far->SetParent(nullptr);
  KR_DELETE(near);
  KR_DELETE(far);
}

}  // namespace
