// Helpers of the world framework tests: captured log reports, a scratch
// folder that becomes the current folder, and small zip archives.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Core/krFileZipDir.h"
#include "Core/krLogChannelManager.h"
#include "Core/krStreamBin.h"
#include "Win32/plWin32File.h"

namespace wdTest {

struct Report {
  i32 id;
  std::string message;
};

// Captures every report (registered channels the framework uses, and the
// default handler for the editor channels, which the entry registers) while
// it lives.
class LogCapture {
 public:
  LogCapture() {
    s_reports.clear();
    auto* manager = krLogChannelManager::Instance();
    m_oldDefault = manager->SetDefaultHandler(&Capture);
    for (i32 id : std::initializer_list<i32>{krLOG_FAILED, krLOG_FILE, krLOG_WARNING_FILE, krLOG_TRACE, krLOG_WARNING}) {
      krLogChannel old;
      manager->GetChannel(id, &old);
      m_saved.push_back(old);
      krLogChannel mine = old;
      mine.m_pHandler = &Capture;
      manager->RegisterChannel(mine);
    }
  }
  ~LogCapture() {
    auto* manager = krLogChannelManager::Instance();
    for (const krLogChannel& old : m_saved) manager->RegisterChannel(old);
    manager->SetDefaultHandler(m_oldDefault);
  }
  const std::vector<Report>& Reports() const { return s_reports; }
  std::vector<std::string> On(i32 id) const {
    std::vector<std::string> out;
    for (const Report& r : s_reports)
      if (r.id == id) out.push_back(r.message);
    return out;
  }
  bool Has(const std::string& fragment) const {
    return std::any_of(s_reports.begin(), s_reports.end(),
                       [&](const Report& r) { return r.message.find(fragment) != std::string::npos; });
  }
  void Clear() { s_reports.clear(); }

 private:
  static bool Capture(krLogRecord* record) {
    s_reports.push_back({record->m_id, record->m_message});
    return true;
  }
  static inline std::vector<Report> s_reports;
  krLogHandler m_oldDefault = nullptr;
  std::vector<krLogChannel> m_saved;
};

// A fresh folder "<scratch>/bin" made the current folder for the test, so
// "..\DATA" and every file the framework writes stay inside it.
class ScratchFolder {
 public:
  ScratchFolder() {
    m_previous = std::filesystem::current_path();
    std::string pattern = (m_previous / "scratchXXXXXX").string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    m_root = mkdtemp(buffer.data());
    std::filesystem::create_directories(m_root / "bin");
    std::filesystem::current_path(m_root / "bin");
    plWin32::ClearPathCache();
  }
  ~ScratchFolder() {
    std::filesystem::current_path(m_previous);
    std::error_code ignored;
    std::filesystem::remove_all(m_root, ignored);
    plWin32::ClearPathCache();
  }
  const std::filesystem::path& Root() const { return m_root; }

 private:
  std::filesystem::path m_previous;
  std::filesystem::path m_root;
};

typedef std::vector<u8> Bytes;

inline Bytes ToBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

inline void WriteFile(const std::filesystem::path& path, const std::string& content) {
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A zip archive of the given entries, in order.
inline void WriteZip(const std::string& path, const std::vector<std::pair<std::string, Bytes>>& entries,
                     const char* mode = "wb") {
  krFileZipDir zip;
  ASSERT_TRUE(zip.Open(path.c_str(), mode));
  for (const auto& [name, bytes] : entries) {
    krStreamBin stream;
    if (!bytes.empty()) stream.SetData(bytes.data(), static_cast<u32>(bytes.size()));
    stream.SetSerializeMode(krSERIALIZE_LOAD);
    ASSERT_TRUE(zip.AddFileUndated(name.c_str(), &stream, static_cast<u32>(bytes.size()), false)) << name;
  }
  zip.Close();
}

// The entries of an archive, name to content.
inline std::map<std::string, Bytes> ReadZip(const std::string& path) {
  std::map<std::string, Bytes> out;
  krFileZipDir zip;
  if (!zip.Open(path.c_str(), "rb")) return out;
  zip.ReadCatalog();
  for (const krString& name : zip.GetEntryNames()) {
    krStreamBin stream;
    zip.ExtractFile(name.GetText(), &stream);
    out[name.GetText()] = Bytes(stream.GetData(), stream.GetData() + stream.GetSize());
  }
  return out;
}

// The names of an archive's entries in archive order.
inline std::vector<std::string> EntryNames(const std::string& path) {
  std::vector<std::string> out;
  krFileZipDir zip;
  if (!zip.Open(path.c_str(), "rb")) return out;
  zip.ReadCatalog();
  for (const krString& name : zip.GetEntryNames()) out.emplace_back(name.GetText());
  return out;
}

inline Bytes U32(u32 v) { return {u8(v), u8(v >> 8), u8(v >> 16), u8(v >> 24)}; }

inline Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

}  // namespace wdTest
