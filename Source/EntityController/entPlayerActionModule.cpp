/*
 * Fills and serves two tables of text keys, one for player actions by index and one for the enemy
 * label, with a default key for an index outside them.
 */
#include "EntityController/entPlayerActionModule.h"

namespace {

// The position in the list is the action index, so an entry inserted or moved shifts the keys
// after it: GAMEPLAYACTION_REPAIR has to stay at 32 to match entACTION_REPAIR. A list shorter than
// entACTION_COUNT would still compile and leave null pointers at its end.
constexpr const char* kActionKeys[entACTION_COUNT] = {
    "GAMEPLAYACTION_DESTROY",
    "GAMEPLAYACTION_CLOSE_BUILDING",
    "GAMEPLAYACTION_OPEN_BUILDING",
    "GAMEPLAYACTION_UPGRADE_ADD_WELL",
    "GAMEPLAYACTION_UPGRADE_ADD_TORTURE_MACHINE",
    "GAMEPLAYACTION_UPGRADE_ADD_STREET_ENTERTAINMENT",
    "GAMEPLAYACTION_UPGRADE_ADD_TOLL",
    "GAMEPLAYACTION_UPGRADE_ADD_HOT_OIL",
    "GAMEPLAYACTION_EXECUTE_INHABITANT",
    "GAMEPLAYACTION_EXECUTE_PRISONER",
    "GAMEPLAYACTION_THROW_PRISONER",
    "GAMEPLAYACTION_BURN_WITCH",
    "GAMEPLAYACTION_RELIGIOUS_WALK",
    "GAMEPLAYACTION_BANQUET",
    "GAMEPLAYACTION_FIGHT_TOUNAMENT",
    "GAMEPLAYACTION_EMPTY_GRANARY",
    "GAMEPLAYACTION_KILL_FARM_ANIMALS",
    "GAMEPLAYACTION_HARVEST",
    "GAMEPLAYACTION_ORGANIZE_HUNTING",
    "GAMEPLAYACTION_MOVE_A_TROUP",
    "GAMEPLAYACTION_BLOCK_GRANARY_STOCK",
    "GAMEPLAYACTION_SET_TOL_RATE",
    "GAMEPLAYACTION_SET_TAX_RATE",
    "GAMEPLAYACTION_BORROW_MONEY",
    "GAMEPLAYACTION_POISON_WELL",
    "GAMEPLAYACTION_CHANGE_MAIN_KEEPTOWER",
    "GAMEPLAYACTION_WAR_PRIECH",
    "GAMEPLAYACTION_WEAPON",
    "GAMEPLAYACTION_WINE_DISTRIBUTION",
    "GAMEPLAYACTION_OPEN_DOOR_DRAWBRIDGE",
    "GAMEPLAYACTION_CLOSE_DOOR_DRAWBRIDGE",
    "GAMEPLAYACTION_CLOSE_RIVER_DRAW_BRIDGE",
    "GAMEPLAYACTION_REPAIR",
    // The five upgrade choices share their key.
    "GAMEPLAYACTION_UPGRADE_TECHNO",
    "GAMEPLAYACTION_UPGRADE_TECHNO",
    "GAMEPLAYACTION_UPGRADE_TECHNO",
    "GAMEPLAYACTION_UPGRADE_TECHNO",
    "GAMEPLAYACTION_UPGRADE_TECHNO",
    "GAMEPLAYACTION_HIRETROOPS",
    "GAMEPLAYACTION_TAKETROOPS",
};
constexpr const char* kEnemyKey = "GAMEPLAYACTION_ENEMY_NAME";

}  // namespace

void entPlayerActionModule::m_vIgnite(const char* name) {
  wdModuleBase::m_vIgnite(name);
  SF_InitActionKey();
}

// Until this has run both tables are empty and the getters answer the default key. Running it
// again rewrites the same entries.
void entPlayerActionModule::SF_InitActionKey() {
  m_actionKeys.resize(entACTION_COUNT);
  for (krString& key : m_actionKeys) key = kDefaultKey;
  for (u32 i = 0; i < entACTION_COUNT; ++i) m_actionKeys[i] = kActionKeys[i];
  m_otherKeys.resize(1);
  m_otherKeys[0] = kDefaultKey;
  m_otherKeys[0] = kEnemyKey;
}

const krString& entPlayerActionModule::GetActionKey(u32 index) const {
  // The reference points into the table or to m_default, so it must not outlive the module or a
  // resize of the table.
  return index < m_actionKeys.size() ? m_actionKeys[index] : m_default;
}

const krString& entPlayerActionModule::GetEnemyKey(u32 index) const {
  return index < m_otherKeys.size() ? m_otherKeys[index] : m_default;
}
