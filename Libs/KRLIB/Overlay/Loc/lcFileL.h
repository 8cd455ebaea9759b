// One localisation file: keys mapped to UTF-16 texts, read from either
// version of the file format ("#FILE_VERSION 3" keyed files or the older
// quoted-field files), with "#INCLUDE" of further files into the same table.
#pragma once

#include "Core/krIncludeGuard.h"
#include "Core/krPrimeHashMap.h"
#include "Core/krStringArray.h"
#include "Core/krStringBasic.h"
#include "Core/krTypes.h"

// Included files nested deeper than this stop with a log line.
constexpr u32 lcFILE_MAX_INCLUDE_DEPTH = 16;

class lcFileLEntry {
 public:
  lcFileLEntry() = default;
  lcFileLEntry(const lcFileLEntry&) = default;
  lcFileLEntry(lcFileLEntry&&) noexcept = default;
  lcFileLEntry& operator=(const lcFileLEntry&) = default;
  lcFileLEntry& operator=(lcFileLEntry&&) noexcept = default;
  virtual ~lcFileLEntry();

  krString m_key;  // as written in the file
  krWString m_text;
  krWString m_timeCode;  // quoted-field files only
};

class lcFileL {
 public:
  lcFileL();
  virtual ~lcFileL();
  lcFileL(const lcFileL&) = delete;
  lcFileL& operator=(const lcFileL&) = delete;

  // Splits a path into the folder, name and extension of this file.
  void SetPath(const char* path);
  // The identity: folder + "\" + name + "." + extension.
  krString GetIdentity() const;

  bool Load();
  // Reads one file into this table; entries already present stay, a key
  // read again replaces the older entry.
  bool Load(const char* path);

  // Inserts or resets the entry of the key (lower-cased).
  lcFileLEntry* Add(const krString& key);
  lcFileLEntry* Find(const char* key) const;
  lcFileLEntry* Find(const krWString& key) const;
  void Clear();
  // Takes the entries, name, folder, extension and version of another file,
  // which is left empty: a reload that keeps this object in its place.
  void TakeContents(lcFileL& other);

  u32 GetCount() const { return m_entries.GetCount(); }
  i32 GetVersion() const { return m_version; }
  const krString& GetFolder() const { return m_folder; }
  const krString& GetName() const { return m_name; }
  const krString& GetExtension() const { return m_extension; }

 private:
  struct KeyTraits {
    static u32 Hash(const krString& key) { return krStringHash::Hash(key.GetData()); }
    static bool Equal(const krString& a, const krString& b) { return krString::StrICmp(a.GetText(), b.GetText()) == 0; }
  };
  typedef krPrimeHashMap<krString, lcFileLEntry, KeyTraits, krMEMCAT_STL> EntryMap;
  class Parser;
  friend class Parser;

  EntryMap m_entries;
  krString m_extension;
  krString m_name;
  krString m_folder;
  i32 m_version = 0;
  krIncludeGuard m_loading{lcFILE_MAX_INCLUDE_DEPTH};  // files being read, outermost first
};
