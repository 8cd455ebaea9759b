// Loads arbitrary bytes as INI files and asks them everything. The input is
// cut at each "\n@@\n" into up to four files kept in memory; every parent
// name resolves to one of them, so parent chains, loops and macros come from
// the input alone. The editable form is loaded and changed the same way.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "Core/krINI.h"
#include "Core/krIniEditable.h"
#include "Core/krLogChannelManager.h"
#include "Core/krMem.h"

namespace {

constexpr int kFiles = 4;
int g_fds[kFiles] = {-1, -1, -1, -1};
std::string g_paths[kFiles];

bool Silent(krLogRecord*) { return true; }

// A parent name picks a file by its bytes.
void Resolve(const krString& value, krString& path) {
  u32 h = 0;
  for (u32 i = 0; i < value.GetLength(); ++i) h = h * 31 + static_cast<u8>(value[i]);
  path = g_paths[h % kFiles].c_str();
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
    }
    ini.HasSection(name);
  }
  krStringList parents;
  ini.CollectParentNames(parents, true);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  krLogChannelManager* log = new krLogChannelManager;
  RegisterStandardLogChannels(log);
  for (i32 id : std::initializer_list<i32>{krLOG_FILE, krLOG_FAILED, krLOG_TRACE, krLOG_WARNING_FILE, krLOG_WARNING})
    log->RegisterChannel({id, "fuzz", Silent});
  log->SetDefaultHandler(Silent);
  new krMem;
  for (int i = 0; i < kFiles; ++i) {
    g_fds[i] = memfd_create("fuzz.ini", 0);
    g_paths[i] = "/proc/self/fd/" + std::to_string(g_fds[i]);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* p = reinterpret_cast<const char*>(data);
  const char* end = p + size;
  for (int i = 0; i < kFiles; ++i) {
    const char* cut = end;
    if (i + 1 < kFiles) {
      const char* at = static_cast<const char*>(memmem(p, static_cast<size_t>(end - p), "\n@@\n", 4));
      if (at) cut = at;
    }
    if (g_fds[i] < 0 || ftruncate(g_fds[i], 0) != 0) return 0;
    if (cut > p && pwrite(g_fds[i], p, static_cast<size_t>(cut - p), 0) != cut - p) return 0;
    p = cut < end ? cut + 4 : end;
  }

  {
    krINI ini;
    ini.LoadWithResolver(g_paths[0].c_str(), Resolve, size & 1);
    Ask(ini);
  }
  {
    krIniEditable editable;
    editable.LoadWithResolver(g_paths[1].c_str(), Resolve, false);  // names the resolver for the editable load
    editable.Load(g_paths[0].c_str(), true);
    editable.SetText("Main", "Key", "value ; with a comment");
    editable.SetInt("#DEFAULT", "Count", 3);
    for (u32 s = 0; s < editable.GetSectionCount(); ++s) {
      const char* name = editable.GetSectionName(s);
      if (!name) continue;
      if (krINISection* section = editable.FindSection(name)) {
        std::vector<std::string> keys;
        section->ForEach([&keys](const char* key, const char*) { keys.push_back(key); });
        for (size_t k = 0; k < keys.size(); ++k) {
          if (k % 3 == 0) editable.RemoveKey(name, keys[k].c_str());
          else editable.SetText(name, keys[k].c_str(), "changed");
        }
      }
    }
    editable.ApplyChanges();
  }
  return 0;
}
