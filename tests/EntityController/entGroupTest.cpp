// Groups and their kinds: members saved and rebuilt, forests with their
// tree checks, selections and grid entry, squares, bridges.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Core/krLogChannelManager.h"
#include "Core/krStreamBin.h"
#include "EntityController/entBridge.h"
#include "EntityController/entDecor.h"
#include "EntityController/entForest.h"
#include "EntityController/entGraphics.h"
#include "EntityController/entGroup.h"
#include "EntityController/entSquare.h"
#include "EntityController/entWaterFord.h"
#include "EntityTestSupport.h"
#include "GeneralController/genModuleChrono.h"
#include "Plateform/FootprintRect.h"
#include "PrototypeController/proDoodadModule.h"
#include "SceneGraph/sgGraphic.h"
#include "SectorController/secGraphModule.h"
#include "SectorController/secGraphQuadTree.h"
#include "SectorController/secSectorController.h"
#include "TERRAINCONTROLLER/tcSoilMap.h"
#include "TERRAINCONTROLLER/tcTerrainController.h"
#include "TERRAINCONTROLLER/tcTerrainModule.h"
#include "TestSupport.h"

namespace {

using EntityTest::Prototypes;
using EntityTest::World;

// The explicit size keeps the zero bytes that binary records are full of; building the string from
// the pointer alone would stop at the first one.
std::string Bytes(krStreamBin& s) { return std::string(reinterpret_cast<const char*>(s.GetData()), s.GetSize()); }

// Leaves the stream in load mode over the given bytes. Several tests call it again on a stream
// that was already read, to feed it the next record.
void Fill(krStreamBin& s, const std::string& bytes) {
  s.SetData(reinterpret_cast<const u8*>(bytes.data()), static_cast<u32>(bytes.size()));
  s.SetSerializeMode(krSERIALIZE_LOAD);
}

// Overwrites four bytes in place and in the machine's byte order, so the length and the later
// offsets stay as they were. There is no bounds check: at + 4 must not pass the end of the string.
void PutU32(std::string& bytes, size_t at, u32 value) { std::memcpy(&bytes[at], &value, 4); }

kmMatrix4 At(f32 x, f32 y, f32 z) {
  kmMatrix4 m;
  m.SetTranslation(kmPnt3<float>(x, y, z));
  return m;
}

// The cast is unchecked, so classId must be the id of T. The entity does not join the world here:
// the caller either hands it to AddEntity or deletes it with KR_DELETE.
template <class T>
T* Make(u32 classId) {
  return static_cast<T*>(entCreateEntity(classId));
}

// The node gets its place before AddMember, because a forest files a joining tree by where it
// stands. The ASSERT returns from this helper only, so the calling test carries on after a failure
// here.
void AddTree(entGroup& group, const proPrototype* prototype, f32 x, f32 y, f32 z) {
  sgGraphic* node = group.CreateMemberGraphic(prototype);
  ASSERT_NE(node, nullptr);
  node->SetLocalMatrix(At(x, y, z));
  group.AddMember(node, prototype);
}

// Elements 12 to 14 of the matrix hold the translation, so a tree placed with At(100, 200, 3)
// gives 100 here and 3 in element 14.
f32 MemberX(const entGroup& group, u32 i) { return group.GetMember(i)->GetLocalMatrix()[12]; }

// Shared ground for the tests below: a world and three prototypes to build members from. Members
// are destroyed in reverse order, so m_world goes before the prototypes its entities point to. The
// kept pointers need Add to leave earlier prototypes where they are.
class GroupTest : public ::testing::Test {
 protected:
  GroupTest() {
    m_oak = &m_prototypes.Add("oak", 7, 10.f);
    m_pine = &m_prototypes.Add("pine", 7, 10.f);
    m_ghost = &m_prototypes.Add("ghost", 7, 10.f);
    // The clearing cost that the selection test expects back for the oak.
    m_oak->destructionCost = 25.f;
  }
  Prototypes m_prototypes;
  World m_world;
  entPrototypeData* m_oak;
  entPrototypeData* m_pine;
  entPrototypeData* m_ghost;
};

// Saves oak, ghost and pine, renames the middle prototype in the saved bytes and loads them again.
// The unknown name must cost the group that one member and a log line, not the whole record.
TEST_F(GroupTest, MembersRoundTripAndAMissingPrototypeIsSkipped) {
  entGroup* group = Make<entGroup>(entCLASS_GROUP);
  AddTree(*group, Prototypes::Of(*m_oak), 100.f, 200.f, 3.f);
  AddTree(*group, Prototypes::Of(*m_ghost), 300.f, 400.f, 5.f);
  AddTree(*group, Prototypes::Of(*m_pine), 500.f, 600.f, 7.f);
  EXPECT_EQ(group->FindMemberPrototype(group->GetMember(1)), Prototypes::Of(*m_ghost));
  m_world.Manager().AddEntity(group);

  krStreamBin out;
  out.SetSerializeMode(krSERIALIZE_SAVE);
  m_world.Links().BeginSave();
  ASSERT_TRUE(m_world.Manager().SaveEntities(&out));
  std::string bytes = Bytes(out);
  // The second member now names a prototype that no longer exists.
  const size_t at = bytes.find("ghost");
  ASSERT_NE(at, std::string::npos);
  // The new name has the same length as the old one, so the length stored before it and everything
  // behind it stay valid. Only the lookup of the name can fail.
  bytes.replace(at, 5, "ghast");

  TestSupport::LogCapture log({krLOG_FAILED});
  // The link table is emptied before the load, so keys resolve to the entities about to be read
  // and not to those that were saved.
  m_world.Links().Reset();
  krStreamBin in;
  Fill(in, bytes);
  ASSERT_TRUE(m_world.Manager().LoadEntities(&in));
  // The skipped member's data is still consumed, otherwise whatever follows the group in the
  // stream would be read from the wrong place.
  EXPECT_EQ(in.Tell(), in.GetSize());
  m_world.Manager().LinkEntities();
  // The load replaced the entities that were there, so the old group pointer is not used from here
  // on.
  ASSERT_EQ(m_world.Manager().GetEntities().size(), 1u);
  entBase* back = m_world.Manager().GetEntities()[0];
  ASSERT_TRUE(back->IsKindOf(entCLASS_GROUP));
  auto* loaded = static_cast<entGroup*>(back);
  // The pine moves from index 2 to index 1 and must bring its own matrix along: x 500 and z 7, not
  // the 300 and 5 of the dropped ghost.
  ASSERT_EQ(loaded->GetMemberCount(), 2u);
  EXPECT_EQ(loaded->GetMemberPrototype(0), Prototypes::Of(*m_oak));
  EXPECT_EQ(loaded->GetMemberPrototype(1), Prototypes::Of(*m_pine));
  EXPECT_FLOAT_EQ(MemberX(*loaded, 0), 100.f);
  EXPECT_FLOAT_EQ(MemberX(*loaded, 1), 500.f);
  EXPECT_FLOAT_EQ(loaded->GetMember(1)->GetLocalMatrix()[14], 7.f);
  EXPECT_TRUE(log.HasPart(krLOG_FAILED, "ghast"));
  // A node of another group is no member.
  entGroup* other = Make<entGroup>(entCLASS_GROUP);
  AddTree(*other, Prototypes::Of(*m_oak), 0.f, 0.f, 0.f);
  EXPECT_EQ(loaded->FindMemberPrototype(other->GetMember(0)), nullptr);
  // This group never joined the world, so the test has to delete it.
  KR_DELETE(other);
}

// With no members the group's part shrinks to five 32-bit words, 20 bytes: the version, the member
// count and the counts of ids, names and matrices. All are zero, and reading them back must
// succeed with no members.
TEST_F(GroupTest, EmptyGroupWritesZeroCounts) {
  entGroup* group = Make<entGroup>(entCLASS_GROUP);
  const std::string bytes = TestSupport::SaveRecord(group);
  const std::string part(bytes.end() - 20, bytes.end());
  EXPECT_EQ(part, std::string(20, '\0'));
  entGroup* back = Make<entGroup>(entCLASS_GROUP);
  krStreamBin in;
  Fill(in, bytes);
  EXPECT_TRUE(back->Serialize(&in));
  EXPECT_EQ(back->GetMemberCount(), 0u);
  KR_DELETE(group);
  KR_DELETE(back);
}

TEST_F(GroupTest, ForgedCountsAreRefused) {
  entGroup* group = Make<entGroup>(entCLASS_GROUP);
  AddTree(*group, Prototypes::Of(*m_oak), 1.f, 2.f, 3.f);
  const std::string good = TestSupport::SaveRecord(group);
  // version, n, ids: count + 1, names: count + (4 + "oak\0"), matrices: count + 64.
  const size_t part = good.size() - 96;
  // With one oak the part takes 4 + 4 + 8 + 12 + 68 = 96 bytes. From its start the id count is at
  // 8, the name count at 16, the name's length at 20, its text at 24 and the matrix count at 28.
  struct Forgery {
    const char* what;
    size_t at;
    u32 value;
  } forgeries[] = {
      {"class ids", part + 8, 0xFFFFFFFFu}, {"names", part + 16, 0x40000000u}, {"name length", part + 20, 0xFFFFFFF0u},
      {"empty name", part + 20, 0},         {"matrices", part + 28, 2},
  };
  TestSupport::LogCapture log({krLOG_FAILED});
  // Starting from a new copy leaves a single wrong field in each record, so a refusal can be put
  // down to that field. A refused group must also hold no half-read members.
  for (const Forgery& f : forgeries) {
    std::string bytes = good;
    PutU32(bytes, f.at, f.value);
    entGroup* back = Make<entGroup>(entCLASS_GROUP);
    krStreamBin in;
    Fill(in, bytes);
    EXPECT_FALSE(back->Serialize(&in)) << f.what;
    EXPECT_EQ(back->GetMemberCount(), 0u) << f.what;
    KR_DELETE(back);
  }
  // A newer group version ends the part without failing.
  std::string newer = good;
  PutU32(newer, part, 1);
  entGroup* back = Make<entGroup>(entCLASS_GROUP);
  krStreamBin in;
  // The record is cut right behind the version word, so a reader that went on to the counts would
  // find nothing there.
  Fill(in, newer.substr(0, part + 4));
  EXPECT_TRUE(back->Serialize(&in));
  KR_DELETE(back);
  KR_DELETE(group);
}

// The forest stays out of the world and belongs to the fixture. This destructor runs before the
// base members go, so the trees' prototypes still exist when the forest is deleted.
class ForestTest : public GroupTest {
 protected:
  ForestTest() : m_forest(Make<entForest>(entCLASS_FOREST)) {}
  ~ForestTest() override { KR_DELETE(m_forest); }
  entForest* m_forest;
};

// Both checks compare strictly: touching circles do not collide. The humus check measures to the
// tree's centre and ignores its width, so the same oak that blocks 2000 units around it for
// another tree of its size counts as near only within 300.
TEST_F(ForestTest, RoomAndHumusChecksUseStrictCircles) {
  AddTree(*m_forest, Prototypes::Of(*m_oak), 0.f, 0.f, 0.f);  // 2000 wide
  // Half widths 1000 + 1000 at a distance of exactly 2000: room.
  EXPECT_TRUE(m_forest->HasRoomFor(kmPnt3<float>(2000.f, 0.f, 0.f), 1000.f));
  EXPECT_FALSE(m_forest->HasRoomFor(kmPnt3<float>(1999.f, 0.f, 0.f), 1000.f));
  EXPECT_TRUE(m_forest->HasNoHumusTreeNear(kmPnt3<float>(300.f, 0.f, 0.f), 300.f));
  EXPECT_FALSE(m_forest->HasNoHumusTreeNear(kmPnt3<float>(299.f, 0.f, 0.f), 300.f));
  // The flag is read from the prototype at query time, so changing it affects trees already
  // planted. The oak is 10 units away and no longer counts.
  m_oak->hasHumus = false;
  EXPECT_TRUE(m_forest->HasNoHumusTreeNear(kmPnt3<float>(10.f, 0.f, 0.f), 300.f));
}

// Runs several shapes over the same two trees with shared output lists. The oak is hit repeatedly
// but must give one index and one clearing, or its cost would be charged more than once. The pine
// also stands inside the footprint and the polygon, so it is the final true argument that keeps it
// out.
TEST_F(ForestTest, SelectionsTakeEachTreeOnceAndSkipUnderWater) {
  AddTree(*m_forest, Prototypes::Of(*m_oak), 0.f, 0.f, 100.f);
  AddTree(*m_forest, Prototypes::Of(*m_pine), 50.f, 0.f, 0.f);  // below the threshold of 5
  entForest::SelectionList selections;
  entForest::ClearingList clearings;
  FootprintRect rect;
  rect.SetFromSegment(kmPnt2<float>(-100.f, 0.f), kmPnt2<float>(100.f, 0.f), 0.f, 50.f);
  m_forest->SelectTreesInFootprint(rect, selections, clearings, true);
  m_forest->SelectTreesAlongSegment(kmPnt3<float>(-10.f, 0.f, 0.f), kmPnt3<float>(10.f, 0.f, 0.f), 20.f, selections,
                                    clearings, true);
  // The contour is closed by hand: its last corner repeats the first.
  kmPolygonContour square;
  for (const auto& c : {kmPnt2<float>(-80.f, -80.f), kmPnt2<float>(80.f, -80.f), kmPnt2<float>(80.f, 80.f),
                        kmPnt2<float>(-80.f, 80.f), kmPnt2<float>(-80.f, -80.f)})
    square.push_back(c);
  m_forest->SelectTreesInPolygon(square, selections, clearings, true);
  ASSERT_EQ(m_forest->GetSelection().m_indices, std::vector<u32>({0}));
  ASSERT_EQ(clearings.size(), 1u);
  EXPECT_FLOAT_EQ(clearings[0].cost, 25.f);
  // The clearing is placed 1000 above the tree's own z of 100.
  EXPECT_FLOAT_EQ(clearings[0].z, 1100.f);
  // The list holds forests' selections, not trees, so three queries on one forest add a single
  // entry.
  ASSERT_EQ(selections.size(), 1u);
  EXPECT_EQ(selections[0]->m_pForest, m_forest);
  // The circle takes trees under water too.
  m_forest->SelectTreesInCircle(kmPnt3<float>(0.f, 0.f, 0.f), 60.f, selections, clearings);
  // The pine's index joins the one already selected; a new query adds to the selection and does
  // not restart it.
  EXPECT_EQ(m_forest->GetSelection().m_indices, std::vector<u32>({0, 1}));
  EXPECT_EQ(selections.size(), 1u);
}

// Indices refer to the members as they were before the removal, and every erased tree shifts those
// behind it.
TEST_F(ForestTest, RemovingASelectionShiftsLaterIndices) {
  for (u32 i = 0; i < 10; ++i) AddTree(*m_forest, Prototypes::Of(*m_oak), 100.f * i, 0.f, 0.f);
  entForestSelection& selection = m_forest->GetSelection();
  // The order is deliberately unsorted. Erasing 5 and then 2 one after the other would leave eight
  // trees, and index 9 would lie past the end; the trees at 500, 200 and 900 must go whatever the
  // order.
  selection.m_indices = {5, 2, 9};
  m_forest->RemoveSelectedTrees(selection);
  // Left in place, the old indices would now name other trees.
  EXPECT_TRUE(selection.m_indices.empty());
  std::vector<f32> left;
  for (u32 i = 0; i < m_forest->GetMemberCount(); ++i) left.push_back(MemberX(*m_forest, i));
  EXPECT_EQ(left, std::vector<f32>({0.f, 100.f, 300.f, 400.f, 600.f, 700.f, 800.f}));
  // Trees without a node of the tree run time stay.
  m_forest->RemoveSpeedTreeMembers();
  // These oaks have plain nodes, so the count stays at the seven left above.
  EXPECT_EQ(m_forest->GetMemberCount(), 7u);
}

// A grid without terrain or scene: 64 x 64 samples of 100 units at 8 samples a cell give 8 x 8
// cells of 800 units. Its saved entry is a 20-byte header followed by one 32-bit key for each
// cell.
class ForestModuleTest : public GroupTest {
 protected:
  ForestModuleTest() : m_module(nullptr) { m_module.InitGrid(64, 64, 100.f); }
  std::string SavedEntry() {
    krStreamBin out;
    out.SetSerializeMode(krSERIALIZE_SAVE);
    EXPECT_TRUE(m_module.m_bSerializeSituation(&out));
    return Bytes(out);
  }
  // Returns the loader's own verdict, because some tests expect it to refuse the entry.
  bool LoadEntry(const std::string& bytes) {
    krStreamBin in;
    Fill(in, bytes);
    return m_module.m_bSerializeSituation(&in);
  }
  entForestModule m_module;
};

// The grid stores its forests as link keys, so entities and entry must be saved in one link
// session, and both must be read before anything is linked.
TEST_F(ForestModuleTest, GridRoundTripRelinksTheForests) {
  // GetCellAt makes the forest of a cell that has none, whereas GetCell only looks. This is why
  // the other 63 cells are expected to be null at the end.
  entForest* forest = m_module.GetGrid().GetCellAt(1500.f, 900.f);  // column 1, row 1 of 800-unit cells
  ASSERT_NE(forest, nullptr);
  AddTree(*forest, Prototypes::Of(*m_oak), 1500.f, 900.f, 0.f);
  krStreamBin entities;
  entities.SetSerializeMode(krSERIALIZE_SAVE);
  m_world.Links().BeginSave();
  ASSERT_TRUE(m_world.Manager().SaveEntities(&entities));
  // No second BeginSave before this: the keys written here have to match those given out while the
  // entities were saved.
  const std::string entry = SavedEntry();
  ASSERT_EQ(entry.size(), 20u + 64u * 4u);

  // The manager lets go of the forest without deleting it, which leaves that to the next line. The
  // load then starts with no old forest to be found.
  m_world.Manager().SF_ClearAllManager();
  KR_DELETE(forest);
  m_world.Links().Reset();
  krStreamBin in;
  Fill(in, Bytes(entities));
  ASSERT_TRUE(m_world.Manager().LoadEntities(&in));
  ASSERT_TRUE(LoadEntry(entry));
  m_world.Manager().LinkEntities();
  // The grid turns its keys into pointers here, after the entities have been read and linked.
  ASSERT_TRUE(m_module.m_bLinkSituation());
  entForest* back = m_module.GetGrid().GetCell(1 + 8);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->GetMemberCount(), 1u);
  EXPECT_FALSE(back->IsInWorld());
  // Column 1, row 1 covers 800 to 1600 on both axes, and the stored box must still say so after
  // the reload.
  EXPECT_FLOAT_EQ(back->GetStoredBox()[0], 800.f);
  EXPECT_FLOAT_EQ(back->GetStoredBox()[4], 1600.f);
  for (size_t i = 0; i < m_module.GetGrid().GetCellCount(); ++i) {
    if (i == 9) continue;
    EXPECT_EQ(m_module.GetGrid().GetCell(i), nullptr) << i;
  }
}

