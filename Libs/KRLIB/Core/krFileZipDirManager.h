// The archive registry: the entries of the mounted ".pak" archives under the
// paths they would have if each archive were a folder named after its file
// (..\DATA\Pack.pak with fx/Posing.fx gives ..\data\pack\fx\posing.fx).
#pragma once

#include <memory>
#include <vector>

#include "Core/krDateTime.h"
#include "Core/krFileZipDir.h"
#include "Core/krMemSTL.h"
#include "Core/krProcessInstance.h"
#include "Core/krSingleton.h"
#include "Core/krStreamBin.h"
#include "Core/krStringArray.h"
#include "Core/krStringBasic.h"

struct krFileZipDirEntry {
  std::shared_ptr<krFileZipDir> m_archive;
  unz_entry_state m_position{};

  // The whole entry into the memory stream, which is then at position 0.
  bool Extract(krStreamBin* stream, bool binary) const;
};

class krFileZipDirManager : public krSingleton, public krProcessInstance<krFileZipDirManager> {
 public:
  typedef krHashMap<krString, krFileZipDirEntry, krStringHashNoCase, krStringEqualNoCase> EntryMap;

  krFileZipDirManager();
  ~krFileZipDirManager() override;
  krFileZipDirManager(const krFileZipDirManager&) = delete;
  krFileZipDirManager& operator=(const krFileZipDirManager&) = delete;

  static krFileZipDirManager* Instance() { return GetInstance(); }
  static bool IsPresent() { return Instance() != nullptr; }

  bool Mount(const char* path);
  // The entry of a path (normalised once, looked up once), or null.
  const krFileZipDirEntry* Find(const char* path);
  bool Exists(const char* path);
  bool Open(const char* path, krStreamBin* stream, bool binary);
  u32 GetSize(const char* path);
  static bool GetFileDateTime(const char* path, krDateTime& out);
  static bool HasFile(const char* path);
  void FindFiles(krStringArray& list, const krString& folder, const krString& pattern, bool recursive);

  bool GetPreferLooseFiles() const { return m_preferLooseFiles; }
  void SetPreferLooseFiles(bool prefer) { m_preferLooseFiles = prefer; }
  u32 GetArchiveCount() const { return static_cast<u32>(m_archives.size()); }
  const EntryMap& GetEntries() const { return m_entries; }

 private:
  // A flat table over the entry map for lookups: open addressing on the
  // key's hash, each slot holding the hash, the key's text and the entry, so
  // that a lookup reads one slot and one key instead of following the map's
  // node chain. Rebuilt after each mount; the map stays the record.
  struct IndexSlot {
    u32 hash = 0;
    const char* key = nullptr;
    const krFileZipDirEntry* entry = nullptr;
  };
  void RebuildIndex();
  const krFileZipDirEntry* FindNormalized(const char* key) const;

  bool m_preferLooseFiles = true;
  std::vector<std::shared_ptr<krFileZipDir>> m_archives;
  EntryMap m_entries;
  krVector<IndexSlot> m_index;
};
