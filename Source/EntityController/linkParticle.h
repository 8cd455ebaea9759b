// The particle effects of the game world (chimney smoke, demolition dust,
// buildings' own effects): each entry is one particle-system node loaded
// from a file, optionally owned by an entity. The manager advances them every
// frame and deletes those whose life is over or that were queued.
#pragma once

#include <list>
#include <memory>
#include <vector>

#include "Core/krProcessInstance.h"
#include "Core/krTypes.h"
#include "Math/kmPnt3.h"

class entBase;
class sgGravity;
class sgNode;
class sgParticle;

class linkParticleEntry {
 public:
  // Life that never ends.
  static constexpr f32 kEndless = -1.f;
  static constexpr f32 kGravityTurn = 3.1415927f;

  linkParticleEntry() = default;
  // The owner's link is cleared; the system leaves its parent and goes.
  ~linkParticleEntry();
  linkParticleEntry(const linkParticleEntry&) = delete;
  linkParticleEntry& operator=(const linkParticleEntry&) = delete;

  // Loads the effect ("*.sspray" or "*.pcloud", any case) found in the
  // virtual file table, with its "gravity_<title>.gravity" when there is
  // one, at the position, started and shown; life in milliseconds (-1: no
  // end). A missing file or another format logs and leaves the entry
  // without system: it draws nothing and, with its elapsed time 0 and an
  // endless life, stays until it is queued.
  bool Start(const char* fileName, const kmPnt3<float>& position, f32 life);
  // Advances the system; an entry whose life is over queues itself.
  void Update(u32 milliseconds);
  void SetPosition(const kmPnt3<float>& position);
  void Show();
  void Hide();

  sgParticle* GetSystem() const { return m_pSystem; }
  f32 GetElapsed() const { return m_elapsed; }
  f32 GetLife() const { return m_life; }
  bool IsKept() const { return m_bKeep != 0; }
  void SetKept(bool keep) { m_bKeep = keep ? 1 : 0; }
  entBase* GetOwner() const { return m_pOwner; }
  // The entity whose particle link names this entry.
  void SetOwner(entBase* owner) { m_pOwner = owner; }

 private:
  sgParticle* m_pSystem = nullptr;  // owned
  f32 m_elapsed = 0.f;
  f32 m_life = kEndless;
  u8 m_bKeep = 0;
  entBase* m_pOwner = nullptr;
};

class linkParticle : public krProcessInstance<linkParticle> {
 public:
  static constexpr const char* kDefaultGravity = "default.gravity";

  linkParticle() : krProcessInstance(this) {}
  virtual ~linkParticle();
  linkParticle(const linkParticle&) = delete;
  linkParticle& operator=(const linkParticle&) = delete;

  // A new entry without system, owner or keep flag, in the live list.
  linkParticleEntry* AddEntry();
  // The entry goes at the end of the next update (queuing it twice is fine).
  void QueueRemove(linkParticleEntry* entry);
  // Every live entry advances; then every queued entry still live is deleted
  // once and the queue empties. A queued entry no longer live is dropped
  // untouched.
  void Update(u32 milliseconds);
  // The gravity of the world ("default.gravity" when it exists).
  void LoadDefaultGravity();
  // Every entry deleted without touching its owner's link field.
  void Reset();

  const std::list<std::unique_ptr<linkParticleEntry>>& GetEntries() const { return m_live; }
  const std::vector<linkParticleEntry*>& GetPending() const { return m_pending; }
  sgGravity* GetDefaultGravity() const { return m_pGravity; }

  // The scene root effects hang under (the sector registry's).
  static sgNode* SceneRoot();

 private:
  std::vector<linkParticleEntry*> m_pending;
  std::list<std::unique_ptr<linkParticleEntry>> m_live;
  sgGravity* m_pGravity = nullptr;  // owned
};
