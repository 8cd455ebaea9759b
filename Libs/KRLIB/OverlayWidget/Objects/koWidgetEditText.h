// The one-line text field. It keeps its text in the widget's wide text and,
// while it is the manager's text-input target, applies the keys forwarded
// down the active chain and draws a blinking cursor. All edit boxes blink
// in step.
#pragma once

#include "OverlayWidget/koWidget.h"

class koWidgetEditText : public koWidget {
 public:
  enum InputType : i32 { kAny = 0, kS32, kU32, kF32, kAlpha, kAlphaNum, kFileName, kIP };
  // Half a period of the cursor's blink, in milliseconds.
  static constexpr u32 kBlinkMs = 500;

  koWidgetEditText();

  void CopyFrom(const koWidget& other) override;
  void LoadProperties(krINI& ini, const char* section) override;
  void LoadChildProperties(krINI&, const char*) override {}
  void DoSetActive(bool state) override;
  void Update() override;
  bool OnMouseDown(i32 code, const koMouseState* mouse) override;
  i32 OnEvent(i32 id, koMsgValue v1, koMsgValue v2, koMsgValue v3, koMsgValue v4) override;

  void SetEditMode(bool on) { SendEvent(koMsgEditMode, on ? 1 : 0); }
  void SetMaxLength(i32 count) { SendEvent(koMsgEditMaxLength, count); }
  void SetCursorPos(i32 index) { SendEvent(koMsgEditCursor, index); }
  void SetEditing(bool on);

  static i32 ParseInputType(const char* text);
  // The shared blink phase, as the last drawing left it; a fresh start
  // makes the next drawing begin a visible phase.
  static bool IsCursorPhaseVisible();
  static void RestartBlink();

  i32 GetInputType() const { return m_inputType; }
  i32 GetMaxLength() const { return m_maxLength; }
  i32 GetCursorPos() const { return m_cursor; }
  bool IsInsertMode() const { return m_bInsert != 0; }
  bool IsEditing() const { return m_bEditing != 0; }
  bool IsToUpper() const { return m_bToUpper != 0; }
  bool IsToLower() const { return m_bToLower != 0; }
  // The cursor's rectangle in screen units; false without a font.
  bool GetCursorRect(koRect& rect) const;

 private:
  void ApplyKey(koMsgValue key);
  void TypeChar(krWChar c);

  i32 m_inputType = kAny;
  i32 m_maxLength = -1;
  i32 m_cursor = 0;
  u8 m_bInsert = 1;
  u8 m_bEditing = 0;
  u8 m_bToUpper = 0;
  u8 m_bToLower = 0;
};
