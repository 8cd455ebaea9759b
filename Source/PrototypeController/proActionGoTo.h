// The march of a troop or a puppet to a point.
// Not built yet: the march itself and its record beyond the base record;
// the least form stands still (answers 1) until the path follower comes.
#pragma once

#include "PrototypeController/proActionBase.h"

class proActionSearchPath;

class proActionGoTo : public proActionOf<proActionGoTo, proACTION_GOTO> {
 public:
  static constexpr const char* kClassName = "proActionGoTo";
  i32 Execute(f32) override { return proSTEP_CONTINUE; }
  // The path is computed again at the next step (a bridge went away).
  void SetReplan(bool flag) { m_bReplan = flag ? 1 : 0; }
  bool GetReplan() const { return m_bReplan != 0; }
  // The search that finds the march's path.
  void SetSearchPath(proActionSearchPath* search) { m_pSearchPath = search; }
  proActionSearchPath* GetSearchPath() const { return m_pSearchPath; }

 private:
  proActionSearchPath* m_pSearchPath = nullptr;
  u8 m_bReplan = 0;
};
