#include "OverlayWidget/koWidgetManager.h"

#include <strings.h>

koWidget* koWidgetManager::AddWidget(const char* name) {
  m_widgets.push_back(std::make_unique<koWidget>(name));
  return m_widgets.back().get();
}

koWidget* koWidgetManager::FindWidget(const char* name, koWidget* parent, i32 flag) const {
  (void)parent;
  (void)flag;
  if (!name) return nullptr;
  for (const std::unique_ptr<koWidget>& widget : m_widgets)
    if (strcasecmp(widget->GetName().GetText(), name) == 0) return widget.get();
  return nullptr;
}

void koWidgetManager::SetButtonCode(u32 index, i32 code) {
  if (index < kButtonCount) m_buttonCodes[index] = code;
}

koWidget* koWidgetManager::WidgetAt(i32 x, i32 y) const {
  for (auto it = m_widgets.rbegin(); it != m_widgets.rend(); ++it)
    if ((*it)->Contains(x, y)) return it->get();
  return nullptr;
}

void koWidgetManager::SetFocus(koWidget* widget) {
  if (widget == m_pFocus) return;
  koWidget* previous = m_pFocus;
  m_pFocus = widget;
  if (previous && previous->GetCallbacks() && previous->GetCallbacks()->OnFocus)
    previous->GetCallbacks()->OnFocus(previous, 0);
  if (widget && widget->GetCallbacks() && widget->GetCallbacks()->OnFocus) widget->GetCallbacks()->OnFocus(widget, 1);
}

koMouseRecord koWidgetManager::Mouse() const {
  koMouseRecord mouse;
  mouse.x = m_mouseX;
  mouse.y = m_mouseY;
  return mouse;
}

void koWidgetManager::OnChar(u32 code) {
  // No widget takes text yet.
  (void)code;
}

void koWidgetManager::OnKeyDown(u32 virtualKey) {
  if (m_pFocus && m_pFocus->GetCallbacks() && m_pFocus->GetCallbacks()->OnEvent)
    m_pFocus->GetCallbacks()->OnEvent(m_pFocus, koWIDGET_MSG_KEYDOWN, static_cast<std::intptr_t>(virtualKey));
}

void koWidgetManager::OnKeyUp(u32 virtualKey) {
  if (m_pFocus && m_pFocus->GetCallbacks() && m_pFocus->GetCallbacks()->OnEvent)
    m_pFocus->GetCallbacks()->OnEvent(m_pFocus, koWIDGET_MSG_KEYUP, static_cast<std::intptr_t>(virtualKey));
}

void koWidgetManager::OnMouseMove(i32 x, i32 y) {
  m_mouseX = x;
  m_mouseY = y;
  koWidget* target = nullptr;
  for (koWidget* pressed : m_pPressed)
    if (pressed) target = pressed;
  if (!target) target = WidgetAt(x, y);
  if (target && target->GetCallbacks() && target->GetCallbacks()->OnMouseMove)
    target->GetCallbacks()->OnMouseMove(target, Mouse());
}

void koWidgetManager::HoldButton(u32 button) {
  if (button >= kButtonCount) return;
  koWidget* target = WidgetAt(m_mouseX, m_mouseY);
  SetFocus(target);
  m_pPressed[button] = target;
  if (target && target->GetCallbacks() && target->GetCallbacks()->OnMouseDown)
    target->GetCallbacks()->OnMouseDown(target, m_buttonCodes[button], Mouse());
}

void koWidgetManager::ReleaseButton(u32 button) {
  if (button >= kButtonCount) return;
  koWidget* target = m_pPressed[button] ? m_pPressed[button] : WidgetAt(m_mouseX, m_mouseY);
  m_pPressed[button] = nullptr;
  if (target && target->GetCallbacks() && target->GetCallbacks()->OnMouseUp)
    target->GetCallbacks()->OnMouseUp(target, m_buttonCodes[button]);
}

void koWidgetManager::PressButton(u32 button) {
  if (button >= kButtonCount) return;
  koWidget* target = WidgetAt(m_mouseX, m_mouseY);
  if (!target || !target->GetCallbacks() || !target->GetCallbacks()->OnMouseDown) return;
  koMouseRecord mouse = Mouse();
  mouse.doubleClick = 1;
  target->GetCallbacks()->OnMouseDown(target, m_buttonCodes[button], mouse);
}

void koWidgetManager::OnMouseWheel(i32 delta) {
  koWidget* target = WidgetAt(m_mouseX, m_mouseY);
  if (!target || !target->GetCallbacks() || !target->GetCallbacks()->OnMouseMove) return;
  koMouseRecord mouse = Mouse();
  mouse.wheel = delta;
  target->GetCallbacks()->OnMouseMove(target, mouse);
}

void koWidgetManager::Process() {
  for (const std::unique_ptr<koWidget>& widget : m_widgets)
    if (widget->GetCallbacks() && widget->GetCallbacks()->OnProcess) widget->GetCallbacks()->OnProcess(widget.get());
}
