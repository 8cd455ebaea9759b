/*
 * Binds two script functions and picks the mouse cursor when the module ignites. The functions
 * keep no state here: they pass the name to the overlay controller, which holds the listened names
 * and their click flags. A script therefore has to register a name first and then poll it.
 */
#include "OverlayWidgetController/ovwOrderModule.h"

#include "FrameworkBase/fwkFrameWnd.h"
#include "Graph3D/LowLevel/kgEngineDx.h"
#include "OverlayWidgetController/ovwCursor.h"
#include "OverlayWidgetController/ovwOverlayWidgetController.h"
#include "script/kscEngine.h"
#include "script/kscNativeBinder.h"

namespace {

// The natives give nothing of their own: declared "s32".
template <auto Impl>
void Declare(kscFunctionCtrl& functions, const char* name) {
  kscBindNative<Impl, kscNativeForm::Statement>(functions, name);
}

}  // namespace

ovwOrderModule::ovwOrderModule(wdControllerBase* controller) : wdModuleBase(controller) {}

ovwOrderModule::~ovwOrderModule() = default;

void ovwOrderModule::m_vIgnite(const char* name) {
  wdModuleBase::m_vIgnite(name);
  if (kscEngine* engine = kscEngine::GetInstance()) {
    Declare<ListenWidgetEventClic>(engine->m_functions, "ovw_ListenWidgetEventClic");
    Declare<IsWidgetClicked>(engine->m_functions, "ovw_IsWidgetClicked");
  }
  if (!fwkFrameWnd::HasCustomCursor()) return;
  // Without an engine this is false, so the drawn cursor is chosen.
  const bool colourCursors = g_pEngine && (g_pEngine->GetCaps().CursorCaps & D3DCURSORCAPS_COLOR) != 0;
  if (fwkFrameWnd::HasHardwareCursor() && colourCursors) {
    m_pCursor = std::make_unique<ovwHardwareCursor>();
  } else {
    m_pCursor = std::make_unique<ovwSoftwareCursor>();
    // Keeps the frame window's setting in step with the cursor just made, since hardware may have
    // been asked for without colour support.
    fwkFrameWnd::SetHardwareCursor(false);
  }
  m_pCursor->Load();
}

void ovwOrderModule::ListenWidgetEventClic(const krString& name) {
  if (ovwOverlayWidgetController* controller = GetOverlayWidgetController())
    controller->ListenWidgetClick(name.GetText());
}

i32 ovwOrderModule::IsWidgetClicked(const krString& name) {
  ovwOverlayWidgetController* controller = GetOverlayWidgetController();
  if (!controller || !controller->IsWidgetClicked(name.GetText())) return 0;
  // A reported click ends the listening, so the next poll gives 0 until the script registers the
  // name again.
  controller->StopListeningWidgetClick(name.GetText());
  return 1;
}
