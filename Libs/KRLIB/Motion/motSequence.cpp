/*
 * Makes keys and tracks through handlers looked up by name, and Play hands the keys of a time
 * range to each track's handler. The manager owns the handlers, a sequence its tracks and a track
 * its keys; a track only borrows its handler, which must therefore outlive any playing.
 */
#include "Motion/motSequence.h"

#include <cmath>

#include "Core/krLogChannelManager.h"
#include "Core/krMem.h"

motSeqTrack* motSeqHandler::CreateTrack() { return KR_NEW(krMEMCAT_DEFAULT, motSeqTrack, this); }

motSeqTrack::~motSeqTrack() {
  for (auto& [time, key] : m_keys) KR_DELETE(key);
  m_keys.clear();
}

u32 motSeqTrack::AddKey(motSeqKey* key) {
  if (!key) return m_keyCount;
  // NaN compares false with every time and would break the ordering the multimap relies on. The
  // unchanged count is all the caller gets back, and its pointer is dead.
  if (std::isnan(key->GetTime())) {
    KR_LOG(krLOG_FILE, "motSeqTrack::AddKey : key time is not a number, key dropped");
    KR_DELETE(key);
    return m_keyCount;
  }
  m_keys.emplace(key->GetTime(), key);  // after the keys of equal time
  return ++m_keyCount;
}

void motSeqTrack::CollectRange(void* target, f32 from, f32 to) {
  m_result.clear();
  // Because both ends count, the ranges 0 to 10 and 10 to 20 each deliver a key at 10. A from
  // greater than to yields nothing.
  for (auto it = m_keys.lower_bound(from); it != m_keys.end() && !(it->first > to); ++it)
    m_result.push_back(it->second);
  if (!m_result.empty() && m_pHandler) m_pHandler->ApplyKeys(target, m_result);
}

motSequence::~motSequence() {
  for (motSeqTrack* track : m_tracks) KR_DELETE(track);
  m_tracks.clear();
}

void motSequence::AddTrack(motSeqTrack* track) {
  if (track) m_tracks.push_back(track);
}

void motSequence::Play(void* target, f32 from, f32 to) {
  for (motSeqTrack* track : m_tracks) track->CollectRange(target, from, to);
}

motSeqManager::~motSeqManager() {
  for (motSeqHandler* handler : m_handlers) KR_DELETE(handler);
  m_handlers.clear();
  m_pLinkConstraint = nullptr;
}

void motSeqManager::AddHandler(motSeqHandler* handler) {
  if (!handler) return;
  m_handlers.push_back(handler);
  if (krString::StrICmp(handler->GetName().GetText(), kLinkConstraintName) == 0) m_pLinkConstraint = handler;
}

motSeqHandler* motSeqManager::FindHandler(const krString& name) const {
  for (motSeqHandler* handler : m_handlers)
    if (krString::StrICmp(handler->GetName().GetText(), name.GetText()) == 0) return handler;
  return nullptr;
}

motSeqTrack* motSeqManager::CreateTrack(const krString& name) {
  motSeqHandler* handler = FindHandler(name);
  return handler ? handler->CreateTrack() : nullptr;
}

motSeqKey* motSeqManager::CreateKey(const krString& name, f32 time, const void* data) {
  motSeqHandler* handler = FindHandler(name);
  if (!handler) return nullptr;
  motSeqKey* key = handler->CreateKey(data);
  // The time must be set before AddKey, which files the key under it once; a later SetTime does
  // not move the key.
  if (key) key->SetTime(time);
  return key;
}

void motSeqManager::EnableLinkConstraint() {
  if (m_pLinkConstraint) m_pLinkConstraint->SetEnabled(true);
}

void motSeqManager::DisableLinkConstraint() {
  // Changes only the flag; CollectRange does not test it before delivering.
  if (m_pLinkConstraint) m_pLinkConstraint->SetEnabled(false);
}
