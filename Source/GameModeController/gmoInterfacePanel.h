// The base of the in-game interface's panels: a panel shows and hides its
// root widget, owns sub-panels of which it shows one at a time with the
// button of the same index pressed beside it, and keeps a list of its
// buttons. The panels form a tree under the main navigation panel.
#pragma once

#include <vector>

#include "Core/krStringBasic.h"
#include "Core/krTypes.h"

class koWidget;
class koWidgetButton;
struct koMouseState;

class gmoInterfacePanel {
 public:
  gmoInterfacePanel() = default;
  gmoInterfacePanel(const gmoInterfacePanel&) = delete;
  gmoInterfacePanel& operator=(const gmoInterfacePanel&) = delete;

  // Virtual operations, in this order.
  virtual ~gmoInterfacePanel();
  // Create of every sub-panel in index order.
  virtual bool Create();
  virtual void DeleteSubPanels();
  // While shown, Process of every sub-panel.
  virtual void Process();
  virtual void Hide();
  virtual void Show();
  virtual bool& IsShown() { return m_bShown; }
  virtual void ShowSubPanel(const u32& index);
  virtual void HideSubPanel(const u32& index);
  virtual void ToggleSubPanel(const u32& index);
  virtual void HideAllSubPanels();
  // The root widget swallows presses and releases, every sub-panel binds
  // its widgets, the panel is hidden.
  virtual bool BuildInterface();

  u32 GetSubPanelCount() const { return static_cast<u32>(m_subPanels.size()); }
  gmoInterfacePanel* GetSubPanel(u32 index) const { return index < m_subPanels.size() ? m_subPanels[index] : nullptr; }
  const std::vector<koWidgetButton*>& GetButtons() const { return m_buttons; }
  i32 GetRootWidgetId() const { return m_rootWidgetId; }
  koWidget* GetRootWidget() const;

  // A widget of the process's widget manager by name; a missing one is
  // logged (naming the panel) and gives null.
  static koWidget* FindWidget(const char* name);
  // The same for a button: a widget of another type is logged and refused.
  static koWidgetButton* FindButton(const char* name);
  // A press or release callback that only answers handled.
  static bool AnswerHandled(koWidget* widget, i32 code, const koMouseState* mouse);
  // The localised text of a key (empty without a widget manager).
  static const krWString& Localised(const char* key);
  // The figures of the information panels: "%d" of an integer, a text
  // widened from 8 bits, and the text colours of good and bad figures
  // (R, G, B, A). A null widget is left alone.
  static krWString Widen(const char* text);
  static void SetNumberText(koWidget* widget, i32 value);
  static void SetTextColour(koWidget* widget, const i32 (&colour)[4]);
  static constexpr i32 kGoodColour[4] = {238, 178, 68, 255};
  static constexpr i32 kBadColour[4] = {255, 0, 0, 255};
  // The button of a list whose user id is the given one, null if none.
  static koWidgetButton* FindButtonById(const std::vector<koWidgetButton*>& list, i32 id);

 protected:
  // The panel takes ownership (made with KR_NEW); null is refused.
  void AddSubPanel(gmoInterfacePanel* panel);
  void AddButton(koWidgetButton* button) {
    if (button) m_buttons.push_back(button);
  }
  void SetRootWidgetId(i32 id) { m_rootWidgetId = id; }
  // The root widget by name; false (logged) when it is missing.
  bool SetRootWidget(const char* name);

 private:
  std::vector<gmoInterfacePanel*> m_subPanels;
  std::vector<koWidgetButton*> m_buttons;
  bool m_bShown = false;
  i32 m_rootWidgetId = -1;
};

// Button states of the panels.
constexpr i32 gmoBUTTON_UP = 1;
constexpr i32 gmoBUTTON_DOWN = 2;
