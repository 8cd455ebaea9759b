// The text-file natives' path check on arbitrary text: an accepted path
// names a file below the user folder, with no step up, no drive or stream
// and no absolute start; a refused one gives nothing.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

#include "Core/krLogChannelManager.h"
#include "FuzzSupport.h"
#include "GeneralController/genFunctionsScript.h"

namespace {

constexpr const char* kUserPrefix = "..\\users\\";

void CheckInside(const std::string& path) {
  const std::string prefix(kUserPrefix);
  FuzzSupport::Check(path.compare(0, prefix.size(), prefix) == 0);
  const std::string rest = path.substr(prefix.size());
  FuzzSupport::Check(!rest.empty() && rest.front() != '\\' && rest.back() != '\\');
  FuzzSupport::Check(rest.find(':') == std::string::npos && rest.find('/') == std::string::npos);
  size_t start = 0;
  while (start <= rest.size()) {
    const size_t end = std::min(rest.find('\\', start), rest.size());
    const std::string step = rest.substr(start, end - start);
    FuzzSupport::Check(!step.empty() && step != "..");
    start = end + 1;
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzSupport::QuietEngine({krLOG_FILE, krLOG_FAILED, krLOG_TRACE, krLOG_WARNING_FILE, krLOG_WARNING});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::optional<std::string> inside = genFunctionsScript::UserFilePath(text.c_str());
  if (inside) CheckInside(*inside);
  return 0;
}
