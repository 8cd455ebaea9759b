// Entry points of the system libraries bound by name at start-up:
// koWin32Dll (GDI32 and COMDLG32, one static instance) and koWin32SystemDll
// (comctl32, advapi32 and OLE32, an engine singleton). Also the registry
// string reader.
#pragma once

#include "Core/krProcessInstance.h"
#include "Core/krSingleton.h"
#include "Core/krStringBasic.h"
#include "User32/plAdvapi32.h"
#include "User32/plComCtl32.h"
#include "User32/plSystemLibraries.h"

class koWin32SystemDll : public krSingleton, public krProcessInstance<koWin32SystemDll> {
 public:
  koWin32SystemDll();
  ~koWin32SystemDll() override;

  // comctl32.dll
  BOOL (*m_pInitCommonControlsEx)(const INITCOMMONCONTROLSEX*) = nullptr;
  FARPROC m_pCreateStatusWindow = nullptr;
  FARPROC m_pCreateToolbarEx = nullptr;
  // advapi32.dll
  LSTATUS (*m_pRegCloseKey)(HKEY) = nullptr;
  LSTATUS (*m_pRegOpenKeyExA)(HKEY, LPCSTR, DWORD, REGSAM, PHKEY) = nullptr;
  LSTATUS (*m_pRegQueryValueExA)(HKEY, LPCSTR, DWORD*, DWORD*, BYTE*, DWORD*) = nullptr;
  FARPROC m_pRegSetValueExA = nullptr;
  FARPROC m_pRegCreateKeyExA = nullptr;
  // OLE32.DLL
  FARPROC m_pCoInitialize = nullptr;
  FARPROC m_pCoUninitialize = nullptr;
  FARPROC m_pCoCreateInstance = nullptr;

  // Makes the singleton and registers it with the core globals when none exists.
  static koWin32SystemDll* Create();

 private:
  HMODULE m_hComCtl = nullptr;
  HMODULE m_hAdvapi = nullptr;
  HMODULE m_hOle = nullptr;
};

class koWin32Dll {
 public:
  enum : i32 { GDI_ENTRY_COUNT = 25, COMDLG_ENTRY_COUNT = 3, ENTRY_COUNT = 28 };

  koWin32Dll();
  ~koWin32Dll();
  koWin32Dll(const koWin32Dll&) = delete;
  koWin32Dll& operator=(const koWin32Dll&) = delete;

  // False when a library failed to load (its entries and those after stay null).
  bool IsReady() const { return m_bReady; }
  // Entry i in the order of GetEntryName.
  FARPROC GetEntry(i32 i) const { return m_entries[i]; }
  static const char* GetEntryName(i32 i);

  // The static instance.
  static koWin32Dll* GetInstance();

 private:
  bool Setup();

  FARPROC m_entries[ENTRY_COUNT] = {};
  bool m_bReady = false;
};

// Reads a text value: answers the byte count the query reported, -1 (after
// showing the system error) when the key or value cannot be read.
i32 ReadRegistryString(HKEY root, const char* subKey, const char* valueName, krString& out);
