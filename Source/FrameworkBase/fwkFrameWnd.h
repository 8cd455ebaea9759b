// The application frame: an abstract window whose virtual operations receive
// the main window's input, the idle frames and the framework's own messages.
// Its static operations bring the platform up and down, run one frame inside
// the message loop and keep the framework message queue.
#pragma once

#include "Core/krMemSTL.h"
#include "Core/krStringBasic.h"
#include "FrameworkBase/fwkDisplaySettings.h"
#include "User32/plUser32Types.h"

class fwkCursorSource;
class fwkSelectionSource;
class fwkWin32Manager;
class kgEngineDx;
class kgImageClass;

// Framework message types: sent at once to the running frame, or queued
// for the next idle frame (0 and negative types are queued).
constexpr i32 fwkMSG_TYPE_QUEUED = 0;
constexpr i32 fwkMSG_TYPE_SEND = 1;
// What PostFrameMessage answers.
constexpr i32 fwkMSG_DONE = 0;       // delivered or queued
constexpr i32 fwkMSG_NO_FRAME = 6;   // a message to send without a running frame
constexpr i32 fwkMSG_BAD_TYPE = -1;  // a type above fwkMSG_TYPE_SEND
// Framework message ids that ask the frame to quit; File > Exit queues the
// second.
constexpr u32 fwkMSG_QUIT = 1;
constexpr u32 fwkMSG_EXIT = 2;

// The options screen's choice of display mode at start-up: true when it
// chose one, with its size.
typedef bool (*fwkDisplayModeChooser)(u32* width, u32* height);

// One queued framework message.
struct fwkFrameMessage {
  u32 m_id = 0;
  i32 m_type = 0;
  krString m_text;
};

class fwkFrameWnd {
 public:
  fwkFrameWnd();
  // Deletes the command line's situation paths and the global INI.
  virtual ~fwkFrameWnd();
  fwkFrameWnd(const fwkFrameWnd&) = delete;
  fwkFrameWnd& operator=(const fwkFrameWnd&) = delete;

  // 0 on success.
  virtual i32 m_iCreate() = 0;
  virtual i32 m_iDestroy() = 0;
  virtual bool m_bChangeResolution(const fwkDisplayMode* mode);
  virtual bool m_vShowWindow(u8 show);
  // One idle frame.
  virtual void m_vOnIdle() {}
  // Slots without a use: they keep the order of the virtual table.
  virtual void m_vUnused1() {}
  virtual void m_vUnused2() {}
  virtual void m_vOnFrameMessage(u32 id, i32 type, const char* text) {
    (void)id;
    (void)type;
    (void)text;
  }
  virtual void m_vOnChar(u32 code) { (void)code; }
  virtual void m_vOnKey(u32 virtualKey, u8 down) {
    (void)virtualKey;
    (void)down;
  }
  virtual void m_vOnMouseMove(const POINT* point) { (void)point; }
  // button: 0 left, 1 middle, 2 right.
  virtual void m_vOnMouseButton(u32 button, u8 down) {
    (void)button;
    (void)down;
  }
  virtual void m_vOnMouseDoubleClick(u32 button) { (void)button; }
  virtual void m_vOnMouseWheel(i32 delta) { (void)delta; }
  virtual void m_vOnMouseEnter() {}
  virtual void m_vOnMouseLeave() {}
  virtual void m_vOnCommand(u32 command, u8 accelerator) {
    (void)command;
    (void)accelerator;
  }

  bool IsCreated() const { return m_bCreated != 0; }
  bool IsDestroyed() const { return m_bDestroyed != 0; }
  const krString& GetName() const { return m_name; }

  // Creates, shows and runs the frame until WM_QUIT, then destroys it: 0,
  // or what a failed create answered (the frame then never ran).
  static i32 RunFrame(fwkFrameWnd* frame);
  static void MessageLoop();

  // Framework messages. fwkMSG_TYPE_SEND goes at once to the running frame;
  // fwkMSG_TYPE_QUEUED and negative types are queued and delivered in the
  // next idle frame. Answers fwkMSG_DONE, fwkMSG_NO_FRAME or fwkMSG_BAD_TYPE.
  static i32 PostFrameMessage(u32 id, i32 type, const char* text);
  static bool PopFrameMessage(fwkFrameMessage& message);
  static void FlushMessageStack();
  static u32 GetMessageCount();
  static void RequestQuit(i32 exitCode);
  // A start that cannot go on (a file the game needs is missing): the frame
  // being created is destroyed and RunFrame answers the exit code.
  static void FailStart(i32 exitCode) { s_startFailure = exitCode; }

