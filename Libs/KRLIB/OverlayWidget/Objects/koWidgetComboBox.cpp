/*
 * Assembles a drop-down box from a list, an edit field and a button, all made by the widget
 * manager and held by id. Refresh lays them out, and OnMouseUp turns a click on the focused child
 * into opening, closing or choosing. Opening and closing travel as an event, and OnEvent then
 * changes the flag, the list's visibility and the box's height. Until CreateChildren has run the
 * child getters give null, which the other methods accept.
 */
#include "OverlayWidget/Objects/koWidgetComboBox.h"

#include "Core/krINI.h"
#include "OverlayWidget/Objects/koWidgetButton.h"
#include "OverlayWidget/Objects/koWidgetEditText.h"
#include "OverlayWidget/Objects/koWidgetListBox.h"
#include "OverlayWidget/Objects/koWidgetScrollBar.h"
#include "OverlayWidget/koWidgetManager.h"

namespace {

// The id is resolved anew at each call, so no pointer to a child is kept that could outlive it.
// The type is compared first because the cast itself checks nothing.
template <class T>
T* ComboChild(i32 id, i32 type) {
  koWidgetManager* manager = koWidgetManager::GetInstance();
  koWidget* w = manager && id != -1 ? manager->GetWidget(id) : nullptr;
  return w && w->GetType() == type ? static_cast<T*>(w) : nullptr;
}

}  // namespace

koWidgetComboBox::koWidgetComboBox() { SetType(koTYPE_COMBO); }

koWidgetListBox* koWidgetComboBox::GetList() const { return ComboChild<koWidgetListBox>(m_listId, koTYPE_LIST); }
koWidgetEditText* koWidgetComboBox::GetEdit() const { return ComboChild<koWidgetEditText>(m_editId, koTYPE_EDIT); }
koWidgetButton* koWidgetComboBox::GetDeployButton() const {
  return ComboChild<koWidgetButton>(m_buttonId, koTYPE_BUTTON);
}

// The order matters: the children are created, set up and shown, then laid out, then told to
// create their own children, and only at the end is the box closed.
void koWidgetComboBox::CreateChildren() {
  koWidgetManager* manager = koWidgetManager::GetInstance();
  if (!manager) return;
  // The scroll bar width is handed over here, so LoadProperties must have read it before.
  m_listId = manager->CreateListBox(this, m_scrollWidth);
  m_editId = manager->CreateEditBox(this);
  m_buttonId = manager->CreateButton(this);
  koWidgetListBox* list = GetList();
  koWidgetEditText* edit = GetEdit();
  koWidgetButton* button = GetDeployButton();
  if (list) list->SetName(krString("CbLb"));
  if (edit) edit->SetName(krString("CbEdit"));
  if (button) {
    button->SetName(krString("CbBtnDeploy"));
    button->SetStartState(koWidgetButton::kUp);
    button->SetState(koWidgetButton::kUp);
    button->SetSubType(koWidgetButton::kNormal);
  }
  if (edit) {
    // The edit field only displays the choice, so it is made visible but disabled.
    if (!edit->IsVisible()) edit->SetVisible(true);
    if (edit->IsEnabled()) edit->SetEnable(false);
  }
  if (list) list->Show(true);
  if (button) button->Show(true);
  Refresh();
  if (edit) edit->CreateChildren();
  if (list) list->CreateChildren();
  if (button) button->CreateChildren();
  // The flag starts as open, and this event brings the box to its closed form. It must follow
  // Refresh, which derives the list's height from the full height that closing cuts down.
  Open(false);
}

void koWidgetComboBox::CopyFrom(const koWidget& other) {
  koWidgetManager* manager = koWidgetManager::GetInstance();
  koWidget* held = manager ? manager->GetWidget(other.GetId()) : nullptr;
  if (held && held->GetType() == koTYPE_COMBO) {
    const auto* source = static_cast<const koWidgetComboBox*>(held);
    // Only the open bit is taken over, and the child ids are left alone, so the copy does not end
    // up steering the source's children.
    m_comboFlags = (m_comboFlags & ~kOpen) | (source->m_comboFlags & kOpen);
    m_reducedHeight = source->m_reducedHeight;
    m_scrollWidth = source->m_scrollWidth;
  }
  koWidget::CopyFrom(other);
}

void koWidgetComboBox::LoadProperties(krINI& ini, const char* section) {
  koWidget::LoadProperties(ini, section);
  if (ini.HasKey(section, "CB_REDUCED_HEIGHT")) m_reducedHeight = ini.GetInt(section, "CB_REDUCED_HEIGHT", 0);
  if (ini.HasKey(section, "CB_VSCROLL_WIDTH")) m_scrollWidth = ini.GetInt(section, "CB_VSCROLL_WIDTH", 0);
}

