// The doodad grid: cells over the terrain's patches, objects filed in the
// cell under them and sorted into groups, mesh groups switching between
// their batch and their objects, billboard groups swapping far objects for
// sprites, and a new grid taking over what the previous one held.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "Core/krMem.h"
#include "FrameworkBase/cVirtualTable.h"
#include "Graph3D/Disp/dispDev.h"
#include "Graph3D/LowLevel/kgTexturePagePool.h"
#include "Graph3D/Mesh/mshGroup.h"
#include "PrototypeController/crwRender.h"
#include "PrototypeController/proDoodadModule.h"
#include "PrototypeController/proGroup.h"
#include "PrototypeController/proGroupBillboard.h"
#include "PrototypeController/proTreePrototype.h"
#include "SceneGraph/sgDrawContext.h"
#include "SceneObject/sgGroup.h"
#include "SceneObject/sgMesh.h"
#include "SceneObject/sgSwitch.h"
#include "SectorController/secGraphModule.h"
#include "SectorController/secSectorController.h"
#include "TERRAINCONTROLLER/tcTerrainController.h"
#include "TestSupport.h"
#include "krGraph3D/kgEngineFixture.h"

namespace {

// The owner record as the test's objects carry it.
struct FakeOwner {
  bool detached = false;
  bool actor = false;
  const proPrototype* prototype = nullptr;
  void* quad = nullptr;
  std::vector<sgNode*> meshes;
};

bool FakeQuery(sgNode* node, proDoodadOwner* out) {
  auto* owner = static_cast<FakeOwner*>(node->GetOwner());
  if (!owner) return false;
  out->m_bDetached = owner->detached;
  out->m_bActor = owner->actor;
  out->m_pPrototype = owner->prototype;
  out->m_ppQuad = &owner->quad;
  out->m_pMeshes = &owner->meshes;
  return true;
}

// An object as the entity layer builds it: a root over a state switch whose
// option is a level-of-detail node of three levels, one mesh each, named
// <name>_0 .. <name>_2.
struct Object {
  sgGraphic root;
  FakeOwner owner;
  sgLod* lod = nullptr;

  explicit Object(const char* name, f32 x, f32 y)
      : Object({std::string(name) + "_0", std::string(name) + "_1", std::string(name) + "_2"}, x, y) {}
  // The levels named, nearest first.
  Object(const std::vector<std::string>& levels, f32 x, f32 y) {
    auto* sw = KR_NEW(krMEMCAT_GRAPH, sgSwitch);
    lod = KR_NEW(krMEMCAT_GRAPH, sgLod);
    for (size_t i = 0; i < levels.size(); ++i) {
      auto* mesh = KR_NEW(krMEMCAT_GRAPH, sgMesh);
      const krString level(levels[i].c_str());
      mesh->SetName(level);
      owner.meshes.push_back(mesh);
      lod->AddLevel(mesh, 1000.f * static_cast<f32>(i + 1), level);
    }
    lod->SetActive(0);
    sw->AddOption(lod);
    sw->SetActive(0);
    sw->SetParent(&root);
    root.SetOwner(&owner);
    MoveTo(x, y);
  }
  ~Object() { root.SetOwner(nullptr); }
  void MoveTo(f32 x, f32 y) {
    kmMatrix4 m;
    m.SetTranslation(kmPnt3<float>(x, y, 0.f));
    root.SetLocalMatrix(m);
  }
};

class DoodadTest : public kgEngineFixture {
 protected:
  void SetUp() override {
    kgEngineFixture::SetUp();
    m_terrain.m_vIgnite("");
    m_sectors.m_vIgnite("");
    m_oldTable = g_pVirtualTable;
    g_pVirtualTable = &m_table;
    proDoodadModule::SetOwnerQuery(&FakeQuery);
  }
  void TearDown() override {
    m_doodads.reset();
    proDoodadModule::SetOwnerQuery(nullptr);
    g_pVirtualTable = m_oldTable;
    m_sectors.m_vKill();
    m_terrain.m_vKill();
    kgEngineFixture::TearDown();
  }
  // A terrain of patches x patches blocks of 8 samples of 100 units; the grid built over it.
  void Build(u32 patches) {
    m_terrain.SetSize(tcTerrainSizeParams{patches * 8, patches * 8, 100.f, 8});
    if (!m_doodads) m_doodads = std::make_unique<proDoodadModule>(nullptr);
    m_doodads->BuildGrid();
  }
  void Know(const char* meshName) {
    krString key;
    cVirtualTable::MakeKey(key, meshName);
    m_table.Insert(key, krString(meshName));
  }
  u32 QuadsUnderTheScene() {
    std::vector<sgNode*> stack{m_sectors.GetGraphModule()->GetSceneRoot()};
    u32 count = 0;
    while (!stack.empty()) {
      sgNode* n = stack.back();
      stack.pop_back();
      count += n->GetTypeId() == proTYPE_DOODAD_QUAD;
      for (u32 i = 0; i < n->GetChildCount(); ++i) stack.push_back(n->GetChild(i));
    }
    return count;
  }

