// The editable INI through edit, save and reload, against a model of the
// expected text. The input draws a well-formed file (sections S0..S2, keys
// K0..K3 with short values, comments and blank lines) and then a run of
// changes: set a key (S3 is a new section) or remove one. After the save the
// file is read back: every key set gives its last value, every removed key
// is gone, and every line no change touched is still there, in its order.
#include "Core/krIniEditable.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Core/krINI.h"
#include "FuzzSupport.h"

namespace {

constexpr const char* kPath = "edit.ini";

// Hands out the input's bytes; zeros once it is used up.
class Bytes : public FuzzSupport::InputBytes {
 public:
  using InputBytes::InputBytes;
  std::string Value() {
    std::string v;
    const int n = 1 + Next() % 4;
    for (int i = 0; i < n; ++i) v.push_back("abcdefghijklmnopqrstuvwxyz0123456789"[Next() % 36]);
    return v;
  }
};

typedef std::pair<std::string, std::string> Key;  // section, key

struct Line {
  std::string text;
  Key key;  // empty for comments, headers and blank lines
};

std::vector<std::string> ReadLines(const char* path) {
  std::vector<std::string> lines;
  FILE* f = std::fopen(path, "rb");
  if (!f) return lines;
  std::string text;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof(buffer), f)) > 0) text.append(buffer, n);
  std::fclose(f);
  size_t from = 0;
  while (from < text.size()) {
    size_t nl = text.find('\n', from);
    if (nl == std::string::npos) nl = text.size();
    std::string line = text.substr(from, nl - from);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    from = nl + 1;
  }
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzSupport::QuietEngine({krLOG_FILE, krLOG_FAILED, krLOG_TRACE, krLOG_WARNING_FILE, krLOG_WARNING});
  FuzzSupport::EnterScratchFolder();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Bytes in(data, size);
  const bool ordered = in.Next() & 1;

  // The file.
  std::vector<Line> file;
  std::map<Key, std::string> model;
  const int sections = 1 + in.Next() % 3;
  for (int s = 0; s < sections; ++s) {
    const std::string section = "S" + std::to_string(s);
    file.push_back({"[" + section + "]", {}});
    const u8 keys = in.Next();
    for (int k = 0; k < 4; ++k) {
      if (!(keys & (1 << k))) continue;
      const std::string key = "K" + std::to_string(k);
      const std::string value = in.Value();
      file.push_back({key + ((keys & 0x10) ? " = " : "=") + value, {section, key}});
      model[{section, key}] = value;
      if (keys & (0x20 << (k % 2))) file.push_back({(keys & 0x80) ? "" : "; note " + key, {}});
    }
  }
  std::string text;
  for (const Line& line : file) text += line.text + "\n";
  if (!FuzzSupport::WriteFile(kPath, text)) return 0;

  krIniEditable ini;
  if (!ini.Load(kPath, ordered)) std::abort();

  // The changes, in the order made.
  std::set<Key> touched;
  for (int op = 0; op < 24 && in.Left(); ++op) {
    const u8 what = in.Next();
    const Key key{"S" + std::to_string(what % 4), "K" + std::to_string((what >> 2) % 4)};
    touched.insert(key);
    if (what & 0x80) {
      const bool had = model.count(key) != 0;
      if (ini.RemoveKey(key.first.c_str(), key.second.c_str()) != had) std::abort();
      model.erase(key);
    } else {
      const std::string value = in.Value();
      ini.SetText(key.first.c_str(), key.second.c_str(), value.c_str());
      model[key] = value;
    }
  }
  if (!ini.Save()) std::abort();

  // The saved file as the reader sees it.
  krINI reread;
  if (!reread.Load(kPath)) std::abort();
  for (const Key& key : touched) {
    const bool present = reread.GetString(key.first.c_str(), key.second.c_str(), nullptr);
    auto it = model.find(key);
    if (present != (it != model.end())) std::abort();
    if (present && std::strcmp(reread.GetCurrentValue().GetText(), it->second.c_str()) != 0) std::abort();
  }
  for (const auto& [key, value] : model) {
    if (!reread.GetString(key.first.c_str(), key.second.c_str(), nullptr)) std::abort();
    if (std::strcmp(reread.GetCurrentValue().GetText(), value.c_str()) != 0) std::abort();
  }

  // Untouched lines, in order.
  const std::vector<std::string> saved = ReadLines(kPath);
  size_t at = 0;
  for (const Line& line : file) {
    if (!line.key.first.empty() && touched.count(line.key)) continue;
    while (at < saved.size() && saved[at] != line.text) ++at;
    if (at == saved.size()) std::abort();
    ++at;
  }
  return 0;
}
