#include "Core/krFileZipDirManager.h"

#include <string>
#include <unordered_set>
#include <vector>

#include "Core/krGlobals.h"
#include "Core/krLogChannelManager.h"
#include "Core/krMem.h"
#include "Core/krPath.h"
#include "Win32/plShlwapi.h"
#include "Win32/plWin32File.h"

namespace {

krString Normalized(const char* path) {
  krString out;
  NormalizePath(out, krString(path));
  return out;
}

bool StartsWithNoCase(const krString& text, const krString& prefix) {
  if (text.GetLength() < prefix.GetLength()) return false;
  krString head;
  head.AssignRange(text, 0, prefix.GetLength());
  return krString::StrICmp(head.GetText(), prefix.GetText()) == 0;
}

std::string LowerText(std::string s) {
  for (char& c : s) c = plWin32::ToLowerAnsi(c);
  return s;
}

// Every path below the folder on disk (files and folders), as the archive's
// entry paths are written: the folder's normalised form, '\', lower case.
std::unordered_set<std::string> LooseFilesBelow(const krString& folder) {
  std::unordered_set<std::string> found;
  std::vector<std::string> bases(1, std::string(folder.GetText()));
  plWin32::WalkFolderTree(folder.GetText(), [&](unsigned depth, const WIN32_FIND_DATAA& entry) {
    bases.resize(depth + 1);
    std::string path = bases[depth] + LowerText(entry.cFileName);
    found.insert(path);
    if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
      return false;
    bases.push_back(path + '\\');
    found.insert(bases.back());  // a folder entry of the archive ends with '\'
    return true;
  });
  return found;
}

bool HasSearchFolders() {
  krGlobals* globals = krGlobals::Instance();
  krStringArray* folders = globals ? globals->GetSearchFolders() : nullptr;
  return folders && !folders->empty();
}

}  // namespace

bool krFileZipDirEntry::Extract(krStreamBin* stream, bool binary) const {
  if (!stream || !m_archive) return false;
  // The declared size sizes the buffer: check it against the stored data first.
  if (!m_archive->HasPlausibleSizes(m_position)) {
    KR_LOG(krLOG_FILE, "ExtractCurrentFile : Error %d using unzOpenCurrentFile", UNZ_BADZIPFILE);
    return false;
  }
  if (!stream->Allocate(m_position.info.uncompressed_size)) return false;
  if (!m_archive->RestorePosition(m_position)) return false;
  bool ok = m_archive->ExtractCurrentFile(stream, binary);
  stream->Seek(0, 0);
  return ok;
}

krFileZipDirManager::krFileZipDirManager() : krProcessInstance(this), m_entries(100) {
  if (krGlobals* globals = krGlobals::Instance()) globals->AddSingleton(this);
}

krFileZipDirManager::~krFileZipDirManager() {
  m_index.clear();
  m_entries.clear();
  m_archives.clear();
}

bool krFileZipDirManager::Mount(const char* path) {
  if (!path) return true;
  krString normalized = Normalized(path);
  krFileZipDir* raw = KR_NEW(krMEMCAT_DEFAULT, krFileZipDir);
  if (!raw) return true;
  std::shared_ptr<krFileZipDir> archive(raw, [](krFileZipDir* p) { KR_DELETE(p); });
  m_archives.push_back(archive);
  if (!archive->Open(normalized.GetText(), "rb")) return true;
  if (!archive->GoToFirstFile()) return true;

  krString base;
  GetFolderOfPath(base, normalized);
  NormalizePathInPlace(base);
  MakeFolderPath(base);
  if (krString::StrEqual(base.GetText(), "\\")) base.Truncate(0);
  krString title;
  GetFileTitleOfPath(title, krString(path));
  // The folder the archive stands for: its entries must stay below it.
  krString root;
  root.Assign(base.GetText());
  AppendToPath(root, title);
  MakeFolderPath(root);
  NormalizePathInPlace(root);
  MakeFolderPath(root);
  // No loose file can shadow an entry when the archive's folder is nowhere
  // on disk: one test then stands for one per entry.
  const bool checkLoose = m_preferLooseFiles && ExistsOnDisk(root, true);
  // The folder is listed once and each entry looked up in the listing; only
  // search folders (where an entry may also lie) need a look on disk.
  const bool listed = checkLoose && ExistsOnDisk(root, false);
  const std::unordered_set<std::string> loose = listed ? LooseFilesBelow(root) : std::unordered_set<std::string>();
  const bool searchFolders = HasSearchFolders();
  auto isLoose = [&](const krString& entryPath) {
    if (listed && loose.count(std::string(entryPath.GetText()))) return true;
    return (!listed || searchFolders) && ExistsOnDisk(entryPath, true);
  };

  do {
    unz_entry_state record{};
    krString name;
    if (!archive->GetCurrentFileInfo(&record, &name)) break;
    krString entryPath;
    entryPath.Assign(root.GetText());
    AppendToPath(entryPath, name);
    NormalizePathInPlace(entryPath);
    // Names that climb out of the archive's folder ("..", absolute paths)
    // would shadow files elsewhere: they are not entered.
    if (!StartsWithNoCase(entryPath, root) || entryPath.GetLength() == root.GetLength()) {
      KR_LOG(krLOG_FILE, "Mount : entry <%s> of <%s> leaves its folder", name.GetText(), path);
      continue;
    }
    if (checkLoose && isLoose(entryPath)) continue;
    krFileZipDirEntry& entry = m_entries[entryPath];
    entry.m_archive = archive;
    entry.m_position = record;
  } while (archive->GoToNextFile());
  RebuildIndex();
  return true;
}

