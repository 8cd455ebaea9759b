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
#include "TestSupport.h"
#include "Win32/plWin32File.h"

namespace wdTest {

using Report = TestSupport::LogReport;
using TestSupport::ReadFile;
using TestSupport::WriteFile;

// Captures every report (registered channels the framework uses, and the
// default handler for the editor channels, which the entry registers) while
// it lives.
class LogCapture : public TestSupport::LogCapture {
 public:
  LogCapture() : TestSupport::LogCapture({krLOG_FAILED, krLOG_FILE, krLOG_WARNING_FILE, krLOG_TRACE, krLOG_WARNING}) {}
  using TestSupport::LogCapture::Has;
  bool Has(const std::string& fragment) const { return Mentions(fragment); }
};

// A fresh folder "<scratch>/bin" made the current folder for the test, so
// "..\DATA" and every file the framework writes stay inside it.
class ScratchFolder {
 public:
  ScratchFolder() : m_folder(std::filesystem::current_path()), m_root(m_folder.Path()), m_bin(MakeBin(m_root)) {
    plWin32::ClearPathCache();
  }
  ~ScratchFolder() { plWin32::ClearPathCache(); }
  const std::filesystem::path& Root() const { return m_root; }

 private:
  static std::filesystem::path MakeBin(const std::filesystem::path& root) {
    std::filesystem::create_directories(root / "bin");
    return root / "bin";
  }
  TestSupport::TempFolder m_folder;
  std::filesystem::path m_root;
  TestSupport::CurrentFolder m_bin;
};

typedef std::vector<u8> Bytes;

inline Bytes ToBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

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
