// Walls: a run of elements with its gates (never at the ends), the damage
// looks of elements and towers, walking along a run, the towers' action
// rules, upgrading and repairing a run, and the records of elements, runs
// and gates read back and refused when forged.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Core/krStreamBin.h"
#include "EntityController/TroopsPackage.h"
#include "EntityController/TroopsPackageManager.h"
#include "EntityController/entBuilder.h"
#include "EntityController/entDoor.h"
#include "EntityController/entPlayerActionModule.h"
#include "EntityController/entTerritoryLink.h"
#include "EntityController/entTower.h"
#include "EntityController/entWall.h"
#include "EntityController/entWallDefense.h"
#include "EntityTestSupport.h"
#include "FrameworkBase/cLinkTable.h"
#include "FrameworkBase/wdServiceSlot.h"
#include "SceneGraph/sgGraphic.h"
#include "SimulationController/simTerritoryServices.h"
#include "TestSupport.h"

namespace {

using EntityTest::Prototypes;
using EntityTest::World;

// Elements of a run are centred at 50, 150, 250 and so on, so a position along a run divided by
// 100 gives the element index.
constexpr f32 kElementLength = 100.f;

// Shared fixture for the wall tests. It declares the prototypes before the world, so the world is
// torn down first, while the prototypes its entities point to still exist.
class entWallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The two walls differ in name and in the gate they name. Since Gate costs 30 and Gate2 costs
    // 40, an upgrade price shows which gate was counted.
    for (const char* name : {"Wall", "Wall2"}) {
      entPrototypeData& wall = m_prototypes.Add(name, entCLASS_WALL, 100.f);
      // Looks are used as indices up to 14, so fifteen slots are needed. The slots filled are the
      // intact look 0, the damaged look 1 and the four destroyed looks 2, 6, 10 and 14.
      wall.stateModels.resize(15);
      for (u32 look : {0u, 1u, 2u, 6u, 10u, 14u}) wall.stateModels[look].Assign("look");
      // The std::string makes this a comparison of text; two const char pointers would be compared
      // by address.
      wall.defenseDoor.Assign(name == std::string("Wall") ? "Gate" : "Gate2");
      wall.defenseTower.Assign("Tower");
      wall.constructionCost = 10.f;
    }
    m_prototypes.Add("Gate", entCLASS_DOOR, 100.f).constructionCost = 30.f;
    m_prototypes.Add("Gate2", entCLASS_DOOR, 100.f).constructionCost = 40.f;
    entPrototypeData& tower = m_prototypes.Add("Tower", entCLASS_TOWER, 100.f);
    tower.stateModels.resize(15);
    // A tower has a single ruined look, in slot 14, because it does not take its neighbours into
    // account.
    tower.stateModels[14].Assign("ruin");
    m_prototypes.Add("Post", entCLASS_TOWER, 100.f).waitingTower = true;
    // Fence names neither gate nor tower, which makes it the case of a wall that cannot be opened.
    m_prototypes.Add("Fence", entCLASS_WALL, 100.f);
  }

  // The cast is unchecked, so classId must be one that creates a T. The entity gets its prototype,
  // scene node and position before the manager sees it, so searches never meet it half set up.
  template <class T>
  T* Make(u32 classId, const char* prototype, f32 x) {
    auto* entity = static_cast<T*>(entCreateEntity(classId));
    entity->SetPrototype(entFindPrototype(prototype), false);
    entity->EnsureSceneNode();
    entity->SetLocalPosition(kmPnt3<float>(x, 0.f, 0.f));
    m_world.Manager().AddEntity(entity);
    return entity;
  }

  // A run of n elements along x, each 100 long.
  entWallDefense* Run(u32 n, const char* prototype = "Wall") {
    // The run entity itself gets no prototype here; a test that needs one, such as the upgrade
    // test, sets it afterwards.
    auto* run = static_cast<entWallDefense*>(entCreateEntity(entCLASS_WALL_DEFENSE));
    m_world.Manager().AddEntity(run);
    run->SetSegment(kmPnt3<float>(0.f, 0.f, 0.f), kmPnt3<float>(kElementLength * static_cast<f32>(n), 0.f, 0.f));
    for (u32 i = 0; i < n; ++i) {
      // The half places the element's middle: element 2 stands at 100 * 2.5 = 250.
      entWall* element = Make<entWall>(entCLASS_WALL, prototype, kElementLength * (static_cast<f32>(i) + 0.5f));
      // Membership is kept on both sides. The run lists the element and the element lists the run,
      // so a test that adds a piece by hand must make both calls too.
      run->AddElement(element);
      element->AddDefence(run);
    }
    return run;
  }

  // Opening a gate changes the class of the piece in that slot from wall to door, so the list of
  // class ids in order shows where the gates are.
  static std::vector<u32> Classes(const entWallDefense& run) {
    std::vector<u32> out;
    for (const entWall* element : run.GetElements()) out.push_back(element->GetClassID());
    return out;
  }

  Prototypes m_prototypes;
  World m_world;
};

