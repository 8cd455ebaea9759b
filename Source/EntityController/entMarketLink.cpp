/*
 * Stores a link as two link-table keys and the share; loading fills just the keys and the share,
 * so Relink has to run afterwards to turn the keys back into pointers.
 */
#include "EntityController/entMarketLink.h"

#include "Core/krStreamIO.h"
#include "EntityController/entClassRegistry.h"
#include "EntityController/entGranary.h"
#include "EntityController/entMarket.h"
#include "FrameworkBase/cLinkTable.h"

namespace {

constexpr u32 kVersion = 0;

template <class T>
T* FindEntity(u32 saved, u32 classId) {
  return static_cast<T*>(entFindLinked(saved, classId));
}

}  // namespace

bool entMarketLink::Serialize(krStreamIO* stream) {
  if (!stream) return false;
  const bool saving = stream->GetSerializeMode() == krSERIALIZE_SAVE;
  u32 version = kVersion;
  if (stream->Serialize(&version, 4, 1) != 1) return false;
  if (!saving && version != kVersion) return true;
  // The keys are taken from the live pointers just before writing; on loading the same two fields
  // receive what the stream holds.
  if (saving) {
    m_savedGranary = cLinkTable::SaveKeyOf(m_pGranary);
    m_savedMarket = cLinkTable::SaveKeyOf(m_pMarket);
  }
  return stream->Serialize(&m_savedGranary, 4, 1) == 1 && stream->Serialize(&m_savedMarket, 4, 1) == 1 &&
         stream->Serialize(&m_share, 4, 1) == 1;
}

void entMarketLink::Relink() {
  m_pGranary = FindEntity<entGranary>(m_savedGranary, entCLASS_GRANARY);
  m_pMarket = FindEntity<entMarket>(m_savedMarket, entCLASS_MARKET);
}
