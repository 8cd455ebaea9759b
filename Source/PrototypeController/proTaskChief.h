// Not built yet: the task chief's AI (its tasks, actions, search ranges,
// general and siege engines); this form keeps what the troops ask of it.
//
// The AI leader of a troop: its position, its members (the troop's units),
// the troop parameters it was given and the player flag. Its entity owns it.
#pragma once

#include <vector>

#include "Core/krStringBasic.h"
#include "Core/krTypes.h"
#include "Math/kmPnt3.h"

class krStreamIO;
class proGeneral;
class proPuppetIA;

class proTaskChief {
 public:
  static constexpr u32 kVersion = 1;
  // From this version on the record ends with the chief's own address, so
  // that a barracks it leads finds it again after a load.
  static constexpr u32 kAddressVersion = 1;
  static constexpr f32 kMinFormationRadius = 200.f;

  proTaskChief() = default;
  ~proTaskChief();
  proTaskChief(const proTaskChief&) = delete;
  proTaskChief& operator=(const proTaskChief&) = delete;

  // Moves the chief (and, once they exist, its siege engines).
  void SetPosition(const kmPnt3<float>& position) { m_position = position; }
  const kmPnt3<float>& GetPosition() const { return m_position; }

  // Re-initialisation from a troop: every unit becomes a member led by this
  // chief with its puppet kind; the flag also resets the units' task state.
  void Reinitialise(const std::vector<proPuppetIA*>& units, bool player, bool resetState);
  void AddMember(proPuppetIA* unit);
  // The unit leaves the troop: it is no longer a member nor led by this chief.
  void RemoveMember(proPuppetIA* unit);
  void ClearMembers() { m_members.clear(); }
  const std::vector<proPuppetIA*>& GetMembers() const { return m_members; }
  u32 GetUnitCount() const { return m_unitCount; }
  void SetUnitCount(u32 count) { m_unitCount = count; }

  // The reach of the formation around the chief's position: 1.1 times the
  // half diagonal of the box around the members, at least kMinFormationRadius.
  f32 GetFormationRadius() const;

  // Kills the first count members; a count at least the member count also
  // marks the chief done.
  void KillMembers(u32 count);
  bool IsDone() const { return m_bDone != 0; }

  void StopCurrentTask() { ++m_stopCount; }
  u32 GetStopCount() const { return m_stopCount; }

  bool IsPlayer() const { return m_bPlayer != 0; }
  void SetPlayer(bool flag) { m_bPlayer = flag ? 1 : 0; }
  bool IsActive() const { return m_bActive != 0; }
  void SetActive(bool flag) { m_bActive = flag ? 1 : 0; }
  i32 GetSpeed() const { return m_speed; }
  void SetSpeed(i32 speed) { m_speed = speed; }
  i32 GetPuppetKind() const { return m_puppetKind; }
  void SetPuppetKind(i32 kind) { m_puppetKind = kind; }
  const krString& GetTypeName() const { return m_typeName; }
  void SetTypeName(const char* name) { m_typeName.Assign(name); }
  // How far apart the members stand around their post.
  f32 GetSpacing() const { return m_spacing; }
  void SetSpacing(f32 spacing) { m_spacing = spacing; }
  // The entity that owns the chief.
  void* GetOwner() const { return m_pOwner; }
  void SetOwner(void* owner) { m_pOwner = owner; }
  // The troop group of an AI general the troop belongs to, null when none.
  proGeneral* GetGroup() const { return m_pGroup; }
  void SetGroup(proGeneral* group) { m_pGroup = group; }
  // The name of the troop's group, null without one.
  const char* GetGeneralName() const;
  // Not built yet: the chief's current state (its task and action states).
  const char* GetStateText() const { return ""; }

  // The chief's record, both directions: version, player flag, position,
  // speed, puppet kind, spacing, active flag, then (version 1) its own
  // address through the link table. A version above 1 is refused.
  bool Serialize(krStreamIO* stream);

 private:
  kmPnt3<float> m_position{0.f, 0.f, 0.f};
  std::vector<proPuppetIA*> m_members;
  krString m_typeName;
  void* m_pOwner = nullptr;
  proGeneral* m_pGroup = nullptr;
  u32 m_unitCount = 0;
  u32 m_stopCount = 0;
  i32 m_speed = 0;
  i32 m_puppetKind = 0;
  f32 m_spacing = 100.f;
  u8 m_bPlayer = 1;
  u8 m_bActive = 1;
  u8 m_bDone = 0;
};
