// The Win32 window manager: owns the application's main window, registers
// its class, subclasses it so that its messages reach the window object,
// pumps messages and supplies the default window procedures. The manager is
// a tree; every Win32 object is a node of it.
#pragma once

#include "Core/krProcessInstance.h"
#include "Core/krStringBasic.h"
#include "Core/krTree.h"
#include "Overlay/Objects/koWin32Window.h"
#include "User32/plUser32.h"

class koWin32MemoryMonitor;

// The system's stock icon and arrow cursor.
constexpr u32 koWIN32_SYSTEM_RESOURCE = 0x7F00;

// What Init needs to make the main window (filled by the frame window).
struct koWin32WindowDesc {
  HINSTANCE m_hInstance = nullptr;
  i32 m_showCommand = SW_SHOWNORMAL;
  u32 m_cursorId = koWIN32_SYSTEM_RESOURCE;
  u8 m_bCommonControls = 0;
  krString m_title;
  krStringBasic<unsigned short> m_wideTitle;  // non-empty: the wide functions make the window
  u32 m_classStyle = 0;
  u32 m_style = 0;
  u32 m_exStyle = 0;
  u32 m_largeIconId = koWIN32_SYSTEM_RESOURCE;
  u32 m_smallIconId = koWIN32_SYSTEM_RESOURCE;
  u32 m_menuId = 0;  // 0 = no menu
  i32 m_x = 0;
  i32 m_y = 0;
  i32 m_width = 0;
  i32 m_height = 0;
  HBRUSH m_hBackground = nullptr;
  WNDPROC m_pWndProc = nullptr;  // null = the default procedure of the chosen width
};

class koWin32Manager : public krTree, public krProcessInstance<koWin32Manager> {
 public:
  static constexpr const char* kMainClassName = "koWin32Manager_MainClassName";

  koWin32Manager();
  ~koWin32Manager() override;

  virtual bool Init(const koWin32WindowDesc& desc);
  virtual void Release();
  // Called at the end of Init (also after a failure).
  virtual bool OnInit(const koWin32WindowDesc& desc);
  // Called when the main window receives WM_CLOSE.
  virtual void OnClose();
  // The message pump: answers the exit code of WM_QUIT.
  virtual i32 Run();
  // Called by Run whenever the queue is empty.
  virtual void OnIdle();
  // Called by the default window procedures on focus changes.
  virtual void OnActivate(bool active, i32 reserved);

  HINSTANCE GetInstance() const { return m_hInstance; }
  HWND GetMainHWND() const { return m_hMainWnd; }
  koWin32Window* GetMainWindow();
  // The first node, in id order, that holds the window handle.
  koWin32* FindWindowObject(HWND hwnd);

  HICON LoadIconResource(u32 id);
  HCURSOR LoadCursorResource(u32 id);
  HMENU LoadMenuResource(u32 id);

  void SetWorkingFolder(const krString& folder);
  const krString& GetWorkingFolder() const { return m_workingFolder; }

  // Takes ownership of a memory monitor (the previous one is deleted).
  void AttachMemoryMonitor(koWin32MemoryMonitor* monitor);
  koWin32MemoryMonitor* GetMemoryMonitor() const { return m_pMemoryMonitor; }

  bool IsCreated() const { return m_bCreated != 0; }
  bool IsClosing() const { return m_bClosing != 0; }
  void SetClosing(bool closing) { m_bClosing = closing ? 1 : 0; }
  i32 GetMainWindowId() const { return m_mainWindowId; }
  bool IsWindowMade() const { return m_windowMade != 0; }

  // The one instance (set by the constructor, cleared by the destructor).
  static koWin32Manager* GetManager() { return krProcessInstance<koWin32Manager>::GetInstance(); }

 protected:
  krString m_workingFolder;
  koWin32MemoryMonitor* m_pMemoryMonitor = nullptr;
  u8 m_bCreated = 0;
  u8 m_bClosing = 0;
  i32 m_mainWindowId = -1;
  HINSTANCE m_hInstance = nullptr;
  HWND m_hMainWnd = nullptr;
  u16 m_windowMade = 0;

 private:
  bool MakeMainWindow(const koWin32WindowDesc& desc, bool wide);
};

// The main window's handle shared with the rest of the program.
extern HWND g_hMainWnd;

// The default window procedures the frame window installs as its fallback.
LRESULT koWin32Manager_WndProcA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT koWin32Manager_WndProcW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// The procedure installed on the main window object.
LRESULT koWin32_SubclassProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
