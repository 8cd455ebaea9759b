// The troop's formation: rows of isqrt(n) members shifted at random from a
// seeded draw, the chief at the box's centre, the radius, the rectangle and
// the footprint, the banner bearer and the members' order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <memory>
#include <vector>

#include "Math/kmPnt2.h"
#include "PrototypeController/proActionManager.h"
#include "PrototypeController/proPuppetGraphics.h"
#include "PrototypeController/proPuppetIA.h"
#include "PrototypeController/proPuppetManager.h"
#include "PrototypeController/proTaskChief.h"
#include "Win32/plCrt.h"

namespace {

constexpr unsigned kSeed = 1234;

struct Expected {
  f32 centre[2];
  f32 radius;
};

// The box of the drawn offsets around the position, drawn again from the
// seed in the same order: x then y, member by member, after `drawn` earlier
// draws.
Expected Draw(u32 n, const kmPnt3<float>& at, u32 drawn = 0) {
  plCrt::Srand(kSeed);
  for (u32 i = 0; i < drawn; ++i) plCrt::Rand();
  const u32 columns = static_cast<u32>(std::floor(std::sqrt(static_cast<double>(n))));
  f32 low[2] = {FLT_MAX, FLT_MAX}, high[2] = {-FLT_MAX, -FLT_MAX};
  for (u32 i = 0; i < n; ++i) {
    const f32 x = 300.f * static_cast<f32>(i % columns + 1) + static_cast<f32>(plCrt::Rand() % 400) - 800.f;
    const f32 y = 300.f * static_cast<f32>(i / columns) + static_cast<f32>(plCrt::Rand() % 400) - 800.f;
    const f32 p[2] = {at.x + x, at.y + y};
    for (int k = 0; k < 2; ++k) low[k] = std::min(low[k], p[k]), high[k] = std::max(high[k], p[k]);
  }
  const f32 hx = (high[0] - low[0]) / 2.f, hy = (high[1] - low[1]) / 2.f;
  return {{(low[0] + high[0]) / 2.f, (low[1] + high[1]) / 2.f}, std::max(200.f, 1.1f * std::hypot(hx, hy))};
}

TEST(proTroopFormationTest, MembersFormRowsAroundTheChief) {
  proPuppetManager puppets;
  proActionManager actions;
  const kmPnt3<float> at(10000.f, 20000.f, 0.f);
  for (u32 n : {1u, 2u, 5u, 20u}) {
    SCOPED_TRACE(n);
    const Expected expected = Draw(n, at);
    proTaskChief chief;
    for (u32 i = 0; i < n; ++i) {
      proPuppetIA* member = puppets.CreatePuppet(nullptr);
      member->m_taskValue = static_cast<i32>((i * 7) % n);  // the random keys
      chief.AddMember(member);
    }
    chief.SetUnitCount(n);
    chief.SetPosition(at);
    plCrt::Srand(kSeed);
    chief.SetupFormation(false, false);

    EXPECT_NEAR(chief.GetPosition().x, expected.centre[0], 1e-2f);
    EXPECT_NEAR(chief.GetPosition().y, expected.centre[1], 1e-2f);
    EXPECT_NEAR(chief.GetFormationRadiusStored(), expected.radius, 1e-2f);
    const std::vector<proPuppetIA*>& members = chief.GetMembers();
    EXPECT_TRUE(std::is_sorted(members.begin(), members.end(), [](const proPuppetIA* a, const proPuppetIA* b) {
      return a->m_taskValue < b->m_taskValue;
    }));
    // The bearer is the last one and stands at the chief.
    EXPECT_EQ(members.back()->m_bBanner, 1);
    EXPECT_EQ(members.back()->m_lateralOffset[0], 0.f);
    EXPECT_EQ(std::count_if(members.begin(), members.end(), [](const proPuppetIA* m) { return m->m_bBanner; }), 1);
    // Every member stands within the formation's reach.
    for (const proPuppetIA* m : members)
      EXPECT_LE(std::hypot(m->m_lateralOffset[0], m->m_lateralOffset[1]), chief.GetFormationRadiusStored() + 1.f);
    const kmPnt3<float>* rect = chief.GetFormationRect();
    if (n == 1) {
      EXPECT_FLOAT_EQ(chief.GetFormationRadiusStored(), 200.f);
      EXPECT_FLOAT_EQ(rect[1].x - rect[0].x, 100.f);
      EXPECT_FLOAT_EQ(rect[1].y - rect[0].y, 100.f);
    }

    // A march moves the members; the formation follows them and the
    // footprint stands around the new position.
    f32 sumX = 0.f;
    for (u32 i = 0; i < n; ++i) {
      members[i]->m_position[0] = at.x + 5000.f + 100.f * static_cast<f32>(i);
      members[i]->m_position[1] = at.y;
      sumX += members[i]->m_position[0];
    }
    chief.UpdateFormation();
    EXPECT_NEAR(chief.GetPosition().x, sumX / static_cast<f32>(n), 1e-2f);
    const kmPnt2<float> centre = chief.GetFootprint().GetCenter();
    EXPECT_NEAR(centre.x, chief.GetPosition().x, 1e-2f);
    EXPECT_NEAR(centre.y, chief.GetPosition().y, 1e-2f);
  }
}

TEST(proTroopFormationTest, APlayerTroopOrOneFromAPackageHasNoBannerBearer) {
  proPuppetManager puppets;
  proActionManager actions;
  for (bool player : {false, true}) {
    proTaskChief chief;
    for (int i = 0; i < 4; ++i) chief.AddMember(puppets.CreatePuppet(nullptr));
    chief.SetUnitCount(4);
    chief.SetupFormation(player, !player);
    for (const proPuppetIA* m : chief.GetMembers()) EXPECT_EQ(m->m_bBanner, 0) << player;
    EXPECT_EQ(chief.IsPlayer(), player);
  }
}

TEST(proTroopFormationTest, AfterALoadOnlyAnEnemyTroopFormedFromAnObjectiveBearsItsBannerAgain) {
  proPuppetManager puppets;
  proActionManager actions;
  struct Case {
    bool player, fromPackage, banner;
  } cases[] = {{false, false, true}, {true, false, false}, {false, true, false}};
  for (const Case& c : cases) {
    proTaskChief chief;
    for (int i = 0; i < 3; ++i) chief.AddMember(puppets.CreatePuppet(nullptr));
    chief.SetUnitCount(3);
    chief.SetupFormation(c.player, c.fromPackage);
    for (proPuppetIA* m : chief.GetMembers()) m->m_bBanner = 0;  // not saved
    chief.AfterLoad();
    EXPECT_EQ(chief.GetMembers().back()->m_bBanner, c.banner ? 1 : 0) << c.player << c.fromPackage;
    EXPECT_EQ(chief.GetMembers().front()->m_bBanner, 0);
  }
}

TEST(proTroopFormationTest, ABearerWhoseKindLacksTheBannerMotionPlaysOnAfterALoad) {
  // What the bearer plays is saved: losing it at a load would change the
  // next save and what that save shows.
  proPuppetManager puppets;
  proActionManager actions;
  proPuppetGraphics kind;
  proTaskChief chief;
  for (int i = 0; i < 2; ++i) {
    proPuppetIA* member = puppets.CreatePuppet(nullptr);
    member->SetKind(&kind);
    chief.AddMember(member);
  }
  // The kind waits, but has no banner form of its wait.
  kind.m_animations[proPUPPET_ANIM_WAIT] = std::make_shared<proPuppetMotion>();
  kind.m_animations[proPUPPET_ANIM_WAIT]->m_lastFrame = 9.f;
  ASSERT_FALSE(kind.HasAnimation(puppets.GetBannerOf(proPUPPET_ANIM_WAIT)));
  chief.SetUnitCount(2);
  chief.SetupFormation(false, false);
  for (proPuppetIA* m : chief.GetMembers()) {
    m->m_bBanner = 0;                               // not saved
    m->PlayRandomPhase(proPUPPET_ANIM_WAIT, true);  // a formed troop waits
  }
  const proPuppetIA& bearer = *chief.GetMembers().back();
  ASSERT_EQ(bearer.m_pAnimState->m_currentAnimation, proPUPPET_ANIM_WAIT);
  chief.AfterLoad();
  EXPECT_EQ(bearer.m_bBanner, 1);
  EXPECT_EQ(bearer.m_pAnimState->m_currentAnimation, proPUPPET_ANIM_WAIT);
}

TEST(proTroopFormationTest, ATroopRefreshedFromItsPackageTakesUpItsFormation) {
  proPuppetManager puppets;
  proActionManager actions;
  std::vector<proPuppetIA*> units;
  for (int i = 0; i < 5; ++i) {
    units.push_back(puppets.CreatePuppet(nullptr));
    units.back()->m_ownerType = proPuppetIA::kOwnerNone;
  }
  units.insert(units.begin() + 2, nullptr);
  proTaskChief chief;
  const kmPnt3<float> at(10000.f, 20000.f, 0.f);
  chief.SetPosition(at);
  plCrt::Srand(kSeed);
  chief.Reinitialise(units, false, true);
  // Each unit draws its key, then the formation its offsets.
  const Expected expected = Draw(5, at, 5);
  EXPECT_EQ(chief.GetUnitCount(), 5u);
  EXPECT_NEAR(chief.GetPosition().x, expected.centre[0], 1e-2f);
  EXPECT_NEAR(chief.GetFormationRadiusStored(), expected.radius, 1e-2f);
  const std::vector<proPuppetIA*>& members = chief.GetMembers();
  ASSERT_EQ(members.size(), 5u);
  EXPECT_TRUE(std::is_sorted(members.begin(), members.end(), [](const proPuppetIA* a, const proPuppetIA* b) {
    return a->m_taskValue < b->m_taskValue;
  }));
  for (const proPuppetIA* m : members) {
    EXPECT_EQ(m->m_ownerType, proPuppetIA::kOwnerChief);
    EXPECT_EQ(m->m_bBanner, 0);
  }
}

TEST(proTroopFormationTest, AGeneralsTroopIsFormedFromItsObjectiveWithNewSoldiersAroundTheChief) {
  proPuppetManager puppets;
  proActionManager actions;
  proTaskChief chief;
  chief.AddMember(puppets.CreatePuppet(nullptr));  // let go by the forming
  chief.SetPlayer(true);
  const kmPnt3<float> at(30000.f, 40000.f, 500.f);
  chief.SetPosition(at);
  for (const i32 count : {6, 0, -3}) {
    SCOPED_TRACE(count);
    proObjective objective;
    objective.soldierCount = count;
    objective.escape = 0.6f;
    const proPuppetIA* before = chief.GetMembers().empty() ? nullptr : chief.GetMembers().front();
    chief.InitFromObjective(objective);
    const u32 made = static_cast<u32>(std::max(count, 0));
    ASSERT_EQ(chief.GetMembers().size(), made);
    EXPECT_EQ(chief.GetUnitCount(), made);
    EXPECT_FALSE(chief.IsPlayer());
    EXPECT_EQ(chief.GetEscape(), 0.6f);
    if (before) {
      EXPECT_EQ(before->m_pChief, nullptr);
    }
    const kmPnt3<float>& centre = chief.GetPosition();
    const f32 c[3] = {centre.x, centre.y, centre.z};
    for (const proPuppetIA* m : chief.GetMembers()) {
      EXPECT_EQ(m->m_pChief, &chief);
      EXPECT_EQ(m->m_ownerType, proPuppetIA::kOwnerChief);
      // Each stands at its place in the formation, near where the troop was made.
      for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(m->m_position[k], c[k] + m->m_lateralOffset[k]);
      EXPECT_LT(std::hypot(m->m_position[0] - at.x, m->m_position[1] - at.y), 2000.f);
    }
    if (made) {
      EXPECT_EQ(chief.GetMembers().back()->m_bBanner, 1);
    }
  }
}

}  // namespace
