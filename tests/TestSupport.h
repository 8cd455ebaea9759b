// Helpers every test library shares: temporary folders, whole-file reads and
// writes, captured log reports, UTF-16 text, little-endian byte images and
// record round trips.
#pragma once

#include <stdlib.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "../tools/SampleTga.h"
#include "Core/krLogChannelManager.h"
#include "Core/krStreamBin.h"
#include "Core/krStringBasic.h"
#include "Core/krTypes.h"

namespace TestSupport {

// A fresh folder (under /tmp unless told otherwise), removed with everything
// in it, read-only entries included.
class TempFolder {
 public:
  explicit TempFolder(const std::filesystem::path& parent = "/tmp") {
    std::string pattern = (parent / "wendrelTestXXXXXX").string();
    if (mkdtemp(pattern.data())) m_path = pattern;
  }
  ~TempFolder() {
    namespace fs = std::filesystem;
    if (m_path.empty()) return;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(m_path, ec); it != fs::recursive_directory_iterator(); ++it)
      fs::permissions(it->path(), fs::perms::owner_write, fs::perm_options::add, ec);
    fs::remove_all(m_path, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& Path() const { return m_path; }
  std::string operator/(const std::string& rel) const { return m_path + "/" + rel; }

 private:
  std::string m_path;
};

// Makes a folder current while it lives.
class CurrentFolder {
 public:
  explicit CurrentFolder(const std::filesystem::path& path) : m_old(std::filesystem::current_path()) {
    std::filesystem::current_path(path);
  }
  ~CurrentFolder() { std::filesystem::current_path(m_old); }
  CurrentFolder(const CurrentFolder&) = delete;
  CurrentFolder& operator=(const CurrentFolder&) = delete;

