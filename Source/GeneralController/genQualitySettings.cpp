/*
 * Maps the letters in the option file to numeric quality levels and back. Reading walks a table of
 * keys and member pointers, so one loop fills the settings section; the preset is read separately
 * from its own section.
 */
#include "GeneralController/genQualitySettings.h"

#include <cstring>

#include "Core/krINI.h"

i32 genQualitySettings::ReadQualityLetter(krINI& ini, const char* section, const char* key) {
  ini.GetString(section, key, "d");
  const char* text = ini.GetCurrentValue().GetText();
  // Each letter sits at the index of its Level, so the index that matches is the result. "medium"
  // has no h but has an m, giving 1. The search is case-sensitive: "LOW" matches nothing and gives
  // kOther.
  static constexpr char kLetters[] = {'h', 'm', 'l', 'd'};
  for (i32 level = kHigh; level <= kDefault; ++level)
    if (std::strchr(text, kLetters[level])) return level;
  return kOther;
}

char genQualitySettings::QualityLetter(i32 level) {
  switch (level) {
    case kHigh:
      return 'h';
    case kMedium:
      return 'm';
    case kLow:
      return 'l';
    case kOther:
      return 'c';
    default:
      return 'd';
  }
}

const std::array<genQualitySettings::Setting, genQualitySettings::kSettingCount>& genQualitySettings::Settings() {
  static const std::array<Setting, kSettingCount> kSettings = {
      {{"Geometry", &genQualitySettings::Geometry},
       {"LOD", &genQualitySettings::LOD},
       {"Texture", &genQualitySettings::Texture},
       {"SkyBox", &genQualitySettings::SkyBox},
       {"LandscapeGeometry", &genQualitySettings::LandscapeGeometry},
       {"LandscapeTexture", &genQualitySettings::LandscapeTexture},
       {"Water", &genQualitySettings::Water},
       {"TreeGeometry", &genQualitySettings::TreeGeometry},
       {"TreeLOD", &genQualitySettings::TreeLOD},
       {"TreeTexture", &genQualitySettings::TreeTexture},
       {"Shadow", &genQualitySettings::Shadow}}};
  return kSettings;
}

void genQualitySettings::SF_GenQualityReadIni(krINI& ini) {
  for (const Setting& setting : Settings())
    this->*setting.field = ReadQualityLetter(ini, kSettingsSection, setting.key);
  // No key in the table fills Reserved, so it is reset here.
  Reserved = 0;
  GFXQUALITY = ReadQualityLetter(ini, kPresetSection, kPresetKey);
}
