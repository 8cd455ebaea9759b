// Opens arbitrary bytes as a zip archive and reads everything in it: the
// catalogue, the name index, every entry in binary and text mode, and every
// entry through the archive registry.
#include "Core/krFileZipDir.h"

#include <cstdint>
#include <cstdio>
#include <string>

#include "Core/krFileZipDirManager.h"
#include "Core/krStreamBin.h"
#include "FuzzSupport.h"

namespace {

FuzzSupport::MemoryFile g_file;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzSupport::QuietEngine({krLOG_FILE, krLOG_FAILED, krLOG_WARNING_FILE, krLOG_WARNING});
  g_file.Create("fuzz.zip");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!g_file.Fill(data, size)) return 0;
  const std::string& path = g_file.Path();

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
