// The natives through which a mission presents itself: widgets of the game
// interface shown, hidden and placed, the tutorial's pointing finger, the
// prototypes withheld from the construction menu, and the cut-scenes with
// their borders, fade and subtitles, the chains drawn between buildings,
// the second viewport, the calendar and how far townspeople are drawn.
#include <array>

#include "Core/krStringBasic.h"
#include "EntityController/entBuilder.h"
#include "GeneralController/genFunctionsScript.h"
#include "GeneralController/genModuleScript.h"
#include "Graph3D/LowLevel/kgEngineDx.h"
#include "Overlay/Loc/lcTextManager.h"
#include "OverlayWidget/koWidget.h"
#include "OverlayWidget/koWidgetManager.h"
#include "OverlayWidgetController/ovw2ndViewportModule.h"
#include "OverlayWidgetController/ovwOverlayWidgetController.h"
#include "PrototypeController/proPrototypeController.h"
#include "SectorController/secCutSceneFX.h"
#include "SimulationController/simCity.h"
#include "SimulationController/simTimeModule.h"

namespace {

// The tutorial's fingers are no widgets to show or move: they drive the
// blinking of the widget they point at.
constexpr std::array<const char*, 4> kFingers = {"FINGER_TUTO_0", "FINGER_TUTO_1", "FINGER_TUTO_2", "FINGER_TUTO_3"};

bool IsFinger(const krString& name) {
  for (const char* finger : kFingers)
    if (krString::StrICmp(name.GetText(), finger) == 0) return true;
  return false;
}

ovwOverlayWidgetController* Interface() { return ovwOverlayWidgetController::GetInstance(); }

// A name the interface's definitions know (without regard to case).
bool IsKnownName(const krString& name) {
  ovwOverlayWidgetController* overlay = Interface();
  return overlay && !name.IsEmpty() && overlay->GetWidgetManager().IsDefined(name.GetText());
}

// The widget of a known name, looked up by the name in capitals; null for
// an unknown name or a definition with no widget.
koWidget* ScriptWidget(const krString& name) {
  koWidgetManager* manager = koWidgetManager::GetInstance();
  if (!manager || !IsKnownName(name)) return nullptr;
  krString upper(name);
  upper.ToUpper();
  const koWidget* found = manager->FindWidget(upper.GetText(), nullptr);
  return found ? manager->GetWidget(found->GetId()) : nullptr;
}

// Where SetPosWidgetTarget puts a widget of size (w, h) beside the target
// rectangle, by its mode; false for a mode it does not know.
bool BesideTarget(i32 mode, const koRect& target, f32 w, f32 h, f32& x, f32& y) {
  switch (mode) {
    case 0:
      x = target.x - w, y = target.y - h;
      return true;
    case 1:
      x = target.x + target.w, y = target.y - h;
      return true;
    case 2:
      x = target.x + target.w, y = target.y + target.h;
      return true;
    case 3:
      x = target.x - w, y = target.y + target.h;
      return true;
    case 4:
      x = target.x + 0.5f * target.w, y = target.y + 0.5f * target.h;
      return true;
    default:
      return false;
  }
}

secCutSceneFX* CutScene() { return secCutSceneFX::GetInstance(); }

ovw2ndViewportModule* SecondViewport() {
  ovwOverlayWidgetController* overlay = Interface();
  return overlay ? overlay->GetSecondViewport() : nullptr;
}

}  // namespace

void genFunctionsScript::ShowWidget(const krString& name) {
  if (!IsKnownName(name)) return;
  if (IsFinger(name)) {
    if (genModuleScript* script = genModuleScript::GetInstance()) script->RestartBlink();
    return;
  }
  if (koWidget* widget = ScriptWidget(name)) {
    widget->Show(true);
    Interface()->AddScriptShownWidget(widget);
  }
}

void genFunctionsScript::HideWidget(const krString& name) {
  if (!IsKnownName(name)) return;
  if (IsFinger(name)) {
    if (genModuleScript* script = genModuleScript::GetInstance()) script->StopBlink();
    return;
  }
  if (koWidget* widget = ScriptWidget(name)) {
    widget->Show(false);
    Interface()->RemoveScriptShownWidget(widget);
  }
}