TEST_F(entWallTest, ARoadOpensAGateButNeverAtTheEndsOfTheRun) {
  struct Case {
    u32 n;
    f32 t;
    i32 gate;  // the element that becomes a gate, -1 for none
  };
  // The expected gate is the element under the crossing, pulled into the range 1 to n - 2. With n
  // 5 and t 0.99 the crossing is at 495 in element 4, so element 3 opens. With n 2 that range is
  // empty, and with t 1.2 or -0.1 the road misses the run, so nothing opens.
  const Case cases[] = {{3, 0.f, 1},   {3, 1.f, 1},   {5, 0.f, 1},   {5, 1.f, 3},   {5, 0.5f, 2},
                        {5, 0.99f, 3}, {2, 0.5f, -1}, {5, 1.2f, -1}, {5, -0.1f, -1}};
  for (const Case& c : cases) {
    entWallDefense* run = Run(c.n);
    const f32 x = c.t * kElementLength * static_cast<f32>(c.n);
    kmPnt3<float> a, b;
    // The road runs 500 to either side along y and crosses the run at x; the third point is the
    // crossing itself.
    const bool made = run->MakeGateAt(kmPnt3<float>(x, -500.f, 0.f), kmPnt3<float>(x, 500.f, 0.f),
                                      kmPnt3<float>(x, 0.f, 0.f), &a, &b);
    EXPECT_EQ(made, c.gate >= 0) << c.n << " " << c.t;
    for (u32 i = 0; i < c.n; ++i)
      EXPECT_EQ(run->GetElements()[i]->GetClassID(), static_cast<i32>(i) == c.gate ? entCLASS_DOOR : entCLASS_WALL);
    if (c.gate < 0) continue;
    // The slot is read after the gate was made, so this is the piece now standing there, with its
    // link back to the run already set.
    entWall* gate = run->GetElements()[c.gate];
    EXPECT_EQ(gate->GetWallDefense(), run);
    EXPECT_EQ(gate->GetPrototypeData()->name.GetData(), std::string("Gate"));
    // The road ends lie 400 on either side, the first against the road's way.
    const f32 gx = kElementLength * (static_cast<f32>(c.gate) + 0.5f);
    // The road ends line up with the gate's middle, not with the crossing. For n 3 and t 0 the
    // road crosses at x 0, but gate 1 stands at x 150.
    EXPECT_FLOAT_EQ(a.x, gx);
    EXPECT_FLOAT_EQ(a.y, -400.f);
    EXPECT_FLOAT_EQ(b.y, 400.f);
    // Removal is asked for at the gate's own middle, since the original crossing may lie over a
    // different element.
    EXPECT_TRUE(
        run->RemoveGateAt(kmPnt3<float>(gx, -500.f, 0.f), kmPnt3<float>(gx, 500.f, 0.f), kmPnt3<float>(gx, 0.f, 0.f)));
    EXPECT_EQ(Classes(*run), std::vector<u32>(c.n, entCLASS_WALL));
  }
  // Entities queued for deletion by the gate changes are released here, before the next run is
  // built.
  m_world.Manager().ProcessDeletionQueue();
  // A wall whose prototype names no gate opens none.
  entWallDefense* fence = Run(4, "Fence");
  // The crossing at 200 is well inside a run of four, so position is not why this is refused. The
  // two road-end outputs may be null.
  EXPECT_FALSE(fence->MakeGateAt(kmPnt3<float>(200.f, -5.f, 0.f), kmPnt3<float>(200.f, 5.f, 0.f),
                                 kmPnt3<float>(200.f, 0.f, 0.f), nullptr, nullptr));
  // Parameters outside the run are held to its elements: 1 would give index 4 of 4 and becomes 3,
  // and -3 becomes 0.
  EXPECT_EQ(fence->ElementIndexAt(1.f), 3u);
  EXPECT_EQ(fence->ElementIndexAt(-3.f), 0u);
}

