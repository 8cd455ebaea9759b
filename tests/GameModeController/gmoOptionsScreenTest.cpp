// The options screen on the sample interface: the resolutions it offers,
// the presets and the rows that turn the preset to custom, the volumes that
// follow the sliders at once and come back on BACK, and VALID, which writes
// the option file (after the restart box when a setting or the resolution
// changed) unless the file is read-only.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Core/krINI.h"
#include "D3D9/plD3D9Config.h"
#include "FrameworkBase/fwkSoundVideo.h"
#include "FrameworkBase/wdGlobalIni.h"
#include "GameModeController/gmoGameModeController.h"
#include "GameModeController/gmoOptionsScreen.h"
#include "GeneralController/genGeneralController.h"
#include "GeneralController/genModuleOptionGraph.h"
#include "GeneralController/genModuleSound.h"
#include "OverlayWidget/Objects/koWidgetButton.h"
#include "OverlayWidget/Objects/koWidgetComboBox.h"
#include "OverlayWidget/Objects/koWidgetListBox.h"
#include "OverlayWidget/Objects/koWidgetScrollBar.h"
#include "Sound/plSound.h"
#include "TestSupport.h"
#include "krOverlayWidget/koOverlayFixture.h"

namespace {

namespace fs = std::filesystem;
using Screen = gmoOptionsScreen;

// The path is relative to the current folder. The tests write, read back and delete the file under
// this one name, and the backup is looked for under it with ".bak" added.
constexpr const char* kOptionFile = "Data/Config/GraphicOption.ini";
// Every setting high but the shadows (medium), the HIGH preset, 1024 x 768.
constexpr const char* kOptions =
    "// the options\n[SETTINGS]\nGeometry=h\nLOD=h\nTexture=h\nSkyBox=h\nLandscapeGeometry=h\n"
    "LandscapeTexture=h\nWater=h\nTreeGeometry=h\nTreeLOD=h\nTreeTexture=h\nShadow=m\nTextureCaching=1\n"
    "ResolutionX=1024\nResolutionY=768\n\n[GFX]\nGFXQUALITY=h\n";

TEST(OptionsScreenModes, OnlyWideEnough43ModesOfMoreThan16BitsAreOffered) {
  // The width limit falls between 640 and 800: 640 x 480 is 4:3 and still refused. 1280 x 1024
  // (5:4) and 1280 x 720 (16:9) are wide enough and fail on the ratio, while 1000 x 750 passes
  // because it is 4:3. The 16-bit formats are tried at 1024 x 768, which is offered in 32 bits, so
  // that only the format can refuse them.
  const struct {
    u32 width, height;
    D3DFORMAT format;
    bool offered;
  } kCases[] = {
      {800, 600, D3DFMT_X8R8G8B8, true},   {1024, 768, D3DFMT_A8R8G8B8, true},  {1600, 1200, D3DFMT_X8R8G8B8, true},
      {1024, 768, D3DFMT_R5G6B5, false},   {1024, 768, D3DFMT_X1R5G5B5, false}, {1024, 768, D3DFMT_A1R5G5B5, false},
      {1024, 768, D3DFMT_A4R4G4B4, false}, {1024, 768, D3DFMT_X4R4G4B4, false}, {1280, 1024, D3DFMT_X8R8G8B8, false},
      {640, 480, D3DFMT_X8R8G8B8, false},  {1280, 720, D3DFMT_X8R8G8B8, false}, {1000, 750, D3DFMT_X8R8G8B8, true}};
  for (const auto& c : kCases)
    EXPECT_EQ(Screen::IsOfferedMode(c.width, c.height, c.format), c.offered) << c.width << "x" << c.height;
}

// The list from the engine's modes: one line a resolution whatever its
// rates and formats; the one in use from the option file, else 800 x 600,
// else none (and the start keeps the requested size).
class OptionsScreenList : public kgEngineFixture {
 protected:
  // Replaces the first adapter's modes and only then starts the engine, so a test calls it before
  // building a list. Each size gives six entries, two formats by three rates: five sizes make
  // thirty modes.
  void Start(const std::vector<std::pair<UINT, UINT>>& sizes) {
    std::vector<D3DDISPLAYMODE>& modes = plD3D9::Machine().adapters[0].modes;
    modes.clear();
    // The 16-bit format goes in first, so each size is met in a refused format before its 32-bit
    // one. A list that marked a size as seen before checking the format would lose it.
    for (D3DFORMAT format : {D3DFMT_R5G6B5, D3DFMT_X8R8G8B8})
      for (const auto& [width, height] : sizes)
        for (UINT rate : {60u, 75u, 85u}) modes.push_back({width, height, rate, format});
    ASSERT_TRUE(kgEngineFixture::Start());
  }
};

TEST_F(OptionsScreenList, ListsEachResolutionOnceAndStartsAtTheFilesOne) {
  Start({{640, 480}, {800, 600}, {1024, 768}, {1280, 1024}, {1600, 1200}});
  // 640 x 480 is too narrow and 1280 x 1024 is 5:4, which leaves three lines. Index 0 is 800 x
  // 600, 1 is 1024 x 768 and 2 is 1600 x 1200; the cases below name them by these indexes.
  const std::vector<gmoResolution> offered{{800, 600, 32}, {1024, 768, 32}, {1600, 1200, 32}};
  // A file that names no offered resolution falls back to 800 x 600, index 0. That covers no file,
  // a size the adapter has but the list refuses, a number too large for 32 bits with a negative
  // one, and a word with no height at all.
  const struct {
    const char* file;  // null: none
    i32 current;
  } kCases[] = {{nullptr, 0},
                {"[SETTINGS]\nResolutionX=1024\nResolutionY=768\n", 1},
                {"[SETTINGS]\nResolutionX=1280\nResolutionY=1024\n", 0},  // not offered
                {"[SETTINGS]\nResolutionX=99999999999\nResolutionY=-3\n", 0},
                {"[SETTINGS]\nResolutionX=sixteen\n", 0},
                {"[SETTINGS]\nResolutionX=1600\nResolutionY=1200\n", 2}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.file ? c.file : "no file");
    // Each case starts without the folder, so the null case really finds no file and no case reads
    // the one before it.
    fs::remove_all("Data");
    if (c.file) TestSupport::WriteFile(kOptionFile, c.file);
    Screen screen(nullptr);
    screen.BuildResolutionList();
    EXPECT_EQ(screen.GetResolutions(), offered);
    EXPECT_EQ(screen.GetCurrentResolutionIndex(), c.current);
    u32 width = 0, height = 0;
    // The start mode comes from a static call that is given no screen, so it has to reach the same
    // entry as the list does from the file and the modes alone.
    ASSERT_TRUE(Screen::ChooseStartMode(&width, &height));
    EXPECT_EQ(gmoResolution(static_cast<i32>(width), static_cast<i32>(height), 32), offered[c.current]);
  }
}

