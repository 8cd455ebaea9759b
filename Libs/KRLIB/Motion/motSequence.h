// Sequences: time-stamped keys of a motion that are not interpolated but
// delivered, when the motion's time passes them, to the handler named in the
// motion file. The sequence manager holds the handlers by name; a motion
// keeps one track per handler entry in its sequence and plays time ranges
// of it.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "Core/krStringBasic.h"
#include "Core/krTypes.h"

class motSeqTrack;

// Key kinds.
enum : i32 {
  motSEQKEY_LINK_CONSTRAINT = 1,
};

class motSeqKey {
 public:
  explicit motSeqKey(i32 kind) : m_kind(kind) {}
  virtual ~motSeqKey() = default;
  motSeqKey(const motSeqKey&) = delete;
  motSeqKey& operator=(const motSeqKey&) = delete;

  i32 GetKind() const { return m_kind; }
  f32 GetTime() const { return m_time; }
  void SetTime(f32 time) { m_time = time; }

 private:
  [[maybe_unused]] u32 m_reserved = 0;
  i32 m_kind;
  f32 m_time = 0.f;  // motion frames
};

typedef std::vector<motSeqKey*> motSeqKeyList;

// One kind of event. The manager owns its handlers.
class motSeqHandler {
 public:
  explicit motSeqHandler(const char* name) : m_name(name) {}
  virtual ~motSeqHandler() = default;
  motSeqHandler(const motSeqHandler&) = delete;
  motSeqHandler& operator=(const motSeqHandler&) = delete;

  // A key made from the data of one record entry (the manager sets its time).
  virtual motSeqKey* CreateKey(const void* data) = 0;
  // A new track that delivers to this handler.
  virtual motSeqTrack* CreateTrack();
  // Acts on the target (the actor whose motion plays) for the keys of one
  // time range, in time order.
  virtual void ApplyKeys(void* target, const motSeqKeyList& keys) = 0;
  virtual const krString& GetName() const { return m_name; }

  bool IsEnabled() const { return m_enabled != 0; }
  void SetEnabled(bool flag) { m_enabled = flag ? 1 : 0; }

 private:
  krString m_name;
  u8 m_enabled = 1;
};

class motSeqTrack {
 public:
  explicit motSeqTrack(motSeqHandler* handler) : m_pHandler(handler) {}
  // Deletes every key.
  virtual ~motSeqTrack();
  motSeqTrack(const motSeqTrack&) = delete;
  motSeqTrack& operator=(const motSeqTrack&) = delete;

  // Takes the key, after every key of equal or smaller time; answers the key
  // count. A key whose time is no number is refused (deleted, logged), since
  // it has no place in time order.
  virtual u32 AddKey(motSeqKey* key);
  // The keys from `from` to `to`, both ends included, to the handler (when
  // there are some and a handler exists).
  virtual void CollectRange(void* target, f32 from, f32 to);

  u32 GetKeyCount() const { return m_keyCount; }
  const motSeqKeyList& GetResult() const { return m_result; }
  motSeqHandler* GetHandler() const { return m_pHandler; }

 private:
  std::multimap<f32, motSeqKey*> m_keys;
  u32 m_keyCount = 0;
  motSeqKeyList m_result;
  motSeqHandler* m_pHandler;
};

class motSequence {
 public:
  motSequence() = default;
  virtual ~motSequence();
  motSequence(const motSequence&) = delete;
  motSequence& operator=(const motSequence&) = delete;

  // The sequence owns the track.
  void AddTrack(motSeqTrack* track);
  // Each track collects the range (frames, inclusive) for the target.
  void Play(void* target, f32 from, f32 to);
  u32 GetTrackCount() const { return static_cast<u32>(m_tracks.size()); }
  motSeqTrack* GetTrack(u32 index) const { return index < m_tracks.size() ? m_tracks[index] : nullptr; }

 private:
  std::vector<motSeqTrack*> m_tracks;
};

class motSeqManager {
 public:
  static constexpr const char* kLinkConstraintName = "LinkConstraint";

  motSeqManager() = default;
  // Deletes every handler in order.
  virtual ~motSeqManager();
  motSeqManager(const motSeqManager&) = delete;
  motSeqManager& operator=(const motSeqManager&) = delete;

  // A new track of the first handler of that name (without regard to case);
  // null when none has it.
  virtual motSeqTrack* CreateTrack(const krString& name);
  // A key of the first handler of that name, at the time; null when none.
  virtual motSeqKey* CreateKey(const krString& name, f32 time, const void* data);

  // The manager owns the handler. The last one named "LinkConstraint" is
  // the one the switches below act on.
  void AddHandler(motSeqHandler* handler);
  void EnableLinkConstraint();
  void DisableLinkConstraint();
  motSeqHandler* GetLinkConstraintHandler() const { return m_pLinkConstraint; }

 private:
  motSeqHandler* FindHandler(const krString& name) const;

  std::vector<motSeqHandler*> m_handlers;
  motSeqHandler* m_pLinkConstraint = nullptr;
};
