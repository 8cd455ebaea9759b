// The actions that point at one entity or one task chief, so that they drop
// the pointer when it goes away. The entity or chief makes its list when an
// action first points at it.
#pragma once

#include <vector>

#include "Core/krTypes.h"

class entBase;
class krStreamIO;
class proActionBase;
class proTaskChiefBase;

class proActionWatcherList {
 public:
  static constexpr u32 kVersion = 0;

  proActionWatcherList() = default;
  virtual ~proActionWatcherList();
  proActionWatcherList(const proActionWatcherList&) = delete;
  proActionWatcherList& operator=(const proActionWatcherList&) = delete;

  // Reading refuses a cut record, an unknown version and a count beyond
  // what the stream holds, and leaves the list as it was. The saved action
  // keys keep the record's layout; linking takes back only the owners, and
  // the actions join again from their own Link.
  virtual bool Serialize(krStreamIO* stream);
  virtual bool Link();

  // Appends the action unless it is already listed.
  void AddAction(proActionBase* action);
  void RemoveAction(const proActionBase* action);
  // The owner entity goes away: every action that pointed at it leaves its
  // task and is destroyed; the list is emptied.
  void ReleaseForEntity();
  // The owner chief goes away: every action is told; the list is emptied.
  void ReleaseForChief();

  const std::vector<proActionBase*>& GetActions() const { return m_actions; }
  entBase* GetOwnerEntity() const { return m_pOwnerEntity; }
  proTaskChiefBase* GetOwnerChief() const { return m_pOwnerChief; }
  void SetOwnerEntity(entBase* entity) { m_pOwnerEntity = entity; }
  void SetOwnerChief(proTaskChiefBase* chief) { m_pOwnerChief = chief; }

 private:
  void KeepSavedOrder();

  std::vector<proActionBase*> m_actions;  // not owned
  entBase* m_pOwnerEntity = nullptr;
  proTaskChiefBase* m_pOwnerChief = nullptr;
  std::vector<u32> m_savedActions;
  u32 m_savedEntity = 0;
  u32 m_savedChief = 0;
};
