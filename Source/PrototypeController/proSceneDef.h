// The [SCENE] section of a prototype: the puppets standing at its model's
// people dummies and the animations they play.
#pragma once

#include <vector>

#include "Core/krMemSTL.h"
#include "Core/krStringBasic.h"
#include "Core/krTypes.h"

class krINI;
class krStreamIO;

class proSceneDef {
 public:
  virtual ~proSceneDef() = default;
  void ReadIni(krINI& ini);
  // The cache record: version, the animations, the puppet name and the four
  // flags; false when it was not read whole.
  bool Serialize(krStreamIO& stream);

  krVector<i32> m_animations;
  krString m_puppet;
  u8 m_bMovable = 0;
  u8 m_bMilitary = 0;
  u8 m_bAlwaysAnimation = 0;
  u8 m_bUseVirtualDummy = 0;
};
