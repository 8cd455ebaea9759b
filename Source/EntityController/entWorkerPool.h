// Who works for whom, one worker unit per entry: an employer's pool lists the
// houses that each give it a unit (a house may appear several times); a
// house's own pool lists the employers that each take one of its units.
#pragma once

#include <vector>

#include "Core/krStringBasic.h"
#include "Core/krTypes.h"

class entBase;
class krStreamIO;

class entWorkerPool {
 public:
  static constexpr u32 kVersion = 0;

  explicit entWorkerPool(bool housePool) : m_housePool(housePool ? 1 : 0) {}
  entWorkerPool(const entWorkerPool&) = default;
  entWorkerPool& operator=(const entWorkerPool&) = default;
  entWorkerPool(entWorkerPool&&) = default;
  entWorkerPool& operator=(entWorkerPool&&) = default;
  ~entWorkerPool();

  // Appends the entity (nothing for null).
  void AddMember(entBase* entity);
  // Removes every occurrence; answers whether anything was removed.
  bool RemoveMember(entBase* entity);
  // The integer quotient members / capacity (0 while not full); 1 without capacity.
  f32 GetFill() const;
  void RemoveNullMembers();
  void Clear() { m_members.clear(); }
  // Removes the first member; null when the pool is empty.
  entBase* TakeFirstMember();

  const std::vector<entBase*>& GetMembers() const { return m_members; }
  i32 GetMemberCount() const { return static_cast<i32>(m_members.size()); }
  bool IsHousePool() const { return m_housePool != 0; }
  i32 GetCapacity() const { return m_capacity; }
  void SetCapacity(i32 capacity) { m_capacity = capacity; }
  i32 GetPriority() const { return m_priority; }
  void SetPriority(i32 priority) { m_priority = priority; }
  bool IsListed() const { return m_bListed != 0; }
  void SetListed(bool listed) { m_bListed = listed ? 1 : 0; }

  // "Workers:%d Free:%d" in people.
  void AppendDebugText(std::vector<krStringBasic<char>>& lines) const;
  // Reading empties the members first and refuses a count larger than what
  // remains of the stream; Link turns the saved keys into entities.
  bool Serialize(krStreamIO* stream);
  bool Link();

 private:
  std::vector<entBase*> m_members;
  std::vector<u32> m_savedMembers;
  u32 m_housePool = 0;
  i32 m_priority = 0;
  i32 m_capacity = 0;
  u8 m_bListed = 0;
};