const krFileZipDirEntry* krFileZipDirManager::Find(const char* path) {
  if (!path || !*path || m_entries.empty()) return nullptr;
  // The key is normalised on the stack and looked up as it stands.
  char key[kNormalizedPathRoom];
  if (NormalizePathTo(key, sizeof(key), path)) return FindNormalized(key);
  auto it = m_entries.find(Normalized(path));
  return it == m_entries.end() ? nullptr : &it->second;
}

const krFileZipDirEntry* krFileZipDirManager::FindNormalized(const char* key) const {
  if (m_index.empty()) return nullptr;
  const u32 hash = krStringHashNoCase::Hash(key);
  const size_t mask = m_index.size() - 1;
  for (size_t i = hash & mask;; i = (i + 1) & mask) {
    const IndexSlot& slot = m_index[i];
    if (!slot.entry) return nullptr;
    if (slot.hash != hash) continue;
    // The caller reads the entry's record next: fetch it while the key is
    // compared.
    __builtin_prefetch(slot.entry);
    __builtin_prefetch(reinterpret_cast<const char*>(slot.entry) + sizeof(krFileZipDirEntry) - 1);
    if (krString::StrICmp(slot.key, key) == 0) return slot.entry;
  }
}

void krFileZipDirManager::RebuildIndex() {
  // At most half full, so that probes stay short and always meet a free slot.
  size_t size = 16;
  while (size < 2 * m_entries.size()) size *= 2;
  m_index.assign(size, IndexSlot());
  const size_t mask = size - 1;
  for (const auto& [key, entry] : m_entries) {
    const u32 hash = krStringHashNoCase::Hash(key.GetText());
    size_t i = hash & mask;
    while (m_index[i].entry) i = (i + 1) & mask;
    m_index[i] = IndexSlot{hash, key.GetText(), &entry};
  }
}

bool krFileZipDirManager::Exists(const char* path) { return Find(path) != nullptr; }

bool krFileZipDirManager::Open(const char* path, krStreamBin* stream, bool binary) {
  const krFileZipDirEntry* entry = Find(path);
  return entry && entry->Extract(stream, binary);
}

u32 krFileZipDirManager::GetSize(const char* path) {
  const krFileZipDirEntry* entry = Find(path);
  return entry ? entry->m_position.info.uncompressed_size : 0;
}

bool krFileZipDirManager::GetFileDateTime(const char* path, krDateTime& out) {
  krFileZipDirManager* registry = Instance();
  const krFileZipDirEntry* entry = registry ? registry->Find(path) : nullptr;
  if (!entry) return false;
  const tm_unz& t = entry->m_position.info.tmu_date;
  out.Set(t.tm_year, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
  return true;
}

bool krFileZipDirManager::HasFile(const char* path) {
  krFileZipDirManager* registry = Instance();
  return registry && registry->Exists(path);
}

void krFileZipDirManager::FindFiles(krStringArray& list, const krString& folder, const krString& pattern,
                                    bool recursive) {
  krString base;
  NormalizePath(base, folder);
  MakeFolderPath(base);
  for (const auto& item : m_entries) {
    const krString& key = item.first;
    krString common;
    GetCommonPathPrefix(common, base, key);
    MakeFolderPath(common);
    if (krString::StrICmp(common.GetText(), base.GetText()) != 0) continue;
    // The path relative to the folder, as GetRelativePath gives it (".\\x"),
    // without asking the disk whether the folder exists.
    krString relative;
    relative.Assign(".\\");
    relative.AppendText(key.GetText() + base.GetLength());
    krString drive, subFolder, title, extension;
    SplitPath(relative, drive, subFolder, title, extension);
    // A relative path starts with ".\": any folder beyond that is a sub-folder.
    std::string sub(subFolder.GetText());
    if (sub.rfind(".\\", 0) == 0) sub.erase(0, 2);
    krString candidate;
    if (!sub.empty()) {
      if (!recursive) continue;
      candidate = key;
    } else if (recursive) {
      candidate = key;
    } else {
      candidate = base;
      candidate.Append(title);
      candidate.Append(extension);
    }
    if (MatchFileSpec(candidate, pattern)) list.push_back(candidate);
  }
}
