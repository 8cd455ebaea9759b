// Hostile templates and replacements for the script messages: the input is
// cut at each "@@@@" into a template, up to four placeholders and their
// replacement texts. The template and the placeholders become a
// localisation file; each pair is queued as a script would, and the
// prepared message must stay within the message buffer and keep every
// unit that no placeholder matched.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "FuzzSupport.h"
#include "GeneralController/genModuleScript.h"
#include "Overlay/Loc/lcTextManager.h"

namespace {

constexpr int kPairs = 4;
std::string g_textsFile;

// The bytes as UTF-16 units, one unit per two bytes; line ends are the
// file's separators, so they are dropped.
std::u16string Units(std::string_view bytes) {
  std::u16string units;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const char16_t unit = static_cast<char16_t>(static_cast<u8>(bytes[i]) | static_cast<u8>(bytes[i + 1]) << 8);
    if (unit != u'\r' && unit != u'\n' && unit != 0) units += unit;
  }
  return units;
}

krWString Wide(const std::u16string& units) {
  krWString text;
  for (char16_t unit : units) text.AppendChar(static_cast<krWChar>(unit));
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzSupport::QuietEngine({krLOG_FILE, krLOG_FAILED, krLOG_TRACE, krLOG_WARNING_FILE, krLOG_WARNING});
  char folder[] = "/tmp/genTextFuzzXXXXXX";
  if (mkdtemp(folder)) {
    g_textsFile = std::string(folder) + "/texts.txt";
    static const std::string remove = folder;
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(remove, ec);
    });
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (g_textsFile.empty() || size > (1u << 16)) return 0;
  const std::vector<std::string_view> pieces = FuzzSupport::Pieces(data, size, "@@@@", 1 + 2 * kPairs);
  std::u16string file = u"\uFEFF#FILE_VERSION 3\r\n#FIELD_ID TPL\r\n" + Units(pieces[0]) + u"\r\n";
  for (int i = 0; i < kPairs; ++i)
    file += u"#FIELD_ID P" + std::u16string(1, static_cast<char16_t>(u'0' + i)) + u"\r\n" + Units(pieces[1 + 2 * i]) +
            u"\r\n";
  {
    FILE* f = std::fopen(g_textsFile.c_str(), "wb");
    if (!f) return 0;
    for (char16_t unit : file) std::fputc(unit & 0xFF, f), std::fputc(unit >> 8, f);
    std::fclose(f);
  }
  lcTextManager texts;
  if (!texts.LoadFile(g_textsFile.c_str())) return 0;
  genModuleScript module(nullptr);
  for (int i = 0; i < kPairs; ++i) {
    krString key;
    key.Sprintf("P%d", i);
    module.AddTextSubstitution(key, Wide(Units(pieces[2 + 2 * i])));
  }
  const krWString message = module.PrepareMessage(krString("TPL"), &texts);
  if (message.GetLength() >= genModuleScript::kMessageCapacity) std::abort();
  // Without replacements the message is the template, cut to the buffer.
  module.ClearTextSubstitutions();
  const krWString plain = module.PrepareMessage(krString("TPL"), &texts);
  const krWString& tpl = texts.GetText("TPL");
  const u32 kept =
      tpl.GetLength() < genModuleScript::kMessageCapacity ? tpl.GetLength() : genModuleScript::kMessageCapacity - 1;
  if (plain.GetLength() != kept) std::abort();
  for (u32 i = 0; i < kept; ++i)
    if (plain.GetText()[i] != tpl.GetText()[i]) std::abort();
  return 0;
}
