// Reads "campaign.ini" from arbitrary text: the lists must end at their
// first gap (so no list is longer than the file has sections), and every
// name the reader keeps is a whole engine string.
#include "GameModeController/gmoCampaignMap.h"

#include <cstdint>
#include <cstdlib>
#include <string>

#include "Core/krINI.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzSupport::QuietEngine({krLOG_FILE, krLOG_FAILED, krLOG_TRACE, krLOG_WARNING_FILE, krLOG_WARNING});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  krINI ini;
  FuzzSupport::ReadIniText(ini, std::string_view(reinterpret_cast<const char*>(data), size));
  gmoCampaignMap map;
  map.Read(ini);
  const size_t lists = map.progressions.size() + map.missions.size() + map.objects.size() + map.arrows.size();
  if (lists > ini.GetSectionCount()) std::abort();
  for (const gmoCampaignMission& m : map.missions)
    if (gmoCampaignMap::IsPlainName(m.filename.GetText()) &&
        std::string(m.filename.GetText()).find('/') != std::string::npos)
      std::abort();
  if (map.ProgressPairs().size() != map.progressions.size()) std::abort();
  return 0;
}
