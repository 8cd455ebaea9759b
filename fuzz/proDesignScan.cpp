// The design folder read from arbitrary bytes: the input is cut at each
// "\n@@\n" into up to four files, each "name\ncontent", written on disk
// under the data folder's "Design" (a name keeps letters, digits, '_', '-'
// and '.', and one '/' makes a subfolder). The folder is scanned as at
// start-up, then again as "Reload .ini" does: every prototype made comes
// from a file of its own, and the reload makes none.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "FrameworkBase/cVirtualTable.h"
#include "FuzzSupport.h"
#include "PrototypeController/proEntityClass.h"
#include "PrototypeController/proModuleBuilding.h"
#include "PrototypeController/proModuleTree.h"
#include "PrototypeController/proPrototypeController.h"
#include "PrototypeController/proPrototypeIni.h"

namespace fs = std::filesystem;

namespace {

constexpr int kDesignFiles = 4;
constexpr size_t kDesignLongestName = 40;

// The name as a path below the design folder; empty when nothing is left.
std::string SafeName(const std::string& name) {
  std::string out;
  bool folder = false;
  for (char c : name.substr(0, kDesignLongestName)) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                       c == '-' || (c == '.' && !out.empty() && out.back() != '/');
    if (plain) {
      out += c;
    } else if (c == '/' && !folder && !out.empty()) {
      out += c;
      folder = true;
    }
  }
  if (!out.empty() && out.back() == '/') out.pop_back();
  return out;
}

u32 PrototypeCount(const proModuleTree& trees, const proModuleBuilding& buildings) {
  return static_cast<u32>(trees.GetRegistry().GetPrototypes().size() + buildings.GetRegistry().GetPrototypes().size());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzSupport::QuietEngine({krLOG_FILE, krLOG_FAILED, krLOG_TRACE, krLOG_WARNING_FILE, krLOG_WARNING});
  const std::string& root = FuzzSupport::EnterScratchFolder();
  // The program's folder beside the data folder, as the design folder's
  // path expects.
  fs::create_directories(root + "/bin");
  if (chdir((root + "/bin").c_str()) != 0) std::abort();
  proGetEntityHooks().m_pFindIDByName = proEntityClassIdOfTable;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0xFFFFFu) return 0;
  const fs::path design = "../DATA/DESIGN";
  std::error_code error;
  fs::remove_all("../DATA", error);
  fs::create_directories(design, error);
  u32 files = 0;
  for (std::string_view piece : FuzzSupport::Pieces(data, size, "\n@@\n", kDesignFiles)) {
    auto [name, content] = FuzzSupport::NamedPiece(piece);
    const std::string path = SafeName(name);
    if (path.empty()) continue;
    const fs::path file = design / path;
    fs::create_directories(file.parent_path(), error);
    if (FuzzSupport::WriteFile(file.string(), content)) ++files;
  }
  cVirtualTable table;
  table.Scan("../DATA");
  g_pVirtualTable = &table;
  {
    proModuleTree trees(nullptr);
    proModuleBuilding buildings(nullptr);
    const u32 before = PrototypeCount(trees, buildings);
    proPrototypeController::SetReloading(false);
    proPrototypeController::ScanDesignFolder();
    const u32 made = PrototypeCount(trees, buildings);
    FuzzSupport::Check(made >= before && made - before <= files);
    proPrototypeController::SetReloading(true);
    proPrototypeController::ScanDesignFolder();
    FuzzSupport::Check(PrototypeCount(trees, buildings) == made);
    proPrototypeController::SetReloading(false);
  }
  g_pVirtualTable = nullptr;
  return 0;
}
