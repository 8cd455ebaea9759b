#include "GeneralController/genQualitySettings.h"

#include <cstring>

#include "Core/krINI.h"

i32 genQualitySettings::ReadQualityLetter(krINI& ini, const char* section, const char* key) {
  ini.GetString(section, key, "d");
  const char* text = ini.GetCurrentValue().GetText();
  static constexpr char kLetters[] = {'h', 'm', 'l', 'd'};
  for (i32 level = kHigh; level <= kDefault; ++level)
    if (std::strchr(text, kLetters[level])) return level;
  return kOther;
}

void genQualitySettings::SF_GenQualityReadIni(krINI& ini) {
  i32* const fields[] = {&Geometry,         &LOD,   &Texture,      &SkyBox,  &LandscapeGeometry,
                         &LandscapeTexture, &Water, &TreeGeometry, &TreeLOD, &TreeTexture};
  static constexpr const char* kKeys[] = {"Geometry",         "LOD",   "Texture",      "SkyBox",  "LandscapeGeometry",
                                          "LandscapeTexture", "Water", "TreeGeometry", "TreeLOD", "TreeTexture"};
  for (size_t i = 0; i < std::size(kKeys); ++i) *fields[i] = ReadQualityLetter(ini, "SETTINGS", kKeys[i]);
  Reserved = 0;
  Shadow = ReadQualityLetter(ini, "SETTINGS", "Shadow");
  GFXQUALITY = ReadQualityLetter(ini, "GFX", "GFXQUALITY");
}
