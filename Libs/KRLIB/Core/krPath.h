// Path and file utilities on engine strings. Either separator is accepted;
// relative paths missing as given are looked for in the search folders, and
// the existence, size, date and listing functions also see the entries of
// the mounted archives. Paths are at most 259 characters long.
#pragma once

#include "Core/krDateTime.h"
#include "Core/krStringArray.h"
#include "Core/krStringBasic.h"

// Taking paths apart.
void GetFolderOfPath(krString& out, const krString& path);
void GetFileNameOfPath(krString& out, const krString& path);
void GetFileTitleOfPath(krString& out, const krString& path);
void RemoveExtensionOfPath(krString& out, const krString& path);
void GetExtensionOfPath(krString& out, const krString& path);
void ChangeExtensionOfPath(krString& path, const krString& extension);
void SplitPath(const krString& path, krString& drive, krString& folder, krString& title, krString& extension);

// Normalising and combining.
void PrettifyPath(krString& path);
void NormalizePath(krString& out, const krString& path);
void NormalizePathInPlace(krString& path);
// NormalizePath into a buffer of at least kNormalizedPathRoom characters,
// without allocating; false (nothing written) for a path of MAX_PATH
// characters or more, which only NormalizePath takes.
constexpr size_t kNormalizedPathRoom = 262;
bool NormalizePathTo(char* out, size_t size, const char* path);
void MakeFolderPath(krString& path);
void CanonicalizePath(krString& path);
void AppendToPath(krString& path, const krString& part);
void GetCommonPathPrefix(krString& out, const krString& a, const krString& b);
void GetRelativePath(krString& out, const krString& from, const krString& to);
bool MatchFileSpec(const krString& name, const krString& pattern);
void ResolvePath(krString& out, const krString& path);

// Testing and changing files.
bool FileExists(const krString& path, bool resolve);
bool ExistsOnDisk(const krString& path, bool resolve);
bool IsFolder(const krString& path);
bool IsFileWritable(const krString& path);
u32 GetSizeOfFile(const krString& path);
// False (and the zero date-time) when there is no date.
bool GetFileDateTime(krDateTime& out, const krString& path, bool utc);
bool GetFileLocalDateTime(krDateTime& out, const krString& path);
bool CreateFolder(const krString& path);
bool DeleteFileAt(const krString& path);
bool DeleteFileNamed(const krString& path);
bool CopyFileOver(const krString& destination, const krString& source);
bool GetCurrentFolder(krString& out);
bool SetCurrentFolder(const krString& path);

// Listing: full paths of the entries whose names match the pattern, folders
// included; archive entries under the folder are added, and with sort the
// list is sorted without regard to case and freed of duplicates.
void FindFiles(krStringArray& list, const krString& folder, const krString& pattern, bool recursive, bool sort);
// FindFiles without sorting, leaving the folders out: the listing tells
// them apart, so no path is looked up again.
void FindFilesOnly(krStringArray& list, const krString& folder, const krString& pattern, bool recursive);
void ListFiles(krStringArray& list, const krString& folder, const krString& pattern);
void ListFilesRecursive(krStringArray& list, const krString& folder, const krString& pattern);

// Save-game names: a UTF-16 title stored as four hexadecimal digits per unit.
krString EncodeWidePath(const krWString& path);
krWString DecodeWidePath(const krString& path);

// The all-zero date-time given for a missing file.
const krDateTime& GetZeroDateTime();
