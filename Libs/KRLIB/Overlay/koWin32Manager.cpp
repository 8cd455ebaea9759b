/*
 * Sets up the main window and keeps the state around it: instance handle, tree id, working folder
 * and memory monitor. Init registers the class and makes the window in narrow or wide form, then
 * calls the overridable OnInit and combines both results. Window objects sit in a registry where
 * they are found by id or by handle. Icons, cursors and menus come from the stored instance, which
 * therefore has to be set before they are loaded.
 */
#include "Overlay/koWin32Manager.h"

#include <unistd.h>

#include <array>
#include <utility>

#include "Core/krMem.h"
#include "Overlay/DLL/koWin32Dll.h"
#include "Overlay/koWin32MemoryMonitor.h"

HWND g_hMainWnd = nullptr;

namespace {

// The class name in 16-bit units for the wide functions.
constexpr auto kWideClassName = [] {
  // Widened from the narrow constant at compile time, so the two class names cannot drift apart.
  constexpr const char* name = koWin32Manager::kMainClassName;
  // Room for 28 characters and the terminator, which the zero initialisation supplies.
  std::array<unsigned short, 29> wide{};
  for (std::size_t i = 0; name[i]; ++i) wide[i] = static_cast<unsigned short>(name[i]);
  return wide;
}();
// Index 27 must hold the last letter and 28 the terminator, so a name of another length stops the
// build until the array size is adjusted.
static_assert(kWideClassName[27] == 'e' && kWideClassName[28] == 0);

}  // namespace

koWin32Manager::koWin32Manager() : krProcessInstance(this) {
  if (krMem* mem = krMem::Instance()) {
    // Resetting a pool frees its chunks: a category with blocks in use (a
    // second manager, an earlier user) keeps its pool.
    for (auto [category, name] : {std::pair<i32, const char*>{krMEMCAT_OVERLAY, "Overlay"},
                                  {krMEMCAT_OVERLAY_WIN32, "Overlay Win32"},
                                  {krMEMCAT_LOCALISATION, "Localisation"}}) {
      if (mem->GetCategoryCount(category) == 0) mem->SetupCategory(category, name, 0, 64, 32);
    }
  }
}

// Naming the class calls this version directly, without virtual dispatch.
koWin32Manager::~koWin32Manager() { koWin32Manager::Release(); }

bool koWin32Manager::Init(const koWin32WindowDesc& desc) {
  if (desc.m_bCommonControls) {
    INITCOMMONCONTROLSEX icc{sizeof(INITCOMMONCONTROLSEX), 0x0FFF};
    koWin32SystemDll* system = koWin32SystemDll::GetInstance();
    // A missing library object or entry point skips this step and Init goes on.
    if (system && system->m_pInitCommonControlsEx) system->m_pInitCommonControlsEx(&icc);
  }
  // A non-empty wide title chooses the wide path, in which the narrow title is not used.
  bool outcome = MakeMainWindow(desc, !desc.m_wideTitle.IsEmpty());
  m_bCreated = outcome ? 1 : 0;
  // Runs even when the window could not be made, so an override must not count on one. Init
  // succeeds only when both steps do.
  bool ready = OnInit(desc);
  return ready && m_bCreated;
}