TEST_F(OptionsScreenList, WithoutTheFilesResolutionNor800x600NoneIsInUse) {
  // 1280 x 960 is 4:3 (320 times 4 and 3) and is offered, but neither the file's 1600 x 1200 nor
  // the fallback 800 x 600 is among the modes.
  Start({{1024, 768}, {1280, 960}});
  TestSupport::WriteFile(kOptionFile, "[SETTINGS]\nResolutionX=1600\nResolutionY=1200\n");
  Screen screen(nullptr);
  screen.BuildResolutionList();
  EXPECT_EQ(screen.GetResolutions(), (std::vector<gmoResolution>{{1024, 768, 32}, {1280, 960, 32}}));
  EXPECT_EQ(screen.GetCurrentResolutionIndex(), Screen::kNoResolution);
  // Marker values: a failed call must leave the caller's resolution as it was, which a zeroed
  // result would break.
  gmoResolution resolution{1, 2, 3};
  EXPECT_FALSE(screen.GetCurrentResolution(&resolution));
  EXPECT_EQ(resolution, (gmoResolution{1, 2, 3}));
  // The requested size is itself not offered, yet it has to survive the refusal.
  u32 width = 640, height = 480;
  EXPECT_FALSE(Screen::ChooseStartMode(&width, &height));
  EXPECT_EQ(width, 640u);
}

