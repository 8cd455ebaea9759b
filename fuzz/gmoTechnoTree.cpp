// A technology-tree domain file from arbitrary bytes: each column's cell
// read with a prototype table of four names. A cell holds at most six
// names, every one of them a prototype, in the order of their keys.
#include <cstdint>
#include <string>

#include "Core/krINI.h"
#include "Core/krStringBasic.h"
#include "FuzzSupport.h"
#include "GameModeController/gmoTechnoTreePanel.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzSupport::QuietEngine({krLOG_FILE, krLOG_FAILED, krLOG_TRACE, krLOG_WARNING_FILE, krLOG_WARNING});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  krINI ini;
  FuzzSupport::ReadIniText(ini, std::string_view(reinterpret_cast<const char*>(data), size));
  const auto isPrototype = [](const char* name) {
    for (const char* known : {"road", "bridge", "house", "1_Carpenter_Workshop"})
      if (krString::StrICmp(name, known) == 0) return true;
    return false;
  };
  for (const char* section : gmoTechnoTreePanel::kSections) {
    const std::vector<std::string> cell = gmoTechnoTreePanel::ReadCell(ini, section, isPrototype);
    FuzzSupport::Check(cell.size() <= gmoTechnoTreePanel::kCellIcons);
    for (const std::string& name : cell) FuzzSupport::Check(isPrototype(name.c_str()));
  }
  return 0;
}
