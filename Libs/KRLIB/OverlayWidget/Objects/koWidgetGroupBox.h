// A plain container whose button children form a radio group: pressing one
// releases the others.
#pragma once

#include "OverlayWidget/koWidget.h"

class koWidgetGroupBox : public koWidget {
 public:
  koWidgetGroupBox();

  void CopyFrom(const koWidget& other) override;
  void LoadProperties(krINI& ini, const char* section) override;
  bool OnMouseDown(i32 code, const koMouseState* mouse) override;

  bool IsNoEmptySelection() const { return m_bNoEmptySelection != 0; }
  void SetNoEmptySelection(bool on) { m_bNoEmptySelection = on ? 1 : 0; }

 private:
  u8 m_bNoEmptySelection = 0;
};
