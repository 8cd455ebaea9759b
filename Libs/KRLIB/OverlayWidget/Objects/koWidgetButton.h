// The clickable widget: a push button that springs back to its start state
// or a two-state switch. Its image shows one of eight frames by its enabled
// flag, its state and whether the pointer is over it.
#pragma once

#include "OverlayWidget/koWidget.h"

class koWidgetButton : public koWidget {
 public:
  enum SubType : i32 { kNormal = 0, kSwitch = 1 };
  enum State : i32 { kUp = 1, kDown = 2 };

  koWidgetButton();

  void CopyFrom(const koWidget& other) override;
  void LoadProperties(krINI& ini, const char* section) override;
  void LoadChildProperties(krINI&, const char*) override {}
  void DoSetFocus(bool state) override;
  void Update() override;
  bool OnMouseDown(i32 code, const koMouseState* mouse) override;
  bool OnMouseUp(i32 code, const koMouseState* mouse) override;
  i32 OnEvent(i32 id, koMsgValue v1, koMsgValue v2, koMsgValue v3, koMsgValue v4) override;

  void SetSubType(i32 kind) { SendEvent(koMsgButtonSubType, kind); }
  void SetStartState(i32 state) { SendEvent(koMsgButtonStartState, state); }
  void SetState(i32 state) { SendEvent(koMsgButtonState, state); }
  void ChangeState(i32 state) {
    if (state != m_state) SetState(state);
  }

  i32 GetSubType() const { return m_subType; }
  i32 GetState() const { return m_state; }
  i32 GetStartState() const { return m_startState; }
  i32 GetValue() const { return m_value; }

 private:
  i32 m_subType = -1;
  i32 m_state = -1;
  i32 m_startState = -1;
  i32 m_value = -1;
};
