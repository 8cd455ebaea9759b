/*
 * Reads text made of [section] headers and key lines into a table of sections under upper-case
 * names, then answers typed lookups from it. A lookup tries the section itself, then #DEFAULT,
 * then the parent files named by FILE0, FILE1 and so on, which are loaded as whole krINI objects
 * owned by their child. The text found is left in m_value, the one current value that the typed
 * getters parse, so the next lookup overwrites it. Macros written as #NAME are replaced from
 * #DEFINE when a value comes from #DEFAULT, a parent or the caller's default, but not when the
 * file's own section holds it.
 */
#include "Core/krINI.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Core/krCharClass.h"
#include "Core/krFile.h"
#include "Core/krIncludeGuard.h"
#include "Core/krLogChannelManager.h"
#include "Core/krMem.h"
#include "Core/krPath.h"

namespace {

const char kInclude[] = "#INCLUDE";
const char kDefault[] = "#DEFAULT";
const char kDefine[] = "#DEFINE";
// The text put in place of a macro that has no definition.
const char kValueNotFound[] = "#ValueNotFound";

// atol of a 32-bit long: out-of-range values saturate.
i32 Atol(const char* text) {
  // Parsing stops at the first character that is not part of the number, and text without a number
  // gives 0. "3000000000" becomes 2147483647.
  long long v = std::strtoll(text, nullptr, 10);
  if (v > 0x7FFFFFFFLL) return 0x7FFFFFFF;
  if (v < -0x80000000LL) return static_cast<i32>(-0x7FFFFFFF - 1);
  return static_cast<i32>(v);
}

f32 Atof(const char* text) { return static_cast<f32>(std::atof(text)); }

// The blank-separated words of a text, as [begin, end) ranges.
template <class F>
void ForEachWord(const char* text, F&& f) {
  const char* p = text;
  for (;;) {
    while (*p && krIsBlank(*p)) ++p;
    if (!*p) return;
    const char* w = p;
    while (*p && !krIsBlank(*p)) ++p;
    // The word is not NUL-terminated: number callers rely on parsing to stop at the blank, text
    // callers copy by length.
    f(w, p);
  }
}

bool EqualNoCase(const char* a, const char* b, u32 n) {
  for (u32 i = 0; i < n; ++i) {
    if (!krEqualNoCase(a[i], b[i])) return false;
  }
  return true;
}

// The lengths must agree before the letters are compared, so "INTEGER" does not match "INT".
bool WordIs(const char* w, const char* end, const char* word) {
  u32 n = static_cast<u32>(std::strlen(word));
  return static_cast<u32>(end - w) == n && EqualNoCase(w, word, n);
}

// Copies with memcpy, so the text must not lie in the string's own buffer. If Reserve fails, the
// string is not written.
void AssignRange(krString& s, const char* text, u32 length) {
  if (!s.Reserve(length + 1)) return;
  if (length) std::memcpy(s.GetData(), text, length);
  s.GetData()[length] = 0;
  s.RecomputeLength();
}

// One line of a file, cleaned: blanks trimmed at both ends, then the ';'
// comment cut (a ';' inside double quotes does not count; the scan stops at
// a CR as the comment stripper does).
void CleanLine(const char*& line, u32& length) {
  const char* b = line;
  const char* e = line + length;
  while (b < e && krIsSpaceOrTab(*b)) ++b;
  while (e > b && krIsSpaceOrTab(e[-1])) --e;
  bool quoted = false;
  for (const char* p = b; p < e; ++p) {
    if (*p == '\r' || *p == 0) break;
    if (*p == '"') {
      quoted = !quoted;
    } else if (*p == ';' && !quoted) {
      // The blanks were trimmed before this cut, so those in front of the ';' stay: "a = 5 ; note"
      // becomes "a = 5 ". A line that starts with ';' ends up with length 0 and is skipped by
      // StoreText.
      e = p;
      break;
    }
  }
  line = b;
  length = static_cast<u32>(e - b);
}

}  // namespace

