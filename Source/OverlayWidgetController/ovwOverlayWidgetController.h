// The controller of the game's 2D interface. It owns the game's widget
// manager, which loads every widget definition of "../Data/Overlay/", and
// the HUD modules: the console, the order module with the mouse cursor, the
// adviser's light messages, the yes/no box, the minimap and the second
// viewport. Each frame it processes the widgets and its modules, draws the
// interface inside its prepare-render step (the second viewport's world
// last) and keeps the pause box in step with the game clock. It also keeps
// the modal widgets that alone take mouse releases, the widgets scripts
// showed (hidden again by a load), the widget names scripts listen to and
// the counts of the last frame's drawing. While it exists it is the main
// window's cursor source, and its text manager takes the level packages'
// localisation files.
#pragma once

#include <algorithm>
#include <list>
#include <memory>
#include <utility>
#include <vector>

#include "Core/krProcessInstance.h"
#include "Core/krStringArray.h"
#include "FrameworkBase/fwkFrameSources.h"
#include "FrameworkBase/wdControllerBase.h"
#include "FrameworkBase/wdServiceSlot.h"
#include "Overlay/Loc/lcTextManager.h"
#include "OverlayWidgetController/ovwOverlayWidgetManager.h"

class koWidget;
class ovw2ndViewportModule;
class ovwCursor;
class ovwLightmessageModule;
class ovwMenuScenes;
class ovwMinimapModule;
class ovwModuleConsole;
class ovwOrderModule;
class ovwYesNoBoxModule;

