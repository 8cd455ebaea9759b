// The floating information: the gold an action pays or refunds rises above
// the place and fades at the city's speed, and the info view of a building
// keeps a road transfer to each partner, never to an enemy, and none to an
// entity that went; floating icons load their scenes, stack over their
// entity and go with it.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "Core/krStreamBin.h"
#include "EntityController/entBuilding.h"
#include "EntityController/entEnemy.h"
#include "EntityController/entGameplayHooks.h"
#include "EntityController/entTroopHooks.h"
#include "FrameworkBase/cVirtualTable.h"
#include "FrameworkBase/wdServiceSlot.h"
#include "Motion/motKeyTrack.h"
#include "Motion/motMotionData.h"
#include "Plateform/plfPopupText.h"
#include "SceneGraph/sgGraphic.h"
#include "SceneObject/sgActor.h"
#include "SimulationController/simSimulationController.h"
#include "TestSupport.h"
#include "UnitController/uniShowInfo.h"

namespace {

// Casts each UTF-16 unit to one char, so only characters below 0x80 come back intact; the accented
// text further down is compared as a u16string instead.
std::string Narrow(const krWString& text) {
  std::string out;
  for (u32 i = 0; i < text.GetLength(); ++i) out += static_cast<char>(text.GetText()[i]);
  return out;
}

// Each test runs with one ignited module, whose functions fill the hooks of the entity kinds when
// the body starts. A test that kills the module ignites it again before it ends, so TearDown's
// m_vKill meets an ignited one.
class ShowInfo : public ::testing::Test {
 protected:
  void SetUp() override { m_info.m_vIgnite(""); }
  void TearDown() override {
    m_info.m_vKill();
    // The query is static and outlives the fixture: one left answering true would keep every later
    // test from adding floating texts.
    uniShowInfo::SetTrailerModeQuery(nullptr);
  }
  std::vector<std::string> Texts() const {
    std::vector<std::string> out;
    for (const uniShowInfo::Text& t : m_info.GetTexts()) out.push_back(Narrow(t.text));
    return out;
  }

