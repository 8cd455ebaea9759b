// A level package from arbitrary bytes: an archive whose "extract.ini" and
// three more entries come from the input (cut at "\n@@\n"; each further
// piece is "name\ncontent"). The package is extracted with a text manager to
// load its texts, stored back into an archive and its folder emptied; no
// file may ever appear outside the package's temporary folder.
#include "FrameworkBase/cLevelPackage.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "Overlay/Loc/lcTextManager.h"

namespace {

namespace fs = std::filesystem;

// Every file below the scratch folder is one of the archives or lies in the
// package's temporary folder.
bool NothingOutsideTheTempFolder() {
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(".", ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    const fs::path relative = it->path().lexically_relative(".");
    const std::string top = relative.begin()->string();
    if (top == cLevelPackage::kTempFolder || top == "package.zip" || top == "stored.zip") continue;
    return false;
  }
  return !ec;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzSupport::QuietEngine({krLOG_FILE, krLOG_FAILED, krLOG_TRACE, krLOG_WARNING_FILE, krLOG_WARNING});
  FuzzSupport::EnterScratchFolder();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<std::string_view> pieces = FuzzSupport::Pieces(data, size, "\n@@\n", 4);
  std::vector<std::pair<std::string, std::string_view>> entries = {{"extract.ini", pieces[0]}};
  for (int i = 1; i < 4; ++i) {
    auto named = FuzzSupport::NamedPiece(pieces[i]);
    if (!named.first.empty()) entries.push_back(named);
  }
  if (!FuzzSupport::WriteArchive("package.zip", entries)) return 0;

  {
    krFileZipDir archive("package.zip", "rb");
    lcTextManager texts;
    cLevelPackage package;
    package.SetTextManager(&texts);
    package.SetArchive(&archive);
    package.Extract();
    if (!NothingOutsideTheTempFolder()) std::abort();
    {
      krFileZipDir stored("stored.zip", "wb");
      package.StoreTempFolder(&stored);
    }
    package.DeleteTempFolder();
    if (!NothingOutsideTheTempFolder()) std::abort();
    package.Clear();
  }
  std::error_code ec;
  fs::remove_all(cLevelPackage::kTempFolder, ec);
  return 0;
}
