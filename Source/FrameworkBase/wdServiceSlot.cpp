#include "FrameworkBase/wdServiceSlot.h"

namespace {

// The process's slots, most recent first. Tables are process-wide and built
// on first use from the game's one thread, so the list needs no lock.
constinit wdServiceSlotBase* g_firstSlot = nullptr;

}  // namespace

wdServiceSlotBase::wdServiceSlotBase() : m_next(g_firstSlot) {
  if (m_next) m_next->m_previous = this;
  g_firstSlot = this;
}

wdServiceSlotBase::~wdServiceSlotBase() {
  if (m_previous) m_previous->m_next = m_next;
  if (m_next) m_next->m_previous = m_previous;
  if (g_firstSlot == this) g_firstSlot = m_next;
}

void wdEmptyServicesOf(const void* owner) {
  if (!owner) return;
  for (wdServiceSlotBase* slot = g_firstSlot; slot; slot = slot->m_next)
    if (slot->m_owner == owner) slot->Empty();
}