krIntList::~krIntList() = default;
krFloatList::~krFloatList() = default;

// ---------------------------------------------------------------------------
// Free functions.

krINI::FileText::~FileText() {
  if (m_pText) KR_FREE(m_pText);
}

// A scrambled file is restored before the text is taken to its first NUL,
// so no restored byte is lost.
bool krINI::FileText::Read(const char* path, bool unscramble, bool reportBigEndian) {
  // The object can be read into again; a failed read leaves a null text and length 0.
  if (m_pText) KR_FREE(m_pText);
  m_pText = nullptr;
  m_length = 0;
  krFile file(path, "rt");
  if (!file.IsOpen()) return false;
  u32 size = static_cast<u32>(file.GetLength());
  if (size == 0xFFFFFFFFu) return false;  // no room for the terminator
  m_pText = static_cast<char*>(KR_ALLOC(size + 1, krMEMCAT_INI));
  if (!m_pText) return false;
  u32 read = size ? static_cast<u32>(file.Read(m_pText, 1, size)) : 0;
  if (read > size) read = size;
  file.Close();
  if (reportBigEndian && read >= 2 && static_cast<u8>(m_pText[0]) == 0xFE && static_cast<u8>(m_pText[1]) == 0xFF) {
    krString report;
    report.MakeIntelByteOrder();  // 8-bit text: reported, nothing to repair
  }
  // The top bit of the first byte marks a scrambled file, so a plain file has to begin with a
  // 7-bit character. The subtraction wraps modulo 256.
  if (unscramble && read > 0 && (static_cast<u8>(m_pText[0]) & 0x80) != 0)
    for (u32 i = 0; i < read; ++i) m_pText[i] = static_cast<char>(static_cast<u8>(m_pText[i]) - krINI_SCRAMBLE_OFFSET);
  m_pText[read] = 0;
  // The search covers only the bytes read; without a NUL among them the length is the whole read.
  const char* nul = static_cast<const char*>(std::memchr(m_pText, 0, read));
  m_length = nul ? static_cast<u32>(nul - m_pText) : read;
  return true;
}

// Does not unscramble, and leaves the string as it was when the file cannot be read.
bool LoadFileToString(krString& text, const char* path) {
  krINI::FileText file;
  if (!file.Read(path, false, true)) return false;
  AssignRange(text, file.GetText(), file.GetLength());
  return true;
}

void UnscrambleText(krString& text, bool force) {
  u32 n = text.GetLength();
  if (n == 0) return;
  char* p = text.GetData();
  // Without force, text whose first byte is below 0x80 counts as plain and is left alone; force
  // skips that test.
  if (!force && (static_cast<u8>(p[0]) & 0x80) == 0) return;
  for (u32 i = 0; i < n; ++i) p[i] = static_cast<char>(static_cast<u8>(p[i]) - krINI_SCRAMBLE_OFFSET);
}

// ---------------------------------------------------------------------------
// Loading.

krINI::krINI() : m_sections(100) { Clear(); }

krINI::~krINI() { Clear(); }

void krINI::Clear() {
  // The table's name texts and sections are owned here, so they are freed before the table forgets
  // them.
  m_sections.ForEach([](char* name, krINISection* section) {
    krINIFreeText(name);
    KR_DELETE(section);
  });
  m_sections.Clear();
  // Deleting a parent runs its own Clear, which takes the whole tree of ancestors down. The
  // resolver and m_pHeritage are deliberately not reset here: LoadWithResolver and LoadParent set
  // them before a Load that calls Clear and then needs them.
  for (krINI* parent : m_parents) KR_DELETE(parent);
  m_parents.clear();
  m_sectionNames.clear();
  m_fileName.Release();
  m_bLoaded = 0;
  m_bOrdered = 0;
  m_pNotFound = nullptr;
}

