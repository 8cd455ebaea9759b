#include "Core/Base/krMemHashTable.h"

#include <cstdlib>

#include "Core/krLogChannelManager.h"

krMemHashTable::krMemHashTable(u32 bits) {
  if (bits > 30) return;
  u32 count = u32(1) << bits;
  m_ppBuckets = static_cast<krMemBlockInfo**>(std::calloc(count, sizeof(krMemBlockInfo*)));
  if (m_ppBuckets) m_bucketCount = count;
}

krMemHashTable::~krMemHashTable() { std::free(m_ppBuckets); }

bool krMemHashTable::Remove(krMemBlockInfo* record) {
  krMemBlockInfo** link = &m_ppBuckets[BucketOf(record->m_pUser)];
  for (krMemBlockInfo* r = *link; r; link = &r->m_pNext, r = r->m_pNext) {
    if (r == record) {
      *link = r->m_pNext;
      r->m_pNext = nullptr;
      --m_count;
      return true;
    }
  }
  KR_LOG(krLOG_MEM_ADDRESS, "Cannot remove pBlock from allocator");
  return false;
}
