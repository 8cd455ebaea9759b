// The crowd sprite database of "crowd.bboard": for every motion (one model
// in one animation), per camera elevation and direction around the model,
// the frames of the animation, each a rectangle of a texture page with the
// sprite's extent around the model's anchor; and the names of the pages.
#pragma once

#include <memory>
#include <vector>

#include "Core/krMemSTL.h"
#include "Core/krStringBasic.h"
#include "Core/krTypes.h"
#include "Math/kmMatrix4.h"

class krStreamIO;

// One frame of a motion, seen from one elevation and direction.
struct crwFrame {
  f32 m_phaseKey = -1.f;
  f32 m_leftU = 0.f;
  f32 m_topV = 0.f;
  f32 m_rightU = 0.f;
  f32 m_bottomV = 0.f;
  i32 m_page = -1;
  f32 m_spare[2] = {1.f, 1.f};
  // Extent from the anchor at scale 1: along the camera's right axis, then
  // along its up axis.
  f32 m_left = 0.f;
  f32 m_right = 0.f;
  f32 m_top = 0.f;
  f32 m_bottom = 0.f;

  bool Serialize(krStreamIO& stream);
};

struct crwAzimuthEntry {
  f32 m_key = 0.f;
  std::vector<crwFrame> m_frames;
};

struct crwElevationEntry {
  f32 m_key = 0.f;
  std::vector<crwAzimuthEntry> m_azimuths;
};

// What a user of the crowd renderer queues for one object and frame.
struct crwRenderEntry {
  krString m_firstName;
  krString m_secondName;
  f32 m_elevation = 0.f;  // written by the renderer: 0 level, 1 straight above
  f32 m_azimuth = 0.f;    // written by the renderer: 0 to below 1 around the object
  f32 m_phase = 0.f;      // set by the user
  crwFrame m_frameRecord;
  const crwFrame* m_pFrame = nullptr;  // written by the renderer
  f32 m_offset[3] = {0.f, 0.f, 0.f};   // written by the renderer
  i32 m_motion = 0;                    // set by the user (FindMotion)
  kmMatrix4 m_world;                   // set by the user; its second row's length is the scale
};

class crwMotionContainer {
 public:
  static constexpr u32 kVersion = 102;

  bool Serialize(krStreamIO& stream);
  // The frame nearest the entry's elevation, azimuth and phase, in that
  // order; null when a level has no entries.
  const crwFrame* FindFrame(const crwRenderEntry& entry) const;
  // Whether each level's keys ascend (the nearest-key scan relies on it).
  bool KeysAscend() const;

  krString m_firstName;
  krString m_secondName;
  f32 m_offset[3] = {0.f, 0.f, 0.f};
  i32 m_index = 0;
  std::vector<crwElevationEntry> m_views;
};

// The nearest key of a list: the scan steps on while the distance shrinks
// strictly and stops at the first element that is no nearer, so ties keep
// the earlier element. Null for an empty list.
template <class List, class Key>
const typename List::value_type* crwNearestKey(const List& list, f32 value, Key key) {
  if (list.empty()) return nullptr;
  const typename List::value_type* best = &list.front();
  f32 bestDistance = key(*best) > value ? key(*best) - value : value - key(*best);
  for (std::size_t i = 1; i < list.size(); ++i) {
    const f32 k = key(list[i]);
    const f32 distance = k > value ? k - value : value - k;
    if (!(distance < bestDistance)) break;
    best = &list[i];
    bestDistance = distance;
  }
  return best;
}

class crwPageContent {
 public:
  using MotionPtr = std::shared_ptr<crwMotionContainer>;

  // Reads the whole database (the stream in reading mode) or writes it. A
  // read that finds a count past the end of the stream or a truncated
  // record is refused with a log line and leaves the database empty; name
  // is the file named in the messages.
  bool Serialize(krStreamIO& stream, const char* name = "crowd.bboard");

  // The key of a model's motion: the two resolved paths joined, lower-cased.
  const krString& MakeKey(const char* scenePath, const char* motionPath);
  // The motion's index, or -1 (also when a path is missing).
  i32 FindMotion(const char* scenePath, const char* motionPath);
  // Fills the entry's offset and frame; an index outside the motions
  // leaves it without a frame.
  void FindFrame(crwRenderEntry& entry) const;

  // Adds a motion under a name (the writer's side, for tools and tests).
  crwMotionContainer& AddMotion(const char* name);
  void AddPage(const char* name) { m_pages.push_back(krString(name)); }

  u32 GetMotionCount() const { return static_cast<u32>(m_motions.size()); }
  const crwMotionContainer* GetMotion(u32 i) const { return i < m_motions.size() ? m_motions[i].get() : nullptr; }
  const std::vector<krString>& GetPages() const { return m_pages; }
  void Clear();

 private:
  bool Read(krStreamIO& stream, const char* name);
  bool Write(krStreamIO& stream);

  krString m_key;
  krHashMap<krString, MotionPtr, krStringHashNoCase, krStringEqualNoCase> m_map;
  std::vector<MotionPtr> m_motions;
  std::vector<krString> m_names;  // each motion's name, in the motions' order
  std::vector<krString> m_pages;
};
