// One loaded animation of an actor: the controllers built from a motion
// file, the frames they cover, the motion's clock, the names of the nodes it
// animates and the sequence tracks (link constraints, named handlers) that
// fire while it plays. Shared through shared pointers.
#pragma once

#include <memory>
#include <vector>

#include "Core/krStringBasic.h"
#include "Motion/motController.h"

class motSeqManager;
class motSequence;

class motActorMotion {
 public:
  static constexpr f32 kFloatMax = 3.4028235e38f;
  static constexpr const char* kRootName = "ROOT";

  motActorMotion();
  virtual ~motActorMotion();
  motActorMotion(const motActorMotion&) = delete;
  motActorMotion& operator=(const motActorMotion&) = delete;

  // Reads the motion file and builds the controllers (transforms first, then
  // kinds 1 to 7), the frame range, and, when a sequence manager is set, the
  // node names and sequence tracks. False, the motion unchanged, when the
  // file does not open or is refused.
  bool Load(const krString& path);

  u32 GetControllerCount() const { return static_cast<u32>(m_controllers.size()); }
  // The none controller for an index at or past the count.
  const motControllerPtr& GetController(u32 index) const {
    return index < m_controllers.size() ? m_controllers[index] : m_none;
  }
  u32 GetNodeNameCount() const { return static_cast<u32>(m_nodeNames.size()); }
  const krString& GetNodeName(u32 index) const { return m_nodeNames[index]; }
  const krString& GetTitle() const { return m_title; }
  motSequence* GetSequence() const { return m_pSequence; }

  f32 GetStartFrame() const { return m_startFrame; }
  // The end frame - 1, or the start frame when that is greater.
  f32 GetLastFrame() const { return m_startFrame > m_endFrame - 1.f ? m_startFrame : m_endFrame - 1.f; }
  f32 GetEndFrame() const { return m_endFrame; }
  // Milliseconds.
  f32 GetDuration() const { return m_endFrame / m_framesPerSecond * 1000.f; }
  f32 GetLastFrameTime() const { return GetLastFrame() / m_framesPerSecond * 1000.f; }
  f32 GetCurrentFrame() const { return m_currentFrame; }
  f32 GetFramesPerSecond() const { return m_framesPerSecond; }
  void SetFramesPerSecond(f32 fps) { m_framesPerSecond = fps; }

  // The frame, here and in every controller.
  void SetFrame(f32 frame);
  // Milliseconds to frames, then SetFrame.
  void SetTime(f32 milliseconds);
  // Every controller evaluates at its frame, blend sources first.
  void Update();
  void SetWrapMode(i32 mode);
  // Hands the sequence keys from `from` to `to` (milliseconds, inclusive) to
  // their handlers, for the target.
  void PlaySequences(void* target, f32 from, f32 to);
  void ClearBlends();
  // Each controller takes the other motion's controller of the same kind and
  // name (without regard to case) as a blend source at the other motion's
  // frame for the time, with the weight.
  void BlendFrom(const motActorMotion& other, f32 milliseconds, f32 weight);
  bool HasRootMotion() const { return m_rootMotion != 0; }
  void SetRootMotion(bool flag) { m_rootMotion = flag ? 1 : 0; }

  static void SetSequenceManager(motSeqManager* manager);
  static motSeqManager* GetSequenceManager();

 private:
  void Release();
  const motControllerPtr& FindPartner(i32 kind, const krString& name) const;

  motControllerPtr m_none;
  std::vector<motControllerPtr> m_controllers;
  motSequence* m_pSequence = nullptr;
  std::vector<krString> m_nodeNames;
  f32 m_startFrame = 0.f;
  f32 m_endFrame = 0.f;
  f32 m_currentFrame = 0.f;
  f32 m_framesPerSecond = 30.f;
  u8 m_rootMotion = 0;
  krString m_title;
};

typedef std::shared_ptr<motActorMotion> motActorMotionPtr;
