// The waiting, path search and end actions: the wait timer on game time,
// the search modes over fake grids and roads, the bridge crossings along a
// path, the cost record of a troop, and the records (forged ones refused).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Core/krLogChannelManager.h"
#include "FrameworkBase/wdServiceSlot.h"
#include "PrototypeController/proActionTask.h"
#include "PrototypeController/proActionWait.h"
#include "PrototypeController/proPathServices.h"
#include "PrototypeController/proPuppetIA.h"
#include "PrototypeController/proTaskChief.h"
#include "TestSupport.h"

namespace proActionWaitTestLocal {

using namespace TestSupport;
using P = kmPnt3<float>;

TEST(proActionWait, EndActionsAndTheWaitTimer) {
  proActionWait wait;
  proActionDead dead;
  proActionClose close;
  proActionFindObjectifs find;
  EXPECT_EQ(wait.Execute(1.f), proSTEP_FAILED);
  EXPECT_EQ(dead.Execute(1.f), proSTEP_FAILED);
  EXPECT_EQ(close.Execute(1.f), proSTEP_DONE);
  EXPECT_EQ(find.Execute(1.f), proSTEP_DONE);

  // Duration 2 stepped by 1: on, on, then the end code (3 > 2), from 0 again.
  proActionWaitTimer timer;
  timer.SetDuration(2.f);
  int starts = 0;
  timer.SetStartCallback([&starts](proActionWaitTimer*) { ++starts; });
  std::vector<i32> answers;
  for (int i = 0; i < 6; ++i) answers.push_back(timer.Execute(1.f));
  EXPECT_EQ(answers, (std::vector<i32>{1, 1, 2, 1, 1, 2}));
  EXPECT_EQ(starts, 1);
  timer.SetStarted(false);  // a builder arms the callback again
  timer.SetEndResult(proSTEP_CALLBACK);
  EXPECT_EQ(timer.Execute(1.f), proSTEP_CONTINUE);
  EXPECT_EQ(starts, 2);
  EXPECT_EQ(timer.Execute(1.f), proSTEP_CONTINUE);
  EXPECT_EQ(timer.Execute(1.f), proSTEP_CALLBACK);
  EXPECT_EQ(timer.GetElapsed(), 0.f);
}

// The grids and roads of the searches, recorded.
struct FakeWorld {
  wdServiceOwner owner;
  std::vector<P> route, road;
  f32 roadDistance = 100.f;
  std::vector<std::pair<i32, i32>> raisedInvasion, raisedGrid;
  std::vector<proPathCostRecord> records;
  std::vector<u8> playerFlags;
  const entBase* bridge = reinterpret_cast<const entBase*>(this);
  f32 bridgeFrom = 1e9f, bridgeTo = -1e9f;  // points with x in [from, to] lie on it
  FakeWorld() {
    proPathServices& s = proPathServices::Get();
    s.invasionRoute.Set(&owner, [this](std::vector<P>& out, const P&, const P&) { out = route; });
    s.gridPath.Set(&owner, [this](std::vector<P>& out, const P&, const P&) { out = route; });
    s.roadPath.Set(&owner, [this](std::vector<P>& out, const P&, const P&) { out = road; });
    s.nearestRoad.Set(&owner, [this](const P& p, P& nearest) {
      nearest = P(p.x, p.y + 10.f, 0.f);
      return roadDistance;
    });
    s.raiseInvasionCost.Set(&owner, [this](const std::vector<P>&, i32 step, i32 cap) {
      raisedInvasion.push_back({step, cap});
    });
    s.raiseGridCost.Set(&owner, [this](const std::vector<P>&, i32 step, i32 cap) {
      raisedGrid.push_back({step, cap});
    });
    s.prepareInvasionGrid.Set(&owner, [this](const proPathCostRecord& r, u8 player) {
      records.push_back(r);
      playerFlags.push_back(player);
    });
    s.bridgeAt.Set(&owner, [this](const P& p, f32, f32) {
      return p.x >= bridgeFrom && p.x <= bridgeTo ? const_cast<entBase*>(bridge) : nullptr;
    });
  }
  ~FakeWorld() { wdEmptyServicesOf(&owner); }
};

TEST(proActionSearchPath, SearchModes) {
  struct Case {
    const char* what;
    i32 mode;
    std::vector<P> route, road;
    f32 roadDistance;
    bool defend;
    i32 answer;
    size_t pathSize;
  } cases[] = {
      {"grid route", proActionSearchPath::kModeInvasionGrid, {P(0, 0, 0), P(400, 0, 0)}, {}, 1.f, false, 2, 2},
      {"grid, no route", proActionSearchPath::kModeInvasionGrid, {}, {}, 1.f, false, 0, 0},
      {"grid, no route, defend", proActionSearchPath::kModeInvasionGrid, {}, {}, 1.f, true, 2, 0},
      {"road route",
       proActionSearchPath::kModeRoadGraph,
       {},
       {P(0, 0, 0), P(900, 0, 0), P(900, 800, 0)},
       1.f,
       false,
       2,
       3},
      {"road of two equal points", proActionSearchPath::kModeRoadGraph, {}, {P(5, 5, 0), P(5, 5, 0)}, 1.f, false, 0, 2},
      {"no road at all", proActionSearchPath::kModeRoadGraph, {}, {}, 1e8f, false, 0, 2},
      {"path-finding grid", proActionSearchPath::kModePathGrid, {P(0, 0, 0)}, {}, 1.f, false, 2, 1},
      {"path-finding grid, none", proActionSearchPath::kModePathGrid, {}, {}, 1.f, false, 0, 0},
      {"unknown mode", 7, {}, {}, 1.f, false, 0, 0},
  };
  for (const Case& c : cases) {
    FakeWorld world;
    world.route = c.route;
    world.road = c.road;
    world.roadDistance = c.roadDistance;
    proActionSearchPath search;
    search.SetOrigin(P(1000, 1000, 0));
    search.SetDestination(P(9000, 9000, 0));
    search.SetSearchMode(c.mode);
    search.SetDefendWhenNoPath(c.defend);
    EXPECT_EQ(search.Execute(0.1f), c.answer) << c.what;
    EXPECT_EQ(search.GetPath().size(), c.pathSize) << c.what;
    EXPECT_TRUE(search.IsSearched());
    if (c.mode == proActionSearchPath::kModeRoadGraph && c.road.empty()) {
      // Origin, then the destination: there is no road.
      EXPECT_EQ(search.GetPath()[0], P(1000, 1000, 0));
      EXPECT_EQ(search.GetPath()[1], P(9000, 9000, 0));
    }
    if (c.mode == proActionSearchPath::kModePathGrid) {
      EXPECT_EQ(world.raisedGrid, (std::vector<std::pair<i32, i32>>{{1, 5}})) << c.what;
    }
    if (c.mode == proActionSearchPath::kModeInvasionGrid) {
      // Without a chief the troop counts as the player's: the costs are
      // built for it and its path raises nothing.
      EXPECT_EQ(world.playerFlags, std::vector<u8>{1}) << c.what;
      EXPECT_TRUE(world.raisedInvasion.empty());
    }
  }

  // An enemy troop's search raises the invasion grid by 8 up to 16, and
  // builds its costs only when something changed.
  FakeWorld world;
  world.route = {P(0, 0, 0), P(400, 0, 0), P(800, 0, 0)};
  proPuppetIA member;
  member.m_presence = proPuppetIA::kHidden;
  proTaskChief chief;
  chief.AddMember(&member);
  chief.SetPlayer(false);
  proActionTask task;
  task.SetOwner(&chief);
  proActionSearchPath search;
  search.SetTask(&task);
  EXPECT_EQ(search.Execute(0.1f), proSTEP_DONE);
  EXPECT_TRUE(world.records.empty());
  EXPECT_EQ(world.raisedInvasion, (std::vector<std::pair<i32, i32>>{{8, 16}}));
  // Smoothed by the path-finding module when it is there; here untouched.
  EXPECT_EQ(search.GetPath().size(), 3u);
  // The troop leaves wherever it hid: its members are shown.
  EXPECT_EQ(member.m_presence, proPuppetIA::kShown);
  search.SetTask(nullptr);
  task.SetOwner(nullptr);
}

TEST(proActionSearchPath, BridgeCrossings) {
  struct Case {
    const char* what;
    f32 from, to;  // the bridge under the points of these x
    std::vector<std::pair<i32, i32>> crossings;
  } cases[] = {
      {"points 4 to 6, then off", 4.f, 6.f, {{4, 6}}},
      {"the last three points", 5.f, 7.f, {}},
      {"a single point", 3.f, 3.f, {}},
      {"none", 100.f, 200.f, {}},
  };
  for (const Case& c : cases) {
    FakeWorld world;
    world.bridgeFrom = c.from;
    world.bridgeTo = c.to;
    std::vector<P> path;
    for (int i = 0; i < 8; ++i) path.push_back(P(static_cast<f32>(i), 0, 0));
    proActionSearchPath search;
    search.SetPath(path);
    EXPECT_EQ(search.GetSearchMode(), proActionSearchPath::kModeGiven);
    search.FindBridgeCrossings();
    std::vector<std::pair<i32, i32>> found;
    for (const proBridgeCrossing& k : search.GetCrossings()) found.push_back({k.first, k.last});
    EXPECT_EQ(found, c.crossings) << c.what;
    EXPECT_EQ(search.CrossesBridge(world.bridge), !c.crossings.empty());
  }
}

TEST(proActionSearchPath, CostRecordOfATroop) {
  struct Case {
    u32 capabilities;
    f32 first, second;
  } cases[] = {{0, 1.f, 0.f},
               {proCAN_USE_LADDER, 0.5f, 0.5f},
               {proHAS_RAM, 1.f, 0.f},
               {proCAN_USE_LADDER | proHAS_RAM, 1.f, 0.f}};
  for (const Case& c : cases) {
    FakeWorld world;
    proTaskChief chief;
    proObjective objective;
    objective.capabilities = c.capabilities;
    chief.SetObjective(objective);
    SetPathCosts(&chief, false);
    ASSERT_EQ(world.records.size(), 1u);
    EXPECT_EQ(world.records[0].flag, 255);  // the empty cost flag: deep water is never crossed
    EXPECT_EQ(world.playerFlags[0], 0);
    for (u32 k = 0; k < proPathCostRecord::kWeights; ++k) {
      EXPECT_EQ(world.records[0].weights[0][k], c.first) << c.capabilities;
      EXPECT_EQ(world.records[0].weights[1][k], c.second) << c.capabilities;
    }
  }
}

TEST(proActionSearchPath, RecordsAndForgedOnes) {
  FakeWorld world;
  world.bridgeFrom = 1.f;
  world.bridgeTo = 2.f;
  proActionSearchPath from;
  from.SetPath({P(0, 0, 0), P(1, 0, 0), P(2, 0, 0), P(3, 5, 7)});
  from.FindBridgeCrossings();
  from.SetDefendWhenNoPath(true);
  from.SetOrigin(P(700, 800, 9));
  from.SetDestination(P(1700, 1800, 19));
  ASSERT_EQ(from.GetCrossings().size(), 1u);
  proActionSearchPath into;
  const auto [first, second] = RoundTrip(from, into);
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(first, second);
  EXPECT_EQ(into.GetPath(), from.GetPath());
  EXPECT_EQ(into.GetCrossings()[0].last, 2);
  EXPECT_TRUE(into.GetDefendWhenNoPath());
  EXPECT_EQ(into.GetDestination(), P(1700, 1800, 19));

  // The end actions write nothing at all; the timer its fields.
  proActionDead dead;
  proActionFindObjectifs find;
  EXPECT_TRUE(SaveRecord(dead).empty());
  EXPECT_TRUE(SaveRecord(find).empty());
  EXPECT_TRUE(LoadRecord(dead, ""));
  proActionWaitTimer timer, timerBack;
  timer.SetDuration(4.5f);
  timer.Execute(1.f);
  const auto [t1, t2] = RoundTrip(timer, timerBack);
  EXPECT_EQ(t1, t2);
  EXPECT_EQ(timerBack.GetDuration(), 4.5f);
  EXPECT_TRUE(timerBack.IsStarted());

  // Forged: a path count past the end, a crossing beyond the path, an
  // unknown version. Refused and logged; the action keeps what it had.
  const size_t base = 12, pathCount = base + 4 + 1;
  auto forged = [&](size_t at, u32 value) {
    std::string bytes = first;
    std::memcpy(bytes.data() + at, &value, 4);
    return bytes;
  };
  const size_t crossingAt = pathCount + 4 + 4 * 12 + 4;  // the crossing's version
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {{"path count past the end", forged(pathCount, 0x10000000u)},
               {"crossing count past the end", forged(pathCount + 4 + 4 * 12, 5000u)},
               {"crossing index out of range", forged(crossingAt + 4, 7u)},
               {"crossing beyond the path", forged(crossingAt + 4 + 4 + 4 + 4 + 4, 9u)},
               {"record version 2", forged(base, 2u)},
               {"cut short", first.substr(0, first.size() - 3)}};
  for (const Case& c : cases) {
    LogCapture log({krLOG_FAILED});
    proActionSearchPath target;
    target.SetPath({P(1, 2, 3)});
    EXPECT_FALSE(LoadRecord(target, c.bytes)) << c.what;
    EXPECT_EQ(target.GetPath().size(), 1u) << c.what;
    EXPECT_TRUE(target.GetCrossings().empty()) << c.what;
  }
}

}  // namespace proActionWaitTestLocal