  uniShowInfo m_info{nullptr};
};

TEST_F(ShowInfo, AmountsFloatRoundedRiseAtTheCitysSpeedAndExpire) {
  const entGameplayHooks& hooks = entGameplayHooks::Get();
  ASSERT_TRUE(hooks.showFloatingNumber) << "the module fills the entity kinds' hook";
  const kmPnt3<float> at(100.f, 200.f, 30.f);
  // Rounded to whole numbers: 12.6 gives "13" and -7.4 gives "-7", while 0 adds no text, so three
  // calls leave two texts.
  for (f32 amount : {12.6f, 0.f, -7.4f}) hooks.showFloatingNumber(amount, at, 0xFFFFFFFFu);
  EXPECT_EQ(Texts(), (std::vector<std::string>{"13", "-7"})) << "nothing for 0";
  EXPECT_EQ(m_info.GetTexts()[0].position.y, 200.f);
  m_info.AgeTexts(100000.f, 0.f);
  EXPECT_EQ(m_info.GetTexts().size(), 2u) << "with a speed of 0 a text never expires";
  // The time is in milliseconds and the speed in pixels per second: 1000 x 100 / 1000 = 100
  // pixels, counted negative because up is the smaller y on the screen.
  m_info.AgeTexts(1000.f, 100.f);
  EXPECT_FLOAT_EQ(m_info.GetTexts()[0].offset, -100.f);
  // 600 ms more bring the rise to 160 pixels, past the limit of 150, so both texts go in the same
  // call.
  m_info.AgeTexts(600.f, 100.f);
  EXPECT_TRUE(m_info.GetTexts().empty()) << "past 150 pixels up";
  // The list is empty at this point, so its being empty after the next call shows that the amount
  // was refused, not aged away.
  uniShowInfo::SetTrailerModeQuery([] { return true; });
  hooks.showFloatingNumber(5.f, at, 0u);
  EXPECT_TRUE(m_info.GetTexts().empty()) << "no floating text in a trailer";
}

TEST_F(ShowInfo, TheInfoViewLeadsToEachPartnerButNotToAnEnemyOrAGoneEntity) {
  const entGameplayHooks& hooks = entGameplayHooks::Get();
  ASSERT_TRUE(hooks.resetShowInfo && hooks.addRoadTransfer && hooks.forgetShownEntity);
  // None of these has been given a position, which is why the transfers below have no path; they
  // are told apart by address alone.
  entBuilding shown, granary, house;
  entEnemy enemy;
  hooks.resetShowInfo(&shown);
  EXPECT_EQ(m_info.GetShownEntity(), &shown);
  // The entity kinds name both ends in either order.
  hooks.addRoadTransfer(&shown, &granary, 0);
  // The shown entity is the second end here, and the target must still be the other one, the
  // house.
  hooks.addRoadTransfer(&house, &shown, 1);
  // The enemy is refused without a word: three calls, two transfers.
  hooks.addRoadTransfer(&shown, &enemy, 0);
  ASSERT_EQ(m_info.GetTransfers().size(), 2u);
  EXPECT_EQ(m_info.GetTransfers()[0].target, &granary);
  EXPECT_EQ(m_info.GetTransfers()[1].target, &house);
  EXPECT_EQ(m_info.GetTransfers()[1].kind, 1);
  EXPECT_TRUE(m_info.GetTransfers()[0].path.empty()) << "no route without positions";
  // Forgetting a partner drops its transfer only, so the house moves from index 1 to index 0.
  hooks.forgetShownEntity(&granary);
  ASSERT_EQ(m_info.GetTransfers().size(), 1u);
  EXPECT_EQ(m_info.GetTransfers()[0].target, &house);
  // Forgetting the shown entity itself drops the remaining transfers and the pointer to it.
  hooks.forgetShownEntity(&shown);
  EXPECT_TRUE(m_info.GetTransfers().empty());
  EXPECT_EQ(m_info.GetShownEntity(), nullptr);
  // Showing another entity starts its transfers afresh.
  hooks.resetShowInfo(&house);
  // Gives the house a transfer first, so that the empty list after the next reset comes from the
  // change of entity.
  hooks.addRoadTransfer(&granary, &house, 1);
  hooks.resetShowInfo(&granary);
  EXPECT_TRUE(m_info.GetTransfers().empty());
}

// The entity kinds' texts are UTF-8: the floating text holds their UTF-16
// (an e acute written as escapes, narrow literals being 1252).
TEST_F(ShowInfo, TheEntityKindsTextsFloatInUtf16AndPopupsStayUntilCleared) {
  const entTroopHooks& troops = entTroopHooks::Get();
  ASSERT_TRUE(troops.floatingText);
  // C3 A9 is the UTF-8 of U+00E9. The hex escape ends there because "s" is no hex digit; a letter
  // from a to f would be read as part of it.
  troops.floatingText(kmPnt3<float>(1.f, 2.f, 3.f), "+10 r\xC3\xA9sidents", 0xFFFFFF96u);
  ASSERT_EQ(m_info.GetTexts().size(), 1u);
  const krWString& text = m_info.GetTexts()[0].text;
  // The length is passed along, so it is compared too: 14 bytes of UTF-8 must become 13 units of
  // UTF-16.
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(text.GetText()), text.GetLength()), u"+10 r\u00E9sidents");
  EXPECT_EQ(m_info.GetTexts()[0].colour, 0xFFFFFF96u);

  m_info.AddNumberPopup(-42, kmPnt3<float>(5.f, 6.f, 7.f), 0xFF00FF00u);
  m_info.AddTextPopup(StringToUnicode(krString("Granary")), kmPnt3<float>(), 0xFFFFFFFFu);
  // Pop-ups last across resets and go only when ClearPopups is called, unlike the floating texts,
  // which expire by themselves.
  m_info.m_vReset();
  ASSERT_EQ(m_info.GetPopups().size(), 2u) << "a reset leaves the pop-ups";
  EXPECT_EQ(Narrow(m_info.GetPopups()[0].text), "-42");
  EXPECT_EQ(m_info.GetPopups()[0].position.z, 7.f);
  EXPECT_EQ(Narrow(m_info.GetPopups()[1].text), "Granary");
  m_info.ClearPopups();
  EXPECT_TRUE(m_info.GetPopups().empty());
  // Killed inside the test to see the troops' slot emptied, then ignited again for TearDown.
  m_info.m_vKill();
  EXPECT_FALSE(troops.floatingText);
  m_info.m_vIgnite("");
}

