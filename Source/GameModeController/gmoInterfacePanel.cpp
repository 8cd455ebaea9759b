/*
 * Runs a tree of interface panels in which a call on one panel is passed down to its children.
 * Derived panels fill the child and button lists, and BuildInterface then binds the tree and
 * leaves it hidden. Showing, hiding and toggling work by index: the same number picks a child and
 * its button, so both lists must be filled in matching order. Widgets and buttons are borrowed
 * from the widget manager, while the children are owned.
 */
#include "GameModeController/gmoInterfacePanel.h"

#include <cstdio>

#include "Core/krLogChannelManager.h"
#include "Core/krMem.h"
#include "FrameworkBase/wdLogChannels.h"
#include "OverlayWidget/Objects/koWidgetButton.h"
#include "OverlayWidget/koWidgetManager.h"

// The qualified call is what runs here in any case: the derived part is already destroyed, so an
// override of DeleteSubPanels is not reached.
gmoInterfacePanel::~gmoInterfacePanel() { gmoInterfacePanel::DeleteSubPanels(); }

bool gmoInterfacePanel::Create() {
  for (gmoInterfacePanel* panel : m_subPanels)
    if (panel) panel->Create();
  return true;
}

void gmoInterfacePanel::DeleteSubPanels() {
  for (gmoInterfacePanel* panel : m_subPanels)
    if (panel) KR_DELETE(panel);
  // Clearing drops the dangling pointers, so the destructor can run after an explicit call without
  // deleting twice.
  m_subPanels.clear();
}

void gmoInterfacePanel::Process() {
  if (!m_bShown) return;
  for (gmoInterfacePanel* panel : m_subPanels)
    if (panel) panel->Process();
}

void gmoInterfacePanel::Hide() {
  if (koWidget* root = GetRootWidget(); root && root->IsVisible()) root->Show(false);
  // Children are hidden too, so a later Show brings back the root alone, with no child open and no
  // button pressed.
  HideAllSubPanels();
  m_bShown = false;
}

void gmoInterfacePanel::Show() {
  if (koWidget* root = GetRootWidget(); root && !root->IsVisible()) root->Show(true);
  m_bShown = true;
}

void gmoInterfacePanel::ShowSubPanel(const u32& index) {
  if (index < m_subPanels.size()) {
    // Hiding comes first because it also releases the pressed buttons. With panel 0 open, index 2
    // hides panel 0 and sets button 0 from 2 to 1, then shows panel 2 and sets button 2 from 1 to
    // 2.
    HideAllSubPanels();
    if (m_subPanels[index]) m_subPanels[index]->Show();
  }
  // Only a button that is up gets pressed; one in any other state keeps it.
  if (index < m_buttons.size() && m_buttons[index]->GetState() == gmoBUTTON_UP)
    m_buttons[index]->SetState(gmoBUTTON_DOWN);
}

void gmoInterfacePanel::HideSubPanel(const u32& index) {
  if (index < m_subPanels.size() && m_subPanels[index]) m_subPanels[index]->Hide();
  if (index < m_buttons.size() && m_buttons[index]->GetState() == gmoBUTTON_DOWN)
    m_buttons[index]->SetState(gmoBUTTON_UP);
}

void gmoInterfacePanel::ToggleSubPanel(const u32& index) {
  gmoInterfacePanel* panel = GetSubPanel(index);
  if (panel && panel->IsShown()) {
    HideSubPanel(index);
  } else {
    ShowSubPanel(index);
  }
}

void gmoInterfacePanel::HideAllSubPanels() {
  for (gmoInterfacePanel* panel : m_subPanels)
    if (panel) panel->Hide();
  for (koWidgetButton* button : m_buttons)
    if (button->GetState() == gmoBUTTON_DOWN) button->SetState(gmoBUTTON_UP);
}

bool gmoInterfacePanel::BuildInterface() {
  if (koWidget* root = GetRootWidget()) {
    koWidgetCallbacks* callbacks = root->CreateCallbackTable();
    if (callbacks) {
      callbacks->OnMouseDown = AnswerHandled;
      callbacks->OnMouseUp = AnswerHandled;
    }
  }
  for (gmoInterfacePanel* panel : m_subPanels)
    if (panel) panel->BuildInterface();
  // Hiding comes last, once the children have bound their widgets, so that their roots can be
  // found and hidden as well.
  Hide();
  return true;
}

koWidget* gmoInterfacePanel::GetRootWidget() const {
  koWidgetManager* manager = koWidgetManager::GetInstance();
  // The root is looked up by id at each call; -1 means no root was set.
  return manager && m_rootWidgetId >= 0 ? manager->GetWidget(m_rootWidgetId) : nullptr;
}

bool gmoInterfacePanel::SetRootWidget(const char* name) {
  koWidget* root = FindWidget(name);
  m_rootWidgetId = root ? root->GetId() : -1;
  return root != nullptr;
}

koWidget* gmoInterfacePanel::FindWidget(const char* name) {
  koWidget* widget = koWidgetManager::FindNamed(name);
  if (!widget) KR_LOG(wdLOG_EDITOR_WARNING, "[gmoInterfacePanel] widget %s is not defined: left out", name);
  return widget;
}

koWidgetButton* gmoInterfacePanel::FindButton(const char* name) {
  koWidget* widget = FindWidget(name);
  if (!widget) return nullptr;
  if (widget->GetType() != koTYPE_BUTTON) {
    KR_LOG(wdLOG_EDITOR_WARNING, "[gmoInterfacePanel] widget %s is not a button: left out", name);
    return nullptr;
  }
  return static_cast<koWidgetButton*>(widget);
}

bool gmoInterfacePanel::AnswerHandled(koWidget*, i32, const koMouseState*) { return true; }

const krWString& gmoInterfacePanel::Localised(const char* key) {
  static const krWString kEmpty;
  koWidgetManager* manager = koWidgetManager::GetInstance();
  return manager ? manager->Translate(key) : kEmpty;
}

krWString gmoInterfacePanel::Widen(const char* text) {
  krWString out;
  StringToUnicodeInto(krString(text ? text : ""), out);
  return out;
}

void gmoInterfacePanel::SetNumberText(koWidget* widget, i32 value) {
  if (!widget) return;
  // The longest value, -2147483648, needs 12 bytes with its terminator.
  char digits[16];
  std::snprintf(digits, sizeof(digits), "%d", value);
  widget->SetText(Widen(digits));
}

void gmoInterfacePanel::SetTextColour(koWidget* widget, const i32 (&colour)[4]) {
  if (widget) widget->SetTextColor(colour[0], colour[1], colour[2], colour[3]);
}

koWidgetButton* gmoInterfacePanel::FindButtonById(const std::vector<koWidgetButton*>& list, i32 id) {
  for (koWidgetButton* button : list)
    if (button->GetUserId() == id) return button;
  return nullptr;
}

void gmoInterfacePanel::AddSubPanel(gmoInterfacePanel* panel) {
  if (panel) m_subPanels.push_back(panel);
}
