/*
 * Edits the graphics quality, the resolution and the sound volumes, and also picks the display
 * mode at start-up. ChooseStartMode builds the resolution list before any controller exists, and
 * Adopt later hands that same screen to its controller. On each showing, SF_OptionPutEnable copies
 * the settings in use into m_settings, which the buttons then edit as a draft. Volumes differ:
 * m_vProcess applies them at once, so leaving by "back" has to restore the ones saved on opening.
 * "Valid" writes the draft to the option file, after a restart notice when one is needed.
 */
#include "GameModeController/gmoOptionsScreen.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "Core/krINI.h"
#include "Core/krIniEditable.h"
#include "Core/krLogChannelManager.h"
#include "Core/krMem.h"
#include "Core/krPath.h"
#include "FrameworkBase/wdLogChannels.h"
#include "GameModeController/gmoGameModeController.h"
#include "GameModeController/gmoInterfacePanel.h"
#include "GameModeController/gmoMainScreenModule.h"
#include "GeneralController/genGeneralController.h"
#include "GeneralController/genModuleOptionGraph.h"
#include "GeneralController/genModuleSound.h"
#include "Graph3D/LowLevel/kgDeviceInfo.h"
#include "Graph3D/LowLevel/kgEngineDx.h"
#include "OverlayWidget/Objects/koWidgetButton.h"
#include "OverlayWidget/Objects/koWidgetComboBox.h"
#include "OverlayWidget/Objects/koWidgetListBox.h"
#include "OverlayWidget/Objects/koWidgetScrollBar.h"
#include "OverlayWidget/koWidgetManager.h"
#include "OverlayWidgetController/ovwMenuScenes.h"
#include "OverlayWidgetController/ovwOverlayWidgetController.h"

