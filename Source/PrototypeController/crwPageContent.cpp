/*
 * Holds a table of motions and moves it to or from a stream, each motion being a tree of
 * elevations, azimuths and frames. A lookup takes two steps: a scene path and motion path give an
 * index, then that index and the entry's view keys give a frame. The name map, the motion list and
 * the name list are filled together, and a motion's index is its position in the lists. The frames
 * handed out point into the motions' own vectors, so they do not outlast a clear or a reload.
 */
#include "PrototypeController/crwPageContent.h"

#include "Core/krLogChannelManager.h"
#include "Core/krStreamIO.h"

namespace {

constexpr u32 kFrameVersion = 101;
// The sum of what crwFrame::Serialize moves: 4 for the version, 20 for the phase and the four U/V
// values, 4 for the page, 8 spare and 16 for the last four fields.
constexpr u32 kFrameBytes = 52;
// The least bytes of each counted element: an elevation or azimuth entry
// (key and count), a motion record (its name, version, two names, the
// elevation count and the offset), a page name.
constexpr u32 kLevelBytes = 8;
constexpr u32 kMotionBytes = 4 + 4 + 4 + 4 + 4 + 12;
constexpr u32 kPageBytes = 4;

bool IsReading(krStreamIO& stream) { return stream.GetSerializeMode() == krSERIALIZE_LOAD; }

// A list's u32 count, checked against what the stream still holds when
// reading (each element at least elementBytes); the list is then sized.
template <class T>
bool SerializeCount(krStreamIO& stream, std::vector<T>& list, u32 elementBytes) {
  u32 count = static_cast<u32>(list.size());
  if (!krStreamMove(&stream, &count, 4)) return false;
  if (!IsReading(stream)) return true;
  // Checked before the resize, so a corrupt count fails here instead of asking for a huge
  // allocation. For example, 10 frames need at least 520 bytes left.
  if (!krStreamFits(&stream, count, elementBytes)) return false;
  list.clear();
  list.resize(count);
  return true;
}

// Equal neighbours pass, and so does a list of none or one.
bool Ascend(const std::vector<f32>& keys) {
  for (std::size_t i = 1; i < keys.size(); ++i)
    if (keys[i] < keys[i - 1]) return false;
  return true;
}

}  // namespace

// The order of the chain is the file layout, for both reading and writing. The U/V values go left,
// top, right, bottom, but the last four go left, right, top, bottom, so the two groups must not be
// made alike.
bool crwFrame::Serialize(krStreamIO& stream) {
  u32 version = kFrameVersion;
  return krStreamMove(&stream, &version, 4) && krStreamMove(&stream, &m_phaseKey, 4) &&
         krStreamMove(&stream, &m_leftU, 4) && krStreamMove(&stream, &m_topV, 4) &&
         krStreamMove(&stream, &m_rightU, 4) && krStreamMove(&stream, &m_bottomV, 4) &&
         krStreamMove(&stream, &m_page, 4) && krStreamMove(&stream, m_spare, 8) && krStreamMove(&stream, &m_left, 4) &&
         krStreamMove(&stream, &m_right, 4) && krStreamMove(&stream, &m_top, 4) && krStreamMove(&stream, &m_bottom, 4);
}

// Each count comes just before its elements, and each level's key before the count of its
// children. A failure while reading leaves the container partly filled; Read then drops it without
// adding it to the lists.
bool crwMotionContainer::Serialize(krStreamIO& stream) {
  u32 version = kVersion;
  if (!krStreamMove(&stream, &version, 4) || !m_firstName.Serialize(stream) || !m_secondName.Serialize(stream))
    return false;
  if (!SerializeCount(stream, m_views, kLevelBytes)) return false;
  for (crwElevationEntry& elevation : m_views) {
    if (!krStreamMove(&stream, &elevation.m_key, 4) || !SerializeCount(stream, elevation.m_azimuths, kLevelBytes))
      return false;
    for (crwAzimuthEntry& azimuth : elevation.m_azimuths) {
      if (!krStreamMove(&stream, &azimuth.m_key, 4) || !SerializeCount(stream, azimuth.m_frames, kFrameBytes))
        return false;
      for (crwFrame& frame : azimuth.m_frames)
        if (!frame.Serialize(stream)) return false;
    }
  }
  return krStreamMove(&stream, m_offset, 12);
}

// Keys are compared only among siblings: phases within one azimuth, azimuths within one elevation.
// They may therefore start again from a low value under the next parent.
bool crwMotionContainer::KeysAscend() const {
  std::vector<f32> elevations;
  for (const crwElevationEntry& elevation : m_views) {
    elevations.push_back(elevation.m_key);
    std::vector<f32> azimuths;
    for (const crwAzimuthEntry& azimuth : elevation.m_azimuths) {
      azimuths.push_back(azimuth.m_key);
      std::vector<f32> phases;
      for (const crwFrame& frame : azimuth.m_frames) phases.push_back(frame.m_phaseKey);
      if (!Ascend(phases)) return false;
    }
    if (!Ascend(azimuths)) return false;
  }
  return Ascend(elevations);
}