// The screen on the sample interface, with the sound module on the
// loopback output and the graphic options read from kOptions.
class OptionsScreen : public koOverlayFixture {
 protected:
  // Data comes before its readers: the option file, the texts, the widgets and the global INI are
  // in place before the modules and the screen are ignited. A step moved up would find its input
  // absent.
  void SetUp() override {
    koOverlayFixture::SetUp();
    // A fatal failure in the base SetUp only returns from that function, so it has to be tested
    // here before the manager is used.
    if (HasFatalFailure()) return;
    plSound::ResetMachine();
    plSound::Machine().output = plSound::Output::Loopback;
    plSound::Machine().manualRendering = true;
    TestSupport::WriteFile(kOptionFile, kOptions);
    const fs::path sample = fs::path(WENDREL_SAMPLE_DATA) / "Overlay";
    ASSERT_TRUE(koWidgetManager::LoadTextFile((sample / "texts" / "overlay_uk.ini").c_str()));
    ASSERT_TRUE(m_manager->LoadWidgetFile((sample / "overlay.ini").c_str(), nullptr));
    m_global.LoadFromText(krString("[SOUND]\nuse_sound=1\n"), false);
    // The global pointer refers to a member of this fixture, so TearDown must clear it before the
    // fixture is destroyed.
    wdGlobalIni = &m_global;
    fwkSoundVideo::StartSound();
    m_general.m_vIgnite("");
    ASSERT_NE(genGeneralController::GetModuleSound(), nullptr);
    m_screen = std::make_unique<Screen>(nullptr);
    // Built before the ignition, so that the resolutions are known when the combo box is checked
    // for one line each.
    m_screen->BuildResolutionList();
    m_screen->m_vIgnite("");
    // BACK and VALID are judged by the state they leave, so the screen has to start in the options
    // state for the change to the main menu to mean anything.
    SetScreenState(gmoSCREEN_STATE_OPTIONS);
    m_screen->Show();
  }
  // Undoes SetUp in reverse: the screen goes before the modules, the modules before the sound, and
  // the overlay last. It also runs after a SetUp that failed, when m_screen may still be empty;
  // resetting an empty pointer does nothing.
  void TearDown() override {
    m_screen.reset();
    m_general.m_vKill();
    fwkSoundVideo::StopSound();
    wdGlobalIni = nullptr;
    plSound::ResetMachine();
    koOverlayFixture::TearDown();
  }

  koWidgetButton* Button(const std::string& name) {
    return static_cast<koWidgetButton*>(m_manager->FindWidget(name.c_str(), nullptr));
  }
  // Calls the release callback directly, with no press before it and no mouse position. It doesn't
  // look at visibility, so a test has to check Shown itself. The handler must report the release
  // as taken.
  void Click(const std::string& name) {
    koWidget* widget = m_manager->FindWidget(name.c_str(), nullptr);
    ASSERT_NE(widget, nullptr) << name;
    ASSERT_NE(widget->GetCallbacks(), nullptr) << name;
    EXPECT_TRUE(widget->GetCallbacks()->OnMouseUp(widget, 0, nullptr)) << name;
  }
  // Rows count from 0 and widget names from 1: row 2 with "LOW" is "OPTIONSSCREEN_TITLE3_LOW", the
  // texture row.
  static std::string RowName(u32 row, const char* level) {
    return "OPTIONSSCREEN_TITLE" + std::to_string(row + 1) + "_" + level;
  }
  // Each row's button that is down: "LOW", "MEDIUM", "HIGH", or "" for none
  // or several.
  std::vector<std::string> RowsDown() {
    std::vector<std::string> down;
    for (u32 row = 0; row < Screen::kRowCount; ++row) {
      // The first button down gives its name and each further one adds "+": LOW and HIGH together
      // give "LOW+", which equals no expected value and so fails the comparison.
      std::string which;
      for (const char* level : {"LOW", "MEDIUM", "HIGH"})
        if (Button(RowName(row, level))->GetState() == koWidgetButton::kDown) which += which.empty() ? level : "+";
      down.push_back(which);
    }
    return down;
  }
  // The preset buttons that are down.
  std::string PresetsDown() {
    // Names are joined without a separator, so two presets down, as in "LOWCUSTOM", fail a
    // comparison with a single name.
    std::string down;
    for (const char* preset : {"LOW", "MEDIUM", "HIGH", "CUSTOM"})
      if (Button(std::string("OPTIONSSCREEN_DEFAULTSETTINGS_") + preset)->GetState() == koWidgetButton::kDown)
        down += preset;
    return down;
  }
  koWidgetScrollBar* Slider(const char* name) {
    return static_cast<koWidgetScrollBar*>(
        m_manager->FindWidget((std::string("OPTIONSSCREEN_VOLUME_") + name + "_HSCROLL").c_str(), nullptr));
  }
  bool Shown(const char* name) { return m_manager->FindWidget(name, nullptr)->IsVisible(); }
  static std::string File() { return TestSupport::ReadFile(kOptionFile); }
  // Loads the file from disk at each call, so it shows what was saved and not what the screen
  // holds. GetString leaves its result as the INI's current value, which is why that is read
  // afterwards.
  static std::string Key(const char* section, const char* key) {
    krINI ini;
    ini.Load(kOptionFile, false, false);
    ini.GetString(section, key, "");
    return ini.GetCurrentValue().GetText();
  }

