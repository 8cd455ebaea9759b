// Unicode description tables: UTF-16 files of lines "KEY "text"", read from
// the language folder that the "krSetLanguage" instruction chooses.
#pragma once

#include <vector>

#include "Core/krMemSTL.h"
#include "Core/krPrimeHashMap.h"
#include "Core/krProcessInstance.h"
#include "Core/krSingleton.h"
#include "Core/krStringBasic.h"
#include "Core/krTypes.h"

class krFile;

class krUniDesc {
 public:
  krUniDesc(const char* fileName, const char* groupName);
  virtual ~krUniDesc();
  krUniDesc(const krUniDesc&) = delete;
  krUniDesc& operator=(const krUniDesc&) = delete;

  // A new table read from the language folder + "/" + file name; null (and
  // a log line) when the file cannot be read.
  static krUniDesc* Read(const char* fileName, const char* groupName);
  // One line: a key word, then a text between double quotes.
  void ReadLine(const krWChar* line, u32 length);

  // The text of a key (matched as written), or null.
  const krWString* Find(const char* key) const;
  u32 GetCount() const { return m_texts.GetCount(); }
  const krString& GetFileName() const { return m_fileName; }
  const krString& GetGroupName() const { return m_groupName; }

  // The UTF-16 text of an open file: a byte-order mark FF FE or FE FF is
  // dropped and FE FF text byte-swapped, other text is read as little-endian
  // from the first byte; an odd last byte is ignored and the text ends at the
  // first NUL. False when no storage could be had.
  static bool ReadUnicodeText(krFile& file, krWString& text);

 private:
  struct KeyTraits {
    static u32 Hash(const krString& key) { return krStringHash::Hash(key.GetData()); }
    static bool Equal(const krString& a, const krString& b) { return krString::StrEqual(a.GetText(), b.GetText()); }
  };
  typedef krPrimeHashMap<krString, krWString, KeyTraits, krMEMCAT_STL> TextMap;

  krString m_fileName;
  krString m_groupName;
  TextMap m_texts;
};

class krUniDescManager : public krSingleton, public krProcessInstance<krUniDescManager> {
 public:
  krUniDescManager();
  ~krUniDescManager() override;

  static krUniDescManager* Instance() { return GetInstance(); }

  // Reads a table and appends it to the list; a file that cannot be read
  // gives an empty table, so that a later reload can still fill it.
  krUniDesc* AddTable(const char* fileName, const char* groupName);
  // Every table read again from the language folder, in place.
  void Reload();

  void SetLanguageFolder(const char* folder);
  const krString& GetLanguageFolder() const { return m_languageFolder; }
  u32 GetTableCount() const { return static_cast<u32>(m_tables.size()); }
  krUniDesc* GetTable(u32 i) const { return i < m_tables.size() ? m_tables[i] : nullptr; }

 private:
  std::vector<krUniDesc*, krMemSTL<krUniDesc*>> m_tables;
  krString m_languageFolder;
};

// Creates the description manager (a core singleton) and registers
// "krSetLanguage".
void InitUniDesc();