bool koWin32Manager::MakeMainWindow(const koWin32WindowDesc& desc, bool wide) {
  // Stored first because the icon and cursor loaders called by the lambda below read it.
  m_hInstance = desc.m_hInstance;
  WNDPROC proc = desc.m_pWndProc ? desc.m_pWndProc : (wide ? koWin32Manager_WndProcW : koWin32Manager_WndProcA);
  // Generic because the narrow and wide class structures share these field names but are different
  // types; the class name differs in character type and is set apart.
  auto fill = [&](auto& wc) {
    wc.cbSize = sizeof(wc);
    wc.style = desc.m_classStyle;
    wc.lpfnWndProc = proc;
    wc.hInstance = m_hInstance;
    wc.hIcon = LoadIconResource(desc.m_largeIconId);
    wc.hIconSm = LoadIconResource(desc.m_smallIconId);
    wc.hCursor = LoadCursorResource(desc.m_cursorId);
    wc.hbrBackground = desc.m_hBackground;
  };
  ATOM atom;
  if (wide) {
    WNDCLASSEXW wc{};
    fill(wc);
    wc.lpszClassName = kWideClassName.data();
    atom = koWin32_RegisterClassExW(&wc);
  } else {
    WNDCLASSEXA wc{};
    fill(wc);
    wc.lpszClassName = kMainClassName;
    atom = koWin32_RegisterClassExA(&wc);
  }

  char folder[512];
  // If the folder cannot be read, the former value stays. This comes before the test of the atom,
  // so a failed registration still records the folder.
  if (getcwd(folder, sizeof(folder))) m_workingFolder = folder;

  if (!atom) return false;
  koWin32Window* window = KR_NEW(krMEMCAT_OVERLAY_WIN32, koWin32Window);
  m_mainWindowId = Insert(nullptr, window, koWin32Window::KIND);
  if (!window) return false;

  m_windowMade = 1;
  if (wide) {
    window->CreateW(m_hInstance, nullptr, 0, desc.m_wideTitle.GetText(), desc.m_x, desc.m_y, desc.m_width,
                    desc.m_height, true, kWideClassName.data(), desc.m_style, desc.m_exStyle, desc.m_showCommand);
  } else {
    window->Create(m_hInstance, nullptr, 0, desc.m_title.GetText(), desc.m_x, desc.m_y, desc.m_width, desc.m_height,
                   true, kMainClassName, desc.m_style, desc.m_exStyle, desc.m_showCommand);
  }
  m_hMainWnd = window->GetHWND();
  g_hMainWnd = m_hMainWnd;
  // Needs the stored handle, so messages sent during creation reach only the class's procedure.
  // That procedure becomes the saved one to be put back later.
  window->Subclass(koWin32_SubclassProc);
  if (desc.m_menuId) window->SetMenu(desc.m_menuId);
  window->Show(desc.m_showCommand);
  window->Update();
  return true;
}

// The main window object is not deleted here; only its id is forgotten.
void koWin32Manager::Release() {
  m_bCreated = 0;
  m_windowMade = 0;
  m_hInstance = nullptr;
  m_mainWindowId = 0;
  KR_DELETE(m_pMemoryMonitor);
  m_pMemoryMonitor = nullptr;
}

// The default succeeds, so without an override the result of Init depends on the window alone.
bool koWin32Manager::OnInit(const koWin32WindowDesc&) { return true; }

void koWin32Manager::OnClose() {}

void koWin32Manager::OnIdle() {}

void koWin32Manager::OnActivate(bool, i32) {}

koWin32Window* koWin32Manager::GetMainWindow() { return dynamic_cast<koWin32Window*>(Find(m_mainWindowId)); }

// Scans the registry and returns the first match. A null handle would match an object that has no
// window yet, so a caller should test for null first, as koWin32::OnCommand does.
koWin32* koWin32Manager::FindWindowObject(HWND hwnd) {
  for (auto& [id, node] : m_registry) {
    koWin32* object = dynamic_cast<koWin32*>(node);
    if (object && object->GetHWND() == hwnd) return object;
  }
  return nullptr;
}

HICON koWin32Manager::LoadIconResource(u32 id) {
  // Predefined icons need a null instance. Other ids are cut to 16 bits, the width of a resource
  // id: 0x10065 loads 0x65.
  HICON icon = id == koWIN32_SYSTEM_RESOURCE ? LoadIconA(nullptr, IDI_APPLICATION)
                                             : LoadIconA(m_hInstance, MAKEINTRESOURCEA(id & 0xFFFF));
  if (!icon) FormatErrorMessage();
  return icon;
}

HCURSOR koWin32Manager::LoadCursorResource(u32 id) {
  HCURSOR cursor = id == koWIN32_SYSTEM_RESOURCE ? LoadCursorA(nullptr, IDC_ARROW)
                                                 : LoadCursorA(m_hInstance, MAKEINTRESOURCEA(id & 0xFFFF));
  if (!cursor) FormatErrorMessage();
  return cursor;
}

HMENU koWin32Manager::LoadMenuResource(u32 id) {
  HMENU menu = LoadMenuA(m_hInstance, MAKEINTRESOURCEA(id & 0xFFFF));
  if (!menu) FormatErrorMessage();
  return menu;
}

void koWin32Manager::SetWorkingFolder(const krString& folder) { m_workingFolder = folder; }

void koWin32Manager::AttachMemoryMonitor(koWin32MemoryMonitor* monitor) {
  // The manager owns the monitor. Attaching the same one again must not delete it, while attaching
  // null frees the current one and leaves none.
  if (m_pMemoryMonitor != monitor) KR_DELETE(m_pMemoryMonitor);
  m_pMemoryMonitor = monitor;
}
