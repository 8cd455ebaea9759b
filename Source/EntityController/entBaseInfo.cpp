// The entity base's part of the unit display: the info view of its workers'
// road transfers, the shortage icons over it and the impacts it lists.
#include <algorithm>
#include <utility>

#include "EntityController/entBase.h"
#include "EntityController/entGameplayHooks.h"
#include "EntityController/entGarrisonServices.h"
#include "EntityController/entGranaryLink.h"
#include "EntityController/entPrototypeData.h"
#include "EntityController/entWorkerPool.h"
#include "PrototypeController/simTransmitter.h"

namespace {

constexpr const char* kWorkerShortageModel = "Worker_Shortage_V1.sg";
constexpr const char* kGranaryShortageModel = "Granary_Shortage_V1.sg";
// The shortage types of GetShortageMarker.
constexpr u32 kGranaryMarker = 3;
constexpr u32 kWorkerMarker = 4;
// Road transfers from a worker's house.
constexpr i32 kWorkerTransfer = 1;

}  // namespace

// The slot holds the handle of the icon on show. A filled slot ends the call, so repeated calls
// add no second icon. When addIcon gives null the slot stays empty and the next call tries again.
void entShowIndicatorIcon(entBase* entity, void*& icon, const char* model) {
  const entGarrisonServices& icons = entGarrisonServices::Get();
  if (icon) return;
  icon = icons.addIcon(entity, model);
  if (icon) icons.arrangeIcons(entity);
}

// Does nothing on an empty slot, so callers may hide without asking whether the icon is up.
void entHideIndicatorIcon(entBase* entity, void*& icon) {
  if (!icon) return;
  const entGarrisonServices& icons = entGarrisonServices::Get();
  icons.deleteIcon(icon);
  // An emptied slot lets a later show add the icon again and keeps GetShortageMarker from handing
  // out the deleted handle.
  icon = nullptr;
  icons.arrangeIcons(entity);
}

// The reset comes before the pool check, so an entity without a worker pool has its view reset too
// and merely gets no transfers.
void entBase::ShowInfo() {
  const entGameplayHooks& hooks = entGameplayHooks::Get();
  hooks.resetShowInfo(this);
  if (!m_pWorkerPool) return;
  for (entBase* house : m_pWorkerPool->GetMembers()) hooks.addRoadTransfer(house, this, kWorkerTransfer);
}

void entBase::RefreshShowInfo() {
  const entGarrisonServices& icons = entGarrisonServices::Get();
  icons.arrangeIcons(this);
}

// Returning early for a wall, an enemy or a ruin adds no icon but also removes none: one already
// up stays until a hide call.
void entBase::ShowWorkerShortage() {
  const u32 id = GetClassID();
  if (id == entCLASS_WALL || id == entCLASS_ENEMY || IsRuined()) return;
  entShowIndicatorIcon(this, m_pWorkerIcon, kWorkerShortageModel);
}

void entBase::UpdateShortageMarkers() {
  if (GetClassID() == entCLASS_ENEMY || IsRuined() || !m_pWorkerPool) return;
  // With 8 members for a capacity of 10 the icon shows; at 10 of 10, or with a capacity of 0, it
  // is hidden.
  if (m_pWorkerPool->GetCapacity() <= m_pWorkerPool->GetMemberCount())
    HideWorkerShortage();
  else
    ShowWorkerShortage();
}

void entBase::HideWorkerShortage() { entHideIndicatorIcon(this, m_pWorkerIcon); }

void entBase::ShowGranaryShortage() {
  if (GetClassID() == entCLASS_ENEMY || IsRuined()) return;
  entShowIndicatorIcon(this, m_pGranaryIcon, kGranaryShortageModel);
}

// The icon shows while the link has no serving granary. Without a link nothing changes, and
// ShowGranaryShortage itself turns enemies away.
void entBase::UpdateGranaryMarker() {
  if (IsRuined()) return;
  const entGranaryLink* link = GetGranaryLink();
  if (!link) return;
  if (link->GetServingGranary())
    HideGranaryShortage();
  else
    ShowGranaryShortage();
}

void entBase::HideGranaryShortage() { entHideIndicatorIcon(this, m_pGranaryIcon); }

void entBase::HideShortageMarkers() {
  HideWorkerShortage();
  HideGranaryShortage();
}

// Null means either an unknown type or an icon that is not on show.
void* entBase::GetShortageMarker(u32 type) {
  if (type == kWorkerMarker) return m_pWorkerIcon;
  if (type == kGranaryMarker) return m_pGranaryIcon;
  return nullptr;
}

// What the prototype's transmitter emits. The prototype data hold no other
// figure for a building still under construction, so it lists the same.
void entBase::GetImpacts(std::vector<entImpact>& impacts) const {
  // Emptied before the checks, so a prototype without a transmitter leaves an empty list and not
  // the caller's old entries.
  impacts.clear();
  const entPrototypeData* data = GetPrototypeData();
  if (!data || !data->transmitter) return;
  krVector<u32> kinds, values, ranges;
  krVector<krString> names;
  data->transmitter->GetImpactLists(kinds, values, ranges, names);
  // The four lists are read in parallel, so the shortest sets the count: sizes 3, 3, 2 and 3 give
  // two impacts.
  const size_t count = std::min({kinds.size(), values.size(), ranges.size(), names.size()});
  for (size_t i = 0; i < count; ++i) {
    entImpact impact;
    impact.frame = static_cast<i32>(kinds[i]);
    impact.name = StringToUnicode(names[i]);
    impact.value = static_cast<i32>(values[i]);
    impact.valueUnderConstruction = impact.value;
    impact.range = static_cast<i32>(ranges[i]);
    impacts.push_back(std::move(impact));
  }
}
