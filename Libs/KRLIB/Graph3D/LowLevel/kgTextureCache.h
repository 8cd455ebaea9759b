// The DDS texture cache: one zip archive "Cache.pak" per cache folder with
// one uncompressed DDS entry per converted texture, dated with its source's
// last-write time.
//
// The archive keeps the zip layout that the archive readers take (variant
// signatures, stored entries, a central directory at the end). The cache
// reads its central directory once, when the archive is first opened, and
// keeps the entries' names, dates and offsets in memory. A store writes the
// new entry where the central directory began and the directory after it,
// from memory: nothing is reread or indexed again, so a run that stores n
// textures does work in proportion to what it writes. When a store fails
// the old directory is put back and the file cut to its old length, so the
// archive stays as it was. An entry stored again is found by its last copy.
#pragma once

#include <memory>
#include <vector>

#include "Core/krDateTime.h"
#include "Core/krPrimeHashMap.h"
#include "Core/krStringBasic.h"
#include "Core/krTypes.h"
#include "Graph3D/LowLevel/kgBank.h"

class kgTextureDx;

class kgTextureCache {
 public:
  kgTextureCache() = default;
  virtual ~kgTextureCache() = default;
  kgTextureCache(const kgTextureCache&) = delete;
  kgTextureCache& operator=(const kgTextureCache&) = delete;

  // Stores the path and opens the archive for reading; true.
  bool SetPath(const krString& path);
  // Reading: indexes the archive when it exists (a missing archive is no
  // error and finds nothing). Writing: checks that the archive can be
  // written. False, with a report, when the archive cannot be opened.
  bool Open(bool read);
  bool Store(const krString& cacheName, kgTextureDx& texture, const krDateTime& date);
  bool Load(const krString& cacheName, kgTextureDx& texture);
  bool GetDate(const krString& cacheName, krDateTime& date);
  bool Exists(const krString& cacheName);

  const krString& GetPath() const { return m_path; }
  u32 GetEntryCount() const { return m_entries.GetCount(); }

 private:
  struct Entry {
    u32 dosDate = 0;
    u32 crc = 0;
    u32 size = 0;
    u64 localHeader = 0;  // from the start of the file
  };
  typedef krPrimeHashMap<krString, Entry, kgBankNameTraits, krMEMCAT_STL> EntryMap;

  void Close();
  // The entry's bytes, checked against its size and CRC-32.
  bool ReadEntry(const Entry& entry, std::vector<u8>* out) const;
  // Appends one record; false (with the archive as it was) on failure.
  bool Append(const krString& name, const u8* data, u32 size, u32 dosDate);

  krString m_path;
  bool m_open = false;
  EntryMap m_entries;
  // The central directory as it stands in the file.
  std::vector<u8> m_central;
  u32 m_centralCount = 0;
  u64 m_centralOffset = 0;  // from the start of the file
  u64 m_bytesBefore = 0;
};

typedef std::shared_ptr<kgTextureCache> kgTextureCachePtr;

class kgTextureCacheManager {
 public:
  kgTextureCacheManager() = default;
  virtual ~kgTextureCacheManager() = default;
  kgTextureCacheManager(const kgTextureCacheManager&) = delete;
  kgTextureCacheManager& operator=(const kgTextureCacheManager&) = delete;

  // Makes the cache of the folder current.
  void Open(const krString& folder);
  bool Store(const krString& cacheName, kgTextureDx& texture, const krDateTime& date);
  bool Load(const krString& cacheName, kgTextureDx& texture);
  bool GetDate(const krString& cacheName, krDateTime& date);
  bool Exists(const krString& cacheName);

  const kgTextureCachePtr& GetCurrent() const { return m_current; }

 private:
  krPrimeHashMap<krString, kgTextureCachePtr, kgBankNameTraits, krMEMCAT_STL> m_caches;
  kgTextureCachePtr m_current;
};
