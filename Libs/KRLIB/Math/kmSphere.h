// Bounding sphere. A sphere centred at (0, 0, 0) with radius 0 is empty.
#pragma once

#include "Core/krTypes.h"
#include "Math/kmPnt3.h"

class krStreamIO;
class kmMatrix4;

class kmSphere {
 public:
  kmPnt3<float> m_center;
  f32 m_radius = 0.f;

  kmSphere() = default;
  kmSphere(const kmPnt3<float>& center, f32 radius) : m_center(center), m_radius(radius) {}
  kmSphere(const kmSphere&) = default;
  kmSphere& operator=(const kmSphere&) = default;
  virtual ~kmSphere() = default;

  // Version 100, the centre, the radius; true when the last transfer moved one element.
  bool Serialize(krStreamIO* stream);
  // Grows the sphere to enclose the other one.
  void Merge(const kmSphere& other);
  // The sphere carried through a matrix.
  kmSphere Transform(const kmMatrix4& mat) const;
  bool Contains(const kmPnt3<float>& p) const;
};
