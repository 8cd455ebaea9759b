/*
 * Reads two tables from an INI, a list of flag names and eighty placement slots, and starts
 * placements from the slots. LoadItems looks each prototype up by name once and keeps the pointer,
 * so the slots are empty until it has run. A null slot means nothing can be placed from it.
 * StartItemPlacement picks the placement type from the class of the slot's prototype and hands
 * both to the entPosing it is given.
 */
#include "EntityController/entPosingFlags.h"

#include <cstdio>

#include "Core/krINI.h"
#include "Core/krLogChannelManager.h"
#include "EntityController/entClassIds.h"
#include "EntityController/entClassRegistry.h"
#include "EntityController/entPosing.h"
#include "EntityController/entPrototypeData.h"

void entPosingFlags::LoadFlagNames(krINI* ini) {
  m_aFlagNames.clear();
  if (!ini) return;
  for (u32 n = 0;; ++n) {
    char key[16];
    std::snprintf(key, sizeof(key), "Flag%u", n);
    // A gap ends the list: with Flag0, Flag1 and Flag3 present, two names are read.
    if (!ini->HasKey(kFlagSection, key)) break;
    ini->GetString(kFlagSection, key, "");
    m_aFlagNames.emplace_back(ini->GetCurrentValue().GetText());
  }
}

void entPosingFlags::LoadItems(krINI* ini) {
  m_aItems.assign(kItemCount, nullptr);
  if (!ini) return;
  krStringBasic<char> section;
  for (u32 i = 0; i < kItemCount; ++i) {
    GetItemSection(i, section);
    ini->GetString(section.GetText(), "Name", "");
    const krStringBasic<char> name(ini->GetCurrentValue().GetText());
    if (name.IsEmpty()) continue;
    m_aItems[i] = entFindPrototype(name.GetText());
    if (!m_aItems[i]) {
      KR_LOG(krLOG_WARNING, "[entPosingFlags] %s: no prototype <%s>", section.GetText(), name.GetText());
      continue;
    }
    // An item whose prototype names no entity class could never be placed.
    const entPrototypeData* data = entPrototypeDataOf(m_aItems[i]);
    // Without a class registry only the prototype data is required, so the item stays.
    const entClassRegister* classes = entGetClassRegistry();
    if (!data || (classes && !classes->Find(static_cast<u32>(data->classId)))) {
      KR_LOG(krLOG_WARNING, "[entPosingFlags] %s: prototype <%s> names no entity class (%d); the item is skipped",
             section.GetText(), name.GetText(), data ? data->classId : -1);
      m_aItems[i] = nullptr;
    }
  }
}

void entPosingFlags::GetItemSection(u32 index, krStringBasic<char>& out) {
  char name[32];
  // Numbers in the section names start at 1 within each group: index 54 gives POSING_ITEM55, 55
  // gives POSING_RESOURCE1 and 70 gives POSING_ENEMY1.
  if (index < kFirstResource) {
    std::snprintf(name, sizeof(name), "POSING_ITEM%u", index + 1);
  } else if (index < kFirstEnemy) {
    std::snprintf(name, sizeof(name), "POSING_RESOURCE%u", index - kFirstResource + 1);
  } else if (index < kItemCount) {
    std::snprintf(name, sizeof(name), "POSING_ENEMY%u", index - kFirstEnemy + 1);
  } else {
    return;
  }
  out.Assign(name);
}

void entPosingFlags::GetItemName(u32 index, krStringBasic<char>& out) const {
  const entPrototypeData* data = entPrototypeDataOf(GetItem(index));
  // Emptied before the test, so a null slot does not leave the caller's old text in out.
  out.Truncate(0);
  if (data) out.AppendText(data->name.GetText());
}

i32 entPosingFlags::PlacementTypeOfClass(i32 classId) {
  switch (classId) {
    case entCLASS_RESOURCE:
      return entPOSE_RESOURCE;
    case entCLASS_ENEMY:
      return entPOSE_ENEMY_GROUP;
    case entCLASS_DECOR:
      return entPOSE_DECOR;
    case entCLASS_WATER_FORD:
      return entPOSE_FORD;
    default:
      return entPOSE_ENTITY;
  }
}

bool entPosingFlags::StartItemPlacement(u32 index, entPosing& posing) const {
  if (index >= kItemCount) {
    KR_LOG(krLOG_WARNING, "[entPosingFlags] no placement item %u (there are %u)", index, kItemCount);
    return false;
  }
  const proPrototype* prototype = GetItem(index);
  const entPrototypeData* data = entPrototypeDataOf(prototype);
  // Checked before posing is touched, so an empty slot does not disturb a placement already
  // running.
  if (!data) return false;
  posing.StartPosing(PlacementTypeOfClass(data->classId), true);
  posing.SetPosingPrototype(prototype);
  return true;
}
