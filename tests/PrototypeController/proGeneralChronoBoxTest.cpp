// The battle chronometer box: the threatening generals take the entries in
// the manager's order (at most four, each flashed on the minimap), the
// running catastrophes the entries left; the countdown shows twice the
// seconds left, or the state icon below one; the upset warning takes the
// first hidden entry; a click on an entry looks at its general and selects
// its camp.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FrameworkBase/wdServiceSlot.h"
#include "OverlayWidget/koWidget.h"
#include "PrototypeController/proGeneralArmy.h"
#include "PrototypeController/proGeneralChronoBox.h"
#include "PrototypeController/proGeneralManager.h"
#include "PrototypeController/proGeneralServices.h"
#include "TestSupport.h"
#include "krOverlayWidget/koOverlayFixture.h"

namespace {

class proGeneralChronoBoxTest : public koOverlayFixture {
 protected:
  void SetUp() override {
    koOverlayFixture::SetUp();
    if (HasFatalFailure()) return;
    std::string ini =
        "[#DEFAULT]\nVISIBLE = 1\nENABLE = 1\nTYPE = WIDGET\n"
        "[MAINFRAME]\nPARENT = ROOT\nSIZE = 0 0 800 600\n"
        "[BOX_BATTLE_CHRONOS]\nPARENT = MAINFRAME\nSIZE = 200 4 400 60\nVISIBLE = 0\nUSER_ID = 1\n";
    for (int i = 1; i <= 4; ++i) {
      const std::string entry = "BOX_BATTLE_CHRONO" + std::to_string(i);
      ini += "[" + entry + "]\nPARENT = BOX_BATTLE_CHRONOS\nSIZE = " + std::to_string((i - 1) * 100) +
             " 0 100 60\nVISIBLE = 0\n";
      for (const char* part : {"_HEAD", "_VALUE", "_NAME"})
        ini += "[" + entry + part + "]\nPARENT = " + entry + "\nSIZE = 0 0 40 40\n";
    }
    WriteText("chronos.ini", ini);
    ASSERT_TRUE(m_manager->LoadWidgetFile("chronos.ini", nullptr));
    proGeneralServices& s = proGeneralServices::Get();
    const void* owner = &TestSupport::kServiceOwner;
    s.flashOnMinimap.Set(owner, [this](const kmPnt3<float>&, i32 id) { m_flashes.push_back(id); });
    s.runningCatastrophes.Set(owner, [this](std::vector<proRunningCatastrophe>& out) { out = m_catastrophes; });
    s.cityUpset.Set(owner, [this] { return m_upset; });
    s.firstCamp.Set(owner, [this](const simTerritory*) { return m_camp; });
    s.selectEntity.Set(owner, [this](entBase* entity) { m_selected = entity; });
  }
  void TearDown() override {
    wdEmptyServicesOf(&TestSupport::kServiceOwner);
    koOverlayFixture::TearDown();
  }

  proGeneralArmy* Army(u32 type, bool threatening) {
    auto* army = static_cast<proGeneralArmy*>(m_generals.CreateGeneral(type, "army"));
    army->Activate();
    if (threatening) army->StartChrono(100);  // deadline 100000
    return army;
  }
  koWidget* Named(const std::string& name) { return m_manager->FindWidget(name.c_str(), nullptr); }
  bool Shown(const std::string& name) { return Named(name)->IsVisible(); }
  std::string ValueText(int entry) {
    const krWString* text = Named("BOX_BATTLE_CHRONO" + std::to_string(entry) + "_VALUE")->GetText();
    return text ? UnicodeToString(*text).GetText() : "";
  }
  void Refresh(i64 now) { m_generals.GetChronoBox().Refresh(m_generals, now); }

