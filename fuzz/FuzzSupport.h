// Scaffolding the fuzz targets share: a quiet engine, inputs cut into
// several files, and files kept in memory.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Core/krCrashReport.h"
#include "Core/krDateTime.h"
#include "Core/krFileZipDir.h"
#include "Core/krINI.h"
#include "Core/krLogChannelManager.h"
#include "Core/krMem.h"
#include "Core/krStreamBin.h"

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

// A fresh folder made current for the whole run (readers that write beside
// themselves stay inside it); removed when the process ends.
class ScratchFolder {
 public:
  ScratchFolder() {
    char pattern[] = "/tmp/wendrel-fuzz-XXXXXX";
    if (!mkdtemp(pattern) || chdir(pattern) != 0) std::abort();
    m_path = pattern;
  }
  ~ScratchFolder() {
    std::error_code ec;
    std::filesystem::current_path("/", ec);
    std::filesystem::remove_all(m_path, ec);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::string& Path() const { return m_path; }

 private:
  std::string m_path;
};

inline const std::string& EnterScratchFolder() {
  static ScratchFolder folder;
  return folder.Path();
}

// Writes a whole file; false when it could not be written.
inline bool WriteFile(const std::string& path, std::string_view content) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = content.empty() || std::fwrite(content.data(), 1, content.size(), f) == content.size();
  return std::fclose(f) == 0 && ok;
}

// Writes an archive of the entries (name, content), deflated; false when
// the archive could not be made (an entry name the writer refuses, say).
inline bool WriteArchive(const char* path, const std::vector<std::pair<std::string, std::string_view>>& entries) {
  krFileZipDir zip(path, "wb");
  if (!zip.IsOpenForWriting()) return false;
  krDateTime date;
  date.Set(2006, 7, 1, 10, 20, 30);
  for (const auto& [name, content] : entries) {
    krStreamBin stream;
    stream.SetData(content.data(), static_cast<u32>(content.size()));
    stream.SetSerializeMode(krSERIALIZE_LOAD);
    if (!zip.AddFile(name.c_str(), &stream, static_cast<u32>(content.size()), date, false)) return false;
  }
  return true;
}

// Cuts "name\ncontent" into its two parts (no newline: all name).
inline std::pair<std::string, std::string_view> NamedPiece(std::string_view piece) {
  size_t nl = piece.find('\n');
  if (nl == std::string_view::npos) return {std::string(piece), std::string_view()};
  return {std::string(piece.substr(0, nl)), piece.substr(nl + 1)};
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

// The input handed out as a run of values: bytes, big-endian 32-bit words,
// floats of those bits and slices; zeros (or shorter slices) once it is
// used up.
class InputBytes {
 public:
  InputBytes(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
  bool Left() const { return m_at < m_size; }
  u8 Next() { return m_at < m_size ? m_data[m_at++] : 0; }
  i32 Word() {
    u32 v = 0;
    for (int i = 0; i < 4; ++i) v = v << 8 | Next();
    return static_cast<i32>(v);
  }
  f32 Float() {
    const i32 bits = Word();
    f32 v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
  }
  // Up to n bytes of the input (fewer at its end).
  std::vector<u8> Take(size_t n) {
    n = std::min(n, m_size - m_at);
    std::vector<u8> out(m_data + m_at, m_data + m_at + n);
    m_at += n;
    return out;
  }

 private:
  const uint8_t* m_data;
  size_t m_size;
  size_t m_at = 0;
};

// Reads the text as an INI file whose sections keep their order.
inline void ReadIniText(krINI& ini, std::string_view text) {
  ini.LoadFromText(krString(std::string(text).c_str()), true);
}

// Stops the run where a property of the target does not hold.
inline void Check(bool ok) {
  if (!ok) std::abort();
}

// What an object's record saves to.
template <class T>
std::vector<u8> SavedRecord(T& object) {
  krStreamBin out;
  out.SetSerializeMode(krSERIALIZE_SAVE);
  object.Serialize(&out);
  return std::vector<u8>(out.GetData(), out.GetData() + out.GetSize());
}

// Reads records of T from the input, one after another into one object: a
// record that is refused leaves the object as it was, and one that loaded
// saves a record that reads back into a new object saving the same bytes.
template <class T>
void RecordsRoundTrip(const void* data, size_t size) {
  if (size > 0xFFFFFFu) return;
  krStreamBin stream;
  stream.SetData(static_cast<const u8*>(data), static_cast<u32>(size));
  stream.SetSerializeMode(krSERIALIZE_LOAD);
  T object;
  for (;;) {
    const u32 at = stream.Tell();
    const std::vector<u8> before = SavedRecord(object);
    if (!object.Serialize(&stream)) {
      Check(SavedRecord(object) == before);
      break;
    }
    Check(stream.Tell() > at);
    const std::vector<u8> written = SavedRecord(object);
    T again;
    krStreamBin back;
    back.SetData(written.data(), static_cast<u32>(written.size()));
    back.SetSerializeMode(krSERIALIZE_LOAD);
    Check(again.Serialize(&back));
    Check(back.Tell() == written.size());
    Check(SavedRecord(again) == written);
  }
}

}  // namespace FuzzSupport