bool krINI::Load(const char* path, bool ordered, bool buildHeritage) {
  krString name(path);  // the path may be this file's own name
  Clear();
  m_fileName = name;
  FileText text;
  if (!text.Read(name.GetText(), true, false)) return false;
  StoreText(text.GetText(), text.GetLength(), ordered);
  m_bLoaded = 1;
  // A parent that fails makes the result false, but the sections and parents already read stay in
  // place for lookups.
  if (buildHeritage && HasInclude() && !BuildHeritage()) m_bLoaded = 0;
  return m_bLoaded != 0;
}

bool krINI::LoadWithResolver(const char* path, krINIResolver resolver, bool ordered) {
  m_bResolver = 1;
  m_pResolver = resolver;
  return Load(path, ordered, true);
}

// Adds to the sections already present, since nothing is cleared; it neither builds the heritage
// nor sets m_bLoaded.
void krINI::LoadFromText(const krString& text, bool ordered) { StoreText(text.GetText(), text.GetLength(), ordered); }

void krINI::StoreText(const char* text, u32 length, bool ordered) {
  // Carries the open section from line to line; it is null until the first valid header, and keys
  // met while it is null are dropped.
  krINISection* current = nullptr;
  const char* p = text;
  const char* end = text + length;
  while (p < end) {
    const char* nl = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
    const char* lineEnd = nl ? nl : end;
    const char* line = p;
    u32 n = static_cast<u32>(lineEnd - p);
    CleanLine(line, n);
    if (n) StoreLine(line, n, current, ordered);
    p = nl ? nl + 1 : end;
  }
  if (ordered) m_bOrdered = 1;
}

// Takes lines that are already clean: blanks and comments are not stripped here, unlike in
// StoreText.
void krINI::StoreSectionsAndKeys(const krStringArray& lines, bool ordered) {
  krINISection* current = nullptr;
  for (const krString& line : lines)
    if (!line.IsEmpty()) StoreLine(line.GetText(), line.GetLength(), current, ordered);
  if (ordered) m_bOrdered = 1;
}

// The line must hold at least one character, and it need not be NUL-terminated, hence the explicit
// lengths.
void krINI::StoreLine(const char* line, u32 length, krINISection*& current, bool ordered) {
  if (line[0] != '[') {
    if (current) current->AddKeyLine(line, length);
    return;
  }
  const char* close = static_cast<const char*>(std::memchr(line + 1, ']', length - 1));
  if (!close) {
    // Keys after a broken header belong to no section.
    KR_LOG(krLOG_FAILED, "krINI::StoreSectionsAndKeys () : Section header without ']' : %.*s in %s",
           static_cast<int>(length), line, m_fileName.GetText());
    current = nullptr;
    return;
  }
  // For "[Video]" the bracket is at index 6, so the length is 6 - 1 = 5. Text after the bracket is
  // ignored.
  u32 nameLength = static_cast<u32>(close - (line + 1));
  char upper[krINI_MAX_NAME + 1];
  if (!krINIUpperName(line + 1, nameLength, upper)) {
    current = nullptr;
    return;
  }
  if (krINISection* existing = FindUpperSection(upper)) {
    // The keys that follow join the section already read.
    KR_LOG(krLOG_FAILED, "krINI::StoreSectionsAndKeys () : Section [%.*s] already exist in %s",
           static_cast<int>(nameLength), line + 1, m_fileName.GetText());
    current = existing;
    return;
  }
  current = CreateSection(upper, static_cast<u32>(std::strlen(upper)), ordered);
}

// The name must already be in upper case. The table gets its own copy of it, freed in Clear
// together with the section; the order of creation is recorded only for ordered loads.
krINISection* krINI::CreateSection(const char* upperName, u32 length, bool ordered) {
  if (krINISection* existing = FindUpperSection(upperName)) return existing;
  krINISection* section = KR_NEW(krMEMCAT_DEFAULT, krINISection);
  m_sections.Insert(upperName, krININewText(upperName, length, krMEMCAT_DEFAULT), section, nullptr);
  if (ordered) m_sectionNames.emplace_back(upperName);
  return section;
}

