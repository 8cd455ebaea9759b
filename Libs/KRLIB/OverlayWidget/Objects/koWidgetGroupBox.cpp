/*
 * Makes the button children of a container exclude one another when pressed. OnMouseDown works
 * from m_pFocused, so the focus must already be chosen when the press arrives.
 */
#include "OverlayWidget/Objects/koWidgetGroupBox.h"

#include "Core/krINI.h"
#include "OverlayWidget/Objects/koWidgetButton.h"

namespace {

koWidgetButton* AsButton(koWidget* widget) {
  return widget && widget->GetType() == koTYPE_BUTTON ? static_cast<koWidgetButton*>(widget) : nullptr;
}

}  // namespace

koWidgetGroupBox::koWidgetGroupBox() { SetType(koTYPE_GROUP); }

void koWidgetGroupBox::CopyFrom(const koWidget& other) { koWidget::CopyFrom(other); }

void koWidgetGroupBox::LoadProperties(krINI& ini, const char* section) {
  koWidget::LoadProperties(ini, section);
  if (ini.HasKey(section, "GB_NO_EMPTY_SELECTION"))
    m_bNoEmptySelection = static_cast<u8>(ini.GetInt(section, "GB_NO_EMPTY_SELECTION", 0) & 1);
}

// The other buttons are released before the base class handles the press, so its handlers already
// see them up. Afterwards the focused button is read again, and if the press left it up while an
// empty selection is forbidden, it is put back down.
bool koWidgetGroupBox::OnMouseDown(i32 code, const koMouseState* mouse) {
  if (code == 0 && AsButton(m_pFocused)) {
    for (koWidget* child : GetChildWidgets()) {
      koWidgetButton* button = AsButton(child);
      if (button && child != m_pFocused && button->GetState() != koWidgetButton::kUp)
        button->SetState(koWidgetButton::kUp);
    }
  }
  const bool handled = koWidget::OnMouseDown(code, mouse);
  koWidgetButton* pressed = AsButton(m_pFocused);
  if (pressed && m_bNoEmptySelection && pressed->GetState() == koWidgetButton::kUp)
    pressed->SetState(koWidgetButton::kDown);
  return handled;
}
