// A screen of the game-mode controller: a module bound to one root widget of
// the overlay interface, found by its upper-case name. Showing and hiding
// the screen shows and hides that widget; a screen without a widget of its
// own only keeps its shown flag.
#pragma once

#include "FrameworkBase/wdModuleBase.h"

class koWidget;
struct koMouseState;

class gmoScreenModule : public wdModuleBase {
 public:
  // A button's release handler.
  using ButtonHandler = bool (*)(koWidget* widget, i32 code, const koMouseState* mouse);

  explicit gmoScreenModule(wdControllerBase* controller);
  ~gmoScreenModule() override;

  // The module's ignite, then BuildWidgets, then Hide.
  void m_vIgnite(const char* name) override;
  // A screen stores nothing in a situation.
  bool m_bSerializeSituation(krStreamIO* stream) override;
  const char* GetName() const override { return ""; }

  virtual void Hide();
  virtual void Show();
  virtual bool IsShown() const { return m_bShown != 0; }
  // Binds the screen's buttons and sets its root widget.
  virtual bool BuildWidgets() = 0;

  i32 GetRootWidgetId() const { return m_rootWidgetId; }

  // The screen's widget of that name, null (and a log line) when the loaded
  // definitions lack it.
  static koWidget* FindNamedWidget(const char* name);
  // Shows or hides the widget of that name, when there is one.
  static void ShowNamedWidget(const char* name, bool show);
  // The widget of that name with the handler on its release; null when
  // there is no such widget.
  static koWidget* BindButton(const char* name, ButtonHandler handler);
  // Sets the screen state, marks it changed and switches at once.
  static void RequestState(i32 state);
  // A release handler that requests one state.
  template <i32 State>
  static bool OnRequestState(koWidget*, i32, const koMouseState*) {
    RequestState(State);
    return true;
  }

 protected:
  // The ignite shared by the credits, the "more" menu and the options: the
  // screen ignite, then Hide once more.
  void IgniteHidden(const char* name);
  // Binds the screen to its root widget by name; false when it is missing.
  bool BindRoot(const char* name);

 private:
  i32 m_rootWidgetId = 0;  // 0 without a root widget
  u8 m_bHasRoot = 0;
  u8 m_bShown = 0;
};
