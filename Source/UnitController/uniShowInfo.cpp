/*
 * Keeps and draws the signs that float over the world (rising texts, pop-up labels, actor icons)
 * and stores the road paths between the shown entity and others. On ignition the module puts
 * lambdas that call it into shared service slots, through which other code reaches it. m_vRender
 * then ages texts and icons and draws or animates what is left. Entities are held as plain
 * pointers, so ForgetEntity has to be told when one goes.
 */
#include "UnitController/uniShowInfo.h"

#include <algorithm>
#include <cstdio>

#include "Core/krMem.h"
#include "Core/krPath.h"
#include "Core/krStringUtf8.h"
#include "EntityController/entBase.h"
#include "EntityController/entGameplayHooks.h"
#include "EntityController/entGarrisonServices.h"
#include "EntityController/entTroopHooks.h"
#include "FrameworkBase/cVirtualTable.h"
#include "FrameworkBase/wdGlobalIni.h"
#include "GeneralController/genGeneralController.h"
#include "GeneralController/genModuleChrono.h"
#include "Graph3D/LowLevel/motActorMotionBank.h"
#include "Motion/motActorMotion.h"
#include "OverlayWidget/koGraphicCtrl.h"
#include "OverlayWidget/koWidgetManager.h"
#include "Plateform/PlateformUtil.h"
#include "Plateform/plfPopupText.h"
#include "SceneGraph/sgGraphic.h"
#include "SceneObject/sgActor.h"
#include "SceneObject/sgActorLoader.h"
#include "SceneObject/sgMesh.h"
#include "SimulationController/simCity.h"
#include "SimulationController/simModuleRoad.h"
#include "SimulationController/simSimulationController.h"

namespace {

constexpr f32 kMsToSeconds = 0.001f;
constexpr f32 kTextDepth = 0.01f;
constexpr const char* kPopupFont = "Data/Fonte/Comic_Sans_MS_Gras_26.fnt";
constexpr u32 kPopupFontSize = 256;

// The indicator kinds an entity answers icons for, stacked in this order.
constexpr u32 kIndicatorKinds = 9;
// An offset below this on every axis places the icon nowhere: it hides.
constexpr f32 kNoOffset = 0.01f;

// Answers false and leaves the point untouched for a null entity or one without a scene node.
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
  // ClearTransfers also sets the shown entity to null, so the new one has to be set after it.
  hooks.resetShowInfo.SetIfEmpty(ServiceOwner(), [this](entBase* entity) {
    ClearTransfers();
    SetShownEntity(entity);
  });
  // The entity kinds name both ends; the transfer leads from the one
  // that is not shown.
  hooks.addRoadTransfer.SetIfEmpty(ServiceOwner(), [this](entBase* from, entBase* to, i32 kind) {
    // With A shown, both A to B and B to A give the target B. If neither end is shown, the target
    // is the starting end.
    AddRoadTransfer(from == m_pShown ? to : from, kind);
  });
  hooks.showFloatingNumber.SetIfEmpty(ServiceOwner(), [this](f32 amount, const kmPnt3<float>& position, u32 colour) {
    AddNumberText(position, amount, colour);
  });
  hooks.forgetShownEntity.SetIfEmpty(ServiceOwner(), [this](const entBase* entity) { ForgetEntity(entity); });
  hooks.addInfoLabel.SetIfEmpty(ServiceOwner(), [this](const krWString& text, const kmPnt3<float>& position,
                                                       u32 colour) { AddTextPopup(text, position, colour); });
  hooks.clearInfoLabels.SetIfEmpty(ServiceOwner(), [this] { ClearPopups(); });
  entGarrisonServices& icons = entGarrisonServices::Get();
  // The caller gets the icon's address as a mere handle for deleteIcon; m_icons goes on owning the
  // icon.
  icons.addIcon.SetIfEmpty(ServiceOwner(), [this](entBase* entity, const char* scene) -> void* {
    return AddIconAboveEntity(entity, scene);
  });
  icons.deleteIcon.SetIfEmpty(ServiceOwner(), [this](void* icon) { DeleteIcon(icon); });
  icons.arrangeIcons.SetIfEmpty(ServiceOwner(), [this](entBase* entity) { ArrangeEntityIcons(entity); });
  // The pop-up font of the overlay's font list; a tree without it draws
  // the pop-ups with the engine's font.
  koWidgetManager* widgets = koWidgetManager::GetInstance();
  koFontList* fonts = widgets ? widgets->GetFontList() : nullptr;
  m_pPopupFont = fonts && FileExists(krString(kPopupFont), true)
                     ? fonts->GetFont(fonts->GetFontIndex(kPopupFont, kPopupFontSize))
                     : nullptr;
  m_iconDistance = wdGlobalIni ? wdGlobalIni->GetFloat("GRAPHICS", "DISTANCE_ICON_ON_BUILDING", kDefaultIconDistance)
                               : kDefaultIconDistance;
  // The entity kinds write their floating texts in UTF-8.
  entTroopHooks& troops = entTroopHooks::Get();
  troops.floatingText.SetIfEmpty(ServiceOwner(), [this](const kmPnt3<float>& position, const char* text, u32 colour) {
    AddFloatingText(position, Utf8ToUnicode(text), colour);
  });
  FillTroopDrawing(troops);
}

