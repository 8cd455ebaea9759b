/*
 * Keeps name tables for virtual keys and for keyboard scan codes. The constructor fills the
 * virtual-key names once; LoadKeyFile fills the scan-code side, splitting each line into words and
 * passing them to StoreLine. Create registers an instruction whose handler loads a file into the
 * same single translator. Loading several files adds up, since a line replaces only the entries of
 * its own scan code.
 */
#include "Input/kiKeyTranslator.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Core/krCharClass.h"
#include "Core/krFile.h"
#include "Core/krGlobals.h"
#include "Core/krInstruction.h"
#include "Core/krLogChannelManager.h"
#include "Core/krMem.h"

namespace {

struct TranslatorGlobals {
  kiKeyTranslator* translator = nullptr;
};

TranslatorGlobals& Globals() {
  static TranslatorGlobals globals;
  return globals;
}

constexpr u8 kSpaceScanCode = 0x39;

// A run of names for consecutive codes: first 19 with PAUSE and CAPITAL names codes 19 and 20.
struct NamedCodes {
  u32 first;
  std::vector<const char*> names;
};

const NamedCodes kVirtualKeyNames[] = {
    {8, {"BACK", "TAB"}},
    {13, {"RETURN"}},
    {19, {"PAUSE", "CAPITAL"}},
    {27, {"ESCAPE"}},
    {32, {"SPACE", "PRIOR", "NEXT", "END", "HOME", "LEFT", "UP", "RIGHT", "DOWN"}},
    {45, {"INSERT", "DELETE"}},
    {91, {"LWIN", "RWIN", "APPS"}},
    {106, {"MULTIPLY", "ADD"}},
    {109, {"SUBTRACT", "DECIMAL", "DIVIDE"}},
    {144, {"NUMLOCK", "SCROLL"}},
    {160, {"LSHIFT", "RSHIFT", "LCONTROL", "RCONTROL", "LMENU", "RMENU"}},
};

// A character that is no hexadecimal digit counts as 0.
i32 HexDigit(char c) { return std::max(krHexDigitValue(c), 0); }

// Registered with exactly one argument, which is why words[1] is read without a check.
void KeyLoadInstruction(krStringArray& words) {
  if (kiKeyTranslator* translator = kiKeyTranslator::GetInstance()) translator->LoadKeyFile(words[1].GetText());
}

// The words of one line, without its comment.
std::vector<krString> SplitWords(const char* begin, const char* end) {
  std::vector<krString> words;
  for (const char* p = begin; p < end; ++p) {
    // Also ends the line when the comment directly follows a word: "A//note" gives the single word
    // "A".
    if (p + 1 < end && p[0] == '/' && p[1] == '/') break;
    if (krIsBlank(*p)) continue;
    const char* start = p;
    while (p < end && !krIsBlank(*p) && !(p + 1 < end && p[0] == '/' && p[1] == '/')) ++p;
    words.emplace_back(std::string(start, p).c_str());
    // Steps back so that the loop's own increment lands on the character that ended the word,
    // where a comment mark must still be seen.
    --p;
  }
  return words;
}

}  // namespace

// Every entry gets a placeholder first, so codes without a name never hold empty text.
kiKeyTranslator::kiKeyTranslator() {
  for (u32 i = 0; i < kCodeCount; ++i) {
    m_scanNames[i].Assign("NoName");
    m_virtualNames[i].Assign("-");
  }
  for (const NamedCodes& group : kVirtualKeyNames) {
    u32 code = group.first;
    for (const char* name : group.names) m_virtualNames[code++].Assign(name);
  }
  // Just large enough for the longest name, "NUMPAD9": seven characters and the terminator.
  char name[8];
  for (u32 d = 0; d < 10; ++d) {
    std::snprintf(name, sizeof(name), "%u", d);
    // Digit 7 goes to code 55, its character code, and NUMPAD7 to code 103.
    m_virtualNames[48 + d].Assign(name);
    std::snprintf(name, sizeof(name), "NUMPAD%u", d);
    m_virtualNames[96 + d].Assign(name);
  }
  for (u32 l = 0; l < 26; ++l) {
    name[0] = static_cast<char>('A' + l);
    name[1] = 0;
    m_virtualNames[65 + l].Assign(name);
  }
  for (u32 f = 0; f < 12; ++f) {
    std::snprintf(name, sizeof(name), "F%u", f + 1);
    m_virtualNames[112 + f].Assign(name);
  }
}