  tcTerrainController m_terrain;
  secSectorController m_sectors;
  cVirtualTable m_table;
  cVirtualTable* m_oldTable = nullptr;
  std::unique_ptr<proDoodadModule> m_doodads;
  TestSupport::LogCapture m_log{{krLOG_FAILED, krLOG_FILE, krLOG_WARNING, krLOG_ASSERT}};
};

TEST_F(DoodadTest, TheGridCoversThePatchesAndClampsPositionsIntoIt) {
  Build(64);
  ASSERT_EQ(m_doodads->GetWidth(), 32u);
  ASSERT_EQ(m_doodads->GetHeight(), 32u);
  const f32 quad = m_doodads->GetQuadSize();
  EXPECT_FLOAT_EQ(quad, 2.f * 8.f * 100.f);
  struct Case {
    f32 x, y;
    u32 column, row;
  } cases[] = {
      {-5.f, 10.f, 0, 0}, {quad * 1.5f, quad * 2.5f, 1, 2}, {64 * 8 * 100.f, 0.f, 31, 0}, {1e9f, 1e9f, 31, 31}};
  for (const Case& c : cases)
    EXPECT_EQ(m_doodads->GetQuadAt(c.x, c.y), m_doodads->GetQuad(c.column, c.row)) << c.x << ", " << c.y;
  // A box wholly on the negative side touches the first cell only.
  std::vector<proDoodadQuad*> touched;
  const f32 outside[6] = {-900.f, -900.f, 0.f, -100.f, -100.f, 0.f};
  m_doodads->CollectQuads(touched, outside);
  ASSERT_EQ(touched.size(), 1u);
  EXPECT_EQ(touched[0], m_doodads->GetQuad(0, 0));
  // Columns outside, rows inside.
  const f32 box[6] = {quad * 0.5f, quad * 0.5f, 0.f, quad * 1.5f, quad * 1.5f, 0.f};
  m_doodads->CollectQuads(touched, box);
  const std::vector<proDoodadQuad*> order = {m_doodads->GetQuad(0, 0), m_doodads->GetQuad(0, 1),
                                             m_doodads->GetQuad(1, 0), m_doodads->GetQuad(1, 1)};
  EXPECT_EQ(touched, order);
  // An odd count of patches leaves the last row inside the border cells.
  Build(65);
  EXPECT_EQ(m_doodads->GetWidth(), 32u);
}

TEST_F(DoodadTest, ObjectsAreFiledByPositionAndKind) {
  Build(16);
  const f32 quad = m_doodads->GetQuadSize();
  Object house("house", quad * 0.5f, quad * 0.5f);
  m_doodads->UpdateObject(&house.root, false, false);
  proDoodadQuad* first = m_doodads->GetQuad(0, 0);
  ASSERT_EQ(house.owner.quad, first);
  ASSERT_EQ(first->GetGroups().size(), 1u);
  EXPECT_NE(dynamic_cast<proGroupLowLod*>(first->GetGroups()[0]), nullptr);
  // Within the cell: refreshed, no new group.
  house.MoveTo(quad * 0.7f, quad * 0.2f);
  m_doodads->UpdateObject(&house.root, false, false);
  EXPECT_EQ(house.owner.quad, first);
  EXPECT_EQ(first->GetGroups().size(), 1u);
  // Across a border: taken out of the old cell, filed in the new one.
  Know("house_0.mesh"), Know("house_2.mesh");
  house.MoveTo(quad * 1.5f, quad * 0.5f);
  m_doodads->UpdateObject(&house.root, false, false);
  proDoodadQuad* second = m_doodads->GetQuad(1, 0);
  EXPECT_EQ(house.owner.quad, second);
  EXPECT_TRUE(first->GetGroups()[0]->GetObjects().empty());
  ASSERT_EQ(second->GetGroups().size(), 1u);
  EXPECT_EQ(second->GetGroups()[0]->GetObjects().size(), 1u);

  // An animated object goes to the actor group, whatever its batch flag.
  Object walker("walker", quad * 1.5f, quad * 0.5f);
  walker.owner.actor = true;
  m_doodads->UpdateObject(&walker.root, true, false);
  ASSERT_EQ(second->GetGroups().size(), 2u);
  EXPECT_NE(dynamic_cast<proGroupActor*>(second->GetGroups()[1]), nullptr);
  // Batched high-detail objects, and batched billboards, get their own kinds.
  Object wall("wall", quad * 1.5f, quad * 0.5f), tree("tree", quad * 1.5f, quad * 0.5f);
  proTreePrototype kind;
  tree.owner.prototype = &kind;
  m_doodads->UpdateObject(&wall.root, true, false);
  m_doodads->UpdateObject(&tree.root, true, true);
  ASSERT_EQ(second->GetGroups().size(), 4u);
  EXPECT_NE(dynamic_cast<proGroupHighLod*>(second->GetGroups()[2]), nullptr);
  EXPECT_NE(dynamic_cast<proGroupBillboard*>(second->GetGroups()[3]), nullptr);

  // A detached entity is neither filed nor removed.
  Object ghost("ghost", quad * 0.5f, quad * 0.5f);
  ghost.owner.detached = true;
  m_doodads->UpdateObject(&ghost.root, false, false);
  EXPECT_EQ(ghost.owner.quad, nullptr);
  EXPECT_EQ(m_doodads->RemoveObject(&ghost.root), 0);
  EXPECT_EQ(m_doodads->RemoveObject(&house.root), 1);
  EXPECT_EQ(house.owner.quad, nullptr);
  m_doodads->RemoveObject(&walker.root);
  m_doodads->RemoveObject(&wall.root);
  m_doodads->RemoveObject(&tree.root);
}

TEST_F(DoodadTest, LowerLevelsAreCollectedWithoutChangingTheActiveLevel) {
  Object rock("Rock01", 0.f, 0.f);
  std::vector<sgNode*> meshes;
  GetLowerLod(&rock.root, meshes, -1);
  ASSERT_EQ(meshes.size(), 1u);
  EXPECT_EQ(meshes[0], rock.owner.meshes[2]);
  EXPECT_EQ(rock.lod->GetActiveIndex(), 0);
  meshes.clear();
  GetLowerLod(&rock.root, meshes, 3);
  EXPECT_TRUE(meshes.empty());
  EXPECT_TRUE(m_log.HasPart(krLOG_FAILED, "GetLowerLod() error"));
  // A low-detail group takes an object whose meshes are missing, lists nothing.
  proGroupLowLod group;
  m_log.Clear();
  EXPECT_TRUE(group.TryAdd(&rock.root, false, false, false));
  EXPECT_TRUE(group.GetObjects().empty());
  EXPECT_TRUE(m_log.HasPart(krLOG_FAILED, "cannot find <Rock01_2.mesh>"));
  EXPECT_FALSE(group.Remove(&rock.root));
}

TEST_F(DoodadTest, AMeshGroupListsItsObjectsAndNeverHidesThemBehindAnEmptyBatch) {
  Build(16);
  Know("a_2.mesh"), Know("b_2.mesh");
  Object a("a", 100.f, 100.f), b("b", 200.f, 200.f);
  m_doodads->UpdateObject(&a.root, false, false);
  m_doodads->UpdateObject(&b.root, false, false);
  proDoodadQuad* quad = m_doodads->GetQuad(0, 0);
  auto* group = dynamic_cast<proGroupLowLod*>(quad->GetGroups().at(0));
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->GetObjects().size(), 2u);
  EXPECT_EQ(group->GetItemCount(), 2u);

