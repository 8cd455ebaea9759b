// The defence chief: the enemy it picks in a defender's range, the
// defenders' timers and shots through the entity layer's hooks, and the
// troop chiefs that keep their members as puppets come and go.
#include <gtest/gtest.h>

#include <vector>

#include "PrototypeController/proActionManager.h"
#include "PrototypeController/proGlobalChiefB.h"
#include "PrototypeController/proPuppetIA.h"
#include "PrototypeController/proPuppetManager.h"
#include "PrototypeController/proTaskChief.h"

namespace {

class proGlobalChiefBTest : public ::testing::Test {
 protected:
  proGlobalChiefBTest() {
    m_enemies.SetPlayer(false);
    m_idle.SetPlayer(false);
    m_idle.SetActive(false);
  }
  ~proGlobalChiefBTest() override {
    proGetDefenceHooks() = proDefenceHooks();
    proPuppetHooks& hooks = proGetPuppetHooks();
    hooks.m_pFindEntity = nullptr;
    hooks.m_pChiefOf = nullptr;
  }

  // A puppet x units east of the origin, member of the chief when one is given.
  proPuppetIA* Unit(proTaskChief* chief, f32 x) {
    proPuppetIA* puppet = m_puppets.CreatePuppet(nullptr);
    puppet->m_position[0] = x;
    if (chief) chief->AddMember(puppet);
    return puppet;
  }