// A grid with impossible sizes is not an error for the caller: the load returns true and leaves no
// cells, and linking the empty grid works too. Only an entry too short for its header fails.
TEST_F(ForestModuleTest, ForgedGridsLoadEmpty) {
  TestSupport::LogCapture log({krLOG_FAILED});
  const std::string good = SavedEntry();
  // Two of the sizes are chosen for their product. In 32 bits 0x10000 * 0x10000 wraps to 0 and
  // 0x10000 * 0x10001 wraps to 0x10000, so the size check has to use a wider product. The good
  // entry comes last to show that the module still loads after the refused ones.
  struct Case {
    const char* what;
    u32 factor, width, height;
    u32 expectCells;
  } cases[] = {
      {"width 0", 8, 0, 5, 0},
      {"height 0", 8, 5, 0, 0},
      {"beyond the entry", 8, 0x10000, 0x10000, 0},
      {"product wrapping 32 bits", 8, 0x10000, 0x10001, 0},
      {"cell factor 0", 0, 8, 8, 0},
      {"the good one", 8, 8, 8, 64},
  };
  for (const Case& c : cases) {
    // The header keeps the cell factor at byte 4, the width at 12 and the height at 16.
    std::string bytes = good;
    PutU32(bytes, 4, c.factor);
    PutU32(bytes, 12, c.width);
    PutU32(bytes, 16, c.height);
    EXPECT_TRUE(LoadEntry(bytes)) << c.what;
    EXPECT_EQ(m_module.GetGrid().GetCellCount(), c.expectCells) << c.what;
    EXPECT_TRUE(m_module.m_bLinkSituation()) << c.what;
  }
  // Ten bytes end in the middle of the 20-byte header.
  EXPECT_FALSE(LoadEntry(good.substr(0, 10)));
}

