// The concrete Win32 object: the main window and its auxiliary windows,
// with an owned menu.
#pragma once

#include "Overlay/Objects/koWin32.h"

class koWin32Menu {
 public:
  koWin32Menu() = default;
  ~koWin32Menu();
  koWin32Menu(const koWin32Menu&) = delete;
  koWin32Menu& operator=(const koWin32Menu&) = delete;

  // Destroys the menu the window has, loads the resource through the window
  // manager and attaches it.
  bool Attach(HWND hwnd, u32 menuId);
  HMENU GetHandle() const { return m_hMenu; }

 private:
  HMENU m_hMenu = nullptr;
};

class koWin32Window : public koWin32 {
 public:
  enum : i32 { KIND = 18 };

  koWin32Window();
  ~koWin32Window() override;

  // After the callback, the first auxiliary object (a status bar) is moved
  // to 0, 0, 0, 0 so that it lays itself out again along its parent.
  i32 OnMove(i32 x, i32 y) override;
  i32 OnSize(u32 type, i32 width, i32 height) override;

  // Always true; a failed creation shows the system error and keeps a null handle.
  bool Create(HINSTANCE instance, HWND parent, i32 id, const char* title, i32 x, i32 y, i32 width, i32 height,
              bool visible, const char* className, DWORD style, DWORD exStyle, i32 showCommand);
  bool CreateW(HINSTANCE instance, HWND parent, i32 id, const unsigned short* title, i32 x, i32 y, i32 width,
               i32 height, bool visible, const unsigned short* className, DWORD style, DWORD exStyle, i32 showCommand);
  // Replaces the window's menu by the resource.
  bool SetMenu(u32 menuId);

  // Tree ids of auxiliary objects, -1 = none; the first is the status bar.
  i32 GetAuxiliaryId(i32 index) const { return m_auxiliaryIds[index]; }
  void SetAuxiliaryId(i32 index, i32 id) { m_auxiliaryIds[index] = id; }
  koWin32Menu* GetMenu() const { return m_pMenu; }

 private:
  void MoveStatusBar();
  // Takes the handle a creation made (null: shows the system error) and shows it.
  bool Adopt(HWND hwnd, i32 id, bool visible, i32 showCommand);

  i32 m_auxiliaryIds[3] = {-1, -1, -1};
  koWin32Menu* m_pMenu = nullptr;
};