  proPuppetManager m_puppets;
  proTaskChief m_enemies, m_friends, m_idle;
};

TEST_F(proGlobalChiefBTest, TheNearestLivingEnemyWithinTheRangesIsChosen) {
  enum Fate { kAlive, kRemoved, kDead };
  struct Case {
    proTaskChief* chief;
    f32 x;
    Fate fate;
  };
  const Case cases[] = {
      {&m_enemies, 2000.f, kAlive},  // 0: in range
      {&m_enemies, 1500.f, kAlive},  // 1: the nearest enemy
      {&m_enemies, 200.f, kAlive},   // 2: inside the least range
      {&m_enemies, 4100.f, kAlive},  // 3: past the greatest range
      {&m_friends, 1000.f, kAlive},  // 4: the player's own
      {&m_enemies, 900.f, kRemoved}, {&m_enemies, 900.f, kDead},
      {&m_idle, 900.f, kAlive},  // a troop whose chief is off
      {nullptr, 900.f, kAlive},  // a townsman
  };
  std::vector<proPuppetIA*> all;
  for (const Case& c : cases) {
    proPuppetIA* puppet = Unit(c.chief, c.x);
    puppet->m_bRemoved = c.fate == kRemoved ? 1 : 0;
    if (c.fate == kDead) puppet->m_ownerType = proPuppetIA::kOwnerDead;
    all.push_back(puppet);
  }
  proDefenceAim aim;
  aim.m_rangeMin = 300.f, aim.m_rangeMax = 4000.f;
  EXPECT_EQ(proGlobalChiefB::FindTarget(aim, all), all[1]);
  // An enemy defender aims at the player's troops.
  aim.m_bPlayerSide = false;
  EXPECT_EQ(proGlobalChiefB::FindTarget(aim, all), all[4]);
  // The range is measured on the ground: height does not count.
  aim.m_bPlayerSide = true;
  aim.m_at.z = 5000.f;
  EXPECT_EQ(proGlobalChiefB::FindTarget(aim, all), all[1]);
  aim.m_rangeMax = 1400.f;
  EXPECT_EQ(proGlobalChiefB::FindTarget(aim, all), nullptr);
}

// A defender that waits its delay between two shots.
struct Archer {
  static inline std::vector<proPuppetIA*> s_shots;
  f32 timer = 1e9f, delay = 2.f, x = 0.f;
  bool player = true;
};

TEST_F(proGlobalChiefBTest, DefendersShootWhenReadyAndLeaveWithTheirEntity) {
  Archer::s_shots.clear();
  proDefenceHooks& hooks = proGetDefenceHooks();
  hooks.m_pAdvanceTimer = [](void* d, f32 s) { static_cast<Archer*>(d)->timer += s; };
  hooks.m_pIsReady = [](void* d) { return static_cast<Archer*>(d)->delay <= static_cast<Archer*>(d)->timer; };
  hooks.m_pAim = [](void* d, proDefenceAim* out) {
    out->m_at = kmPnt3<float>(static_cast<Archer*>(d)->x, 0.f, 0.f);
    out->m_rangeMax = 3000.f;
    out->m_bPlayerSide = static_cast<Archer*>(d)->player;
    return true;
  };
  hooks.m_pShoot = [](void* d, proPuppetIA* target) {
    static_cast<Archer*>(d)->timer = 0.f;
    Archer::s_shots.push_back(target);
    return true;
  };
  proPuppetIA* raider = Unit(&m_enemies, 2500.f);
  proPuppetIA* guard = Unit(&m_friends, 9000.f);
  Archer tower, barracks, far;
  barracks.player = false, barracks.x = 8000.f;
  far.x = 20000.f;
  proActionManager actions;
  proGlobalChiefB& chief = actions.GetGlobalChiefB();
  chief.AddTower(&tower);
  chief.AddTower(&tower);  // filed once
  chief.AddTower(&far);
  chief.AddShooter(&barracks);

  actions.Step(0.5f);
  EXPECT_EQ(Archer::s_shots, (std::vector<proPuppetIA*>{raider, guard}));
  EXPECT_FLOAT_EQ(far.timer, 1e9f + 0.5f);  // nothing in reach: it keeps waiting
  actions.Step(1.5f);
  EXPECT_EQ(Archer::s_shots.size(), 2u);  // 1.5 s since the shot: not yet
  actions.Step(0.5f);
  EXPECT_EQ(Archer::s_shots.size(), 4u);
  EXPECT_EQ(chief.GetShotCount(), 4u);

  // A gone raider is no target; a defender taken out shoots no more.
  m_puppets.RemovePuppet(raider);
  chief.RemoveShooter(&barracks);
  actions.Step(5.f);
  EXPECT_EQ(Archer::s_shots.size(), 4u);
  EXPECT_EQ(chief.GetTowers().size(), 2u);
  EXPECT_TRUE(chief.GetShooters().empty());
}

// A troop's units come back to its chief when a level loads; a unit that
// goes leaves its chief, and a chief that goes leaves its units.
TEST_F(proGlobalChiefBTest, ChiefsAndTheirUnitsLetEachOtherGo) {
  static int owner = 0;
  static proTaskChief* s_chief = nullptr;
  s_chief = &m_enemies;
  proPuppetHooks& hooks = proGetPuppetHooks();
  hooks.m_pFindEntity = [](u32 key) -> void* { return key == 7 ? &owner : nullptr; };
  hooks.m_pChiefOf = [](void* entity) { return entity == &owner ? s_chief : nullptr; };
  proPuppetIA* unit = m_puppets.CreatePuppet(nullptr);
  proPuppetIA* stray = m_puppets.CreatePuppet(nullptr);
  unit->m_savedOwner = 7;
  stray->m_savedOwner = 8;
  unit->Relink();
  stray->Relink();
  EXPECT_EQ(unit->m_pOwner, &owner);
  EXPECT_EQ(unit->m_ownerType, proPuppetIA::kOwnerChief);
  EXPECT_EQ(unit->m_pChief, &m_enemies);
  EXPECT_EQ(stray->m_pChief, nullptr);
  ASSERT_EQ(m_enemies.GetMembers(), std::vector<proPuppetIA*>{unit});

  m_puppets.RemovePuppet(unit);
  m_puppets.FlushRemovals();
  EXPECT_TRUE(m_enemies.GetMembers().empty());

  proPuppetIA* survivor = m_puppets.CreatePuppet(nullptr);
  {
    proTaskChief shortLived;
    shortLived.AddMember(survivor);
    EXPECT_EQ(survivor->m_pChief, &shortLived);
  }
  EXPECT_EQ(survivor->m_pChief, nullptr);

  // Puppets cleared with their level leave the chiefs that outlive them.
  m_enemies.AddMember(m_puppets.CreatePuppet(nullptr));
  m_puppets.Clear();
  EXPECT_TRUE(m_enemies.GetMembers().empty());
}

}  // namespace
