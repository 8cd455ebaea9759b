// INI configuration files: sections of keys and values, parent files named
// in "#INCLUDE"/"#DEFAULT" that supply keys a file does not define, default
// values in "#DEFAULT", text macros in "#DEFINE", typed keys checked against
// their "KEY#TYPE" companion, and lists and colours written as blank-separated
// numbers. Files are read through krFile, so archive entries come first.
#pragma once

#include <vector>

#include "Core/krINISection.h"
#include "Core/krMemSTL.h"
#include "Core/krStringArray.h"
#include "Core/krStringBasic.h"
#include "Core/krTypes.h"

class krINI;
class krIncludeGuard;

// A file whose first byte has its top bit set is stored scrambled: this is
// added to every byte when such a file is written and taken off when it is read.
constexpr u8 krINI_SCRAMBLE_OFFSET = 0x80;

// Parent chains deeper than this stop with a log line.
constexpr u32 krINI_MAX_HERITAGE_DEPTH = 32;

// A value grown past this by macro expansion keeps its remaining macros as written.
constexpr u32 krINI_MAX_EXPANDED_LENGTH = 1u << 20;

// Key types given by a "KEY#TYPE" companion.
enum : i32 {
  krINI_TYPE_NONE = 0,
  krINI_TYPE_INT = 1,
  krINI_TYPE_FLOAT = 2,
  krINI_TYPE_ENUM = 3,
  krINI_TYPE_FILE = 4,
  krINI_TYPE_SCRIPT = 5,
};

// Writes into `path` the path of the parent file that a FILEn value names.
typedef void (*krINIResolver)(const krString& value, krString& path);
// Called when a lookup falls back to its default.
typedef void (*krININotFound)(krINI* ini, const char* section, const char* key);

class krIntList : public std::vector<i32, krMemSTL<i32>> {
 public:
  virtual ~krIntList();
};

class krFloatList : public std::vector<f32, krMemSTL<f32>> {
 public:
  virtual ~krFloatList();
};

class krINI {
 public:
  krINI();
  virtual ~krINI();
  krINI(const krINI&) = delete;
  krINI& operator=(const krINI&) = delete;

  // Loading.
  bool Load(const char* path, bool ordered = false, bool buildHeritage = true);
  bool LoadWithResolver(const char* path, krINIResolver resolver, bool ordered = false);
  void LoadFromText(const krString& text, bool ordered);
  void Clear();
  void StoreSectionsAndKeys(const krStringArray& lines, bool ordered);
  bool BuildHeritage();

  // Lookups: names are upper-cased; every getter leaves its text in the
  // current value.
  bool GetString(const char* section, const char* key, const char* defaultText = nullptr);
  bool GetBool(const char* section, const char* key, bool defaultValue);
  i32 GetInt(const char* section, const char* key, i32 defaultValue);
  f32 GetFloat(const char* section, const char* key, f32 defaultValue);
  u32 GetIntList(const char* section, const char* key, krIntList& list);
  u32 GetFloatList(const char* section, const char* key, krFloatList& list);
  u32 GetStringList(const char* section, const char* key, krStringList& list);
  u32 GetColor(const char* section, const char* key);
  u32 GetColorWithDefault(const char* section, const char* key, u32 defaultColor);
  bool GetRawValue(const char* section, const char* key, krString& out) const;
  bool GetValueLocal(const char* section, const char* key);
  bool GetRawValueDeep(const char* section, const char* key);
  bool GetStringFromParents(const char* section, const char* key, krString& out);
  void ExpandMacros();
  i32 GetKeyType(const char* section, const char* key);
  bool ValidateKey(const char* section, const char* key);
  // The key in its section, else in "#DEFAULT", else in a parent: its stored
  // text (no macros) is left in the current value.
  bool HasKey(const char* section, const char* key);
  // ValidateKey for the keys typed INT, FLOAT, ENUM or FILE, whose value is
  // then left in the current value; any other key passes with an empty
  // current value.
  bool CheckTypedKey(const char* section, const char* key);

