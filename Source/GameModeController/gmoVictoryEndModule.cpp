#include "GameModeController/gmoVictoryEndModule.h"

#include "OverlayWidget/koWidgetManager.h"

bool gmoVictoryEndModule::BuildWidgets() {
  koWidgetManager* manager = koWidgetManager::GetInstance();
  if (manager && manager->FindWidget(kRootWidget, nullptr)) BindRoot(kRootWidget);
  return true;
}