namespace {

// The smallest mode offered, and also the fallback resolution when the option file names none.
constexpr u32 kMinimumWidth = 800;
constexpr u32 kMinimumHeight = 600;
constexpr f64 kAspect = 0.75;
constexpr const char* kOptionFile = genModuleOptionGraph::kOptionFile;

// The main menu's parts that the options screen covers; its scene stays.
constexpr const char* kMenuParts[] = {"MAINSCREEN_TITLE", "MAINSCREEN_BACK_BUTTONS", "MAINSCREEN_VERSION"};
// The order must follow Switch: the index here becomes the column of m_rows that RowButton later
// reads with a Switch value.
constexpr const char* kSwitchSuffixes[gmoOptionsScreen::kSwitchCount] = {"_LOW", "_MEDIUM", "_HIGH"};
// The index becomes the button's user id, which PresetOfButton compares with the PresetButton
// values, so the two orders must agree.
constexpr const char* kPresetNames[gmoOptionsScreen::kPresetCount] = {
    "OPTIONSSCREEN_DEFAULTSETTINGS_LOW", "OPTIONSSCREEN_DEFAULTSETTINGS_MEDIUM", "OPTIONSSCREEN_DEFAULTSETTINGS_HIGH",
    "OPTIONSSCREEN_DEFAULTSETTINGS_CUSTOM"};
// In the order of Volume, since the index is handed to GetVolume and SetVolume.
constexpr const char* kSliderNames[gmoOptionsScreen::kVolumeCount] = {"OPTIONSSCREEN_VOLUME_GAME_HSCROLL",
                                                                      "OPTIONSSCREEN_VOLUME_MUSIC_HSCROLL",
                                                                      "OPTIONSSCREEN_VOLUME_INTERFACE_HSCROLL"};

// The sound module's volume behind each slider.
i32 GetVolume(const genModuleSound& sound, u32 volume) {
  switch (volume) {
    case gmoOptionsScreen::kGameVolume:
      return sound.Get3DVolume();
    case gmoOptionsScreen::kMusicVolume:
      return sound.GetMusicVolume();
    default:
      return sound.GetInterfaceVolume();
  }
}
// Must pair every slider with the same volume as GetVolume. m_vProcess compares through one and
// writes through the other, so a mismatch would look like a change on every pass.
void SetVolume(genModuleSound& sound, u32 volume, i32 value) {
  switch (volume) {
    case gmoOptionsScreen::kGameVolume:
      sound.Set3DVolume(value);
      break;
    case gmoOptionsScreen::kMusicVolume:
      sound.SetMusicVolume(value);
      break;
    default:
      sound.SetInterfaceVolume(value);
      break;
  }
}

// The setting a row edits: rows 0 to 9 the first ten, the shadows' row the
// eleventh; the unused row none.
i32 genQualitySettings::*SettingOfRow(u32 row) {
  // The result is a pointer to member, not a value, so the same row can be read or written in
  // whichever genQualitySettings object the caller holds.
  const auto& settings = genQualitySettings::Settings();
  if (row < gmoOptionsScreen::kUnusedRow) return settings[row].field;
  if (row == gmoOptionsScreen::kShadowRow) return settings[genQualitySettings::kSettingCount - 1].field;
  return nullptr;
}

// The preset a preset button chooses, by its user id.
i32 PresetOfButton(i32 userId) {
  // The custom button, like any unknown id, gives kOther, which SF_ApplySettings takes as "leave
  // the rows alone".
  switch (userId) {
    case gmoOptionsScreen::kPresetLow:
      return genQualitySettings::kLow;
    case gmoOptionsScreen::kPresetMedium:
      return genQualitySettings::kMedium;
    case gmoOptionsScreen::kPresetHigh:
      return genQualitySettings::kHigh;
    default:
      return genQualitySettings::kOther;
  }
}

// The reverse of PresetOfButton, with every value that is not a real preset shown as custom.
gmoOptionsScreen::PresetButton ButtonOfPreset(i32 preset) {
  switch (preset) {
    case genQualitySettings::kLow:
      return gmoOptionsScreen::kPresetLow;
    case genQualitySettings::kMedium:
      return gmoOptionsScreen::kPresetMedium;
    case genQualitySettings::kHigh:
      return gmoOptionsScreen::kPresetHigh;
    default:
      return gmoOptionsScreen::kPresetCustom;
  }
}

// The screen keeps widget ids, not pointers, and looks the widget up at each use. No manager or an
// id of kNoWidget gives null, which the callers treat as "skip this widget".
koWidget* WidgetOf(i32 id) {
  koWidgetManager* manager = koWidgetManager::GetInstance();
  return manager && id != gmoOptionsScreen::kNoWidget ? manager->GetWidget(id) : nullptr;
}

// A widget that was not found is stored as kNoWidget, which WidgetOf turns back into null, so a
// layout may lack some widgets.
i32 IdOf(const koWidget* widget) { return widget ? widget->GetId() : gmoOptionsScreen::kNoWidget; }

bool IsDown(const koWidgetButton* button) { return button && button->GetState() == koWidgetButton::kDown; }

// The screen the start-up made, until a controller adopts it; freed at exit
// when none did.
struct StartScreenDeleter {
  // The screen comes from KR_NEW and must go back through KR_DELETE, not through the plain delete
  // that unique_ptr uses by default.
  void operator()(gmoOptionsScreen* screen) const { KR_DELETE(screen); }
};
std::unique_ptr<gmoOptionsScreen, StartScreenDeleter>& StartScreen() {
  static std::unique_ptr<gmoOptionsScreen, StartScreenDeleter> screen;
  return screen;
}

}  // namespace

gmoOptionsScreen::gmoOptionsScreen(wdControllerBase* controller)
    : gmoScreenModule(controller), krProcessInstance(this) {
  // At start-up the resolution list is built before the widgets, and FillResolutionBox runs then
  // too. With no ids yet, the lookups must give null.
  for (auto& row : m_rows) row.fill(kNoWidget);
  m_presets.fill(kNoWidget);
  m_sliders.fill(kNoWidget);
}

gmoOptionsScreen::~gmoOptionsScreen() = default;

// ---- the widgets ------------------------------------------------------------------------

