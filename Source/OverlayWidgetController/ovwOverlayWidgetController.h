// Not built yet: the overlay-widget controller, owner of the game's 2D
// interface, without widgets; it holds what the main window reads of it: the
// mouse position, the current cursor and the widget hit test (which finds
// nothing). While it exists it is the main window's cursor source.
#pragma once

#include "Core/krProcessInstance.h"
#include "FrameworkBase/fwkFrameSources.h"
#include "FrameworkBase/wdControllerBase.h"

class koWidget;
class ovwCursor;

class ovwOverlayWidgetController : public wdControllerBase,
                                   public fwkCursorSource,
                                   public krProcessInstance<ovwOverlayWidgetController> {
 public:
  ovwOverlayWidgetController();
  ~ovwOverlayWidgetController() override;

  // Whether the mouse is over one of the controller's widgets, and which.
  bool HitTestWidgets(koWidget*& widget);

  void SetMousePosition(i32 x, i32 y) {
    m_mouseX = x;
    m_mouseY = y;
  }
  i32 GetMouseX() const { return m_mouseX; }
  i32 GetMouseY() const { return m_mouseY; }

  // The cursor of the order module; null while there is none (not owned).
  ovwCursor* GetCurrentCursor() const { return m_pCursor; }
  void SetCurrentCursor(ovwCursor* cursor) { m_pCursor = cursor; }

  // The current cursor answers the main window's set-cursor request.
  bool OnSetCursor() override;

 private:
  i32 m_mouseX = 0;
  i32 m_mouseY = 0;
  ovwCursor* m_pCursor = nullptr;
};

// The one controller, null while none exists.
ovwOverlayWidgetController* GetOverlayWidgetController();
