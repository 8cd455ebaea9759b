// The weather pages in a headless tool window, driven by messages as a user
// drives them: the primary list selects the edited weather, the weather page
// shows and stores every section, the "Use" boxes follow the kind of weather,
// colours and files come from the common dialogs (a cancel changes nothing).
#include <gtest/gtest.h>
#include <strings.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "EnvironmentController/envEnvironmentController.h"
#include "EnvironmentController/envWeatherModule.h"
#include "FrameworkBase/tbmDialogResources.h"
#include "FrameworkBase/tbmRolloutManager.h"
#include "FrameworkBase/tbmTabManager.h"
#include "TestSupport.h"
#include "User32/plComDlg32.h"
#include "User32/plUser32.h"
#include "User32/plUser32Dialog.h"
#include "User32/plUser32Paint.h"

namespace {

using TestSupport::CurrentFolder;
using TestSupport::TempFolder;

// Ids on the weather page that are greyed for a primary weather and when nothing is edited, and
// open only for an event weather. Clicking 2051 sets m_fog.use and 2063 sets m_particles.use.
constexpr int kUseBoxes[] = {2048, 2049, 2050, 2051, 2052, 2057, 2059, 2061, 2062, 2063};

// Gives each test a running controller with three weathers: the season present at start, the
// primary "Summer" and the event "Storm". So list rows 0 and 1 are the start season and Summer,
// and combo entry 2 is Storm. Tests act through window messages and check the result through the
// raw weather pointers.
class WeatherPages : public ::testing::Test {
 protected:
  // The user32 state is reached through free functions and outlives a fixture, so queued answers
  // and dialog history are cleared first; a leftover answer would be taken by the next test's
  // dialog. Dialog resources and the tab manager are in place before the controller ignites, and
  // the pages are fetched only after that.
  void SetUp() override {
    plUser32::Reset();
    plUser32::ClearDialogResources();
    plUser32::ClearFileDialogAnswers();
    plUser32::ClearFileDialogHistory();
    plUser32::ClearColorDialogs();
    tbmRegisterDialogResources();
    tbmTabManager::Create();
    m_controller = std::make_unique<envEnvironmentController>();
    m_controller->m_vIgnite("");
    m_module = m_controller->GetWeatherModule();
    ASSERT_NE(m_module, nullptr);
    auto storm = std::make_unique<envWeather>();
    storm->SetName("Storm");
    storm->SetId(100);
    // Taken before the move, since the unique_ptr is empty afterwards. The module owns the
    // weather, so this pointer is good only as long as the module keeps it.
    m_storm = storm.get();
    m_module->AddEventWeather(std::move(storm));
    auto summer = std::make_unique<envWeather>();
    summer->SetName("Summer");
    m_summer = summer.get();
    m_module->AddPrimaryWeather(std::move(summer));
    m_list = m_module->GetModulePage();
    m_page = m_module->GetWeatherPage();
    ASSERT_NE(m_list, nullptr);
    ASSERT_NE(m_page, nullptr);
    // The tool window shown on the "Environment" tab, the rollout opened.
    tbmTabManager::Show(0);
    ASSERT_NE(tbmTabManager::FindPage("Environment"), nullptr);
    ShowWindow(tbmTabManager::FindPage("Environment")->GetWindow(), SW_SHOWNA);
    ShowWindow(m_page, SW_SHOWNA);
  }
  // The controller is killed and freed while the tab manager still exists. The weather, module and
  // page pointers must not be used after this.
  void TearDown() override {
    m_controller->m_vKill();
    m_controller.reset();
    tbmTabManager::Destroy();
    plUser32::ClearFileDialogAnswers();
    plUser32::ClearColorDialogs();
  }

