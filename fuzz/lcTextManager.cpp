// Reads arbitrary bytes as localisation files. The input is cut at each
// "@@@@" into up to three files, "main.txt", "a.txt" and "b.txt" of one
// scratch folder, which main.txt (and each other) may include; the text
// manager then loads, reloads and looks keys up.
#include "Overlay/Loc/lcTextManager.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "FuzzSupport.h"
#include "Overlay/Loc/lcFileL.h"

namespace {

constexpr int kFiles = 3;
const char* const kNames[kFiles] = {"main.txt", "a.txt", "b.txt"};
std::string g_folder;

void WriteWhole(const std::string& path, const char* data, size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return;
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzSupport::QuietEngine({krLOG_FILE, krLOG_FAILED, krLOG_TRACE, krLOG_WARNING_FILE, krLOG_WARNING});
  char folder[] = "/tmp/lcFuzzXXXXXX";
  if (mkdtemp(folder)) {
    g_folder = folder;
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(g_folder, ec);
    });
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (g_folder.empty()) return 0;
  const std::vector<std::string_view> pieces = FuzzSupport::Pieces(data, size, "@@@@", kFiles);
  for (int i = 0; i < kFiles; ++i) WriteWhole(g_folder + "/" + kNames[i], pieces[i].data(), pieces[i].size());

  const std::string main = g_folder + "/main.txt";
  lcTextManager manager;
  manager.LoadAndSelect(main.c_str());
  manager.LoadFile((g_folder + "/a.txt").c_str());
  manager.LoadFile(main.c_str());
  for (u32 f = 0; f < manager.GetFileCount(); ++f) {
    lcFileL* file = manager.GetFile(f);
    (void)file->GetCount();
  }
  for (const char* key : {"text_hello", "A", "", "#field_id", "file_version"}) manager.GetText(key);
  return 0;
}
