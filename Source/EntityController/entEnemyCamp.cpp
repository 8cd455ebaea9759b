/*
 * Takes a camp out of its territory on destruction, and saves the territory as a link key that
 * Serialize holds until Link turns it into a pointer.
 */
#include "EntityController/entEnemyCamp.h"

#include "Core/krStreamIO.h"
#include "EntityController/entTroopHooks.h"
#include "FrameworkBase/cLinkTable.h"
#include "SimulationController/simTerritory.h"

void entEnemyCamp::Destroy() {
  const entTroopHooks& hooks = entTroopHooks::Get();
  hooks.clearSelection();
  // Done while the camp still knows its territory, so the territory is not left listing a
  // destroyed camp.
  if (m_pTerritory) m_pTerritory->RemoveEntity(this);
  m_pTerritory = nullptr;
  DisbandTroops();
  entBase::Destroy();
}

bool entEnemyCamp::Serialize(krStreamIO* s) {
  if (!entBase::Serialize(s)) return false;
  const bool loading = s->GetSerializeMode() == krSERIALIZE_LOAD;
  u32 version = kVersion;
  if (s->Serialize(&version, 4, 1) != 1) return false;
  u32 territory = loading ? 0 : cLinkTable::SaveKeyOf(m_pTerritory);
  if (s->Serialize(&territory, 4, 1) != 1) return false;
  if (loading) m_savedTerritory = territory;
  return true;
}

bool entEnemyCamp::Link() {
  entBase::Link();
  m_pTerritory = g_pLinkTable ? g_pLinkTable->FindNewAddress<simTerritory>(m_savedTerritory) : nullptr;
  m_savedTerritory = 0;
  return true;
}