// A pop-up is centred on its widest line: each character measures 10 here,
// control characters but the line ends take no room.
TEST(PopupText, TheWidestLineSetsTheWidth) {
  // Receives a run of characters and its length, so a width divided by 10 tells how many
  // characters were counted.
  const auto measure = [](const krWChar*, u32 count) { return 10.f * static_cast<f32>(count); };
  const struct {
    const char* text;
    f32 width;
  } cases[] = {{"", 0.f}, {"abc", 30.f}, {"ab\ncdef\rg", 40.f}, {"a\tb\x01", 20.f}, {"\n\n", 0.f}};
  // "ab\ncdef\rg" has lines of 2, 4 and 1 characters, so 40: a lone carriage return ends a line
  // too, otherwise "cdefg" would give 50. In "a\tb\x01" only a and b count, which gives 20.
  for (const auto& c : cases) EXPECT_EQ(plfWidestLine(StringToUnicode(krString(c.text)), measure), c.width) << c.text;
}

TEST_F(ShowInfo, TheHooksAreTheModulesOnlyWhileItIsIgnited) {
  // The troops' bars, names and circles are drawn over the world through
  // the module's slots, which answer "out of view" without an engine.
  const entTroopHooks& troops = entTroopHooks::Get();
  for (const wdServiceSlotBase* slot : std::initializer_list<const wdServiceSlotBase*>{
           &troops.worldText, &troops.worldGauge, &troops.sphereInView, &troops.groundCircle})
    EXPECT_NE(slot->Owner(), nullptr);
  EXPECT_FALSE(troops.sphereInView(kmPnt3<float>(0.f, 0.f, 0.f), 0.5f));
  // Nothing is checked on the result: the call only has to return when there is no engine to draw
  // with.
  troops.worldText(kmPnt3<float>(0.f, 0.f, 0.f), -24.f, -56.f, 0.4f, "12/40", 0xFFFFFFFFu);
  m_info.m_vKill();
  // Joined with "or", so a single slot still filled after the kill fails the check.
  EXPECT_FALSE(troops.worldText || troops.worldGauge || troops.sphereInView || troops.groundCircle);
  const entGameplayHooks& hooks = entGameplayHooks::Get();
  EXPECT_FALSE(hooks.showFloatingNumber || hooks.resetShowInfo || hooks.addRoadTransfer || hooks.forgetShownEntity);
  // One filled by someone else stays theirs.
  int calls = 0;
  // The kill above emptied the slot, so the test can take it under its own owner before a second
  // module is ignited.
  entGameplayHooks::Get().resetShowInfo.Set(&TestSupport::kServiceOwner, [&calls](entBase*) { ++calls; });
  {
    uniShowInfo other(nullptr);
    other.m_vIgnite("");
    // Called while the second module is ignited: the count of 1 shows that its ignition left the
    // test's function in place.
    hooks.resetShowInfo(nullptr);
    other.m_vKill();
  }
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(hooks.resetShowInfo);
  // The function holds a reference to the local count, so it must be out of the slot before the
  // test returns; clearing it also lets the ignition below fill the slot.
  entGameplayHooks::Get().resetShowInfo.Clear();
  m_info.m_vIgnite("");
}

