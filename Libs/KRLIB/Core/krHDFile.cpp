/*
 * Wraps a C FILE in a stream whose public operations each hold the object's lock for their whole
 * run. Opening sets the access and serialise modes from the mode text, and closing clears them and
 * reports whether the written data got through. Without a file, reads, sizes and positions give 0
 * and Seek gives -1.
 */
#include "Core/krHDFile.h"

#include <cerrno>
#include <cstdarg>
#include <cstring>

#include "Core/krLogChannelManager.h"
#include "Core/krPath.h"
#include "Win32/plWin32File.h"

namespace {
constexpr i32 kLogWrite = static_cast<i32>(0x80000024u);
}

krHDFile::~krHDFile() {
  krCriticalSectionGuard guard(m_lock);
  CloseFile();
}

// The caller holds the lock. The flush and the stream's error flag are tested before fclose, so an
// earlier failed write counts too; the pointer is dropped even when fclose fails, because the FILE
// is gone by then.
bool krHDFile::CloseFile() {
  if (!m_pFile) return true;
  bool ok = std::fflush(m_pFile) == 0 && !std::ferror(m_pFile);
  int error = ok ? 0 : errno;
  if (std::fclose(m_pFile) != 0 && ok) {
    ok = false;
    error = errno;
  }
  m_pFile = nullptr;
  if (!ok) KR_LOG(kLogWrite, "file not written whole : %s", std::strerror(error ? error : EIO));
  return ok;
}

bool krHDFile::Open(const char* path, const char* mode) {
  krCriticalSectionGuard guard(m_lock);
  if (!path || !mode) return false;
  FILE* f = plCrt::Fopen(path, mode);
  if (!f) {
    krString resolved;
    ResolvePath(resolved, krString(path));
    f = plCrt::Fopen(resolved.GetText(), mode);
  }
  if (!f) return false;
  // The old file is closed only once the new one is open, so a failed Open leaves the current file
  // in use.
  CloseFile();
  m_pFile = f;
  if (std::strchr(mode, 'r')) {
    m_accessMode = krSTREAM_READ;
    m_serializeMode = krSERIALIZE_LOAD;
  } else if (std::strchr(mode, 'w')) {
    m_accessMode = krSTREAM_WRITE;
    m_serializeMode = krSERIALIZE_SAVE;
  }
  return true;
}

bool krHDFile::Reopen(const char* path, const char* mode) {
  // Close and Open take the lock again on this thread, so it has to be re-entrant.
  krCriticalSectionGuard guard(m_lock);
  if (m_pFile) Close();
  return Open(path, mode);
}

bool krHDFile::Close() {
  krCriticalSectionGuard guard(m_lock);
  const bool ok = CloseFile();
  m_serializeMode = 0;
  m_accessMode = krSTREAM_CLOSED;
  return ok;
}

bool krHDFile::IsOpen() {
  krCriticalSectionGuard guard(m_lock);
  return m_pFile != nullptr;
}

u32 krHDFile::Read(void* data, u32 elementSize, u32 count) {
  krCriticalSectionGuard guard(m_lock);
  if (!m_pFile || !data || elementSize == 0) return 0;
  return static_cast<u32>(std::fread(data, elementSize, count, m_pFile));
}

u32 krHDFile::Write(const void* data, u32 elementSize, u32 count) {
  krCriticalSectionGuard guard(m_lock);
  u32 written = 0;
  if (m_pFile && data && elementSize) written = static_cast<u32>(std::fwrite(data, elementSize, count, m_pFile));
  // Counts are elements, not bytes; a call without a file or data is logged here too.
  if (written < count) KR_LOG(kLogWrite, "size written = %d, size asked = %d", written, count);
  return written;
}

i32 krHDFile::Seek(i32 offset, i32 origin) {
  krCriticalSectionGuard guard(m_lock);
  if (!m_pFile) return -1;
  return std::fseek(m_pFile, offset, origin);
}

u32 krHDFile::Tell() {
  krCriticalSectionGuard guard(m_lock);
  if (!m_pFile) return 0;
  const off_t at = ::ftello(m_pFile);
  return at < 0 || at > static_cast<off_t>(0xFFFFFFFEu) ? 0 : static_cast<u32>(at);
}

u32 krHDFile::GetSize() { return GetLength(); }

u32 krHDFile::GetLength() {
  krCriticalSectionGuard guard(m_lock);
  if (!m_pFile) return 0;
  const off_t at = ::ftello(m_pFile);
  if (at < 0) return 0;
  // The size is found by seeking to the end, and the position is put back before any result is
  // judged.
  off_t size = -1;
  if (::fseeko(m_pFile, 0, SEEK_END) == 0) size = ::ftello(m_pFile);
  ::fseeko(m_pFile, at, SEEK_SET);
  if (size < 0) return 0;
  // Callers add to the length (a terminator): it never takes the last value.
  if (static_cast<u64>(size) >= 0xFFFFFFFFull) {
    KR_LOG(kLogWrite, "file of %lld bytes is too large", static_cast<long long>(size));
    return 0;
  }
  return static_cast<u32>(size);
}

i32 krHDFile::Printf(const char* format, ...) {
  krCriticalSectionGuard guard(m_lock);
  if (!format || !m_pFile) return 0;
  va_list args;
  va_start(args, format);
  i32 n = std::vfprintf(m_pFile, format, args);
  va_end(args);
  return n;
}
