// The bridge crossing: a march meets a bridge and hands its troop (or its
// puppet) to the crossing, which walks it to the entry end, along the deck
// at the deck's height with the members squeezed into the bridge's band,
// and back to the march a few points past the bridge; the record and its
// forgeries.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "FrameworkBase/cLinkTable.h"
#include "FrameworkBase/wdServiceSlot.h"
#include "PrototypeController/proActionFactory.h"
#include "PrototypeController/proActionGoTo.h"
#include "PrototypeController/proActionTask.h"
#include "PrototypeController/proActionUseBridge.h"
#include "PrototypeController/proActionWait.h"
#include "PrototypeController/proPathServices.h"
#include "PrototypeController/proPuppetIA.h"
#include "PrototypeController/proPuppetManager.h"
#include "PrototypeController/proTaskChief.h"
#include "TestSupport.h"

namespace proActionUseBridgeTestLocal {

using namespace TestSupport;
using P = kmPnt3<float>;

// One bridge 400 wide from (0, 0) to (1000, 0): two road links whose deck
// rises to 200 in the middle. The path runs along y = 0 every 300 from
// -600; its points 2 to 5 (x 0 to 900) lie on the bridge.
struct BridgeWorld {
  int bridgeTag = 0, firstLink = 0, secondLink = 0;
  const entBase* bridge = reinterpret_cast<const entBase*>(&bridgeTag);
  simRoadLink* l1 = reinterpret_cast<simRoadLink*>(&firstLink);
  simRoadLink* l2 = reinterpret_cast<simRoadLink*>(&secondLink);
  wdServiceOwner owner;
  proActionFactory factory;

  BridgeWorld() {
    factory.RegisterActionPrototypes();
    proPathServices& paths = proPathServices::Get();
    paths.bridgeAt.Set(&owner, [this](const P& p, f32, f32) {
      return p.x >= 0.f && p.x <= 1000.f && std::fabs(p.y) < 300.f ? const_cast<entBase*>(bridge) : nullptr;
    });
    paths.bridgeLinks.Set(&owner, [this](const entBase*, std::vector<simRoadLink*>& out) { out = {l1, l2}; });
    paths.bridgeDeck.Set(&owner, [](const entBase*, P& start, P& end) {
      start = P(0, 0, 100);
      end = P(1000, 0, 100);
      return true;
    });
    paths.bridgeWidth.Set(&owner, [](const entBase*) { return 400.f; });
    paths.isBridge.Set(&owner, [](const entBase*) { return true; });
    paths.linkEnds.Set(&owner, [this](const simRoadLink* link, P& start, P& end) {
      start = link == l1 ? P(0, 0, 100) : P(500, 0, 200);
      end = link == l1 ? P(500, 0, 200) : P(1000, 0, 100);
      return true;
    });
  }
  ~BridgeWorld() { wdEmptyServicesOf(&owner); }