kiKeyTranslator::~kiKeyTranslator() {
  if (Globals().translator == this) Globals().translator = nullptr;
}

kiKeyTranslator* kiKeyTranslator::Create() {
  TranslatorGlobals& g = Globals();
  // An existing translator is returned as it is, so the instruction is registered only once.
  if (g.translator) return g.translator;
  g.translator = KR_NEW(krMEMCAT_INPUT, kiKeyTranslator);
  if (!g.translator) return nullptr;
  if (krGlobals* globals = krGlobals::Instance()) globals->AddSingleton(g.translator);
  if (krInstruction* decoder = krInstruction::Instance()) {
    krInstructionDesc desc{};
    // The descriptor is zeroed and the copy stops one byte short, so the name stays terminated.
    std::strncpy(desc.m_name, "kiKeyLoad", sizeof(desc.m_name) - 1);
    desc.m_pHandler = KeyLoadInstruction;
    desc.m_minimum = 1;
    desc.m_maximum = 1;
    std::strncpy(desc.m_help, "kiKeyLoad Filename", sizeof(desc.m_help) - 1);
    decoder->Register(desc);
  }
  return g.translator;
}

kiKeyTranslator* kiKeyTranslator::GetInstance() { return Globals().translator; }

void kiKeyTranslator::Destroy() {
  kiKeyTranslator* translator = Globals().translator;
  if (!translator) return;
  // The destructor takes it off the core globals' list and clears the pointer.
  KR_DELETE(translator);
}

bool kiKeyTranslator::LoadKeyFile(const char* path) {
  krFile file;
  if (!path || !file.Open(path, "rt")) {
    KR_LOG(-1, "Can't read %s", path ? path : "");
    return false;
  }
  const u32 size = file.GetSize();
  std::string text(size, '\0');
  const u32 got = size ? file.Read(text.data(), 1, size) : 0;
  file.Close();
  // Text mode can deliver fewer characters than the file size, as when CR LF becomes LF; the
  // unused zero tail is cut off.
  text.resize(got);

  const char* p = text.data();
  const char* end = p + text.size();
  while (p < end) {
    const char* lineEnd = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
    if (!lineEnd) lineEnd = end;
    const std::vector<krString> words = SplitWords(p, lineEnd);
    p = lineEnd + 1;
    if (words.empty()) continue;
    // StoreLine reads words[6] and the third and fourth characters of words[0] unchecked, so
    // shorter lines must stop here. They are logged and skipped, and the load still succeeds.
    if (words.size() < 7 || words[0].GetLength() < 4) {
      KR_LOG(0, "Erreur de syntaxe dans le fichier Key: %s", path);
      continue;
    }
    StoreLine(words.data(), static_cast<u32>(words.size()));
  }
  // Blanks separate words, so a file cannot spell the space character; it is set after all lines
  // and overrides whatever they gave.
  for (u32 which = 0; which < 3; ++which) m_chars[which][kSpaceScanCode] = ' ';
  return true;
}

void kiKeyTranslator::StoreLine(const krString* words, u32 count) {
  const char* code = words[0].GetText();
  // Skips the two-character prefix: "0x1E" gives 1 * 16 + 14 = 30.
  const u8 scan = static_cast<u8>(HexDigit(code[2]) * 16 + HexDigit(code[3]));
  m_scanNames[scan].Assign(words[3].GetText());
  m_flags[scan] = std::atoi(words[6].GetText()) == 1 ? 1 : 0;
  // A line without characters leaves those stored by an earlier line or file in place.
  if (count < 8) return;
  const u8 first = static_cast<u8>(words[7].GetText()[0]);
  m_chars[0][scan] = first;
  // Missing characters repeat the first: the words "a A" store a, A and a.
  m_chars[1][scan] = count >= 9 ? static_cast<u8>(words[8].GetText()[0]) : first;
  m_chars[2][scan] = count >= 10 ? static_cast<u8>(words[9].GetText()[0]) : first;
}

u8 kiKeyTranslator::FindVirtualKey(const char* name) const {
  const char* wanted = name ? name : "";
  // Code 255 is left out because it doubles as the not-found answer. The lowest match wins, so "-"
  // finds code 0, the first unnamed one.
  for (u32 code = 0; code < kCodeCount - 1; ++code) {
    if (krString::StrICmp(m_virtualNames[code].GetText(), wanted) == 0) return static_cast<u8>(code);
  }
  return kNotFound;
}