// Each level is settled before the next is looked at, so the result is the nearest phase within
// the nearest azimuth of the nearest elevation, not the closest frame overall. A level that yields
// nothing ends the search with null.
const crwFrame* crwMotionContainer::FindFrame(const crwRenderEntry& entry) const {
  const crwElevationEntry* elevation =
      crwNearestKey(m_views, entry.m_elevation, [](const crwElevationEntry& e) { return e.m_key; });
  if (!elevation) return nullptr;
  const crwAzimuthEntry* azimuth =
      crwNearestKey(elevation->m_azimuths, entry.m_azimuth, [](const crwAzimuthEntry& a) { return a.m_key; });
  if (!azimuth) return nullptr;
  return crwNearestKey(azimuth->m_frames, entry.m_phase, [](const crwFrame& f) { return f.m_phaseKey; });
}

void crwPageContent::Clear() {
  m_map.clear();
  m_motions.clear();
  m_names.clear();
  m_pages.clear();
}

// A name already present is taken over by the new motion, while the old one keeps its place so
// that indices already given out stay valid. Adding "Walk" then "walk" gives indices 0 and 1, and
// the name now finds 1. The returned reference survives later additions, since the lists hold
// pointers.
crwMotionContainer& crwPageContent::AddMotion(const char* name) {
  auto motion = std::make_shared<crwMotionContainer>();
  krString key(name);
  key.ToLower();
  m_map[key] = motion;
  motion->m_index = static_cast<i32>(m_motions.size());
  m_motions.push_back(motion);
  m_names.push_back(key);
  return *motion;
}

// Reading replaces the whole content, and a failed read leaves it empty rather than half loaded.
// The name serves only the log messages.
bool crwPageContent::Serialize(krStreamIO& stream, const char* name) {
  if (!IsReading(stream)) return Write(stream);
  Clear();
  if (Read(stream, name)) return true;
  Clear();
  return false;
}

bool crwPageContent::Read(krStreamIO& stream, const char* name) {
  u32 count = 0;
  if (!krStreamMove(&stream, &count, 4) || !krStreamFits(&stream, count, kMotionBytes)) {
    KR_LOG(krLOG_FILE, "%s : motion count %u exceeds the file", name, count);
    return false;
  }
  for (u32 i = 0; i < count; ++i) {
    krString motionName;
    auto motion = std::make_shared<crwMotionContainer>();
    if (!motionName.Serialize(stream) || !motion->Serialize(stream)) {
      KR_LOG(krLOG_FILE, "%s : motion %u of %u is truncated or forged", name, i, count);
      return false;
    }
    // Unordered keys are only reported; the motion is still loaded.
    if (!motion->KeysAscend())
      KR_LOG(krLOG_WARNING_FILE, "%s : the keys of motion <%s> do not ascend; the nearest-key scan stops early", name,
             motionName.GetText());
    // Lower case here matches the keys built by MakeKey; otherwise FindMotion would miss the
    // motion.
    motionName.ToLower();
    m_map[motionName] = motion;
    motion->m_index = static_cast<i32>(m_motions.size());
    m_motions.push_back(motion);
    m_names.push_back(motionName);
  }
  if (!SerializeCount(stream, m_pages, kPageBytes)) {
    KR_LOG(krLOG_FILE, "%s : the page list is truncated or forged", name);
    return false;
  }
  for (krString& page : m_pages)
    if (!page.Serialize(stream)) {
      KR_LOG(krLOG_FILE, "%s : a page name is truncated", name);
      return false;
    }
  return true;
}

bool crwPageContent::Write(krStreamIO& stream) {
  // The motions that their names still find, in file order: a motion whose
  // name a later one took is not written again.
  std::vector<u32> written;
  // Reading the result back can renumber motions: if 0 and 1 share a name, only 1 is written and
  // it comes back as 0.
  for (u32 i = 0; i < m_motions.size(); ++i) {
    auto it = m_map.find(m_names[i]);
    if (it != m_map.end() && it->second == m_motions[i]) written.push_back(i);
  }
  u32 count = static_cast<u32>(written.size());
  if (!krStreamMove(&stream, &count, 4)) return false;
  for (u32 i : written)
    if (!m_names[i].Serialize(stream) || !m_motions[i]->Serialize(stream)) return false;
  if (!SerializeCount(stream, m_pages, kPageBytes)) return false;
  for (krString& page : m_pages)
    if (!page.Serialize(stream)) return false;
  return true;
}

// The two paths are joined as given, with no separator put between them. The result lives in
// m_key, so the next call overwrites it.
const krString& crwPageContent::MakeKey(const char* scenePath, const char* motionPath) {
  m_key = scenePath;
  m_key.AppendText(motionPath);
  m_key.ToLower();
  return m_key;
}

// The -1 for a null path or an unknown name can go straight into an entry, as FindFrame accepts
// it.
i32 crwPageContent::FindMotion(const char* scenePath, const char* motionPath) {
  if (!scenePath || !motionPath) return -1;
  auto it = m_map.find(MakeKey(scenePath, motionPath));
  return it == m_map.end() ? -1 : it->second->m_index;
}

void crwPageContent::FindFrame(crwRenderEntry& entry) const {
  // Cleared first, so that an entry used before does not keep its old frame when the index is out
  // of range. Its offset is left as it was in that case.
  entry.m_pFrame = nullptr;
  if (entry.m_motion < 0 || static_cast<u32>(entry.m_motion) >= m_motions.size()) return;
  const crwMotionContainer& motion = *m_motions[static_cast<u32>(entry.m_motion)];
  // The offset is copied even when the motion then yields no frame.
  for (int i = 0; i < 3; ++i) entry.m_offset[i] = motion.m_offset[i];
  entry.m_pFrame = motion.FindFrame(entry);
}
