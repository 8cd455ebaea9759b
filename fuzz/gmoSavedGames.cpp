// A saved game from arbitrary bytes, beside zips made of "name\ncontent"
// pieces: listing the save folder, reading each file's picture and asking
// whether it can be loaded must neither crash nor leave the folder.
#include "GameModeController/gmoSavedGames.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "Core/krStreamBin.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzSupport::QuietEngine({krLOG_FILE, krLOG_FAILED, krLOG_TRACE, krLOG_WARNING_FILE, krLOG_WARNING});
  FuzzSupport::EnterScratchFolder();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  const std::string folder = FuzzSupport::EnterScratchFolder() + "/saves";
  std::vector<std::pair<std::string, std::string_view>> entries;
  for (std::string_view piece : FuzzSupport::Pieces(data, size, "\n--\n", 8))
    entries.push_back(FuzzSupport::NamedPiece(piece));
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  const std::string raw = folder + "/0061.ths";
  const std::string zipped = folder + "/0062.ths";
  FuzzSupport::WriteFile(raw, std::string_view(reinterpret_cast<const char*>(data), size));
  FuzzSupport::WriteArchive(zipped.c_str(), entries);
  for (const gmoSavedGame& game : gmoListSavedGames(folder.c_str(), false)) {
    krStreamBin picture;
    gmoReadThumbnail(game.path.GetText(), picture);
    gmoCanLoadSituation(game.path.GetText());
  }
  std::remove(raw.c_str());
  std::remove(zipped.c_str());
  return 0;
}
