// The [Animation] section of a prototype: for each named animation of an
// animated entity, the animation file it plays and the sounds bound to its
// frames. Positions follow the entity animation's name table (1 to 6;
// position 0 stays empty).
#pragma once

#include "Core/krMemSTL.h"
#include "Core/krStringArray.h"
#include "Core/krStringBasic.h"
#include "Core/krTypes.h"

class krINI;
class krStreamIO;

// The animation names and their indices, in index order from 1: the entity
// animation manager and the [Animation] reader share this table.
enum proAnimationIndex : i32 {
  proANIM_NONE = 0,
  proANIM_IDLE = 1,
  proANIM_ATTACK = 2,
  proANIM_RELOAD = 3,
  proANIM_OPEN = 4,
  proANIM_CLOSE = 5,
  proANIM_WALK = 6,
};
inline constexpr const char* proAnimationNames[] = {"idle", "attack", "reload", "open", "close", "walk"};
inline constexpr u32 proANIMATION_SLOTS = 7;
// The most sound events one animation holds.
inline constexpr u32 proMAX_SOUND_EVENTS = 30;
// The index of an animation name ignoring case, 0 when it is none.
i32 proAnimationIndexOfName(const char* name);

struct proAnimationEntry {
  krString m_file;
  u8 m_bDefined = 0;
  krVector<u32> m_frames;
  krVector<i32> m_categories;
  krStringArray m_soundNames;

  u32 GetEventCount() const { return static_cast<u32>(m_frames.size()); }
  bool Serialize(krStreamIO& stream);
};

class proAnimation {
 public:
  proAnimation() = default;
  proAnimation(const proAnimation&) = delete;
  proAnimation& operator=(const proAnimation&) = delete;
  virtual ~proAnimation();

  // Seven positions, then every animation of the name table.
  void ReadIni(krINI& ini);
  void ReadAnimation(const char* name, krINI& ini);
  // The whole table, in the stream's direction; false when a read record is
  // refused (the table is then left empty).
  bool Serialize(krStreamIO& stream);

  // The entry at an index, null when the index is outside the table or the
  // prototype defines no such animation.
  const proAnimationEntry* GetEntry(i32 index) const;
  u32 GetSlotCount() const { return static_cast<u32>(m_entries.size()); }

 private:
  void Clear();

  krVector<proAnimationEntry*> m_entries;  // owned
};