// The icons' scenes load under the test's root: one graphic for each file
// but "missing.sg".
class ShowInfoIcons : public ShowInfo {
 protected:
  // The scene functions are set before the base ignites the module. They capture this fixture, so
  // TearDown has to take them back.
  void SetUp() override {
    uniIconScenes scenes;
    scenes.load = [this](const char* scene, sgNode* into) {
      if (std::string(scene) == "missing.sg") return false;
      // The graphic belongs to the node it is put under, so the test never deletes it.
      KR_NEW(krMEMCAT_GRAPH, sgGraphic)->SetParent(into);
      m_loaded.emplace_back(scene);
      return true;
    };
    scenes.root = [this]() -> sgNode* { return &m_root; };
    uniShowInfo::SetIconScenes(scenes);
    ShowInfo::SetUp();
  }
  void TearDown() override {
    // The module is killed first, while m_root still exists: members of this class are destroyed
    // before the base's m_info, whose icons hang under that root.
    ShowInfo::TearDown();
    uniShowInfo::SetIconScenes(uniIconScenes());
    // The flag is static, and a test stopped while it is false would leave later tests unable to
    // create icons.
    simSimulationController::SetCityUpdate(true);
  }
  // Takes an untyped pointer because GetShortageMarker hands its icon out as one; only pointers to
  // icons of the module may be passed.
  static kmPnt3<float> At(const void* icon) {
    kmPnt3<float> at;
    static_cast<const uniShowInfo::Icon*>(icon)->actor->GetWorldPosition(&at);
    return at;
  }

  sgGraphic m_root;
  std::vector<std::string> m_loaded;
};

TEST_F(ShowInfoIcons, AnIconLivesItsLifetimeAndHidesWithoutAnOffset) {
  const kmPnt3<float> none(0.f, 0.f, 0.f), place(10.f, 20.f, 30.f);
  EXPECT_EQ(m_info.CreateIcon(nullptr, place, "missing.sg", -1.f), nullptr);
  simSimulationController::SetCityUpdate(false);
  EXPECT_EQ(m_info.CreateIcon(nullptr, place, "a.sg", -1.f), nullptr) << "no icon while the city does not update";
  simSimulationController::SetCityUpdate(true);
  uniShowInfo::Icon* forever = m_info.CreateIcon(nullptr, none, "a.sg", -1.f);
  // Lifetimes are in seconds and a negative one has no end. Ageing by 1.5 and then 0.6 makes 2.1,
  // past this icon's 2.
  uniShowInfo::Icon* timed = m_info.CreateIcon(nullptr, place, "b.sg", 2.f);
  ASSERT_TRUE(forever && timed);
  EXPECT_TRUE(forever->actor->IsHidden()) << "an offset of (0, 0, 0) places it nowhere";
  EXPECT_FALSE(timed->actor->IsHidden());
  EXPECT_EQ(timed->actor->GetParent(), &m_root);
  EXPECT_EQ(At(timed).z, 30.f);
  m_info.AgeIcons(1.5f);
  EXPECT_EQ(m_info.GetIcons().size(), 2u);
  m_info.AgeIcons(0.6f);
  ASSERT_EQ(m_info.GetIcons().size(), 1u) << "past its two seconds";
  EXPECT_EQ(m_info.GetIcons()[0].get(), forever);
  m_info.AgeIcons(1e6f);
  EXPECT_EQ(m_info.GetIcons().size(), 1u);
  m_info.SetIconsVisible(false);
  EXPECT_TRUE(forever->actor->IsHidden());
  m_info.DeleteIcon(timed);  // already gone: ignored
  m_info.DeleteIcon(forever);
  EXPECT_TRUE(m_info.GetIcons().empty());
  // The icons' actors have to leave the scene along with the list's entries.
  EXPECT_EQ(m_root.GetChildCount(), 0u);
}

