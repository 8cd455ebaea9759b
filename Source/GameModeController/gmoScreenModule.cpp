/*
 * Gives screens their common handling of widgets: finding them by name, binding buttons and
 * showing or hiding a root. BindRoot stores the root's id, not its pointer, and Show and Hide look
 * the id up each time, so a root that can no longer be found is passed over. Ignition builds the
 * widgets and leaves the screen hidden.
 */
#include "GameModeController/gmoScreenModule.h"

#include "Core/krLogChannelManager.h"
#include "GameModeController/gmoGameModeController.h"
#include "OverlayWidget/koWidget.h"
#include "OverlayWidget/koWidgetManager.h"

gmoScreenModule::gmoScreenModule(wdControllerBase* controller) : wdModuleBase(controller) {}

gmoScreenModule::~gmoScreenModule() = default;

void gmoScreenModule::m_vIgnite(const char* name) {
  wdModuleBase::m_vIgnite(name);
  BuildWidgets();
  // Hide comes last because it can only reach a root that has been bound by then.
  Hide();
}

void gmoScreenModule::IgniteHidden(const char* name) {
  // The qualified call runs this class's version even when a derived screen overrides m_vIgnite.
  gmoScreenModule::m_vIgnite(name);
  Hide();
}

bool gmoScreenModule::m_bSerializeSituation(krStreamIO* stream) {
  (void)stream;
  return false;
}

koWidget* gmoScreenModule::FindNamedWidget(const char* name) {
  koWidget* widget = koWidgetManager::FindNamed(name);
  // Without a manager every search fails, so a warning for each name would say nothing about the
  // widget.
  if (!widget && koWidgetManager::GetInstance())
    KR_LOG(krLOG_WARNING, "[gmoScreenModule] no widget %s", name ? name : "");
  return widget;
}

// The interface's optional widgets: a missing one is passed over.
void gmoScreenModule::ShowNamedWidget(const char* name, bool show) {
  if (koWidget* widget = koWidgetManager::FindNamed(name)) widget->Show(show);
}

koWidget* gmoScreenModule::BindButton(const char* name, ButtonHandler handler) {
  koWidget* widget = FindNamedWidget(name);
  if (!widget) return nullptr;
  // The widget is returned even if no callback table could be made, so a non-null result proves
  // only that it exists.
  if (koWidgetCallbacks* callbacks = widget->CreateCallbackTable()) callbacks->OnMouseUp = handler;
  return widget;
}

bool gmoScreenModule::BindRoot(const char* name) {
  koWidget* root = FindNamedWidget(name);
  m_rootWidgetId = root ? root->GetId() : 0;
  m_bHasRoot = root ? 1 : 0;
  return root != nullptr;
}

void gmoScreenModule::RequestState(i32 state) { RequestScreenState(state); }

// A screen without a root widget shows nothing: its id 0 is never looked up.
void gmoScreenModule::Hide() {
  koWidgetManager* manager = koWidgetManager::GetInstance();
  if (koWidget* root = m_bHasRoot && manager ? manager->GetWidget(m_rootWidgetId) : nullptr) root->Show(false);
  // The flag follows the request, even when no root widget was reached.
  m_bShown = 0;
}

void gmoScreenModule::Show() {
  koWidgetManager* manager = koWidgetManager::GetInstance();
  if (koWidget* root = m_bHasRoot && manager ? manager->GetWidget(m_rootWidgetId) : nullptr) root->Show(true);
  m_bShown = 1;
}
