#include "EntityController/entGranary.h"

#include "EntityController/entGranaryLink.h"

void entGranary::AddLink(entGranaryLink* link, bool mutual) {
  if (!link) return;
  m_links.push_back(link);
  if (mutual) link->AddGranary(this, false);
}

void entGranary::RemoveLink(entGranaryLink* link, bool mutual) {
  m_links.remove(link);
  if (mutual && link) link->RemoveGranary(this, false);
}

void entGranary::AddClient(entBase* owner) {
  if (!owner) return;
  m_clients.push_back(owner);
  // Not built yet: the owner's granary link (slot 50) takes this granary.
}

void entGranary::RemoveClient(entBase* owner) {
  m_clients.remove(owner);
  // The owner's record no longer names this granary as serving it.
  if (entGranaryLink* link = owner ? static_cast<entGranaryLink*>(owner->GetGranaryLink()) : nullptr)
    if (link->GetServingGranary() == this) link->SetServingGranary(nullptr);
}
