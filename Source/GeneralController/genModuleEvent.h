// Not built yet: the general controller's event module, without named input
// actions or bindings: it keeps the input of the 3D viewport (the cursor
// position, the three buttons, the wheel, the 256 key states, the last
// double click and whether the viewport is active) and hands its cursor to
// the input object in every update.
#pragma once

#include "FrameworkBase/wdModuleBase.h"
#include "Input/kiInputDx8.h"

class genModuleEvent : public wdModuleBase {
 public:
  static constexpr i32 kResetPosition = 100;

  explicit genModuleEvent(wdControllerBase* controller);
  ~genModuleEvent() override;

  const char* GetName() const override { return "genModuleEvent"; }

  // Installs the module's update callback into the input object.
  void m_vIgnite(const char* name) override;
  // Takes the callback out again and destroys the key translator.
  void m_vKill() override;

  // Clears the key and mouse states; there are no bindings to load yet.
  void LoadEventDefault();

  // xy holds {x, y}.
  void OnViewportMouseMove(const i32* xy);
  // button 0 left, 1 middle, 2 right; any other is ignored.
  void OnViewportButton(i32 button, u8 down);
  void OnViewportDoubleClick(i32 button);
  void OnViewportWheel(i32 delta);
  // key: a virtual key 0..255; any other is ignored.
  void OnViewportKey(i32 key, u8 down);
  void ClearKeyStates();
  // Active clears the viewport-inactive flag; inactive sets it and resets
  // the mouse state.
  void SetViewportActive(u8 active);
  // Buttons up, stored positions kResetPosition.
  void ResetMouseState();

  i32 GetCursorX() const { return m_cursor[0]; }
  i32 GetCursorY() const { return m_cursor[1]; }
  i32 GetPreviousCursorX() const { return m_previousCursor[0]; }
  i32 GetPreviousCursorY() const { return m_previousCursor[1]; }
  bool IsButtonDown(i32 button) const { return button >= 0 && button < 3 && m_buttons[button] != 0; }
  bool IsKeyDown(i32 key) const { return key >= 0 && key < static_cast<i32>(kiKEY_COUNT) && m_keys[key] != 0; }
  // The button of the last double click, -1 before the first.
  i32 GetLastDoubleClick() const { return m_lastDoubleClick; }
  // The wheel movements since the last LoadEventDefault.
  i32 GetWheel() const { return m_wheel; }
  bool IsViewportInactive() const { return m_bViewportInactive != 0; }

  // The input object's per-update callback: the current mouse state's x and
  // y become the live module's cursor; nothing else changes.
  static void UpdateInput(kiMouseState* mouse, u8* keys, u8* extra);

 private:
  i32 m_cursor[2] = {0, 0};
  i32 m_previousCursor[2] = {0, 0};
  u8 m_buttons[3] = {};
  u8 m_keys[kiKEY_COUNT] = {};
  i32 m_wheel = 0;
  i32 m_lastDoubleClick = -1;
  u8 m_bViewportInactive = 0;
};