 private:
  std::filesystem::path m_old;
};

// Writes the bytes as the whole file, making its folders first.
inline void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string ReadFile(const std::filesystem::path& path) {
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

// A 16-bit text (with its terminator) from a UTF-16 literal.
inline std::vector<krWChar> W(const char16_t* text) {
  std::vector<krWChar> out;
  do out.push_back(static_cast<krWChar>(*text));
  while (*text++);
  return out;
}

inline std::u16string U(const krWString& s) {
  std::u16string out;
  for (u32 i = 0; i < s.GetLength(); ++i) out.push_back(static_cast<char16_t>(s[i]));
  return out;
}

// Little-endian byte helpers for file images built by hand.
// A 24-bit uncompressed TGA of one colour, written byte by byte.
inline void WriteTga(const std::string& path, int width, int height, u8 r, u8 g, u8 b) {
  std::string bytes(18, '\0');
  bytes[2] = 2;  // uncompressed true colour
  bytes[12] = static_cast<char>(width);
  bytes[13] = static_cast<char>(width >> 8);
  bytes[14] = static_cast<char>(height);
  bytes[15] = static_cast<char>(height >> 8);
  bytes[16] = 24;
  for (int i = 0; i < width * height; ++i) bytes += {static_cast<char>(b), static_cast<char>(g), static_cast<char>(r)};
  WriteFile(path, bytes);
}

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

// Record round trips. A record is an object (or a pointer to one) whose
// Serialize takes the stream, by pointer or by reference, and answers whether
// it succeeded, or such a routine itself; it saves or loads by the stream's
// mode.
template <class R>
bool SerializeRecord(R&& record, krStreamIO* stream) {
  if constexpr (std::is_pointer_v<std::remove_reference_t<R>>)
    return SerializeRecord(*record, stream);
  else if constexpr (std::is_invocable_v<R&, krStreamIO*>)
    return static_cast<bool>(record(stream));
  else if constexpr (requires { record.Serialize(stream); })
    return static_cast<bool>(record.Serialize(stream));
  else
    return static_cast<bool>(record.Serialize(*stream));
}

// The bytes the record writes; empty when it reports a failure.
template <class R>
std::string SaveRecord(R&& record) {
  krStreamBin out;
  out.SetSerializeMode(krSERIALIZE_SAVE);
  if (!SerializeRecord(record, &out)) return {};
  return std::string(reinterpret_cast<const char*>(out.GetData()), out.GetSize());
}

// The record read from the bytes; whether it reports success, and in
// `consumed` how many bytes it read.
template <class R>
bool LoadRecord(R&& record, const std::string& bytes, u32* consumed = nullptr) {
  krStreamBin in;
  in.SetSerializeMode(krSERIALIZE_SAVE);
  if (!bytes.empty()) in.Write(bytes.data(), 1, static_cast<u32>(bytes.size()));
  in.Seek(0, 0);
  in.SetSerializeMode(krSERIALIZE_LOAD);
  const bool ok = SerializeRecord(record, &in);
  if (consumed) *consumed = in.Tell();
  return ok;
}

// Saves `from`, loads the bytes into `into` and saves `into` again: the two
// saves, equal when the record survives the trip (the second is empty when
// the load fails).
template <class T>
std::pair<std::string, std::string> RoundTrip(T& from, T& into) {
  std::string first = SaveRecord(from);
  if (!LoadRecord(into, first)) return {first, {}};
  return {first, SaveRecord(into)};
}

struct LogReport {
  i32 id;
  std::string message;
  std::string channel;
};

// Captures what reaches the given channels and the default handler while it
// lives; the channels' previous handlers come back afterwards.
class LogCapture {
 public:
  explicit LogCapture(std::initializer_list<i32> channels) {
    s_reports.clear();
    krLogChannelManager* manager = krLogChannelManager::Instance();
    m_oldDefault = manager->SetDefaultHandler(&Capture);
    for (i32 id : channels) {
      krLogChannel old;
      manager->GetChannel(id, &old);
      m_saved.push_back(old);
      krLogChannel mine = old;
      mine.m_pHandler = &Capture;
      manager->RegisterChannel(mine);
    }
  }
  ~LogCapture() {
    krLogChannelManager* manager = krLogChannelManager::Instance();
    for (const krLogChannel& old : m_saved) manager->RegisterChannel(old);
    manager->SetDefaultHandler(m_oldDefault);
  }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  const std::vector<LogReport>& Reports() const { return s_reports; }
  size_t Count() const { return s_reports.size(); }
  void Clear() { s_reports.clear(); }

  // The messages reported on a channel, in order.
  std::vector<std::string> On(i32 id) const {
    std::vector<std::string> out;
    for (const LogReport& r : s_reports)
      if (r.id == id) out.push_back(r.message);
    return out;
  }
  bool HasOn(i32 id) const {
    return Find([&](const LogReport& r) { return r.id == id; });
  }
  bool Has(i32 id, const std::string& message) const {
    return Find([&](const LogReport& r) { return r.id == id && r.message == message; });
  }
  // A report on the channel whose message contains the text.
  bool HasPart(i32 id, const std::string& part) const {
    return Find([&](const LogReport& r) { return r.id == id && r.message.find(part) != std::string::npos; });
  }
  // A report on any channel whose message contains the text.
  bool Mentions(const std::string& part) const {
    return Find([&](const LogReport& r) { return r.message.find(part) != std::string::npos; });
  }

 private:
  template <class Pred>
  static bool Find(Pred pred) {
    return std::any_of(s_reports.begin(), s_reports.end(), pred);
  }
  static bool Capture(krLogRecord* record) {
    s_reports.push_back({record->m_id, record->m_message, record->m_pName ? record->m_pName : ""});
    return true;
  }
  static inline std::vector<LogReport> s_reports;
  krLogHandler m_oldDefault = nullptr;
  std::vector<krLogChannel> m_saved;
};

// The owner the tests fill the game's service slots with: a test empties
// what it filled with wdEmptyServicesOf(&TestSupport::kServiceOwner).
inline const char kServiceOwner = 0;

}  // namespace TestSupport
