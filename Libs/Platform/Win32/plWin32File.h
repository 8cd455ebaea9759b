// File slice of our Win32 layer: stdio with Windows open modes (text
// reads drop CR before LF), the C run-time's _stat/_access/_mkdir/_getcwd/
// _chdir, folder listing, deletion, copies, attributes and file times.
// Every path takes '\' or '/' and is resolved case-insensitively on disk.
#pragma once

#include <sys/stat.h>

#include <cstdio>
#include <functional>
#include <string>

#include "Win32/plWin32Types.h"

// The Windows field names below would collide with glibc's stat macros.
#undef st_atime
#undef st_mtime
#undef st_ctime

// ---- C run-time -----------------------------------------------------------

enum : unsigned short {
  _S_IFMT = 0xF000,
  _S_IFDIR = 0x4000,
  _S_IFCHR = 0x2000,
  _S_IFREG = 0x8000,
  _S_IREAD = 0x0100,
  _S_IWRITE = 0x0080,
  _S_IEXEC = 0x0040,
};

struct _stat {
  unsigned int st_dev;
  unsigned short st_ino;
  unsigned short st_mode;
  short st_nlink;
  short st_uid;
  short st_gid;
  unsigned int st_rdev;
  long long st_size;
  long long st_atime;
  long long st_mtime;
  long long st_ctime;
};

int _stat(const char* path, struct _stat* out);
// mode: 0 exists, 2 write, 4 read, 6 read and write.
int _access(const char* path, int mode);
int _mkdir(const char* path);
char* _getcwd(char* buffer, int size);
int _chdir(const char* path);
// Splits into drive ("X:"), folder (with its trailing separator), title and
// extension (with its '.'); each output may be null and holds at most
// _MAX_DRIVE/_MAX_DIR/_MAX_FNAME/_MAX_EXT characters with the terminator.
enum { _MAX_PATH = 260, _MAX_DRIVE = 3, _MAX_DIR = 256, _MAX_FNAME = 256, _MAX_EXT = 256 };
void _splitpath(const char* path, char* drive, char* dir, char* fname, char* ext);

namespace plCrt {

// fopen with the Windows modes: 'b' binary, 't' (or neither) text. A file
// opened for reading only in text mode is read whole at open and every CR
// that comes right before an LF is dropped, so positions, seeks and the size
// (a seek to the end) count the bytes that reading returns. Writes keep
// their bytes; in the update modes ('+') reading drops CR before LF as it
// goes and positions count the bytes on disk. Only regular files open: a
// folder fails with errno EISDIR, and a device, a FIFO or a socket with
// EINVAL, without blocking on it. The path is resolved case-insensitively; a
// file created by a write mode keeps the case of its name as given.
FILE* Fopen(const char* path, const char* mode);

}  // namespace plCrt

// ---- Win32 ----------------------------------------------------------------

struct FILETIME {
  DWORD dwLowDateTime;
  DWORD dwHighDateTime;
};

enum : DWORD {
  FILE_ATTRIBUTE_READONLY = 0x00000001,
  FILE_ATTRIBUTE_HIDDEN = 0x00000002,
  FILE_ATTRIBUTE_DIRECTORY = 0x00000010,
  FILE_ATTRIBUTE_ARCHIVE = 0x00000020,
  FILE_ATTRIBUTE_NORMAL = 0x00000080,
  FILE_ATTRIBUTE_REPARSE_POINT = 0x00000400,
  INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF,
};

constexpr DWORD MAX_PATH = 260;
#define INVALID_HANDLE_VALUE (reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-1)))

struct WIN32_FIND_DATAA {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD dwReserved0;
  DWORD dwReserved1;
  char cFileName[MAX_PATH];
  char cAlternateFileName[14];
};
typedef WIN32_FIND_DATAA* LPWIN32_FIND_DATAA;

enum GET_FILEEX_INFO_LEVELS { GetFileExInfoStandard = 0 };

struct WIN32_FILE_ATTRIBUTE_DATA {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
};

// Lists the entries of a folder whose names match the pattern's last
// component ('*' and '?', "*.*" matches every name); "." and ".." come first.
// A symbolic link is described by what it names, with
// FILE_ATTRIBUTE_REPARSE_POINT added, so walks can leave it alone.
HANDLE FindFirstFileA(LPCSTR pattern, LPWIN32_FIND_DATAA out);
BOOL FindNextFileA(HANDLE find, LPWIN32_FIND_DATAA out);
BOOL FindClose(HANDLE find);

BOOL DeleteFileA(LPCSTR path);
BOOL CopyFileA(LPCSTR existing, LPCSTR target, BOOL failIfExists);
BOOL CreateDirectoryA(LPCSTR path, void* security);
DWORD GetFileAttributesA(LPCSTR path);
// Only the read-only flag changes anything (the owner's write permission).
BOOL SetFileAttributesA(LPCSTR path, DWORD attributes);
BOOL GetFileAttributesExA(LPCSTR path, GET_FILEEX_INFO_LEVELS level, void* out);
BOOL FileTimeToLocalFileTime(const FILETIME* utc, FILETIME* local);
BOOL FileTimeToSystemTime(const FILETIME* time, SYSTEMTIME* out);

namespace plWin32 {

// The on-disk path for a Windows-style path: separators become '/', and each
// component that does not exist as written is matched without regard to case
// against its folder's listing (listings are cached and refreshed when the
// folder changes). A component that matches nothing is kept as written.
std::string ResolveDiskPath(const char* path);

// Seconds since 1970 (UTC) to a FILETIME (100 ns since 1601) and back.
FILETIME UnixTimeToFileTime(long long seconds, long nanoseconds = 0);
long long FileTimeToUnixTime(const FILETIME& time);

// Walks the tree below a folder in one pass: visit(depth, entry) is called
// for every entry ("." and ".." left out) in the order FindFirstFileA lists
// each folder, depth 0 for the folder's own entries; when it answers true
// for a sub-folder, that sub-folder's entries come right after it. Symbolic
// links are described as FindFirstFileA does and never walked into. The
// cost grows with the number of entries, not with the depth of the tree.
void WalkFolderTree(const char* folder,
                    const std::function<bool(unsigned depth, const WIN32_FIND_DATAA& entry)>& visit);

// Forgets the cached folder listings.
void ClearPathCache();
// How many folder listings the path resolution has read since the start: a
// file created through Fopen or deleted through DeleteFileA changes the
// cached listing of its folder instead of making it read again.
unsigned long long FolderListingsRead();

}  // namespace plWin32