bool krINI::HasInclude() const { return FindUpperSection(kInclude) != nullptr; }

// The top-level file starts the chain that every parent, however deep,
// is checked against.
bool krINI::BuildHeritage() {
  if (m_pHeritage) return BuildParents();
  krIncludeGuard chain(krINI_MAX_HERITAGE_DEPTH);
  chain.Enter(m_fileName);
  // The chain lives in this stack frame, so the pointer must be cleared before returning. A parent
  // being loaded already has the pointer from LoadParent and goes straight to BuildParents.
  m_pHeritage = &chain;
  bool ok = BuildParents();
  m_pHeritage = nullptr;
  chain.Leave();
  return ok;
}

bool krINI::BuildParents() {
  bool ok = true;
  // Stops at the first number missing from both sections: with FILE0, FILE1 and FILE3 only two
  // parents are loaded. The names are taken as written, without macro expansion.
  for (i32 i = 0; i <= 255; ++i) {
    char key[16];
    std::snprintf(key, sizeof(key), "%s%d", "FILE", i);
    const char* value = FindUpperValue(kInclude, key);
    if (!value) value = FindUpperValue(kDefault, key);
    if (!value) break;
    krString name(value);
    krINI* parent = KR_NEW(krMEMCAT_DEFAULT, krINI);
    if (!LoadParent(parent, name)) {
      KR_LOG(krLOG_FAILED, "krINI::BuildHeritage () : (%s) Initialization failed in heritage when loading file %s",
             m_fileName.GetText(), name.GetText());
      ok = false;
    }
    // A parent that failed is kept as well, so its name is still listed. The order of this list is
    // the order in which lookups search.
    m_parents.push_back(parent);
  }
  return ok;
}

bool krINI::LoadParent(krINI* parent, const krString& value) {
  krString path;
  if (m_bResolver && m_pResolver) {
    m_pResolver(value, path);
  } else {
    // Without a resolver, the name is relative to the folder of this file, not to the current
    // folder.
    GetFolderOfPath(path, m_fileName);
    MakeFolderPath(path);
    path.Append(value);
    PrettifyPath(path);
    CanonicalizePath(path);
  }
  // The path stays in the chain while the parent and its own parents are read, which is what stops
  // a file from including itself through others.
  krIncludeGuard::Scope scope(*m_pHeritage, path);
  if (scope.GetResult() != krIncludeGuard::kOk) {
    if (scope.GetResult() == krIncludeGuard::kCycle) {
      KR_LOG(krLOG_FAILED, "krINI::BuildHeritage () : (%s) %s is already in the heritage chain", m_fileName.GetText(),
             path.GetText());
    } else {
      KR_LOG(krLOG_FAILED, "krINI::BuildHeritage () : (%s) heritage deeper than %u files at %s", m_fileName.GetText(),
             krINI_MAX_HERITAGE_DEPTH, path.GetText());
    }
    parent->m_fileName = path;
    return false;
  }
  // The chain is only lent for the read; it belongs to the top-level BuildHeritage call and does
  // not outlive it.
  parent->m_pHeritage = m_pHeritage;
  bool ok = ReadParent(parent, path);
  parent->m_pHeritage = nullptr;
  return ok;
}

bool krINI::ReadParent(krINI* parent, const krString& path) {
  // Handing the resolver on makes the parent resolve its own parents the same way. The ordered
  // flag was set by StoreText before the heritage is built, so parents inherit it.
  if (m_bResolver && m_pResolver) return parent->LoadWithResolver(path.GetText(), m_pResolver, m_bOrdered != 0);

  parent->m_fileName = path;
  FileText text;
  if (!text.Read(path.GetText(), true, true)) return false;
  parent->StoreText(text.GetText(), text.GetLength(), m_bOrdered != 0);
  parent->m_bLoaded = 1;
  if (parent->HasInclude() && !parent->BuildHeritage()) return false;
  return true;
}

