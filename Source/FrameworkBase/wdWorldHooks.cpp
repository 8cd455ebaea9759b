/*
 * Keeps one callable and its owner per slot, so a whole controller's callables can be dropped at
 * once.
 */
#include "FrameworkBase/wdWorldHooks.h"

void wdWorldHooks::Set(wdWorldHook slot, const wdControllerBase* owner, wdHook hook) {
  if (slot >= wdWorldHook::Count) return;
  // Filling an occupied slot replaces its owner too, so the former owner's leaving no longer
  // empties it.
  m_slots[Index(slot)].m_owner = owner;
  m_slots[Index(slot)].m_hook = std::move(hook);
}

void wdWorldHooks::ClearOwner(const wdControllerBase* owner) {
  for (Slot& slot : m_slots) {
    if (slot.m_owner != owner) continue;
    slot.m_owner = nullptr;
    slot.m_hook = nullptr;
  }
}

bool wdWorldHooks::Run(wdWorldHook slot, const wdHookArgs& args) const {
  if (slot >= wdWorldHook::Count) return false;
  const wdHook& hook = m_slots[Index(slot)].m_hook;
  return hook ? hook(args) : false;
}
