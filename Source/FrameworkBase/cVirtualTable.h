// The virtual file table: every data file under "..\DATA", loose or inside a
// mounted ".pak" archive, found by its bare file name. Keys are file names
// without folder, '/' turned into '\' and lower-cased; values are the real
// paths, which open through krFile. The table is cached in "virtual.vit":
// the chunk header "VTBL" version 100, a u32 pair count, then each pair as
// two strings (u32 length + 1, the characters, 0).
#pragma once

#include "Core/krMemSTL.h"
#include "Core/krStringArray.h"
#include "Core/krStringBasic.h"

class krStreamIO;

class cVirtualTable {
 public:
  typedef krHashMap<krString, krString, krStringHashNoCase, krStringEqualNoCase> NameMap;

  static constexpr u32 kVersion = 100;
  static constexpr const char* kDataFolder = "..\\DATA";
  static constexpr const char* kCacheFile = "virtual.vit";

  cVirtualTable();
  virtual ~cVirtualTable();
  cVirtualTable(const cVirtualTable&) = delete;
  cVirtualTable& operator=(const cVirtualTable&) = delete;

  // Start-up: mounts every "*.pak" under the data folder in a new archive
  // registry, makes the table and the level package, then loads the cache
  // or (with rebuild, or without a cache) scans the data folder and writes it.
  static void Build(bool rebuild);
  // The rebuild flag of the start-up: only the editor executable
  // ("WENDREL.EXE", any case) rebuilds, and not while a file or folder "vit"
  // lies in the current folder.
  static bool IsRebuildWanted(const char* executablePath);

  // The real path stored for a file name, null when there is none. The whole
  // text is the key: a name with folders finds nothing.
  const krString* Lookup(const char* name) const;
  // The real path when found, else the name itself.
  void Resolve(const char* name, krString& out) const;
  // Indexes every file under the folder, disk first, then the mounted
  // archives; a name listed later replaces an earlier one.
  void Scan(const char* folder);
  // Files listed elsewhere, by the name of each: a later one wins.
  void Add(const krStringArray& files);
  // Writes the cache (through a temporary file renamed over the path).
  bool Save(const char* path);
  bool Load(const char* path);
  // Both directions. Reading adds to the table (an existing key takes the
  // new path) only when the whole content is sound: a wrong header, a count
  // or a string longer than what is left refuses the content entirely.
  bool Serialize(krStreamIO* stream);

  u32 GetCount() const { return static_cast<u32>(m_map.size()); }
  const NameMap& GetMap() const { return m_map; }
  void Insert(const krString& key, const krString& path) { m_map[key] = path; }

  // The key of a name: prettified, '/' to '\', lower case.
  static void MakeKey(krString& key, const char* name);

 private:
  NameMap m_map;
};

// The process-wide virtual file table, set by Build.
extern cVirtualTable* g_pVirtualTable;

// Nulls the process-wide virtual-file-table and link-table pointers without
// destroying anything.
void SF_InitVirtualTablePointer();
