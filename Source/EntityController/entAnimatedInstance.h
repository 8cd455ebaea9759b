// The animation one animated entity plays: the named animation chosen last,
// its motion queued on the entity's actor, and the sounds bound to its
// frames, each played once per pass of the motion.
#pragma once

#include "Core/krMemSTL.h"
#include "Core/krTypes.h"
#include "Math/kmPnt3.h"
#include "PrototypeController/proFrameSource.h"

class proPrototype;
class sgActor;
class sgGraphic;
struct proAnimationEntry;

class entAnimatedInstance : public proFrameSource {
 public:
  // The first frames after the current one within which a sound event still
  // sounds.
  static constexpr i32 kSoundWindow = 5;
  static constexpr f32 kFramesPerSecond = 30.f;

  entAnimatedInstance(sgGraphic* node, const proPrototype* prototype) : m_pNode(node), m_pPrototype(prototype) {}
  virtual ~entAnimatedInstance() = default;
  entAnimatedInstance(const entAnimatedInstance&) = delete;
  entAnimatedInstance& operator=(const entAnimatedInstance&) = delete;

  // Starts the animation of the index unless it is the current one.
  void SetAnimation(i32 index, bool loop);
  // One frame; 1 when the instance advanced, else 0.
  u32 Advance();
  // The sound events of the current entry at frame x, played at the
  // position; the flags clear when x has wrapped below the last frame seen.
  void PlayFrameSounds(f32 frame, const kmPnt3<float>& position);
  f32 GetCurrentFrame() const override;
  void FreezeOnLastFrame();
  void ClearActorHiddenFlag();

  i32 GetCurrentIndex() const { return m_currentIndex; }
  bool IsPlaying() const { return m_bPlaying != 0; }
  const proAnimationEntry* GetCurrentEntry() const { return m_pCurrentEntry; }
  bool IsFrozen() const { return m_bFrozen != 0; }
  void SetFrozen(bool flag) { m_bFrozen = flag ? 1 : 0; }
  f32 GetSoundFrame() const { return m_soundFrame; }
  sgGraphic* GetNode() const { return m_pNode; }

 private:
  sgActor* GetActor() const;

  // None selected: no index a table can give.
  i32 m_currentIndex = -1;
  sgGraphic* m_pNode = nullptr;
  const proPrototype* m_pPrototype = nullptr;
  u8 m_bPlaying = 0;
  const proAnimationEntry* m_pCurrentEntry = nullptr;
  f32 m_soundFrame = 0.f;
  krVector<u8> m_soundPlayed;
  u8 m_bFrozen = 0;
};
