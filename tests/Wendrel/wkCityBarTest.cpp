// The game face over the sample level: the city lives for some game months
// at x5, and the information bar shows the figures that the saved level
// then holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "GameModeController/gmoGameModeController.h"
#include "GameModeController/gmoMainPanel.h"
#include "GameModeController/gmoPannelManager.h"
#include "GeneralController/genModuleChrono.h"
#include "OverlayWidget/Objects/koWidgetButton.h"
#include "OverlayWidget/koWidget.h"
#include "SimulationController/simCity.h"
#include "SimulationController/simCityServices.h"
#include "SimulationController/simTimeModule.h"
#include "TestSupport.h"
#include "Wendrel/wkEditorFrameWnd.h"
#include "Wendrel/wkEditorMenu.h"
#include "Wendrel/wkWorldInstance.h"
#include "Win32/plWin32MessageBox.h"
#include "krCore/FakeTimeSource.h"
#include "wkWorldFixture.h"

namespace {

using TestSupport::U;

// The months of the sample texts and their year word.
constexpr const char* kMonthNames[gmoPannelManager::kMonths] = {"January",   "February", "March",    "April",
                                                                "May",       "June",     "July",     "August",
                                                                "September", "October",  "November", "December"};

// What the city holds at one moment: the treasury, the residents of its
// houses and the calendar.
struct CityFigures {
  f32 gold = 0.f;
  u32 residents = 0;
  simTimeModule::Date date;
};

CityFigures ReadCity() {
  CityFigures figures;
  if (const simCity* city = simCity::GetInstance()) figures.gold = city->GetGold();
  std::vector<simCityHouse*> houses;
  simCityServices::Get().houses(houses);
  for (const simCityHouse* house : houses) figures.residents += static_cast<u32>(std::max(house->GetUnits(), 0));
  if (const simTimeModule* calendar = simTimeModule::GetInstance()) figures.date = calendar->GetDate();
  return figures;
}

std::u16string Text(const koWidget* widget) { return widget && widget->GetText() ? U(*widget->GetText()) : u"<none>"; }

// An ASCII text as the bar's 16-bit text.
std::u16string Ascii16(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// A line "Key = value" of an INI text given a new value.
std::string SetIniValue(std::string text, const std::string& key, const std::string& value) {
  return std::regex_replace(text, std::regex("(^|\n)" + key + " = [^\r\n]*"), "$1" + key + " = " + value);
}

// A clock that moves only when the test turns it, from where the machine's
// clocks stand: the program's clocks, started earlier, go on from there.
struct ContinuingTime : FakeTimeSource {
  ContinuingTime() {
    plWin32::SetTimeSource(nullptr);
    LARGE_INTEGER rate{}, now{};
    QueryPerformanceFrequency(&rate);
    QueryPerformanceCounter(&now);
    frequency = rate.QuadPart;
    counter = now.QuadPart;
    stamp = plWin32::ReadTimeStampCounter();
    stampPerMs = plWin32::kTimeStampTicksPerSecond / 1000;
    plWin32::SetTimeSource(this);
  }
};

// The game face's frame: the clock turns by a fixed step each frame; once
// the calendar has passed its months the pause button is clicked, the bar
// read, the game saved and loaded back through the Tools menu.
class CityFrame : public wkEditorFrameWnd {
 public:
  // The staged program's pace, some 25 frames a second: at x5 a frame is
  // 200 ms of game time, and the calendar moves a day a frame.
  static constexpr DWORD kFrameMs = 40;
  static constexpr i32 kMonthsToLive = 2;

  void m_vOnIdle() override {
    if (!GetWorld() || m_done) {
      wkEditorFrameWnd::m_vOnIdle();
      return;
    }
    const simTimeModule* calendar = simTimeModule::GetInstance();
    if (m_frames++ == 0) {
      made = ReadCity();
      const genModuleChrono* clock = genModuleChrono::GetInstance();
      speedFactor = clock ? clock->GetSpeedFactor() : 0.f;
      m_month = made.date.month;
    }
    if (calendar && calendar->GetDate().month != m_month) {
      m_month = calendar->GetDate().month;
      ++monthsPassed;
    }
    if (m_paused) {
      // A paused frame has refreshed the bar: it shows what is saved.
      Finish();
    } else if (monthsPassed >= kMonthsToLive) {
      m_paused = ClickPause();
      if (!m_paused) Close();
    }
    m_time.Advance(kFrameMs, m_time.stampPerMs);
    wkEditorFrameWnd::m_vOnIdle();
  }

  CityFigures made, shown, loaded;
  std::u16string treasureText, populationText, dateText;
  bool barVisible = false;
  f32 speedFactor = 0.f;
  i32 monthsPassed = 0;
  i32 factor = 0;

 private:
  static bool ClickPause() {
    const gmoMainPanel* panel = gmoMainPanel::GetInstance();
    koWidgetButton* pause = panel ? panel->GetTimeButton(genModuleChrono::kPause) : nullptr;
    if (!pause || !pause->GetCallbacks() || !pause->GetCallbacks()->OnMouseDown) return false;
    pause->GetCallbacks()->OnMouseDown(pause, 0, nullptr);
    return true;
  }

  void Finish() {
    if (const gmoPannelManager* bar = gmoPannelManager::GetInstance()) {
      treasureText = Text(bar->GetTreasureText());
      populationText = Text(bar->GetPopulationText());
      dateText = Text(bar->GetDateText());
      barVisible = bar->GetTreasureText() && bar->GetTreasureText()->IsVisibleInTree();
    }
    if (simCity* city = simCity::GetInstance()) factor = city->GetParams()->FactorPopulation;
    shown = ReadCity();
    HWND main = GetMainWindow();
    SendMessageA(main, WM_COMMAND, wkMENU_FIRST_COMMAND, 0);  // Save Situation
    // Nothing of the running city may survive into what is read back.
    if (simCity* city = simCity::GetInstance()) city->SetGold(-1.f);
    plWin32::PushMessageBoxAnswer(IDYES);                         // the world on screen may go
    SendMessageA(main, WM_COMMAND, wkMENU_FIRST_COMMAND + 1, 0);  // Load Situation
    loaded = ReadCity();
    Close();
  }

  void Close() {
    m_done = true;
    PostMessageA(GetMainWindow(), WM_CLOSE, 0, 0);
  }

  ContinuingTime m_time;
  i32 m_frames = 0;
  i32 m_month = 0;
  bool m_paused = false;
  bool m_done = false;
};

// Months of a second and a newcomer every 50 ms of game time, as the
// staged tree's city check has them.
class CityBar : public wkTest::SampleDataWorldTest {
 protected:
  void SetUpData() override {
    const std::filesystem::path ini = m_tree.Root() / "data" / "Sim" / "city.ini";
    const std::string text = TestSupport::ReadFile(ini);
    TestSupport::WriteFile(ini, SetIniValue(SetIniValue(text, "TimeMonth", "1"), "DelayOfHomeLessGrowth", "50"));
  }
};

TEST_F(CityBar, TheBarShowsTheLivingCitysFiguresThatTheSavedLevelHolds) {
  const std::filesystem::path level = m_tree.Root() / "level" / "city.zip";
  std::filesystem::create_directories(level.parent_path());
  const std::string make =
      std::string(MKLEVEL) + " '" + level.string() + "' -data '" + (m_tree.Root() / "data").string() + "' -speed 3";
  ASSERT_EQ(std::system(make.c_str()), 0);

  // The game face: "-ingame -situation <level>".
  g_pSituationPath = KR_NEW(krMEMCAT_DEFAULT, krString, level.string().c_str());
  g_bDeveloperMode = 1;
  SetScreenStatePlay();
  CityFrame frame;
  plUser32::SetIdleFrameLimit(2000);
  ASSERT_EQ(fwkFrameWnd::RunFrame(&frame), 0);
  g_bDeveloperMode = 0;

  ASSERT_EQ(frame.speedFactor, 5.f) << "the level runs at x5";
  ASSERT_GE(frame.monthsPassed, CityFrame::kMonthsToLive);
  EXPECT_TRUE(frame.barVisible);
  EXPECT_TRUE(m_log.Has(wdLOG_EDITOR_INFO, "[wkEditorFrameWnd] situation saved: " + level.string()));
  EXPECT_TRUE(m_log.Has(wdLOG_EDITOR_INFO, "[wkEditorFrameWnd] situation loaded: " + level.string()));

  // The saved level holds the city the bar shows.
  char gold[32];
  std::snprintf(gold, sizeof(gold), "%.0f", static_cast<double>(frame.loaded.gold));
  EXPECT_EQ(frame.treasureText, Ascii16(gold));
  EXPECT_EQ(frame.populationText, Ascii16(std::to_string(frame.loaded.residents * static_cast<u32>(frame.factor))));
  const simTimeModule::Date& date = frame.loaded.date;
  ASSERT_GE(date.month, 0);
  ASSERT_LT(date.month, static_cast<i32>(gmoPannelManager::kMonths));
  char day[16], year[16];
  std::snprintf(day, sizeof(day), "%02d", date.day + 1);
  std::snprintf(year, sizeof(year), "%04d", date.year);
  EXPECT_EQ(frame.dateText, Ascii16(std::string(day) + " " + kMonthNames[date.month] + ", year " + year));
  // What is read back is what ran: the same treasury, people and day.
  EXPECT_EQ(frame.loaded.gold, frame.shown.gold);
  EXPECT_EQ(frame.loaded.residents, frame.shown.residents);
  EXPECT_EQ(frame.loaded.date.month, frame.shown.date.month);
  EXPECT_EQ(frame.loaded.date.day, frame.shown.date.day);

  // The city lived: more people in its houses, and a treasury that the
  // months' taxes raised above what the granary's upkeep took.
  EXPECT_GT(frame.loaded.residents, frame.made.residents);
  EXPECT_GT(frame.loaded.gold, frame.made.gold);
}

}  // namespace
