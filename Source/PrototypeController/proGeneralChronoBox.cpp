/*
 * Fills the four entries of the battle chronometer box and steers the camera to the armies behind
 * them. Refresh gives the entries first to threatening armies, then to running catastrophes, sets
 * the box's visibility, adds the upset warning and centres the result. Widgets are held by id and
 * looked up at each use, so a missing one is skipped. A click travels back from the widget's user
 * id to the entry and the general stored there by the last refresh.
 */
#include "PrototypeController/proGeneralChronoBox.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "Core/krStringBasic.h"
#include "GeneralController/genCameraModule.h"
#include "GeneralController/genCameraNode.h"
#include "GeneralController/genGeneralController.h"
#include "GeneralController/genModuleChrono.h"
#include "OverlayWidget/koWidget.h"
#include "OverlayWidget/koWidgetManager.h"
#include "Plateform/PlateformUtil.h"
#include "PrototypeController/proGeneral.h"
#include "PrototypeController/proGeneralArmy.h"
#include "PrototypeController/proGeneralManager.h"
#include "PrototypeController/proGeneralServices.h"

namespace {

constexpr const char* kIconNothing = "ENNEMI_ICON_NOTHING";
constexpr const char* kIconRazzia = "ENNEMI_ICON_RAZZIA";
constexpr const char* kIconWar = "ENNEMI_ICON_WAR";
constexpr const char* kIconUpset = "ICONE_UPSET";
constexpr const char* kUpsetHint = "CITYLEVEL_HASNOTCHANGED_ICON";
// Indexed by Part, so the order must match that enum: box, value, name, head.
constexpr const char* kPartSuffixes[] = {"", "_VALUE", "_NAME", "_HEAD"};

krWString Translated(const char* key) {
  const koWidgetManager* widgets = koWidgetManager::GetInstance();
  return widgets ? widgets->Translate(key) : krWString();
}

krWString NumberText(i32 number) {
  // Sixteen characters hold the longest value, "-2147483648", with its terminator.
  char text[16];
  std::snprintf(text, sizeof(text), "%d", number);
  return StringToUnicode(krString(text));
}

void SetTexture(koWidget* widget, const char* name) {
  if (!widget) return;
  widget->SetTexture(krString(name));
  widget->SetTextureFrame(0);
}

// The id a general's flash keeps on the minimap.
i32 FlashId(const proGeneral* general) {
  // The mask keeps the id from being negative, and the address gives the same id each frame, so
  // repeated calls refer to one flash.
  return static_cast<i32>(reinterpret_cast<std::uintptr_t>(general) & 0x7fffffff);
}

// Returns the general as an army if it is active and either counts down or attacks, otherwise
// null. The type range is tested first because the static_cast checks nothing itself.
proGeneralArmy* ThreateningArmy(proGeneral* general) {
  const u32 type = general ? general->GetType() : proGENERAL_BASE;
  if (type < proGENERAL_BRIGAND || type >= proGENERAL_TYPE_COUNT) return nullptr;
  auto* army = static_cast<proGeneralArmy*>(general);
  return army->IsActive() && (army->IsChronoShown() || army->IsAttacking()) ? army : nullptr;
}

}  // namespace

// An id of -1 stands for a widget that was not found and gives null, so callers test the result.
koWidget* proChronoBox::Widget(i32 id) {
  koWidgetManager* widgets = id >= 0 ? koWidgetManager::GetInstance() : nullptr;
  return widgets ? widgets->GetWidget(id) : nullptr;
}

