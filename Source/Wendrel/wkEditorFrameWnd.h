// The editor's frame window: it makes the editor's world, runs one frame of
// it in every idle frame, forwards the main window's input and takes the
// commands of the main menu and of the debug menus.
#pragma once

#include "FrameworkBase/fwkFrameWnd.h"

class koWidget;
class wkEditorMenu;
class wkWorldInstance;

class wkEditorFrameWnd : public fwkFrameWnd {
 public:
  // Makes the menu manager on the main window.
  wkEditorFrameWnd();
  ~wkEditorFrameWnd() override;

  // What the start answers when memory ran out while the world was made
  // (the Windows code for "not enough memory"); the program ends with it.
  static constexpr i32 kStartOutOfMemory = 8;
  // What the start answers when the situation named on the command line
  // cannot be opened (the Windows code for "file not found").
  static constexpr i32 kStartNoSituation = 2;

  i32 m_iCreate() override;
  i32 m_iDestroy() override;
  void m_vOnIdle() override;
  void m_vOnFrameMessage(u32 id, i32 type, const char* text) override;
  void m_vOnChar(u32 code) override;
  void m_vOnKey(u32 virtualKey, u8 down) override;
  void m_vOnMouseMove(const POINT* point) override;
  void m_vOnMouseButton(u32 button, u8 down) override;
  void m_vOnMouseDoubleClick(u32 button) override;
  void m_vOnMouseWheel(i32 delta) override;
  void m_vOnMouseEnter() override;
  void m_vOnMouseLeave() override;
  void m_vOnCommand(u32 command, u8 accelerator) override;

  wkEditorMenu* GetMenu() const { return m_pMenu; }
  // The scene statistics viewer of the last Ctrl+W or Ctrl+X, null before.
  HWND GetStatisticsViewer() const { return m_hStatsViewer; }
  // The editor's world, null outside create and destroy.
  static wkWorldInstance* GetWorld();
  // Whether characters are being typed (keys then go to the text, not to
  // the 3D view).
  static bool IsTyping();

 private:
  // The world made, ignited and loaded; 0.
  i32 CreateWorld();
  void AddEditorCommands();
  // Destroys the previous statistics viewer and opens a new one, filled
  // when asked.
  void OpenStatisticsViewer(bool fill);

  wkEditorMenu* m_pMenu = nullptr;
  // The widget of the last mouse button event.
  koWidget* m_pPreviousWidget = nullptr;
  HWND m_hStatsViewer = nullptr;
};