  // Every object at its lowest level, or with no active level at all.
  EXPECT_FALSE(group->AllAtLowestLod());
  a.lod->SetActive(2);
  b.lod->SetActive(-1);
  EXPECT_TRUE(group->AllAtLowestLod());
  // Without texture pages nothing can be merged: no batch, the objects stay drawn.
  m_doodads->UpdateGroups();
  EXPECT_EQ(group->GetBatch(), nullptr);
  EXPECT_FALSE(a.root.IsHidden());
  EXPECT_FALSE(b.root.IsHidden());

  // Hidden and shown by the group, an object leaving it is drawn again;
  // one hidden for another reason (a building site) is left hidden.
  group->HideObjects();
  EXPECT_EQ(m_doodads->RemoveObject(&a.root), 1);
  EXPECT_FALSE(a.root.IsHidden());
  EXPECT_EQ(group->GetItemCount(), 1u);
  group->ShowObjects();
  b.root.SetHidden(true);
  group->ShowObjects();
  EXPECT_TRUE(b.root.IsHidden());
  m_doodads->RemoveObject(&b.root);
}

// The sample's doodad page holds the textures of the sample models: a far
// cottage at its lowest level merges into its cell's batch, textured from
// the page, which takes the object's place and draws it in one call.
TEST_F(DoodadTest, TheSamplePageBatchesAFarSampleCottage) {
  ASSERT_TRUE(Start());
  // From the sample data folder "..\data" is that folder, as it is from the
  // program's own folder.
  TestSupport::CurrentFolder data(WENDREL_SAMPLE_DATA);
  m_doodads = std::make_unique<proDoodadModule>(nullptr);
  const kgTexturePagePool& pool = *m_doodads->GetPagePool();
  ASSERT_EQ(pool.GetItems().size(), 1u);
  ASSERT_NE(pool.GetItems().front().m_texture, nullptr);
  Build(16);
  krString key;
  cVirtualTable::MakeKey(key, "cottage_lo.mesh");
  m_table.Insert(key, krString("..\\data\\Mesh\\cottage_lo.mesh"));
  Object cottage({"cottage_hi", "cottage_mid", "cottage_lo"}, 100.f, 100.f);
  cottage.lod->SetActive(2);
  m_doodads->UpdateObject(&cottage.root, false, false);
  m_doodads->UpdateGroups();
  auto* group = dynamic_cast<proGroupLowLod*>(m_doodads->GetQuad(0, 0)->GetGroups().at(0));
  ASSERT_NE(group, nullptr);
  sgGroup* batch = group->GetBatch();
  ASSERT_NE(batch, nullptr);
  ASSERT_NE(batch->GetGroupMesh(), nullptr);
  const auto& buckets = batch->GetGroupMesh()->GetBuckets();
  ASSERT_EQ(buckets.size(), 1u);
  EXPECT_EQ(buckets[0]->m_page, pool.GetItems().front().m_texture);
  kgTexturePageUV stone;
  ASSERT_TRUE(pool.GetUV(krString("../data/mesh/textures/stone.tga"), stone));
  ASSERT_FALSE(buckets[0]->m_uvRects.empty());
  EXPECT_EQ(buckets[0]->m_uvRects[0], (std::array<f32, 4>{stone.m_uv[0], stone.m_uv[1], stone.m_uv[2], stone.m_uv[3]}));
  EXPECT_FALSE(batch->IsHidden());
  EXPECT_TRUE(cottage.root.IsHidden());

  sgDrawContext& context = m_sectors.GetGraphModule()->GetDrawContext();
  context.m_phase = sgPHASE_OPAQUE;
  dispDev& cache = *m_engine->GetStateCache();
  cache.BeginScene();
  const UINT before = Device()->DrawCallCount();
  batch->Draw(context);
  cache.EndScene();
  EXPECT_EQ(Device()->DrawCallCount(), before + 1);
  // Near again, the cottage draws itself and the batch hides.
  cottage.lod->SetActive(0);
  m_doodads->UpdateGroups();
  EXPECT_TRUE(batch->IsHidden());
  EXPECT_FALSE(cottage.root.IsHidden());
  m_doodads->RemoveObject(&cottage.root);
}

