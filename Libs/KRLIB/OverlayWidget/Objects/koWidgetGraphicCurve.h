// A widget that plots the curves of its chart data over a common vertical
// scale, with a red zero axis when zero lies in the scale; the chart shifts
// with the manager's frame time.
#pragma once

#include "Overlay/Objects/koGraphicCurve.h"
#include "OverlayWidget/koWidget.h"

class koWidgetGraphicCurve : public koWidget {
 public:
  koWidgetGraphicCurve();

  void CopyFrom(const koWidget& other) override;
  void LoadProperties(krINI& ini, const char* section) override;
  void LoadChildProperties(krINI&, const char*) override {}
  void UpdateFocus(bool chooseFocus, bool chooseActive) override;
  void Update() override;

  koGraphicCurve& GetCurve() { return m_curve; }
  const koGraphicCurve& GetCurve() const { return m_curve; }

 private:
  koGraphicCurve m_curve;
};
