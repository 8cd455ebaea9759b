#include "UnitController/uniSelectionModule.h"

#include "FrameworkBase/fwkFrameWnd.h"

namespace {

uniSelectionModule* g_pModule = nullptr;
entBase* g_pSelected = nullptr;

}  // namespace

uniSelectionModule::uniSelectionModule(wdControllerBase* controller) : wdModuleBase(controller) {
  g_pSelected = nullptr;
  g_pModule = this;
  fwkFrameWnd::SetSelectionSource(this);
}

uniSelectionModule::~uniSelectionModule() {
  if (g_pModule == this) g_pModule = nullptr;
  if (fwkFrameWnd::GetSelectionSource() == this) fwkFrameWnd::SetSelectionSource(nullptr);
}

uniSelectionModule* uniSelectionModule::GetInstance() { return g_pModule; }

entBase* uniSelectionModule::GetSelectedEntity() { return g_pSelected; }

void uniSelectionModule::SetSelectedEntity(entBase* entity) { g_pSelected = entity; }