  static std::vector<P> Path(u32 count) {
    std::vector<P> path;
    for (u32 i = 0; i < count; ++i) path.push_back(P(-600.f + 300.f * static_cast<f32>(i), 0, 0));
    return path;
  }
};

// A troop of two members, 300 to the left and 300 to the right of its
// march, one 100 ahead and one 100 behind, under a task of a path search
// and a go-to.
struct CrossingTroop {
  proPuppetManager puppets;
  proTaskChief chief;
  proActionTask* task = KR_NEW(krMEMCAT_DEFAULT, proActionTask);
  proActionSearchPath* search = KR_NEW(krMEMCAT_DEFAULT, proActionSearchPath);
  proActionGoTo* march = KR_NEW(krMEMCAT_DEFAULT, proActionGoTo);
  CrossingTroop(u32 points) {
    for (f32 side : {300.f, -300.f}) {
      proPuppetIA* member = puppets.CreatePuppet(nullptr);
      member->m_lateralOffset[0] = -side / 3.f;
      member->m_lateralOffset[1] = side;
      member->m_position[0] = -600.f - side / 3.f;
      member->m_position[1] = side;
      chief.AddMember(member);
    }
    chief.UpdateFormation();
    chief.SetPosition(P(-600, 0, 0));
    search->SetPath(BridgeWorld::Path(points));
    search->FindBridgeCrossings();
    task->AddAction(search);
    task->AddAction(march);
    task->SetSubject(&chief, proActionTask::kSubjectChief);
    task->SetOwner(&chief);
    task->SetCurrentIndex(1);
    march->SetSearchPath(search);
    march->SetMode(proActionGoTo::kModeTroop);
    march->SetSpeed(100.f);
    march->SetPosition(P(-600, 0, 0));
  }
  ~CrossingTroop() { KR_DELETE(task); }
  // One step of the task's current action; an ended action passes on.
  i32 Step(f32 seconds) {
    const i32 answer = task->GetCurrentAction()->Execute(seconds);
    if (answer == proSTEP_DONE) task->SetCurrentIndex(task->GetCurrentIndex() + 1);
    return answer;
  }
};

TEST(proActionUseBridge, ATroopCrossesOnTheDeckSqueezedAndResumesItsMarchPastTheBridge) {
  BridgeWorld world;
  CrossingTroop troop(12);
  ASSERT_EQ(troop.search->GetCrossings().size(), 1u);
  EXPECT_EQ(troop.search->GetCrossings()[0].first, 2);
  EXPECT_EQ(troop.search->GetCrossings()[0].last, 5);

  // The march goes on until the troop's footprint meets the deck; then the
  // crossing runs before it.
  proActionUseBridge* use = nullptr;
  for (int i = 0; i < 200 && !use; ++i) {
    ASSERT_EQ(troop.Step(1.f), proSTEP_CONTINUE);
    proActionBase* current = troop.task->GetCurrentAction();
    if (current->GetID() == proACTION_USE_BRIDGE) use = static_cast<proActionUseBridge*>(current);
  }
  ASSERT_NE(use, nullptr);
  EXPECT_LE(troop.chief.GetPosition().x, 0.f);
  EXPECT_EQ(use->GetBridge(), world.bridge);
  EXPECT_EQ(use->GetSpeed(), 100.f);
  EXPECT_TRUE(use->IsEntering());
  EXPECT_EQ(troop.task->GetNextAction(use), troop.march);

  // On the deck: the height follows the road links; the members stand
  // within the band of a quarter of the width.
  bool sawDeck = false;
  for (int i = 0; i < 200 && troop.task->GetCurrentAction() == use; ++i) {
    ASSERT_NE(troop.Step(1.f), proSTEP_FAILED);
    if (troop.task->GetCurrentAction() != use) break;
    const P at = troop.chief.GetPosition();
    if (at.x > 100.f && at.x < 900.f) {
      sawDeck = true;
      const f32 deck = at.x < 500.f ? 100.f + at.x * 0.2f : 200.f - (at.x - 500.f) * 0.2f;
      EXPECT_NEAR(at.z, deck, 1e-2f) << at.x;
      for (const proPuppetIA* m : troop.chief.GetMembers()) {
        if (m->m_position[0] > 0.f && m->m_position[0] < 1000.f) {
          EXPECT_NEAR(std::fabs(m->m_position[1]), 100.f, 1e-2f) << m->m_position[0];
        }
      }
    }
  }
  EXPECT_TRUE(sawDeck);
  // Off the bridge: the march resumes six points after the crossing's last.
  EXPECT_EQ(troop.task->GetCurrentAction(), troop.march);
  EXPECT_EQ(troop.march->GetCurrentIndex(), 11u);
  EXPECT_GT(troop.march->GetPosition().x, 1000.f);
}

TEST(proActionUseBridge, MembersComeBackToTheirOffsetAwayFromTheBridge) {
  BridgeWorld world;
  CrossingTroop troop(12);
  proActionUseBridge use;
  use.Setup(troop.search, &troop.search->GetPath(), &troop.search->GetCrossings()[0]);
  // Walk it onto the deck so that it no longer enters.
  P p(-50, 0, 0), d(1, 0, 0);
  use.MoveAlongCrossing(p, d, 100.f);
  ASSERT_FALSE(use.IsEntering());
  EXPECT_NEAR(p.x, 50.f, 1e-3f);
  EXPECT_NEAR(p.z, 110.f, 1e-3f);
  proPuppetIA* member = troop.chief.GetMembers()[0];
  member->m_lateralOffset[0] = 0.f;
  member->m_lateralOffset[1] = 300.f;  // 300 to the left
  struct Case {
    f32 x, y;  // where the member stands before its move
    f32 wantY;
  } cases[] = {
      {500.f, 300.f, 100.f},    // over the deck: squeezed to the band
      {-750.f, 0.f, 200.f},     // 750 from the road: halfway back
      {-1500.f, 0.f, 300.f},    // from 1500 on: its full offset
      {1500.f, 2000.f, 300.f},  // far off the far end
  };
  for (const Case& c : cases) {
    member->m_position[0] = c.x;
    member->m_position[1] = c.y;
    use.MoveMemberAlongCrossing(*member, P(600, 0, 0));
    EXPECT_NEAR(member->m_position[1], c.wantY, 1e-2f) << c.x << " " << c.y;
  }
}

TEST(proActionUseBridge, APuppetTakesTheFordAndResumesBeforeTheNextCrossing) {
  BridgeWorld world;
  proPathServices::Get().isBridge.Set(&world.owner, [](const entBase*) { return false; });
  // A second crossing two points after the first one's last: the march
  // resumes at its first point.
  proPathServices::Get().bridgeAt.Set(&world.owner, [&world](const P& p, f32, f32) {
    const bool first = p.x >= 0.f && p.x <= 1000.f, second = p.x >= 1500.f && p.x <= 2000.f;
    return first || second ? const_cast<entBase*>(world.bridge) : nullptr;
  });
  proPuppetManager puppets;
  proPuppetIA* walker = puppets.CreatePuppet(nullptr);
  walker->m_position[0] = -700.f;
  proActionTask task;
  auto* search = KR_NEW(krMEMCAT_DEFAULT, proActionSearchPath);
  auto* march = KR_NEW(krMEMCAT_DEFAULT, proActionGoTo);
  search->SetPath(BridgeWorld::Path(12));
  search->FindBridgeCrossings();
  ASSERT_EQ(search->GetCrossings().size(), 2u);
  task.AddAction(search);
  task.AddAction(march);
  task.SetSubject(walker, proActionTask::kSubjectPuppet);
  task.SetCurrentIndex(1);
  march->SetSearchPath(search);
  march->SetSpeed(300.f);
  march->SetPosition(P(-600, 0, 0));
  // Two points ahead and within 800 of the deck: the crossing is taken.
  EXPECT_EQ(march->Execute(0.f), proSTEP_CONTINUE);
  ASSERT_EQ(task.GetCurrentAction()->GetID(), proACTION_USE_BRIDGE);
  auto* use = static_cast<proActionUseBridge*>(task.GetCurrentAction());
  EXPECT_EQ(use->FindResumeIndex(), 7u);  // the second crossing's first point
  i32 answer = proSTEP_CONTINUE;
  for (int i = 0; i < 100 && answer == proSTEP_CONTINUE; ++i) answer = use->Execute(0.5f);
  EXPECT_EQ(answer, proSTEP_DONE);
  EXPECT_EQ(march->GetCurrentIndex(), 7u);
  EXPECT_GT(walker->m_position[0], 1000.f + 800.f - 150.f);
}

class proActionUseBridgeRecord : public ::testing::Test {
 protected:
  proActionUseBridgeRecord() : m_oldTable(g_pLinkTable) { g_pLinkTable = &m_table; }
  ~proActionUseBridgeRecord() override { g_pLinkTable = m_oldTable; }
  cLinkTable m_table;
  cLinkTable* m_oldTable;
};

TEST_F(proActionUseBridgeRecord, RoundTripOlderVersionsAndForgeries) {
  BridgeWorld world;
  proActionSearchPath search;
  search.SetPath(BridgeWorld::Path(12));
  search.FindBridgeCrossings();
  proActionWaitTimer timer;
  proActionUseBridge use;
  use.Setup(&search, &search.GetPath(), &search.GetCrossings()[0]);
  use.SetSpeed(75.f);
  P p(-50, 0, 0), d(1, 0, 0);
  use.MoveAlongCrossing(p, d, 100.f);  // entering cleared, some progress
  m_table.BeginSave();
  const std::string searchBytes = SaveRecord(search), timerBytes = SaveRecord(timer), useBytes = SaveRecord(use);
  const u32 timerKey = cLinkTable::SaveKeyOf(&timer);
  m_table.EndSave();
  // After the 12 bytes of the base record: version, entering, index,
  // search, speed.
  const size_t version = 12, index = 17, searchKey = 21;
  ASSERT_EQ(useBytes.size(), 29u);
  auto forged = [&](size_t at, u32 value, size_t keep = 29) {
    std::string bytes = useBytes.substr(0, keep);
    std::memcpy(bytes.data() + at, &value, 4);
    return bytes;
  };
  auto load = [&](proActionUseBridge& into, const std::string& bytes) {
    m_table.Reset();
    proActionSearchPath searchBack;
    proActionWaitTimer timerBack;
    EXPECT_TRUE(LoadRecord(searchBack, searchBytes));
    EXPECT_TRUE(LoadRecord(timerBack, timerBytes));
    const bool ok = LoadRecord(into, bytes) && into.Link();
    const bool follows = into.GetSearch() == &searchBack && into.GetCrossing() == &searchBack.GetCrossings()[0];
    m_table.Clear();
    return ok && follows;
  };
  proActionUseBridge back;
  EXPECT_TRUE(load(back, useBytes));
  EXPECT_FALSE(back.IsEntering());
  EXPECT_EQ(back.GetSpeed(), 75.f);
  EXPECT_EQ(back.GetProgress(), 0.f);

  // Version 0: the base record, the version and the speed only; the
  // default entering flag and no search.
  std::string v0 = useBytes.substr(0, 16);
  const u32 zero = 0;
  std::memcpy(v0.data() + version, &zero, 4);
  v0 += useBytes.substr(25, 4);
  proActionUseBridge old;
  m_table.Reset();
  EXPECT_TRUE(LoadRecord(old, v0) && old.Link());
  m_table.Clear();
  EXPECT_TRUE(old.IsEntering());
  EXPECT_EQ(old.GetSearch(), nullptr);
  EXPECT_EQ(old.GetSpeed(), 75.f);

  struct Forgery {
    const char* what;
    std::string bytes;
  } forgeries[] = {
      {"a later version", forged(version, 3)},
      {"a crossing index past the search's", forged(index, 5)},
      {"a crossing index below -1", forged(index, static_cast<u32>(-2))},
      {"a link to an action that is no path search", forged(searchKey, timerKey)},
      {"a link to no object", forged(searchKey, 0xBEEF)},
      {"cut short", useBytes.substr(0, 27)},
  };
  for (const Forgery& f : forgeries) {
    proActionUseBridge into;
    EXPECT_FALSE(load(into, f.bytes)) << f.what;
  }
}

}  // namespace proActionUseBridgeTestLocal