bool proChronoBox::Init() {
  const koWidget* box = koWidgetManager::FindNamed(kBoxName);
  m_box = box ? box->GetId() : -1;
  for (u32 i = 0; i < kEntries; ++i) {
    Entry& entry = m_entries[i];
    // Cleared even when the box is missing, which leaves no id from an earlier Init behind.
    entry = Entry();
    for (u32 part = 0; part < kParts; ++part) {
      char name[48];
      // Names count from 1, indices from 0: i = 1 with kValue gives "BOX_BATTLE_CHRONO2_VALUE".
      std::snprintf(name, sizeof(name), "BOX_BATTLE_CHRONO%u%s", i + 1, kPartSuffixes[part]);
      koWidget* widget = box ? koWidgetManager::FindNamed(name) : nullptr;
      entry.widgets[part] = widget ? widget->GetId() : -1;
      if (widget && (part == kValue || part == kHead)) {
        widget->SetUserId(static_cast<i32>(i));
        widget->CreateCallbackTable()->OnMouseUp = OnChronoClicked;
      }
    }
  }
  return m_box >= 0;
}

i32 proChronoBox::CountdownNumber(i64 deadline, i64 now) {
  // Times are in milliseconds, so the number drops every half second: 2600 left gives 5, 500 gives
  // 1, 499 gives 0. A passed deadline also gives 0, and the upper cap keeps the cast within range.
  const i64 n = (deadline - now) * 2 / 1000;
  return n < 1 ? 0 : static_cast<i32>(std::min<i64>(n, INT32_MAX));
}

void proChronoBox::Track(Entry& entry, i64 deadline, i64 now, proGeneral* general, const void* catastrophe) {
  // Set before the comparison, since an entry with nothing new is still in use.
  entry.used = 1;
  const i32 number = CountdownNumber(deadline, now);
  if (number != entry.number || deadline != entry.deadline || general != entry.general ||
      catastrophe != entry.catastrophe) {
    entry.number = number;
    entry.deadline = deadline;
    entry.general = general;
    entry.catastrophe = catastrophe;
    entry.dirty = 1;
  }
}

void proChronoBox::UpdateGeneralEntry(Entry& entry, proGeneralArmy& general, i64 now) {
  Track(entry, general.GetChronoDeadline(), now, &general, nullptr);
  if (!entry.dirty) return;
  krWString name;
  general.GetDisplayName(name);
  if (koWidget* value = Widget(entry.widgets[kValue])) {
    // The number and the state icon exclude each other: while it is at least 1 the digits show
    // over the neutral icon, and at 0 the text gives way to the razzia or war icon.
    if (entry.number >= 1) {
      value->SetText(NumberText(entry.number));
      SetTexture(value, kIconNothing);
    } else {
      value->ClearText();
      SetTexture(value, general.GetRazziaFlag() == 1 ? kIconRazzia : kIconWar);
    }
    // Opaque red stands if GetColour leaves the array untouched.
    u8 colour[4] = {255, 0, 0, 255};
    general.GetColour(colour);
    value->SetTextColor(colour[0], colour[1], colour[2], colour[3]);
    value->SetHint(name);
  }
  if (koWidget* head = Widget(entry.widgets[kHead])) {
    head->SetHint(name);
    if (general.GetHeadIcon().GetLength() > 0) SetTexture(head, general.GetHeadIcon().GetText());
  }
}

// The catastrophe's id serves as the entry's owner in place of a general. Unlike a general's
// entry, a number of 0 is still written as text.
void proChronoBox::UpdateCatastropheEntry(Entry& entry, const proRunningCatastrophe& catastrophe, i64 now) {
  Track(entry, catastrophe.deadline, now, nullptr, catastrophe.id);
  koWidget* value = Widget(entry.widgets[kValue]);
  if (!entry.dirty || !value) return;
  // The upper-case name is the translation key.
  krString key(catastrophe.name);
  key.ToUpper();
  const krWString name = Translated(key.GetText());
  value->SetText(NumberText(entry.number));
  SetTexture(value, kIconNothing);
  value->SetTextColor(255, 255, 255, 255);
  value->SetHint(name);
  if (koWidget* head = Widget(entry.widgets[kHead])) {
    head->SetHint(name);
    // The neutral icon replaces whatever face a general left in this entry.
    SetTexture(head, catastrophe.icon.GetLength() > 0 ? catastrophe.icon.GetText() : kIconNothing);
  }
}

