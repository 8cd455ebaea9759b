// The battle chronometer box of the HUD: up to four entries, one for each
// threatening general (its countdown or its state icon, its face) and then
// the city's running catastrophes, plus the city's upset warning. A click
// on an entry looks at that general; the "TargetCameraToEnnemy" action
// cycles the camera through the enemy generals.
#pragma once

#include "Core/krTypes.h"
#include "Math/kmPnt3.h"

class koWidget;
class proGeneral;
class proGeneralArmy;
class proGeneralManager;
struct genEventArgs;
struct koMouseState;
struct proRunningCatastrophe;

class proChronoBox {
 public:
  static constexpr u32 kEntries = 4;
  static constexpr const char* kBoxName = "BOX_BATTLE_CHRONOS";
  // The camera stands this far behind and above a general it looks at.
  static constexpr f32 kLookDistance = 5000.f;

  // Finds the box and its sixteen entry widgets; the value and head widgets
  // take their entry's index as user id and the click handler. Every entry
  // is cleared. False when the box is not defined.
  bool Init();
  // Once a frame, after every general's Render.
  void Refresh(const proGeneralManager& generals, i64 now);

  // What the entry shows: whether it is used, its number, its general.
  bool IsEntryUsed(u32 index) const { return index < kEntries && m_entries[index].used; }
  i32 GetEntryNumber(u32 index) const { return index < kEntries ? m_entries[index].number : 0; }
  proGeneral* GetEntryGeneral(u32 index) const { return index < kEntries ? m_entries[index].general : nullptr; }

  // Twice the seconds left before the deadline, truncated; 0 below 1.
  static i32 CountdownNumber(i64 deadline, i64 now);
  // A click on an entry's value or head: the camera looks at its general and
  // the first camp of its land is selected. False for no such entry.
  bool OnEntryClicked(i32 index);
  // The camera's eye moved behind the general's army, looking at it.
  static void LookAtGeneral(const proGeneralArmy& general);
  // The next active brigand, fief or village, in the manager's order, is
  // looked at; the count of calls picks it.
  static void TargetCameraToEnemy(const genEventArgs& args, void* object);

 private:
  enum Part : u32 { kBox, kValue, kName, kHead, kParts };
  struct Entry {
    u8 dirty = 0;
    u8 used = 0;
    i32 number = 0;
    i64 deadline = 0;
    proGeneral* general = nullptr;
    const void* catastrophe = nullptr;
    i32 widgets[kParts] = {-1, -1, -1, -1};
  };

  void UpdateGeneralEntry(Entry& entry, proGeneralArmy& general, i64 now);
  void UpdateCatastropheEntry(Entry& entry, const proRunningCatastrophe& catastrophe, i64 now);
  // The entry takes the number, deadline and owner; dirty when one changed.
  static void Track(Entry& entry, i64 deadline, i64 now, proGeneral* general, const void* catastrophe);
  void ShowUpsetWarning(koWidget* box, bool wasHidden);
  void CentreVisibleEntries(koWidget* box);
  static koWidget* Widget(i32 id);
  static bool OnChronoClicked(koWidget* widget, i32 code, const koMouseState* mouse);

  i32 m_box = -1;
  Entry m_entries[kEntries];
};
