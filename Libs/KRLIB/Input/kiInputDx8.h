// The input object: the mouse and the keyboard read through DirectInput 8
// once per idle frame. It keeps the current and the previous state of both
// (two buffers used alternately) and turns their differences into callbacks.
#pragma once

#include "Core/krSingleton.h"
#include "Core/krTypes.h"

// x and y are the accumulated position, never below 0; wheel is the wheel
// movement of the last update; buttons are left, middle, right (1 pressed).
struct kiMouseState {
  i32 x = 0;
  i32 y = 0;
  i32 wheel = 0;
  u8 buttons[3] = {};
};

constexpr u32 kiKEY_COUNT = 256;
constexpr u32 kiEXTRA_STATE_SIZE = 48;

typedef void (*kiUpdateCallback)(kiMouseState* mouse, u8* keys, u8* extra);
typedef void (*kiMouseMoveCallback)(i32 x, i32 y, i32 dx, i32 dy, i32 wheel);
typedef void (*kiButtonCallback)(i32 x, i32 y);
typedef void (*kiKeyCallback)(u32 scanCode);

// The event callbacks, in slot order; the slots marked unused are never called.
struct kiInputCallbacks {
  kiMouseMoveCallback m_pMouseMove = nullptr;
  kiButtonCallback m_pLeftDown = nullptr;
  kiButtonCallback m_pLeftUp = nullptr;
  kiButtonCallback m_pUnused3 = nullptr;
  kiButtonCallback m_pUnused4 = nullptr;
  kiButtonCallback m_pMiddleDown = nullptr;
  kiButtonCallback m_pMiddleUp = nullptr;
  kiButtonCallback m_pUnused7 = nullptr;
  kiButtonCallback m_pUnused8 = nullptr;
  kiButtonCallback m_pRightDown = nullptr;
  kiButtonCallback m_pRightUp = nullptr;
  kiButtonCallback m_pUnused11 = nullptr;
  kiButtonCallback m_pUnused12 = nullptr;
  kiKeyCallback m_pKeyDown = nullptr;
  kiKeyCallback m_pKeyUp = nullptr;
};

class kiInputDx8 : public krSingleton {
 public:
  // Creates the DirectInput interface and, when asked, the mouse and then
  // the keyboard; then runs one update. The extra device is never present.
  kiInputDx8(bool mouse, bool keyboard, bool extra);
  // Releases whatever is still held, as ReleaseDevices.
  ~kiInputDx8() override;
  kiInputDx8(const kiInputDx8&) = delete;
  kiInputDx8& operator=(const kiInputDx8&) = delete;

  // Creates the one input object (category 31, a core singleton) unless it exists.
  static kiInputDx8* Create(bool mouse, bool keyboard, bool extra);
  static kiInputDx8* GetInstance();
  // One update of the states (every idle frame); nothing without an input object.
  static void Update();
  // Unacquires and releases both devices and the interface.
  static void ReleaseDevices();

  bool InitMouse();
  bool InitKeyboard();

  bool HasMouse() const { return m_bMouse != 0; }
  bool HasKeyboard() const { return m_bKeyboard != 0; }
  bool HasExtra() const { return m_bExtra != 0; }
  f32 GetMouseSensitivity() const { return m_mouseSensitivity; }
  void SetMouseSensitivity(f32 sensitivity) { m_mouseSensitivity = sensitivity; }
  void SetUpdateCallback(kiUpdateCallback callback) { m_pUpdateCallback = callback; }
  kiInputCallbacks& GetCallbacks() { return m_callbacks; }

  // The states the last update made current and previous; null before the
  // first update (the current mouse state also after ReleaseDevices).
  static const kiMouseState* GetMouseState();
  static const kiMouseState* GetPreviousMouseState();
  static const u8* GetKeys();
  static const u8* GetPreviousKeys();
  static const u8* GetExtraState();
  static const u8* GetPreviousExtraState();

 private:
  void ReadMouse(kiMouseState& state, const kiMouseState& other);
  void ReadKeyboard(u8* keys);
  void RaiseEvents() const;
  void Release();
  void RunUpdate();

  kiUpdateCallback m_pUpdateCallback = nullptr;
  u8 m_bMouse = 0;
  kiMouseState m_mouse[2];
  f32 m_mouseSensitivity = 1.f;
  u8 m_bKeyboard = 0;
  u8 m_keys[2][kiKEY_COUNT] = {};
  u8 m_bExtra = 0;
  u8 m_extra[2][kiEXTRA_STATE_SIZE] = {};
  u32 m_next = 0;
  kiInputCallbacks m_callbacks;
};
