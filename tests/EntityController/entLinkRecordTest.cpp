/*
 * Checks that the links between producers, markets and granaries, and an entity's list of
 * territory cells, survive being saved and loaded. A saved record holds keys instead of pointers,
 * so each round trip has the same order: open a save, write the record, load it into a fresh
 * object, refill the link table with key and address pairs, then resolve the keys. Resolving
 * before the table is filled would find nothing. Other cases work on live links, where granary and
 * producer each list the other, and on the control key state.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EntityController/entBuilding.h"
#include "EntityController/entClassRegistry.h"
#include "EntityController/entControlKey.h"
#include "EntityController/entGranary.h"
#include "EntityController/entGranaryLink.h"
#include "EntityController/entMarket.h"
#include "EntityController/entMarketLink.h"
#include "EntityTestSupport.h"
#include "SimulationController/simTerritory.h"
#include "TestSupport.h"
#include "User32/plUser32.h"

namespace {

// A producer that hands out its granary link.
class Producer : public entBuilding {
 public:
  Producer() { SetHitPoints(1.f); }
  entGranaryLink* GetGranaryLink() override { return &m_link; }
  entGranaryLink m_link;
};

// The saved key of a record read back for the entity.
void RecordKey(cLinkTable& table, const std::string& key, entBase* entity) {
  // Reading the four key bytes through the table pairs that key with the entity, which is what a
  // later Relink looks up.
  EXPECT_TRUE(TestSupport::LoadRecord([&](krStreamIO* s) { return entRecordLinked(table, s, entity); }, key));
}

TEST(entGranaryLink, BothSidesListEachOther) {
  Producer owner;
  entGranaryLink& link = owner.m_link;
  link.SetOwner(&owner);
  EXPECT_EQ(link.GetRoadDistance(), 100000.f);
  EXPECT_EQ(link.GetServingGranary(), nullptr);
  entGranary a, b, c;
  // Granary a is added twice on purpose: the link's list keeps the duplicate, giving four entries,
  // and a lists the link twice as well.
  for (entGranary* g : {&a, &b, &a, &c}) link.AddGranary(g, true);
  EXPECT_EQ(link.GetGranaries().size(), 4u);
  EXPECT_EQ(a.GetGranaryLinks().size(), 2u);

  // Under construction the owner takes no granary.
  int site = 0;
  // The address of a plain int stands in for the construction site; nullptr lifts the refusal
  // again.
  owner.SetConstruction(&site);
  link.SetServingGranary(&a);
  EXPECT_EQ(link.GetServingGranary(), nullptr);
  owner.SetConstruction(nullptr);
  link.SetServingGranary(&a);
  a.AddProducer(&owner);
  EXPECT_EQ(link.GetServingGranary(), &a);

  // Removing the serving granary takes out both occurrences and serves from
  // the first one left, available owner or not.
  owner.Close();
  link.RemoveGranary(&a, true);
  EXPECT_EQ(link.GetServingGranary(), &b);
  // From a, b, a, c only b, c remain, in their old order.
  EXPECT_EQ((std::vector<entGranary*>(link.GetGranaries().begin(), link.GetGranaries().end())),
            (std::vector<entGranary*>{&b, &c}));
  EXPECT_TRUE(a.GetGranaryLinks().empty());

  b.AddProducer(&owner);
  link.Detach();
  EXPECT_EQ(link.GetServingGranary(), nullptr);
  EXPECT_TRUE(b.GetGranaryLinks().empty() && c.GetGranaryLinks().empty() && b.GetProducers().empty());
  // Detach clears the granaries' side and the serving granary, but the link's own list keeps b and
  // c until ClearGranaries.
  EXPECT_EQ(link.GetGranaries().size(), 2u);
  link.ClearGranaries();
  EXPECT_TRUE(link.GetGranaries().empty());
}

TEST(entGranaryLink, TheEightByteRecordRelinks) {
  EntityTest::World world;
  entGranary* granary = static_cast<entGranary*>(entCreateEntity(entCLASS_GRANARY));
  world.Manager().AddEntity(granary);
  Producer owner;
  owner.m_link.SetOwner(&owner);
  owner.m_link.SetServingGranary(granary);
  owner.m_link.SetRoadDistance(42.5f);
  world.Links().BeginSave();
  const std::string bytes = TestSupport::SaveRecord(owner.m_link);
  // Four bytes of key for the serving granary come first, then four for the road distance.
  ASSERT_EQ(bytes.size(), 8u);
  // The granary's record names it by the same key.
  entGranaryLink again;
  EXPECT_TRUE(TestSupport::LoadRecord(again, bytes));
  EXPECT_EQ(again.GetRoadDistance(), 42.5f);
  world.Links().Reset();
  RecordKey(world.Links(), bytes.substr(0, 4), granary);
  again.Relink();
  EXPECT_EQ(again.GetServingGranary(), granary);
  // A key the table does not know links to nothing.
  world.Links().Reset();
  // The link still holds its key after the first Relink, so a second one against the emptied table
  // replaces the granary with null.
  again.Relink();
  EXPECT_EQ(again.GetServingGranary(), nullptr);
}

// An entity's territory cells come back by their keys, in their places: a
// cell the load did not make again stays a null entry, the list keeps its
// length.
TEST(entBaseLink, TerritoryCellsKeepTheirPlaces) {
  EntityTest::World world;
  simTerritoryCell first, second;
  entBase* entity = entCreateEntity(entCLASS_BASE);
  world.Manager().AddEntity(entity);
  entity->SetTerritoryCells({&first, &second});
  world.Links().BeginSave();
  const std::string bytes = TestSupport::SaveRecord(entity);
  ASSERT_FALSE(bytes.empty());
  // Taken while the save's keys are current, to register the second cell by hand further down.
  const u32 secondKey = world.Links().GetSaveKey(&second);
  entBase* loaded = entCreateEntity(entCLASS_BASE);
  world.Manager().AddEntity(loaded);
  ASSERT_TRUE(TestSupport::LoadRecord(loaded, bytes));
  world.Links().Reset();
  std::string key(4, '\0');
  TestSupport::Set32(key, 0, secondKey);
  // Only the second cell is registered; the first cell's key stays unknown, which yields the null
  // entry expected below.
  ASSERT_TRUE(
      TestSupport::LoadRecord([&](krStreamIO* s) { return world.Links().SerializeObjectAddress(s, &second); }, key));
  loaded->Link();
  EXPECT_EQ(loaded->GetTerritoryCells(), (std::vector<void*>{nullptr, &second}));
}

TEST(entMarketLink, TheSixteenByteRecordAndItsVersion) {
  EntityTest::World world;
  entGranary* granary = static_cast<entGranary*>(entCreateEntity(entCLASS_GRANARY));
  entMarket* market = static_cast<entMarket*>(entCreateEntity(entCLASS_MARKET));
  world.Manager().AddEntity(granary);
  world.Manager().AddEntity(market);
  entMarketLink link(granary, market);
  link.m_share = 3.f;
  world.Links().BeginSave();
  const std::string bytes = TestSupport::SaveRecord(link);
  ASSERT_EQ(bytes.size(), 16u);
  world.Links().Reset();
  for (entBase* e : {static_cast<entBase*>(granary), static_cast<entBase*>(market)}) {
    std::string key(4, '\0');
    // The key is asked for after the Reset, so this relies on save keys outliving it.
    TestSupport::Set32(key, 0, world.Links().GetSaveKey(e));
    RecordKey(world.Links(), key, e);
  }
  entMarketLink again;
  EXPECT_TRUE(TestSupport::LoadRecord(again, bytes));
  again.Relink();
  EXPECT_EQ(again.m_share, 3.f);
  EXPECT_EQ(again.m_pGranary, granary);
  EXPECT_EQ(again.m_pMarket, market);

  std::string newer = bytes;
  // The record opens with its version. With 1 there, loading stops after those four bytes and
  // leaves the share at 0 and both ends unlinked.
  TestSupport::Set32(newer, 0, 1);
  entMarketLink kept;
  u32 consumed = 0;
  TestSupport::LoadRecord(kept, newer, &consumed);
  EXPECT_EQ(consumed, 4u);
  EXPECT_EQ(kept.m_share, 0.f);
  kept.Relink();
  EXPECT_EQ(kept.m_pGranary, nullptr);
}

TEST(entControlKey, AnyControlKeyHeld) {
  EXPECT_FALSE(IsControlKeyDown());
  for (UINT key : {UINT{VK_RCONTROL}, UINT{VK_LCONTROL}, UINT{VK_CONTROL}}) {
    plUser32::InjectKey(key, true);
    EXPECT_TRUE(IsControlKeyDown()) << key;
    // Each key is released before the next is pressed; otherwise one still held would make the
    // following checks pass by itself.
    plUser32::InjectKey(key, false);
  }
  EXPECT_FALSE(IsControlKeyDown());
}

}  // namespace
