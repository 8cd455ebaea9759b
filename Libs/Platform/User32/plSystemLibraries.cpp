/*
 * Answers library loads and symbol lookups from a fixed table in memory that pairs each library
 * name with the functions it exports. A load normalises the name, finds the entry, counts the load
 * and hands out the entry's address as the module handle. Symbol lookups and frees turn that
 * handle back into its entry, which works only while the load count is above zero. Failures set
 * the last error and return null or FALSE.
 */
#include "User32/plSystemLibraries.h"

#include <cstring>
#include <map>
#include <string>

#include "User32/plAdvapi32.h"
#include "User32/plComCtl32.h"
#include "User32/plComDlg32.h"
#include "User32/plGdi32.h"
#include "Win32/plShlwapi.h"

namespace {

struct Export {
  const char* name;
  FARPROC proc;
};

// Drops the function's signature so that all exports fit one map; a caller must cast back to the
// exact type before calling.
template <class F>
FARPROC Entry(F* f) {
  return reinterpret_cast<FARPROC>(f);
}

struct Library {
  const char* name;  // lower case, with extension
  std::map<std::string, FARPROC> exports;
  int loads = 0;
};

// Built on first use and never deleted. Map nodes do not move, so the entry addresses used as
// handles stay valid.
std::map<std::string, Library>& Libraries() {
  static auto* libs = new std::map<std::string, Library>{
      {"gdi32.dll",
       {"gdi32.dll",
        {{"DeleteObject", Entry(DeleteObject)},
         {"GetStockObject", Entry(GetStockObject)},
         {"GetDeviceCaps", Entry(GetDeviceCaps)}}}},
      {"comdlg32.dll",
       {"comdlg32.dll",
        {{"GetOpenFileNameA", Entry(GetOpenFileNameA)}, {"GetSaveFileNameA", Entry(GetSaveFileNameA)}}}},
      {"comctl32.dll",
       {"comctl32.dll",
        {{"InitCommonControlsEx", Entry(InitCommonControlsEx)},
         {"ImageList_Create", Entry(ImageList_Create)},
         {"ImageList_Destroy", Entry(ImageList_Destroy)},
         {"ImageList_ReplaceIcon", Entry(ImageList_ReplaceIcon)}}}},
      {"advapi32.dll",
       {"advapi32.dll",
        {{"RegCloseKey", Entry(RegCloseKey)},
         {"RegOpenKeyExA", Entry(RegOpenKeyExA)},
         {"RegQueryValueExA", Entry(RegQueryValueExA)}}}},
      {"ole32.dll", {"ole32.dll", {}}},
      {"riched20.dll", {"riched20.dll", {}}},
  };
  return *libs;
}

// Drops the directory, lowers the case and adds the default extension: "C:\Sys\RichEd20" becomes
// "riched20.dll".
std::string Key(const char* name) {
  std::string s = name;
  size_t slash = s.find_last_of("\\/");
  if (slash != std::string::npos) s = s.substr(slash + 1);
  s = plWin32::LowerAscii(s);
  if (s.find('.') == std::string::npos) s += ".dll";
  return s;
}

// Compares addresses without dereferencing the handle, so a stale or foreign one just gives null.
Library* FromHandle(HMODULE module) {
  for (auto& [key, lib] : Libraries()) {
    if (reinterpret_cast<HMODULE>(&lib) == module && lib.loads > 0) return &lib;
  }
  return nullptr;
}

}  // namespace

HMODULE LoadLibraryA(LPCSTR name) {
  if (!name || !*name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto it = Libraries().find(Key(name));
  if (it == Libraries().end()) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  // Repeated loads share one handle, and each needs its own FreeLibrary.
  it->second.loads++;
  return reinterpret_cast<HMODULE>(&it->second);
}

HMODULE GetModuleHandleA(LPCSTR name) {
  // The address at which the executable's image is placed.
  if (!name) return reinterpret_cast<HMODULE>(static_cast<ULONG_PTR>(0x400000));
  auto it = Libraries().find(Key(name));
  if (it == Libraries().end() || it->second.loads <= 0) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  return reinterpret_cast<HMODULE>(&it->second);
}

BOOL FreeLibrary(HMODULE module) {
  Library* lib = FromHandle(module);
  if (!lib) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // Cannot go below zero, as FromHandle finds only entries with loads left.
  lib->loads--;
  return TRUE;
}

FARPROC GetProcAddress(HMODULE module, LPCSTR name) {
  Library* lib = FromHandle(module);
  if (!lib) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  auto it = name ? lib->exports.find(name) : lib->exports.end();
  if (it == lib->exports.end()) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  return it->second;
}

namespace plUser32 {

int LoadedLibraryCount() {
  int n = 0;
  for (auto& [key, lib] : Libraries()) n += lib.loads;
  return n;
}

}  // namespace plUser32