void proChronoBox::Refresh(const proGeneralManager& generals, i64 now) {
  // The widgets may not exist yet, so the search is repeated at each refresh until the box is
  // found.
  if (m_box < 0 && !Init()) return;
  koWidget* box = Widget(m_box);
  if (!box) return;
  if (genModuleChrono::GetScreenState() == genModuleChrono::kScreenLandscapeEditor) {
    box->SetVisible(false);
    return;
  }
  // Owners are dropped along with the flags, so a click on an entry that stays unused finds no
  // general.
  for (Entry& entry : m_entries) {
    entry.dirty = entry.used = 0;
    entry.general = nullptr;
    entry.catastrophe = nullptr;
  }
  const proGeneralServices& services = proGeneralServices::Get();
  // Both the count and the next free index. With three threatening armies and two catastrophes,
  // the armies take 0 to 2, the first catastrophe takes 3 and the second is left out.
  u32 used = 0;
  for (const auto& general : generals.GetGenerals()) {
    if (used == kEntries) break;
    proGeneralArmy* army = ThreateningArmy(general.get());
    if (!army) continue;
    UpdateGeneralEntry(m_entries[used++], *army, now);
    kmPnt3<float> at(0.f, 0.f, 0.f);
    army->GetPosition(at);
    services.flashOnMinimap(at, FlashId(army));
  }
  if (used < kEntries) {
    std::vector<proRunningCatastrophe> catastrophes;
    services.runningCatastrophes(catastrophes);
    for (const proRunningCatastrophe& catastrophe : catastrophes) {
      if (used == kEntries) break;
      UpdateCatastropheEntry(m_entries[used++], catastrophe, now);
    }
  }
  // A user id of 0 on the box hides it even when entries are in use.
  if (used == 0 || box->GetUserId() == 0) {
    box->SetVisible(false);
  } else if (!IsTrailerMode()) {
    box->SetVisible(true);
    for (const Entry& entry : m_entries)
      if (koWidget* part = Widget(entry.widgets[kBox])) part->SetVisible(entry.used != 0);
  }
  // Without the service the value is 1, which raises no warning.
  const f32 upset = services.cityUpset ? services.cityUpset() : 1.f;
  if (upset < 1.f) ShowUpsetWarning(box, !box->IsVisible());
  // Comes last because the warning may have made one more entry visible.
  if (box->IsVisible()) CentreVisibleEntries(box);
}

// Puts the warning in the first entry that is not visible; with all four taken, none is drawn. If
// the box was hidden, its entries may still be marked visible from an earlier frame, so they are
// hidden first and the warning lands in the first one found.
void proChronoBox::ShowUpsetWarning(koWidget* box, bool wasHidden) {
  if (wasHidden)
    for (const Entry& entry : m_entries)
      if (koWidget* part = Widget(entry.widgets[kBox])) part->SetVisible(false);
  box->SetVisible(true);
  for (const Entry& entry : m_entries) {
    koWidget* part = Widget(entry.widgets[kBox]);
    if (!part || part->IsVisible()) continue;
    part->SetVisible(true);
    const krWString hint = Translated(kUpsetHint);
    if (koWidget* head = Widget(entry.widgets[kHead])) {
      SetTexture(head, kIconUpset);
      head->SetHint(hint);
    }
    if (koWidget* value = Widget(entry.widgets[kValue])) {
      value->ClearText();
      SetTexture(value, kIconRazzia);
      value->SetHint(hint);
    }
    return;
  }
}