// ---------------------------------------------------------------------------
// Lookups.

krINISection* krINI::FindUpperSection(const char* upperName) const {
  krINISection* const* section = m_sections.Find(upperName);
  return section ? *section : nullptr;
}

// Looks in this one section of this file only; both names must already be in upper case.
const char* krINI::FindUpperValue(const char* upperSection, const char* upperKey) const {
  krINISection* section = FindUpperSection(upperSection);
  return section ? section->FindUpperKey(upperKey) : nullptr;
}

// The text must not be null, which is why callers pass "" for a missing default.
void krINI::SetCurrentValue(const char* text) {
  if (*text) {
    m_value.Assign(text);
  } else {
    m_value.Truncate(0);
  }
}

// Returns whether the key was found; in both cases m_value holds the text to use, which is empty
// for a missing key with a null default.
bool krINI::GetString(const char* section, const char* key, const char* defaultText) {
  char s[krINI_MAX_NAME + 1];
  char k[krINI_MAX_NAME + 1];
  if (!krINIUpperName(section, s) || !krINIUpperName(key, k)) {
    SetCurrentValue(defaultText ? defaultText : "");
    ExpandMacros();
    // This callback gets the names as the caller wrote them, while the one in Lookup gets them in
    // upper case.
    if (m_pNotFound) m_pNotFound(this, section, key);
    return false;
  }
  return Lookup(s, k, defaultText, true);
}

bool krINI::Lookup(const char* upperSection, const char* upperKey, const char* defaultText, bool expand) {
  // The section's own value is returned as written, even when expand is set and it holds a '#'.
  if (const char* value = FindUpperValue(upperSection, upperKey)) {
    SetCurrentValue(value);
    return true;
  }
  if (const char* value = FindUpperValue(kDefault, upperKey)) {
    SetCurrentValue(value);
    if (expand) ExpandMacros();
    return true;
  }
  if (HasInclude()) {
    krString found;
    for (krINI* parent : m_parents) {
      // The parent works in its own m_value and hands back a copy. Expanding that copy here means
      // that this file's #DEFINE entries apply to a value a parent left unexpanded.
      if (parent->LookupInParents(upperSection, upperKey, found, expand)) {
        AssignRange(m_value, found.GetText(), found.GetLength());
        if (expand) ExpandMacros();
        return true;
      }
    }
  }
  SetCurrentValue(defaultText ? defaultText : "");
  if (expand) ExpandMacros();
  if (m_pNotFound) m_pNotFound(this, upperSection, upperKey);
  return false;
}

bool krINI::LookupInParents(const char* upperSection, const char* upperKey, krString& out, bool expand) {
  // The test first makes sure that Lookup finds the key in this file, so its "NULL" default is not
  // used and the not-found callback is not run.
  if (FindUpperValue(upperSection, upperKey) || FindUpperValue(kDefault, upperKey)) {
    Lookup(upperSection, upperKey, "NULL", expand);
    AssignRange(out, m_value.GetText(), m_value.GetLength());
    return true;
  }
  // Depth first: the ancestors of FILE0 are all searched before FILE1, so the first match wins
  // over a nearer one in a later parent.
  for (krINI* parent : m_parents)
    if (parent->LookupInParents(upperSection, upperKey, out, expand)) return true;
  return false;
}

bool krINI::GetStringFromParents(const char* section, const char* key, krString& out) {
  char s[krINI_MAX_NAME + 1];
  char k[krINI_MAX_NAME + 1];
  if (!krINIUpperName(section, s) || !krINIUpperName(key, k)) return false;
  return LookupInParents(s, k, out, true);
}