koWidgetButton* gmoOptionsScreen::RowButton(u32 row, Switch which) const {
  // The row is range-checked but the switch is not. The type is tested before the cast because the
  // id alone does not prove that the widget is a button.
  koWidget* widget = row < kRowCount ? WidgetOf(m_rows[row][which]) : nullptr;
  return widget && widget->GetType() == koTYPE_BUTTON ? static_cast<koWidgetButton*>(widget) : nullptr;
}

koWidgetButton* gmoOptionsScreen::Preset(PresetButton which) const {
  koWidget* widget = WidgetOf(m_presets[which]);
  return widget && widget->GetType() == koTYPE_BUTTON ? static_cast<koWidgetButton*>(widget) : nullptr;
}

koWidgetScrollBar* gmoOptionsScreen::Slider(Volume which) const {
  koWidget* widget = WidgetOf(m_sliders[which]);
  const bool bar = widget && (widget->GetType() == koTYPE_HSCROLL || widget->GetType() == koTYPE_VSCROLL);
  return bar ? static_cast<koWidgetScrollBar*>(widget) : nullptr;
}

koWidgetComboBox* gmoOptionsScreen::ResolutionBox() const {
  koWidget* widget = WidgetOf(m_resolutionBox);
  return widget && widget->GetType() == koTYPE_COMBO ? static_cast<koWidgetComboBox*>(widget) : nullptr;
}

bool gmoOptionsScreen::BuildWidgets() {
  BindRoot(kRootWidget);
  BindButton("OPTIONSSCREEN_BACK", OnOptionsBack);
  BindButton("OPTIONSSCREEN_VALID", OnOptionsValid);
  char title[48];
  for (u32 row = 0; row < kRowCount; ++row) {
    for (u32 which = 0; which < kSwitchCount; ++which) {
      // Rows count from 0 but the widget names from 1: row 0 with "_LOW" is
      // "OPTIONSSCREEN_TITLE1_LOW". Even a ten-digit number with "_MEDIUM" needs only 37 of the 48
      // characters.
      std::snprintf(title, sizeof title, "OPTIONSSCREEN_TITLE%u%s", row + 1, kSwitchSuffixes[which]);
      // All switches share one handler, which finds the pressed row by searching these ids.
      m_rows[row][which] = IdOf(BindButton(title, OnSettingRowButton));
    }
  }
  for (u32 preset = 0; preset < kPresetCount; ++preset) {
    koWidget* button = BindButton(kPresetNames[preset], OnPresetButton);
    if (button) button->SetUserId(static_cast<i32>(preset));
    m_presets[preset] = IdOf(button);
  }
  for (u32 volume = 0; volume < kVolumeCount; ++volume) m_sliders[volume] = IdOf(FindNamedWidget(kSliderNames[volume]));
  m_resolutionBox = IdOf(FindNamedWidget("OPTIONSSCREEN_COMBOBOX_RESOLUTION"));
  // The list may have been built at start-up, when there was no box to fill, so it is filled again
  // now that m_resolutionBox is known.
  FillResolutionBox();
  m_restartBox = IdOf(FindNamedWidget(kRestartBox));
  BindButton("BOX_OPTIONSSCREEN_PAUSE_CLOSE_BUTTON", OnRestartBoxClose);
  if (koWidgetListBox* text = koWidgetListBox::From(FindNamedWidget("BOX_OPTIONSSCREEN_PAUSE_TEXTLISTBOX")))
    text->AddText(gmoInterfacePanel::Localised("TEXT_SCREENOPTION_RESTARTGAME"), 0);
  return true;
}