// Forests over a terrain of 192 x 192 samples 800 units apart, in the
// sector scene.
class ForestWorldTest : public GroupTest {
 protected:
  // The terrain and the sectors start before the forest module that works with them, and the grid
  // is set up once all three are running.
  ForestWorldTest() : m_module(nullptr) {
    m_terrain.m_vIgnite("");
    m_sectors.m_vIgnite("");
    m_module.m_vIgnite("");
    m_module.InitGrid();
  }
  // m_world is a member of the base class and would outlive the controllers declared here, so its
  // entities are released by hand first.
  ~ForestWorldTest() override {
    // The trees stand in the scene: the entities go before it, as a level's
    // do when the program ends.
    m_world.Manager().SF_Reset();
    // Shut down in the reverse of the starting order.
    m_module.m_vKill();
    m_sectors.m_vKill();
    m_terrain.m_vKill();
  }
  // Takes sample indices, not world units: with samples 800 apart, a tree at 8000 stands on sample
  // 10.
  u8 Floor(u32 i, u32 j) { return m_terrain.GetTerrainModule()->GetSoilMap()->ForestFloor().At(i, j); }
  // Covers the whole terrain, samples 0 to 191 inclusive on both axes.
  void RefreshAll() { m_terrain.OnForestChanged(0, 0, 191, 191); }