  krINI m_global;
  genGeneralController m_general;
  std::unique_ptr<Screen> m_screen;
};

TEST_F(OptionsScreen, OpensOnTheSettingsInUseOverTheMenusScene) {
  // Twelve rows: ten settings at HIGH, the unused row, and the shadows last at MEDIUM. The unused
  // row counts among the eleven, then is blanked because no setting in the file presses one of its
  // buttons.
  const std::vector<std::string> high(11, "HIGH");
  std::vector<std::string> expected = high;
  expected.push_back("MEDIUM");
  expected[Screen::kUnusedRow] = "";
  EXPECT_EQ(RowsDown(), expected);
  // HIGH is down because the file says GFXQUALITY=h, although the shadows row stands at MEDIUM and
  // the HIGH preset would set it to HIGH.
  EXPECT_EQ(PresetsDown(), "HIGH");
  EXPECT_TRUE(Shown("OPTIONSSCREEN"));
  EXPECT_TRUE(Shown("MAINSCREEN"));
  // The main menu's root stays visible behind the options while these parts of it are hidden. Hide
  // reverses both: the root goes and the title is visible again for the next opening.
  for (const char* part : {"MAINSCREEN_TITLE", "MAINSCREEN_BACK_BUTTONS", "MAINSCREEN_VERSION"})
    EXPECT_FALSE(Shown(part)) << part;
  koWidgetComboBox* box =
      static_cast<koWidgetComboBox*>(m_manager->FindWidget("OPTIONSSCREEN_COMBOBOX_RESOLUTION", nullptr));
  ASSERT_EQ(box->GetList()->GetLineCount(), static_cast<i32>(m_screen->GetResolutions().size()));
  EXPECT_EQ(box->GetList()->GetSelectedLine(), m_screen->FindResolution(1024, 768, 32));
  EXPECT_STREQ(UnicodeToString(*box->GetList()->GetLine(1)->GetCell(0)->GetText()).GetText(), "1024 x 768 x 32");
  EXPECT_EQ(Slider("GAME")->GetPosition(), 100);
  EXPECT_TRUE(m_screen->IsActive());

  m_screen->Hide();
  EXPECT_FALSE(Shown("OPTIONSSCREEN"));
  EXPECT_FALSE(Shown("MAINSCREEN"));
  EXPECT_TRUE(Shown("MAINSCREEN_TITLE"));
}

TEST_F(OptionsScreen, PresetsSetEveryRowWithTheShadowsOnUnderMedium) {
  // The values run from 0 for high to 2 for low, and 3 is what the LOW preset gives the shadows.
  // MEDIUM is the odd case: the shadows go to HIGH, value 0, while the other settings get 1.
  const struct {
    const char* button;
    const char* rows;    // the ten settings' and the unused row's button
    const char* shadow;  // the shadows' row
    i32 value, shadowValue;
    const char* pressed;
  } kCases[] = {{"LOW", "LOW", "LOW", 2, 3, "LOW"},
                {"MEDIUM", "MEDIUM", "HIGH", 1, 0, "MEDIUM"},
                {"HIGH", "HIGH", "HIGH", 0, 0, "HIGH"}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.button);
    Click(std::string("OPTIONSSCREEN_DEFAULTSETTINGS_") + c.button);
    // Fills the rows below the shadows' index, the unused one included, so the shadows' button
    // pushed next lands on its own index. This holds only while the shadows are the last row.
    std::vector<std::string> expected(Screen::kShadowRow, c.rows);
    expected.push_back(c.shadow);
    EXPECT_EQ(RowsDown(), expected);
    EXPECT_EQ(PresetsDown(), c.pressed);
    const genQualitySettings& settings = m_screen->GetSettings();
    // Goes through the settings table by member pointer, so a setting added to the table is
    // checked here without a new line.
    for (const auto& setting : genQualitySettings::Settings())
      EXPECT_EQ(settings.*setting.field, setting.field == &genQualitySettings::Shadow ? c.shadowValue : c.value)
          << setting.key;
  }
  // CUSTOM keeps the rows as they are.
  const std::vector<std::string> before = RowsDown();
  Click("OPTIONSSCREEN_DEFAULTSETTINGS_CUSTOM");
  EXPECT_EQ(RowsDown(), before);
  EXPECT_EQ(PresetsDown(), "CUSTOM");
  EXPECT_EQ(m_screen->GetSettings().GFXQUALITY, genQualitySettings::kOther);
}

