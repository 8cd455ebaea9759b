// The troop's siege engines made, moved and given back, the boat it sails
// in, the dust and march sound of its march, its combat modifiers and the
// losses of members taken out one by one, and its artillery.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Core/krLogChannelManager.h"
#include "FrameworkBase/wdServiceSlot.h"
#include "PrototypeController/proActionFight.h"
#include "PrototypeController/proActionManager.h"
#include "PrototypeController/proActionTask.h"
#include "PrototypeController/proEngineServices.h"
#include "PrototypeController/proGlobalChiefB.h"
#include "PrototypeController/proPathServices.h"
#include "PrototypeController/proPuppetIA.h"
#include "PrototypeController/proPuppetManager.h"
#include "PrototypeController/proTaskChief.h"
#include "TestSupport.h"

namespace {

// A stand-in engine: what it was made of and what was done to it.
struct Engine {
  std::string prototype;
  kmPnt3<float> at{0.f, 0.f, 0.f};
  f32 angleCos = 1.f;
  i32 animation = -1;
  u32 places = 0;
  bool removed = false;
  proTaskChief* boatOf = nullptr;
  // As an artillery piece: its reload time and the shots it made.
  f32 timer = 0.f;
  int shots = 0;
};

Engine* Of(entBase* e) { return reinterpret_cast<Engine*>(e); }

class proTroopEnginesTest : public ::testing::Test {
 protected:
  proTroopEnginesTest() {
    proEngineServices& s = proEngineServices::Get();
    s.make.Set(&m_owner, [this](const char* prototype, const kmMatrix4& m, i32 animation) -> entBase* {
      if (std::string(prototype) == "missing") return nullptr;
      auto& e = m_engines.emplace_back(std::make_unique<Engine>());
      e->prototype = prototype;
      m.GetTranslation(&e->at);
      e->angleCos = m[0];
      e->animation = animation;
      return reinterpret_cast<entBase*>(e.get());
    });
    s.remove.Set(&m_owner, [](entBase* e) { Of(e)->removed = true; });
    s.setBoat.Set(&m_owner, [](entBase* e, proTaskChief* chief, bool) { Of(e)->boatOf = chief; });
    s.addPlaces.Set(&m_owner, [this](entBase* e, const char* prefix, u32 first, u32 last) {
      EXPECT_STREQ(prefix, "dummy_people");
      EXPECT_EQ(first, 1u);
      EXPECT_EQ(last, 4u);
      return Of(e)->places = m_ramPlaces;
    });
    s.moveTo.Set(&m_owner, [](entBase* e, const kmPnt3<float>& p) { Of(e)->at = p; });
    s.startEffect.Set(&m_owner, [this](const char* effect, const kmPnt3<float>&) -> void* {
      EXPECT_STREQ(effect, "Troop_Dust_V1.sspray");
      ++m_dustStarted;
      return &m_dustStarted;
    });
    s.moveEffect.Set(&m_owner, [this](void*, const kmPnt3<float>&) { ++m_dustMoved; });
    s.removeEffect.Set(&m_owner, [this](void*) { ++m_dustRemoved; });
    // The invasion grid leads far to the north: a troop ordered out
    // marches for the whole test.
    proPathServices::Get().invasionRoute.Set(
        &m_owner, [](std::vector<kmPnt3<float>>& out, const kmPnt3<float>& from, const kmPnt3<float>&) {
          out = {from, kmPnt3<float>(from.x, from.y + 1e6f, from.z)};
        });
  }
  ~proTroopEnginesTest() override {
    wdEmptyServicesOf(&m_owner);
    proGetDefenceHooks() = proDefenceHooks();
    m_actions.Clear();
  }

  void AddMembers(proTaskChief& chief, u32 n) {
    for (u32 i = 0; i < n; ++i) chief.AddMember(m_puppets.CreatePuppet(nullptr));
    chief.SetUnitCount(n);
  }

