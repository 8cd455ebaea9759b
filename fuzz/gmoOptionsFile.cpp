// Reads "GraphicOption.ini" from arbitrary text as the game reads it: every
// quality level is one the letters give (0 to 4), each level written back
// as its letter reads as the same level (3 and above as written), and the
// start resolution is one of the offered ones or none.
#include <cstdint>
#include <string>

#include "Core/krINI.h"
#include "FuzzSupport.h"
#include "GameModeController/gmoOptionsScreen.h"
#include "GeneralController/genQualitySettings.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzSupport::QuietEngine({krLOG_FILE, krLOG_FAILED, krLOG_TRACE, krLOG_WARNING_FILE, krLOG_WARNING});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  krINI ini;
  FuzzSupport::ReadIniText(ini, std::string_view(reinterpret_cast<const char*>(data), size));
  genQualitySettings settings;
  settings.SF_GenQualityReadIni(ini);
  for (const genQualitySettings::Setting& setting : genQualitySettings::Settings()) {
    const i32 level = settings.*setting.field;
    FuzzSupport::Check(level >= genQualitySettings::kHigh && level <= genQualitySettings::kOther);
    krINI written;
    const std::string text =
        std::string("[SETTINGS]\n") + setting.key + "=" + genQualitySettings::QualityLetter(level) + "\n";
    FuzzSupport::ReadIniText(written, text);
    FuzzSupport::Check(genQualitySettings::ReadQualityLetter(written, "SETTINGS", setting.key) == level);
  }
  gmoOptionsScreen screen(nullptr);
  screen.ReadStartResolution(ini);
  const i32 current = screen.GetCurrentResolutionIndex();
  FuzzSupport::Check(current == gmoOptionsScreen::kNoResolution ||
                     (current >= 0 && current < static_cast<i32>(screen.GetResolutions().size())));
  return 0;
}