  tcTerrainController m_terrain;
  secSectorController m_sectors;
  entForestModule m_module;
};

// Trees are filed in the scene's quad-tree where they stand, so the scene
// draws them.
TEST_F(ForestWorldTest, TreesAreFiledInTheScene) {
  entForest* forest = m_module.GetGrid().GetCellAt(8000.f, 8000.f);
  ASSERT_NE(forest, nullptr);
  AddTree(*forest, Prototypes::Of(*m_oak), 8000.f, 8000.f, 0.f);
  // Joining the forest is enough to put the node into the scene; the test calls nothing else to
  // file it.
  const sgNode* parent = forest->GetMember(0)->GetParent();
  ASSERT_NE(parent, nullptr);
  EXPECT_EQ(parent->GetTypeId(), secTYPE_QUADTREE);
}

// Each tree is filed in the doodad cell under it, with its own prototype,
// and leaves the cell when it is cleared.
TEST_F(ForestWorldTest, TreesAreFiledInTheDoodadCellUnderThem) {
  proDoodadModule doodads(nullptr);
  doodads.BuildGrid();
  // The query has to be in place before the tree is added, since this is how the doodad grid
  // learns a node's prototype and cell.
  proDoodadModule::SetOwnerQuery(&entDoodadOwner);
  entForest* forest = m_module.GetGrid().GetCellAt(8000.f, 8000.f);
  ASSERT_NE(forest, nullptr);
  AddTree(*forest, Prototypes::Of(*m_oak), 8000.f, 8000.f, 0.f);
  proDoodadOwner owner;
  ASSERT_TRUE(entDoodadOwner(forest->GetMember(0), &owner));
  EXPECT_EQ(owner.m_pPrototype, Prototypes::Of(*m_oak));
  proDoodadQuad* quad = doodads.GetQuadAt(8000.f, 8000.f);
  ASSERT_NE(quad, nullptr);
  // m_ppQuad points at the place where the tree keeps its cell, hence the extra dereference.
  EXPECT_EQ(*owner.m_ppQuad, quad);
  EXPECT_EQ(quad->GetFiledCount(), 1u);
  entForest::SelectionList selections;
  entForest::ClearingList clearings;
  forest->SelectTreesInCircle(kmPnt3<float>(8000.f, 8000.f, 0.f), 100.f, selections, clearings);
  ASSERT_EQ(selections.size(), 1u);
  m_module.RemoveSelectedTrees(*selections[0]);
  EXPECT_EQ(quad->GetFiledCount(), 0u);
  // The query is static and would outlive the local module and this test.
  proDoodadModule::SetOwnerQuery(nullptr);
}

