// The registry of a machine without any keys: opening fails as it would
// for a missing key. Functions answer an error code, as the platform's do,
// and leave the thread's last error alone.
#pragma once

#include "User32/plUser32Types.h"
#include "Win32/plWin32System.h"

#define HKEY_CLASSES_ROOT (reinterpret_cast<HKEY>(static_cast<LONG_PTR>(static_cast<LONG>(0x80000000u))))
#define HKEY_CURRENT_USER (reinterpret_cast<HKEY>(static_cast<LONG_PTR>(static_cast<LONG>(0x80000001u))))
#define HKEY_LOCAL_MACHINE (reinterpret_cast<HKEY>(static_cast<LONG_PTR>(static_cast<LONG>(0x80000002u))))
#define HKEY_USERS (reinterpret_cast<HKEY>(static_cast<LONG_PTR>(static_cast<LONG>(0x80000003u))))

enum : REGSAM {
  KEY_QUERY_VALUE = 0x0001,
  KEY_READ = 0x00020019,
};

enum : DWORD {
  REG_NONE = 0,
  REG_SZ = 1,
  REG_DWORD = 4,
};

LSTATUS RegOpenKeyExA(HKEY root, LPCSTR subKey, DWORD options, REGSAM access, PHKEY result);
LSTATUS RegQueryValueExA(HKEY key, LPCSTR valueName, DWORD* reserved, DWORD* type, BYTE* data, DWORD* size);
LSTATUS RegCloseKey(HKEY key);
