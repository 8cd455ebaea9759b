// Helpers of the INI, instruction and text tests: a scratch folder, file
// writes, UTF-16 file images and captured log reports.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

#include "Core/krLogChannelManager.h"
#include "Core/krStringBasic.h"
#include "Core/krTypes.h"

namespace krConfigTest {

namespace fs = std::filesystem;

// A fresh folder under /tmp, removed with everything in it.
class TempFolder {
 public:
  TempFolder() {
    char tmpl[] = "/tmp/krConfigTestXXXXXX";
    if (mkdtemp(tmpl)) m_path = tmpl;
  }
  ~TempFolder() {
    std::error_code ec;
    fs::remove_all(m_path, ec);
  }
  const std::string& Path() const { return m_path; }
  std::string operator/(const std::string& rel) const { return m_path + "/" + rel; }

 private:
  std::string m_path;
};

// Makes a folder current while it lives.
class CurrentFolder {
 public:
  explicit CurrentFolder(const std::string& path) : m_old(fs::current_path()) { fs::current_path(path); }
  ~CurrentFolder() { fs::current_path(m_old); }

 private:
  fs::path m_old;
};

inline void WriteFile(const std::string& path, const std::string& bytes) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// UTF-16 bytes of a text, little- or big-endian, with or without the mark.
inline std::string Utf16(const std::u16string& text, bool bigEndian = false, bool mark = true) {
  std::string out;
  auto put = [&](char16_t c) {
    char lo = static_cast<char>(c & 0xFF), hi = static_cast<char>(c >> 8);
    if (bigEndian) {
      out.push_back(hi);
      out.push_back(lo);
    } else {
      out.push_back(lo);
      out.push_back(hi);
    }
  };
  if (mark) put(0xFEFF);
  for (char16_t c : text) put(c);
  return out;
}

inline std::u16string U(const krWString& s) {
  std::u16string out;
  for (u32 i = 0; i < s.GetLength(); ++i) out.push_back(static_cast<char16_t>(s[i]));
  return out;
}

struct Report {
  i32 id;
  std::string message;
};

// Captures the channels these classes report on (-2, -1, 0) and the default
// handler while it lives.
class LogCapture {
 public:
  LogCapture() {
    s_reports.clear();
    krLogChannelManager* manager = krLogChannelManager::Instance();
    m_oldDefault = manager->SetDefaultHandler(&Capture);
    for (i32 id : std::initializer_list<i32>{krLOG_TRACE, krLOG_FAILED, krLOG_WARNING}) {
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
  // A report on the channel whose message contains the text.
  bool HasPart(i32 id, const std::string& part) const {
    for (const Report& r : s_reports)
      if (r.id == id && r.message.find(part) != std::string::npos) return true;
    return false;
  }
  size_t Count() const { return s_reports.size(); }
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

}  // namespace krConfigTest