// The definition is fetched unexpanded, which keeps a macro that names itself from recursing. It
// also falls back to #DEFAULT and the parents, and overwrites m_value.
bool krINI::FindMacro(const char* upperName, krString& out) {
  bool found = Lookup(kDefine, upperName, kValueNotFound, false);
  AssignRange(out, m_value.GetText(), m_value.GetLength());
  return found;
}

void krINI::ExpandMacros() {
  if (!m_value.GetData() || !std::strchr(m_value.GetText(), '#')) return;
  // The source is moved out first, because each FindMacro call below overwrites m_value.
  krString source(std::move(m_value));
  krString result;
  krString macro;
  const char* p = source.GetText();
  bool tooLong = false;
  while (*p) {
    const char* hash = std::strchr(p, '#');
    if (!hash || tooLong) {
      result.AppendText(p);
      break;
    }
    AssignRange(macro, p, static_cast<u32>(hash - p));
    result.Append(macro);
    const char* name = hash + 1;
    // A name runs to the next space, tab or end of text: with N defined as 5, "cost #N units"
    // becomes "cost 5 units", while "#A#B" is one macro named A#B. The inserted text is not
    // scanned again in this pass.
    const char* nameEnd = name;
    while (*nameEnd && !krIsSpaceOrTab(*nameEnd)) ++nameEnd;
    char upper[krINI_MAX_NAME + 1];
    if (krINIUpperName(name, static_cast<u32>(nameEnd - name), upper)) {
      FindMacro(upper, macro);
    } else {
      AssignRange(macro, kValueNotFound, sizeof(kValueNotFound) - 1);
    }
    if (result.GetLength() + macro.GetLength() > krINI_MAX_EXPANDED_LENGTH) {
      KR_LOG(krLOG_FAILED, "krINI::ExpandMacros () : (%s) value longer than %u characters, macros left as written",
             m_fileName.GetText(), krINI_MAX_EXPANDED_LENGTH);
      // Going back to the '#' makes the next turn append the rest unchanged and end the loop.
      tooLong = true;
      p = hash;
      continue;
    }
    result.Append(macro);
    p = nameEnd;
  }
  AssignRange(m_value, result.GetText(), result.GetLength());
}

// Only bit 0 of the number counts: "3" is true, "2" is false, and a word such as "yes" reads as 0
// and is false. The default serves only when the key is missing.
bool krINI::GetBool(const char* section, const char* key, bool defaultValue) {
  return GetString(section, key, nullptr) ? (Atol(m_value.GetText()) & 1) != 0 : defaultValue;
}

i32 krINI::GetInt(const char* section, const char* key, i32 defaultValue) {
  return GetString(section, key, nullptr) ? Atol(m_value.GetText()) : defaultValue;
}

f32 krINI::GetFloat(const char* section, const char* key, f32 defaultValue) {
  return GetString(section, key, nullptr) ? Atof(m_value.GetText()) : defaultValue;
}

// The list is emptied even when the key is missing, and the count is then 0.
u32 krINI::GetIntList(const char* section, const char* key, krIntList& list) {
  list.clear();
  if (GetString(section, key, "NULL"))
    ForEachWord(m_value.GetText(), [&list](const char* w, const char*) { list.push_back(Atol(w)); });
  return static_cast<u32>(list.size());
}

u32 krINI::GetFloatList(const char* section, const char* key, krFloatList& list) {
  list.clear();
  if (GetString(section, key, "NULL"))
    ForEachWord(m_value.GetText(), [&list](const char* w, const char*) { list.push_back(Atof(w)); });
  return static_cast<u32>(list.size());
}

u32 krINI::GetStringList(const char* section, const char* key, krStringList& list) {
  list.clear();
  if (GetString(section, key, "NULL"))
    ForEachWord(m_value.GetText(), [&list](const char* w, const char* e) {
      list.emplace_back();
      AssignRange(list.back(), w, static_cast<u32>(e - w));
    });
  return static_cast<u32>(list.size());
}

