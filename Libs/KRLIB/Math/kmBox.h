// Axis-aligned box: minimum and maximum corner.
#pragma once

#include "Math/kmPnt3.h"

class krStreamIO;

class kmBox {
 public:
  kmPnt3<float> m_min;
  kmPnt3<float> m_max;

  // The minimum corner then the maximum corner, 12 bytes each; false on a
  // short transfer.
  bool Serialize(krStreamIO* stream);
};
