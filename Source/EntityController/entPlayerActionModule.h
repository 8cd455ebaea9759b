// The text keys of the gameplay actions a player performs on an entity
// (destroy, close, upgrade, ...), by action index, and the key of the
// enemy-troop label.
#pragma once

#include "Core/krMemSTL.h"
#include "Core/krProcessInstance.h"
#include "Core/krStringBasic.h"
#include "FrameworkBase/wdModuleBase.h"

// The gameplay action indices the entity base handles itself.
enum entGameplayAction : u32 {
  entACTION_DESTROY = 0,
  entACTION_CLOSE_BUILDING = 1,
  entACTION_OPEN_BUILDING = 2,
  entACTION_CHANGE_MAIN_KEEP = 25,
  entACTION_REPAIR = 32,
  entACTION_UPGRADE_FIRST = 33,
  entACTION_UPGRADE_LAST = 37,
  entACTION_HIRE_TROOPS = 38,
  entACTION_TAKE_TROOPS = 39,
  entACTION_COUNT = 40,
};

class entPlayerActionModule : public wdModuleBase, public krProcessInstance<entPlayerActionModule> {
 public:
  static constexpr const char* kDefaultKey = "GAMEPLAYACTION_DEFAULT";

  explicit entPlayerActionModule(wdControllerBase* controller) : wdModuleBase(controller), krProcessInstance(this) {}
  ~entPlayerActionModule() override = default;

  void m_vIgnite(const char* name) override;
  // No situation entry.
  bool m_bSerializeSituation(krStreamIO*) override { return false; }
  const char* GetName() const override { return "entPlayerActionModule"; }

  void SF_InitActionKey();
  // The key of an action index; the default key for an index past the table.
  const krString& GetActionKey(u32 index) const;
  const krString& GetEnemyKey(u32 index) const;
  using krProcessInstance<entPlayerActionModule>::GetInstance;

 private:
  krVector<krString> m_actionKeys;
  krVector<krString> m_otherKeys;
  krString m_default{kDefaultKey};
};
