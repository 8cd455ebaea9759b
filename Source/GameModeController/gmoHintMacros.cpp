/*
 * Replaces the macros in a hint text with live numbers. ExpandHintMacros first collects the
 * "@PROTO" words, has gmoMainPanel::TextGetProtoInfo turn each into an integer from an INI file,
 * and then puts in the city's population and treasure. The INI files stay in a process-wide cache
 * keyed by path, which lasts until ClearHintMacroCache is called or the cache fills up.
 */
#include "GameModeController/gmoHintMacros.h"

#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "Core/krCharClass.h"
#include "Core/krINI.h"
#include "Core/krLogChannelManager.h"
#include "Core/krMem.h"
#include "Core/krStringReplace.h"
#include "FrameworkBase/cVirtualTable.h"
#include "GameModeController/gmoMainPanel.h"
#include "PrototypeController/proPrototypeIni.h"
#include "SimulationController/simCity.h"

namespace {

// Passed as the default to GetInt to detect an absent key; a key that really holds 2147483647
// therefore counts as absent too.
constexpr i32 kMissingValue = 2147483647;
constexpr u32 kTokenWords = 4;
// Files kept at most; past it the cache starts again (only hostile texts
// name that many).
constexpr size_t kMaxCachedFiles = 64;

krWString Wide(const char* text) { return StringToUnicode(krString(text)); }

krWString Decimal(i32 value) {
  // The longest value, -2147483648, takes 11 characters and the terminator, so 16 is enough.
  char buffer[16];
  std::snprintf(buffer, sizeof(buffer), "%d", value);
  return Wide(buffer);
}

// The INI files read by the "@PROTO" words, by their real path; null for a
// file that does not load.
std::map<std::string, std::unique_ptr<krINI>>& Cache() {
  // Built on first use, so the cache does not depend on the order in which globals are
  // initialised.
  static std::map<std::string, std::unique_ptr<krINI>> cache;
  return cache;
}

krINI* CachedIni(const krString& path) {
  auto& cache = Cache();
  const std::string key(path.GetText());
  if (auto found = cache.find(key); found != cache.end()) return found->second.get();
  // Clearing destroys the stored files, so a pointer from an earlier call must not be kept across
  // another call of CachedIni.
  if (cache.size() >= kMaxCachedFiles) cache.clear();
  auto ini = std::make_unique<krINI>();
  // A failed load is stored as null, so later words naming the same file do not try the disk again
  // until the cache is cleared.
  if (!ini->LoadWithResolver(path.GetText(), proResolveInclude)) ini.reset();
  return cache.emplace(key, std::move(ini)).first->second.get();
}

// The population and the treasure of the running city, 0 without one.
i32 CityPopulation() {
  const simCity* city = simCity::GetInstance();
  return city ? static_cast<i32>(city->GetDisplayedPopulation()) : 0;
}

i32 CityTreasure() {
  const simCity* city = simCity::GetInstance();
  return city ? static_cast<i32>(city->GetGold()) : 0;
}

}  // namespace

void ClearHintMacroCache() { Cache().clear(); }

void CollectProtoTokens(const krWString& text, std::vector<krWString>& tokens) {
  static const krWString marker = Wide("@PROTO");
  const unsigned short* begin = text.GetText();
  const u32 length = text.GetLength();
  u32 from = 0;
  while (from < length) {
    const unsigned short* at = krWString::StrStr(begin + from, marker.GetText());
    if (!at) return;
    const u32 start = static_cast<u32>(at - begin);
    u32 end = start;
    while (end < length && krIsBlank(begin[end])) ++end;
    while (end < length && !krIsBlank(begin[end])) ++end;
    krWString token;
    // In "Cost @PROTO@@a@@b@@c gold" the range is 5 to 20. Only blanks end a word, so punctuation
    // written right after the key becomes part of it.
    token.AssignRange(text, start, end);
    tokens.push_back(token);
    from = end;
  }
}

void gmoMainPanel::TextGetProtoInfo(const krWString& token, krWString& result) {
  krString copy = UnicodeToString(token);
  // "@PROTO@@unit@@COST@@GOLD" becomes "@PROTO unit COST GOLD": the file is then "unit.ini", the
  // section COST and the key GOLD.
  ReplaceAll(copy, krString("@@"), krString(" "));
  // The macro's name, the file, the section and the key.
  krString words[kTokenWords];
  u32 position = 0;
  for (krString& word : words) {
    if (!word.ReadWord(copy, position) || word.IsEmpty())
      KR_LOG(krLOG_FAILED, "gmoMainPanel::TextGetProtoInfo(): syntax error replacement : %s", copy.GetText());
  }
  krString file(words[1]);
  file.AppendText(".ini");
  const krString* path = g_pVirtualTable ? g_pVirtualTable->Lookup(file.GetText()) : nullptr;
  // Each early return leaves the result as the caller passed it; ExpandHintMacros passes an empty
  // string, which is how a word without a value disappears.
  if (!path) return;
  krINI* ini = CachedIni(*path);
  if (!ini) return;
  const i32 value = ini->GetInt(words[2].GetText(), words[3].GetText(), kMissingValue);
  if (value != kMissingValue) result = Decimal(value);
}

void ExpandHintMacros(krWString& text) {
  if (text.IsEmpty()) return;
  std::vector<krWString> tokens;
  CollectProtoTokens(text, tokens);
  for (const krWString& token : tokens) {
    krWString value;
    gmoMainPanel::TextGetProtoInfo(token, value);
    // Replaces each occurrence at once, so when the same word was collected twice, the second turn
    // finds nothing left to do.
    ReplaceAllWide(text, token, value);
  }
  ReplaceAllWide(text, Wide("@POPULATION"), Decimal(CityPopulation()));
  ReplaceAllWide(text, Wide("@TREASURE"), Decimal(CityTreasure()));
}
