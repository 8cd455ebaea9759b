// Service slots: the answer of an empty slot, and an owner's leaving that
// empties exactly the slots it filled, whatever table they sit in.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FrameworkBase/wdServiceSlot.h"
#include "wdTestWorld.h"

namespace {

// The initialiser of a slot is what a call gives while nothing fills it: -1 for gold, "none" for
// name whatever number is passed, and for text a callable, so its answer can depend on the
// argument. cheat and houses write nothing, so an empty call gives false or does nothing.
struct CityTable {
  wdServiceSlot<float()> gold{-1.f};
  wdServiceSlot<bool()> cheat;
  wdServiceSlot<std::string(int)> name{std::string("none")};
  wdServiceSlot<void(std::vector<int>&)> houses;
  // Nobody translates: the key stands for its text.
  wdServiceSlot<std::string(const char*)> text{[](const char* key) { return std::string(key); }};
};

// No slot here writes an answer, so empty calls fall back to nullptr and false, and the float
// passed by reference keeps its value.
struct TroopTable {
  wdServiceSlot<const char*()> leader;
  wdServiceSlot<bool(float&)> razzia;
};

TEST(wdServiceSlotTest, EmptySlotsGiveTheAnswerTheTableWrites) {
  CityTable city;
  TroopTable troops;
  EXPECT_FALSE(city.gold);
  EXPECT_EQ(city.gold(), -1.f);
  EXPECT_FALSE(city.cheat());
  EXPECT_EQ(city.name(3), "none");
  EXPECT_EQ(city.text("TEXT_GOLD"), "TEXT_GOLD");
  std::vector<int> list{7};
  city.houses(list);  // nothing to do
  EXPECT_EQ(list, std::vector<int>{7});
  EXPECT_EQ(troops.leader(), nullptr);
  float factor = 2.f;
  EXPECT_FALSE(troops.razzia(factor));
  EXPECT_EQ(factor, 2.f);
}

TEST(wdServiceSlotTest, FilledSlotsAnswerForTheirOwnerUntilEmptied) {
  CityTable city;
  // The address is what names an owner, so a plain int will do.
  const int owner = 0;
  city.gold.Set(&owner, [] { return 250.f; });
  city.houses.Set(&owner, [](std::vector<int>& out) { out.push_back(1); });
  EXPECT_EQ(city.gold.Owner(), &owner);
  EXPECT_EQ(city.gold(), 250.f);
  std::vector<int> list;
  city.houses(list);
  EXPECT_EQ(list, std::vector<int>{1});
  // Filling with nothing empties, and the slot forgets its owner.
  city.gold.Set(&owner, nullptr);
  EXPECT_EQ(city.gold.Owner(), nullptr);
  EXPECT_EQ(city.gold(), -1.f);
  city.houses.Clear();
  EXPECT_FALSE(city.houses);
  city.text.Set(&owner, [](const char*) { return std::string("Or"); });
  EXPECT_EQ(city.text("TEXT_GOLD"), "Or");
}

TEST(wdServiceSlotTest, SetIfEmptyLeavesAnotherOwnersSlot) {
  CityTable city;
  // Both hold 0, yet they are two owners: slots compare addresses, not values.
  const int first = 0, second = 0;
  EXPECT_TRUE(city.cheat.SetIfEmpty(&first, [] { return true; }));
  EXPECT_FALSE(city.cheat.SetIfEmpty(&second, [] { return false; }));
  EXPECT_EQ(city.cheat.Owner(), &first);
  // The second owner's leaving does not touch the first one's slot.
  wdEmptyServicesOf(&second);
  EXPECT_TRUE(city.cheat());
  // A null owner matches no filled slot, so this call must empty nothing.
  wdEmptyServicesOf(nullptr);
  EXPECT_TRUE(city.cheat());
}

TEST(wdServiceSlotTest, AnOwnersLeavingEmptiesExactlyItsSlotsInEveryTable) {
  CityTable city;
  TroopTable troops;
  const int other = 0;
  {
    // Its destruction at the end of the block empties the slots set with its address, in both
    // tables.
    wdServiceOwner owner;
    city.gold.Set(&owner, [] { return 10.f; });
    troops.leader.Set(&owner, [] { return "chief"; });
    city.cheat.Set(&other, [] { return true; });
    // The owner refills a slot another owner filled: it is now its own.
    troops.razzia.Set(&other, [](float&) { return true; });
    troops.razzia.Set(&owner, [](float&) { return true; });
  }
  EXPECT_FALSE(city.gold);
  EXPECT_FALSE(troops.leader);
  EXPECT_FALSE(troops.razzia);
  EXPECT_TRUE(city.cheat());
  // An int has no destructor to do this, so its slot stays filled until the call.
  wdEmptyServicesOf(&other);
  EXPECT_FALSE(city.cheat);
}

TEST(wdServiceSlotTest, AControllersKillOrDestructionEmptiesItsSlots) {
  CityTable city;
  wdTest::TestController killed("killed"), kept("kept");
  {
    // Neither ignited nor killed: the destructor alone has to empty the slot.
    wdTest::TestController destroyed("destroyed");
    city.houses.Set(destroyed.ServiceOwner(), [](std::vector<int>& out) { out.push_back(2); });
  }
  EXPECT_FALSE(city.houses);
  city.gold.Set(killed.ServiceOwner(), [] { return 1.f; });
  city.cheat.Set(kept.ServiceOwner(), [] { return true; });
  killed.m_vIgnite("");
  // The object lives on after its kill, so gold is emptied by the kill and not by the destructor.
  killed.m_vKill();
  EXPECT_EQ(city.gold(), -1.f);
  EXPECT_TRUE(city.cheat());
}

TEST(wdServiceSlotTest, ATableThatGoesLeavesTheOthersListed) {
  const int owner = 0;
  CityTable kept;
  kept.gold.Set(&owner, [] { return 5.f; });
  {
    // This table dies with a filled slot while its owner lives on. The later call must not reach
    // it, yet must still find the tables filled before and after it.
    TroopTable gone;
    gone.leader.Set(&owner, [] { return "x"; });
  }
  CityTable later;
  later.cheat.Set(&owner, [] { return true; });
  wdEmptyServicesOf(&owner);
  EXPECT_FALSE(kept.gold);
  EXPECT_FALSE(later.cheat);
}

}  // namespace