  wdServiceOwner m_owner;
  proPuppetManager m_puppets;
  proActionManager m_actions;
  std::vector<std::unique_ptr<Engine>> m_engines;
  u32 m_ramPlaces = 4;
  int m_dustStarted = 0, m_dustMoved = 0, m_dustRemoved = 0;
};

TEST_F(proTroopEnginesTest, EnginesAreMadeWhereAskedAndGivenBack) {
  TestSupport::LogCapture log({krLOG_FAILED});
  proTaskChief chief;
  const kmPnt3<float> at(1000.f, 2000.f, 30.f);

  entBase* ram = chief.CreateBelier(at);
  ASSERT_NE(ram, nullptr);
  EXPECT_EQ(Of(ram)->prototype, "belier");
  EXPECT_EQ(Of(ram)->at.x, at.x);
  EXPECT_EQ(Of(ram)->places, 4u);
  chief.RemoveBelier();
  EXPECT_TRUE(Of(ram)->removed);
  EXPECT_EQ(chief.GetBelier(), nullptr);

  entBase* ladder = chief.CreateLadder(at, 3.14159265f, true);
  EXPECT_EQ(chief.GetSecondLadder(), ladder);
  EXPECT_EQ(chief.GetFirstLadder(), nullptr);
  EXPECT_EQ(Of(ladder)->animation, 2);
  EXPECT_NEAR(Of(ladder)->angleCos, -1.f, 1e-5f);  // turned half round

  entBase* carriage = chief.CreateWarCarriage(at);
  EXPECT_TRUE(chief.IsWarCarriageMade());
  EXPECT_EQ(Of(carriage)->animation, 0);
  chief.SetPosition({5000.f, 0.f, 0.f});  // the carriage follows the chief
  EXPECT_EQ(Of(carriage)->at.x, 5000.f);
  EXPECT_EQ(log.Count(), 0u);

  // A ram without member places is taken away again, and a missing
  // prototype makes nothing: the troop goes on without, logged once.
  m_ramPlaces = 0;
  proTaskChief other;
  EXPECT_EQ(other.CreateBelier(at), nullptr);
  EXPECT_TRUE(m_engines.back()->removed);
  EXPECT_EQ(other.GetBelier(), nullptr);
  proObjective objective;
  objective.boatPrototype.Assign("missing");
  other.SetObjective(objective);
  EXPECT_EQ(other.CreateBoat(), nullptr);
  EXPECT_EQ(log.On(krLOG_FAILED).size(), 1u);

  // Taking the troop off the map gives its war carriage back.
  chief.Release();
  EXPECT_TRUE(Of(carriage)->removed);
}

TEST_F(proTroopEnginesTest, ABoardedTroopHidesInItsBoatUntilItLands) {
  proTaskChief chief;
  AddMembers(chief, 3);
  proObjective objective;
  objective.boatPrototype.Assign("boat_V1");
  chief.SetObjective(objective);
  chief.SetPlayer(false);

  chief.SetBoarded(true);
  ASSERT_NE(chief.GetBoat(), nullptr);
  Engine* boat = Of(chief.GetBoat());
  EXPECT_EQ(boat->prototype, "boat_V1");
  EXPECT_EQ(boat->boatOf, &chief);
  for (const proPuppetIA* m : chief.GetMembers()) EXPECT_EQ(m->m_presence, proPuppetIA::kHidden);
  chief.SetBoarded(true);  // already aboard: no second boat
  EXPECT_EQ(m_engines.size(), 1u);
  chief.SetPosition({800.f, 900.f, 0.f});
  EXPECT_EQ(boat->at.x, 800.f);

  chief.SetBoarded(false);
  EXPECT_TRUE(boat->removed);
  EXPECT_EQ(chief.GetBoat(), nullptr);
  EXPECT_FALSE(chief.IsBoarded());
  for (const proPuppetIA* m : chief.GetMembers()) EXPECT_EQ(m->m_presence, proPuppetIA::kShown);
}

TEST_F(proTroopEnginesTest, AMountedTroopRaisesDustAndSoundOnlyWhileItMarches) {
  proTaskChief chief;
  AddMembers(chief, 2);
  proObjective objective;
  objective.capabilities = proHAS_HORSES;
  chief.SetObjective(objective);
  chief.GetOrder().m_taskType = 16;
  chief.LaunchOrder();
  m_actions.Step(0.f);  // the search passes on: the march is current
  ASSERT_TRUE(chief.IsMarching());

  chief.SetPosition({100.f, 0.f, 0.f});
  chief.SetPosition({200.f, 0.f, 0.f});
  EXPECT_EQ(m_dustStarted, 1);
  EXPECT_EQ(m_dustMoved, 1);
  EXPECT_TRUE(chief.HasMarchSound());

  chief.StopCurrentTask();
  chief.SetPosition({300.f, 0.f, 0.f});
  EXPECT_EQ(m_dustRemoved, 1);
  EXPECT_FALSE(chief.HasDust());
  EXPECT_FALSE(chief.HasMarchSound());
}

TEST_F(proTroopEnginesTest, CombatModifiersAddTheCityWarEffectsOfWhereTheTroopStands) {
  proCombatServices& combat = proCombatServices::Get();
  bool inBuilding = false;
  combat.standsIn.Set(&m_owner, [&inBuilding](const proPuppetIA&, i32& index) {
    index = 3;
    return inBuilding;
  });
  combat.warEffect.Set(&m_owner, [](proWarEffectRow row, i32 index) {
    EXPECT_EQ(index, 3);
    const proWarEffect rows[] = {{0.5f, 0.25f}, {0.125f, 2.f}, {4.f, 1.f}};
    return rows[row];
  });
  struct Case {
    const char* name;
    bool inBuilding, ladder, tower;
    f32 attack, defence;
  };
  const Case cases[] = {
      {"in the open", false, false, false, 1.f, 0.f},        {"on a wall", true, false, false, 1.5f, 0.25f},
      {"with a ladder up", false, true, false, 1.125f, 2.f}, {"with a siege tower", false, false, true, 5.f, 1.f},
      {"all three", true, true, true, 5.625f, 3.25f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    proTaskChief chief;
    AddMembers(chief, 1);
    inBuilding = c.inBuilding;
    if (c.ladder) chief.CreateLadder({0.f, 0.f, 0.f}, 0.f, false);
    Engine tower;
    if (c.tower) chief.SetSecondSiege(reinterpret_cast<entBase*>(&tower));
    f32 attack = 0.f, defence = 0.f;
    chief.GetCombatModifiers(attack, defence);
    EXPECT_FLOAT_EQ(attack, c.attack);
    EXPECT_FLOAT_EQ(defence, c.defence);
  }

  // The garrison fight weighs them: the troop on the wall loses the
  // other's attack less its defence, times its own factor.
  proTaskChief walls, raiders;
  AddMembers(walls, 5);
  AddMembers(raiders, 5);
  proObjective objective;
  objective.attackFactor = 3;
  walls.SetObjective(objective);
  raiders.SetObjective(objective);
  inBuilding = true;  // both stand in: each has attack 1.5 and defence 0.25
  const proStrength strength = StrengthRatio(walls, raiders);
  EXPECT_FLOAT_EQ(strength.m_lossA, (1.5f - 0.25f) * 3.f);
  EXPECT_FALSE(strength.m_bWiped);
}

TEST_F(proTroopEnginesTest, MembersTakenOutOneByOneCountAsLosses) {
  proTaskChief chief;
  AddMembers(chief, 4);
  chief.GetOrder().m_taskType = 16;
  chief.LaunchOrder();
  m_actions.Step(0.f);
  ASSERT_NE(chief.GetTask(), nullptr);

  chief.RemoveMember(chief.GetMembers().front());
  chief.Process(0.f);
  EXPECT_FLOAT_EQ(chief.GetLosses(), 25.f);
  EXPECT_EQ(chief.GetUnitCount(), 4u);  // the troop's full strength
  chief.KillMembers(1);
  chief.Process(0.f);
  EXPECT_FLOAT_EQ(chief.GetLosses(), 50.f);

  // The last one gone: the troop drops its task and is dead, unless it
  // keeps its state.
  for (const bool keep : {false, true}) {
    SCOPED_TRACE(keep);
    proTaskChief troop;
    AddMembers(troop, 1);
    troop.GetOrder().m_taskType = 16;
    troop.LaunchOrder();
    m_actions.Step(0.f);
    troop.RemoveMember(troop.GetMembers().front(), keep);
    EXPECT_EQ(troop.IsDone(), !keep);
    EXPECT_EQ(troop.GetTask(), nullptr);
    EXPECT_EQ(troop.GetOrderOutcome(), keep ? proOUTCOME_ENDED : proOUTCOME_LOST);
  }
}

// The pieces reload in 2 s and reach 3000 around them.
void ConnectArtilleryHooks() {
  proDefenceHooks& hooks = proGetDefenceHooks();
  hooks.m_pAdvanceTimer = [](void* piece, f32 seconds) { static_cast<Engine*>(piece)->timer += seconds; };
  hooks.m_pIsReady = [](void* piece) { return static_cast<Engine*>(piece)->timer >= 2.f; };
  hooks.m_pAim = [](void* piece, proDefenceAim* out) {
    out->m_at = static_cast<Engine*>(piece)->at;
    out->m_rangeMax = 3000.f;
    return true;
  };
  hooks.m_pShoot = [](void* piece, proPuppetIA*) {
    static_cast<Engine*>(piece)->timer = 0.f;
    ++static_cast<Engine*>(piece)->shots;
    return true;
  };
}

TEST_F(proTroopEnginesTest, ArtilleryFiresWithItsTroopAndLeavesWithIt) {
  ConnectArtilleryHooks();
  proTaskChief enemies;
  enemies.SetPlayer(false);
  AddMembers(enemies, 1);
  proPuppetIA* raider = enemies.GetMembers().front();
  raider->m_position[0] = 1000.f;
  proTaskChief troop;
  proObjective objective;
  objective.artilleryPrototype.Assign("catapult");
  troop.SetObjective(objective);
  AddMembers(troop, 2);
  troop.GetOrder().m_taskType = 16;
  troop.LaunchOrder();
  m_actions.Step(0.f);
  ASSERT_NE(troop.GetTask(), nullptr);

  // The entity manager files every barracks with the defence chief; a
  // piece the troop sets up leaves it for the troop.
  Engine kept, forgotten;
  auto* piece = reinterpret_cast<entBase*>(&kept);
  auto* gone = reinterpret_cast<entBase*>(&forgotten);
  proGlobalChiefB& defence = m_actions.GetGlobalChiefB();
  defence.AddShooter(piece);
  troop.AddArtillery(piece);
  troop.AddArtillery(piece);  // once
  troop.AddArtillery(gone);
  troop.ForgetArtillery(gone);  // taken off the map
  EXPECT_EQ(troop.GetArtillery(), (std::vector<entBase*>{piece}));
  EXPECT_TRUE(defence.GetShooters().empty());

  struct Step {
    f32 seconds;
    bool holdFire;
    int shots;
  };
  const Step steps[] = {
      {1.f, false, 0},  // reloading
      {1.f, false, 1},  // ready: fires
      {3.f, true, 1},   // ready, but the troop holds its fire
      {0.f, false, 2},
  };
  for (const Step& step : steps) {
    troop.SetHoldFire(step.holdFire);
    troop.Process(step.seconds);
    EXPECT_EQ(kept.shots, step.shots);
  }
  defence.Process(5.f);  // not the defence chief's to fire
  EXPECT_FLOAT_EQ(kept.timer, 0.f);
  raider->m_position[0] = 5000.f;  // out of reach
  troop.Process(2.f);
  EXPECT_EQ(kept.shots, 2);
  EXPECT_EQ(forgotten.shots, 0);

  troop.Release();
  EXPECT_TRUE(kept.removed);
  EXPECT_FALSE(forgotten.removed);
  EXPECT_TRUE(troop.GetArtillery().empty());
}

}  // namespace