// Lines go in with the order of m_resolutions, because ChosenResolution uses the selected line
// directly as an index into it.
void gmoOptionsScreen::FillResolutionBox() const {
  koWidgetComboBox* box = ResolutionBox();
  koWidgetListBox* list = box ? box->GetList() : nullptr;
  if (!list) return;
  list->ClearLines();
  char text[48];
  for (const gmoResolution& resolution : m_resolutions) {
    koWidgetListBoxLine* line = list->AddLine(0);
    // Stops instead of skipping: a missing line in the middle would shift the later ones against
    // their resolutions.
    if (!line) break;
    std::snprintf(text, sizeof text, "%d x %d x %d", resolution.m_width, resolution.m_height, resolution.m_depth);
    line->SetCellText(0, StringToUnicode(krString(text)));
  }
}

void gmoOptionsScreen::Show() {
  gmoScreenModule::Show();
  // The main menu's root is shown with its own parts hidden, and Hide puts those parts back so
  // that the menu is complete the next time it appears.
  for (const char* part : kMenuParts) ShowNamedWidget(part, false);
  ShowNamedWidget(gmoMainScreenModule::kRootWidget, true);
  if (ovwMenuScenes* scenes = GetCurrentMenuScenes()) scenes->LoadMainScreenScene();
  // Comes last and brings the widgets in line with the settings in use, so nothing from an earlier
  // visit stays on screen.
  SF_OptionPutEnable();
}

void gmoOptionsScreen::Hide() {
  ShowNamedWidget(gmoMainScreenModule::kRootWidget, false);
  for (const char* part : kMenuParts) ShowNamedWidget(part, true);
  gmoScreenModule::Hide();
  if (ovwMenuScenes* scenes = GetCurrentMenuScenes()) scenes->UnloadMainScreenScene();
}

// ---- the settings -----------------------------------------------------------------------

void gmoOptionsScreen::ReleaseRow(u32 row) const {
  for (u32 which = 0; which < kSwitchCount; ++which)
    if (koWidgetButton* button = RowButton(row, static_cast<Switch>(which))) button->SetState(koWidgetButton::kUp);
}

// HIGH for level 0, MEDIUM for 1, LOW for any other.
void gmoOptionsScreen::PressRowFor(u32 row, i32 level) const {
  const Switch which = level == genQualitySettings::kHigh     ? kHighSwitch
                       : level == genQualitySettings::kMedium ? kMediumSwitch
                                                              : kLowSwitch;
  if (koWidgetButton* button = RowButton(row, which)) button->SetState(koWidgetButton::kDown);
}

// Restarts the draft from the settings in use, which drops whatever an earlier visit changed
// without saving. Without the graphics module the draft keeps its last values.
void gmoOptionsScreen::SF_OptionPutEnable() {
  if (const genModuleOptionGraph* graph = genGeneralController::GetModuleOptionGraph())
    m_settings = graph->QualitySettings;
  for (u32 row = 0; row < kRowCount; ++row) {
    i32 genQualitySettings::*field = SettingOfRow(row);
    if (!field) continue;
    ReleaseRow(row);
    PressRowFor(row, m_settings.*field);
  }
  SF_FindCurrentSettings();
  if (koWidgetComboBox* box = ResolutionBox()) box->Select(m_currentResolution);
  // These are the volumes OnOptionsBack restores, so they must be read before the player can move
  // a slider.
  if (const genModuleSound* sound = genGeneralController::GetModuleSound())
    for (u32 volume = 0; volume < kVolumeCount; ++volume) m_openingVolumes[volume] = GetVolume(*sound, volume);
  for (u32 volume = 0; volume < kVolumeCount; ++volume)
    if (koWidgetScrollBar* slider = Slider(static_cast<Volume>(volume)))
      slider->SetPosition(m_openingVolumes[volume], kVolumeRange);
  // Set only once the sliders match the sound module. m_vProcess writes slider positions into that
  // module, and an earlier start could send it old ones.
  m_bActive = 1;
}

// Releases all preset buttons and presses the one for GFXQUALITY, so exactly that choice shows.
void gmoOptionsScreen::SF_RefreshSettingsButton() {
  for (u32 preset = 0; preset < kPresetCount; ++preset)
    if (koWidgetButton* button = Preset(static_cast<PresetButton>(preset))) button->SetState(koWidgetButton::kUp);
  if (koWidgetButton* button = Preset(ButtonOfPreset(m_settings.GFXQUALITY))) button->SetState(koWidgetButton::kDown);
}