void proChronoBox::CentreVisibleEntries(koWidget* box) {
  u32 visible = 0;
  for (const Entry& entry : m_entries)
    if (const koWidget* part = Widget(entry.widgets[kBox]); part && part->IsVisible()) ++visible;
  if (visible == 0) return;
  const koWidget* parent = static_cast<const koWidget*>(box->GetParent());
  const f32 screenWidth = parent ? parent->GetWidth() : box->GetWidth();
  constexpr f32 kEntryShare = 0.25f;
  // Each entry takes a quarter of the box. With a parent 1000 wide, a box 400 wide and two entries
  // visible, x is (1000 - 200) / 2 = 400. Entries fill from the first, so the empty part of the
  // box hangs over on the right.
  box->SetPosition((screenWidth - box->GetWidth() * kEntryShare * static_cast<f32>(visible)) * 0.5f, box->GetY(),
                   false);
}

bool proChronoBox::OnEntryClicked(i32 index) {
  if (index < 0 || index >= static_cast<i32>(kEntries)) return false;
  proGeneral* general = m_entries[index].general;
  const u32 type = general ? general->GetType() : proGENERAL_BASE;
  // Catastrophes and unused entries have no general and end here.
  if (type < proGENERAL_BRIGAND || type >= proGENERAL_TYPE_COUNT) return false;
  const auto* army = static_cast<const proGeneralArmy*>(general);
  LookAtGeneral(*army);
  const proGeneralServices& services = proGeneralServices::Get();
  // Without a territory nothing is selected, but the camera has moved and the click counts as
  // handled.
  if (entBase* camp = army->GetTerritory() ? services.firstCamp(army->GetTerritory()) : nullptr)
    services.selectEntity(camp);
  return true;
}

bool proChronoBox::OnChronoClicked(koWidget* widget, i32, const koMouseState*) {
  proGeneralManager* generals = proGeneralManager::GetInstance();
  return widget && generals && generals->GetChronoBox().OnEntryClicked(widget->GetUserId());
}

// Keeps the current horizontal view direction and puts the eye as far back as up. Looking along +x
// at (10000, 2000, 0), the eye goes to (5000, 2000, 5000).
void proChronoBox::LookAtGeneral(const proGeneralArmy& general) {
  genCameraModule* cameras = genGeneralController::GetCameraModule();
  genCameraNode* camera = cameras ? cameras->GetCurrentCamera() : nullptr;
  if (!camera) return;
  kmPnt3<float> target(0.f, 0.f, 0.f);
  general.GetArmyPosition(target);
  const kmPnt3<float>& eye = camera->GetCurrentPosition();
  const kmPnt3<float>& aim = camera->GetCurrentTarget();
  f32 dx = aim.x - eye.x, dy = aim.y - eye.y;
  const f32 length = std::sqrt(dx * dx + dy * dy);
  // A camera looking straight down has no horizontal direction; both parts stay 0 and the eye ends
  // up right above the target.
  if (length > 0.f) dx /= length, dy /= length;
  camera->SetPosition(
      kmPnt3<float>(target.x - kLookDistance * dx, target.y - kLookDistance * dy, target.z + kLookDistance), 1);
  camera->SetTarget(target, 1);
}

void proChronoBox::TargetCameraToEnemy(const genEventArgs&, void*) {
  static u32 calls = 0;
  // Raised before the lookup: with three enemies, successive calls take indices 1, 2, 0. The list
  // is rebuilt at each call, so a change in its size shifts the cycle.
  ++calls;
  const proGeneralManager* generals = proGeneralManager::GetInstance();
  if (!generals) return;
  std::vector<const proGeneralArmy*> enemies;
  for (const auto& general : generals->GetGenerals()) {
    const u32 type = general->GetType();
    if (type != proGENERAL_BRIGAND && type != proGENERAL_FIEF && type != proGENERAL_VILLAGE) continue;
    const auto* army = static_cast<const proGeneralArmy*>(general.get());
    if (army->IsActive()) enemies.push_back(army);
  }
  if (!enemies.empty()) LookAtGeneral(*enemies[calls % enemies.size()]);
}
