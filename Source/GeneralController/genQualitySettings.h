// The quality levels of the graphic options, as the option file stores them
// by letter: 0 high ("h"), 1 medium ("m"), 2 low ("l"), 3 "d", 4 any other
// text (the options screen's custom preset "c" reads back as 4).
#pragma once

#include <array>

#include "Core/krTypes.h"

class krINI;

class genQualitySettings {
 public:
  enum Level : i32 { kHigh = 0, kMedium = 1, kLow = 2, kDefault = 3, kOther = 4 };

  virtual ~genQualitySettings() = default;

  // The key's letter, looked for anywhere in its text in the order h, m, l,
  // d ("default" holds an "l", so it reads as low); a missing key reads "d".
  static i32 ReadQualityLetter(krINI& ini, const char* section, const char* key);
  // The letter a level is written as: "h", "m", "l", "c" for the custom
  // preset, "d" for any other value.
  static char QualityLetter(i32 level);
  // [SETTINGS] Geometry ... TreeTexture, Shadow and [GFX] GFXQUALITY.
  void SF_GenQualityReadIni(krINI& ini);

  // The eleven settings of section "SETTINGS", in the file's order: the
  // key and the field that holds it.
  struct Setting {
    const char* key;
    i32 genQualitySettings::*field;
  };
  static constexpr u32 kSettingCount = 11;
  static const std::array<Setting, kSettingCount>& Settings();
  static constexpr const char* kSettingsSection = "SETTINGS";
  static constexpr const char* kPresetSection = "GFX";
  static constexpr const char* kPresetKey = "GFXQUALITY";

  i32 Geometry = kDefault;
  i32 LOD = kDefault;
  i32 Texture = kDefault;
  i32 SkyBox = kDefault;
  i32 LandscapeGeometry = kDefault;
  i32 LandscapeTexture = kDefault;
  i32 Water = kDefault;
  i32 TreeGeometry = kDefault;
  i32 TreeLOD = kDefault;
  i32 TreeTexture = kDefault;
  i32 Reserved = 0;
  i32 Shadow = kDefault;
  i32 GFXQUALITY = kDefault;
};