  proGeneralManager m_generals;
  std::vector<i32> m_flashes;
  std::vector<proRunningCatastrophe> m_catastrophes;
  f32 m_upset = 1.f;
  entBase* m_camp = nullptr;
  entBase* m_selected = nullptr;
};

TEST_F(proGeneralChronoBoxTest, TheCountdownIsTwiceTheSecondsLeft) {
  struct Case {
    i64 left;
    i32 number;
  };
  for (const Case& c : {Case{37600, 75}, Case{1000, 2}, Case{499, 0}, Case{0, 0}, Case{-5000, 0}})
    EXPECT_EQ(proChronoBox::CountdownNumber(100000, 100000 - c.left), c.number) << c.left;
}

TEST_F(proGeneralChronoBoxTest, ThreateningGeneralsThenCatastrophesFillTheEntries) {
  const proChronoBox& box = m_generals.GetChronoBox();
  Army(proGENERAL_BRIGAND, false);  // at peace: no entry
  Refresh(0);
  EXPECT_FALSE(Shown("BOX_BATTLE_CHRONOS"));
  EXPECT_TRUE(m_flashes.empty());

  proGeneralArmy* first = Army(proGENERAL_BRIGAND, true);
  Army(proGENERAL_VILLAGE, true)->Deactivate();  // inactive: no entry
  proGeneralArmy* second = Army(proGENERAL_FIEF, true);
  m_catastrophes = {{&m_flashes, "fire", "", 100000}, {&m_upset, "flood", "", 100000}, {&m_camp, "plague", "", 0}};
  Refresh(100000 - 37600);
  EXPECT_TRUE(Shown("BOX_BATTLE_CHRONOS"));
  EXPECT_EQ(box.GetEntryGeneral(0), first);
  EXPECT_EQ(box.GetEntryGeneral(1), second);
  EXPECT_EQ(box.GetEntryNumber(0), 75);
  EXPECT_EQ(ValueText(1), "75");
  EXPECT_EQ(m_flashes.size(), 2u);
  // The two entries left go to the first two catastrophes.
  for (u32 i = 0; i < proChronoBox::kEntries; ++i) EXPECT_TRUE(box.IsEntryUsed(i)) << i;
  EXPECT_EQ(box.GetEntryGeneral(2), nullptr);
  EXPECT_EQ(ValueText(3), "75");
  for (int i = 1; i <= 4; ++i) EXPECT_TRUE(Shown("BOX_BATTLE_CHRONO" + std::to_string(i))) << i;

  // Under half a second left the state icon replaces the number.
  m_catastrophes.clear();
  Refresh(100000 - 400);
  EXPECT_EQ(ValueText(1), "");
  EXPECT_FALSE(box.IsEntryUsed(2));
  EXPECT_FALSE(Shown("BOX_BATTLE_CHRONO3"));
  // Two of four entries visible: the box is centred on them.
  EXPECT_FLOAT_EQ(Named("BOX_BATTLE_CHRONOS")->GetX(), (800.f - 400.f * 0.25f * 2.f) * 0.5f);
}

TEST_F(proGeneralChronoBoxTest, TheUpsetWarningTakesTheFirstHiddenEntry) {
  Army(proGENERAL_BRIGAND, true);
  m_upset = 0.5f;
  Refresh(0);
  EXPECT_TRUE(Shown("BOX_BATTLE_CHRONO1"));
  EXPECT_TRUE(Shown("BOX_BATTLE_CHRONO2"));
  EXPECT_FALSE(Shown("BOX_BATTLE_CHRONO3"));
  // Alone, the warning shows the box by itself.
  m_generals.Reset();
  Refresh(0);
  EXPECT_TRUE(Shown("BOX_BATTLE_CHRONOS"));
  EXPECT_TRUE(Shown("BOX_BATTLE_CHRONO1"));
  EXPECT_FALSE(Shown("BOX_BATTLE_CHRONO2"));
}

TEST_F(proGeneralChronoBoxTest, AClickOnAnEntryLooksAtItsGeneral) {
  proChronoBox& box = m_generals.GetChronoBox();
  proGeneralArmy* army = Army(proGENERAL_BRIGAND, true);
  Refresh(0);
  ASSERT_EQ(box.GetEntryGeneral(0), army);
  EXPECT_FALSE(box.OnEntryClicked(1));  // no general there
  EXPECT_FALSE(box.OnEntryClicked(4));
  EXPECT_TRUE(box.OnEntryClicked(0));
  EXPECT_EQ(m_selected, nullptr);  // no territory, no camp
  // The value and head widgets carry their entry's index.
  EXPECT_EQ(Named("BOX_BATTLE_CHRONO3_HEAD")->GetUserId(), 2);
  EXPECT_EQ(Named("BOX_BATTLE_CHRONO3_VALUE")->GetUserId(), 2);
}

}  // namespace