// The forest floor (humus) lies within 500 units of ground-cover trees only,
// and follows them when trees are cleared for good.
TEST_F(ForestWorldTest, TheForestFloorFollowsTheGroundCoverTrees) {
  // Set before the trees are planted, so the pine at 9600, sample 12, gives no ground cover from
  // the start.
  m_pine->hasHumus = false;
  entForest* forest = m_module.GetGrid().GetCellAt(8000.f, 8000.f);
  ASSERT_NE(forest, nullptr);
  AddTree(*forest, Prototypes::Of(*m_oak), 8000.f, 8000.f, 0.f);
  AddTree(*forest, Prototypes::Of(*m_pine), 9600.f, 8000.f, 0.f);
  RefreshAll();
  EXPECT_EQ(Floor(10, 10), 1);  // the oak
  EXPECT_EQ(Floor(11, 10), 0);  // 800 away
  EXPECT_EQ(Floor(12, 10), 0);  // the pine gives no humus
  entForest::SelectionList selections;
  entForest::ClearingList clearings;
  // A radius of 100 takes the oak and leaves the pine, 1600 units away, standing.
  forest->SelectTreesInCircle(kmPnt3<float>(8000.f, 8000.f, 0.f), 100.f, selections, clearings);
  ASSERT_EQ(selections.size(), 1u);
  m_module.RemoveSelectedTrees(*selections[0]);
  EXPECT_EQ(forest->GetMemberCount(), 1u);
  // There is no RefreshAll before this check: removing trees through the module must update the
  // terrain by itself.
  EXPECT_EQ(Floor(10, 10), 0);
  // Without the module the terrain finds no forest.
  AddTree(*forest, Prototypes::Of(*m_oak), 8000.f, 8000.f, 0.f);
  m_module.m_vKill();
  RefreshAll();
  EXPECT_EQ(Floor(10, 10), 0);
  // The grid and its trees survive the module's shutdown, so starting it again brings the floor
  // back without another InitGrid.
  m_module.m_vIgnite("");
  RefreshAll();
  EXPECT_EQ(Floor(10, 10), 1);
}