TEST_F(DoodadTest, AHighDetailGroupDropsRemovedMeshesFromBothLists) {
  Build(16);
  Know("w_0.mesh"), Know("w_2.mesh");
  Object wall("w", 100.f, 100.f);
  m_doodads->UpdateObject(&wall.root, true, false);
  auto* group = dynamic_cast<proGroupHighLod*>(m_doodads->GetQuad(0, 0)->GetGroups().at(0));
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->GetLowItemCount(), 1u);
  EXPECT_EQ(group->GetHighItemCount(), 1u);
  // Without batches the object is drawn by itself.
  m_doodads->UpdateGroups();
  EXPECT_FALSE(wall.root.IsHidden());
  m_doodads->RemoveObject(&wall.root);
  EXPECT_EQ(group->GetLowItemCount(), 0u);
  EXPECT_EQ(group->GetHighItemCount(), 0u);
}

TEST_F(DoodadTest, FarBillboardObjectsBecomeSpritesOneFrameLater) {
  Build(16);
  auto crowd = std::make_shared<crwRender>();
  m_doodads->SetCrowdRenderer(crowd);
  proTreePrototype kind;
  Object nearTree("t", 0.f, 7999.f), farTree("u", 0.f, 8001.f);
  nearTree.owner.prototype = farTree.owner.prototype = &kind;
  proGroupBillboard group;
  group.SetQuad(m_doodads->GetQuad(0, 0));
  ASSERT_TRUE(group.TryAdd(&nearTree.root, true, true, false));
  ASSERT_TRUE(group.TryAdd(&farTree.root, true, true, false));
  // Without a prototype an object is refused.
  Object stray("s", 0.f, 0.f);
  EXPECT_FALSE(group.TryAdd(&stray.root, true, true, false));
  proGraphicGroupBillboard* node = group.GetNode();
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->GetParent(), m_doodads->GetQuad(0, 0));
  // A motion missing from the crowd database draws motion 0.
  EXPECT_EQ(node->GetEntry(0).m_motion, 0);

  const kmPnt3<float> camera(0.f, 0.f, 0.f);
  node->PrepareSprites(camera, 0.25f);
  EXPECT_FALSE(nearTree.root.IsHidden());
  EXPECT_TRUE(farTree.root.IsHidden());
  EXPECT_EQ(crowd->GetQueueSize(), 0u);
  node->PrepareSprites(camera, 0.25f);
  EXPECT_EQ(crowd->GetQueueSize(), 1u);
  // The sprite shows the weather's day phase.
  EXPECT_EQ(node->GetEntry(1).m_phase, 0.25f);
  // With the weather's swap distance farther, the object is itself again.
  node->PrepareSprites(camera, 0.25f, 8002.f);
  EXPECT_FALSE(farTree.root.IsHidden());
  // Removed, the far object is drawn as itself again.
  group.Remove(&farTree.root);
  EXPECT_FALSE(farTree.root.IsHidden());
  EXPECT_EQ(node->GetEntryCount(), 1u);
  crowd->Render();
}