  // Sections and parents.
  krINISection* FindSection(const char* name) const;
  bool HasOwnSection(const char* name) const;
  bool HasSection(const char* name) const;
  bool IsSpecialSection(const char* name) const;
  u32 GetSectionCount() const { return m_sections.GetCount(); }
  const char* GetSectionName(u32 i) const;  // ordered loads only; null past the end
  u32 GetParentCount() const { return static_cast<u32>(m_parents.size()); }
  krINI* GetParent(u32 i) const { return i < m_parents.size() ? m_parents[i] : nullptr; }
  void CollectParentNames(krStringList& list, bool recursive) const;

  const krString& GetCurrentValue() const { return m_value; }
  const krString& GetFileName() const { return m_fileName; }
  bool IsLoaded() const { return m_bLoaded != 0; }
  bool IsOrdered() const { return m_bOrdered != 0; }
  void SetNotFoundCallback(krININotFound callback) { m_pNotFound = callback; }

  // The whole text of a file: text mode, unscrambled, up to its first NUL.
  class FileText {
   public:
    FileText() = default;
    ~FileText();
    FileText(const FileText&) = delete;
    FileText& operator=(const FileText&) = delete;
    // A text that starts with the bytes FE FF (big-endian UTF-16) is reported
    // when asked, before any unscrambling; it is then read as bytes.
    bool Read(const char* path, bool unscramble, bool reportBigEndian);
    const char* GetText() const { return m_pText ? m_pText : ""; }
    u32 GetLength() const { return m_length; }

   private:
    char* m_pText = nullptr;
    u32 m_length = 0;
  };

 protected:
  typedef krPrimeHashMap<char*, krINISection*, krININameTraits, krMEMCAT_INI> SectionMap;

  // Splits text into lines at LF, cleans them and stores them.
  void StoreText(const char* text, u32 length, bool ordered);
  // One cleaned line: a section header or a key line of the current section.
  void StoreLine(const char* line, u32 length, krINISection*& current, bool ordered);
  // A new empty section under the upper-cased name (or the existing one).
  krINISection* CreateSection(const char* upperName, u32 length, bool ordered);
  krINISection* FindUpperSection(const char* upperName) const;
  const char* FindUpperValue(const char* upperSection, const char* upperKey) const;
  void SetCurrentValue(const char* text);

  krString m_value;
  u8 m_bLoaded = 0;
  u8 m_bOrdered = 0;
  u8 m_bResolver = 0;
  krString m_fileName;
  krINIResolver m_pResolver = nullptr;
  SectionMap m_sections;
  krStringArray m_sectionNames;
  std::vector<krINI*, krMemSTL<krINI*, krMEMCAT_INI>> m_parents;
  krININotFound m_pNotFound = nullptr;

 private:
  // The lookup behind GetString; `expand` off gives the values as stored
  // (the macro lookup and its default are never expanded).
  bool Lookup(const char* upperSection, const char* upperKey, const char* defaultText, bool expand);
  bool LookupInParents(const char* upperSection, const char* upperKey, krString& out, bool expand);
  bool FindMacro(const char* upperName, krString& out);
  bool BuildParents();
  bool LoadParent(krINI* parent, const krString& value);
  bool ReadParent(krINI* parent, const krString& path);
  bool HasInclude() const;

  // The chain of files from the top-level file to this one while the
  // heritage is being built; null otherwise.
  krIncludeGuard* m_pHeritage = nullptr;
};

// Reads a whole file through krFile in text mode; big-endian UTF-16 text is
// reported (8-bit text has no byte order to repair).
bool LoadFileToString(krString& text, const char* path);
// Takes the scramble offset off every byte when forced or when the first
// byte has its top bit set.
void UnscrambleText(krString& text, bool force);