// A square of 4 x 100 units has inner points at 100, 200 and 300, and one cell for each pair of
// them, 3 x 3 in all. A position between 50 and 350 rounds to the nearest point: 50 gives 100 and
// cell 0, 349.99 gives 300 and cell 2. Exactly 350 still snaps, but to 400 on the outer edge,
// which has no cell.
TEST_F(GroupTest, SquareSnapsToInnerPointsAndRefusesTheEdge) {
  entSquare* square = Make<entSquare>(entCLASS_SQUARE);
  square->EnsureSceneNode();
  square->SetGrid(4, 100.f, 0);
  struct Case {
    f32 u, v;
    bool snaps;
    f32 x, y;
    bool cell;
  } cases[] = {
      {50.f, 50.f, true, 100.f, 100.f, true},    {349.99f, 349.99f, true, 300.f, 300.f, true},
      {350.f, 350.f, true, 400.f, 400.f, false}, {49.f, 200.f, false, 0.f, 0.f, false},
      {200.f, 351.f, false, 0.f, 0.f, false},
  };
  entBase* building = Make<entBase>(entCLASS_BASE);
  for (const Case& c : cases) {
    kmPnt3<float> out;
    EXPECT_EQ(square->SnapToGrid(kmPnt3<float>(c.u, c.v, 0.f), out), c.snaps) << c.u;
    if (c.snaps) {
      EXPECT_FLOAT_EQ(out.x, c.x) << c.u;
      EXPECT_FLOAT_EQ(out.y, c.y) << c.u;
    }
    // Also tried for positions that do not snap, which must be refused without touching a cell.
    EXPECT_EQ(square->SetCellEntity(kmPnt3<float>(c.u, c.v, 0.f), building), c.cell) << c.u;
  }
  EXPECT_EQ(square->GetCell(2, 2), building);
  EXPECT_EQ(square->GetCell(0, 0), building);
  // Takes the building out by identity; the caller does not name the cells it stands in.
  square->ClearEntity(building);
  EXPECT_EQ(square->GetCell(2, 2), nullptr);
  EXPECT_FLOAT_EQ(square->GetCentre().x, 200.f);
  KR_DELETE(building);
  KR_DELETE(square);
}