TEST_F(entWallTest, DestroyedElementsLookAtTheirNeighboursAndTowersDoNot) {
  entWallDefense* run = Run(6);
  // Three destroyed elements stand in a row and one stands alone at the end, which covers all four
  // destroyed looks.
  const f32 hitPoints[] = {100.f, 0.f, 0.f, 0.f, 60.f, 0.f};
  const auto& elements = run->GetElements();
  for (size_t i = 0; i < elements.size(); ++i) elements[i]->SetHitPoints(hitPoints[i]);
  // A full element keeps whatever look it has.
  elements[0]->SetLOD(entWALL_LOOK_DAMAGED, true);
  // Sixty of 100 hit points is not low enough for the damaged look, so the update has to put this
  // element back to intact, unlike the full element 0.
  elements[4]->SetLOD(entWALL_LOOK_DAMAGED, true);
  run->UpdateDamageLOD(false);
  // A destroyed element starts at 2, gains 4 when the next one is down and 8 when the previous one
  // is. Element 1 gives 2 + 4 = 6, element 2 gives 2 + 4 + 8 = 14, element 3 gives 2 + 8 = 10, and
  // element 5, with a standing neighbour and the end beside it, stays 2.
  const u32 looks[] = {1, 6, 14, 10, 0, 2};
  for (size_t i = 0; i < elements.size(); ++i) {
    EXPECT_EQ(elements[i]->GetStateIndex(), looks[i]) << i;
    // Intact and damaged, looks 0 and 1, do not count as ruined; the destroyed looks from 2
    // upwards do.
    EXPECT_EQ(elements[i]->IsRuined(), looks[i] >= 2) << i;
  }
  entTower* tower = Make<entTower>(entCLASS_TOWER, "Tower", 250.f);
  tower->SetHitPoints(0.f);
  tower->UpdateDamageLOD(false);
  // The tower belongs to no run at this point and has no neighbours, yet it takes the look of both
  // neighbours down.
  EXPECT_EQ(tower->GetStateIndex(), entWALL_LOOK_BOTH_DOWN);

  // Repair: every element and tower whole and intact, for nothing.
  run->AddTower(tower);
  run->Repair(false);
  // Repair also clears the damaged look of element 0, which the damage update left alone because
  // its hit points were full.
  for (const entWall* element : elements) EXPECT_EQ(element->GetStateIndex(), 0u);
  // Six elements and the tower at 100 each make 700, so towers count in the run's sums.
  EXPECT_FLOAT_EQ(run->GetHitPoints(), 700.f);
  EXPECT_FLOAT_EQ(run->GetDamagePoints(), 700.f);
  // With nothing left to repair the cost reads -1 rather than 0.
  EXPECT_FLOAT_EQ(run->GetRepairCost(), -1.f);
}

TEST_F(entWallTest, WalkingAlongARunStopsAtTheNearestElementOrTower) {
  entWallDefense* run = Run(4);
  // The tower at 200 falls between the middles of elements 1 and 2, at 150 and 250, so a walk has
  // to order pieces by position although towers are kept in a list of their own.
  entTower* tower = Make<entTower>(entCLASS_TOWER, "Tower", 200.f);
  run->AddTower(tower);
  tower->AddDefence(run);
  const auto& e = run->GetElements();
  struct Case {
    entWall* from;
    entWallDefense::Direction direction;
    entWall* to;
  };
  const Case cases[] = {{e[0], entWallDefense::kUp, e[1]},    {e[1], entWallDefense::kUp, tower},
                        {tower, entWallDefense::kUp, e[2]},   {e[3], entWallDefense::kUp, nullptr},
                        {e[2], entWallDefense::kDown, tower}, {e[0], entWallDefense::kDown, nullptr}};
  for (const Case& c : cases) {
    entWallDefense::Walker walker{run, c.from, c.direction};
    EXPECT_EQ(entWallDefense::FindNextAlong(&walker), c.to != nullptr);
    // At the end of the run the walker is left on the piece it started from, so it never holds
    // null after a failed step.
    EXPECT_EQ(walker.current, c.to ? c.to : c.from);
  }
  // The parameter is the share of the run's length: 200 of 400 is 0.5. Without a run it is -1,
  // which lies outside the valid range 0 to 1.
  EXPECT_FLOAT_EQ(tower->GetDefenceParameter(run), 0.5f);
  EXPECT_FLOAT_EQ(tower->GetDefenceParameter(nullptr), -1.f);
  EXPECT_TRUE(e[0]->IsChainEnd());
  EXPECT_FALSE(e[1]->IsChainEnd());
  EXPECT_FALSE(tower->IsChainEnd());
}

TEST_F(entWallTest, ATowerOnAWallCannotBeDestroyedAloneAndAWaitingPostNever) {
  entTower* alone = Make<entTower>(entCLASS_TOWER, "Tower", 0.f);
  EXPECT_TRUE(alone->CanDoAction(0));
  EXPECT_TRUE(alone->IsActionEnabled(0));
  entWallDefense* run = Run(3);
  // From here on the tower is part of a run, and the same action that was allowed above must be
  // both unavailable and disabled.
  run->AddTower(alone);
  alone->AddDefence(run);
  EXPECT_FALSE(alone->CanDoAction(0));
  EXPECT_FALSE(alone->IsActionEnabled(0));
  // The post stands on no run, so it is the waiting kind alone that forbids the action.
  EXPECT_FALSE(Make<entTower>(entCLASS_TOWER, "Post", 0.f)->CanDoAction(0));
  entDoor* gate = Make<entDoor>(entCLASS_DOOR, "Gate", 0.f);
  for (u32 action : {0u, 3u, 38u}) EXPECT_FALSE(gate->CanDoAction(action) || gate->IsActionEnabled(action));
  EXPECT_FALSE(run->CanDoAction(1));
  EXPECT_FALSE(run->CanDoAction(2));
}

