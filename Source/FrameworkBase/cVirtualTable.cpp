/*
 * Builds and answers a map from bare file name to real path. Build lists the data folder once,
 * mounts the archives found there, then fills the table from the cache file, or from that listing
 * plus the archives' entries, which it saves as the new cache. Add and Lookup both pass names
 * through MakeKey, so stored and requested names meet in one spelling. Load and Save move the
 * whole content through a memory stream, and Serialize handles both directions, chosen by the
 * stream's mode.
 */
#include "FrameworkBase/cVirtualTable.h"

#include <algorithm>
#include <utility>

#include "Core/krFile.h"
#include "Core/krFileZipDirManager.h"
#include "Core/krLogChannelManager.h"
#include "Core/krMem.h"
#include "Core/krPath.h"
#include "Core/krSafeFile.h"
#include "Core/krStreamBin.h"
#include "Core/krStreamIO.h"
#include "FrameworkBase/cLevelPackage.h"
#include "FrameworkBase/cLinkTable.h"
#include "Win32/plShlwapi.h"

cVirtualTable* g_pVirtualTable = nullptr;

void SF_InitVirtualTablePointer() {
  g_pVirtualTable = nullptr;
  g_pLinkTable = nullptr;
}

namespace {

constexpr std::size_t kBucketHint = 100;
// The smallest stored pair: two strings of a count and a terminator each.
constexpr u32 kMinPairBytes = 2 * (4 + 1);

// One stored string, its length checked against what the stream holds.
bool ReadString(krStreamIO* stream, krString& out) {
  u32 count = 0;
  if (stream->Serialize(&count, 4, 1) != 1) return false;
  // The count includes the terminator, so even an empty string stores 1 and a 0 is bad data.
  // Comparing with the bytes left before Reserve keeps a corrupt count from asking for a huge
  // buffer.
  if (count == 0 || count > krStreamBytesLeft(*stream) || !out.Reserve(count)) return false;
  if (stream->Serialize(out.GetData(), 1, count) != count) return false;
  // The last byte becomes 0 whatever the stream held, so the text is terminated before its length
  // is measured.
  out[count - 1] = 0;
  out.RecomputeLength();
  return true;
}

}  // namespace

cVirtualTable::cVirtualTable() : m_map(kBucketHint) {}

cVirtualTable::~cVirtualTable() = default;

void cVirtualTable::MakeKey(krString& key, const char* name) {
  key.Assign(name);
  PrettifyPath(key);
  for (u32 i = 0; i < key.GetLength(); ++i) key[i] = plWin32::ToLowerAnsi(key[i]);
}

// The result points at the string inside the map: it dies with the table, for instance when Build
// replaces it, and a later Add of the same name changes the text behind it.
const krString* cVirtualTable::Lookup(const char* name) const {
  if (!name) return nullptr;
  krString key;
  MakeKey(key, name);
  if (key.IsEmpty()) return nullptr;
  auto it = m_map.find(key);
  return it == m_map.end() ? nullptr : &it->second;
}

void cVirtualTable::Resolve(const char* name, krString& out) const {
  const krString* path = Lookup(name);
  // out is released before name is read, so name must not be out's own text.
  out.Release();
  out.Assign(path ? path->GetText() : name);
}

void cVirtualTable::Scan(const char* folder) {
  krStringArray files;
  FindFilesOnly(files, krString(folder), krString("*.*"), true);
  Add(files);
}

void cVirtualTable::Add(const krStringArray& files) {
  krString name;
  krString key;
  for (const krString& path : files) {
    GetFileNameOfPath(name, path);
    MakeKey(key, name.GetText());
    // Lookup refuses empty keys, so an entry stored under one could not be found through it.
    if (key.IsEmpty()) continue;
    m_map[key] = path;
  }
}

bool cVirtualTable::Serialize(krStreamIO* stream) {
  if (!stream) return false;
  u32 version = kVersion;
  if (!stream->SerializeHeader(&version, kVersion, 'V', 'T', 'B', 'L', "cVirtualTable")) return false;
  if (stream->GetSerializeMode() != krSERIALIZE_LOAD) {
    u32 count = static_cast<u32>(m_map.size());
    bool ok = stream->Serialize(&count, 4, 1) == 1;
    krString key;
    for (auto& [storedKey, path] : m_map) {
      if (!ok) break;
      // The map's keys are const, while the string's Serialize also reads into its object, so a
      // copy is written instead.
      key.Assign(storedKey.GetText());
      ok = key.Serialize(*stream) && path.Serialize(*stream);
    }
    return ok;
  }
  u32 count = 0;
  if (stream->Serialize(&count, 4, 1) != 1 || !krStreamFits(stream, count, kMinPairBytes)) {
    KR_LOG(krLOG_FILE, "Serialize Error : <cVirtualTable> holds %u pairs, more than its data", count);
    return false;
  }
  // The pairs gather here first, so a string cut short halfway through leaves m_map untouched.
  krVector<std::pair<krString, krString>> pairs;
  pairs.reserve(count);
  for (u32 i = 0; i < count; ++i) {
    pairs.emplace_back();
    if (!ReadString(stream, pairs.back().first) || !ReadString(stream, pairs.back().second)) {
      KR_LOG(krLOG_FILE, "Serialize Error : <cVirtualTable> pair %u of %u is cut short", i, count);
      return false;
    }
  }
  for (auto& [key, path] : pairs) m_map[key] = path;
  return true;
}

