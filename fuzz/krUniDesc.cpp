// Reads arbitrary bytes as a unicode description table (UTF-16 lines
// KEY "text", with or without a byte-order mark) and asks it for keys, and
// feeds the same bytes to the line reader directly.
#include "Core/krUniDesc.h"

#include <cstdint>
#include <string>
#include <vector>

#include "FuzzSupport.h"

namespace {

FuzzSupport::MemoryFile g_file;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzSupport::QuietEngine({krLOG_FILE, krLOG_FAILED, krLOG_TRACE, krLOG_WARNING_FILE, krLOG_WARNING});
  g_file.Create("fuzz.uni");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!g_file.Fill(data, size)) return 0;
  if (krUniDesc* table = krUniDesc::Read(g_file.Path().c_str(), "fuzz")) {
    for (const char* key : {"", "A", "TEXT_HELLO", "text_hello", "\"", "KEY"}) table->Find(key);
    (void)table->GetCount();
    KR_DELETE(table);
  }

  // The line reader on the raw units, any length.
  std::vector<krWChar> units(size / 2 + 1, 0);
  for (size_t i = 0; i + 1 < size; i += 2) units[i / 2] = static_cast<krWChar>(data[i] | data[i + 1] << 8);
  krUniDesc direct("direct", "fuzz");
  direct.ReadLine(units.data(), static_cast<u32>(size / 2));
  return 0;
}
