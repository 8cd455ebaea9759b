/*
 * Holds the animations of one prototype in a table of owned entries, found by the position of
 * their name. ReadIni sizes the table and fills it from the [Animation] section, one name at a
 * time, and Serialize moves the whole table through the cache. Each entry keeps its sound events
 * as three parallel lists, so both ways of filling it must leave them at one length.
 */
#include "PrototypeController/proAnimation.h"

#include <cstdio>

#include "Core/krINI.h"
#include "Core/krMem.h"
#include "Core/krStreamIO.h"
#include "FrameworkBase/cVirtualTable.h"
#include "PrototypeController/proCacheIO.h"

namespace {

constexpr const char* kSection = "Animation";
constexpr i32 kMissing = -1;

}  // namespace

// The answer is the array position plus one, so "reload" at position 2 gives 3, and 0 stays free
// to mean no animation.
i32 proAnimationIndexOfName(const char* name) {
  if (!name) return proANIM_NONE;
  for (u32 i = 0; i < sizeof(proAnimationNames) / sizeof(proAnimationNames[0]); ++i)
    if (krString::StrICmp(proAnimationNames[i], name) == 0) return static_cast<i32>(i + 1);
  return proANIM_NONE;
}

bool proAnimationEntry::Serialize(krStreamIO& stream) {
  proCacheIO io(stream);
  io.Version();
  io.Str(m_file);
  io.Flag(m_bDefined);
  io.List(m_frames, 4, [&io](u32& v) { return io.U32(v); });
  io.List(m_categories, 4, [&io](i32& v) { return io.I32(v); });
  io.List(m_soundNames, 5, [&io](krString& s) { return io.Str(s); });
  // Only a read needs the length check below.
  if (!io.IsReading()) return io.Ok();
  // The events are read side by side: three lists of one length, no longer
  // than an animation holds.
  const size_t events = m_frames.size();
  return io.Ok() && events <= proMAX_SOUND_EVENTS && m_categories.size() == events && m_soundNames.size() == events;
}

proAnimation::~proAnimation() { Clear(); }

void proAnimation::Clear() {
  for (proAnimationEntry*& entry : m_entries)
    if (entry) KR_DELETE(entry);
  m_entries.clear();
}

// Entries past the seventh are deleted before the resize, because shrinking a vector of raw
// pointers would leak them. Entries in the kept positions stay until the section names a
// replacement.
void proAnimation::ReadIni(krINI& ini) {
  for (size_t i = proANIMATION_SLOTS; i < m_entries.size(); ++i)
    if (m_entries[i]) KR_DELETE(m_entries[i]);
  m_entries.resize(proANIMATION_SLOTS, nullptr);
  for (const char* name : proAnimationNames) ReadAnimation(name, ini);
}

void proAnimation::ReadAnimation(const char* name, krINI& ini) {
  if (!ini.GetString(kSection, name, nullptr)) return;
  // The section's value is a key into the virtual table, and the text found there becomes the
  // file. Without a match the position keeps what it had.
  const krString* file = g_pVirtualTable ? g_pVirtualTable->Lookup(ini.GetCurrentValue().GetText()) : nullptr;
  if (!file) return;
  const i32 index = proAnimationIndexOfName(name);
  // The table must be sized first: on an empty one, every index is refused here.
  if (index <= 0 || static_cast<u32>(index) >= m_entries.size()) return;
  // The new entry is made before the old one is deleted, so a failed allocation loses nothing.
  proAnimationEntry* entry = KR_NEW(krMEMCAT_DEFAULT, proAnimationEntry);
  if (!entry) return;
  if (m_entries[index]) KR_DELETE(m_entries[index]);
  m_entries[index] = entry;
  entry->m_file = *file;
  entry->m_bDefined = 1;
  char key[64];
  for (u32 i = 0; i < proMAX_SOUND_EVENTS; ++i) {
    std::snprintf(key, sizeof(key), "%s_FrameSound%u", name, i);
    const i32 frame = ini.GetInt(kSection, key, kMissing);
    // Events are numbered from 0 without gaps: with frames given for 0, 1 and 3, only 0 and 1 are
    // read.
    if (frame == kMissing) break;
    std::snprintf(key, sizeof(key), "%s_CategorySound%u", name, i);
    const i32 category = ini.GetInt(kSection, key, kMissing);
    std::snprintf(key, sizeof(key), "%s_NameSound%u", name, i);
    krString sound;
    if (ini.GetString(kSection, key, nullptr)) sound = ini.GetCurrentValue();
    // A category or a sound name alone is enough; an event with neither ends the list.
    if (category == kMissing && sound.IsEmpty()) break;
    entry->m_frames.push_back(static_cast<u32>(frame));
    entry->m_categories.push_back(category);
    entry->m_soundNames.push_back(sound);
  }
}

// The record is a version, a count, one presence byte per position, then the present entries in
// order. With only idle and walk defined, the bytes are 0 1 0 0 0 0 1 and two entries follow.
bool proAnimation::Serialize(krStreamIO& stream) {
  proCacheIO io(stream);
  io.Version();
  if (!io.IsReading()) {
    u32 count = static_cast<u32>(m_entries.size());
    io.U32(count);
    for (proAnimationEntry* entry : m_entries) {
      u8 present = entry ? 1 : 0;
      io.Flag(present);
    }
    for (proAnimationEntry* entry : m_entries)
      if (entry) entry->Serialize(stream);
    return io.Ok();
  }
  Clear();
  krVector<u8> present;
  // One presence byte per position.
  if (!io.List(present, 1, [&io](u8& flag) { return io.Flag(flag); })) return false;
  // Positions start null so that Clear can run after a failure halfway; the entry that failed is
  // already in the table and is freed with the others.
  m_entries.assign(present.size(), nullptr);
  for (size_t i = 0; i < present.size(); ++i) {
    if (!present[i]) continue;
    m_entries[i] = KR_NEW(krMEMCAT_DEFAULT, proAnimationEntry);
    if (!m_entries[i] || !m_entries[i]->Serialize(stream)) {
      Clear();
      return false;
    }
  }
  return true;
}

const proAnimationEntry* proAnimation::GetEntry(i32 index) const {
  if (index < 0 || static_cast<u32>(index) >= m_entries.size()) return nullptr;
  return m_entries[static_cast<size_t>(index)];
}