TEST_F(OptionsScreen, ARowLeavingThePresetTurnsItToCustom) {
  Click("OPTIONSSCREEN_DEFAULTSETTINGS_MEDIUM");
  // Pressing the button that is already down changes nothing, so the preset must hold; the LOW
  // that follows is a real change.
  Click(RowName(2, "MEDIUM"));
  EXPECT_EQ(PresetsDown(), "MEDIUM");
  Click(RowName(2, "LOW"));
  EXPECT_EQ(RowsDown()[2], "LOW");
  EXPECT_EQ(m_screen->GetSettings().Texture, genQualitySettings::kLow);
  EXPECT_EQ(PresetsDown(), "CUSTOM");
  // Under LOW the shadows' LOW is off, counted as low: the preset stays.
  Click("OPTIONSSCREEN_DEFAULTSETTINGS_LOW");
  Click(RowName(Screen::kShadowRow, "MEDIUM"));
  EXPECT_EQ(m_screen->GetSettings().Shadow, genQualitySettings::kDefault);
  EXPECT_EQ(PresetsDown(), "LOW");
  // The unused row has no setting behind it but still counts: HIGH differs from the LOW preset,
  // and that alone turns it to custom.
  Click(RowName(Screen::kUnusedRow, "HIGH"));
  EXPECT_EQ(PresetsDown(), "CUSTOM");
}

TEST_F(OptionsScreen, VolumesFollowTheSlidersAndBackGivesThemBack) {
  genModuleSound* sound = genGeneralController::GetModuleSound();
  // Show takes the volumes of the moment as the ones to give back, so it is called again after
  // this change. BACK must then return 40 for the music, not the earlier volume.
  sound->SetMusicVolume(40);
  m_screen->Show();
  EXPECT_EQ(Slider("MUSIC")->GetPosition(), 40);
  Slider("GAME")->SetPosition(30, Screen::kVolumeRange);
  Slider("INTERFACE")->SetPosition(0, Screen::kVolumeRange);
  // Moving a slider does nothing by itself; the volumes reach the sound module in the screen's
  // process step.
  m_screen->m_vProcess();
  EXPECT_EQ(sound->Get3DVolume(), 30);
  EXPECT_EQ(sound->GetInterfaceVolume(), 0);
  EXPECT_EQ(sound->GetMusicVolume(), 40);
  // A pending row change, so that the unchanged file and the absent backup prove BACK drops the
  // settings too.
  Click(RowName(0, "LOW"));
  const std::string before = File();
  Click("OPTIONSSCREEN_BACK");
  EXPECT_EQ(sound->Get3DVolume(), 100);
  EXPECT_EQ(sound->GetInterfaceVolume(), 100);
  EXPECT_EQ(sound->GetMusicVolume(), 40);
  EXPECT_EQ(File(), before);
  EXPECT_FALSE(fs::exists(std::string(kOptionFile) + ".bak"));
  EXPECT_EQ(GetScreenState(), gmoSCREEN_STATE_MAIN_MENU);
  EXPECT_FALSE(m_screen->IsActive());
  // A closed screen no longer follows its sliders.
  Slider("GAME")->SetPosition(10, Screen::kVolumeRange);
  m_screen->m_vProcess();
  EXPECT_EQ(sound->Get3DVolume(), 100);
}