// Needs the list to exist; without it the key is ignored.
void koWidgetComboBox::LoadChildProperties(krINI& ini, const char* section) {
  if (ini.HasKey(section, "CB_LB_LINE_HEIGHT"))
    if (koWidgetListBox* list = GetList()) list->SetLineHeight(ini.GetInt(section, "CB_LB_LINE_HEIGHT", 0));
}

void koWidgetComboBox::DoSetSize(f32 width, f32 height) {
  koWidget::DoSetSize(width, height);
  Refresh();
}

// With a box of 200 by 120, a reduced height of 20 and a scroll width of 16, the button gets 16 by
// 20 at x 184, the edit field 184 by 20 at x 0, and the list 200 by 100 at y 20. Without a list
// nothing is placed.
void koWidgetComboBox::Refresh() {
  koWidgetListBox* list = GetList();
  if (list) {
    const f32 w = m_width, h = m_height, r = static_cast<f32>(m_reducedHeight), s = static_cast<f32>(m_scrollWidth);
    if (koWidgetButton* button = GetDeployButton()) {
      button->SetSize(s, r);
      button->SetPosition(w - s, 0.f, true);
    }
    if (koWidgetEditText* edit = GetEdit()) {
      edit->SetSize(w - s, r);
      edit->SetPosition(0.f, 0.f, true);
    }
    list->SetSize(w, h - r);
    list->SetPosition(0.f, r, true);
  }
  koWidget::Refresh();
}

// Leaves the old text in place when the line has no cell or the cell no text, whereas Select
// clears it.
void koWidgetComboBox::CopyFirstCell(i32 line) {
  koWidgetListBox* list = GetList();
  const koWidgetListBoxLine* chosen = list ? list->GetLine(line) : nullptr;
  const koWidget* cell = chosen ? chosen->GetCell(0) : nullptr;
  koWidgetEditText* edit = GetEdit();
  if (edit && cell && cell->GetText()) edit->SetText(*cell->GetText());
}

// Chooses a line from code without opening or closing the box. The line -1 means no choice and
// empties the edit field, as does a line without text, so that an earlier choice does not stay on
// show.
void koWidgetComboBox::Select(i32 line) {
  koWidgetListBox* list = GetList();
  if (!list) return;
  list->SelectLine(line);
  koWidgetEditText* edit = GetEdit();
  if (!edit) return;
  if (line == -1) {
    edit->ClearText();
    return;
  }
  const koWidgetListBoxLine* chosen = list->GetLine(line);
  const koWidget* cell = chosen ? chosen->GetCell(0) : nullptr;
  if (cell && cell->GetText()) {
    edit->SetText(*cell->GetText());
  } else {
    edit->ClearText();
  }
}

bool koWidgetComboBox::OnMouseUp(i32 code, const koMouseState* mouse) {
  if (code == 0 && m_pFocused) {
    koWidgetListBox* list = GetList();
    if (m_pFocused == GetDeployButton()) {
      Open(!IsOpen());
    } else if (list && m_pFocused == list) {
      const koWidget* listFocus = list->GetFocusedChild();
      // A click on the list's scroll bar must leave the list open, or it could not be scrolled
      // with the mouse.
      if (!listFocus || listFocus != list->GetVScrollBar()) {
        Open(false);
        if (list->GetSelectedLine() != -1) CopyFirstCell(list->GetSelectedLine());
      }
    }
  }
  return koWidget::OnMouseUp(code, mouse);
}

i32 koWidgetComboBox::OnEvent(i32 id, koMsgValue v1, koMsgValue v2, koMsgValue v3, koMsgValue v4) {
  if (id == koMsgComboOpen) {
    const bool open = (v1 & 1) != 0;
    m_comboFlags = open ? (m_comboFlags | kOpen) : (m_comboFlags & ~kOpen);
    koWidgetListBox* list = GetList();
    if (list) {
      if (open) {
        list->Show(true);
        // Closing leaves the list's own height alone, so opening can add it back: a strip of 20
        // and a list of 100 give 120 open and 20 closed.
        SetRawSize(m_width, static_cast<f32>(m_reducedHeight) + list->GetHeight());
      } else {
        list->Show(false);
        SetRawSize(m_width, static_cast<f32>(m_reducedHeight));
      }
    }
  }
  return koWidget::OnEvent(id, v1, v2, v3, v4);
}
