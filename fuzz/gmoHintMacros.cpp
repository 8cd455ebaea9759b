// Expands the macros of arbitrary hint texts: the input is cut at "\n@@\n"
// into the text (as 16-bit units) and the file "house.ini" that its
// "@PROTO" words may read. No city macro survives the expansion, and a text
// without "@" comes out as it went in.
#include "GameModeController/gmoHintMacros.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "Core/krStringBasic.h"
#include "FrameworkBase/cVirtualTable.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzSupport::QuietEngine({krLOG_FILE, krLOG_FAILED, krLOG_TRACE, krLOG_WARNING_FILE, krLOG_WARNING});
  FuzzSupport::EnterScratchFolder();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0x10000) return 0;
  const std::vector<std::string_view> pieces = FuzzSupport::Pieces(data, size, "\n@@\n", 2);
  if (!FuzzSupport::WriteFile("house.ini", pieces[1])) return 0;
  cVirtualTable table;
  cVirtualTable* old = g_pVirtualTable;
  g_pVirtualTable = &table;
  krString key;
  cVirtualTable::MakeKey(key, "house.ini");
  table.Insert(key, krString((FuzzSupport::EnterScratchFolder() + "/house.ini").c_str()));
  ClearHintMacroCache();
  std::vector<krWChar> units;
  bool hasAt = false;
  for (size_t i = 0; i + 1 < pieces[0].size(); i += 2) {
    const auto unit = static_cast<krWChar>(static_cast<u8>(pieces[0][i]) | static_cast<u8>(pieces[0][i + 1]) << 8);
    if (unit == 0) break;
    hasAt = hasAt || unit == '@';
    units.push_back(unit);
  }
  units.push_back(0);
  krWString text(units.data());
  const krWString before(text);
  ExpandHintMacros(text);
  for (const char* macro : {"@POPULATION", "@TREASURE"})
    if (krWString::StrStr(text.GetText(), StringToUnicode(krString(macro)).GetText())) std::abort();
  if (!hasAt &&
      (text.GetLength() != before.GetLength() || krWString::StrStr(text.GetText(), before.GetText()) != text.GetText()))
    std::abort();
  ClearHintMacroCache();
  g_pVirtualTable = old;
  return 0;
}