// The day phase is the frame's time-of-day value, kept within 0 to 1.
TEST(BillboardDayPhase, IsTheFramesValueWithinItsRange) {
  sgDrawContext context;
  EXPECT_EQ(proBillboardDayPhase(context), 0.f);
  context.SetSourceCount(4);
  auto value = std::make_shared<dispValuePlugin>();
  context.SetSource(value);
  for (const auto& [written, read] : {std::pair{0.6f, 0.6f}, {7.f, 1.f}, {-1.f, 0.f}, {std::nanf(""), 0.f}}) {
    value->SetFloat(written);
    EXPECT_EQ(proBillboardDayPhase(context), read) << written;
  }
}

TEST_F(DoodadTest, ANewGridReplacesTheOldCellsAndFilesTheirObjectsAgain) {
  Build(16);
  const u32 cells = m_doodads->GetWidth() * m_doodads->GetHeight();
  ASSERT_EQ(QuadsUnderTheScene(), cells);
  Know("h_2.mesh");
  Object house("h", 100.f, 100.f);
  m_doodads->UpdateObject(&house.root, false, false);
  m_doodads->UpdateGroups();
  m_doodads->GetQuad(0, 0)->GetGroups().at(0)->HideObjects();
  ASSERT_TRUE(house.root.IsHidden());
  void* old = house.owner.quad;

  // The rebuild after the sector registry's message: the old cells leave
  // the scene (no ghost batches), the object is filed in the new cell.
  m_doodads->OnMessage(secGraphModule::kRebuildMessage, 0, 0);
  EXPECT_EQ(QuadsUnderTheScene(), cells);
  EXPECT_NE(house.owner.quad, nullptr);
  EXPECT_NE(house.owner.quad, old);
  EXPECT_EQ(house.owner.quad, m_doodads->GetQuad(0, 0));
  EXPECT_FALSE(house.root.IsHidden());
  ASSERT_EQ(m_doodads->GetQuad(0, 0)->GetGroups().size(), 1u);
  EXPECT_EQ(m_doodads->GetQuad(0, 0)->GetGroups()[0]->GetObjects().size(), 1u);
  m_doodads->RemoveObject(&house.root);
}

}  // namespace