// The grid's part is 16 bytes of numbers, 32 bytes of corners and 4 bytes for each cell. The cell
// count is derived from n and not stored, so a wrong n changes how much the reader expects.
TEST_F(GroupTest, SquareRecordsKeepTheirGridAndRefuseForgedSizes) {
  entSquare* square = Make<entSquare>(entCLASS_SQUARE);
  square->EnsureSceneNode();
  square->SetGrid(3, 100.f, 2);
  const std::string good = TestSupport::SaveRecord(square);
  // n, size, type, carpet, corners, then (n - 1)^2 = 4 cells.
  const size_t n = good.size() - 16 - 32 - 16;
  entSquare* back = Make<entSquare>(entCLASS_SQUARE);
  krStreamBin in;
  Fill(in, good);
  ASSERT_TRUE(back->Serialize(&in));
  EXPECT_EQ(back->GetPointCount(), 3u);
  EXPECT_EQ(back->GetRoadType(), 2);
  EXPECT_FLOAT_EQ(back->GetCorners()[2].x, 300.f);

  // n = 0 has no cell: (n - 1)^2 must not wrap.
  TestSupport::LogCapture log({krLOG_FAILED});
  // Drops the four cell words, so the record ends with the corners and a reader that expected even
  // one cell would run out.
  std::string none = good.substr(0, good.size() - 16);
  PutU32(none, n, 0);
  entSquare* empty = Make<entSquare>(entCLASS_SQUARE);
  Fill(in, none);
  EXPECT_TRUE(empty->Serialize(&in));
  EXPECT_EQ(in.Tell(), in.GetSize());
  EXPECT_EQ(empty->GetCell(0, 0), nullptr);
  // Both sizes overflow a 32-bit cell count. For 0xFFFFFFFF, (n - 1)^2 wraps to 4, exactly the
  // number of cells this record holds, so a wrapped count would look right. For 70000 the true
  // count is 4899860001, just above the 32-bit range.
  for (u32 forged : {70000u, 0xFFFFFFFFu}) {
    std::string bytes = good;
    PutU32(bytes, n, forged);
    entSquare* refused = Make<entSquare>(entCLASS_SQUARE);
    Fill(in, bytes);
    EXPECT_FALSE(refused->Serialize(&in)) << forged;
    KR_DELETE(refused);
  }
  KR_DELETE(empty);
  KR_DELETE(back);
  KR_DELETE(square);
}

