#include "Core/krSafeFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

#include "Core/krLogChannelManager.h"
#include "Win32/plWin32File.h"

namespace {

// Links are followed this many times at most, as the kernel does.
constexpr int kMaxLinks = 40;
constexpr int kNameAttempts = 100;
// A temporary file is the target's name, this suffix and kRandomLength
// characters of kDigits.
constexpr char kTemporarySuffix[] = ".tmp";
constexpr int kRandomLength = 6;
constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";

std::string FolderOf(const std::string& path) {
  const size_t sep = path.find_last_of('/');
  if (sep == std::string::npos) return ".";
  return sep == 0 ? "/" : path.substr(0, sep);
}

// The file a chain of symbolic links ends at (the path itself when it is no
// link); a dangling link gives the path it names. Empty for a loop.
std::string FinalTarget(std::string path) {
  for (int i = 0; i < kMaxLinks; ++i) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    std::string link(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
    const ssize_t n = ::readlink(path.c_str(), link.data(), link.size());
    if (n <= 0 || static_cast<size_t>(n) >= link.size()) return std::string();
    link.resize(static_cast<size_t>(n));
    path = link[0] == '/' ? link : FolderOf(path) + "/" + link;
  }
  return std::string();
}

std::string NameOf(const std::string& path) {
  const size_t sep = path.find_last_of('/');
  return sep == std::string::npos ? path : path.substr(sep + 1);
}

bool IsTemporaryOf(const std::string& entry, const std::string& targetName) {
  const std::string prefix = targetName + kTemporarySuffix;
  if (entry.size() != prefix.size() + kRandomLength || entry.compare(0, prefix.size(), prefix) != 0) return false;
  for (size_t i = prefix.size(); i < entry.size(); ++i)
    if (!std::strchr(kDigits, entry[i])) return false;
  return true;
}

// Deletes the temporary files of the target that a save killed before its
// end left behind. A save in progress holds a lock on its temporary file, so
// only a file nobody locks goes; links and anything but plain files stay.
void ClearStaleTemporaries(const std::string& target) {
  const std::string folder = FolderOf(target);
  const std::string name = NameOf(target);
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return;
  while (const dirent* e = ::readdir(dir)) {
    if (!IsTemporaryOf(e->d_name, name)) continue;
    const std::string path = folder + "/" + e->d_name;
    // Only plain files are opened: opening a device can act on it.
    struct stat seen;
    if (::lstat(path.c_str(), &seen) != 0 || !S_ISREG(seen.st_mode)) continue;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      // Still the file that was opened: a name swapped meanwhile is left.
      struct stat now;
      if (::lstat(path.c_str(), &now) == 0 && now.st_dev == st.st_dev && now.st_ino == st.st_ino &&
          ::unlink(path.c_str()) == 0)
        KR_LOG(krLOG_FILE, "removed <%s>, left by a save that did not end", path.c_str());
    }
    ::close(fd);
  }
  ::closedir(dir);
}

bool WriteAll(int fd, const char* data, u64 size) {
  while (size > 0) {
    const size_t chunk = size > (1u << 30) ? (1u << 30) : static_cast<size_t>(size);
    const ssize_t n = ::write(fd, data, chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<u64>(n);
  }
  return true;
}

}  // namespace

krSafeFile::~krSafeFile() { Abandon(); }

