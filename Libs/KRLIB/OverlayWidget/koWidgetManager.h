// Not built yet: the widget manager of the data-driven 2D interface, without
// interface files, a widget tree or text widgets. It holds a flat list of
// widgets (later ones lie on top) and routes the main window's input to
// them: the mouse to the widget under it (a pressed widget keeps the
// mouse until the button is released), the keys to the widget that took
// the focus with the last press.
#pragma once

#include <memory>
#include <vector>

#include "OverlayWidget/koWidget.h"

class koWidgetManager {
 public:
  static constexpr u32 kButtonCount = 3;

  koWidgetManager() = default;
  koWidgetManager(const koWidgetManager&) = delete;
  koWidgetManager& operator=(const koWidgetManager&) = delete;

  // Appends a widget on top of the others; the manager owns it.
  koWidget* AddWidget(const char* name);
  // The widget of that name (without regard to case), null when none. The
  // widgets have no parents yet: the parent and the flag narrow nothing.
  koWidget* FindWidget(const char* name, koWidget* parent, i32 flag) const;
  bool IsEmpty() const { return m_widgets.empty(); }

  // The button type that widgets receive for a mouse button index (0 left,
  // 1 middle, 2 right); an index out of range is ignored.
  void SetButtonCode(u32 index, i32 code);
  i32 GetButtonCode(u32 index) const { return index < kButtonCount ? m_buttonCodes[index] : -1; }

  // The main window's input.
  void OnChar(u32 code);
  void OnKeyDown(u32 virtualKey);
  void OnKeyUp(u32 virtualKey);
  void OnMouseMove(i32 x, i32 y);
  void HoldButton(u32 button);
  void ReleaseButton(u32 button);
  // A double click.
  void PressButton(u32 button);
  void OnMouseWheel(i32 delta);

  // Each widget's per-frame step, bottom to top.
  void Process();

  i32 GetMouseX() const { return m_mouseX; }
  i32 GetMouseY() const { return m_mouseY; }
  koWidget* GetFocus() const { return m_pFocus; }

 private:
  koWidget* WidgetAt(i32 x, i32 y) const;
  void SetFocus(koWidget* widget);
  koMouseRecord Mouse() const;

  std::vector<std::unique_ptr<koWidget>> m_widgets;
  i32 m_buttonCodes[kButtonCount] = {0, 1, 2};
  i32 m_mouseX = 0;
  i32 m_mouseY = 0;
  koWidget* m_pFocus = nullptr;
  koWidget* m_pPressed[kButtonCount] = {};
};
