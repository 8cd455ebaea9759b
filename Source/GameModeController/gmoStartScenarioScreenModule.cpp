#include "GameModeController/gmoStartScenarioScreenModule.h"

#include "OverlayWidget/koWidgetManager.h"

bool gmoStartScenarioScreenModule::BuildWidgets() {
  koWidgetManager* manager = koWidgetManager::GetInstance();
  if (manager && manager->FindWidget(kRootWidget, nullptr)) BindRoot(kRootWidget);
  return true;
}
