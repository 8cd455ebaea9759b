// The places of an entity: fixed spots where a townsperson or a soldier can
// stand, each with a position, a facing and a free flag. Towers, keeps and
// camps take them from numbered dummies of their graphic, fields from their
// outline; tasks take a free place and give it back when the puppet leaves.
#pragma once

#include <memory>
#include <vector>

#include "Core/krTypes.h"
#include "Math/kmPnt3.h"
#include "Math/kmPolygon.h"

class entBase;
class krStreamIO;

class entPlace {
 public:
  static constexpr u32 kVersion = 1;

  entPlace() = default;
  entPlace(const kmPnt3<float>& position, const kmPnt3<float>& direction)
      : m_position(position), m_direction(direction) {}
  virtual ~entPlace() = default;

  kmPnt3<float> m_position;
  u8 m_bFree = 1;
  kmPnt3<float> m_direction;
};

class entPlaces {
 public:
  static constexpr u32 kVersion = 0;
  static constexpr f32 kMarkerRadius = 50.f;
  static constexpr f32 kTakenMarkerRise = 10.f;
  static constexpr const char* kPeopleDummy = "Dummy_People";
  static constexpr u32 kLastPeopleDummy = 9;

  entPlaces() = default;
  virtual ~entPlaces() = default;
  entPlaces(const entPlaces&) = delete;
  entPlaces& operator=(const entPlaces&) = delete;

  // A free place at the named dummy of the entity's graphic, facing the
  // dummy's negated Y axis; null when the graphic has no such dummy.
  entPlace* AddFromDummy(const char* name, const entBase& entity);
  // The dummies "%s%u" of the prefix and first..last, stopping at the first
  // one missing.
  void AddFromDummies(const entBase& entity, u32 first, u32 last, const char* prefix);
  // The member places of towers and keeps: their dummies "Dummy_People1" to
  // "Dummy_People9".
  void AddPeopleDummies(const entBase& entity) { AddFromDummies(entity, 1, kLastPeopleDummy, kPeopleDummy); }
  // Replaces the places by one per vertex of the closed polygon (the last
  // vertex repeats the first), half-way between the centre and the vertex,
  // where that point lies inside.
  void SetFromPolygon(const kmPolygonContour& polygon);
  entPlace* FindFree();
  void FreeAll();
  void TakeAll();
  // Frees the places whose position is exactly the point.
  void FreeAtPosition(const kmPnt3<float>& position);
  void FreeAtEntity(entBase& entity);
  // Debug drawing: the count at the first place, free places in green, taken
  // ones in red a little higher.
  void Draw() const;
  // Reading replaces the places; a list or entry of another version stops
  // reading and succeeds. False on a short stream or a count beyond it.
  bool Serialize(krStreamIO* stream);

  const std::vector<std::unique_ptr<entPlace>>& GetPlaces() const { return m_places; }
  u32 GetCount() const { return static_cast<u32>(m_places.size()); }
  void Add(std::unique_ptr<entPlace> place) { m_places.push_back(std::move(place)); }

 private:
  std::vector<std::unique_ptr<entPlace>> m_places;
};

// The bounding rectangle of the points: min x, min y, max x, max y; zeros
// for no point.
void entPointsBounds(std::vector<kmPnt2<float>> points, f32 out[4]);
