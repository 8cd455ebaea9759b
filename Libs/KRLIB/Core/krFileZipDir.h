// One zip archive, opened for reading ("rb", "rbpk") or writing ("wb" with
// the variant signatures, "wbpk" with the standard ones, "wa" appending),
// with a name index that makes an entry current without a search.
#pragma once

#include <vector>

#include "Core/krDateTime.h"
#include "Core/krMemSTL.h"
#include "Core/krStreamIO.h"
#include "Core/krStringArray.h"
#include "Core/krStringBasic.h"
#include "Core/krUnzip.h"
#include "Core/krZip.h"

class krStreamBin;

class krFileZipDir {
 public:
  typedef krHashMap<krString, unz_entry_state, krStringHashNoCase, krStringEqualNoCase> EntryMap;

  krFileZipDir();
  krFileZipDir(const char* path, const char* mode);
  ~krFileZipDir();
  krFileZipDir(const krFileZipDir&) = delete;
  krFileZipDir& operator=(const krFileZipDir&) = delete;

  bool Open(const char* path, const char* mode) { return OpenFile(path, mode); }
  bool OpenFile(const char* path, const char* mode);
  // False (logged) when an archive being written could not be finished.
  bool Close();

  // Reading.
  bool GoToFirstFile();
  bool GoToNextFile();
  u32 ReadCatalog();
  i32 IndexEntries();
  bool LocateFile(const char* name);
  bool HasFile(const char* name);
  bool RestorePosition(const unz_entry_state& record);
  // Whether the record's sizes are possible in this archive (see unzEntrySizesPlausible).
  bool HasPlausibleSizes(const unz_entry_state& record) const;
  krString GetCurrentFileName();
  bool GetCurrentFileInfo(unz_entry_state* record, krString* name);
  krDateTime GetFileDateTime(const char* name);
  // The size the entry's record declares once inflated, 0 for a missing
  // entry. The reader never inflates an entry past it, so it bounds what
  // reading the entry can give.
  u64 GetDeclaredSize(const char* name);
  bool ExtractCurrentFile(krStreamOut* stream, bool binary);
  bool ExtractFile(const char* name, krStreamOut* stream);

  // Writing.
  bool AddFile(const char* name, krStreamIO* stream, u32 size, const krDateTime& date, bool stored);
  bool AddFileUndated(const char* name, krStreamIO* stream, u32 size, bool stored);
  // The date that entries added undated take from now on (a save stamps its
  // entries with its time); the default, all zero, writes a DOS date of 0.
  void SetUndatedEntryDate(const krDateTime& date) { m_undatedDate = date; }

  bool IsOpenForReading() const { return m_unzip != nullptr; }
  bool IsOpenForWriting() const { return m_zip != nullptr; }
  bool GetSignatureFlag() const { return m_signature; }
  u32 GetEntryCount() const { return m_entryCount; }
  const krStringArray& GetEntryNames() const { return m_names; }
  const unz_entry_state* GetCatalogue() const { return m_catalogue.empty() ? nullptr : m_catalogue.data(); }
  const EntryMap& GetEntryMap() const { return m_entryMap; }
  EntryMap& GetEntryMap() { return m_entryMap; }

 private:
  bool ExtractIntoMemory(krStreamBin* stream, const unz_entry_state& record, bool binary);

  unzFile m_unzip = nullptr;
  zipFile m_zip = nullptr;
  bool m_signature = true;
  krDateTime m_undatedDate;
  u32 m_entryCount = 0;
  krStringArray m_names;
  std::vector<unz_entry_state, krMemSTL<unz_entry_state, krMEMCAT_DEFAULT>> m_catalogue;
  EntryMap m_entryMap;
};