// A bridge without pieces must answer 0 throughout, the average duration included, where a plain
// division by the piece count would fail. With two pieces the hit points add up, 100 + 50 = 150,
// while the destruction time is averaged, (2 + 4) / 2 = 3.
TEST_F(GroupTest, BridgeValuesComeFromItsPieces) {
  entBridge* bridge = Make<entBridge>(entCLASS_BRIDGE);
  EXPECT_EQ(bridge->GetCost(), 0.f);
  EXPECT_EQ(bridge->GetMaxHitPoints(), 0.f);
  EXPECT_EQ(bridge->GetDestructionDuration(), 0.f);
  entPrototypeData& deck = m_prototypes.Add("deck", 2, 100.f);
  entPrototypeData& pier = m_prototypes.Add("pier", 2, 50.f);
  deck.constructionCost = 10.f;
  deck.destructionDuration = 2.f;
  pier.destructionDuration = 4.f;
  AddTree(*bridge, Prototypes::Of(deck), 0.f, 0.f, 0.f);
  AddTree(*bridge, Prototypes::Of(pier), 0.f, 0.f, 0.f);
  EXPECT_FLOAT_EQ(bridge->GetCost(), 20.f);
  EXPECT_FLOAT_EQ(bridge->GetMaxHitPoints(), 150.f);
  EXPECT_FLOAT_EQ(bridge->GetDestructionDuration(), 3.f);

  const f32 segment[6] = {1.f, 2.f, 3.f, 4.f, 5.f, 6.f};
  bridge->SetSegment(segment);
  entBridge* back = Make<entBridge>(entCLASS_BRIDGE);
  krStreamBin in;
  const std::string bytes = TestSupport::SaveRecord(bridge);
  Fill(in, bytes);
  ASSERT_TRUE(back->Serialize(&in));
  EXPECT_EQ(back->GetMemberCount(), 2u);
  EXPECT_FLOAT_EQ(back->GetSegment()[5], 6.f);
  // A segment cut short is refused with a log line; a newer record stops
  // after its version without failing.
  TestSupport::LogCapture log({krLOG_FAILED});
  Fill(in, bytes.substr(0, bytes.size() - 4));
  EXPECT_FALSE(back->Serialize(&in));
  EXPECT_TRUE(log.HasPart(krLOG_FAILED, "bridge record"));
  // The segment's six floats are the last 24 bytes. Without them the bridge's version word comes
  // last, where the next line raises it to 2.
  std::string newer = bytes.substr(0, bytes.size() - 24);
  PutU32(newer, newer.size() - 4, 2);
  Fill(in, newer);
  EXPECT_TRUE(back->Serialize(&in));
  EXPECT_EQ(in.Tell(), in.GetSize());
  KR_DELETE(back);
  KR_DELETE(bridge);
}

// The decor must refuse its actions in screen state 18 and, in state 15, answer just as a plain
// entity with the same prototype does.
TEST_F(GroupTest, DecorActsOnlyInTheLandscapeEditor) {
  // Static so that the lambda below can read it without a capture and still see the later change
  // to 15.
  static i32 state = 18;
  genModuleChrono::SetScreenStateSource([] { return state; });
  entDecor* decor = Make<entDecor>(entCLASS_DECOR);
  decor->SetPrototype(Prototypes::Of(m_prototypes.Add("statue", 26, 10.f)), false);
  entBase* plain = Make<entBase>(entCLASS_FEATURE);
  plain->SetPrototype(decor->GetPrototype(), false);
  for (u32 action = 0; action < 3; ++action) EXPECT_FALSE(decor->CanDoAction(action)) << action;
  state = 15;
  for (u32 action = 0; action < 3; ++action)
    EXPECT_EQ(decor->CanDoAction(action), plain->CanDoAction(action)) << action;
  // The source is a static hook, so it is taken out before it can affect other tests.
  genModuleChrono::SetScreenStateSource(nullptr);
  // Its record ends with a spare word, read back and ignored.
  const std::string bytes = TestSupport::SaveRecord(decor);
  entDecor* back = Make<entDecor>(entCLASS_DECOR);
  krStreamBin in;
  Fill(in, bytes);
  EXPECT_TRUE(back->Serialize(&in));
  EXPECT_EQ(in.Tell(), in.GetSize());
  KR_DELETE(back);
  KR_DELETE(plain);
  KR_DELETE(decor);
}

// Checks the record first, whole and four bytes short, and then the ford's end in the world.
TEST_F(GroupTest, FordsKeepTheirSegmentAndLeaveWhenDestroyed) {
  entWaterFord* ford = Make<entWaterFord>(entCLASS_WATER_FORD);
  const f32 segment[6] = {1.f, 2.f, 3.f, 4.f, 5.f, 6.f};
  ford->SetSegment(segment);
  const std::string bytes = TestSupport::SaveRecord(ford);
  entWaterFord* back = Make<entWaterFord>(entCLASS_WATER_FORD);
  krStreamBin in;
  Fill(in, bytes);
  ASSERT_TRUE(back->Serialize(&in));
  EXPECT_FLOAT_EQ(back->GetSegment()[3], 4.f);
  TestSupport::LogCapture log({krLOG_FAILED});
  Fill(in, bytes.substr(0, bytes.size() - 4));
  EXPECT_FALSE(back->Serialize(&in));
  EXPECT_TRUE(log.HasOn(krLOG_FAILED));
  // From here the world owns the ford, which is why only the copy is deleted at the end.
  m_world.Manager().AddEntity(ford);
  ford->Destroy();
  // The ford can still be read after Destroy: it is marked as destroyed and removed, not deleted
  // on the spot.
  EXPECT_TRUE(ford->IsDestroyed());
  EXPECT_TRUE(ford->IsRemoved());
  KR_DELETE(back);
}

}  // namespace
