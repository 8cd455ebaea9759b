/*
 * Turns presses, focus changes and INI keys into a button state and chooses the image frame that
 * shows it. The setters only send events; OnEvent stores the values, so a change made through them
 * also reaches the base class. A normal button returns to its start state on release or loss of
 * focus, while a switch keeps what the last press gave it.
 */
#include "OverlayWidget/Objects/koWidgetButton.h"

#include "Core/krINI.h"
#include "OverlayWidget/koWidgetManager.h"

koWidgetButton::koWidgetButton() { SetType(koTYPE_BUTTON); }

// Only the id of the argument is used for the button's own fields: the manager's widget with that
// id is checked to be a button before the cast. If it is not, just the base part is copied.
void koWidgetButton::CopyFrom(const koWidget& other) {
  koWidget::CopyFrom(other);
  koWidgetManager* manager = koWidgetManager::GetInstance();
  koWidget* held = manager ? manager->GetWidget(other.GetId()) : nullptr;
  if (!held || held->GetType() != koTYPE_BUTTON) return;
  const koWidgetButton* source = static_cast<const koWidgetButton*>(held);
  m_subType = source->m_subType;
  m_state = source->m_state;
  m_startState = source->m_startState;
  m_value = source->m_value;
}

void koWidgetButton::LoadProperties(krINI& ini, const char* section) {
  koWidget::LoadProperties(ini, section);
  // Missing keys mean up and normal. Any sub type other than NORMAL, in whatever case, makes a
  // switch.
  i32 start = kUp;
  if (ini.HasKey(section, "BTN_START_STATE") && krString::StrICmp(ini.GetCurrentValue().GetText(), "DOWN") == 0)
    start = kDown;
  i32 sub = kNormal;
  if (ini.HasKey(section, "BTN_SUB_TYPE") && krString::StrICmp(ini.GetCurrentValue().GetText(), "NORMAL") != 0)
    sub = kSwitch;
  // The fields begin at -1, so the first load sends all three events; a later one sends only what
  // differs. The current state is also put to the start state.
  if (start != m_startState) SetStartState(start);
  if (start != m_state) SetState(start);
  if (sub != m_subType) SetSubType(sub);
}

void koWidgetButton::DoSetFocus(bool state) {
  if (!state && m_subType == kNormal && m_state != m_startState) SetState(m_startState);
  koWidget::DoSetFocus(state);
}

void koWidgetButton::Update() {
  const koRect r = GetRect();
  if (HasFlag(kBorder) && m_state == kDown) m_attr.DrawBorder({r.x + 1.f, r.y + 1.f, r.w - 2.f, r.h - 2.f}, m_z);
  if (m_attr.HasImage()) {
    // Enabled adds 4, down adds 2 and focus adds 1, so an enabled, pressed button with focus shows
    // frame 7, or 6 if the image does not use frame 7.
    i32 frame = (IsEnabled() ? 4 : 0) + (m_state == kDown ? 2 : 0);
    if (HasFlag(kFocus) && m_attr.IsFrameUsed(m_attr.GetImage(), frame + 1)) ++frame;
    m_attr.SetFrame(static_cast<u32>(frame));
  }
  koWidget::Update();
}

bool koWidgetButton::OnMouseDown(i32 code, const koMouseState* mouse) {
  if (code == 0) {
    if (m_state == kDown) {
      SetState(kUp);
    } else if (m_state == kUp) {
      SetState(kDown);
    }
  }
  return koWidget::OnMouseDown(code, mouse);
}

bool koWidgetButton::OnMouseUp(i32 code, const koMouseState* mouse) {
  // A normal button that starts down goes up while held and comes back down here.
  if (code == 0 && m_subType == kNormal) SetState(m_startState);
  return koWidget::OnMouseUp(code, mouse);
}

i32 koWidgetButton::OnEvent(i32 id, koMsgValue v1, koMsgValue v2, koMsgValue v3, koMsgValue v4) {
  switch (id) {
    case koMsgButtonSubType:
      m_subType = static_cast<i32>(v1);
      break;
    case koMsgButtonStartState:
      m_startState = static_cast<i32>(v1);
      break;
    case koMsgButtonState:
      m_state = static_cast<i32>(v1);
      break;
    case koMsgButtonValue:
      m_value = static_cast<i32>(v1);
      break;
    default:
      break;
  }
  return koWidget::OnEvent(id, v1, v2, v3, v4);
}