void genFunctionsScript::SetPosWidgetNorm(const krString& name, f32 fx, f32 fy) {
  koWidget* widget = ScriptWidget(name);
  if (!widget || !g_pEngine) return;
  const D3DSURFACE_DESC& screen = g_pEngine->GetBackBufferDesc();
  widget->SetPosition(static_cast<f32>(screen.Width) * fx, static_cast<f32>(screen.Height) * fy, false);
}

void genFunctionsScript::SetPosWidgetTarget(const krString& name, const krString& targetName, i32 mode) {
  koWidget* widget = ScriptWidget(name);
  koWidget* target = ScriptWidget(targetName);
  if (!widget || !target) return;
  if (IsFinger(name)) {
    if (genModuleScript* script = genModuleScript::GetInstance()) script->SetBlinkTarget(target);
    return;
  }
  f32 x = 0.f, y = 0.f;
  if (BesideTarget(mode, target->GetRect(), widget->GetWidth(), widget->GetHeight(), x, y))
    widget->SetPosition(x, y, false);
}

void genFunctionsScript::AddForbiddenProto(const krString& prototype) {
  if (genModuleScript* script = genModuleScript::GetInstance()) script->AddForbiddenPrototype(prototype);
}

// Taking a name out of the forbidden set is not settled: the set stays.
void genFunctionsScript::UndoForbiddenProto(const krString&) {}

void genFunctionsScript::SetDistancePuppet(i32 distance) {
  if (simCity* city = simCity::GetInstance()) city->GetParams()->DistanceSkip = static_cast<f32>(distance);
}

void genFunctionsScript::AttachChain(const krString& firstBuilding, const krString& secondBuilding,
                                     const krString& chain) {
  const proPrototype* a = FindPrototype(firstBuilding);
  const proPrototype* b = FindPrototype(secondBuilding);
  const proPrototype* c = FindPrototype(chain);
  entBuilder* builder = entBuilder::GetInstance();
  if (a && b && c && builder) builder->AttachChain(a, b, c);
}

void genFunctionsScript::DetachChain(const krString& chain) {
  const proPrototype* c = FindPrototype(chain);
  entBuilder* builder = entBuilder::GetInstance();
  if (c && builder) builder->DetachChain(c);
}

void genFunctionsScript::ActivateRenderView() {
  if (ovw2ndViewportModule* viewport = SecondViewport()) viewport->SetEnabled(1);
}

void genFunctionsScript::DeactivateRenderView() {
  if (ovw2ndViewportModule* viewport = SecondViewport()) viewport->SetEnabled(0);
}

void genFunctionsScript::SetMonthYear(i32 month, i32 year) {
  if (simTimeModule* calendar = simTimeModule::GetInstance()) calendar->SetMonthYear(month, year);
}

void genFunctionsScript::SetCutsceneMode(i32 on) {
  if (secCutSceneFX* fx = CutScene()) fx->SetCutsceneMode(on != 0);
}

void genFunctionsScript::SetCutsceneBlackBorders(i32 on) {
  if (secCutSceneFX* fx = CutScene()) fx->SetBlackBorders(on != 0);
}

void genFunctionsScript::SetCutsceneBlackFade(i32 on) {
  if (secCutSceneFX* fx = CutScene()) fx->SetBlackFade(on != 0);
}

// The key's localised text, or the key itself when it has none.
void genFunctionsScript::SetCutsceneScreenText(const krString& key, f32 seconds) {
  secCutSceneFX* fx = CutScene();
  if (!fx) return;
  koWidgetManager* manager = koWidgetManager::GetInstance();
  const lcTextManager* texts = manager ? manager->GetLocalisation() : nullptr;
  krWString text;
  if (texts) text = texts->GetText(key.GetText());
  if (text.GetLength() == 0) text = StringToUnicode(key);
  fx->SetScreenText(text, seconds);
}
