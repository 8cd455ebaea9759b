// Not built yet: the overlay-widget controller's game widget manager (its
// lists of defined names, the language choice, the texture pages and the
// full adaptation of the layout) and its HUD modules other than the
// adviser's light messages. Its widget manager's
// root holds the 3D viewport widget "VIEWPORT", which the editor's frame
// connects and sizes, and the in-game interface of "../Data/Overlay/" when
// that folder holds one. It holds what the main window reads of it: the
// mouse position, the current cursor and the widget hit test (which finds
// nothing). While it exists it is the main window's cursor source, and its
// interface's text manager takes the level packages' localisation files.
#pragma once

#include <memory>

#include "Core/krProcessInstance.h"
#include "FrameworkBase/fwkFrameSources.h"
#include "FrameworkBase/wdControllerBase.h"
#include "Overlay/Loc/lcTextManager.h"
#include "OverlayWidget/koWidgetManager.h"

class koWidget;
class ovwCursor;
class ovwLightmessageModule;

class ovwOverlayWidgetController : public wdControllerBase,
                                   public fwkCursorSource,
                                   public krProcessInstance<ovwOverlayWidgetController> {
 public:
  ovwOverlayWidgetController();
  ~ovwOverlayWidgetController() override;

  // Hands the text manager to the level package while ignited and makes
  // the viewport widget.
  void m_vIgnite(const char* name) override;
  void m_vKill() override;
  // The adviser's messages run each frame and are emptied by a load.
  void m_vProcess() override;
  bool m_bLoadSituation(krFileZipDir* archive) override;
  ovwLightmessageModule* GetLightmessageModule() const { return m_pLightmessages.get(); }
  lcTextManager& GetTextManager() { return m_textManager; }

  koWidgetManager& GetWidgetManager() { return m_widgetManager; }
  // The controller's own widgets (the viewport belongs to the manager).
  bool HasWidgets() const { return false; }
  // Whether the mouse is over one of the controller's widgets, and which.
  bool HitTestWidgets(koWidget*& widget);

  // The in-game interface's definitions, pictures and English texts of a
  // folder ending in a slash; false (logged) when it holds none. Widgets
  // in the lower or right part of the 800 x 600 layout keep their distance
  // to that edge of the screen, except the left panels ("LEFT_").
  bool LoadInterface(const char* folder, i32 screenWidth, i32 screenHeight);
  static constexpr const char* kInterfaceFolder = "../Data/Overlay/";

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

  // The 2D interface: the widgets' per-frame choice of focus, then their
  // steps and drawing (the viewport's step draws the world from inside the
  // interface, under the other widgets).
  void m_vPrepareRender() override;

 private:
  i32 m_mouseX = 0;
  i32 m_mouseY = 0;
  ovwCursor* m_pCursor = nullptr;
  lcTextManager m_textManager;
  koWidgetManager m_widgetManager;
  std::unique_ptr<ovwLightmessageModule> m_pLightmessages;
};

// The one controller, null while none exists.
ovwOverlayWidgetController* GetOverlayWidgetController();
