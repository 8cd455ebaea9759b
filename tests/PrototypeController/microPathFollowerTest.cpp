// The path follower: the arrival judged a step late, the rows in front of
// an entity's face, and its record with the callbacks saved by number.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "Core/krLogChannelManager.h"
#include "Core/krMem.h"
#include "FrameworkBase/wdServiceSlot.h"
#include "PrototypeController/microPathFollower.h"
#include "PrototypeController/proPathServices.h"
#include "PrototypeController/proPuppetIA.h"
#include "PrototypeController/proTaskChief.h"
#include "TestSupport.h"

namespace microPathFollowerTestLocal {

using namespace TestSupport;
using P = kmPnt3<float>;

P At(const proPuppetIA& p) { return {p.m_position[0], p.m_position[1], p.m_position[2]}; }

TEST(microPathFollower, ArrivalIsJudgedFromWhereThePuppetStood) {
  struct Case {
    const char* what;
    P start, target;
    f32 speed;
    std::vector<bool> answers;
  } cases[] = {
      {"on its target", P(100, 100, 0), P(100, 100, 0), 10.f, {true}},
      {"59 away, 500 lower", P(0, 0, -500), P(59, 0, 0), 10.f, {true}},
      {"60 away, a long step", P(0, 0, 0), P(60, 0, 0), 1000.f, {false, true}},
      {"far, short steps", P(0, 0, 0), P(300, 0, 0), 100.f, {false, false, false, true}},
  };
  for (const Case& c : cases) {
    proPuppetIA puppet;
    puppet.m_position[0] = c.start.x, puppet.m_position[1] = c.start.y, puppet.m_position[2] = c.start.z;
    microPathFollower f;
    f.puppet = &puppet;
    f.target = c.target;
    std::vector<bool> answers;
    for (size_t i = 0; i < c.answers.size(); ++i) answers.push_back(f.Update(1.f, c.speed, 0, 1, nullptr, true, false));
    EXPECT_EQ(answers, c.answers) << c.what;
    EXPECT_EQ(f.arrived, 1) << c.what;
    EXPECT_TRUE(f.Update(1.f, c.speed, 0, 1, nullptr, true, false));  // nothing moves once arrived
  }
  // One step is taken all the same on the call that arrives.
  proPuppetIA puppet;
  puppet.m_position[2] = -500.f;
  microPathFollower f;
  f.puppet = &puppet;
  f.target = P(59, 0, 0);
  f.Update(0.1f, 10.f, 0, 1, nullptr, true, false);
  EXPECT_NEAR(std::hypot(At(puppet).x, At(puppet).z + 500.f), 1.f, 1e-4f);
  EXPECT_EQ(puppet.m_previousPosition[2], -500.f);
  EXPECT_NEAR(puppet.m_heading, std::atan2(0.f, 59.f) + 1.5707963f, 1e-6f);
}

// A wall along x with its origin at (0, 1000), its Y axis (0, 1): the face
// towards negative y holds the corners (-300, 900) and (300, 900).
struct Wall {
  wdServiceOwner owner;
  const entBase* entity = reinterpret_cast<const entBase*>(this);
  Wall() {
    proPathServices& s = proPathServices::Get();
    s.entityFrame.Set(&owner, [](const entBase*, P& origin, P& yAxis, P corners[4]) {
      origin = P(0, 1000, 0);
      yAxis = P(0, 1, 0);
      corners[0] = P(-300, 1100, 0), corners[1] = P(-300, 900, 0), corners[2] = P(300, 900, 0),
      corners[3] = P(300, 1100, 0);
      return true;
    });
    s.entityBox.Set(&owner, [](const entBase*, f32 box[6]) {
      const f32 b[6] = {-300, -100, 0, 300, 100, 500};
      std::copy(b, b + 6, box);
      return true;
    });
  }
  ~Wall() { wdEmptyServicesOf(&owner); }
};

TEST(microPathFollower, RowsInFrontOfTheFace) {
  Wall wall;
  P a, b, n;
  EXPECT_FLOAT_EQ(GetFaceCorners(wall.entity, P(0, 0, 0), false, a, b, n), 1000.f);
  EXPECT_EQ(a, P(-300, 900, 0));
  EXPECT_EQ(b, P(300, 900, 0));
  EXPECT_EQ(n, P(0, -1, 0));

  struct Case {
    f32 chiefY;
    f32 rowStep;  // along y, signed
    P firstCorner;
  } cases[] = {{0.f, -150.f, P(-300, 900, 0)}, {2000.f, 150.f, P(-300, 1100, 0)}};
  for (const Case& c : cases) {
    proTaskChief chief;
    chief.SetPosition(P(0, c.chiefY, 0));
    chief.SetSpacing(150.f);
    std::vector<std::unique_ptr<proPuppetIA>> puppets;
    std::vector<proPuppetIA*> members;
    for (int i = 0; i < 7; ++i) members.push_back(puppets.emplace_back(std::make_unique<proPuppetIA>()).get());
    std::vector<microPathFollower*> out;
    PlaceMembersAlong(wall.entity, chief, members, out, false);
    ASSERT_EQ(out.size(), 7u);
    // Slots of a sixth of the box's width (100): 2 to 5 in the first row,
    // then 0 to 2 one row further.
    const f32 slots[7] = {2, 3, 4, 5, 0, 1, 2};
    for (int i = 0; i < 7; ++i) {
      const f32 row = i < 4 ? 1.f : 2.f;
      EXPECT_FLOAT_EQ(out[i]->target.x, c.firstCorner.x + 100.f * slots[i]) << i;
      EXPECT_FLOAT_EQ(out[i]->target.y, c.firstCorner.y + c.rowStep * row) << i;
      EXPECT_EQ(out[i]->puppet, members[i]);
      KR_DELETE(out[i]);
    }
  }
}

TEST(microPathFollower, RecordAndNumberedCallbacks) {
  auto climb = [](f32, microPathFollower*, proActionBase*) { return 7; };
  microPathFollower::SetNumberedCallback(3, climb);
  microPathFollower from;
  from.callback = climb;
  from.phase = 4;
  from.arrived = 1;
  from.reserved = 99;
  from.target = P(1, 2, 3);
  EXPECT_EQ(from.CallCallback(0.1f, nullptr), 7);
  microPathFollower into;
  const auto [first, second] = RoundTrip(from, into);
  EXPECT_EQ(first.size(), 33u);
  EXPECT_EQ(first, second);
  EXPECT_EQ(into.callback, from.callback);
  EXPECT_EQ(into.target, P(1, 2, 3));
  into.phase = 0;
  EXPECT_EQ(into.CallCallback(0.1f, nullptr), 0);  // an inactive phase calls nothing

  // A number outside 1 to 5 leaves the callback as it was; a version other
  // than 0 is refused.
  std::string bytes = first;
  const i32 seven = 7;
  std::memcpy(bytes.data() + 4, &seven, 4);
  microPathFollower fresh;
  ASSERT_TRUE(LoadRecord(fresh, bytes));
  EXPECT_EQ(fresh.callback, nullptr);
  std::string forged = first;
  forged[0] = 1;
  LogCapture log({krLOG_FAILED});
  EXPECT_FALSE(LoadRecord(fresh, forged));
  EXPECT_FALSE(LoadRecord(fresh, first.substr(0, 20)));
  microPathFollower::SetNumberedCallback(3, nullptr);
}

}  // namespace microPathFollowerTestLocal
