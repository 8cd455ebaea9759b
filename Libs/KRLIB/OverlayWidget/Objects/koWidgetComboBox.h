// A drop-down choice: a read-only edit field showing the chosen entry, a
// deploy button at its right end and, while open, a list below the strip.
// Choosing a line closes the list and copies the line's first cell.
#pragma once

#include "OverlayWidget/koWidget.h"

class koWidgetButton;
class koWidgetEditText;
class koWidgetListBox;

class koWidgetComboBox : public koWidget {
 public:
  static constexpr u32 kOpen = 1u << 0;

  koWidgetComboBox();

  void CreateChildren() override;
  void CopyFrom(const koWidget& other) override;
  void LoadProperties(krINI& ini, const char* section) override;
  void LoadChildProperties(krINI& ini, const char* section) override;
  void DoSetSize(f32 width, f32 height) override;
  void Refresh() override;
  bool OnMouseUp(i32 code, const koMouseState* mouse) override;
  i32 OnEvent(i32 id, koMsgValue v1, koMsgValue v2, koMsgValue v3, koMsgValue v4) override;

  void Open(bool on) { SendEvent(koMsgComboOpen, on ? 1 : 0); }
  void Select(i32 line);
  bool IsOpen() const { return (m_comboFlags & kOpen) != 0; }
  i32 GetReducedHeight() const { return m_reducedHeight; }
  i32 GetVScrollWidth() const { return m_scrollWidth; }
  koWidgetListBox* GetList() const;
  koWidgetEditText* GetEdit() const;
  koWidgetButton* GetDeployButton() const;

 private:
  void CopyFirstCell(i32 line);

  u32 m_comboFlags = kOpen;
  i32 m_listId = -1;
  i32 m_buttonId = -1;
  i32 m_editId = -1;
  i32 m_reducedHeight = 0;
  i32 m_scrollWidth = 0;
};
