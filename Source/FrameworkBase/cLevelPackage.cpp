/*
 * Unpacks the files that an archive's ini entry lists into a temporary folder, writes a script
 * project there, hands the matching texts to a text manager, and can pack the folder's files into
 * another archive. SetArchive comes first; Extract then drives the private steps, which pass their
 * results on through the files on disk and through m_entries. A step that fails empties both
 * again, so that no partly extracted package stays behind. Files are opened for writing through
 * one helper, and m_extractedBytes carries the running total that the size limit is checked
 * against.
 */
#include "FrameworkBase/cLevelPackage.h"

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "Core/krFileZipDir.h"
#include "Core/krHDFile.h"
#include "Core/krINI.h"
#include "Core/krLogChannelManager.h"
#include "Core/krPath.h"
#include "Core/krStreamBin.h"
#include "FrameworkBase/wdGlobalIni.h"
#include "FrameworkBase/wdLogChannels.h"
#include "Overlay/Loc/lcTextManager.h"
#include "Win32/plWin32File.h"

cLevelPackage* g_pLevelPackage = nullptr;

namespace {

// The listing form of the temporary folder's name.
constexpr const char* kTempFolderListed = "__THTempory";
constexpr const char* kExtractIni = "extract.ini";

// Every level's project starts with these scripts.
constexpr const char* kDefaultScripts[] = {
    "..\\data\\general\\Script\\Create_Enemy\\Messages_Common.scp",
    "..\\data\\general\\Script\\Create_Enemy\\HelpGold.scp",
    "..\\data\\general\\Script\\Create_Enemy\\brigands.scp",
    "..\\data\\general\\Script\\Create_Enemy\\villages.scp",
    "..\\data\\general\\Script\\Create_Enemy\\fief.scp",
    "..\\data\\general\\Script\\Create_Enemy\\fief_techno.scp",
    "..\\data\\general\\Script\\Create_Enemy\\invasion_ransom.scp",
    "..\\data\\general\\Script\\Create_Enemy\\Cata.scp",
    "..\\data\\general\\Script\\Create_Enemy\\Habituation_To_City_Level.scp",
    "..\\data\\general\\Script\\Create_Enemy\\Script_InitDefault.scp",
};

// The name is joined as it is: "brigands.scp" gives "__THtempory\brigands.scp". Callers pass
// either a fixed name or one that IsPlainFileName has accepted.
krString TempPath(const char* name) {
  krString path(cLevelPackage::kTempFolder);
  path.AppendChar('\\');
  path.AppendText(name);
  return path;
}

// Case is ignored. An unknown type is not an error: the file is still extracted as KIND_OTHER, but
// WriteProject leaves it out of the project.
u32 KindOf(const krString& type) {
  if (type.EqualsNoCase("SCRIPT")) return cLevelPackageEntry::KIND_SCRIPT;
  if (type.EqualsNoCase("LOCALISATION")) return cLevelPackageEntry::KIND_LOCALISATION;
  return cLevelPackageEntry::KIND_OTHER;
}

// Opens a file of the temporary folder for writing. A symbolic link placed
// there is not written through.
bool OpenTempFile(krHDFile& file, const krString& path, const char* mode) {
  // lstat looks at the link itself, where stat would report its target. For a file that does not
  // exist yet it fails, and the open below then creates the file.
  struct stat st;
  if (::lstat(plWin32::ResolveDiskPath(path.GetText()).c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    KR_LOG(krLOG_FILE, "[cLevelPackage] <%s> is a link : not written", path.GetText());
    return false;
  }
  if (!file.Open(path.GetText(), mode)) {
    KR_LOG(krLOG_FILE, "failed to open file <%s>", path.GetText());
    return false;
  }
  return true;
}

// Extracts an entry into a file of the temporary folder; a missing entry
// leaves an empty file. False when the file cannot be written whole.
bool ExtractTo(krFileZipDir* archive, const char* entry, const krString& path) {
  krHDFile file;
  // Opening with "wb" comes before the archive is asked, which is why a missing entry still leaves
  // an empty file.
  if (!OpenTempFile(file, path, "wb")) return false;
  const bool present = archive && archive->HasFile(entry);
  const bool ok = !present || archive->ExtractFile(entry, &file);
  // Close stands first so that it runs even after a failed extraction. Its own result counts too,
  // because buffered data may only reach the disk at that point.
  return file.Close() && ok;
}

}  // namespace

cLevelPackage::cLevelPackage() = default;

// The archive is only forgotten, as it belongs to the caller, but the folder is removed from the
// disk.
cLevelPackage::~cLevelPackage() {
  Clear();
  RemoveTempFolder();
}

bool cLevelPackage::IsPlainFileName(const krString& name) {
  if (name.IsEmpty() || name.EqualsNoCase(".") || name.EqualsNoCase("..")) return false;
  // One separator or colon anywhere refuses the name: "..\x.scp" fails at its backslash and
  // "C:x.scp" at its colon, while "fief.scp" passes.
  for (u32 i = 0; i < name.GetLength(); ++i) {
    const char c = name[i];
    if (c == '\\' || c == '/' || c == ':') return false;
  }
  return true;
}

// The pointer is set last because Clear resets it to null. Emptying the folder keeps the previous
// level's files out of a later StoreTempFolder.
void cLevelPackage::SetArchive(krFileZipDir* archive) {
  Clear();
  DeleteTempFolder();
  m_pArchive = archive;
}

void cLevelPackage::Clear() {
  m_pArchive = nullptr;
  m_entries.clear();
}

void cLevelPackage::DeleteTempFolder() {
  // Only plain files go: a symbolic link is neither followed nor removed, so
  // nothing outside the folder is touched.
  std::vector<std::string> folders(1, kTempFolderListed);
  // Paths are collected first and deleted after the walk, so the tree does not change while it is
  // being listed.
  std::vector<std::string> files;
  plWin32::WalkFolderTree(kTempFolderListed, [&](unsigned depth, const WIN32_FIND_DATAA& entry) {
    // folders[depth] is the path of the folder being listed. The resize drops paths left from a
    // deeper branch: back at depth 0 after "sub", only the root remains.
    folders.resize(depth + 1);
    std::string path = folders[depth] + "\\" + entry.cFileName;
    // Tested before the directory attribute, since a link to a folder can carry both and must not
    // be entered.
    if (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return false;
    if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      folders.push_back(std::move(path));
      return true;
    }
    files.push_back(std::move(path));
    return false;
  });
  for (const std::string& path : files) DeleteFileA(path.c_str());
}

void cLevelPackage::RemoveTempFolder() {
  // The files have to go first, because the removal below only takes empty folders.
  DeleteTempFolder();
  std::vector<std::string> folders(1, kTempFolderListed);
  std::vector<std::string> found;
  plWin32::WalkFolderTree(kTempFolderListed, [&](unsigned depth, const WIN32_FIND_DATAA& entry) {
    folders.resize(depth + 1);
    if (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return false;
    if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
    folders.push_back(folders[depth] + "\\" + entry.cFileName);
    found.push_back(folders.back());
    return true;
  });
  found.insert(found.begin(), kTempFolderListed);
  // The deepest first; a folder that is not empty stays.
  std::error_code ignored;
  // Parents were collected before their children, so the reverse order reaches the children first:
  // root, a, a\b is removed as a\b, a, root.
  for (auto it = found.rbegin(); it != found.rend(); ++it) {
    const std::filesystem::path path = plWin32::ResolveDiskPath(it->c_str());
    // symlink_status does not follow a link, so a link standing in a folder's place is left alone.
    // The error_code forms report failures without throwing, which matters because the destructor
    // runs this.
    if (std::filesystem::symlink_status(path, ignored).type() == std::filesystem::file_type::directory)
      std::filesystem::remove(path, ignored);
  }
  plWin32::ClearPathCache();
}

void cLevelPackage::CreateTempFolder() { CreateFolder(krString(kTempFolder)); }

// A file that fails makes the result false but does not stop the loop, so the remaining files are
// still stored.
bool cLevelPackage::StoreTempFolder(krFileZipDir* archive) {
  krStringArray files;
  FindFiles(files, krString(kTempFolderListed), krString("*.*"), false, true);
  bool ok = true;
  krString name;
  for (const krString& path : files) {
    if (!FileExists(path, false) || IsFolder(path)) continue;
    krStreamBin stream;
    // The entry is stored under its bare file name, the form that IsPlainFileName accepts when the
    // archive is extracted again.
    GetFileNameOfPath(name, path);
    if (!stream.LoadFile(path.GetText())) {
      ok = false;
      continue;
    }
    stream.Seek(0, 0);
    stream.SetSerializeMode(krSERIALIZE_LOAD);
    if (!archive || !archive->AddFileUndated(name.GetText(), &stream, stream.GetSize(), false)) ok = false;
  }
  return ok;
}

// Call SetArchive before each run: entries are appended to m_entries, and a successful run leaves
// them there.
bool cLevelPackage::Extract() {
  DeleteTempFolder();
  CreateTempFolder();
  m_extractedBytes = 0;
  const krString iniPath = TempPath(kExtractIni);
  // A level without "extract.ini" has no package.
  if (!m_pArchive || !m_pArchive->HasFile(kExtractIni)) return true;
  // Each listed name is looked up in the archive: through its index, not a
  // walk of its catalogue per name.
  if (m_pArchive->GetEntryMap().empty()) m_pArchive->IndexEntries();
  // The order matters: ExtractEntries loads the ini from its copy on disk, and WriteProject reads
  // the entries which that step collected.
  if (!ExtractEntry(kExtractIni, iniPath) || !ExtractEntries() || !WriteProject()) {
    // Half a package is none: the level must not run with some of its files.
    DeleteTempFolder();
    m_entries.clear();
    KR_LOG(wdLOG_EDITOR_ERROR, "[cLevelPackage] the level package could not be extracted");
    return false;
  }
  LoadTexts();
  return true;
}

bool cLevelPackage::ExtractEntry(const char* entry, const krString& path) {
  // The reader never inflates an entry past its declared size, so the
  // declared sizes bound what the package writes.
  const u64 size = m_pArchive->GetDeclaredSize(entry);
  // m_extractedBytes never exceeds the limit, so the subtraction cannot wrap, whereas adding a
  // huge declared size could. With 60 MiB of the 64 counted, an entry of 4 MiB passes and one byte
  // more is refused.
  if (size > kMaxExtractedBytes - m_extractedBytes) {
    KR_LOG(krLOG_FILE, "[cLevelPackage] <%s> : the package passes %llu bytes : refused", entry,
           static_cast<unsigned long long>(kMaxExtractedBytes));
    return false;
  }
  m_extractedBytes += size;
  if (ExtractTo(m_pArchive, entry, path)) return true;
  KR_LOG(krLOG_FILE, "[cLevelPackage] <%s> not extracted", entry);
  return false;
}

bool cLevelPackage::ExtractEntries() {
  krINI ini;
  ini.Load(TempPath(kExtractIni).GetText());
  krString file;
  char section[32];
  // Sections are numbered from FILE0 without gaps; the first missing number ends the list, so
  // FILE3 is not read when FILE2 is absent.
  for (u32 n = 0;; ++n) {
    std::snprintf(section, sizeof(section), "FILE%u", n);
    if (!ini.HasSection(section)) break;
    // A section without "file" names the previous section's file again.
    if (ini.GetString(section, "file")) file.Assign(ini.GetCurrentValue().GetText());
    // A section without a type is skipped, but the file name it gave has already been taken over
    // and serves the next section.
    if (!ini.GetString(section, "type")) continue;
    const u32 kind = KindOf(ini.GetCurrentValue());
    // The names come from archives that players exchange: nothing may be
    // written outside the temporary folder.
    if (!IsPlainFileName(file)) {
      KR_LOG(krLOG_FILE, "[cLevelPackage] %s : file name <%s> refused", section, file.GetText());
      continue;
    }
    if (!ExtractEntry(file.GetText(), TempPath(file.GetText()))) return false;
    cLevelPackageEntry entry;
    entry.m_kind = kind;
    entry.m_file = file;
    m_entries.push_back(std::move(entry));
  }
  return true;
}

// The project holds one path per line: the default scripts first, then the package's own scripts
// in section order.
bool cLevelPackage::WriteProject() {
  krString text;
  for (const char* script : kDefaultScripts) {
    text.AppendText(script);
    text.AppendChar('\n');
  }
  for (const cLevelPackageEntry& entry : m_entries) {
    if (entry.m_kind != cLevelPackageEntry::KIND_SCRIPT) continue;
    text.Append(TempPath(entry.m_file.GetText()));
    text.AppendChar('\n');
  }
  const krString path = TempPath("level.spj");
  krHDFile file;
  if (!OpenTempFile(file, path, "wt")) return false;
  const bool written = file.Write(text.GetText(), 1, text.GetLength()) == text.GetLength();
  // Close is evaluated first, so the file is closed after a short write as well.
  if (file.Close() && written) return true;
  KR_LOG(krLOG_FILE, "failed to write file <%s>", path.GetText());
  return false;
}

bool cLevelPackage::LoadText(const krString& path) {
  return m_pTextManager && m_pTextManager->LoadAndSelect(path.GetText());
}

void cLevelPackage::LoadTexts() {
  if (!m_pTextManager) return;
  krString language("uk");
  if (wdGlobalIni && wdGlobalIni->GetString("DISPLAY_PARAM", "LANGUAGE", "uk")) {
    language = wdGlobalIni->GetCurrentValue();
  }
  // The language goes into the file pattern in lower case: "FR" selects "*_fr.ini".
  language.ToLower();
  krString pattern("*_");
  pattern.Append(language);
  pattern.AppendText(".ini");
  krStringArray files;
  FindFiles(files, krString(kTempFolderListed), pattern, true, true);
  for (const krString& path : files) {
    // A file that the text manager does not accept brings in the "*_uk.ini" files instead, and the
    // loop then goes on with the next file.
    if (LoadText(path)) continue;
    krStringArray fallback;
    FindFiles(fallback, krString(kTempFolderListed), krString("*_uk.ini"), true, true);
    for (const krString& ukPath : fallback) LoadText(ukPath);
  }
}
