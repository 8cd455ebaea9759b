#include "UnitController/uniShowInfo.h"

#include <algorithm>
#include <cstdio>

#include "Core/krStringUtf8.h"
#include "EntityController/entBase.h"
#include "EntityController/entGameplayHooks.h"
#include "EntityController/entTroopHooks.h"
#include "GeneralController/genGeneralController.h"
#include "GeneralController/genModuleChrono.h"
#include "Plateform/PlateformUtil.h"
#include "Plateform/plfPopupText.h"
#include "SceneGraph/sgGraphic.h"
#include "SimulationController/simCity.h"
#include "SimulationController/simModuleRoad.h"

namespace {

constexpr f32 kMsToSeconds = 0.001f;
constexpr f32 kTextDepth = 0.01f;

// The hook entries the module filled, one bit each.
enum : u32 {
  kResetShowInfo = 1u << 0,
  kAddRoadTransfer = 1u << 1,
  kShowFloatingNumber = 1u << 2,
  kForgetShownEntity = 1u << 3,
  kFloatingText = 1u << 4
};

bool WorldPosition(const entBase* entity, kmPnt3<float>& out) {
  sgGraphic* node = entity ? entity->GetSceneNode() : nullptr;
  if (!node) return false;
  node->GetWorldPosition(&out);
  return true;
}

}  // namespace

uniShowInfo::uniShowInfo(wdControllerBase* controller) : wdModuleBase(controller), krProcessInstance(this) {}

uniShowInfo::~uniShowInfo() = default;

void uniShowInfo::m_vIgnite(const char* name) {
  wdModuleBase::m_vIgnite(name);
  entGameplayHooks& hooks = entGameplayHooks::Get();
  m_filledHooks = 0;
  if (!hooks.resetShowInfo) {
    hooks.resetShowInfo = [this](entBase* entity) {
      ClearTransfers();
      SetShownEntity(entity);
    };
    m_filledHooks |= kResetShowInfo;
  }
  if (!hooks.addRoadTransfer) {
    // The entity kinds name both ends; the transfer leads from the one
    // that is not shown.
    hooks.addRoadTransfer = [this](entBase* from, entBase* to, i32 kind) {
      AddRoadTransfer(from == m_pShown ? to : from, kind);
    };
    m_filledHooks |= kAddRoadTransfer;
  }
  if (!hooks.showFloatingNumber) {
    hooks.showFloatingNumber = [this](f32 amount, const kmPnt3<float>& position, u32 colour) {
      AddNumberText(position, amount, colour);
    };
    m_filledHooks |= kShowFloatingNumber;
  }
  if (!hooks.forgetShownEntity) {
    hooks.forgetShownEntity = [this](const entBase* entity) { ForgetEntity(entity); };
    m_filledHooks |= kForgetShownEntity;
  }
  // The entity kinds write their floating texts in UTF-8.
  entTroopHooks& troops = entTroopHooks::Get();
  if (!troops.floatingText) {
    troops.floatingText = [this](const kmPnt3<float>& position, const char* text, u32 colour) {
      AddFloatingText(position, Utf8ToUnicode(text), colour);
    };
    m_filledHooks |= kFloatingText;
  }
}

void uniShowInfo::m_vKill() {
  entGameplayHooks& hooks = entGameplayHooks::Get();
  if (m_filledHooks & kResetShowInfo) hooks.resetShowInfo = nullptr;
  if (m_filledHooks & kAddRoadTransfer) hooks.addRoadTransfer = nullptr;
  if (m_filledHooks & kShowFloatingNumber) hooks.showFloatingNumber = nullptr;
  if (m_filledHooks & kForgetShownEntity) hooks.forgetShownEntity = nullptr;
  if (m_filledHooks & kFloatingText) entTroopHooks::Get().floatingText = nullptr;
  m_filledHooks = 0;
  m_vReset();
  wdModuleBase::m_vKill();
}

void uniShowInfo::m_vReset() {
  ClearTransfers();
  ClearTexts();
}

void uniShowInfo::ClearTransfers() {
  m_transfers.clear();
  m_pShown = nullptr;
}

void uniShowInfo::ForgetEntity(const entBase* entity) {
  if (entity && entity == m_pShown) ClearTransfers();
  std::erase_if(m_transfers, [entity](const Transfer& t) { return t.target == entity; });
}

f32 uniShowInfo::TransferHeight(i32 kind) {
  switch (kind) {
    case 0:
    case 2:
      return 120.f;
    case 1:
      return 110.f;
    case 3:
      return 145.f;
    case 4:
      return 160.f;
    default:
      return 0.f;
  }
}

void uniShowInfo::AddRoadTransfer(const entBase* target, i32 kind) {
  if (InTrailer() || (target && target->IsKindOf(entCLASS_ENEMY))) return;
  Transfer transfer;
  transfer.kind = kind;
  transfer.target = target;
  kmPnt3<float> start, end;
  if (target && WorldPosition(m_pShown, start) && WorldPosition(target, end)) {
    if (simModuleRoadGraph* roads = simModuleRoad::GetRunningGraph()) roads->FindRoadPath(transfer.path, start, end);
    transfer.path.push_back(end);
    std::reverse(transfer.path.begin(), transfer.path.end());
    transfer.path.push_back(start);
  }
  const f32 height = TransferHeight(kind);
  for (kmPnt3<float>& p : transfer.path) p.z += height;
  m_transfers.push_back(std::move(transfer));
}

void uniShowInfo::AddFloatingText(const kmPnt3<float>& position, const krWString& text, u32 colour) {
  if (InTrailer()) return;
  Text floating;
  floating.position = position;
  floating.text = text;
  floating.colour = colour;
  m_texts.push_back(std::move(floating));
}

void uniShowInfo::AddNumberText(const kmPnt3<float>& position, f32 value, u32 colour) {
  if (value == 0.f) return;
  char digits[64];
  std::snprintf(digits, sizeof(digits), "%.0f", static_cast<f64>(value));
  AddFloatingText(position, StringToUnicode(krString(digits)), colour);
}

void uniShowInfo::AddTextPopup(const krWString& text, const kmPnt3<float>& position, u32 colour) {
  m_popups.push_back(Popup{text, colour, position});
}

void uniShowInfo::AddNumberPopup(i32 value, const kmPnt3<float>& position, u32 colour) {
  char digits[16];
  std::snprintf(digits, sizeof(digits), "%d", value);
  AddTextPopup(StringToUnicode(krString(digits)), position, colour);
}

void uniShowInfo::AgeTexts(f32 frameMs, f32 speedValue) {
  for (Text& text : m_texts) text.offset -= frameMs * speedValue * kMsToSeconds;
  std::erase_if(m_texts, [](const Text& text) { return text.offset < -kTextRise; });
}

void uniShowInfo::m_vRender() {
  const genModuleChrono* clock = genGeneralController::GetModuleChrono();
  const simCity* city = simCity::GetInstance();
  const f32 frameMs = clock ? static_cast<f32>(clock->GetApplicationFrameTime()) : 0.f;
  const f32 speed = city && city->GetParams() ? static_cast<f32>(city->GetParams()->SpeedValue) : 0.f;
  // The texts that expire in this frame are not drawn.
  AgeTexts(frameMs, speed);
  for (const Text& text : m_texts)
    DrawWorldPlacementText(text.position, kmPnt2<float>(0.f, text.offset), kTextDepth, UnicodeToString(text.text),
                           text.colour);
  for (const Popup& popup : m_popups) plfDrawPopupText(popup.position, popup.text, popup.colour);
}