// Takes the row's value from the buttons' states, so the caller must have pressed the right switch
// first. With no switch down the value is kDefault.
void gmoOptionsScreen::SF_OnChangeSettings(u32 row, bool switchToCustom) {
  if (row >= kRowCount) return;
  i32 value = genQualitySettings::kDefault;
  // The shadows are on or off: HIGH means on, and anything else is stored as kDefault.
  if (row == kShadowRow) {
    value = IsDown(RowButton(row, kHighSwitch)) ? genQualitySettings::kHigh : genQualitySettings::kDefault;
  } else if (IsDown(RowButton(row, kHighSwitch))) {
    value = genQualitySettings::kHigh;
  } else if (IsDown(RowButton(row, kMediumSwitch))) {
    value = genQualitySettings::kMedium;
  } else if (IsDown(RowButton(row, kLowSwitch))) {
    value = genQualitySettings::kLow;
  }
  if (i32 genQualitySettings::*field = SettingOfRow(row)) m_settings.*field = value;
  // For the comparison with the preset, kDefault counts as LOW. Shadows turned off under the LOW
  // preset therefore still match it, while under HIGH they make the preset custom.
  const i32 level = value == genQualitySettings::kDefault ? genQualitySettings::kLow : value;
  // A row set to MEDIUM under the HIGH preset turns the preset to kOther and presses the custom
  // button. The change goes one way: setting the row back does not restore HIGH, which takes a
  // press on the preset button.
  if (switchToCustom && m_settings.GFXQUALITY != genQualitySettings::kOther && level != m_settings.GFXQUALITY) {
    m_settings.GFXQUALITY = genQualitySettings::kOther;
    SF_RefreshSettingsButton();
  }
}

// Custom returns early, so the rows keep the player's values and only the preset button changes.
void gmoOptionsScreen::SF_ApplySettings() {
  SF_RefreshSettingsButton();
  const i32 preset = m_settings.GFXQUALITY;
  if (preset == genQualitySettings::kOther) return;
  for (u32 row = 0; row < kRowCount; ++row) {
    ReleaseRow(row);
    // The MEDIUM preset has shadows on, and their row knows only HIGH as on. So MEDIUM gives
    // kMedium to the ordinary rows and kHigh to the shadows, while LOW leaves the shadows at
    // kDefault.
    const bool shadowsOn = row == kShadowRow && preset == genQualitySettings::kMedium;
    PressRowFor(row, shadowsOn ? genQualitySettings::kHigh : preset);
    // Reads back the switch just pressed and stores it. The false matters: under MEDIUM the
    // shadows' kHigh differs from the preset and would otherwise turn it to custom.
    SF_OnChangeSettings(row, false);
  }
}

// One handler for all rows: it searches m_rows for the widget's id, raises that row, presses the
// clicked switch and then has the row read. The press must come before the read, as the value is
// taken from the button states.
bool gmoOptionsScreen::OnSettingRowButton(koWidget* widget, i32, const koMouseState*) {
  gmoOptionsScreen* screen = GetInstance();
  if (!screen || !widget) return true;
  for (u32 row = 0; row < kRowCount; ++row) {
    const auto& ids = screen->m_rows[row];
    if (std::find(ids.begin(), ids.end(), widget->GetId()) == ids.end()) continue;
    screen->ReleaseRow(row);
    if (widget->GetType() == koTYPE_BUTTON) static_cast<koWidgetButton*>(widget)->SetState(koWidgetButton::kDown);
    screen->SF_OnChangeSettings(row, true);
    break;
  }
  return true;
}

bool gmoOptionsScreen::OnPresetButton(koWidget* widget, i32, const koMouseState*) {
  gmoOptionsScreen* screen = GetInstance();
  if (!screen || !widget) return true;
  // The preset must be stored first, because SF_ApplySettings works from GFXQUALITY and not from
  // the button.
  screen->m_settings.GFXQUALITY = PresetOfButton(widget->GetUserId());
  screen->SF_ApplySettings();
  return true;
}

