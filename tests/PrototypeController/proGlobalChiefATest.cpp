// The chief of the dead: corpses kept while projectiles fly and given back
// after the last one landed, a strike that kills members in a sphere, and
// destroyed entities that sink and tilt no further than a quarter turn.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "FrameworkBase/wdServiceSlot.h"
#include "PrototypeController/proActionManager.h"
#include "PrototypeController/proGlobalChiefA.h"
#include "PrototypeController/proProjectileManager.h"
#include "PrototypeController/proPuppetIA.h"
#include "PrototypeController/proPuppetManager.h"
#include "PrototypeController/proTaskChief.h"
#include "Win32/plCrt.h"

namespace {

class proGlobalChiefATest : public ::testing::Test {
 protected:
  ~proGlobalChiefATest() override { wdEmptyServicesOf(&m_owner); }

  proPuppetIA* Member(f32 x) {
    proPuppetIA* puppet = m_puppets.CreatePuppet(nullptr);
    puppet->m_position[0] = x;
    puppet->m_position[2] = 250.f;
    m_troop.AddMember(puppet);
    return puppet;
  }

  proGlobalChiefA& Chief() { return m_actions.GetGlobalChiefA(); }

  wdServiceOwner m_owner;
  proPuppetManager m_puppets;
  proProjectileManager m_projectiles;
  proActionManager m_actions;
  proTaskChief m_troop;
};

TEST_F(proGlobalChiefATest, TheDeadLieUntilTheLastProjectileLandedThenGoBack) {
  proPuppetIA* dead = Member(0.f);
  proPuppetIA* alive = Member(500.f);
  Chief().AddCorpse(dead, true);
  Chief().AddCorpse(dead, true);  // once only
  ASSERT_EQ(Chief().GetCorpses(), std::vector<proPuppetIA*>{dead});
  EXPECT_EQ(dead->m_ownerType, proPuppetIA::kOwnerDead);
  EXPECT_EQ(dead->m_pChief, nullptr);
  EXPECT_EQ(m_troop.GetMembers(), std::vector<proPuppetIA*>{alive});
  EXPECT_FLOAT_EQ(dead->m_position[2], 0.f);  // laid on the ground (sea level here)
  EXPECT_FLOAT_EQ(dead->m_previousPosition[2], 250.f);

  // An arrow still flies at the dead: the release waits for it.
  auto arrow = m_projectiles.MakeProjectile();
  ASSERT_TRUE(
      arrow->Launch(4, 0, kmPnt3<float>(3000.f, 0.f, 0.f), kmPnt3<float>(0.f, 0.f, 0.f), dead, 0.f, 0.f, 0.f, 0, 0.f));
  m_projectiles.AddProjectile(std::move(arrow));
  Chief().Release();
  EXPECT_TRUE(Chief().IsReleasePending());
  Chief().Process(0.1f);
  EXPECT_EQ(Chief().GetCorpses().size(), 1u);
  EXPECT_FALSE(dead->m_bRemoved);

  m_projectiles.Step(10.f);  // lands
  m_projectiles.PurgeDeleted();
  ASSERT_EQ(m_projectiles.GetCount(), 0u);
  Chief().Process(0.1f);
  EXPECT_FALSE(Chief().IsReleasePending());
  EXPECT_TRUE(Chief().GetCorpses().empty());
  EXPECT_TRUE(dead->m_bRemoved);
  EXPECT_FALSE(alive->m_bRemoved);
  m_puppets.FlushRemovals();
  EXPECT_EQ(m_puppets.GetAll().size(), 1u);
}

TEST_F(proGlobalChiefATest, APuppetDestroyedElsewhereLeavesTheCorpses) {
  proPuppetIA* dead = Member(0.f);
  Chief().AddCorpse(dead, false);
  m_puppets.RemovePuppet(dead);
  m_puppets.FlushRemovals();
  EXPECT_TRUE(Chief().GetCorpses().empty());
  // A puppet already leaving play does not become a corpse.
  proPuppetIA* leaving = Member(0.f);
  m_puppets.RemovePuppet(leaving);
  Chief().AddCorpse(leaving, false);
  EXPECT_TRUE(Chief().GetCorpses().empty());
}

TEST_F(proGlobalChiefATest, AStrikeKillsTheDrawnMembersItsSphereMeets) {
  const f32 xs[] = {0.f, 150.f, 1000.f, 50.f};
  std::vector<proPuppetIA*> members;
  for (f32 x : xs) members.push_back(Member(x));
  for (proPuppetIA* member : members) member->m_position[2] = 0.f;
  // The draws the strike will make, one per member in order.
  plCrt::Srand(7);
  std::vector<int> draws;
  for (std::size_t i = 0; i < members.size(); ++i) draws.push_back(plCrt::Rand() % 100);
  plCrt::Srand(7);
  const f32 percent = 60.f;
  Chief().StrikeArea(m_troop, false, kmPnt3<float>(0.f, 0.f, 0.f), 100.f, percent);
  for (std::size_t i = 0; i < members.size(); ++i) {
    SCOPED_TRACE(i);
    // Within the blast radius plus the puppet's own 100.
    const bool struck = draws[i] < percent && xs[i] <= 200.f;
    EXPECT_EQ(members[i]->m_ownerType == proPuppetIA::kOwnerDead, struck);
  }
}

TEST_F(proGlobalChiefATest, AFallenEntitySinksTiltingAtMostAQuarterTurnThenLeavesTheList) {
  struct Model {
    kmMatrix4 matrix;
    int falls = 0;
  } model;
  model.matrix.SetIdentity();
  model.matrix.SetTranslation(kmPnt3<float>(10.f, 20.f, 400.f));
  auto* entity = reinterpret_cast<entBase*>(&model);
  proFallingServices& services = proFallingServices::Get();
  services.beginFall.Set(&m_owner, [](entBase* e) {
    ++reinterpret_cast<Model*>(e)->falls;
    return true;
  });
  services.matrix.Set(&m_owner, [](const entBase* e, kmMatrix4& out) {
    out = reinterpret_cast<const Model*>(e)->matrix;
    return true;
  });
  services.setMatrix.Set(&m_owner,
                         [](entBase* e, const kmMatrix4& matrix) { reinterpret_cast<Model*>(e)->matrix = matrix; });

  Chief().AddFallingEntity(entity);
  Chief().AddFallingEntity(entity);  // its look again, but one record
  EXPECT_EQ(model.falls, 2);
  ASSERT_EQ(Chief().GetFalling().size(), 1u);
  // 100 units a second down, 0.1 π radians a second of tilt up to π/4:
  // from 400 it is above ground for 8 steps of half a second.
  for (int step = 0; step < 8; ++step) Chief().Process(0.5f);
  ASSERT_EQ(Chief().GetFalling().size(), 1u);
  EXPECT_NEAR(Chief().GetFalling()[0].m_tilt, 0.7853982f, 1e-5f);
  kmPnt3<float> at;
  model.matrix.GetTranslation(&at);
  EXPECT_FLOAT_EQ(at.z, 0.f);
  EXPECT_FLOAT_EQ(at.x, 10.f);
  // The model turned a quarter turn about one axis: its up axis leans 45°.
  EXPECT_NEAR(std::fabs(model.matrix[10]), std::sqrt(0.5f), 1e-4f);
  Chief().Process(0.5f);
  EXPECT_TRUE(Chief().GetFalling().empty());
  model.matrix.GetTranslation(&at);
  EXPECT_FLOAT_EQ(at.z, 0.f);  // set on the ground

  // An entity that does not sink is not listed; one removed leaves.
  services.beginFall.Set(&m_owner, [](entBase*) { return false; });
  Chief().AddFallingEntity(entity);
  EXPECT_TRUE(Chief().GetFalling().empty());
  services.beginFall.Set(&m_owner, [](entBase*) { return true; });
  Chief().AddFallingEntity(entity);
  Chief().RemoveFallingEntity(entity);
  EXPECT_TRUE(Chief().GetFalling().empty());
}

}  // namespace
