// Playlists: a queue of motions (a layer of entries) played one after the
// other along a local time, cross-fading from the motion that ends or is
// stopped into the next one. Each frame's pose is up to four weighted
// motions in the mixer, which applying sets on the base motion as its time
// and blend sources. Times are milliseconds.
#pragma once

#include <array>
#include <list>
#include <memory>

#include "Motion/motActorMotion.h"
#include "Motion/motKeyTrack.h"

struct motPlaylistEntry {
  motActorMotionPtr motion;
  f32 blendIn = 0.f;                 // length of the cross-fade into this entry
  i32 wrapMode = motWRAP_PING_PONG;  // the key tracks' modes: 1 loops, 0 holds the last pose once, 3 and 4 play
                                     // backwards, others forwards once
  f32 reserved = 0.f;
};

class motLayer {
 public:
  typedef std::list<motPlaylistEntry>::iterator Node;

  motLayer() : m_current(m_entries.end()) {}
  virtual ~motLayer() = default;
  motLayer(const motLayer&) = delete;
  motLayer& operator=(const motLayer&) = delete;

  // Appends a copy; the first entry becomes current when there is none.
  void Enqueue(const motPlaylistEntry& entry);
  void Clear();
  // Deletes the entry without touching the current node.
  void Remove(Node node) { m_entries.erase(node); }
  u32 GetCount() const { return static_cast<u32>(m_entries.size()); }
  Node GetCurrent() { return m_current; }
  void SetCurrent(Node node) { m_current = node; }
  bool IsEntry(Node node) { return node != m_entries.end(); }
  Node None() { return m_entries.end(); }
  Node First() { return m_entries.begin(); }
  Node Last() { return std::prev(m_entries.end()); }
  // The following entry, or none after the last.
  Node After(Node node) { return node == m_entries.end() ? node : std::next(node); }

 private:
  std::list<motPlaylistEntry> m_entries;
  Node m_current;
};

struct motMixerSlot {
  f32 weight = 0.f;
  f32 time = 0.f;
  motActorMotionPtr motion;
};

class motMixer {
 public:
  static constexpr i32 kSlotCount = 4;

  motMixer() = default;
  virtual ~motMixer() = default;

  // Clears the base motion's blends and empties every slot.
  void Reset();
  // The first free slot (null when all four are used); CommitSlot counts it.
  motMixerSlot* NextSlot() { return m_count < kSlotCount ? &m_slots[size_t(m_count)] : nullptr; }
  void CommitSlot() { ++m_count; }
  // The base motion (slot 0) at its time, blending from the others.
  void Apply();
  const motActorMotionPtr& GetBaseMotion() const { return m_slots[0].motion; }
  i32 GetSlotCount() const { return m_count; }
  const motMixerSlot& GetSlot(i32 index) const { return m_slots[size_t(index)]; }

 private:
  motActorMotionPtr m_empty;
  std::array<motMixerSlot, kSlotCount> m_slots;
  i32 m_count = 0;
};

class motPlaylist {
 public:
  static constexpr i32 kLayerCount = 2;
  static constexpr i32 kLoopQueue = 1;

  explicit motPlaylist(f32 time);
  virtual ~motPlaylist();
  motPlaylist(const motPlaylist&) = delete;
  motPlaylist& operator=(const motPlaylist&) = delete;

  void SetLoopMode(i32 mode) { m_loopMode = mode; }
  void SetTime(f32 t) { m_time = m_localTime = m_previousLocalTime = t; }
  void Queue(i32 layer, const motPlaylistEntry& entry);
  void Stop(i32 layer, f32 fadeLength);
  // Advances to playlist time t and refills the mixer.
  void Update(f32 t);
  bool IsEmpty() const { return m_layers[0].GetCount() == 0; }
  const motActorMotionPtr& GetCurrentMotion();
  u32 GetNodeNameTotal();
  motLayer& GetLayer(i32 index) { return m_layers[size_t(index)]; }
  motMixer& GetMixer() { return *m_pMixer; }

  f32 GetTime() const { return m_time; }
  f32 GetLocalTime() const { return m_localTime; }
  const motActorMotionPtr& GetFadingMotion() const { return m_fading; }
  f32 GetFadeEndTime() const { return m_fadeEnd; }
  f32 GetFadeLocalTime() const { return m_fadeLocalTime; }

 private:
  static bool ValidLayer(i32 index) { return index >= 0 && index < kLayerCount; }
  void ClearFade();
  void SetFadeOut(const motActorMotionPtr& motion, f32 end, f32 localTime, i32 wrapMode, f32 fadeLength);
  motLayer::Node NextEntry(motLayer& layer, motLayer::Node node);
  motLayer::Node Advance(f32& t);
  void AddToMixer(const motPlaylistEntry& entry, f32 weight);

  std::array<motLayer, kLayerCount> m_layers;
  f32 m_time;
  f32 m_previousLocalTime = 0.f;
  f32 m_localTime = 0.f;
  i32 m_loopMode = 0;
  motMixer* m_pMixer;
  motActorMotionPtr m_fading;
  f32 m_fadeEnd = 0.f;
  f32 m_fadeLength = 0.f;
  f32 m_fadeLocalTime = 0.f;
  i32 m_fadeWrapMode = 0;
  motActorMotionPtr m_empty;
};