// The troops' strength bars, names and circles are drawn over the world by
// the platform layer, in the engine's current camera.
void uniShowInfo::FillTroopDrawing(entTroopHooks& troops) {
  troops.sphereInView.SetIfEmpty(ServiceOwner(), IsSphereInView);
  troops.worldText.SetIfEmpty(ServiceOwner(), [](const kmPnt3<float>& point, f32 offsetX, f32 offsetY, f32 scale,
                                                 const char* text, u32 colour) {
    DrawWorldText(point, kmPnt2<float>(offsetX, offsetY), UnicodeToString(Utf8ToUnicode(text)), colour, scale);
  });
  troops.worldGauge.SetIfEmpty(ServiceOwner(), [](const kmPnt3<float>& point, f32 offsetX, f32 offsetY, f32 width,
                                                  f32 height, f32 percent, u32 colour) {
    DrawWorldGauge(point, kmPnt2<float>(offsetX, offsetY), colour, colour, percent, width, height, kTextDepth);
  });
  troops.groundCircle.SetIfEmpty(ServiceOwner(), [](const kmPnt3<float>& centre, f32 radius, f32 offset, u32 colour) {
    DrawGroundCircle(centre, radius, colour, false, offset, true);
  });
}

void uniShowInfo::m_vKill() {
  m_pPopupFont = nullptr;
  m_vReset();
  wdModuleBase::m_vKill();
}

void uniShowInfo::m_vReset() {
  ClearTransfers();
  ClearTexts();
  ClearIcons();
}

void uniShowInfo::ClearTransfers() {
  m_transfers.clear();
  m_pShown = nullptr;
}

// Losing the shown entity drops every transfer; losing another drops just those that lead from it.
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

