// Reads arbitrary bytes as localisation files. The input is cut at each
// "@@@@" into up to three files, "main.txt", "a.txt" and "b.txt" of one
// scratch folder, which main.txt (and each other) may include; the text
// manager then loads, reloads and looks keys up.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>

#include "Core/krLogChannelManager.h"
#include "Core/krMem.h"
#include "Overlay/Loc/lcFileL.h"
#include "Overlay/Loc/lcTextManager.h"

namespace {

constexpr int kFiles = 3;
const char* const kNames[kFiles] = {"main.txt", "a.txt", "b.txt"};
std::string g_folder;

bool Silent(krLogRecord*) { return true; }

void WriteWhole(const std::string& path, const char* data, size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return;
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  krLogChannelManager* log = new krLogChannelManager;
  RegisterStandardLogChannels(log);
  for (i32 id : std::initializer_list<i32>{krLOG_FILE, krLOG_FAILED, krLOG_TRACE, krLOG_WARNING_FILE, krLOG_WARNING})
    log->RegisterChannel({id, "fuzz", Silent});
  log->SetDefaultHandler(Silent);
  new krMem;
  char folder[] = "/tmp/lcFuzzXXXXXX";
  if (mkdtemp(folder)) g_folder = folder;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (g_folder.empty()) return 0;
  const char* p = reinterpret_cast<const char*>(data);
  const char* end = p + size;
  for (int i = 0; i < kFiles; ++i) {
    const char* cut = end;
    if (i + 1 < kFiles) {
      const char* at = static_cast<const char*>(memmem(p, static_cast<size_t>(end - p), "@@@@", 4));
      if (at) cut = at;
    }
    WriteWhole(g_folder + "/" + kNames[i], p, static_cast<size_t>(cut - p));
    p = cut < end ? cut + 4 : end;
  }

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
