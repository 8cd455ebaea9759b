// Opens arbitrary bytes as a zip archive and reads everything in it: the
// catalogue, the name index, every entry in binary and text mode, and every
// entry through the archive registry.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <initializer_list>
#include <cstdio>
#include <string>

#include "Core/krFileZipDir.h"
#include "Core/krFileZipDirManager.h"
#include "Core/krLogChannelManager.h"
#include "Core/krMem.h"
#include "Core/krStreamBin.h"

namespace {

bool Silent(krLogRecord*) { return true; }

int g_fd = -1;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  krLogChannelManager* log = krLogChannelManager::Instance();
  if (!log) {
    log = new krLogChannelManager;
    RegisterStandardLogChannels(log);
  }
  for (i32 id : std::initializer_list<i32>{krLOG_FILE, krLOG_FAILED, krLOG_WARNING_FILE, krLOG_WARNING}) log->RegisterChannel({id, "fuzz", Silent});
  log->SetDefaultHandler(Silent);
  if (!krMem::Instance()) new krMem;
  g_fd = memfd_create("fuzz.zip", 0);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (g_fd < 0 || ftruncate(g_fd, 0) != 0 || pwrite(g_fd, data, size, 0) != static_cast<ssize_t>(size)) return 0;
  const std::string path = "/proc/self/fd/" + std::to_string(g_fd);

  {
    krFileZipDir zip(path.c_str(), "rb");
    zip.ReadCatalog();
    zip.IndexEntries();
    for (const krString& name : zip.GetEntryNames()) {
      krStreamBin binary;
      zip.ExtractFile(name.GetText(), &binary);
      krStreamBin text;
      if (zip.LocateFile(name.GetText())) zip.ExtractCurrentFile(&text, false);
      zip.GetFileDateTime(name.GetText());
      zip.HasFile(name.GetText());
    }
    if (zip.GoToFirstFile()) {
      do {
        zip.GetCurrentFileName();
      } while (zip.GoToNextFile());
    }
  }

  {
    krFileZipDirManager registry;
    registry.SetPreferLooseFiles(false);
    registry.Mount(path.c_str());
    for (const auto& item : registry.GetEntries()) {
      krStreamBin out;
      registry.Open(item.first.GetText(), &out, true);
    }
  }
  return 0;
}
