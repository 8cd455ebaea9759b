// The granaries that serve a food producer (a building or a field): those
// whose road reach covers it, the one that serves it now and the road
// distance to that one. Both sides list each other: a granary listed here
// lists this record among its links, as long as every change goes through
// the operations below with the mutual flag set on the side that starts it.
#pragma once

#include "Core/krMemSTL.h"
#include "Core/krTypes.h"

class entBase;
class entGranary;
class krStreamIO;

class entGranaryLink {
 public:
  static constexpr f32 kNoDistance = 100000.f;

  entGranaryLink() = default;
  virtual ~entGranaryLink() = default;
  entGranaryLink(const entGranaryLink&) = delete;
  entGranaryLink& operator=(const entGranaryLink&) = delete;
  // The serving granary from the saved key; null when the table knows none.
  virtual bool Relink();

  // A granary is taken only while the owner is available; null always is.
  void SetServingGranary(entGranary* granary);
  void AddGranary(entGranary* granary, bool mutual);
  // Every occurrence leaves; a serving granary removed gives way to the
  // first one left.
  void RemoveGranary(entGranary* granary, bool mutual);
  // Every listed granary drops this record; the list empties.
  void ClearGranaries();
  // The granaries forget the record and the owner; the list stays.
  void Detach();
  // The save record: the serving granary's key, then the road distance.
  bool Serialize(krStreamIO* stream);
  // The owner's food production in a calendar month (0 to 11).
  virtual f32 GetOwnerMonthProduction(i32 month) const;

  void SetOwner(entBase* owner) { m_pOwner = owner; }
  entBase* GetOwner() const { return m_pOwner; }
  entGranary* GetServingGranary() const { return m_pServing; }
  f32 GetRoadDistance() const { return m_roadDistance; }
  void SetRoadDistance(f32 distance) { m_roadDistance = distance; }
  f32 GetProductionDelta() const { return m_productionDelta; }
  void SetProductionDelta(f32 delta) { m_productionDelta = delta; }
  const krList<entGranary*>& GetGranaries() const { return m_granaries; }

 private:
  entBase* m_pOwner = nullptr;
  entGranary* m_pServing = nullptr;
  f32 m_roadDistance = kNoDistance;
  f32 m_productionDelta = 0.f;
  krList<entGranary*> m_granaries;
  u32 m_savedServing = 0;
};
