/*
 * Keeps, for one food producer, the list of granaries that cover it and the one that serves it. A
 * change made with the mutual flag set is passed to the granary with the flag cleared, so each
 * side updates its own list and the call does not bounce back. On load, Serialize stores just the
 * key of the serving granary; Relink must run afterwards to turn it into a pointer, and neither
 * restores the list.
 */
#include "EntityController/entGranaryLink.h"

#include "Core/krStreamIO.h"
#include "EntityController/entBase.h"
#include "EntityController/entClassRegistry.h"
#include "EntityController/entGranary.h"
#include "FrameworkBase/cLinkTable.h"

namespace {

bool IsAvailableOwner(const entBase* owner) {
  return owner->GetBlockDelay() <= 0 && !owner->HasConstruction() && owner->IsOpen() &&
         owner->GetHitPoints() >= entBase::kMinOperatingHitPoints && !owner->IsDestroyed() && !owner->IsDetached() &&
         owner->IsActive();
}

}  // namespace

void entGranaryLink::SetServingGranary(entGranary* granary) {
  if (!granary) {
    m_pServing = nullptr;
    return;
  }
  if (m_pOwner && IsAvailableOwner(m_pOwner)) m_pServing = granary;
}

void entGranaryLink::AddGranary(entGranary* granary, bool mutual) {
  if (!granary) return;
  m_granaries.push_back(granary);
  if (mutual) granary->AddGranaryLink(this, false);
}

void entGranaryLink::RemoveGranary(entGranary* granary, bool mutual) {
  m_granaries.remove(granary);
  // With A and B listed and A serving, removing A makes B the server at once, without the owner
  // test that SetServingGranary applies.
  if (granary && granary == m_pServing) m_pServing = m_granaries.empty() ? nullptr : m_granaries.front();
  if (mutual && granary) granary->RemoveGranaryLink(this, false);
}

void entGranaryLink::ClearGranaries() {
  // The list is copied: a granary told may call back into this record.
  const krList<entGranary*> granaries = m_granaries;
  for (entGranary* granary : granaries) granary->RemoveGranaryLink(this, false);
  m_granaries.clear();
}

void entGranaryLink::Detach() {
  if (m_pServing) {
    // The producer is taken off first, while the pointer still leads to the granary.
    m_pServing->RemoveProducer(m_pOwner);
    SetServingGranary(nullptr);
  }
  const krList<entGranary*> granaries = m_granaries;
  for (entGranary* granary : granaries) granary->RemoveGranaryLink(this, false);
  for (entGranary* granary : granaries) granary->RemoveProducer(m_pOwner);
}

bool entGranaryLink::Serialize(krStreamIO* stream) {
  if (!stream) return false;
  if (stream->GetSerializeMode() == krSERIALIZE_SAVE) {
    u32 key = cLinkTable::SaveKeyOf(m_pServing);
    stream->Serialize(&key, 4, 1);
  } else {
    m_savedServing = 0;
    stream->Serialize(&m_savedServing, 4, 1);
  }
  stream->Serialize(&m_roadDistance, 4, 1);
  return true;
}

bool entGranaryLink::Relink() {
  m_pServing = static_cast<entGranary*>(entFindLinked(m_savedServing, entCLASS_GRANARY));
  return true;
}

f32 entGranaryLink::GetOwnerMonthProduction(i32 month) const {
  return m_pOwner ? m_pOwner->GetMonthFoodProduction(month) : 0.f;
}
