/*
 * Keeps one list entry per worker unit, so the length of the list is the number of units in use
 * and a repeated entity counts each time. Adding and removing members also moves the listed flag
 * and the manager's waiting list, while Clear, TakeFirstMember and RemoveNullMembers leave both
 * alone. Loading takes two steps: Serialize reads the keys of the members, and Link later turns
 * them into entities.
 */
#include "EntityController/entWorkerPool.h"

#include <algorithm>
#include <cstdio>

#include "Core/krLogChannelManager.h"
#include "Core/krStreamIO.h"
#include "EntityController/entBase.h"
#include "EntityController/entWorkerPoolManager.h"
#include "FrameworkBase/cLinkTable.h"
#include "SimulationController/simCity.h"

namespace {}  // namespace

void entWorkerPool::AddMember(entBase* entity) {
  if (!entity) return;
  m_members.push_back(entity);
  // Only the addition that brings the count exactly to the capacity clears the flag. With a
  // capacity of 3, the third unit does it.
  if (GetMemberCount() == m_capacity && m_bListed) {
    if (entWorkerPoolManager* manager = entWorkerPoolManager::GetInstance()) manager->RemoveWaiting(entity);
    m_bListed = 0;
  }
}

bool entWorkerPool::RemoveMember(entBase* entity) {
  if (!entity) return false;
  const auto before = m_members.size();
  std::erase(m_members, entity);
  // An unchanged size means the entity was not a member, and then neither the flag nor the waiting
  // list is touched.
  if (m_members.size() == before) return false;
  if (!m_bListed) {
    entWorkerPoolManager* manager = entWorkerPoolManager::GetInstance();
    const entWorkerPool* pool = entity->GetWorkerPool();
    // An entity whose own pool is a house pool is kept off the waiting list here.
    if (manager && pool && !pool->IsHousePool()) manager->AddWaiting(entity);
    m_bListed = 1;
  }
  return true;
}

f32 entWorkerPool::GetFill() const {
  if (m_capacity == 0) return 1.f;
  // Both operands are integers, so the division drops the fraction before the cast: 3 of 4 gives
  // 0, 4 of 4 gives 1.
  return static_cast<f32>(GetMemberCount() / m_capacity);
}

void entWorkerPool::RemoveNullMembers() { std::erase(m_members, nullptr); }

entBase* entWorkerPool::TakeFirstMember() {
  if (m_members.empty()) return nullptr;
  entBase* first = m_members.front();
  m_members.erase(m_members.begin());
  return first;
}

void entWorkerPool::AppendDebugText(std::vector<krStringBasic<char>>& lines) const {
  char text[64];
  std::snprintf(text, sizeof(text), "Workers:%d Free:%d", simCity::DisplayedPeople(GetMemberCount()),
                simCity::DisplayedPeople(m_capacity - GetMemberCount()));
  lines.emplace_back(text);
}

// Serialize may have handed this address to the link table, so it is withdrawn before the memory
// goes.
entWorkerPool::~entWorkerPool() { cForgetLinked(this); }

bool entWorkerPool::Serialize(krStreamIO* stream) {
  const bool loading = stream->GetSerializeMode() == krSERIALIZE_LOAD;
  u32 version = kVersion;
  if (!krStreamMove(stream, &version, 4)) return false;
  u32 address = 0;
  if (loading) {
    if (!krStreamMove(stream, &address, 4)) return false;
    if (g_pLinkTable && address != 0) {
      // The address was read only to see whether it is zero. Stepping back four bytes lets the
      // link table read it again and tie it to this pool.
      stream->Seek(-4, 1);
      g_pLinkTable->SerializeObjectAddress(stream, this);
    }
  } else {
    address = cLinkTable::SaveKeyOf(this);
    if (!krStreamMove(stream, &address, 4)) return false;
  }
  if (version != kVersion) {
    if (loading) m_members.clear(), m_savedMembers.clear();
    return true;
  }
  if (!krStreamMove(stream, &m_bListed, 1) || !krStreamMove(stream, &m_housePool, 4) ||
      !krStreamMove(stream, &m_priority, 4) || !krStreamMove(stream, &m_capacity, 4))
    return false;
  u32 count = static_cast<u32>(m_members.size());
  if (!krStreamMove(stream, &count, 4)) return false;
  if (!loading) {
    for (entBase* member : m_members) {
      u32 key = cLinkTable::SaveKeyOf(member);
      if (!krStreamMove(stream, &key, 4)) return false;
    }
    return true;
  }
  m_members.clear();
  // The count comes from the stream, so it is checked against what is left before any memory is
  // reserved for it.
  if (!krStreamFits(stream, count, 4)) {
    KR_LOG(krLOG_FAILED, "worker pool: %u members do not fit in the record", count);
    return false;
  }
  m_savedMembers.assign(count, 0);
  return count == 0 || stream->Serialize(m_savedMembers.data(), 4, count) == count;
}

bool entWorkerPool::Link() {
  m_members.clear();
  // Without a link table each key becomes a null entry, so the count still matches the record. The
  // keys are used up here, and a second call would leave the pool empty.
  for (u32 key : m_savedMembers) m_members.push_back(g_pLinkTable ? g_pLinkTable->FindNew<entBase>(key) : nullptr);
  m_savedMembers.clear();
  return true;
}
