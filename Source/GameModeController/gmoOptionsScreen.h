// The options screen ("OPTIONSSCREEN"): eleven graphic quality settings on
// twelve rows of LOW, MEDIUM and HIGH switches, the presets LOW, MEDIUM,
// HIGH and CUSTOM, the screen resolution and three sound volumes. The
// volumes change at once and BACK gives them back; VALID writes the quality
// settings and the resolution to "Data/Config/GraphicOption.ini" for the
// next start, after a box that says so when they changed.
//
// The start-up makes the screen before the world exists, has it list the
// display modes it offers and starts at the one the option file names; the
// game-mode controller then adopts the same screen as one of its modules.
#pragma once

#include <array>
#include <vector>

#include "Core/krProcessInstance.h"
#include "Core/krTypes.h"
#include "D3D9/plD3D9Types.h"
#include "GameModeController/gmoScreenModule.h"
#include "GeneralController/genQualitySettings.h"

class koWidgetButton;
class krINI;
class koWidgetComboBox;
class koWidgetScrollBar;
struct kgModeInfo;

// One offered screen resolution: width, height and colour depth.
struct gmoResolution {
  i32 m_width = 0;
  i32 m_height = 0;
  i32 m_depth = 0;
  bool operator==(const gmoResolution&) const = default;
};

class gmoOptionsScreen : public gmoScreenModule, public krProcessInstance<gmoOptionsScreen> {
 public:
  static constexpr const char* kRootWidget = "OPTIONSSCREEN";
  static constexpr const char* kRestartBox = "BOX_OPTIONSSCREEN_PAUSE_BLACK";
  static constexpr u32 kRowCount = 12;
  // The row whose buttons only take part in the presets, and the shadows'.
  static constexpr u32 kUnusedRow = 10;
  static constexpr u32 kShadowRow = 11;
  enum Switch : u32 { kLowSwitch, kMediumSwitch, kHighSwitch, kSwitchCount };
  enum PresetButton : u32 { kPresetLow, kPresetMedium, kPresetHigh, kPresetCustom, kPresetCount };
  enum Volume : u32 { kGameVolume, kMusicVolume, kInterfaceVolume, kVolumeCount };
  // The sliders' positions run from 0 to 100, the sound module's volumes.
  static constexpr i32 kVolumeRange = 101;
  static constexpr i32 kFullVolume = 100;
  static constexpr i32 kDepth = 32;
  static constexpr i32 kNoResolution = -1;
  static constexpr i32 kNoWidget = -1;

  // The start-up makes it without a controller; the game-mode controller
  // adopts it.
  explicit gmoOptionsScreen(wdControllerBase* controller);
  ~gmoOptionsScreen() override;

  void m_vIgnite(const char* name) override { IgniteHidden(name); }
  // While the screen is open, a slider moved sets its volume at once.
  void m_vProcess() override;
  const char* GetName() const override { return "gmoOptionsScreen"; }
  // Shows the main menu's title, buttons and version again, hides the menu
  // and its scene.
  void Hide() override;
  // Shows the main menu's scene alone behind the screen, then the current
  // settings and volumes.
  void Show() override;
  bool BuildWidgets() override;

  // The display modes of the engine's adapter that the screen offers, each
  // resolution once in the engine's order, and the one in use: the option
  // file's, else 800 x 600 x 32, else none.
  void BuildResolutionList();
  // The option file's resolution ("ResolutionX", "ResolutionY") becomes the
  // one in use when it is offered; another is said and changes nothing.
  void ReadStartResolution(krINI& ini);
  // A mode is offered from 800 x 600, at 4:3 exactly, in a format of more
  // than 16 bits.
  static bool IsOfferedMode(u32 width, u32 height, D3DFORMAT format);
  // False when no offered resolution is in use.
  bool GetCurrentResolution(gmoResolution* resolution) const;
  // The first listed entry, kNoResolution when absent.
  i32 FindResolution(i32 width, i32 height, i32 depth) const;
  const std::vector<gmoResolution>& GetResolutions() const { return m_resolutions; }
  i32 GetCurrentResolutionIndex() const { return m_currentResolution; }

  // The screen's edited copy of the quality settings.
  const genQualitySettings& GetSettings() const { return m_settings; }
  bool IsActive() const { return m_bActive != 0; }

  // The graphic options module's settings and the sound module's volumes
  // shown; the screen follows the sliders from now on.
  void SF_OptionPutEnable();
  void SF_FindCurrentSettings() { SF_RefreshSettingsButton(); }
  // The current preset's button down, the others up.
  void SF_RefreshSettingsButton();
  // The row's setting from its buttons; a value that leaves the preset
  // turns it to custom when asked.
  void SF_OnChangeSettings(u32 row, bool switchToCustom);
  // Every row set to the preset (the shadows on under MEDIUM); nothing
  // changes under the custom preset.
  void SF_ApplySettings();

  // The start-up's step: makes the process-wide options screen once,
  // builds its list and answers its current resolution; false (the
  // request stays) when none is in use.
  static bool ChooseStartMode(u32* width, u32* height);
  // Null before the start-up or the game-mode controller made it.
  // The game-mode controller takes the start-up's screen (or a new one when
  // the start-up made none) as its own, to free with its modules.
  static gmoOptionsScreen* Adopt(wdControllerBase* controller);

 private:
  static bool OnOptionsBack(koWidget*, i32, const koMouseState*);
  static bool OnOptionsValid(koWidget*, i32, const koMouseState*);
  static bool OnSettingRowButton(koWidget* widget, i32, const koMouseState*);
  static bool OnPresetButton(koWidget* widget, i32, const koMouseState*);
  static bool OnRestartBoxClose(koWidget*, i32, const koMouseState*);

  koWidgetButton* RowButton(u32 row, Switch which) const;
  koWidgetButton* Preset(PresetButton which) const;
  koWidgetScrollBar* Slider(Volume which) const;
  koWidgetComboBox* ResolutionBox() const;
  void ReleaseRow(u32 row) const;
  void PressRowFor(u32 row, i32 level) const;
  void FillResolutionBox() const;
  void ShowVolumes() const;
  // The combo box's line, else the resolution in use.
  i32 ChosenResolution() const;
  bool NeedsRestart() const;
  void ShowRestartBox(bool show) const;
  void SaveAndLeave();
  void Leave();

  // Widget ids, kNoWidget where the definitions lack one.
  std::array<std::array<i32, kSwitchCount>, kRowCount> m_rows;
  std::array<i32, kPresetCount> m_presets;
  genQualitySettings m_settings;
  std::vector<gmoResolution> m_resolutions;
  i32 m_currentResolution = kNoResolution;
  std::array<i32, kVolumeCount> m_sliders;
  i32 m_resolutionBox = kNoWidget;
  i32 m_restartBox = kNoWidget;
  u8 m_bActive = 0;
  // In-game (3D), music and interface, as the screen found them.
  std::array<i32, kVolumeCount> m_openingVolumes{kFullVolume, kFullVolume, kFullVolume};
};