bool krSafeFile::Begin(const char* target) {
  Abandon();
  m_failed = false;
  if (!target || !*target) return false;
  m_given = target;
  m_target = FinalTarget(plWin32::ResolveDiskPath(target));
  if (m_target.empty()) {
    KR_LOG(krLOG_FILE, "cannot save <%s> : too many symbolic links", target);
    return false;
  }
  struct stat old;
  const bool replacing = ::stat(m_target.c_str(), &old) == 0;
  if (replacing && !S_ISREG(old.st_mode)) {
    KR_LOG(krLOG_FILE, "cannot save <%s> : not a plain file", target);
    return false;
  }
  // A read-only file is not replaced, as it would not open for writing: the
  // rename would go through where the open is refused. The read-only
  // attribute holds for every user, as the file layer keeps it.
  if (replacing && (!(old.st_mode & S_IWUSR) || ::access(m_target.c_str(), W_OK) != 0)) {
    KR_LOG(krLOG_FILE, "cannot save <%s> : %s", target, std::strerror(EACCES));
    return false;
  }
  ClearStaleTemporaries(m_target);
  std::random_device seed;
  std::mt19937 random(seed());
  int error = 0;
  for (int attempt = 0; attempt < kNameAttempts && m_fd < 0; ++attempt) {
    std::string name = m_target + kTemporarySuffix;
    for (int i = 0; i < kRandomLength; ++i) name.push_back(kDigits[random() % (sizeof(kDigits) - 1)]);
    m_fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (m_fd >= 0) {
      m_temporary = name;
      // Held until the file has its final name: a later save's sweep leaves
      // a file in use alone.
      ::flock(m_fd, LOCK_EX | LOCK_NB);
    } else if (errno != EEXIST) {
      error = errno;
      break;
    }
  }
  if (m_fd < 0) {
    KR_LOG(krLOG_FILE, "cannot save <%s> : %s", target, std::strerror(error ? error : EEXIST));
    return false;
  }
  if (replacing) {
    if (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) {
      if (::fchown(m_fd, old.st_uid, old.st_gid) != 0) {
        // Another owner cannot be given: the file becomes the saver's.
      }
    }
    ::fchmod(m_fd, old.st_mode & 07777);
  }
  return true;
}

bool krSafeFile::Write(const void* data, u64 size) {
  if (m_fd < 0 || m_failed) return false;
  if (size == 0) return true;
  if (!data || !WriteAll(m_fd, static_cast<const char*>(data), size)) {
    KR_LOG(krLOG_FILE, "cannot save <%s> : %s", m_given.c_str(), std::strerror(errno));
    m_failed = true;
  }
  return !m_failed;
}

bool krSafeFile::Commit() {
  if (m_fd < 0) return false;
  if (m_failed) {
    Abandon();
    return false;
  }
  const char* step = nullptr;
  int error = 0;
  if (::fsync(m_fd) != 0) {
    step = "sync";
    error = errno;
  }
  // Renamed before it is closed, so the lock lasts as long as the name.
  if (!step && std::rename(m_temporary.c_str(), m_target.c_str()) != 0) {
    step = "rename";
    error = errno;
  }
  if (::close(m_fd) != 0 && !step) {
    // The data reached the disk (synced) and has its name: a late close
    // error changes nothing that was saved.
    KR_LOG(krLOG_FILE, "<%s> saved, but closing it reported: %s", m_given.c_str(), std::strerror(errno));
  }
  m_fd = -1;
  if (step) {
    KR_LOG(krLOG_FILE, "cannot save <%s> (%s) : %s", m_given.c_str(), step, std::strerror(error));
    ::unlink(m_temporary.c_str());
    m_temporary.clear();
    return false;
  }
  m_temporary.clear();
  // The new name reaches the disk with its folder.
  const int folder = ::open(FolderOf(m_target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    ::fsync(folder);
    ::close(folder);
  }
  return true;
}

void krSafeFile::Abandon() {
  if (m_fd >= 0) ::close(m_fd);
  m_fd = -1;
  if (!m_temporary.empty()) ::unlink(m_temporary.c_str());
  m_temporary.clear();
}

bool krWriteFileSafely(const char* path, const void* data, u64 size) {
  krSafeFile file;
  return file.Begin(path) && file.Write(data, size) && file.Commit();
}

bool krCopyFileSafely(const char* destination, const char* source) {
  if (!destination || !source) return false;
  const std::string from = plWin32::ResolveDiskPath(source);
  // A regular file only, opened without waiting (a FIFO would wait for a
  // writer, a device never end).
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  struct stat st;
  if (in < 0 || ::fstat(in, &st) != 0 || !S_ISREG(st.st_mode) || ::fcntl(in, F_SETFL, 0) != 0) {
    KR_LOG(krLOG_FILE, "cannot copy <%s> : %s", source, std::strerror(in < 0 ? errno : EINVAL));
    if (in >= 0) ::close(in);
    return false;
  }
  krSafeFile file;
  bool ok = file.Begin(destination);
  char buffer[1 << 16];
  while (ok) {
    const ssize_t n = ::read(in, buffer, sizeof(buffer));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      KR_LOG(krLOG_FILE, "cannot copy <%s> : %s", source, std::strerror(errno));
      ok = false;
    }
    if (n <= 0) break;
    ok = file.Write(buffer, static_cast<u64>(n));
  }
  ::close(in);
  return ok && file.Commit();
}
