#include "UnitController/uniSelectionModule.h"

#include "FrameworkBase/fwkFrameWnd.h"

namespace {

entBase* g_pSelected = nullptr;

}  // namespace

uniSelectionModule::uniSelectionModule(wdControllerBase* controller)
    : wdModuleBase(controller), krProcessInstance(this) {
  g_pSelected = nullptr;
  fwkFrameWnd::SetSelectionSource(this);
}

uniSelectionModule::~uniSelectionModule() {
  if (fwkFrameWnd::GetSelectionSource() == this) fwkFrameWnd::SetSelectionSource(nullptr);
}

entBase* uniSelectionModule::GetSelectedEntity() { return g_pSelected; }

void uniSelectionModule::SetSelectedEntity(entBase* entity) { g_pSelected = entity; }
