// Not built yet: the AI generals, their plans and the battle bookkeeping;
// the manager holds no general, and its situation entry holds nothing but
// its version.
//
// The owner of the AI generals.
#pragma once

#include "Core/krProcessInstance.h"
#include "Core/krTypes.h"

class krStreamIO;

class proGeneralManager : public krProcessInstance<proGeneralManager> {
 public:
  proGeneralManager() : krProcessInstance(this) {}
  virtual ~proGeneralManager() = default;

  virtual void Reset() {}
  virtual void Process() {}
  virtual void Render() {}
  // The content of "GeneralManager.situation.auto"; reading deletes the
  // current generals first.
  virtual bool Serialize(krStreamIO*) { return true; }
  virtual void Link() {}
  virtual void PostLink() {}
  // Deletes every general (a situation without the entry).
  virtual void DeleteAll() {}
};

// The battle bookkeeping of the generals.
class proGeneralBattle : public krProcessInstance<proGeneralBattle> {
 public:
  proGeneralBattle() : krProcessInstance(this) {}
  virtual ~proGeneralBattle() = default;
  virtual void Reset() {}
};
