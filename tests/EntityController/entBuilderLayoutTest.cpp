// The builder's layout of linear pieces, squares, bridges under a point and
// paths across water.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Core/krLogChannelManager.h"
#include "EntityController/entBridge.h"
#include "EntityController/entBuilder.h"
#include "EntityController/entGraphics.h"
#include "EntityController/entGroup.h"
#include "EntityController/entSquare.h"
#include "EntityTestSupport.h"
#include "SceneGraph/sgGraphic.h"
#include "SceneObject/sgSwitch.h"
#include "SimulationController/simModuleRoad.h"
#include "SimulationController/simModuleRoadGraph.h"
#include "TestSupport.h"

namespace {

using EntityTest::Prototypes;
using EntityTest::World;

typedef std::vector<kmPnt3<float>> Path;

class LayoutTest : public ::testing::Test {
 protected:
  LayoutTest() : m_wall(m_prototypes.Add("wall", 8, 100.f)) { m_wall.drawInLineStartingLength = 1000.f; }
  Prototypes m_prototypes;
  World m_world;
  entBuilder m_builder;
  entPrototypeData& m_wall;
};

TEST_F(LayoutTest, OutlineWallsCountTheirElements) {
  struct Case {
    const char* what;
    f32 lengthWall, drawInLine, length;
    u32 elements;
  } cases[] = {
      {"rounded to the nearest count", 0.f, 1000.f, 3400.f, 3},
      {"LengthWall wins when set", 500.f, 1000.f, 3400.f, 7},
      {"shorter than half an element", 0.f, 1000.f, 300.f, 1},
      {"no element length", 0.f, 0.f, 3400.f, 0},
  };
  TestSupport::LogCapture quiet({krLOG_FAILED, 0x10000004});
  for (const Case& c : cases) {
    m_wall.wallLength = c.lengthWall;
    m_wall.drawInLineStartingLength = c.drawInLine;
    entGroup* group = static_cast<entGroup*>(entCreateEntity(entCLASS_GROUP));
    m_builder.BuildOutlineGroup(group, kmPnt3<float>(0.f, 0.f, 10.f), kmPnt3<float>(c.length, 0.f, 30.f), "wall");
    ASSERT_EQ(group->GetMemberCount(), c.elements) << c.what;
    if (c.elements) {
      // Centred in its share of the segment, at the mean height.
      const kmMatrix4& m = group->GetMember(0)->GetLocalMatrix();
      EXPECT_NEAR(m[12], c.length / static_cast<f32>(c.elements) * 0.5f, 0.01f) << c.what;
      EXPECT_FLOAT_EQ(m[14], 20.f) << c.what;
      // The element is stretched to fill its share of the 3D length,
      // turned half about.
      const f32 element = c.lengthWall != 0.f ? c.lengthWall : c.drawInLine;
      const f32 length = std::sqrt(c.length * c.length + 20.f * 20.f);
      EXPECT_NEAR(m[0], -length / element / static_cast<f32>(c.elements), 1e-4f) << c.what;
    }
    KR_DELETE(group);
  }
}

TEST_F(LayoutTest, PreviewUsesTheLastObjectForTheLastElement) {
  std::vector<sgGraphic*> objects;
  for (int i = 0; i < 3; ++i) objects.push_back(KR_NEW(krMEMCAT_GRAPH, sgGraphic));
  std::vector<kmPnt3<float>> anchors;
  // Nine elements' length with three objects: three elements.
  EXPECT_EQ(m_builder.LayoutPreview(Prototypes::Of(m_wall), kmPnt3<float>(0.f, 0.f, 0.f),
                                    kmPnt3<float>(9000.f, 0.f, 0.f), objects, anchors),
            3u);
  EXPECT_NEAR(objects[2]->GetLocalMatrix()[12], 7500.f, 0.1f);
  EXPECT_EQ(anchors.size(), 6u);
  // Two elements: the second takes the last object.
  EXPECT_EQ(m_builder.LayoutPreview(Prototypes::Of(m_wall), kmPnt3<float>(0.f, 0.f, 0.f),
                                    kmPnt3<float>(2000.f, 0.f, 0.f), objects, anchors),
            2u);
  EXPECT_NEAR(objects[2]->GetLocalMatrix()[12], 1500.f, 0.1f);
  m_wall.drawInLineStartingLength = 0.f;
  EXPECT_EQ(m_builder.LayoutPreview(Prototypes::Of(m_wall), kmPnt3<float>(0.f, 0.f, 0.f),
                                    kmPnt3<float>(2000.f, 0.f, 0.f), objects, anchors),
            0u);
  for (sgGraphic* object : objects) KR_DELETE(object);
}

// A preview piece as the placement makes it: a drawable over a state switch
// over a level-of-detail node whose coarse level is shown; only the finest
// level holds the door dummy, 300 along the piece's local x.
sgGraphic* PieceWithDoorInItsFinestLevel() {
  auto* root = KR_NEW(krMEMCAT_GRAPH, sgGraphic);
  auto* states = KR_NEW(krMEMCAT_GRAPH, sgSwitch);
  states->SetParent(root);
  auto* lod = KR_NEW(krMEMCAT_GRAPH, sgLod);
  auto* finest = KR_NEW(krMEMCAT_GRAPH, sgGraphic);
  auto* door = KR_NEW(krMEMCAT_GRAPH, sgGraphic);
  door->SetName(krString("dummy_door"));
  door->SetLocalPosition(kmPnt3<float>(300.f, 0.f, 0.f));
  door->SetParent(finest);
  lod->AddLevel(finest, 0.f, krString("finest"));
  lod->AddLevel(KR_NEW(krMEMCAT_GRAPH, sgGraphic), 5000.f, krString("coarse"));
  lod->SetActive(1);
  states->AddOption(lod);
  states->SetActive(0);
  return root;
}

TEST_F(LayoutTest, PreviewReadsTheEndDummiesAtTheFinestLevelAndGivesTheLevelBack) {
  std::vector<sgGraphic*> objects = {PieceWithDoorInItsFinestLevel(), KR_NEW(krMEMCAT_GRAPH, sgGraphic),
                                     PieceWithDoorInItsFinestLevel()};
  std::vector<kmPnt3<float>> anchors;
  ASSERT_EQ(m_builder.LayoutPreview(Prototypes::Of(m_wall), kmPnt3<float>(0.f, 0.f, 0.f),
                                    kmPnt3<float>(3000.f, 0.f, 0.f), objects, anchors),
            3u);
  // The first piece stands at 500 turned three quarters (its x along -y),
  // the last at 2500 turned a quarter (its x along +y).
  EXPECT_NEAR(anchors[0].x, 500.f, 0.01f);
  EXPECT_NEAR(anchors[0].y, -300.f, 0.01f);
  EXPECT_NEAR(anchors[5].x, 2500.f, 0.01f);
  EXPECT_NEAR(anchors[5].y, 300.f, 0.01f);
  // Without the dummy the piece's own position stands in.
  EXPECT_NEAR(anchors[1].x, 500.f, 0.01f);
  EXPECT_NEAR(anchors[1].y, 0.f, 0.01f);
  for (sgGraphic* end : {objects[0], objects[2]}) EXPECT_EQ(FindGraphicLod(end)->GetActiveIndex(), 1);
  for (sgGraphic* object : objects) KR_DELETE(object);
}

TEST_F(LayoutTest, SquaresTurnTheirDirectionByAnEighth) {
  entPrototypeData& place = m_prototypes.Add("place", 13, 0.f);
  place.userId = 3;
  entSquare* square =
      m_builder.CreateSquare(Prototypes::Of(place), kmPnt3<float>(100.f, 200.f, 0.f), 5, kmPnt3<float>(1.f, 0.f, 0.f));
  ASSERT_NE(square, nullptr);
  const kmMatrix4& m = square->GetSceneNode()->GetLocalMatrix();
  EXPECT_NEAR(m[0], std::sqrt(0.5f), 1e-5f);
  EXPECT_NEAR(m[1], -std::sqrt(0.5f), 1e-5f);
  EXPECT_NEAR(m[4], std::sqrt(0.5f), 1e-5f);
  EXPECT_EQ(square->GetPointCount(), 5u);
  EXPECT_EQ(square->GetRoadType(), 3);
  EXPECT_EQ(m_world.Manager().GetList(entLIST_SQUARES).size(), 1u);
}

TEST_F(LayoutTest, BridgesAreFoundWithinTheirFootprint) {
  entPrototypeData& deck = m_prototypes.Add("deck", 2, 0.f);
  entBridge* bridge = static_cast<entBridge*>(entCreateEntity(entCLASS_BRIDGE));
  bridge->SetPrototype(Prototypes::Of(deck), false);
  bridge->EnsureSceneNode();
  const f32 segment[6] = {0.f, 0.f, 0.f, 1000.f, 0.f, 0.f};
  bridge->SetSegment(segment);
  m_world.Manager().AddEntity(bridge);
  EXPECT_EQ(m_builder.FindBridgeAt(kmPnt3<float>(500.f, 300.f, 0.f), 0.f, 0.f), bridge);
  EXPECT_EQ(m_builder.FindBridgeAt(kmPnt3<float>(500.f, 800.f, 0.f), 0.f, 0.f), nullptr);
  EXPECT_EQ(m_builder.FindBridgeAt(kmPnt3<float>(500.f, 800.f, 0.f), 500.f, 0.f), bridge);
  // Under the water line the water margin counts.
  EXPECT_EQ(m_builder.FindBridgeAt(kmPnt3<float>(500.f, 800.f, -300.f), 500.f, 0.f), nullptr);
  // A deck of its own width: the prototype's, not the default 350.
  deck.linearCollisionWidth = 900.f;
  EXPECT_EQ(m_builder.FindBridgeAt(kmPnt3<float>(500.f, 800.f, 0.f), 0.f, 0.f), bridge);
  EXPECT_EQ(m_builder.FindBridgeAt(kmPnt3<float>(500.f, 950.f, 0.f), 0.f, 0.f), nullptr);
}

TEST_F(LayoutTest, PathsSplitOnlyWhereABridgeCrosses) {
  std::vector<Path> pieces;
  const Path dry = {{0.f, 0.f, 10.f}, {100.f, 0.f, 10.f}, {200.f, 0.f, 10.f}};
  m_builder.SplitPathAtWater(dry, pieces);
  ASSERT_EQ(pieces.size(), 1u);
  EXPECT_EQ(pieces[0].size(), dry.size());
  m_builder.SplitPathAtWater({}, pieces);
  ASSERT_EQ(pieces.size(), 1u);
  EXPECT_TRUE(pieces[0].empty());
  // Without a bridge the wet run is kept; the point that ends it is not.
  const Path wet = {{0.f, 0.f, 10.f}, {100.f, 0.f, -5.f}, {200.f, 0.f, -5.f}, {300.f, 0.f, 10.f}, {400.f, 0.f, 10.f}};
  m_builder.SplitPathAtWater(wet, pieces);
  ASSERT_EQ(pieces.size(), 1u);
  ASSERT_EQ(pieces[0].size(), 4u);
  EXPECT_FLOAT_EQ(pieces[0][2].x, 200.f);
  EXPECT_FLOAT_EQ(pieces[0][3].x, 400.f);
}

TEST_F(LayoutTest, APathCrossesWaterOnTheBridgeItsPointsVoteFor) {
  simModuleRoad roads(nullptr);
  entPrototypeData& deck = m_prototypes.Add("deck", 2, 0.f);
  entBridge* bridge = static_cast<entBridge*>(entCreateEntity(entCLASS_BRIDGE));
  bridge->SetPrototype(Prototypes::Of(deck), false);
  bridge->EnsureSceneNode();
  kmMatrix4 m;
  m.SetTranslation(kmPnt3<float>(2000.f, 0.f, 0.f));
  bridge->SetLocalMatrix(m);
  const f32 segment[6] = {1000.f, 0.f, 0.f, 3000.f, 0.f, 0.f};
  bridge->SetSegment(segment);
  m_world.Manager().AddEntity(bridge);
  roads.GetGraph()->AddLink(kmPnt3<float>(800.f, 0.f, 0.f), kmPnt3<float>(3200.f, 0.f, 0.f), 0, bridge, false);

  const Path path = {{0.f, 0.f, 10.f},    {500.f, 0.f, 10.f},  {1000.f, 0.f, -5.f}, {2000.f, 0.f, -5.f},
                     {3000.f, 0.f, -5.f}, {3500.f, 0.f, 10.f}, {4000.f, 0.f, 10.f}, {4500.f, 0.f, 10.f}};
  std::vector<Path> pieces;
  m_builder.SplitPathAtWater(path, pieces);
  // Up to the bridge's near end, then from its far end; the two points
  // after the water are skipped.
  ASSERT_EQ(pieces.size(), 2u);
  ASSERT_EQ(pieces[0].size(), 2u);
  EXPECT_FLOAT_EQ(pieces[0][0].x, 0.f);
  EXPECT_FLOAT_EQ(pieces[0][1].x, 800.f);
  ASSERT_EQ(pieces[1].size(), 2u);
  EXPECT_FLOAT_EQ(pieces[1][0].x, 3200.f);
  EXPECT_FLOAT_EQ(pieces[1][1].x, 4500.f);
}

TEST_F(LayoutTest, TowersNearAPointAndTheirDamage) {
  entPrototypeData& tower = m_prototypes.Add("tour", 17, 100.f);
  entBase* entity = entCreateEntity(entCLASS_TOWER);
  entity->SetPrototype(Prototypes::Of(tower), false);
  entity->EnsureSceneNode();
  kmMatrix4 m;
  m.SetTranslation(kmPnt3<float>(100.f, 0.f, 0.f));
  entity->SetLocalMatrix(m);
  m_world.Manager().AddEntity(entity);
  // Strictly inside the circle.
  EXPECT_EQ(m_builder.FindTowerNear(kmPnt3<float>(0.f, 0.f, 0.f), 100.f), nullptr);
  EXPECT_EQ(m_builder.FindTowerNear(kmPnt3<float>(0.f, 0.f, 0.f), 101.f), entity);
  // Only the other side's towers are hit.
  EXPECT_FALSE(m_builder.DamageDefencesInRadius(kmPnt3<float>(0.f, 0.f, 0.f), 150.f, 30.f, true));
  EXPECT_FLOAT_EQ(entity->GetHitPoints(), 100.f);
  EXPECT_TRUE(m_builder.DamageDefencesInRadius(kmPnt3<float>(0.f, 0.f, 0.f), 150.f, 30.f, false));
  EXPECT_FLOAT_EQ(entity->GetHitPoints(), 70.f);
  EXPECT_FLOAT_EQ(m_builder.GetRefreshTimer(), entBuilder::kRefreshSeconds);
}

TEST_F(LayoutTest, ElementMatrixFollowsTheSlope) {
  kmPnt3<float> p(0.f, 0.f, 0.f);
  EXPECT_EQ(entBuilder::ComputeElementHeight(p, false, kmPnt3<float>(0.f, 0.f, 10.f), kmPnt3<float>(0.f, 0.f, 30.f), 0,
                                             2, 5.f),
            0.f);
  EXPECT_FLOAT_EQ(p.z, 25.f);
  const kmMatrix4 m = entBuilder::ElementMatrix(3.14159265f, 2.f, 0.f, kmPnt3<float>(1.f, 2.f, 3.f), 0.25f);
  EXPECT_NEAR(m[0], -2.f, 1e-5f);
  EXPECT_NEAR(m[2], 0.25f, 1e-6f);
  EXPECT_NEAR(m[5], -1.f, 1e-5f);
  EXPECT_FLOAT_EQ(m[13], 2.f);
  EXPECT_EQ(m_builder.AttachChain(Prototypes::Of(m_wall), Prototypes::Of(m_wall), Prototypes::Of(m_wall)), nullptr);
}

// A chain between two workshops spans the nearer pair of their chain
// dummies, its model stretched from its own two end dummies; a model whose
// ends coincide makes no chain.
TEST_F(LayoutTest, AChainStretchesBetweenTheNearerDummiesAndNeedsTwoEnds) {
  TestSupport::LogCapture log({krLOG_FAILED, krLOG_WARNING_FILE});
  TestSupport::TempFolder folder;
  TestSupport::CurrentFolder here(folder.Path());
  EntityTest::WriteScene(folder / "chain.sg", "Chain",
                         {{"dummy_begin", -50.f, 0.f, 10.f}, {"dummy_end", 50.f, 0.f, 10.f}});
  EntityTest::WriteScene(folder / "knot.sg", "Knot", {{"dummy_begin", 5.f, 0.f, 0.f}, {"dummy_end", 5.f, 0.f, 0.f}});
  entPrototypeData& a = m_prototypes.Add("mill", entCLASS_WORKER, 100.f);
  entPrototypeData& b = m_prototypes.Add("forge", entCLASS_WORKER, 100.f);
  entPrototypeData& chain = m_prototypes.Add("chain", entCLASS_DECOR, 10.f);
  chain.stateModels = {krString("chain.sg")};
  entPrototypeData& knot = m_prototypes.Add("knot", entCLASS_DECOR, 10.f);
  knot.stateModels = {krString("knot.sg")};
  // The workshops' chain dummies: the mill's at x 100 and 200, the
  // forge's at 1000 and 1100.
  const auto workshop = [&](entPrototypeData& data, f32 x, f32 first, f32 second) {
    sgGraphic* root = KR_NEW(krMEMCAT_GRAPH, sgGraphic);
    for (auto [name, at] : {std::pair{"dummy_chain0", first}, std::pair{"dummy_chain1", second}}) {
      sgGraphic* dummy = KR_NEW(krMEMCAT_GRAPH, sgGraphic);
      dummy->SetName(krString(name));
      kmMatrix4 m;
      m.SetTranslation(kmPnt3<float>(at, 0.f, 0.f));
      dummy->SetLocalMatrix(m);
      dummy->SetParent(root);
    }
    entBase* e = entCreateEntity(entCLASS_WORKER);
    e->SetPrototype(Prototypes::Of(data), false);
    EXPECT_TRUE(e->BuildGraphicFrom(root));
    kmMatrix4 place;
    place.SetTranslation(kmPnt3<float>(x, 0.f, 0.f));
    e->SetLocalMatrix(place);
    m_world.Manager().AddEntity(e);
  };
  workshop(a, 0.f, 100.f, 200.f);
  workshop(b, 1000.f, 0.f, 100.f);

  entBase* link = m_builder.AttachChain(Prototypes::Of(a), Prototypes::Of(b), Prototypes::Of(chain));
  ASSERT_NE(link, nullptr);
  // From the mill's 200 to the forge's 1000: 800 units for a model of 100,
  // centred at 600 and lowered by the model's end height.
  const kmMatrix4& m = link->GetSceneNode()->GetLocalMatrix();
  EXPECT_NEAR(m[0], 8.f, 1e-4f);
  EXPECT_NEAR(m[5], 1.f, 1e-5f);
  EXPECT_NEAR(m[12], 600.f, 1e-3f);
  EXPECT_NEAR(m[14], -10.f, 1e-3f);
  EXPECT_EQ(m_builder.FindDecorOfPrototype(Prototypes::Of(chain)), link);

  const size_t entities = m_world.Manager().GetEntities().size();
  EXPECT_EQ(m_builder.AttachChain(Prototypes::Of(a), Prototypes::Of(b), Prototypes::Of(knot)), nullptr);
  EXPECT_TRUE(log.HasPart(krLOG_FAILED, "coincide"));
  EXPECT_EQ(m_world.Manager().GetEntities().size(), entities);
}

}  // namespace
