// The animated entities of the world: their instances advance once per
// frame while the game clock runs, and the animation names of prototype
// files turn into indices here.
#pragma once

#include "Core/krMemSTL.h"
#include "Core/krProcessInstance.h"
#include "Core/krStringBasic.h"
#include "Core/krTypes.h"
#include "Math/kmPnt3.h"
#include "Motion/motActorMotion.h"

class entAnimatedInstance;
class kmFrustum;

class entAnimationManager : public krProcessInstance<entAnimationManager> {
 public:
  // How a frame sound is played: by name, else by category when the name is
  // empty. The sound module plays them unless another player is set.
  typedef void (*SoundPlayer)(const char* name, i32 category, const kmPnt3<float>& position);

  entAnimationManager();
  virtual ~entAnimationManager() = default;
  entAnimationManager(const entAnimationManager&) = delete;
  entAnimationManager& operator=(const entAnimationManager&) = delete;

  void FillNameTable();
  // The index of an animation name ignoring case, 0 when it is none.
  i32 GetAnimationIndex(const char* name) const;

  void Add(entAnimatedInstance* instance);
  // Takes every occurrence of the instance out of the list.
  void Remove(entAnimatedInstance* instance);
  void Reset() { m_instances.clear(); }
  // Advances the instances in list order unless the game clock is paused.
  void Update();
  u32 GetAdvancedCount() const { return m_advanced; }
  u32 GetCount() const { return static_cast<u32>(m_instances.size()); }

  // The motion of an animation file, shared through the engine's motion
  // bank (an unreadable file gives a motion without tracks).
  motActorMotionPtr FindMotion(const krString& file);

  // The view volume the instances must touch; none: every one does.
  void SetViewVolume(const kmFrustum* volume) { m_pViewVolume = volume; }
  const kmFrustum* GetViewVolume() const { return m_pViewVolume; }
  void SetSoundPlayer(SoundPlayer player) { m_pSoundPlayer = player; }
  void PlaySound(const char* name, i32 category, const kmPnt3<float>& position) const;

 private:
  krVector<entAnimatedInstance*> m_instances;  // not owned
  krHashMap<krString, i32, krStringHashNoCase, krStringEqualNoCase> m_names;
  u32 m_advanced = 0;
  const kmFrustum* m_pViewVolume = nullptr;
  SoundPlayer m_pSoundPlayer = nullptr;
};
