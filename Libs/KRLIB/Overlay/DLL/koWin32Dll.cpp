/*
 * Binds functions of system libraries by name at run time and reads registry text through them.
 * Constructing the static koWin32Dll runs Setup, which first makes the koWin32SystemDll singleton
 * and then fills one table from two libraries. A library that fails to load ends the binding at
 * that point and leaves the later pointers null, so users of the pointers must test them.
 * ReadRegistryString does so before it opens a key.
 */
#include "Overlay/DLL/koWin32Dll.h"

#include "Core/krGlobals.h"
#include "Core/krMem.h"
#include "Overlay/Objects/koWin32.h"

namespace {

HMODULE g_hGdi = nullptr;
HMODULE g_hComDlg = nullptr;

// The order is tied to the counts in koWin32Dll: the first 25 names are looked up in GDI32 and the
// last 3 in COMDLG32, so a name added or moved must keep that split.
const char* const kEntryNames[koWin32Dll::ENTRY_COUNT] = {
    "CreateSolidBrush", "DeleteObject",     "SelectObject",
    "CreatePen",        "SetTextColor",     "SetBkColor",
    "LineTo",           "Rectangle",        "Pie",
    "MoveToEx",         "Ellipse",          "SetBkMode",
    "DeleteDC",         "PatBlt",           "DPtoLP",
    "LPtoDP",           "GetObjectA",       "TextOutA",
    "SetMapMode",       "GetMapMode",       "CreateCompatibleDC",
    "StretchBlt",       "CreateDIBitmap",   "BitBlt",
    "GetStockObject",   "GetOpenFileNameA", "GetSaveFileNameA",
    "ChooseColorA",
};

// Entry points this platform does not have stay null.
FARPROC Bind(HMODULE module, const char* name) {
  // GetProcAddress sets the thread's last error when a name is missing; putting the old value back
  // keeps that out of later error messages.
  DWORD error = GetLastError();
  FARPROC proc = GetProcAddress(module, name);
  SetLastError(error);
  return proc;
}

template <class F>
void BindTyped(HMODULE module, const char* name, F*& out) {
  out = reinterpret_cast<F*>(Bind(module, name));
}

void Free(HMODULE module) {
  if (module && !FreeLibrary(module)) FormatErrorMessage();
}

// Its constructor loads the libraries, so that work is done during static initialisation.
koWin32Dll g_win32Dll;

}  // namespace

koWin32SystemDll::koWin32SystemDll() : krProcessInstance(this) {
  if (!(m_hComCtl = LoadLibraryA("comctl32.dll"))) return;
  BindTyped(m_hComCtl, "InitCommonControlsEx", m_pInitCommonControlsEx);
  m_pCreateStatusWindow = Bind(m_hComCtl, "CreateStatusWindow");
  m_pCreateToolbarEx = Bind(m_hComCtl, "CreateToolbarEx");
  if (!(m_hAdvapi = LoadLibraryA("advapi32.dll"))) return;
  BindTyped(m_hAdvapi, "RegCloseKey", m_pRegCloseKey);
  BindTyped(m_hAdvapi, "RegOpenKeyExA", m_pRegOpenKeyExA);
  BindTyped(m_hAdvapi, "RegQueryValueExA", m_pRegQueryValueExA);
  m_pRegSetValueExA = Bind(m_hAdvapi, "RegSetValueExA");
  m_pRegCreateKeyExA = Bind(m_hAdvapi, "RegCreateKeyExA");
  if (!(m_hOle = LoadLibraryA("OLE32.DLL"))) return;
  m_pCoInitialize = Bind(m_hOle, "CoInitialize");
  m_pCoUninitialize = Bind(m_hOle, "CoUninitialize");
  m_pCoCreateInstance = Bind(m_hOle, "CoCreateInstance");
}

koWin32SystemDll::~koWin32SystemDll() {
  Free(m_hOle);
  Free(m_hAdvapi);
  Free(m_hComCtl);
}

koWin32SystemDll* koWin32SystemDll::Create() {
  if (koWin32SystemDll* existing = GetInstance()) return existing;
  // Made before the window manager sets its categories up: the default one.
  koWin32SystemDll* dll = KR_NEW(krMEMCAT_DEFAULT, koWin32SystemDll);
  if (dll) {
    if (krGlobals* globals = krGlobals::Instance()) globals->AddSingleton(dll);
  }
  return dll;
}

koWin32Dll::koWin32Dll() { m_bReady = Setup(); }

bool koWin32Dll::Setup() {
  // Made before GDI32 is tried, so a failed load below does not keep the system singleton from
  // existing.
  koWin32SystemDll::Create();
  if (!(g_hGdi = LoadLibraryA("GDI32.dll"))) return false;
  for (i32 i = 0; i < GDI_ENTRY_COUNT; ++i) m_entries[i] = Bind(g_hGdi, kEntryNames[i]);
  if (!(g_hComDlg = LoadLibraryA("COMDLG32.DLL"))) return false;
  for (i32 i = GDI_ENTRY_COUNT; i < ENTRY_COUNT; ++i) m_entries[i] = Bind(g_hComDlg, kEntryNames[i]);
  return true;
}

koWin32Dll::~koWin32Dll() {
  Free(g_hComDlg);
  g_hComDlg = nullptr;
  Free(g_hGdi);
  g_hGdi = nullptr;
}

const char* koWin32Dll::GetEntryName(i32 i) { return kEntryNames[i]; }

koWin32Dll* koWin32Dll::GetInstance() { return &g_win32Dll; }

i32 ReadRegistryString(HKEY root, const char* subKey, const char* valueName, krString& out) {
  constexpr u32 kSize = 512;
  koWin32SystemDll* dll = koWin32SystemDll::GetInstance();
  // The space is reserved up front because the query writes straight into the string's buffer.
  if (!out.Reserve(kSize) || !dll || !dll->m_pRegOpenKeyExA || !dll->m_pRegQueryValueExA || !dll->m_pRegCloseKey) {
    FormatErrorMessage();
    return -1;
  }
  HKEY key = nullptr;
  if (dll->m_pRegOpenKeyExA(root, subKey, 0, KEY_READ, &key) != static_cast<LSTATUS>(ERROR_SUCCESS)) {
    FormatErrorMessage();
    return -1;
  }
  // One byte kept for the terminator: the stored text need not end with one.
  DWORD size = kSize - 1;
  DWORD type = 0;
  char* buffer = out.GetData();
  // size goes in as the room, 511, and comes back as the number of bytes stored.
  LSTATUS read = dll->m_pRegQueryValueExA(key, valueName, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
  if (read != static_cast<LSTATUS>(ERROR_SUCCESS)) {
    dll->m_pRegCloseKey(key);
    FormatErrorMessage();
    return -1;
  }
  // A stored abc reports 4 bytes with its terminator and 3 without; the zero goes to buffer[4] or
  // buffer[3], so the text is abc both times while the returned count differs.
  buffer[size < kSize ? size : kSize - 1] = 0;
  out.RecomputeLength();
  // A failed close answers -1 although out already holds the text.
  if (dll->m_pRegCloseKey(key) != static_cast<LSTATUS>(ERROR_SUCCESS)) {
    FormatErrorMessage();
    return -1;
  }
  return static_cast<i32>(size);
}