  // Looks on the weather page only. Ids repeat between the two pages: 2043 is the list box on
  // m_list but the multiplier text here, and 2052 and 2053 also exist on both.
  HWND Item(int id) const { return GetDlgItem(m_page, id); }
  std::string Text(int id) const {
    char text[256] = {};
    GetWindowTextA(Item(id), text, sizeof(text));
    return text;
  }
  // Changes only the control's text; the weather keeps its old value until the section's set
  // button is clicked.
  void Type(int id, const char* text) { SetWindowTextA(Item(id), text); }
  void Click(HWND page, int id) { SendMessageA(GetDlgItem(page, id), BM_CLICK, 0, 0); }
  void Click(int id) { Click(m_page, id); }
  // LB_SETCURSEL sends no notification to the parent, so LBN_SELCHANGE is sent by hand; without it
  // the module would not learn of the choice. An index of -1 clears the selection.
  void ChooseInList(int at) {
    HWND list = GetDlgItem(m_list, 2043);
    SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(at), 0);
    SendMessageA(m_list, WM_COMMAND, MAKEWPARAM(2043, LBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
  }
  void ChooseInCombo(int at) { plUser32::ChooseComboBoxItem(Item(2047), at); }

  std::unique_ptr<envEnvironmentController> m_controller;
  envWeatherModule* m_module = nullptr;
  envWeather* m_storm = nullptr;
  envWeather* m_summer = nullptr;
  HWND m_list = nullptr;
  HWND m_page = nullptr;
  TempFolder m_root;
  // Must stay declared after m_root: members are built in order, so the path exists here, and
  // destroyed in reverse, so this one goes before the folder it was given.
  CurrentFolder m_cwd{m_root.Path()};
};

// Every label of the weather pages fits its control: a button's text
// within its raised edge, a check box's beside its box, a static's on its
// line.
TEST_F(WeatherPages, EveryLabelFitsItsControl) {
  constexpr int kButtonEdges = 8, kCheckBox = 17;
  HDC measure = GetDC(m_page);
  for (HWND page : {m_list, m_page}) {
    for (HWND control : plUser32::ListWindows()) {
      if (GetParent(control) != page) continue;
      char text[256] = {}, cls[32] = {};
      GetWindowTextA(control, text, sizeof(text));
      GetClassNameA(control, cls, sizeof(cls));
      const DWORD style = static_cast<DWORD>(GetWindowLongA(control, GWL_STYLE));
      // The low four bits of a button's style hold its kind, 2 and 3 being the plain and automatic
      // check box. In a static control the same bits mean something else, so kind is only read
      // together with button.
      const DWORD kind = style & 0x0F;
      const bool button = strcasecmp(cls, "button") == 0, label = strcasecmp(cls, "static") == 0;
      if (!*text || (!button && !label) || (button && kind == BS_GROUPBOX)) continue;
      const bool check = button && (kind == 0x02 || kind == 0x03);
      const int room = [&] {
        RECT rc{};
        GetClientRect(control, &rc);
        // Usable width in pixels: a static has its full client width, a check box loses 17 and
        // other buttons lose 8. A push button 60 wide leaves 52 for its text.
        return rc.right - (label ? 0 : check ? kCheckBox : kButtonEdges);
      }();
      SIZE size{};
      GetTextExtentPoint32A(measure, text, static_cast<int>(std::strlen(text)), &size);
      EXPECT_LE(size.cx, room) << "\"" << text << "\" is cut";
    }
  }
  ReleaseDC(m_page, measure);
}

TEST_F(WeatherPages, TheSelectionDecidesWhatThePagesEdit) {
  HWND list = GetDlgItem(m_list, 2043);
  ASSERT_EQ(SendMessageA(list, LB_GETCOUNT, 0, 0), 2);
  EXPECT_EQ(SendMessageA(list, LB_GETCURSEL, 0, 0), 0) << "the season selected at start";
  EXPECT_EQ(SendMessageA(Item(2047), CB_GETCOUNT, 0, 0), 3) << "primaries, then events";
  for (int id : kUseBoxes) EXPECT_FALSE(IsWindowEnabled(Item(id))) << id << ": a primary uses every section";
  EXPECT_TRUE(IsWindowEnabled(Item(2041)));

  // The event weather from the combo box: the "Use" boxes open up.
  ChooseInCombo(2);
  EXPECT_EQ(m_module->GetEditedWeather(), m_storm);
  // -1 is LB_ERR, no selection: the list holds primaries only, so editing an event leaves no row
  // marked.
  EXPECT_EQ(SendMessageA(list, LB_GETCURSEL, 0, 0), -1);
  for (int id : kUseBoxes) EXPECT_TRUE(IsWindowEnabled(Item(id))) << id;
  Click(2051);
  EXPECT_EQ(m_storm->m_fog.use, 1);
  Click(2063);
  EXPECT_EQ(m_storm->m_particles.use, 1);

  // The second primary from the list, then none at all.
  ChooseInList(1);
  EXPECT_EQ(m_module->GetEditedWeather(), m_summer);
  EXPECT_EQ(SendMessageA(Item(2047), CB_GETCURSEL, 0, 0), 1);
  ChooseInList(-1);
  EXPECT_EQ(m_module->GetEditedWeather(), nullptr);
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(m_list, 2052)));
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(m_list, 2053)));
  for (int id : {2047, 2005, 2012, 2008, 2028, 2064, 2043, 2015, 2016, 2024, 2026, 2029, 2031, 2054, 2032})
    EXPECT_FALSE(IsWindowEnabled(Item(id))) << id;
  for (int id : kUseBoxes) EXPECT_FALSE(IsWindowEnabled(Item(id))) << id;
  // With nothing edited a button changes nothing.
  Type(2041, "5");
  // The text can still be set in a disabled control, so the 5 is there to be stored; the click on
  // the disabled button must not carry it into the weather edited last.
  Click(2015);
  EXPECT_NE(m_summer->m_fog.nearPlane, 5.f);
}

