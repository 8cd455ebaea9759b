// Loads arbitrary bytes as INI files and asks them everything. The input is
// cut at each "\n@@\n" into up to four files kept in memory; every parent
// name resolves to one of them, so parent chains, loops and macros come from
// the input alone. The editable form is loaded and changed the same way.
#include "Core/krINI.h"

#include <cstdint>
#include <string>
#include <vector>

#include "Core/krIniEditable.h"
#include "FuzzSupport.h"

namespace {

constexpr int kFiles = 4;
FuzzSupport::MemoryFile g_files[kFiles];

// A parent name picks a file by its bytes.
void Resolve(const krString& value, krString& path) {
  u32 h = 0;
  for (u32 i = 0; i < value.GetLength(); ++i) h = h * 31 + static_cast<u8>(value[i]);
  path = g_files[h % kFiles].Path().c_str();
}

void Ask(krINI& ini) {
  for (u32 s = 0; s < ini.GetSectionCount() + 1; ++s) {
    const char* name = ini.GetSectionName(s);
    if (!name) name = "#DEFAULT";
    krINISection* section = ini.FindSection(name);
    std::vector<std::string> keys;
    if (section) section->ForEach([&keys](const char* key, const char*) { keys.push_back(key); });
    keys.push_back("MISSING");
    for (const std::string& key : keys) {
      ini.GetString(name, key.c_str(), "#X default");
      ini.GetInt(name, key.c_str(), 1);
      ini.GetFloat(name, key.c_str(), 1.f);
      ini.GetColor(name, key.c_str());
      ini.GetColorWithDefault(name, key.c_str(), 0);
      krIntList ints;
      ini.GetIntList(name, key.c_str(), ints);
      krStringList words;
      ini.GetStringList(name, key.c_str(), words);
      ini.GetRawValueDeep(name, key.c_str());
      ini.ValidateKey(name, key.c_str());
      ini.HasKey(name, key.c_str());
      ini.CheckTypedKey(name, key.c_str());
    }
    ini.HasSection(name);
  }
  krStringList parents;
  ini.CollectParentNames(parents, true);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzSupport::QuietEngine({krLOG_FILE, krLOG_FAILED, krLOG_TRACE, krLOG_WARNING_FILE, krLOG_WARNING});
  for (FuzzSupport::MemoryFile& file : g_files) file.Create("fuzz.ini");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<std::string_view> pieces = FuzzSupport::Pieces(data, size, "\n@@\n", kFiles);
  for (int i = 0; i < kFiles; ++i)
    if (!g_files[i].Fill(pieces[i].data(), pieces[i].size())) return 0;

  {
    krINI ini;
    ini.LoadWithResolver(g_files[0].Path().c_str(), Resolve, size & 1);
    Ask(ini);
  }
  {
    krIniEditable editable;
    editable.LoadWithResolver(g_files[1].Path().c_str(), Resolve, false);  // names the resolver for the editable load
    editable.Load(g_files[0].Path().c_str(), true);
    editable.SetText("Main", "Key", "value ; with a comment");
    editable.SetInt("#DEFAULT", "Count", 3);
    for (u32 s = 0; s < editable.GetSectionCount(); ++s) {
      const char* name = editable.GetSectionName(s);
      if (!name) continue;
      if (krINISection* section = editable.FindSection(name)) {
        std::vector<std::string> keys;
        section->ForEach([&keys](const char* key, const char*) { keys.push_back(key); });
        for (size_t k = 0; k < keys.size(); ++k) {
          if (k % 3 == 0)
            editable.RemoveKey(name, keys[k].c_str());
          else
            editable.SetText(name, keys[k].c_str(), "changed");
          if (k % 4 == 0) editable.SetText(name, keys[k].c_str(), "set again");
        }
      }
    }
    editable.ApplyChanges();
  }
  return 0;
}