// The words are red, green, blue and alpha, packed as 0xAARRGGBB: "255 128 0" gives 0xFFFF8000,
// the missing alpha staying 255. A missing key, no words or more than four give opaque white.
u32 krINI::GetColor(const char* section, const char* key) {
  if (!GetString(section, key, nullptr)) return 0xFFFFFFFFu;
  u32 c[4] = {255, 255, 255, 255};
  u32 n = 0;
  ForEachWord(m_value.GetText(), [&](const char* w, const char*) {
    if (n < 4) c[n] = static_cast<u32>(Atol(w)) & 0xFF;
    ++n;
  });
  if (n == 0 || n > 4) return 0xFFFFFFFFu;
  return c[3] << 24 | c[0] << 16 | c[1] << 8 | c[2];
}

u32 krINI::GetColorWithDefault(const char* section, const char* key, u32 defaultColor) {
  // Only this file is asked, its section and then its #DEFAULT, so a colour found only in a parent
  // gives the default.
  if (!GetValueLocal(section, key)) return defaultColor;
  return GetColor(section, key);
}

// Reads the section alone, without #DEFAULT, parents or macros, and leaves the current value
// untouched.
bool krINI::GetRawValue(const char* section, const char* key, krString& out) const {
  char s[krINI_MAX_NAME + 1];
  char k[krINI_MAX_NAME + 1];
  if (!krINIUpperName(section, s) || !krINIUpperName(key, k)) return false;
  const char* value = FindUpperValue(s, k);
  if (!value) return false;
  AssignRange(out, value, static_cast<u32>(std::strlen(value)));
  return true;
}

bool krINI::GetValueLocal(const char* section, const char* key) {
  char s[krINI_MAX_NAME + 1];
  char k[krINI_MAX_NAME + 1];
  if (!krINIUpperName(section, s) || !krINIUpperName(key, k)) return false;
  const char* value = FindUpperValue(s, k);
  if (!value) value = FindUpperValue(kDefault, k);
  if (!value) return false;
  SetCurrentValue(value);
  return true;
}

// Looks through the heritage too, and a hit replaces the current value.
bool krINI::HasKey(const char* section, const char* key) { return GetRawValueDeep(section, key); }

bool krINI::CheckTypedKey(const char* section, const char* key) {
  i32 type = GetKeyType(section, key);
  if (type < krINI_TYPE_INT || type > krINI_TYPE_FILE) {
    // A key whose type lies outside this range is not checked: the result is true and the current
    // value is emptied.
    m_value.Truncate(0);
    return true;
  }
  return ValidateKey(section, key);
}

// Searches in the order of Lookup, but expands no macros and does not run the not-found callback.
bool krINI::GetRawValueDeep(const char* section, const char* key) {
  if (GetValueLocal(section, key)) return true;
  if (!HasInclude()) return false;
  for (krINI* parent : m_parents) {
    if (parent->GetRawValueDeep(section, key)) {
      // Each level copies the text up from its parent, so it ends in the m_value of the object
      // first asked.
      AssignRange(m_value, parent->m_value.GetText(), parent->m_value.GetLength());
      return true;
    }
  }
  return false;
}

i32 krINI::GetKeyType(const char* section, const char* key) {
  char typeKey[krINI_MAX_NAME + 1];
  // The 5 is the length of "#TYPE", which has to fit in the name limit along with the key.
  if (!key || std::strlen(key) + 5 > krINI_MAX_NAME) return krINI_TYPE_NONE;
  std::snprintf(typeKey, sizeof(typeKey), "%s#TYPE", key);
  // The type of a key Width is the value of Width#TYPE in the same section, for example "INT 1
  // 100". That whole text stays in m_value, where ValidateKey reads the limits after the type
  // word.
  if (!GetRawValueDeep(section, typeKey)) return krINI_TYPE_NONE;
  static const char* const kWords[] = {"INT", "FLOAT", "ENUM", "FILE", "SCRIPT"};
  i32 type = krINI_TYPE_NONE;
  bool first = true;
  ForEachWord(m_value.GetText(), [&](const char* w, const char* e) {
    if (!first) return;
    first = false;
    for (i32 i = 0; i < 5; ++i)
      if (WordIs(w, e, kWords[i])) type = i + 1;
  });
  return type;
}