bool cVirtualTable::Load(const char* path) {
  krFile file;
  if (!path || !file.Open(path, "rb")) {
    KR_LOG(krLOG_FILE, "failed to open file <%s>", path ? path : "");
    return false;
  }
  // Read whole first: the reader asks what is left at every string.
  krStreamBin content;
  const u32 size = file.GetSize();
  // An empty file skips the read and is left to the header check in Serialize.
  const bool read = content.Allocate(size) && (size == 0 || file.Read(content.GetData(), 1, size) == size);
  file.Close();
  if (!read) {
    KR_LOG(krLOG_FILE, "failed to read file <%s>", path);
    return false;
  }
  content.Seek(0, 0);
  content.SetSerializeMode(krSERIALIZE_LOAD);
  return Serialize(&content);
}

bool cVirtualTable::Save(const char* path) {
  if (!path) return false;
  krStreamBin content;
  content.SetSerializeMode(krSERIALIZE_SAVE);
  // The content is complete in memory before the target is opened, so a failure here leaves an
  // existing cache as it was.
  if (!Serialize(&content)) {
    KR_LOG(krLOG_FILE, "failed to write file <%s>", path);
    return false;
  }
  krSafeFile file;
  if (!file.Begin(path)) {
    KR_LOG(krLOG_FILE, "failed to open file <%s>", path);
    return false;
  }
  if (!file.Write(content.GetData(), content.GetSize()) || !file.Commit()) {
    KR_LOG(krLOG_FILE, "failed to write file <%s>", path);
    return false;
  }
  return true;
}

bool cVirtualTable::IsRebuildWanted(const char* executablePath) {
  if (FileExists(krString("vit"), true)) return false;
  krString name;
  GetFileNameOfPath(name, krString(executablePath));
  return name.EqualsNoCase("WENDREL.EXE");
}

void cVirtualTable::Build(bool rebuild) {
  // The registry joins the core globals' singletons, which destroy it at exit.
  krFileZipDirManager* registry = KR_NEW(krMEMCAT_DEFAULT, krFileZipDirManager);
  // One walk of the data folder gives the archives to mount and the files of
  // the table; the archives' entries join them once mounted.
  krStringArray files;
  FindFilesOnly(files, krString(kDataFolder), krString("*.*"), true);
  krStringArray archives;
  krString name;
  const krString pakPattern("*.pak");
  for (const krString& path : files) {
    GetFileNameOfPath(name, path);
    if (MatchFileSpec(name, pakPattern)) archives.push_back(path);
  }
  // Sorting by full path without regard to case makes the mount order independent of the order in
  // which the folder was listed. Paths that differ only in case keep their listed order.
  std::stable_sort(archives.begin(), archives.end(), [](const krString& a, const krString& b) {
    return krString::StrICmp(a.GetData(), b.GetData()) < 0;
  });
  if (registry) {
    for (const krString& archive : archives) registry->Mount(archive.GetText());
  }
  KR_DELETE(g_pVirtualTable);
  g_pVirtualTable = KR_NEW(krMEMCAT_DEFAULT, cVirtualTable);
  KR_DELETE(g_pLevelPackage);
  g_pLevelPackage = KR_NEW(krMEMCAT_DEFAULT, cLevelPackage);
  if (!g_pVirtualTable) return;
  // The archives are mounted before this point even when the cache is used, because cached paths
  // can lead into them.
  if (!rebuild && FileExists(krString(kCacheFile), false)) {
    g_pVirtualTable->Load(kCacheFile);
    return;
  }
  // Archive entries come after the loose files in the list, and Add lets the later one win, so an
  // archived file replaces a loose one of the same name.
  if (krFileZipDirManager* mounted = krFileZipDirManager::Instance())
    mounted->FindFiles(files, krString(kDataFolder), krString("*.*"), true);
  g_pVirtualTable->Add(files);
  g_pVirtualTable->Save(kCacheFile);
}
