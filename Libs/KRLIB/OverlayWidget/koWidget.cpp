#include "OverlayWidget/koWidget.h"

koWidgetCallbacks* koWidget::CreateCallbackTable() {
  if (!m_pCallbacks) m_pCallbacks = std::make_unique<koWidgetCallbacks>();
  return m_pCallbacks.get();
}