TEST_F(WeatherPages, SetButtonsStoreTheirEditsWithinRange) {
  ChooseInList(1);
  Type(2041, "250.5");
  Type(2042, "9000");
  Click(2015);
  EXPECT_EQ(m_summer->m_fog.nearPlane, 250.5f);
  EXPECT_EQ(m_summer->m_fog.farPlane, 9000.f);
  EXPECT_EQ(Text(2041), "250.5") << "shown with %g";

  Type(2036, "3");
  Type(2037, "-4");
  Type(2045, "7");
  Click(2016);
  // The direction is stored at unit length: (3, -4) has length 5, giving (0.6, -0.8). The strength
  // is a separate field and stays 7.
  EXPECT_FLOAT_EQ(m_summer->m_wind.direction[0], 0.6f);
  EXPECT_FLOAT_EQ(m_summer->m_wind.direction[1], -0.8f);
  EXPECT_EQ(m_summer->m_wind.strength, 7.f);
  Type(2036, "0");
  Type(2037, "0");
  Click(2016);
  // A zero vector has no length to divide by, so it is stored as it is instead of turning into
  // NaN.
  EXPECT_EQ(m_summer->m_wind.direction[0], 0.f) << "a zero wind is left unnormalised";

  Type(2046, "2");
  Type(2053, "0.5");
  Type(2056, "3");
  Click(2017);
  EXPECT_EQ(m_summer->m_clouds.uvScale, 2.f);
  EXPECT_EQ(m_summer->m_clouds.alpha, 1.f) << "a cloud alpha of 3 is stored as 1";

  // Water alpha is typed as 0 to 255 and stored as 0 to 1: 51 / 255 = 0.2. Input outside the range
  // is clamped, and the box is rewritten from the stored value, so 300 shows as 255 and -7 as 0.
  for (const auto& [typed, stored, shown] :
       {std::tuple<const char*, float, const char*>{"300", 1.f, "255"}, {"51", 0.2f, "51"}, {"-7", 0.f, "0"}}) {
    SCOPED_TRACE(typed);
    Type(2044, typed);
    Click(2024);
    EXPECT_FLOAT_EQ(m_summer->m_water.color.a, stored);
    EXPECT_EQ(Text(2044), shown);
  }

  Type(2012, "1");
  Type(2013, "2");
  Type(2014, "3");
  Click(2008);
  EXPECT_EQ(Text(2013), "2");
  Type(2039, "12");
  Click(2026);
  EXPECT_EQ(m_summer->GetFadeTime(), 12.f);
  Type(2054, "45");
  Click(2032);
  // 45 x 100 = 4500. The distance belongs to the module, not to the edited weather.
  EXPECT_EQ(m_module->GetBillboardDistance(), 4500.f) << "metres to world units";
  Click(2029);
  EXPECT_EQ(m_summer->m_particles.enable, 1);
}

TEST_F(WeatherPages, TheMultiplierBarShowsAndStoresTheLightMultiplier) {
  ChooseInList(1);
  m_summer->m_light[0].multiplier = 2.f;
  // The multiplier was written straight into the weather, so the row is chosen again to make the
  // page reload its controls.
  ChooseInList(1);
  HWND bar = Item(2064);
  EXPECT_EQ(SendMessageA(bar, TBM_GETPOS, 0, 0), 30) << "2.0 puts the bar at its end";
  EXPECT_EQ(Text(2043), "2");
  // Dragged with the mouse to its start and released there.
  SendMessageA(bar, WM_LBUTTONDOWN, 0, MAKELPARAM(0, 5));
  EXPECT_EQ(m_summer->m_light[0].multiplier, 2.f) << "nothing stored while the thumb moves";
  SendMessageA(bar, WM_LBUTTONUP, 0, MAKELPARAM(0, 5));
  EXPECT_EQ(m_summer->m_light[0].multiplier, 0.5f);
  EXPECT_EQ(Text(2043), "0.5");
  // Released at its end again: 2.0.
  RECT rc{};
  GetClientRect(bar, &rc);
  SendMessageA(bar, WM_LBUTTONDOWN, 0, MAKELPARAM(static_cast<WORD>(rc.right), 5));
  SendMessageA(bar, WM_LBUTTONUP, 0, MAKELPARAM(static_cast<WORD>(rc.right), 5));
  EXPECT_FLOAT_EQ(m_summer->m_light[0].multiplier, 2.f);
}

