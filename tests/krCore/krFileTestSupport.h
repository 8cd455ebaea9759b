// Helpers of the file, stream and archive tests: a scratch folder, whole-file
// reads and writes, captured log reports, and small archives written by hand.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

#include "Core/krLogChannelManager.h"
#include "Core/krTypes.h"

namespace krFileTest {

namespace fs = std::filesystem;

// A fresh folder under /tmp, removed with everything in it.
class TempFolder {
 public:
  TempFolder() {
    char tmpl[] = "/tmp/krFileTestXXXXXX";
    if (mkdtemp(tmpl)) m_path = tmpl;
  }
  ~TempFolder() {
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(m_path, ec); it != fs::recursive_directory_iterator(); ++it)
      fs::permissions(it->path(), fs::perms::owner_write, fs::perm_options::add, ec);
    fs::remove_all(m_path, ec);
  }
  const std::string& Path() const { return m_path; }
  std::string operator/(const std::string& rel) const { return m_path + "/" + rel; }

 private:
  std::string m_path;
};

inline void WriteFile(const std::string& path, const std::string& bytes) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs a shell command; answers its exit status.
inline int RunCommand(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

inline bool HaveTool(const char* name) { return RunCommand(std::string("command -v ") + name) == 0; }

struct Report {
  i32 id;
  std::string message;
};

// Captures the file-layer channels (0x80000020, 0x80000024, -1, -3) and the
// default handler while it lives.
class LogCapture {
 public:
  LogCapture() {
    s_reports.clear();
    krLogChannelManager* manager = krLogChannelManager::Instance();
    m_oldDefault = manager->SetDefaultHandler(&Capture);
    for (i32 id : std::initializer_list<i32>{krLOG_FILE, static_cast<i32>(0x80000024u), krLOG_FAILED, krLOG_WARNING_FILE}) {
      krLogChannel old;
      manager->GetChannel(id, &old);
      m_saved.push_back(old);
      krLogChannel mine = old;
      mine.m_id = id;
      mine.m_pHandler = &Capture;
      manager->RegisterChannel(mine);
    }
  }
  ~LogCapture() {
    krLogChannelManager* manager = krLogChannelManager::Instance();
    for (const krLogChannel& old : m_saved) manager->RegisterChannel(old);
    manager->SetDefaultHandler(m_oldDefault);
  }
  const std::vector<Report>& Reports() const { return s_reports; }
  bool Has(i32 id, const std::string& message) const {
    for (const Report& r : s_reports)
      if (r.id == id && r.message == message) return true;
    return false;
  }
  bool HasOn(i32 id) const {
    for (const Report& r : s_reports)
      if (r.id == id) return true;
    return false;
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

// Little-endian byte helpers for archives built by hand.
inline void Put16(std::string& s, u32 v) {
  s.push_back(static_cast<char>(v & 0xFF));
  s.push_back(static_cast<char>((v >> 8) & 0xFF));
}
inline void Put32(std::string& s, u32 v) {
  Put16(s, v & 0xFFFF);
  Put16(s, v >> 16);
}
inline u32 Get32(const std::string& s, size_t at) {
  return static_cast<u8>(s[at]) | (static_cast<u8>(s[at + 1]) << 8) | (static_cast<u8>(s[at + 2]) << 16) |
         (static_cast<u32>(static_cast<u8>(s[at + 3])) << 24);
}
inline void Set32(std::string& s, size_t at, u32 v) {
  for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

}  // namespace krFileTest