TEST_F(OptionsScreen, ValidSavesTheFileAfterTheRestartBoxWhenNeeded) {
  // A volume alone: saved at once, the volume kept, no box.
  Slider("MUSIC")->SetPosition(55, Screen::kVolumeRange);
  m_screen->m_vProcess();
  Click("OPTIONSSCREEN_VALID");
  EXPECT_FALSE(Shown(Screen::kRestartBox));
  EXPECT_EQ(GetScreenState(), gmoSCREEN_STATE_MAIN_MENU);
  EXPECT_EQ(genGeneralController::GetModuleSound()->GetMusicVolume(), 55);
  // The backup holds the text from before the save, byte for byte.
  EXPECT_EQ(TestSupport::ReadFile(std::string(kOptionFile) + ".bak"), kOptions);
  EXPECT_EQ(Key("SETTINGS", "Shadow"), "m");
  EXPECT_EQ(Key("SETTINGS", "ResolutionX"), "1024");
  EXPECT_EQ(Key("GFX", "GFXQUALITY"), "h");
  EXPECT_NE(File().find("// the options\n"), std::string::npos) << "the file keeps its comments";

  // The same settings again: no box either. The LOW preset: the box, then
  // the file.
  const struct {
    const char* click;
    bool box;
  } kSteps[] = {{nullptr, false}, {"OPTIONSSCREEN_DEFAULTSETTINGS_LOW", true}};
  for (const auto& step : kSteps) {
    // The previous VALID left for the main menu, so each step opens the screen again.
    SetScreenState(gmoSCREEN_STATE_OPTIONS);
    m_screen->Show();
    if (step.click) Click(step.click);
    Click("OPTIONSSCREEN_VALID");
    EXPECT_EQ(Shown(Screen::kRestartBox), step.box);
    // Without the box VALID changes the screen state but leaves the widget visible; with it, the
    // options give way to the box.
    EXPECT_EQ(Shown("OPTIONSSCREEN"), !step.box);
  }
  EXPECT_EQ(Key("GFX", "GFXQUALITY"), "h") << "not saved before the box is closed";
  EXPECT_EQ(GetScreenState(), gmoSCREEN_STATE_OPTIONS);
  // Closing the box does the pending work: it writes the file and leaves for the main menu. Until
  // then the file still says "h".
  Click("BOX_OPTIONSSCREEN_PAUSE_CLOSE_BUTTON");
  EXPECT_FALSE(Shown(Screen::kRestartBox));
  EXPECT_EQ(GetScreenState(), gmoSCREEN_STATE_MAIN_MENU);
  EXPECT_EQ(Key("GFX", "GFXQUALITY"), "l");
  EXPECT_EQ(Key("SETTINGS", "Geometry"), "l");
  // The LOW preset writes the shadows as "d" where the geometry gets "l", in line with their
  // separate value in the preset cases.
  EXPECT_EQ(Key("SETTINGS", "Shadow"), "d");
}

TEST_F(OptionsScreen, AnotherResolutionNeedsTheBoxAndIsWritten) {
  auto* box = static_cast<koWidgetComboBox*>(m_manager->FindWidget("OPTIONSSCREEN_COMBOBOX_RESOLUTION", nullptr));
  const i32 line = m_screen->FindResolution(1600, 1200, 32);
  ASSERT_GE(line, 0);
  // The index in the resolution list is also the line in the box. No quality row is touched, so
  // the resolution alone has to raise the restart box.
  box->Select(line);
  Click("OPTIONSSCREEN_VALID");
  EXPECT_TRUE(Shown(Screen::kRestartBox));
  Click("BOX_OPTIONSSCREEN_PAUSE_CLOSE_BUTTON");
  EXPECT_EQ(Key("SETTINGS", "ResolutionX"), "1600");
  EXPECT_EQ(Key("SETTINGS", "ResolutionY"), "1200");
}

TEST_F(OptionsScreen, AReadOnlyFileIsLeftAsItIs) {
  // VALID and the box must run their usual course and reach the main menu even though nothing can
  // be written.
  ASSERT_EQ(chmod(kOptionFile, 0444), 0);
  Click("OPTIONSSCREEN_DEFAULTSETTINGS_LOW");
  Click("OPTIONSSCREEN_VALID");
  Click("BOX_OPTIONSSCREEN_PAUSE_CLOSE_BUTTON");
  EXPECT_EQ(GetScreenState(), gmoSCREEN_STATE_MAIN_MENU);
  EXPECT_EQ(File(), kOptions);
  struct stat status {};
  ASSERT_EQ(stat(kOptionFile, &status), 0);
  // The mask drops the file type bits and keeps the permissions. Equal text alone would not show
  // whether the protection had been lifted on the way.
  EXPECT_EQ(status.st_mode & 0777, 0444u) << "the protection stays";
}

}  // namespace