// ---- the volumes ------------------------------------------------------------------------

void gmoOptionsScreen::ShowVolumes() const {
  const genModuleSound* sound = genGeneralController::GetModuleSound();
  if (!sound) return;
  for (u32 volume = 0; volume < kVolumeCount; ++volume)
    if (koWidgetScrollBar* slider = Slider(static_cast<Volume>(volume)))
      slider->SetPosition(GetVolume(*sound, volume), kVolumeRange);
}

// Polls the sliders instead of waiting for an event: a position that differs from the module's
// volume is written to it at once, so the player hears the change while dragging.
void gmoOptionsScreen::m_vProcess() {
  if (!m_bActive) return;
  genModuleSound* sound = genGeneralController::GetModuleSound();
  if (!sound) return;
  bool changed = false;
  for (u32 volume = 0; volume < kVolumeCount; ++volume) {
    const koWidgetScrollBar* slider = Slider(static_cast<Volume>(volume));
    if (!slider || slider->GetPosition() == GetVolume(*sound, volume)) continue;
    SetVolume(*sound, volume, slider->GetPosition());
    changed = true;
  }
  // If the module keeps another value than the one written, the slider has to move to it;
  // otherwise the same difference would be found and written again on each pass.
  if (changed) ShowVolumes();
}

// ---- leaving ----------------------------------------------------------------------------

bool gmoOptionsScreen::OnOptionsBack(koWidget*, i32, const koMouseState*) {
  gmoOptionsScreen* screen = GetInstance();
  if (!screen) return true;
  // Volumes were already applied while the sliders moved, so they are put back here. The quality
  // draft needs no undoing, since it has not been written anywhere and the next showing replaces
  // it.
  if (genModuleSound* sound = genGeneralController::GetModuleSound())
    for (u32 volume = 0; volume < kVolumeCount; ++volume) SetVolume(*sound, volume, screen->m_openingVolumes[volume]);
  screen->Leave();
  return true;
}

// Falls back to the current resolution when there is no box or no valid selection. That one can
// itself be kNoResolution, so callers must test before using the result as an index.
i32 gmoOptionsScreen::ChosenResolution() const {
  const koWidgetComboBox* box = ResolutionBox();
  const koWidgetListBox* list = box ? box->GetList() : nullptr;
  const i32 line = list ? list->GetSelectedLine() : kNoResolution;
  return line >= 0 && line < static_cast<i32>(m_resolutions.size()) ? line : m_currentResolution;
}

// The quality settings differ from those in use, or the resolution does;
// the preset alone needs no new start.
bool gmoOptionsScreen::NeedsRestart() const {
  const genModuleOptionGraph* graph = genGeneralController::GetModuleOptionGraph();
  // Without the graphics module the draft is compared with default-made settings.
  const genQualitySettings inUse = graph ? graph->QualitySettings : genQualitySettings();
  for (const genQualitySettings::Setting& setting : genQualitySettings::Settings())
    if (m_settings.*setting.field != inUse.*setting.field) return true;
  return ChosenResolution() != m_currentResolution;
}

// Enabled and shown together, so that a hidden box is also disabled.
void gmoOptionsScreen::ShowRestartBox(bool show) const {
  koWidget* box = WidgetOf(m_restartBox);
  if (!box) return;
  box->SetEnable(show);
  box->Show(show);
}

bool gmoOptionsScreen::OnOptionsValid(koWidget*, i32, const koMouseState*) {
  gmoOptionsScreen* screen = GetInstance();
  if (!screen) return true;
  // With the notice up, saving waits for OnRestartBoxClose. If the layout has no such box, the
  // settings are saved right away, since no close button would ever finish the job.
  if (screen->NeedsRestart() && WidgetOf(screen->m_restartBox)) {
    // The options widgets are hidden while the notice is up, but the state is left only after the
    // save.
    ShowNamedWidget(kRootWidget, false);
    screen->ShowRestartBox(true);
  } else {
    screen->SaveAndLeave();
  }
  return true;
}