TEST_F(WeatherPages, ColoursAndFilesComeFromTheCommonDialogs) {
  ChooseInList(1);
  m_summer->m_light[0].diffuse = {0.5f, 0.5f, 0.5f, 0.25f};
  // Answers are used in the order queued: the click on 2011 gets the colour, the click on 2006
  // gets the cancel.
  plUser32::PushColorDialogAnswer(RGB(255, 0, 51));
  plUser32::PushColorDialogCancel();
  Click(2011);
  Click(2006);
  const envColor& d = m_summer->m_light[0].diffuse;
  EXPECT_EQ(d.r, 1.f);
  EXPECT_EQ(d.g, 0.f);
  // 51 / 255 = 0.2. A COLORREF has no alpha, so the weather's own 0.25 has to survive the change.
  EXPECT_FLOAT_EQ(d.b, 0.2f);
  EXPECT_EQ(d.a, 0.25f) << "alpha unchanged";
  // The swatch shows it one pixel inside its client area.
  RECT rc{};
  GetClientRect(Item(2021), &rc);
  EXPECT_EQ(plUser32::ReadWindowPixel(Item(2021), 1, 1), RGB(255, 0, 51));
  // The last pixel inside the one-pixel border; with (1, 1) it shows that the fill reaches both
  // corners.
  EXPECT_EQ(plUser32::ReadWindowPixel(Item(2021), rc.right - 2, rc.bottom - 2), RGB(255, 0, 51));
  EXPECT_NE(plUser32::ReadWindowPixel(Item(2021), 0, 0), RGB(255, 0, 51));
  EXPECT_EQ(plUser32::ReadWindowPixel(Item(2040), 1, 1), RGB(0, 0, 0)) << "the ambient as it was";
  const auto colours = plUser32::ColorDialogHistory();
  ASSERT_EQ(colours.size(), 2u);
  // 0.5 x 255 = 127.5, which is rounded up to 128.
  EXPECT_EQ(colours[0].initial, RGB(128, 128, 128)) << "opened on the current colour";
  EXPECT_TRUE(colours[0].flags & CC_FULLOPEN);
  EXPECT_EQ(m_summer->m_fog.color.r, 0.f) << "a cancelled dialog changes nothing";

  // Export, change, import: the section comes back; a cancel reads nothing.
  m_summer->m_fog.nearPlane = 123.f;
  plUser32::PushFileDialogAnswer("summer");
  Click(m_list, 2052);
  const auto files = plUser32::FileDialogHistory();
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].initialDir, "..\\Data");
  // The filter has a NUL between its two parts, so the length is given: 21 characters, the NUL and
  // 5 more make 27. Without it the string would end at the NUL.
  EXPECT_EQ(files[0].filter, std::string("Weather files (*.ini)\0*.ini", 27));
  // A value different from the exported 123, so that a cancelled import (still 1) can be told from
  // a completed one (123 again).
  m_summer->m_fog.nearPlane = 1.f;
  plUser32::PushFileDialogCancel();
  Click(m_list, 2053);
  EXPECT_EQ(m_summer->m_fog.nearPlane, 1.f);
  plUser32::PushFileDialogAnswer("summer.ini");
  Click(m_list, 2053);
  EXPECT_EQ(m_summer->m_fog.nearPlane, 123.f) << "exported as summer.ini, read back";

  // Sky and particle files are kept by name, without their folder.
  plUser32::PushFileDialogAnswer("..\\Data\\Environment\\Skyboxes\\dusk_rt.tga");
  Click(2005);
  EXPECT_STREQ(m_summer->m_sky.textureName.GetText(), "dusk_rt.tga");
  EXPECT_EQ(Text(2007), "dusk_rt.tga");
  plUser32::PushFileDialogAnswer("..\\Data\\Game_Data\\FX\\rain.pcloud");
  Click(2031);
  EXPECT_STREQ(m_summer->m_particles.fileName.GetText(), "rain.pcloud");
}

// Showing and hiding the page is what switches editing on and off. With editing on, Step makes the
// selected weather itself the current one, hence the comparison by pointer, whatever season the
// time of year would give.
TEST_F(WeatherPages, TheWeatherIsEditedUnblendedWhileItsPageShows) {
  ShowWindow(m_page, SW_HIDE);
  EXPECT_FALSE(m_module->IsEditing());
  ShowWindow(m_page, SW_SHOWNA);
  EXPECT_TRUE(m_module->IsEditing());
  ChooseInList(1);
  m_module->Step(0.f, 0.f, 720.f, 10.f);
  EXPECT_EQ(m_module->GetCurrentWeather(), m_summer);
}

}  // namespace