bool krINI::ValidateKey(const char* section, const char* key) {
  i32 type = GetKeyType(section, key);
  krStringList words;
  // The type's words are copied now, since the GetString below replaces m_value: word 0 is the
  // type, the rest are its arguments.
  if (type != krINI_TYPE_NONE) {
    ForEachWord(m_value.GetText(), [&words](const char* w, const char* e) {
      words.emplace_back();
      AssignRange(words.back(), w, static_cast<u32>(e - w));
    });
  }
  GetString(section, key, nullptr);  // the value is left in the current value
  const char* value = m_value.GetText();
  switch (type) {
    case krINI_TYPE_INT: {
      // Both limits are optional and inclusive: "INT 1 100" accepts 100 and refuses 101. A missing
      // key reads as 0 and is tested like any other value.
      i32 v = Atol(value);
      if (words.size() > 1 && v < Atol(words[1].GetText())) return false;
      if (words.size() > 2 && v > Atol(words[2].GetText())) return false;
      return true;
    }
    case krINI_TYPE_FLOAT: {
      f32 v = Atof(value);
      if (words.size() > 1 && v < Atof(words[1].GetText())) return false;
      if (words.size() > 2 && v > Atof(words[2].GetText())) return false;
      return true;
    }
    case krINI_TYPE_ENUM: {
      // An empty value passes; otherwise it must equal one of the listed words, ignoring case.
      if (!*value) return true;
      for (size_t i = 1; i < words.size(); ++i)
        if (krString::StrICmp(words[i].GetText(), value) == 0) return true;
      return false;
    }
    case krINI_TYPE_FILE: {
      if (!*value) return true;
      krString folder;
      krString extension;
      // Word 1 is the folder and word 2 the extension, with its dot: folder data, extension .tga
      // and value sky test data\sky.tga. The words were split at blanks before the quotes come
      // off, so quotes do not join them.
      if (words.size() > 1) folder = words[1];
      if (words.size() > 2) extension = words[2];
      folder.Unquote();
      extension.Unquote();
      krString path;
      if (!folder.IsEmpty()) {
        path = folder;
        path.AppendText("\\");
      }
      path.AppendText(value);
      path.Append(extension);
      return FileExists(path, true);
    }
    default:
      return true;
  }
}

// ---------------------------------------------------------------------------
// Sections and parents.

krINISection* krINI::FindSection(const char* name) const {
  char upper[krINI_MAX_NAME + 1];
  if (!krINIUpperName(name, upper)) return nullptr;
  return FindUpperSection(upper);
}

bool krINI::HasOwnSection(const char* name) const { return FindSection(name) != nullptr; }

// Searches the ancestors depth first, whereas HasOwnSection stops at this file.
bool krINI::HasSection(const char* name) const {
  if (HasOwnSection(name)) return true;
  if (!HasInclude()) return false;
  for (krINI* parent : m_parents)
    if (parent->HasSection(name)) return true;
  return false;
}

bool krINI::IsSpecialSection(const char* name) const { return name && name[0] == '#' && HasOwnSection(name); }

// The names are recorded by ordered loads only, in file order; null marks the end of the list.
const char* krINI::GetSectionName(u32 i) const {
  return i < m_sectionNames.size() ? m_sectionNames[i].GetText() : nullptr;
}

// Appends to the list without clearing it, each parent before its own ancestors. A file reached by
// two routes is listed twice, and parents that failed to load are included.
void krINI::CollectParentNames(krStringList& list, bool recursive) const {
  for (krINI* parent : m_parents) {
    list.push_back(parent->m_fileName);
    if (recursive) parent->CollectParentNames(list, true);
  }
}