bool gmoOptionsScreen::OnRestartBoxClose(koWidget*, i32, const koMouseState*) {
  gmoOptionsScreen* screen = GetInstance();
  if (!screen) return true;
  screen->ShowRestartBox(false);
  screen->SaveAndLeave();
  return true;
}

// A read-only option file is the user's protection: it is left as it is
// and the settings are not saved.
void gmoOptionsScreen::SaveAndLeave() {
  krString path;
  ResolvePath(path, krString(kOptionFile));
  krIniEditable ini;
  if (!ini.Load(path.GetText())) {
    KR_LOG(wdLOG_EDITOR_WARNING, "[gmoOptionsScreen] \"%s\" cannot be read: the settings are not saved", kOptionFile);
  } else if (!IsFileWritable(path)) {
    KR_LOG(wdLOG_EDITOR_WARNING, "[gmoOptionsScreen] \"%s\" is read-only: the settings are not saved", kOptionFile);
  } else {
    for (const genQualitySettings::Setting& setting : genQualitySettings::Settings()) {
      // The setting is stored as a single letter, and the second character ends the string that
      // SetText is given.
      const char text[2] = {genQualitySettings::QualityLetter(m_settings.*setting.field), 0};
      ini.SetText(genQualitySettings::kSettingsSection, setting.key, text);
    }
    const i32 chosen = ChosenResolution();
    // With no resolution known, the file's ResolutionX and ResolutionY stay untouched and the
    // quality settings are still saved.
    if (chosen != kNoResolution) {
      ini.SetInt(genQualitySettings::kSettingsSection, "ResolutionX", m_resolutions[chosen].m_width);
      ini.SetInt(genQualitySettings::kSettingsSection, "ResolutionY", m_resolutions[chosen].m_height);
    }
    const char preset[2] = {genQualitySettings::QualityLetter(m_settings.GFXQUALITY), 0};
    ini.SetText(genQualitySettings::kPresetSection, genQualitySettings::kPresetKey, preset);
    if (!ini.Save())
      KR_LOG(wdLOG_EDITOR_WARNING, "[gmoOptionsScreen] \"%s\" could not be written: the settings are not saved",
             kOptionFile);
  }
  // Reached in every case, so a file that cannot be read or written does not keep the player on
  // this screen.
  Leave();
}

void gmoOptionsScreen::Leave() {
  // Stops m_vProcess from carrying slider positions to the sound module once the screen is left,
  // which would undo the volumes that "back" restored if they differ.
  m_bActive = 0;
  RequestState(gmoSCREEN_STATE_MAIN_MENU);
}

// ---- the start-up -----------------------------------------------------------------------

bool gmoOptionsScreen::IsOfferedMode(u32 width, u32 height, D3DFORMAT format) {
  switch (format) {
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
    case D3DFMT_X4R4G4B4:
      return false;
    default:
      break;
  }
  return width >= kMinimumWidth && height >= kMinimumHeight && static_cast<f64>(height) == width * kAspect;
}

// All three numbers must match; the result is an index into m_resolutions, or kNoResolution.
i32 gmoOptionsScreen::FindResolution(i32 width, i32 height, i32 depth) const {
  const auto found = std::find(m_resolutions.begin(), m_resolutions.end(), gmoResolution{width, height, depth});
  return found == m_resolutions.end() ? kNoResolution : static_cast<i32>(found - m_resolutions.begin());
}

// A null argument just asks whether there is a current resolution. On false the caller's value is
// left as it was.
bool gmoOptionsScreen::GetCurrentResolution(gmoResolution* resolution) const {
  if (m_currentResolution < 0 || m_currentResolution >= static_cast<i32>(m_resolutions.size())) return false;
  if (resolution) *resolution = m_resolutions[m_currentResolution];
  return true;
}

