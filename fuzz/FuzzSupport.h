// Scaffolding the fuzz targets share: a quiet engine, inputs cut into
// several files, and files kept in memory.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "Core/krCrashReport.h"
#include "Core/krLogChannelManager.h"
#include "Core/krMem.h"

namespace FuzzSupport {

inline bool Silent(krLogRecord*) { return true; }

// Makes the log channel manager (with the standard channels) and the memory
// manager if missing, and silences the channels and the default handler.
// The program's crash reporter is taken out, so that a fault reaches the
// fuzzer (which writes the reproducer) instead of a "BugReportNN.txt".
inline void QuietEngine(std::initializer_list<i32> channels) {
  RemoveCrashReporter();
  krLogChannelManager* log = krLogChannelManager::Instance();
  if (!log) {
    log = new krLogChannelManager;
    RegisterStandardLogChannels(log);
  }
  for (i32 id : channels) log->RegisterChannel({id, "fuzz", Silent});
  log->SetDefaultHandler(Silent);
  if (!krMem::Instance()) new krMem;
}

// The input cut at each separator into count pieces; the last takes the rest
// and missing ones are empty.
inline std::vector<std::string_view> Pieces(const void* data, size_t size, std::string_view separator, int count) {
  std::vector<std::string_view> out;
  const char* p = static_cast<const char*>(data);
  const char* end = p + size;
  for (int i = 0; i < count; ++i) {
    const char* cut = end;
    if (i + 1 < count) {
      const void* at = memmem(p, static_cast<size_t>(end - p), separator.data(), separator.size());
      if (at) cut = static_cast<const char*>(at);
    }
    out.emplace_back(p, static_cast<size_t>(cut - p));
    p = cut < end ? cut + separator.size() : end;
  }
  return out;
}

// A file in memory, reachable by a path.
class MemoryFile {
 public:
  void Create(const char* name) {
    m_fd = memfd_create(name, 0);
    m_path = "/proc/self/fd/" + std::to_string(m_fd);
  }
  // Replaces the content; false when the file cannot take it.
  bool Fill(const void* data, size_t size) const {
    if (m_fd < 0 || ftruncate(m_fd, 0) != 0) return false;
    return size == 0 || pwrite(m_fd, data, size, 0) == static_cast<ssize_t>(size);
  }
  const std::string& Path() const { return m_path; }

 private:
  int m_fd = -1;
  std::string m_path;
};

}  // namespace FuzzSupport