// Drops the transfer in a trailer or when the target is an enemy. If the target is null or either
// end has no scene node, it is still stored, with an empty path.
void uniShowInfo::AddRoadTransfer(const entBase* target, i32 kind) {
  if (InTrailer() || (target && target->IsKindOf(entCLASS_ENEMY))) return;
  Transfer transfer;
  transfer.kind = kind;
  transfer.target = target;
  kmPnt3<float> start, end;
  if (target && WorldPosition(m_pShown, start) && WorldPosition(target, end)) {
    // Given road points a and b, adding the end and reversing gives end, b, a, and the start is
    // then put last. The path thus leads from the target to the shown entity; without a running
    // road graph it is the straight line end, start.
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
  // Rounds to a whole number: 12.6 becomes 13. The largest f32 has 39 digits, so sign and
  // terminator still fit in 64 bytes.
  std::snprintf(digits, sizeof(digits), "%.0f", static_cast<f64>(value));
  AddFloatingText(position, StringToUnicode(krString(digits)), colour);
}

// Pop-ups have no age: unlike the floating texts they stay until the list is cleared, and the
// trailer does not stop them.
void uniShowInfo::AddTextPopup(const krWString& text, const kmPnt3<float>& position, u32 colour) {
  m_popups.push_back(Popup{text, colour, position});
}

void uniShowInfo::AddNumberPopup(i32 value, const kmPnt3<float>& position, u32 colour) {
  char digits[16];
  std::snprintf(digits, sizeof(digits), "%d", value);
  AddTextPopup(StringToUnicode(krString(digits)), position, colour);
}

// The offset falls with time and game speed: a 20 ms frame at speed 2 takes off 0.04, and a text
// goes once it is past -kTextRise. At speed 0 the texts neither move nor expire.
void uniShowInfo::AgeTexts(f32 frameMs, f32 speedValue) {
  for (Text& text : m_texts) text.offset -= frameMs * speedValue * kMsToSeconds;
  std::erase_if(m_texts, [](const Text& text) { return text.offset < -kTextRise; });
}

// ---- floating icons ----------------------------------------------------------------------

uniShowInfo::Icon::~Icon() { KR_DELETE(actor); }

// Answers null when the city is not updating, the scene name, callbacks or root are missing, or
// the scene does not load. With a null node the offset is itself the position. The pointer
// returned holds until the icon is erased from m_icons.
uniShowInfo::Icon* uniShowInfo::CreateIcon(sgNode* node, const kmPnt3<float>& offset, const char* scene, f32 lifetime) {
  if (!simSimulationController::IsCityUpdateOn() || !scene || !s_iconScenes.load || !s_iconScenes.root) return nullptr;
  sgNode* root = s_iconScenes.root();
  if (!root) return nullptr;
  auto icon = std::make_unique<Icon>();
  // The icon owns the actor from here on, so a failed load deletes it through Icon's destructor.
  icon->actor = KR_NEW(krMEMCAT_GRAPH, sgActor);
  if (!s_iconScenes.load(scene, icon->actor)) return nullptr;
  icon->lifetime = lifetime;
  sgMesh::LightAllBelow(icon->actor, {s_iconScenes.light ? s_iconScenes.light() : nullptr});
  PlayIconMotion(*icon->actor, scene);
  kmPnt3<float> at = offset;
  if (node) {
    kmPnt3<float> base;
    node->GetWorldPosition(&base);
    at = base + offset;
  }
  icon->actor->SetParent(root);
  // A world position is used as a local one, which matches as long as the root has no transform of
  // its own.
  icon->actor->SetLocalPosition(at);
  // An offset of (0, 0, 0) hides the icon, (0, 0, 5) shows it. A hidden icon is still kept and
  // returned.
  const bool nowhere = offset.x < kNoOffset && offset.y < kNoOffset && offset.z < kNoOffset;
  icon->actor->SetHidden(InTrailer() || nowhere);
  m_icons.push_back(std::move(icon));
  return m_icons.back().get();
}

uniShowInfo::Icon* uniShowInfo::AddIconAboveEntity(entBase* entity, const char* scene) {
  if (!entity) return nullptr;
  const kmPnt3<float> offset(0.f, 0.f, entity->GetModelHeight() + m_iconDistance);
  // A lifetime of -1 keeps AgeIcons off it, so the icon stays until it is deleted or the list is
  // cleared.
  return CreateIcon(entity->GetSceneNode(), offset, scene, -1.f);
}

// The height rises only for an icon that is found, so the stack has no gaps: with icons for kinds
// 0 and 3 alone, the second stands one kIconStep above the first. Without a scene node nothing
// moves.
void uniShowInfo::ArrangeEntityIcons(entBase* entity) {
  kmPnt3<float> at;
  if (!WorldPosition(entity, at)) return;
  at.z += entity->GetStoredModelHeight() + m_iconDistance;
  for (u32 kind = 0; kind < kIndicatorKinds; ++kind) {
    const void* handle = entity->GetShortageMarker(kind);
    const auto found = std::find_if(m_icons.begin(), m_icons.end(),
                                    [handle](const std::unique_ptr<Icon>& icon) { return icon.get() == handle; });
    if (!handle || found == m_icons.end() || !(*found)->actor) continue;
    (*found)->actor->SetLocalPosition(at);
    at.z += kIconStep;
  }
}

// Erasing the entry also deletes the actor; a pointer that is not in the list changes nothing.
void uniShowInfo::DeleteIcon(const void* icon) {
  std::erase_if(m_icons, [icon](const std::unique_ptr<Icon>& mine) { return mine.get() == icon; });
}

void uniShowInfo::SetIconsVisible(bool visible) {
  for (const std::unique_ptr<Icon>& icon : m_icons)
    if (icon->actor) icon->actor->SetHidden(!visible);
}

// The scene name gets the extension anim and is looked up in the virtual table. With no table,
// entry or loadable motion, no motion is queued and the icon is kept all the same.
void uniShowInfo::PlayIconMotion(sgActor& actor, const char* scene) {
  krString motionFile(scene);
  ChangeExtensionOfPath(motionFile, krString("anim"));
  const krString* file = g_pVirtualTable ? g_pVirtualTable->Lookup(motionFile.GetText()) : nullptr;
  if (!file) return;
  const motActorMotionPtr motion = sgActorLoader::LoadMotion(*file, motActorMotionBank::KeyOf(motionFile));
  if (!motion) return;
  actor.StopMotion(0, motActorMotion::kFloatMax);
  actor.QueueMotion(0, motion, 0.f, 0, 0.f);
  actor.SetPlaylistMode(1);
}

// Takes the running time, not the frame's length, so all icons follow one clock. The time has to
// be set before the motion is applied.
void uniShowInfo::AnimateIcons(f32 time) {
  for (const std::unique_ptr<Icon>& icon : m_icons) {
    if (!icon->actor) continue;
    icon->actor->SetTime(time);
    icon->actor->ApplyMotion();
  }
}

// Counts in seconds, and only for a lifetime above 0. With a lifetime of 2 and frames of 0.5, the
// age is 2 after four frames, which is not yet past it; the fifth removes the icon.
void uniShowInfo::AgeIcons(f32 frameSeconds) {
  for (const std::unique_ptr<Icon>& icon : m_icons)
    if (icon->lifetime > 0.f) icon->age += frameSeconds;
  std::erase_if(m_icons,
                [](const std::unique_ptr<Icon>& icon) { return icon->lifetime > 0.f && icon->age > icon->lifetime; });
}

void uniShowInfo::m_vRender() {
  const genModuleChrono* clock = genGeneralController::GetModuleChrono();
  const simCity* city = simCity::GetInstance();
  // Without a clock the frame counts as 0 ms and nothing ages; without a city the speed is 0 and
  // the texts stand still, while icons, which ignore the speed, still age.
  const f32 frameMs = clock ? static_cast<f32>(clock->GetApplicationFrameTime()) : 0.f;
  const f32 speed = city && city->GetParams() ? static_cast<f32>(city->GetParams()->SpeedValue) : 0.f;
  // The texts that expire in this frame are not drawn.
  AgeTexts(frameMs, speed);
  for (const Text& text : m_texts)
    DrawWorldPlacementText(text.position, kmPnt2<float>(0.f, text.offset), kTextDepth, UnicodeToString(text.text),
                           text.colour);
  AnimateIcons(static_cast<f32>(genModuleChrono::GetApplicationTime()));
  AgeIcons(frameMs * kMsToSeconds);
  for (const Popup& popup : m_popups) plfDrawPopupText(popup.position, popup.text, popup.colour, m_pPopupFont);
}