void gmoOptionsScreen::BuildResolutionList() {
  m_resolutions.clear();
  const kgDeviceTypeInfo* device = g_pEngine ? g_pEngine->GetChosenDevice() : nullptr;
  // The count is clamped to the size of the mode array before it is used as a loop bound; no
  // engine or device gives an empty list.
  const i32 count = device ? std::clamp(device->m_modeCount, 0, kgDeviceTypeInfo::kMaxModes) : 0;
  for (i32 i = 0; i < count; ++i) {
    const kgModeInfo& mode = device->m_modes[i];
    if (!IsOfferedMode(mode.m_width, mode.m_height, mode.m_format)) continue;
    // The depth is fixed to kDepth whatever the mode's format, so modes that differ only in format
    // or refresh rate become equal, and the search below keeps just one of them.
    const gmoResolution resolution{static_cast<i32>(mode.m_width), static_cast<i32>(mode.m_height), kDepth};
    if (FindResolution(resolution.m_width, resolution.m_height, kDepth) == kNoResolution)
      m_resolutions.push_back(resolution);
  }
  // 800 x 600 is the first choice if the device offers it, and kNoResolution otherwise. The option
  // file may then replace it, so this must come before ReadStartResolution.
  m_currentResolution = FindResolution(kMinimumWidth, kMinimumHeight, kDepth);
  krINI ini;
  if (ini.Load(kOptionFile, false, true)) ReadStartResolution(ini);
  FillResolutionBox();
}

// Missing keys read as 800 x 600. A size that is not in the list changes nothing: with 1280 x 1024
// in the file, the choice made by BuildResolutionList stays and a warning is logged.
void gmoOptionsScreen::ReadStartResolution(krINI& ini) {
  const i32 width = ini.GetInt(genQualitySettings::kSettingsSection, "ResolutionX", kMinimumWidth);
  const i32 height = ini.GetInt(genQualitySettings::kSettingsSection, "ResolutionY", kMinimumHeight);
  const i32 found = FindResolution(width, height, kDepth);
  if (found != kNoResolution)
    m_currentResolution = found;
  else
    KR_LOG(wdLOG_EDITOR_WARNING, "[gmoOptionsScreen] the resolution %d x %d of \"%s\" is not offered", width, height,
           kOptionFile);
}

// Needs the engine's device to be chosen already, because the list comes from its modes. Returns
// false when no resolution could be settled, and then width and height are not written; either
// pointer may be null.
bool gmoOptionsScreen::ChooseStartMode(u32* width, u32* height) {
  gmoOptionsScreen* screen = GetInstance();
  if (!screen) {
    // Made without a controller and held by StartScreen, so that Adopt can find this same screen,
    // with its list, through GetInstance.
    StartScreen().reset(KR_NEW(krMEMCAT_DEFAULT, gmoOptionsScreen, nullptr));
    screen = StartScreen().get();
  }
  if (!screen) return false;
  screen->BuildResolutionList();
  gmoResolution resolution;
  if (!screen->GetCurrentResolution(&resolution)) return false;
  if (width) *width = static_cast<u32>(resolution.m_width);
  if (height) *height = static_cast<u32>(resolution.m_height);
  return true;
}

// Takes over the start-up's screen if there is one, so the list and current resolution chosen then
// are kept.
gmoOptionsScreen* gmoOptionsScreen::Adopt(wdControllerBase* controller) {
  gmoOptionsScreen* screen = GetInstance();
  // Gives up ownership without deleting; otherwise the static holder would free the screen a
  // second time at exit.
  if (screen && screen == StartScreen().get()) StartScreen().release();
  if (!screen) {
    // Made without the start-up: its list is built now.
    screen = KR_NEW(krMEMCAT_DEFAULT, gmoOptionsScreen, controller);
    if (screen) screen->BuildResolutionList();
  }
  // Runs for a new screen as well as for the one made at start-up, which had a null controller
  // until now.
  if (screen) screen->AdoptBy(controller);
  return screen;
}
