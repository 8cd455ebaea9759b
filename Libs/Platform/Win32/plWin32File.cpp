/*
 * Carries Windows file calls over to POSIX ones: a path with '\' or in another letter case is
 * turned into the name found on disk and then handed to the system. Resolve does that work,
 * matching components against folder listings in a process-wide cache behind one lock; a listing
 * counts while its folder's modification time stays the same. Fopen and DeleteFileA take the
 * folder's time before they change it and pass it to NoteChange, which keeps the listing current.
 * Text-mode streams are built on top with fopencookie callbacks. Searches and tree walks share
 * ReadListing, which reads a folder whole and sorted before the first entry is given out.
 */
#include "Win32/plWin32File.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "Win32/plShlwapi.h"

namespace {

using plWin32::IsPathSeparator;
using plWin32::ToLowerAnsi;

// Lowers byte by byte with the Windows-1252 table. The keys of byLowerName and the names looked up
// in it must both go through this function, or equal names would miss each other.
std::string LowerName(const std::string& s) {
  std::string r(s);
  for (char& c : r) c = ToLowerAnsi(c);
  return r;
}

// ---- case-insensitive resolution ------------------------------------------

struct FolderListing {
  // The folder's modification time that the names belong to; a different time on disk makes the
  // listing stale.
  timespec mtime{};
  std::unordered_set<std::string> names;
  // The names of each lower-case form, sorted: the first one wins.
  std::unordered_map<std::string, std::vector<std::string>> byLowerName;
};

// The lock guards both the map and the counter. Keys are folder names as Resolve builds them: "."
// for the current folder, "/" for the root, otherwise without a trailing '/'. FolderOfPath has to
// produce the same form for NoteChange to find an entry.
struct PathCache {
  std::mutex lock;
  std::unordered_map<std::string, FolderListing> folders;
  // Grows by one for each listing FindInFolder builds; ClearPathCache leaves it as it is, so it
  // can be compared across a clear.
  unsigned long long listingsRead = 0;
};

PathCache& Cache() {
  static PathCache* cache = new PathCache;  // outlives every static destructor
  return *cache;
}

bool SameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// The name in folder as written when it is there, else the first name that
// equals it without regard to case, else "".
std::string FindInFolder(const std::string& folder, const std::string& name) {
  const std::string dir = folder.empty() ? "." : folder;
  struct stat st;
  if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::string();
  PathCache& cache = Cache();
  std::lock_guard<std::mutex> guard(cache.lock);
  auto it = cache.folders.find(dir);
  if (it == cache.folders.end() || !SameTime(it->second.mtime, st.st_mtim)) {
    FolderListing listing;
    // This is the time taken before the folder is read. A change during the reading gives the
    // folder a newer time, so the next look-up sees a mismatch and reads again.
    listing.mtime = st.st_mtim;
    std::vector<std::string> names;
    if (DIR* d = ::opendir(dir.c_str())) {
      while (dirent* e = ::readdir(d)) names.emplace_back(e->d_name);
      ::closedir(d);
    }
    ++cache.listingsRead;
    // Sorting first means each vector in byLowerName is filled in order. With "README" and
    // "ReadMe" on disk, a search for "readme" gives "README", whatever order readdir used, and
    // NoteChange can use a binary search.
    std::sort(names.begin(), names.end());
    for (const std::string& n : names) {
      listing.byLowerName[LowerName(n)].push_back(n);
      listing.names.insert(n);
    }
    it = cache.folders.insert_or_assign(dir, std::move(listing)).first;
  }
  // An exact match goes before the one without regard to case, so two files that differ only in
  // case can both be reached by their own spelling.
  if (it->second.names.count(name)) return name;
  auto found = it->second.byLowerName.find(LowerName(name));
  return found == it->second.byLowerName.end() ? std::string() : found->second.front();
}

// The folder of a resolved path as the cache names it, and its last name.
std::string FolderOfPath(const std::string& path, std::string* name) {
  // "a/b.txt" gives "a" and "b.txt"; "b.txt" alone gives "."; "/b.txt" gives "/". A path that ends
  // in '/' gives an empty name, which NoteChange refuses.
  const size_t slash = path.find_last_of('/');
  if (name) *name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

bool FolderTime(const std::string& folder, timespec* time) {
  struct stat st;
  if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  *time = st.st_mtim;
  return true;
}

// A name this process has just created or removed changes its folder's
// cached listing in place, so that the next look-up in the folder does not
// read it again (extracting or deleting thousands of files in one folder
// would read it once per file). Only a listing that was current before the
// change (the folder's time as it was then) is brought up to date; any
// other is read again when needed.
void NoteChange(const std::string& path, const timespec& folderTimeBefore, bool created) {
  std::string name;
  const std::string folder = FolderOfPath(path, &name);
  timespec now{};
  if (name.empty() || !FolderTime(folder, &now)) return;
  PathCache& cache = Cache();
  std::lock_guard<std::mutex> guard(cache.lock);
  auto it = cache.folders.find(folder);
  // The stored time must equal the one from before the change. If it does not, the listing had
  // already missed something, and stamping it with the new time would hide that.
  if (it == cache.folders.end() || !SameTime(it->second.mtime, folderTimeBefore)) return;
  FolderListing& listing = it->second;
  // operator[] adds an empty vector when no spelling of the name was listed; the check at the end
  // takes it out again if it stays empty.
  std::vector<std::string>& variants = listing.byLowerName[LowerName(name)];
  const auto at = std::lower_bound(variants.begin(), variants.end(), name);
  const bool listed = at != variants.end() && *at == name;
  if (created && !listed) {
    variants.insert(at, name);
    listing.names.insert(name);
  } else if (!created && listed) {
    variants.erase(at);
    listing.names.erase(name);
  }
  // FindInFolder calls front() on whatever vector it finds, so no empty one may stay in the map.
  // The variants reference is dead after this erase.
  if (variants.empty()) listing.byLowerName.erase(LowerName(name));
  listing.mtime = now;
}

std::string Slashes(const char* path) {
  std::string s(path ? path : "");
  for (char& c : s) {
    if (c == '\\') c = '/';
  }
  return s;
}

// lstat does not follow links, so a link that leads nowhere still counts as existing and Resolve
// returns it as written.
bool Exists(const std::string& p) {
  struct stat st;
  return ::lstat(p.c_str(), &st) == 0;
}

bool IsDirectory(const std::string& p) {
  struct stat st;
  return ::stat(p.empty() ? "." : p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Turns a Windows path into one on disk. With only "data/foo.txt" present, "Data\FOO.txt" splits
// into "Data" and "FOO.txt"; "Data" is no folder as written, so matching starts in the current
// folder, finds "data", then finds "foo.txt" inside it. Null or empty input gives "", and a path
// that exists as written comes back with only its slashes changed, without touching the cache.
std::string Resolve(const char* path) {
  std::string s = Slashes(path);
  if (s.empty() || Exists(s)) return s;

  const bool absolute = s[0] == '/';
  const bool trailing = s.back() == '/';
  std::vector<std::string> parts;
  for (size_t i = 0; i < s.size();) {
    size_t j = s.find('/', i);
    if (j == std::string::npos) j = s.size();
    // Empty pieces are skipped, so doubled or leading slashes add no component; the leading one is
    // remembered in absolute and the last one in trailing.
    if (j > i) parts.push_back(s.substr(i, j - i));
    i = j + 1;
  }
  auto join = [&](size_t n) {
    std::string r = absolute ? "/" : "";
    for (size_t i = 0; i < n; ++i) {
      if (i) r += '/';
      r += parts[i];
    }
    return r;
  };
  // The deepest folder that exists as written; below it, each component is
  // matched against its folder's listing.
  size_t known = parts.empty() ? 0 : parts.size() - 1;
  while (known > 0 && !IsDirectory(join(known))) --known;
  std::string out = join(known);
  // Keeping the rest as written lets a new file be named: "DATA/new.txt" becomes "data/new.txt"
  // when only the folder exists.
  bool lost = false;  // a component matched nothing: the rest is kept as written
  for (size_t i = known; i < parts.size(); ++i) {
    std::string name = parts[i];
    // "." and ".." are steps rather than names to match, so they go into the result untouched.
    if (!lost && name != "." && name != "..") {
      std::string actual = FindInFolder(out, name);
      if (actual.empty()) {
        lost = true;
      } else {
        name = actual;
      }
    }
    if (!out.empty() && out.back() != '/') out += '/';
    out += name;
  }
  if (trailing && !parts.empty()) out += '/';
  return out;
}

// ---- text-mode reading ------------------------------------------------------

// A text file opened for reading is held converted, so that every position
// the stream answers counts the bytes that reading returns.
struct TextBuffer {
  std::string text;
  // May lie beyond the end of text after a seek; TextRead then reports end of file.
  size_t at = 0;
};

// Drops, in place, every CR that comes right before an LF; runs without CR
// move as a whole.
void DropCrBeforeLf(std::string& text) {
  const size_t size = text.size();
  char* data = text.data();
  size_t w = 0;
  for (size_t r = 0; r < size;) {
    const void* cr = std::memchr(data + r, '\r', size - r);
    const size_t end = cr ? static_cast<size_t>(static_cast<const char*>(cr) - data) : size;
    if (w != r) std::memmove(data + w, data + r, end - r);
    w += end - r;
    if (!cr) break;
    if (end + 1 >= size || data[end + 1] != '\n') data[w++] = '\r';
    r = end + 1;
  }
  text.resize(w);
}

bool ReadAll(FILE* f, std::string& out) {
  char chunk[1 << 16];
  for (;;) {
    size_t n = std::fread(chunk, 1, sizeof(chunk), f);
    out.append(chunk, n);
    // A short fread means either end of file or an error, and ferror tells the two apart.
    if (n < sizeof(chunk)) return !std::ferror(f);
  }
}

// Whether the file holds a CR (or cannot be read whole); the file is left at
// its start.
bool HoldsCr(FILE* f) {
  char chunk[1 << 16];
  bool found = false;
  for (;;) {
    const size_t n = std::fread(chunk, 1, sizeof(chunk), f);
    if (std::memchr(chunk, '\r', n)) found = true;
    if (found || n < sizeof(chunk)) break;
  }
  // Answering true on a read error sends Fopen on to ReadAll, whose own result decides whether the
  // open fails.
  if (std::ferror(f)) found = true;
  std::clearerr(f);
  std::rewind(f);
  return found;
}

ssize_t TextRead(void* cookie, char* buffer, size_t size) {
  TextBuffer* t = static_cast<TextBuffer*>(cookie);
  if (t->at >= t->text.size()) return 0;
  size_t n = std::min(size, t->text.size() - t->at);
  std::memcpy(buffer, t->text.data() + t->at, n);
  t->at += n;
  return static_cast<ssize_t>(n);
}

int TextSeek(void* cookie, off64_t* offset, int whence) {
  TextBuffer* t = static_cast<TextBuffer*>(cookie);
  long long base = whence == SEEK_SET   ? 0
                   : whence == SEEK_CUR ? static_cast<long long>(t->at)
                                        : static_cast<long long>(t->text.size());
  // An unknown whence has fallen into the end-of-text branch above, so it is refused here before
  // base is used.
  if (whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END) {
    errno = EINVAL;
    return -1;
  }
  long long to = base + static_cast<long long>(*offset);
  if (to < 0) {
    errno = EINVAL;
    return -1;
  }
  t->at = static_cast<size_t>(to);
  *offset = to;
  return 0;
}

// The stream owns its TextBuffer once fopencookie has succeeded, and closing the stream frees it.
int TextClose(void* cookie) {
  delete static_cast<TextBuffer*>(cookie);
  return 0;
}

// A text file opened for update reads through the file itself: CR before LF
// is dropped as reading goes, and positions count the bytes on disk.
struct TextCookie {
  FILE* file;
};

ssize_t UpdateRead(void* cookie, char* buffer, size_t size) {
  FILE* f = static_cast<TextCookie*>(cookie)->file;
  // Goes round again when all that was read has been dropped. With size 1 and a CR before LF
  // nothing is left to return, and answering 0 would look like end of file.
  for (;;) {
    size_t n = std::fread(buffer, 1, size, f);
    if (n == 0) return std::ferror(f) ? -1 : 0;
    // Runs without CR are moved as a whole; a CR is dropped when LF follows
    // (the next byte may still be in the file).
    size_t w = 0;
    size_t r = 0;
    while (r < n) {
      const void* cr = std::memchr(buffer + r, '\r', n - r);
      size_t end = cr ? static_cast<size_t>(static_cast<const char*>(cr) - buffer) : n;
      if (w != r) std::memmove(buffer + w, buffer + r, end - r);
      w += end - r;
      r = end;
      if (!cr) break;
      bool beforeLf;
      if (r + 1 < n) {
        beforeLf = buffer[r + 1] == '\n';
      } else {
        // The CR is the last byte of this block, so the next one is looked at in the file and put
        // back for the following read. At end of file the CR is kept.
        int next = std::fgetc(f);
        if (next != EOF) std::ungetc(next, f);
        beforeLf = next == '\n';
      }
      if (!beforeLf) buffer[w++] = '\r';
      ++r;
    }
    if (w > 0) return static_cast<ssize_t>(w);
  }
}

// Bytes go out unchanged: an LF is not expanded to CR LF, in line with the plain write modes.
ssize_t UpdateWrite(void* cookie, const char* buffer, size_t size) {
  FILE* f = static_cast<TextCookie*>(cookie)->file;
  size_t n = std::fwrite(buffer, 1, size, f);
  return n == 0 && size > 0 ? -1 : static_cast<ssize_t>(n);
}

int UpdateSeek(void* cookie, off64_t* offset, int whence) {
  FILE* f = static_cast<TextCookie*>(cookie)->file;
  if (::fseeko(f, *offset, whence) != 0) return -1;
  *offset = ::ftello(f);
  return 0;
}

// Closes the file beneath and hands on the result of that fclose, which may still have buffered
// bytes to write.
int UpdateClose(void* cookie) {
  TextCookie* c = static_cast<TextCookie*>(cookie);
  int r = std::fclose(c->file);
  delete c;
  return r;
}

// ---- folder listing -----------------------------------------------------------

struct FindState {
  // The whole listing is taken when the search starts, so files added or deleted during the search
  // do not disturb it. The search HANDLE is a pointer to this object.
  std::vector<WIN32_FIND_DATAA> entries;
  size_t next = 0;
};

void FillTimes(const struct stat& st, FILETIME* write, FILETIME* access, FILETIME* creation) {
  *write = plWin32::UnixTimeToFileTime(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
  *access = plWin32::UnixTimeToFileTime(st.st_atim.tv_sec, st.st_atim.tv_nsec);
  *creation = plWin32::UnixTimeToFileTime(st.st_ctim.tv_sec, st.st_ctim.tv_nsec);
}

// Read-only follows the owner's write bit, not what the calling process may do.
// FILE_ATTRIBUTE_NORMAL is given only when no other attribute is set.
DWORD AttributesOf(const struct stat& st) {
  DWORD a = 0;
  if (S_ISDIR(st.st_mode)) a |= FILE_ATTRIBUTE_DIRECTORY;
  if (!(st.st_mode & S_IWUSR)) a |= FILE_ATTRIBUTE_READONLY;
  return a ? a : FILE_ATTRIBUTE_NORMAL;
}

// room counts the terminating zero and must be at least 1, since room - 1 would wrap at 0. A
// longer name is cut to room - 1 characters.
void CopyName(char* out, size_t room, const std::string& name) {
  size_t n = std::min(name.size(), room - 1);
  std::memcpy(out, name.data(), n);
  out[n] = '\0';
}

// Puts "." first and ".." second, then compares lower-case forms. Names equal in that form are
// settled by strcmp ("A.txt" before "a.txt"), so the order does not depend on readdir.
bool NameLess(const WIN32_FIND_DATAA& a, const WIN32_FIND_DATAA& b) {
  auto rank = [](const char* n) { return std::strcmp(n, ".") == 0 ? 0 : std::strcmp(n, "..") == 0 ? 1 : 2; };
  int ra = rank(a.cFileName);
  int rb = rank(b.cFileName);
  if (ra != rb) return ra < rb;
  std::string la = LowerName(a.cFileName);
  std::string lb = LowerName(b.cFileName);
  if (la != lb) return la < lb;
  return std::strcmp(a.cFileName, b.cFileName) < 0;
}

// One entry of an open folder as the listing describes it; false when it
// vanished (or is a link that leads nowhere).
bool DescribeEntry(int folder, const char* name, WIN32_FIND_DATAA* out) {
  struct stat st;
  // The first call looks at the entry itself to learn whether it is a link; the second follows the
  // link, so size, times and folder flag are those of its target.
  if (::fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
  const bool link = S_ISLNK(st.st_mode);
  if (link && ::fstatat(folder, name, &st, 0) != 0) return false;
  std::memset(out, 0, sizeof(*out));
  out->dwFileAttributes = AttributesOf(st);
  if (link) {
    // NORMAL has to go when the link flag is added, because it may only stand alone.
    out->dwFileAttributes =
        (out->dwFileAttributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_NORMAL)) | FILE_ATTRIBUTE_REPARSE_POINT;
  }
  FillTimes(st, &out->ftLastWriteTime, &out->ftLastAccessTime, &out->ftCreationTime);
  if (!S_ISDIR(st.st_mode)) {
    // The size is split into two 32-bit halves: 5 GiB (0x140000000) gives high 1 and low
    // 0x40000000. Folders keep the zero set by memset.
    unsigned long long size = static_cast<unsigned long long>(st.st_size);
    out->nFileSizeHigh = static_cast<DWORD>(size >> 32);
    out->nFileSizeLow = static_cast<DWORD>(size & 0xFFFFFFFFu);
  }
  CopyName(out->cFileName, sizeof(out->cFileName), name);
  return true;
}

// The entries of an open folder whose names match the pattern (every name
// without one), sorted as the listing gives them; the descriptor stays open.
std::vector<WIN32_FIND_DATAA> ReadListing(int folder, const char* spec, bool dots) {
  std::vector<WIN32_FIND_DATAA> entries;
  // closedir closes the descriptor it was given, so the stream gets a duplicate and the caller
  // keeps its own. Both share one read position, so folder has to be freshly opened for a full
  // listing.
  const int copy = ::dup(folder);
  if (copy < 0) return entries;
  DIR* d = ::fdopendir(copy);
  if (!d) {
    ::close(copy);
    return entries;
  }
  while (dirent* e = ::readdir(d)) {
    const bool dot = std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0;
    if (dot && !dots) continue;
    if (spec && !PathMatchSpecA(e->d_name, spec)) continue;
    WIN32_FIND_DATAA data;
    if (DescribeEntry(folder, e->d_name, &data)) entries.push_back(data);
  }
  ::closedir(d);
  std::sort(entries.begin(), entries.end(), NameLess);
  return entries;
}

}  // namespace

namespace plWin32 {

std::string ResolveDiskPath(const char* path) { return Resolve(path); }

// Visits a folder before its contents, with the depth as first argument. For "a" holding "x", next
// to "b", the calls are (0, a), (1, x), (0, b). When visit answers false for a folder, the walk
// does not go into it. Links to folders are shown but not entered, so a link cycle cannot trap the
// walk.
void WalkFolderTree(const char* folder, const std::function<bool(unsigned, const WIN32_FIND_DATAA&)>& visit) {
  const std::string resolved = Resolve(folder);
  int fd = ::open(resolved.empty() ? "." : resolved.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  // One descriptor at a time, on the folder being listed: each step down
  // opens the sub-folder from it and each step up its "..", so no path is
  // looked up again and the cost does not grow with the depth.
  struct Level {
    std::vector<WIN32_FIND_DATAA> entries;
    size_t next = 0;
  };
  std::vector<Level> levels;
  levels.push_back(Level{ReadListing(fd, nullptr, false), 0});
  while (!levels.empty()) {
    Level& level = levels.back();
    if (level.next >= level.entries.size()) {
      levels.pop_back();
      if (levels.empty()) break;
      // ".." is opened from the current folder, so fd must stay open until this call is done. If
      // it fails, the place in the tree is lost and the walk ends.
      const int up = ::openat(fd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      ::close(fd);
      fd = up;
      if (fd < 0) return;
      continue;
    }
    // next moves on before the descent, so the walk resumes with the following sibling on its way
    // back up. level must not be used after the push_back below, which may move the elements.
    const WIN32_FIND_DATAA entry = level.entries[level.next++];
    const bool folderEntry = (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
                             (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
    if (!visit(static_cast<unsigned>(levels.size() - 1), entry) || !folderEntry) continue;
    // O_NOFOLLOW refuses a folder that was replaced by a link after the listing was read.
    const int down = ::openat(fd, entry.cFileName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (down < 0) continue;
    ::close(fd);
    fd = down;
    levels.push_back(Level{ReadListing(fd, nullptr, false), 0});
  }
  if (fd >= 0) ::close(fd);
}

unsigned long long FolderListingsRead() {
  PathCache& cache = Cache();
  std::lock_guard<std::mutex> guard(cache.lock);
  return cache.listingsRead;
}

void ClearPathCache() {
  PathCache& cache = Cache();
  std::lock_guard<std::mutex> guard(cache.lock);
  cache.folders.clear();
}

// A FILETIME counts 100-nanosecond steps from 1601, and 11644473600 is the number of seconds from
// there to 1970. One second and 500 ns after 1970 gives 11644473601 * 10000000 + 5.
FILETIME UnixTimeToFileTime(long long seconds, long nanoseconds) {
  unsigned long long t = static_cast<unsigned long long>(seconds + 11644473600LL) * 10000000ULL +
                         static_cast<unsigned long long>(nanoseconds / 100);
  return FILETIME{static_cast<DWORD>(t & 0xFFFFFFFFu), static_cast<DWORD>(t >> 32)};
}

long long FileTimeToUnixTime(const FILETIME& time) {
  unsigned long long t = (static_cast<unsigned long long>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
  // The unsigned division drops the part below a second before the shift to 1970, so moments
  // before 1970 are rounded down too.
  return static_cast<long long>(t / 10000000ULL) - 11644473600LL;
}

}  // namespace plWin32

// ---- C run-time -------------------------------------------------------------

int _stat(const char* path, struct _stat* out) {
  if (!path || !out) return -1;
  struct stat st;
  if (::stat(Resolve(path).c_str(), &st) != 0) return -1;
  std::memset(out, 0, sizeof(*out));
  out->st_dev = static_cast<unsigned int>(st.st_dev);
  out->st_ino = static_cast<unsigned short>(st.st_ino);
  // Whatever is neither a folder nor a character device is reported as a regular file.
  unsigned short mode = S_ISDIR(st.st_mode) ? _S_IFDIR : S_ISCHR(st.st_mode) ? _S_IFCHR : _S_IFREG;
  mode |= _S_IREAD;
  if (st.st_mode & S_IWUSR) mode |= _S_IWRITE;
  // The execute bit comes from the owner's permission, or from being a folder; the file's
  // extension plays no part.
  if (S_ISDIR(st.st_mode) || (st.st_mode & S_IXUSR)) mode |= _S_IEXEC;
  out->st_mode = mode;
  out->st_nlink = static_cast<short>(st.st_nlink);
  out->st_size = S_ISDIR(st.st_mode) ? 0 : static_cast<long long>(st.st_size);
  out->st_atime = st.st_atim.tv_sec;
  out->st_mtime = st.st_mtim.tv_sec;
  out->st_ctime = st.st_ctim.tv_sec;
  return 0;
}

int _access(const char* path, int mode) {
  if (!path) return -1;
  // Mode 0 asks only for existence; 2 adds writing, 4 reading, and 6 asks for both.
  int m = F_OK;
  if (mode & 2) m |= W_OK;
  if (mode & 4) m |= R_OK;
  std::string p = Resolve(path);
  if (::access(p.c_str(), m) != 0) return -1;
  if (mode & 2) {
    // Write permission follows the read-only attribute, also for root.
    struct stat st;
    if (::stat(p.c_str(), &st) != 0 || !(st.st_mode & S_IWUSR)) return -1;
  }
  return 0;
}

// Because of Resolve the new folder lands in its parent even if that is spelled in another case,
// and a name already present in another case makes mkdir fail.
int _mkdir(const char* path) {
  if (!path || !*path) return -1;
  return ::mkdir(Resolve(path).c_str(), 0777) == 0 ? 0 : -1;
}

char* _getcwd(char* buffer, int size) {
  // A null buffer is refused here, since glibc's getcwd would allocate one that the caller does
  // not expect to free.
  if (!buffer || size <= 0) return nullptr;
  return ::getcwd(buffer, static_cast<size_t>(size));
}

int _chdir(const char* path) {
  if (!path) return -1;
  return ::chdir(Resolve(path).c_str()) == 0 ? 0 : -1;
}

// Splits "C:\dir\a.b.txt" into "C:", "\dir\", "a.b" and ".txt". Any output may be null; the others
// are emptied first, so parts that are absent come back as "". Parts too long for their buffers
// are cut by CopyName.
void _splitpath(const char* path, char* drive, char* dir, char* fname, char* ext) {
  if (drive) drive[0] = '\0';
  if (dir) dir[0] = '\0';
  if (fname) fname[0] = '\0';
  if (ext) ext[0] = '\0';
  if (!path) return;
  std::string s(path);
  size_t i = 0;
  if (s.size() >= 2 && s[1] == ':') {
    if (drive) CopyName(drive, _MAX_DRIVE, s.substr(0, 2));
    i = 2;
  }
  size_t sep = s.find_last_of("\\/");
  size_t nameStart = i;
  if (sep != std::string::npos && sep >= i) {
    if (dir) CopyName(dir, _MAX_DIR, s.substr(i, sep + 1 - i));
    nameStart = sep + 1;
  }
  size_t dot = s.find_last_of('.');
  // Only a dot in the last component starts an extension: "dir.x\name" has none, while ".cfg" has
  // an empty name and the extension ".cfg".
  if (dot != std::string::npos && dot >= nameStart) {
    if (fname) CopyName(fname, _MAX_FNAME, s.substr(nameStart, dot - nameStart));
    if (ext) CopyName(ext, _MAX_EXT, s.substr(dot));
  } else if (fname) {
    CopyName(fname, _MAX_FNAME, s.substr(nameStart));
  }
}

namespace {

// Opens a regular file with the stdio mode ("r", "w", "a", each with or
// without '+'). Names data gives may point at a device (an endless
// "/dev/zero") or a FIFO (whose open waits for a writer): the open does not
// wait, and anything but a regular file is closed again.
FILE* OpenRegularFile(const std::string& path, const std::string& mode) {
  const bool update = mode.find('+') != std::string::npos;
  int flags = O_CLOEXEC | O_NONBLOCK;
  switch (mode[0]) {
    case 'r':
      flags |= update ? O_RDWR : O_RDONLY;
      break;
    case 'w':
      flags |= (update ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC;
      break;
    // Takes 'a'. Fopen lets through only modes that start with 'r', 'w' or 'a', so mode is never
    // empty here.
    default:
      flags |= (update ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND;
      break;
  }
  const int fd = ::open(path.c_str(), flags, 0666);
  if (fd < 0) return nullptr;
  struct stat st;
  int error = 0;
  if (::fstat(fd, &st) != 0) {
    error = errno;
  } else if (S_ISDIR(st.st_mode)) {
    error = EISDIR;
  } else if (!S_ISREG(st.st_mode)) {
    error = EINVAL;
  } else if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
    error = errno;
  }
  FILE* f = error ? nullptr : ::fdopen(fd, mode.c_str());
  if (!f) {
    // The error is kept across close, which may overwrite errno.
    if (!error) error = errno;
    ::close(fd);
    errno = error;
  }
  return f;
}

}  // namespace

// Opens a path in binary or text mode. Only the letters r, w, a and '+' are kept from mode, each
// once, so "rt+" becomes "r+" and "rb" becomes "r" with text off. Text reading removes CR before
// LF: by a converted copy in memory for "r", by a wrapper around the file for the '+' modes.
FILE* plCrt::Fopen(const char* path, const char* mode) {
  if (!path || !mode || !*path) return nullptr;
  bool text = std::strchr(mode, 'b') == nullptr;  // text unless 'b'
  std::string m;
  for (const char* p = mode; *p; ++p) {
    if (std::strchr("rwa+", *p) && m.find(*p) == std::string::npos) m += *p;
  }
  if (m.empty() || !std::strchr("rwa", m[0])) return nullptr;
  const std::string resolved = Resolve(path);
  timespec folderTime{};
  // Must come before the open, which creates the file and changes the folder's time. Only a file
  // that did not exist needs to be added to the listing.
  const bool creating = m[0] != 'r' && !Exists(resolved) && FolderTime(FolderOfPath(resolved, nullptr), &folderTime);
  FILE* f = OpenRegularFile(resolved, m);
  if (!f) return nullptr;
  if (creating) NoteChange(resolved, folderTime, true);
  struct stat st;
  if (::fstat(::fileno(f), &st) != 0) {
    std::fclose(f);
    return nullptr;
  }
  if (!text) return f;
  if (m != "r") {
    if (m.find('+') == std::string::npos) return f;  // writes keep their bytes
    cookie_io_functions_t io{UpdateRead, UpdateWrite, UpdateSeek, UpdateClose};
    TextCookie* cookie = new TextCookie{f};
    FILE* wrapped = ::fopencookie(cookie, m.c_str(), io);
    // Without a stream nobody else owns the file and the cookie, so both are released here.
    if (!wrapped) {
      std::fclose(f);
      delete cookie;
    }
    return wrapped;
  }
  // A file without CR reads the same in both modes: it is served as it is.
  if (!HoldsCr(f)) return f;
  TextBuffer* buffer = new TextBuffer;
  if (st.st_size > 0) buffer->text.reserve(static_cast<size_t>(st.st_size));
  const bool read = ReadAll(f, buffer->text);
  // Taken before fclose can overwrite errno.
  const int readError = errno;
  // The text is in memory by now, so the file can be closed before the caller reads; later changes
  // on disk do not show in this stream.
  std::fclose(f);
  if (!read) {
    delete buffer;
    errno = readError;
    return nullptr;
  }
  DropCrBeforeLf(buffer->text);
  cookie_io_functions_t io{TextRead, nullptr, TextSeek, TextClose};
  FILE* wrapped = ::fopencookie(buffer, "r", io);
  if (!wrapped) delete buffer;
  return wrapped;
}

// ---- Win32 --------------------------------------------------------------------

HANDLE FindFirstFileA(LPCSTR pattern, LPWIN32_FIND_DATAA out) {
  if (!pattern || !out) return INVALID_HANDLE_VALUE;
  std::string p(pattern);
  size_t sep = p.find_last_of("\\/");
  // The folder keeps its separator so that "\*.txt" means the root and not an empty name. For
  // "data\*.txt" the folder is "data\" and the pattern "*.txt"; wildcards are matched in the last
  // component only.
  std::string folder = sep == std::string::npos ? std::string(".") : p.substr(0, sep + 1);
  std::string spec = sep == std::string::npos ? p : p.substr(sep + 1);
  if (spec.empty()) return INVALID_HANDLE_VALUE;
  const std::string resolved = Resolve(folder.c_str());
  const std::string dir = resolved.empty() ? std::string(".") : resolved;

  FindState* state = new FindState;
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    state->entries = ReadListing(fd, spec.c_str(), true);
    ::close(fd);
  }
  // No match and a folder that cannot be opened both give INVALID_HANDLE_VALUE. Otherwise the
  // state belongs to the caller until FindClose deletes it.
  if (state->entries.empty()) {
    delete state;
    return INVALID_HANDLE_VALUE;
  }
  *out = state->entries[0];
  state->next = 1;
  return state;
}

BOOL FindNextFileA(HANDLE find, LPWIN32_FIND_DATAA out) {
  if (!find || find == INVALID_HANDLE_VALUE || !out) return FALSE;
  FindState* state = static_cast<FindState*>(find);
  // At the end of the listing out is left unchanged.
  if (state->next >= state->entries.size()) return FALSE;
  *out = state->entries[state->next++];
  return TRUE;
}

BOOL FindClose(HANDLE find) {
  if (!find || find == INVALID_HANDLE_VALUE) return FALSE;
  delete static_cast<FindState*>(find);
  return TRUE;
}

BOOL DeleteFileA(LPCSTR path) {
  if (!path || !*path) return FALSE;
  std::string p = Resolve(path);
  struct stat st;
  if (::stat(p.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return FALSE;
  // unlink asks for write permission on the folder, not on the file, so the read-only rule has to
  // be applied here.
  if (!(st.st_mode & S_IWUSR)) return FALSE;  // read-only files are not deleted
  timespec folderTime{};
  const bool listed = FolderTime(FolderOfPath(p, nullptr), &folderTime);
  if (::unlink(p.c_str()) != 0) return FALSE;
  if (listed) NoteChange(p, folderTime, false);
  return TRUE;
}

BOOL CopyFileA(LPCSTR existing, LPCSTR target, BOOL failIfExists) {
  if (!existing || !target || !*existing || !*target) return FALSE;
  std::string from = Resolve(existing);
  std::string to = Resolve(target);
  // A regular file only: a FIFO would wait for a writer, a device never end.
  struct stat src;
  if (::stat(from.c_str(), &src) != 0 || !S_ISREG(src.st_mode)) return FALSE;
  struct stat dst;
  if (::stat(to.c_str(), &dst) == 0) {
    if (failIfExists || S_ISDIR(dst.st_mode) || !(dst.st_mode & S_IWUSR)) return FALSE;
    // Two names can lead to the same file, through a link for instance. Opening it with O_TRUNC
    // below would empty the source before a byte was read.
    if (dst.st_dev == src.st_dev && dst.st_ino == src.st_ino) return FALSE;
  }
  // Opened without waiting, and checked again once open (the name may have
  // changed hands since).
  int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (in < 0) return FALSE;
  if (::fstat(in, &src) != 0 || !S_ISREG(src.st_mode)) {
    ::close(in);
    return FALSE;
  }
  int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (out < 0) {
    ::close(in);
    return FALSE;
  }
  bool ok = true;
  std::vector<char> buffer(1 << 16);
  for (;;) {
    ssize_t n = ::read(in, buffer.data(), buffer.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    if (n == 0) break;
    // write may take fewer bytes than asked, so the rest of the block is offered again from done
    // onwards.
    for (ssize_t done = 0; done < n;) {
      ssize_t w = ::write(out, buffer.data() + done, static_cast<size_t>(n - done));
      if (w < 0) {
        if (errno == EINTR) continue;
        ok = false;
        break;
      }
      done += w;
    }
    if (!ok) break;
  }
  // The copy keeps the source's last-write time and read-only attribute.
  timespec times[2] = {src.st_atim, src.st_mtim};
  ::futimens(out, times);
  ::fchmod(out, src.st_mode & 07777);
  // A late write error may show up only when the target is closed, so this result counts towards
  // success.
  if (::close(out) != 0) ok = false;
  ::close(in);
  return ok ? TRUE : FALSE;
}

BOOL CreateDirectoryA(LPCSTR path, void* /*security*/) { return _mkdir(path) == 0 ? TRUE : FALSE; }

DWORD GetFileAttributesA(LPCSTR path) {
  if (!path || !*path) return INVALID_FILE_ATTRIBUTES;
  struct stat st;
  // stat follows links, so the attributes are the target's and the link flag that ReadListing
  // reports does not appear here.
  if (::stat(Resolve(path).c_str(), &st) != 0) return INVALID_FILE_ATTRIBUTES;
  return AttributesOf(st);
}

BOOL SetFileAttributesA(LPCSTR path, DWORD attributes) {
  if (!path || !*path) return FALSE;
  std::string p = Resolve(path);
  struct stat st;
  if (::stat(p.c_str(), &st) != 0) return FALSE;
  mode_t mode = st.st_mode & 07777;
  // Of the attributes only read-only has an effect. Setting it turns 0664 into 0444; clearing it
  // gives write permission back to the owner alone, 0644.
  if (attributes & FILE_ATTRIBUTE_READONLY) {
    mode &= ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH);
  } else {
    mode |= S_IWUSR;
  }
  return ::chmod(p.c_str(), mode) == 0 ? TRUE : FALSE;
}

BOOL GetFileAttributesExA(LPCSTR path, GET_FILEEX_INFO_LEVELS level, void* out) {
  if (!path || !*path || !out || level != GetFileExInfoStandard) return FALSE;
  struct stat st;
  if (::stat(Resolve(path).c_str(), &st) != 0) return FALSE;
  WIN32_FILE_ATTRIBUTE_DATA* data = static_cast<WIN32_FILE_ATTRIBUTE_DATA*>(out);
  data->dwFileAttributes = AttributesOf(st);
  FillTimes(st, &data->ftLastWriteTime, &data->ftLastAccessTime, &data->ftCreationTime);
  unsigned long long size = S_ISDIR(st.st_mode) ? 0 : static_cast<unsigned long long>(st.st_size);
  data->nFileSizeHigh = static_cast<DWORD>(size >> 32);
  data->nFileSizeLow = static_cast<DWORD>(size & 0xFFFFFFFFu);
  return TRUE;
}

BOOL FileTimeToLocalFileTime(const FILETIME* utc, FILETIME* local) {
  if (!utc || !local) return FALSE;
  time_t t = static_cast<time_t>(plWin32::FileTimeToUnixTime(*utc));
  tm parts;
  if (!::localtime_r(&t, &parts)) return FALSE;
  unsigned long long v = (static_cast<unsigned long long>(utc->dwHighDateTime) << 32) | utc->dwLowDateTime;
  // The offset is the one in force at the given moment, daylight saving included; one hour adds
  // 3600 * 10000000 steps. A negative offset wraps as unsigned, and the addition then subtracts.
  // The part below a second is kept.
  v += static_cast<unsigned long long>(static_cast<long long>(parts.tm_gmtoff) * 10000000LL);
  local->dwLowDateTime = static_cast<DWORD>(v & 0xFFFFFFFFu);
  local->dwHighDateTime = static_cast<DWORD>(v >> 32);
  return TRUE;
}

BOOL FileTimeToSystemTime(const FILETIME* time, SYSTEMTIME* out) {
  if (!time || !out) return FALSE;
  unsigned long long v = (static_cast<unsigned long long>(time->dwHighDateTime) << 32) | time->dwLowDateTime;
  time_t t = static_cast<time_t>(plWin32::FileTimeToUnixTime(*time));
  tm parts;
  if (!::gmtime_r(&t, &parts)) return FALSE;
  // tm counts years from 1900 and months from 0, while SYSTEMTIME holds the full year and months
  // from 1.
  out->wYear = static_cast<WORD>(parts.tm_year + 1900);
  out->wMonth = static_cast<WORD>(parts.tm_mon + 1);
  out->wDayOfWeek = static_cast<WORD>(parts.tm_wday);
  out->wDay = static_cast<WORD>(parts.tm_mday);
  out->wHour = static_cast<WORD>(parts.tm_hour);
  out->wMinute = static_cast<WORD>(parts.tm_min);
  out->wSecond = static_cast<WORD>(parts.tm_sec);
  // 10000 steps make a millisecond, and the remainder by 1000 removes the whole seconds: a
  // fraction of 1234567 steps gives 123.
  out->wMilliseconds = static_cast<WORD>((v / 10000ULL) % 1000ULL);
  return TRUE;
}
