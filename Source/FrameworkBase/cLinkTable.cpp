/*
 * Hands out 32-bit keys for objects while saving, and while loading maps the keys read back to the
 * new addresses. Loading needs Reset first, then all recording, then the lookups. Each address map
 * has a companion list from object to keys, and Record and Forget must change the two together.
 * The save keys are separate state, bounded by BeginSave and EndSave.
 */
#include "FrameworkBase/cLinkTable.h"

#include "Core/krLogChannelManager.h"
#include "Core/krMem.h"
#include "Core/krStreamIO.h"

cLinkTable* g_pLinkTable = nullptr;

namespace {

constexpr std::size_t kBucketHint = 100;

cLinkTable::AddressMap* NewMap() { return KR_NEW(krMEMCAT_DEFAULT, cLinkTable::AddressMap, kBucketHint); }

void DeleteMap(cLinkTable::AddressMap*& map) {
  KR_DELETE(map);
  map = nullptr;
}

}  // namespace

cLinkTable::cLinkTable() = default;

cLinkTable::~cLinkTable() { Clear(); }

void cLinkTable::Reset() {
  Clear();
  m_pObjectMap = NewMap();
  m_pPuppetMap = NewMap();
}

void cLinkTable::Clear() {
  DeleteMap(m_pObjectMap);
  DeleteMap(m_pPuppetMap);
  // Swapping with an empty temporary also frees the bucket memory, which clear() may keep.
  RecordedKeys().swap(m_objectKeys);
  RecordedKeys().swap(m_puppetKeys);
}

bool cLinkTable::Record(AddressMap* map, RecordedKeys& recorded, krStreamIO* stream, void* object, TypeTag type,
                        u32 kind) {
  // The key is read before the other checks, so the stream moves past its four bytes even when
  // nothing gets recorded.
  u32 saved = 0;
  if (!stream || stream->Serialize(&saved, 4, 1) != 1) return false;
  if (!map || saved == 0 || !object) return false;
  (*map)[saved] = Entry{object, type, kind};
  recorded.emplace(object, saved);
  return true;
}

void cLinkTable::Forget(AddressMap* map, RecordedKeys& recorded, const void* object) {
  auto [first, last] = recorded.equal_range(object);
  if (first == last) return;
  for (auto it = first; map && it != last; ++it) {
    // A key recorded again for a later object belongs to that one now.
    auto entry = map->find(it->second);
    // If key 5 was recorded for A and then for B, forgetting A leaves 5 naming B.
    if (entry != map->end() && entry->second.object == object) map->erase(entry);
  }
  recorded.erase(first, last);
}

void cLinkTable::Forget(const void* object) {
  if (!object) return;
  Forget(m_pObjectMap, m_objectKeys, object);
  Forget(m_pPuppetMap, m_puppetKeys, object);
}

void* cLinkTable::Find(const AddressMap* map, u32 saved, TypeTag type, const char* which, u32* kind) {
  // Cleared up front, so that every failed lookup reports kind 0.
  if (kind) *kind = 0;
  if (!map || saved == 0) return nullptr;
  auto it = map->find(saved);
  if (it == map->end()) return nullptr;
  if (it->second.type != type) {
    KR_LOG(krLOG_FILE, "[cLinkTable] saved %s key %u names an object of another class: link refused", which, saved);
    return nullptr;
  }
  if (kind) *kind = it->second.kind;
  return it->second.object;
}

bool cLinkTable::WriteKey(krStreamIO* stream, const void* object, u32* key) {
  u32 value = GetSaveKey(object);
  if (key) *key = value;
  return stream && stream->Serialize(&value, 4, 1) == 1;
}

bool cLinkTable::SerializeAddress(AddressMap* map, krStreamIO* stream, void* object, TypeTag type, u32 kind) {
  if (stream && stream->GetSerializeMode() != krSERIALIZE_LOAD) return WriteKey(stream, object, nullptr);
  // Without maps both pointers are null and the comparison picks m_puppetKeys, but Record returns
  // before touching it.
  return Record(map, map == m_pPuppetMap ? m_puppetKeys : m_objectKeys, stream, object, type, kind);
}

bool cLinkTable::SerializePointer(krStreamIO* stream, const void* object, u32* saved) {
  if (!stream) return false;
  if (stream->GetSerializeMode() != krSERIALIZE_LOAD) return WriteKey(stream, object, saved);
  u32 value = 0;
  bool ok = stream->Serialize(&value, 4, 1) == 1;
  // A failed read leaves 0, which later lookups answer with null.
  if (saved) *saved = ok ? value : 0;
  return ok;
}

u32 cLinkTable::GetSaveKey(const void* object) {
  if (!object) return 0;
  // try_emplace keeps an existing key: the first object gets 1, the second 2, and the first named
  // again still 1.
  auto [it, added] = m_saveKeys.try_emplace(object, m_nextKey);
  // When the counter wraps it skips 0, which is reserved for null.
  if (added && ++m_nextKey == 0) m_nextKey = 1;
  return it->second;
}

u32 cLinkTable::SaveKeyOf(const void* object) { return g_pLinkTable ? g_pLinkTable->GetSaveKey(object) : 0; }

void cLinkTable::BeginSave() {
  m_saveKeys.clear();
  m_nextKey = 1;
}

void cLinkTable::EndSave() {
  KeyMap empty;
  m_saveKeys.swap(empty);
  m_nextKey = 1;
}