class ovwOverlayWidgetController : public wdControllerBase,
                                   public fwkCursorSource,
                                   public krProcessInstance<ovwOverlayWidgetController> {
 public:
  static constexpr const char* kInterfaceFolder = "../Data/Overlay/";

  ovwOverlayWidgetController();
  ~ovwOverlayWidgetController() override;

  void m_vIgnite(const char* name) override;
  bool m_bPostIgnite() override;
  void m_vKill() override;
  // Only the second viewport has anything to reset.
  void m_vReset() override;
  void m_vProcess() override;
  // The whole 2D interface, inside a frame of the engine (the caller's, or
  // one of its own when none is open).
  void m_vPrepareRender() override;
  bool m_bLoadSituation(krFileZipDir* archive) override;
  // Only the modules that keep data write entries: one without an entry
  // is no failure.
  bool m_bSaveSituation(krFileZipDir* archive) override;

  ovwOverlayWidgetManager& GetWidgetManager() { return m_widgetManager; }
  lcTextManager& GetTextManager() { return m_textManager; }
  ovwModuleConsole* GetConsole() const { return m_pConsole.get(); }
  ovwOrderModule* GetOrderModule() const { return m_pOrders.get(); }
  ovwMinimapModule* GetMinimap() const { return m_pMinimap.get(); }
  ovwLightmessageModule* GetLightmessageModule() const { return m_pLightmessages.get(); }
  ovwYesNoBoxModule* GetYesNoBox() const { return m_pYesNo.get(); }
  ovw2ndViewportModule* GetSecondViewport() const { return m_pSecondViewport.get(); }
  // The front end's 3D scenes; null before the ignite and after the kill.
  ovwMenuScenes* GetMenuScenes() const { return m_pMenuScenes.get(); }

  // Modal widgets: while any is listed, mouse releases land only on them.
  void AddModalWidget(koWidget* widget);
  void RemoveModalWidget(koWidget* widget);
  bool HasModalWidgets() const { return !m_modalWidgets.empty(); }
  // The whole interface answers again.
  void ClearModalWidgets() { m_modalWidgets.clear(); }
  // The list taken out, leaving none; and a list put back in its place.
  std::vector<koWidget*> TakeModalWidgets() { return std::exchange(m_modalWidgets, {}); }
  void SetModalWidgets(std::vector<koWidget*> widgets) { m_modalWidgets = std::move(widgets); }
  const std::vector<koWidget*>& GetModalWidgets() const { return m_modalWidgets; }
  // Whether a modal list is up that the widget is not in.
  bool IsOutsideModalList(const koWidget* widget) const {
    return !m_modalWidgets.empty() &&
           std::find(m_modalWidgets.begin(), m_modalWidgets.end(), widget) == m_modalWidgets.end();
  }
  // The widget of the modal list under the mouse, or the tutorial's return
  // button; true when the release may go on (with or without a widget).
  bool FindModalWidgetUnderMouse(koWidget*& widget) const;

  // Widgets that scripts showed; a load hides them again.
  void AddScriptShownWidget(koWidget* widget);
  // Every entry of the widget off the list.
  void RemoveScriptShownWidget(const koWidget* widget);
  void HideScriptShownWidgets();

  // Widget names whose clicks scripts poll; names are compared without
  // regard to case.
  void ListenWidgetClick(const char* name);
  void StopListeningWidgetClick(const char* name);
  bool IsWidgetClicked(const char* name) const;
  size_t GetListenedCount() const { return m_listenedNames.size(); }

  // The loot of a general: the treasury's, the granaries' and the
  // population's gain, then the taken buildings' display names, as one
  // pausing message of the script module.
  void ShowLootMessage(i32 gold, i32 food, const std::vector<krWString>& buildingNames, i32 population);

  void SetMousePosition(i32 x, i32 y) {
    m_mouseX = x;
    m_mouseY = y;
  }
  i32 GetMouseX() const { return m_mouseX; }
  i32 GetMouseY() const { return m_mouseY; }
  void SetMouseOverWorld(u8 over) { m_bMouseOverWorld = over; }
  u8 IsMouseOverWorld() const { return m_bMouseOverWorld; }

  // The order module's cursor; null while there is none.
  ovwCursor* GetCurrentCursor() const;
  bool OnSetCursor() override;

  // The engine's counts copied after the interface was drawn.
  u32 GetTriangleCount() const { return m_triangleCount; }
  u32 GetPrimitiveCount() const { return m_primitiveCount; }

  koWidget* GetPauseBox() const { return m_pPauseBox; }

  // The hooks every widget calls after its own press and release handling.
  static bool OnAnyWidgetMouseUp(koWidget* widget, i32 code, const koMouseState* mouse);
  static bool OnAnyWidgetMouseDown(koWidget* widget, i32 code, const koMouseState* mouse);
  // Told of every widget pressed; the game screens' arrangement module
  // fills it to record the first one.
  static wdServiceSlot<void(koWidget*)>& WidgetPressedSlot();

 private:
  void MakeViewport();
  void UpdatePauseBox();

  u32 m_triangleCount = 0;
  u32 m_primitiveCount = 0;
  std::vector<koWidget*> m_modalWidgets;
  i32 m_mouseX = 0;
  i32 m_mouseY = 0;
  std::list<koWidget*> m_scriptShownWidgets;
  u8 m_bMouseOverWorld = 0;
  lcTextManager m_textManager;
  ovwOverlayWidgetManager m_widgetManager;
  std::unique_ptr<ovwModuleConsole> m_pConsole;
  std::unique_ptr<ovwOrderModule> m_pOrders;
  std::unique_ptr<ovwMinimapModule> m_pMinimap;
  std::unique_ptr<ovwLightmessageModule> m_pLightmessages;
  std::unique_ptr<ovwYesNoBoxModule> m_pYesNo;
  std::unique_ptr<ovwMenuScenes> m_pMenuScenes;
  std::unique_ptr<ovw2ndViewportModule> m_pSecondViewport;
  krStringList m_listenedNames;
  std::vector<u8> m_clickedFlags;
  koWidget* m_pPauseBox = nullptr;
  koWidget* m_pSaveScreen = nullptr;
};

// The one controller, null while none exists.
ovwOverlayWidgetController* GetOverlayWidgetController();
// The front end's 3D scenes of the running interface; null without one.
ovwMenuScenes* GetCurrentMenuScenes();