TEST_F(entWallTest, UpgradingARunKeepsItsGatesAsGates) {
  entWallDefense* run = Run(4);
  // The crossing at 150 lies in element 1, which becomes the gate.
  run->MakeGateAt(kmPnt3<float>(150.f, -5.f, 0.f), kmPnt3<float>(150.f, 5.f, 0.f), kmPnt3<float>(150.f, 0.f, 0.f),
                  nullptr, nullptr);
  // Three wall elements at 10, one gate at 40.
  EXPECT_FLOAT_EQ(run->GetUpgradeCost(entFindPrototype("Wall2")), 70.f);
  // The run's upgrade action asks that price, not the target's own.
  const_cast<entPrototypeData*>(entPrototypeDataOf(entFindPrototype("Wall")))->upgradeNames = {
      krStringBasic<char>("Wall2")};
  // Run leaves the run entity without a prototype, and the upgrade on offer is read from it.
  run->SetPrototype(entFindPrototype("Wall"), false);
  krWString text, hint;
  ASSERT_TRUE(run->GetActionText(entACTION_UPGRADE_FIRST, &text, &hint));
  std::string price;
  // The hint is wide text. Narrowing it character by character is enough here because only the
  // digits at its end are compared.
  for (u32 i = 0; i < hint.GetLength(); ++i) price += static_cast<char>(hint.GetText()[i]);
  // Takes the last word of the hint. If there were no space, rfind gives npos, adding 1 wraps to
  // 0, and the whole text is compared.
  EXPECT_EQ(price.substr(price.rfind(' ') + 1), "70");
  ASSERT_TRUE(run->ChangePrototype(entFindPrototype("Wall2")));
  std::vector<std::string> names;
  for (const entWall* element : run->GetElements()) names.emplace_back(element->GetPrototypeData()->name.GetData());
  EXPECT_EQ(names, (std::vector<std::string>{"Wall2", "Gate2", "Wall2", "Wall2"}));
  // Fence names no gate while the run has one, and the change is refused.
  EXPECT_FALSE(run->ChangePrototype(entFindPrototype("Fence")));
}

TEST_F(entWallTest, RunsElementsAndGatesReadBackAndForgedCountsAreRefused) {
  entWallDefense* run = Run(3);
  entTower* tower = Make<entTower>(entCLASS_TOWER, "Tower", 150.f);
  run->AddTower(tower);
  tower->AddDefence(run);
  // These values differ from a new tower's, so that finding them in the copy shows they came from
  // the record.
  tower->SetWaitingTroopKind(1);
  tower->AddExpectedUnits(7);
  tower->AddToTroopList(nullptr);
  // One BeginSave covers the run, the tower and the three elements, so references between the five
  // records can be matched up when the copies are linked.
  g_pLinkTable->BeginSave();
  const std::string runBytes = TestSupport::SaveRecord(*run);
  const std::string towerBytes = TestSupport::SaveRecord(*tower);
  std::vector<std::string> elementBytes;
  for (entWall* element : run->GetElements()) elementBytes.push_back(TestSupport::SaveRecord(*element));

  // Read into fresh entities, then link: the run finds its elements and
  // tower, they find the run.
  auto* runCopy = static_cast<entWallDefense*>(entCreateEntity(entCLASS_WALL_DEFENSE));
  ASSERT_TRUE(TestSupport::LoadRecord(*runCopy, runBytes));
  auto* towerCopy = static_cast<entTower*>(entCreateEntity(entCLASS_TOWER));
  ASSERT_TRUE(TestSupport::LoadRecord(*towerCopy, towerBytes));
  std::vector<entWall*> elements;
  for (const std::string& bytes : elementBytes) {
    elements.push_back(static_cast<entWall*>(entCreateEntity(entCLASS_WALL)));
    ASSERT_TRUE(TestSupport::LoadRecord(*elements.back(), bytes));
  }
  for (entBase* e : {static_cast<entBase*>(runCopy), static_cast<entBase*>(towerCopy)}) m_world.Manager().AddEntity(e);
  for (entWall* e : elements) m_world.Manager().AddEntity(e);
  // Linking waits until every copy is loaded and in the manager, because the run's record refers
  // to elements read after it and they refer back to the run.
  runCopy->Link();
  towerCopy->Link();
  for (entWall* e : elements) e->Link();
  // The comparison is by pointer: the run's copy must hold the copied elements, not the originals
  // that are still in the world.
  EXPECT_EQ(runCopy->GetElements(), elements);
  EXPECT_EQ(runCopy->GetTowers(), std::vector<entWall*>{towerCopy});
  EXPECT_EQ(towerCopy->GetWallDefense(), runCopy);
  // The tower at 150 on a run of 300 keeps its parameter of 0.5.
  EXPECT_FLOAT_EQ(towerCopy->GetDefenceParameter(runCopy), 0.5f);
  EXPECT_EQ(towerCopy->GetWaitingTroopKind(), 1);
  EXPECT_EQ(towerCopy->GetExpectedUnits(), 7);
  EXPECT_NE(towerCopy->GetTroopList(), nullptr);
  EXPECT_FLOAT_EQ(runCopy->GetEnd().x, 300.f);
  g_pLinkTable->BeginSave();
  const std::string again = TestSupport::SaveRecord(*runCopy);
  EXPECT_EQ(again.size(), runBytes.size());

  // The element's own part starts after the base's: version 3, kind,
  // expected count, troop-list mark, package, then the defences.
  krStreamBin base;
  base.SetSerializeMode(krSERIALIZE_SAVE);
  // The qualified call writes only the base part, and its size is the offset at which the tower's
  // own fields begin.
  ASSERT_TRUE(tower->entBase::Serialize(&base));
  const size_t own = base.GetSize();
  EXPECT_EQ(TestSupport::Get32(towerBytes, own), 3u);
  // This record ends right after version 4, which is above the current 3. It must load all the
  // same, so nothing may be read past an unknown version.
  std::string newer = towerBytes.substr(0, own);
  TestSupport::Put32(newer, 4);
  krStreamBin runBase;
  runBase.SetSerializeMode(krSERIALIZE_SAVE);
  ASSERT_TRUE(run->entBase::Serialize(&runBase));
  const size_t runOwn = runBase.GetSize();
  std::string manyElements = runBytes;
  // The element count follows the four-byte version. A count of about a billion is far more than
  // the record holds and must be refused.
  TestSupport::Set32(manyElements, runOwn + 4, 0x40000000u);
  // A version 1 run ends after its version number, and the missing lists are accepted as such.
  std::string runVersion1 = runBytes.substr(0, runOwn);
  TestSupport::Put32(runVersion1, 1);
  std::vector<entBase*> made;
  // Every load gets an entity of its own, so what a refused record left half read cannot affect
  // the next check.
  const auto fresh = [&](u32 id) {
    made.push_back(entCreateEntity(id));
    m_world.Manager().AddEntity(made.back());
    return made.back();
  };
  EXPECT_TRUE(TestSupport::LoadRecord(*fresh(entCLASS_TOWER), newer));
  EXPECT_TRUE(TestSupport::LoadRecord(*fresh(entCLASS_WALL_DEFENSE), runVersion1));
  EXPECT_FALSE(TestSupport::LoadRecord(*fresh(entCLASS_WALL_DEFENSE), manyElements));
  // Two bytes short cuts into the last field, which must fail the load instead of leaving that
  // field partly filled.
  EXPECT_FALSE(TestSupport::LoadRecord(*fresh(entCLASS_WALL_DEFENSE), runBytes.substr(0, runBytes.size() - 2)));
  EXPECT_FALSE(TestSupport::LoadRecord(*fresh(entCLASS_TOWER), towerBytes.substr(0, towerBytes.size() - 2)));

  // A gate saved without its state byte (version 0) loads with state 1.
  entDoor* gate = Make<entDoor>(entCLASS_DOOR, "Gate", 0.f);
  std::string gateBytes = TestSupport::SaveRecord(*gate);
  // A gate's own part is its last five bytes: the four-byte version, here 1, then one byte of
  // state.
  ASSERT_EQ(TestSupport::Get32(gateBytes, gateBytes.size() - 5), 1u);
  std::string gate0 = gateBytes.substr(0, gateBytes.size() - 5);
  TestSupport::Put32(gate0, 0);
  auto* read = static_cast<entDoor*>(fresh(entCLASS_DOOR));
  ASSERT_TRUE(TestSupport::LoadRecord(*read, gate0));
  EXPECT_EQ(read->GetState(), 1);
  // The state is the final byte. Loading into the same gate again must replace the 1 it got from
  // the old record.
  gateBytes.back() = 5;
  ASSERT_TRUE(TestSupport::LoadRecord(*read, gateBytes));
  EXPECT_EQ(read->GetState(), 5);
}

}  // namespace