// An icon plays the motion named after its scene ("b.anim" for "b.sg") when
// the data lists one, and follows the application time.
TEST_F(ShowInfoIcons, AnIconPlaysItsScenesMotionWhenTheDataHasOne) {
  // The smallest motion with something to play: one transform, whose counts of 1 match the single
  // key in each of the three tracks.
  motMotionData data;
  motTransformRecord marker;
  marker.head.name = "Marker";
  marker.positionCount = 1;
  marker.rotationCount = 1;
  marker.scaleCount = 1;
  data.transforms = {marker};
  data.positionKeys = {{0.f, 0.f, 0.f, 0.f}};
  data.rotationKeys = {{0.f, kmQuaternion()}};
  data.scaleKeys = {{0.f, 1.f, 1.f, 1.f}};
  // The file is written by the data's own Serialize, so the icon loads exactly the format the
  // program reads.
  krStreamBin out;
  out.SetSerializeMode(krSERIALIZE_SAVE);
  ASSERT_TRUE(data.Serialize(out));
  TestSupport::WriteFile("icons/b.anim", std::string(reinterpret_cast<const char*>(out.GetData()), out.GetSize()));
  cVirtualTable table;
  krString key;
  cVirtualTable::MakeKey(key, "b.anim");
  // Only "b.anim" is listed, so the icon made from "a.sg" finds no motion.
  table.Insert(key, krString("icons/b.anim"));
  cVirtualTable* const old = g_pVirtualTable;
  g_pVirtualTable = &table;
  const kmPnt3<float> place(10.f, 20.f, 30.f);
  uniShowInfo::Icon* still = m_info.CreateIcon(nullptr, place, "a.sg", -1.f);
  uniShowInfo::Icon* moving = m_info.CreateIcon(nullptr, place, "b.sg", -1.f);
  // Put back before any ASSERT can leave the test, since the global would otherwise point to a
  // table that is gone. The icons must therefore have looked up their motion within CreateIcon.
  g_pVirtualTable = old;
  ASSERT_TRUE(still && moving);
  m_info.AnimateIcons(500.f);
  EXPECT_EQ(still->actor->GetBoundMotion(), nullptr) << "no motion file: the icon stands still";
  ASSERT_NE(moving->actor->GetBoundMotion(), nullptr);
}

TEST_F(ShowInfoIcons, AnEntitysIconsStackFromItsTopAndGoWithIt) {
  // Made on the heap so that the test can delete it while its icons are still up.
  auto* building = KR_NEW(krMEMCAT_DEFAULT, entBuilding);
  building->EnsureSceneNode();
  building->SetLocalPosition(kmPnt3<float>(1000.f, 2000.f, 50.f));
  // The workers' icon is asked for first yet must end above the granary's: the order of the kinds
  // decides, not that of the calls.
  building->ShowWorkerShortage();
  building->ShowGranaryShortage();
  EXPECT_EQ(m_loaded, (std::vector<std::string>{"Worker_Shortage_V1.sg", "Granary_Shortage_V1.sg"}));
  ASSERT_EQ(m_info.GetIcons().size(), 2u);
  const f32 lowest = 50.f + m_info.GetIconDistance();
  // The kinds stack in their order: the granary's (3), then the workers' (4).
  const void* granary = building->GetShortageMarker(3);
  const void* workers = building->GetShortageMarker(4);
  EXPECT_EQ(At(granary).z, lowest);
  EXPECT_EQ(At(workers).z, lowest + uniShowInfo::kIconStep);
  EXPECT_EQ(At(workers).x, 1000.f);
  building->HideGranaryShortage();
  ASSERT_EQ(m_info.GetIcons().size(), 1u);
  EXPECT_EQ(At(workers).z, lowest) << "the icon left comes down";
  // The workers' icon is still up at this point, so the deletion has one to take along.
  KR_DELETE(building);
  EXPECT_TRUE(m_info.GetIcons().empty()) << "an entity that goes takes its icons";
}

}  // namespace