  static LRESULT WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

  // The platform start-up and shut-down. StaticIgnite answers 0, or 4 when
  // no 3D device could be made.
  static i32 StaticIgnite(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int showCommand);
  static i32 StaticShutdown();
  static bool CreateEngine();
  static bool RunStartFile(const char* path);
  static bool Create3DDevice();
  static bool RetryWithClosestMode();
  static kgEngineDx* GetEngine();

  // Process-wide frame state.
  static HWND GetMainWindow() { return s_hMainWnd; }
  static void SetMainWindow(HWND hwnd) { s_hMainWnd = hwnd; }
  static fwkFrameWnd* GetActiveFrame() { return s_pActiveFrame; }
  static bool IsCreating() { return s_bCreating != 0; }
  static bool IsShowRequested() { return s_bShowRequested != 0; }
  static bool IsMouseInside() { return s_bMouseInside != 0; }
  static bool HasCustomCursor() { return s_bCustomCursor != 0; }
  static void SetCustomCursor(bool on) { s_bCustomCursor = on ? 1 : 0; }
  static bool HasHardwareCursor() { return s_bHardwareCursor != 0; }
  static void SetHardwareCursor(bool on) { s_bHardwareCursor = on ? 1 : 0; }
  static u32 GetMainWindowStyle() { return s_mainWindowStyle; }
  static void SetMainWindowStyle(u32 style) { s_mainWindowStyle = style; }
  static HACCEL GetAccelerators() { return s_hAccelerators; }
  static fwkWin32Manager* GetWin32Manager() { return s_pWin32Manager; }
  static kgImageClass* GetSplashImage() { return s_pSplashImage; }
  // Loads the picture ("CID.bmp" at start-up, a loading screen's picture
  // later; found through the virtual file table) at the requested
  // resolution in the back buffer's format; false, with no image, when it
  // cannot be loaded.
  static bool LoadSplashImage(const char* name = "CID.bmp");
  static void FreeSplashImage();
  // Copies the splash image into the back buffer with its top-left corner
  // at (x, y), clipped to the buffer; nothing without an image or a device.
  static void CopySplashToBackBuffer(i32 x, i32 y);
  // The game's options screen, asked by the start-up for its display mode;
  // none by default.
  static void SetDisplayModeChooser(fwkDisplayModeChooser chooser) { s_pModeChooser = chooser; }
  // The game's cursor and selection, null while none is handed over.
  static fwkCursorSource* GetCursorSource() { return s_pCursorSource; }
  static void SetCursorSource(fwkCursorSource* source) { s_pCursorSource = source; }
  static fwkSelectionSource* GetSelectionSource() { return s_pSelectionSource; }
  static void SetSelectionSource(fwkSelectionSource* source) { s_pSelectionSource = source; }

  static constexpr u32 kWindowedStyle = 0x06C80000;    // clip children and siblings, caption, system menu
  static constexpr u32 kFullScreenStyle = 0x90000000;  // popup, visible

 protected:
  krString m_name;
  krString m_text2;
  u8 m_bCreated = 0;
  u8 m_bDestroyed = 0;
  krString m_text3;

 private:
  typedef krList<fwkFrameMessage*> MessageStack;

  static bool EngineRunsWindowed();
  static MessageStack* MakeMessageStack();
  static void FreeMessageStack();

  static HWND s_hMainWnd;
  static fwkFrameWnd* s_pActiveFrame;
  static u8 s_bCreating;
  static inline i32 s_startFailure = 0;
  static u8 s_bShowRequested;
  static u8 s_bMouseInside;
  static u8 s_bCustomCursor;
  static u8 s_bHardwareCursor;
  static u32 s_mainWindowStyle;
  static MessageStack* s_pMessageStack;
  static fwkWin32Manager* s_pWin32Manager;
  static HACCEL s_hAccelerators;
  static u8 s_bWindowsNT;
  static WNDPROC s_pDefaultProc;
  static kgImageClass* s_pSplashImage;
  static fwkDisplayModeChooser s_pModeChooser;
  static fwkCursorSource* s_pCursorSource;
  static fwkSelectionSource* s_pSelectionSource;
};

// The loading screen's progress bar (percent of 200 pixels), presented at
// once; nothing without a splash image.
void DrawLoadingProgress(u32 percent);