namespace {

// ---- the builder's operations on runs -------------------------------------------------------

class entBuilderWallTest : public entWallTest {
 protected:
  static kmPnt3<float> At(f32 x, f32 y) { return kmPnt3<float>(x, y, 0.f); }
  entBuilder m_builder;
};

TEST_F(entBuilderWallTest, SearchesFindTowersBeforeRunsPassOverWaitingPostsAndKeepToWalkableRuns) {
  entWallDefense* run = Run(5);
  entTower* post = Make<entTower>(entCLASS_TOWER, "Post", 250.f);
  kmPnt3<float> position;
  entBase* element = nullptr;
  entWallDefense* defence = nullptr;
  // The waiting post is no tower to find: the run's element under the point is.
  ASSERT_TRUE(m_builder.FindTowerOrElementNear(At(260.f, 50.f), position, 100.f, &element, &defence));
  // The post stands at 250, closer than anything else to the point, so finding element 2 shows
  // that it was passed over.
  EXPECT_EQ(element, run->GetElements()[2]);
  EXPECT_EQ(defence, run);
  // The position is snapped to the middle of the element, 250, and not left at the 260 asked for.
  EXPECT_FLOAT_EQ(position.x, 250.f);
  // The point is 150 from the run and the reach is 100. A failed search also clears the element
  // left from the search before.
  EXPECT_FALSE(m_builder.FindTowerOrElementNear(At(260.f, 150.f), position, 100.f, &element, &defence));
  EXPECT_EQ(element, nullptr);

  // Troops: a tower first, a destroyed one passed over; a run only when it
  // is walkable, and never a destroyed element of it.
  entTower* tower = Make<entTower>(entCLASS_TOWER, "Tower", 420.f);
  entBuilder::DefenceTarget target;
  ASSERT_TRUE(m_builder.FindDefenceTargetNear(At(400.f, 10.f), position, 100.f, target));
  EXPECT_EQ(target.element, tower);
  tower->SetHitPoints(0.f);
  tower->Destroy();
  // The run lies within reach too, but its wall is not walkable yet, so no target remains once the
  // tower is destroyed.
  EXPECT_FALSE(m_builder.FindDefenceTargetNear(At(400.f, 10.f), position, 100.f, target));
  EXPECT_EQ(target.defence, nullptr);
  // All five elements share this prototype, so one edit makes the whole run walkable until it is
  // set back below.
  entPrototypeData& wall = *const_cast<entPrototypeData*>(run->GetElements()[0]->GetPrototypeData());
  wall.walkable = true;
  ASSERT_TRUE(m_builder.FindDefenceTargetNear(At(150.f, 10.f), position, 100.f, target));
  EXPECT_EQ(target.element, run->GetElements()[1]);
  EXPECT_EQ(target.defence, run);
  run->GetElements()[1]->Destroy();
  EXPECT_FALSE(m_builder.FindDefenceTargetNear(At(150.f, 10.f), position, 100.f, target));
  // The run is still reported although the search failed, so a caller has to go by the returned
  // value and not by whether defence is set.
  EXPECT_EQ(target.defence, run);
  wall.walkable = false;
  (void)post;

  // The nearest point of any run, on the ground.
  kmPnt3<float> nearest;
  // The run ends at 500, so the nearest point to 700, 30 is that end, 200 away along x and 30
  // along y.
  EXPECT_FLOAT_EQ(m_builder.NearestPointOnDefences(At(700.f, 30.f), nearest), std::hypot(200.f, 30.f));
  EXPECT_FLOAT_EQ(nearest.x, 500.f);
}

// An attacker's targets: from the element of the nearest run outwards in
// both directions, and across a tower at the end of a run onto the next.
TEST_F(entBuilderWallTest, DefenceTargetsSpreadFromTheNearestElementAndAcrossTowers) {
  entWallDefense* first = Run(4);
  // The corner tower ends the first run at 400 and starts the second, and belonging to both is
  // what lets the search cross over.
  entTower* corner = Make<entTower>(entCLASS_TOWER, "Tower", 400.f);
  first->AddTower(corner);
  corner->AddDefence(first);
  auto* second = static_cast<entWallDefense*>(entCreateEntity(entCLASS_WALL_DEFENSE));
  m_world.Manager().AddEntity(second);
  second->SetSegment(At(400.f, 0.f), At(400.f, 300.f));
  second->AddTower(corner);
  corner->AddDefence(second);
  std::vector<entBase*> b;
  // Run lays elements along x only, so this one along y is built by hand. Adding them from the
  // bottom up gives the order the search follows.
  for (f32 y : {50.f, 150.f, 250.f}) {
    entWall* element = Make<entWall>(entCLASS_WALL, "Wall", 400.f);
    element->SetLocalPosition(At(400.f, y));
    second->AddElement(element);
    element->AddDefence(second);
    b.push_back(element);
  }
  const auto& a = first->GetElements();
  struct Case {
    kmPnt3<float> point;
    u32 wanted;
    bool walkableOnly;
    bool answer;
    std::vector<entBase*> towers, elements;
  };
  // The two runs have seven elements and one tower. Asking for 7 takes the corner and six elements
  // and succeeds; asking for 12 takes all 8 and fails, with 4 still wanted. The point at y 500 is
  // out of reach, and the last case fails because Wall is not walkable.
  const std::vector<Case> cases = {
      {At(50.f, 10.f), 0, false, true, {}, {}},
      // Both walkers leave the second element; the first to step is upwards.
      {At(150.f, 10.f), 3, false, true, {}, {a[1], a[2], a[0]}},
      // Past the corner tower onto the second run, upwards from its start.
      {At(50.f, 10.f), 7, false, true, {corner}, {a[0], a[1], a[2], a[3], b[0], b[1]}},
      // Every piece of both runs, and still short.
      {At(50.f, 10.f), 12, false, false, {corner}, {a[0], a[1], a[2], a[3], b[0], b[1], b[2]}},
      {At(50.f, 500.f), 2, false, false, {}, {}},
      {At(50.f, 10.f), 2, true, false, {}, {}},
  };
  for (const Case& c : cases) {
    // The count is passed by reference and lowered for each target found, so the loop works on a
    // copy and keeps the original for the last check.
    u32 wanted = c.wanted;
    std::vector<entBase*> towers, elements;
    EXPECT_EQ(m_builder.CollectDefenceTargets(c.point, 100.f, wanted, c.walkableOnly, towers, elements), c.answer)
        << c.wanted;
    EXPECT_EQ(towers, c.towers) << c.wanted;
    EXPECT_EQ(elements, c.elements) << c.wanted;
    EXPECT_EQ(wanted, c.wanted - static_cast<u32>(towers.size() + elements.size())) << c.wanted;
  }
  // A destroyed element is passed over and counts for nothing.
  a[1]->SetHitPoints(0.f);
  a[1]->Destroy();
  u32 wanted = 2;
  std::vector<entBase*> towers, elements;
  EXPECT_TRUE(m_builder.CollectDefenceTargets(At(150.f, 10.f), 100.f, wanted, false, towers, elements));
  // The search still starts at the destroyed element 1 and finds its two targets on either side,
  // the upward one first.
  EXPECT_EQ(elements, (std::vector<entBase*>{a[2], a[0]}));
}

TEST_F(entBuilderWallTest, OnlyATowerThatIsNoWaitingPostCoversTerritory) {
  entFillTerritoryServices(&TestSupport::kServiceOwner);
  simTerritoryServices& services = simTerritoryServices::Get();
  for (const auto& [prototype, waiting] : {std::pair<const char*, bool>{"Tower", false}, {"Post", true}}) {
    simTerritoryEntityFacts facts;
    services.facts(Make<entTower>(entCLASS_TOWER, prototype, 0.f), facts);
    EXPECT_EQ(facts.waitingTower, waiting) << prototype;
    EXPECT_EQ(facts.classId, static_cast<i32>(entCLASS_TOWER));
  }
  // The filled services are emptied again so that they do not carry over into later tests.
  wdEmptyServicesOf(&TestSupport::kServiceOwner);
}

TEST_F(entBuilderWallTest, ATowerJoinsTheRunItStandsInsideOf) {
  entWallDefense* run = Run(5);
  entTower* inside = Make<entTower>(entCLASS_TOWER, "Tower", 250.f);
  entTower* atTheEnd = Make<entTower>(entCLASS_TOWER, "Tower", 500.f);
  m_builder.AttachTowerToDefence(inside);
  m_builder.AttachTowerToDefence(atTheEnd);
  // A tower at 250 of 500 joins, and the builder sets the link on both sides. The one at 500
  // stands on the very end, which does not count as inside.
  EXPECT_EQ(run->GetTowers(), std::vector<entWall*>{inside});
  EXPECT_EQ(inside->GetDefences(), std::vector<entWallDefense*>{run});
  EXPECT_TRUE(atTheEnd->GetDefences().empty());
}

TEST_F(entBuilderWallTest, TroopsJoinABarrackGhostOnlyOfTheirKindAndUpToTwentyFive) {
  m_prototypes.Add("BowmanTroops", entCLASS_ENEMY, 1.f);
  TroopsPackageManager troops;
  auto* ghost = static_cast<entTower*>(entCreateEntity(entCLASS_TOWER));
  ghost->SetPrototype(entFindPrototype("Post"), false);
  ghost->EnsureSceneNode();
  ghost->SetLocalPosition(At(2000.f, 0.f));
  m_world.Manager().AddBarrackGhost(ghost);
  ghost->SetWaitingTroopKind(TROOPS_KIND_FOOT);
  // Five units are already expected, so twenty more reach exactly 25 and are let in, while
  // twenty-one would make 26. The five riders would fit by number and are refused for their kind.
  ghost->AddExpectedUnits(5);
  struct Case {
    const char* type;
    i32 count;
    bool joins;
  };
  for (const Case& c : {Case{"BOWMAN", 20, true}, Case{"BOWMAN", 21, false}, Case{"KNIGHT_RIDER", 5, false}}) {
    TroopsPackage* package = TroopsPackage::Create(c.type);
    troops.BeginPlacement(package, nullptr, c.count, true);
    // The target is new in every pass, so a refused case cannot show the ghost found by an earlier
    // one.
    kmPnt3<float> position;
    entBuilder::DefenceTarget target;
    EXPECT_EQ(m_builder.FindTroopPlacementTarget(At(2100.f, 0.f), position, target), c.joins) << c.type << c.count;
    EXPECT_EQ(target.ghost, c.joins ? ghost : nullptr) << c.type << c.count;
    troops.EndPlacement(false);
  }
  m_world.Manager().RemoveEntity(ghost);
  // The ghost is taken out when the queue is processed, after which its list must be empty.
  m_world.Manager().ProcessDeletionQueue();
  EXPECT_TRUE(m_world.Manager().GetList(entLIST_BARRACK_GHOSTS).empty());
}

TEST_F(entBuilderWallTest, RoadsAcrossARunArePricedCutAndOpenAGateThatARemovedRoadCloses) {
  entWallDefense* run = Run(5);
  const kmPnt3<float> p = At(250.f, -1000.f), q = At(250.f, 1000.f);
  std::vector<std::pair<kmPnt3<float>, kmPnt3<float>>> pieces;
  std::vector<entBuilder::GatePrice> gates;
  // The road crosses element 2 and is cut into two pieces, from -1000 to -400 and from 400 to
  // 1000, leaving the stretch between them to the gate.
  ASSERT_TRUE(m_builder.CutSegmentAtDefences(p, q, pieces, gates, nullptr));
  ASSERT_EQ(gates.size(), 1u);
  EXPECT_FLOAT_EQ(gates[0].cost, 30.f);
  EXPECT_FLOAT_EQ(gates[0].position.z, entBuilder::kGateCostHeight);
  ASSERT_EQ(pieces.size(), 2u);
  EXPECT_FLOAT_EQ(pieces[0].second.y, -400.f);
  EXPECT_FLOAT_EQ(pieces[1].first.y, 400.f);
  // Cutting and pricing change nothing in the world: there is still no gate to find.
  EXPECT_FALSE(m_builder.FindGateOnSegment(p, q, gates));

  // Laying the road opens the gate; its price is then shown once.
  EXPECT_TRUE(m_builder.AddRoadCuttingDefences(p, q, 0, nullptr));
  EXPECT_EQ(Classes(*run),
            (std::vector<u32>{entCLASS_WALL, entCLASS_WALL, entCLASS_DOOR, entCLASS_WALL, entCLASS_WALL}));
  gates.clear();
  ASSERT_TRUE(m_builder.FindGateOnSegment(p, q, gates));
  // The second search meets the gate already in the list and must not add it twice.
  ASSERT_TRUE(m_builder.FindGateOnSegment(p, q, gates));
  EXPECT_EQ(gates.size(), 1u);
  // A gate already there costs nothing to cross.
  pieces.clear(), gates.clear();
  EXPECT_TRUE(m_builder.CutSegmentAtDefences(p, q, pieces, gates, nullptr));
  EXPECT_TRUE(gates.empty());
  EXPECT_TRUE(m_builder.RemoveGateOnSegment(p, q));
  EXPECT_EQ(Classes(*run), std::vector<u32>(5, entCLASS_WALL));
  // A road that misses the run is laid whole.
  pieces.clear();
  // The run ends at 500, so a road at 600 crosses nothing and stays one piece, with no gate to
  // remove.
  EXPECT_TRUE(m_builder.CutSegmentAtDefences(At(600.f, -10.f), At(600.f, 10.f), pieces, gates, nullptr));
  EXPECT_EQ(pieces.size(), 1u);
  EXPECT_FALSE(m_builder.RemoveGateOnSegment(At(600.f, -10.f), At(600.f, 10.f)));
  m_world.Manager().ProcessDeletionQueue();
}

TEST_F(entBuilderWallTest, AreaDamageHitsTheElementsInReachOfTheOtherSideAndRelayoutSpreadsThem) {
  entWallDefense* run = Run(5);
  const auto hitPoints = [&] {
    std::vector<f32> out;
    for (const entWall* element : run->GetElements()) out.push_back(element->GetHitPoints());
    return out;
  };
  for (entWall* element : run->GetElements()) element->SetHitPoints(100.f);
  // The run is the player's (active): the player's own shots spare it.
  run->SetActive(true);
  m_builder.DamageDefencesInRadius(At(200.f, 0.f), 120.f, 10.f, true);
  EXPECT_EQ(hitPoints(), std::vector<f32>(5, 100.f));
  m_builder.DamageDefencesInRadius(At(200.f, 0.f), 120.f, 10.f, false);
  // Reach is measured to the middles: those at 150 and 250 are 50 away and lose 10, those at 50
  // and 350 are 150 away. Element 0 is spared although its near edge is only 100 away.
  EXPECT_EQ(hitPoints(), (std::vector<f32>{100.f, 90.f, 90.f, 100.f, 100.f}));
  // The damage starts the builder's refresh timer at its full length.
  EXPECT_FLOAT_EQ(m_builder.GetRefreshTimer(), entBuilder::kRefreshSeconds);

  // Stretched to twice its length, the run's five elements stand at the
  // middles of five equal parts once terrain work near it lays it out again;
  // work far from it leaves it alone.
  run->SetSegment(At(0.f, 0.f), At(1000.f, 0.f));
  entPrototypeData& wall = *const_cast<entPrototypeData*>(run->GetElements()[0]->GetPrototypeData());
  wall.drawInLineStartingLength = kElementLength;
  const auto x0 = [&] {
    kmPnt3<float> at;
    run->GetElements()[0]->GetSceneNode()->GetWorldPosition(&at);
    return at.x;
  };
  m_builder.RelayoutDefencesInRect(5000.f, 5000.f, 6000.f, 6000.f);
  // Changing the segment does not move the elements, and this rectangle starts 4000 past the run's
  // new end, so element 0 is still at 50.
  EXPECT_FLOAT_EQ(x0(), 50.f);
  m_builder.RelayoutDefencesInRect(3000.f, -100.f, 3100.f, 100.f);  // within 2400 of its end
  for (u32 i = 0; i < 5; ++i) {
    kmPnt3<float> at;
    run->GetElements()[i]->GetSceneNode()->GetWorldPosition(&at);
    // Five parts of 1000 are 200 long each, which puts the middles at 100, 300, 500, 700 and 900.
    EXPECT_NEAR(at.x, 200.f * static_cast<f32>(i) + 100.f, 0.01f) << i;
  }
  EXPECT_TRUE(m_builder.RelayoutDefence(run));
  entBase* empty = entCreateEntity(entCLASS_WALL_DEFENSE);
  // A run without elements has nothing to lay out and must answer false.
  EXPECT_FALSE(m_builder.RelayoutDefence(static_cast<entWallDefense*>(empty)));
  // This run was never given to the manager, so the test has to delete it itself.
  KR_DELETE(empty);
}

}  // namespace
