// The scene node of one animated object built from a scene file: it owns the
// built node tree, indexes it by name, binds the tracks of a motion to the
// nodes of the same names, plays motions through a playlist, fires the
// motion's sequence events (link constraints among them) and handles root
// motion, whose horizontal part it removes from the root node.
#pragma once

#include <vector>

#include "Motion/motPlaylist.h"
#include "SceneGraph/sgAction.h"
#include "SceneGraph/sgGraphic.h"

class sgGraphEngine;
struct sgBuildOptions;

// A node the link constraints can move, or move things under, by name.
struct sgActorAttachment {
  sgNode* node = nullptr;
  krString name;
};

class sgActor : public sgGraphic {
 public:
  sgActor();
  // Builds the scene file's nodes under a new actor named after the file,
  // attached to the parent (the engine's root when null).
  sgActor(const krString& sceneFile, sgGraphEngine* engine, sgNode* parent, const sgBuildOptions* options);
  ~sgActor() override;

  i32 GetTypeId() const override { return sgTYPE_ACTOR; }
  void GetClassName(krString* out) const override { out->Assign("sgActor"); }
  bool IsKindOf(i32 typeId) const override { return typeId == sgTYPE_ACTOR || sgGraphic::IsKindOf(typeId); }
  // Releases the track of every indexed node but the actor.
  void ReleaseTrack() override;
  void Animate() override { ApplyMotion(); }

  // Builds a further scene file into the actor and refreshes its index,
  // bones, bounds and root node.
  void Rebuild(const krString& sceneFile, sgGraphEngine* engine, sgNode* parent, const sgBuildOptions* options);
  void SetMotion(const motActorMotionPtr& motion);
  void SetTime(f32 milliseconds);
  void Advance(f32 milliseconds);
  // An empty motion, or one without controllers, is ignored.
  void QueueMotion(i32 channel, const motActorMotionPtr& motion, f32 blendIn, i32 wrapMode, f32 reserved);
  void StopMotion(i32 channel, f32 delay);
  void SetPlaylistMode(i32 mode);
  motPlaylist* GetPlaylist() const { return m_pPlaylist; }
  const motActorMotionPtr& GetCurrentMotion();
  const motActorMotionPtr& GetBoundMotion() const { return m_motion; }
  void SetDefaultMotion(const motActorMotionPtr& motion) { m_defaultMotion = motion; }

  void ApplyMotion();
  void ApplyTracks();
  void FireSequenceEvents(f32 from, f32 to);

  void AddAttachment(sgNode* node, const krString& name) { m_attachments.push_back({node, name}); }
  u32 GetAttachmentCount() const { return static_cast<u32>(m_attachments.size()); }
  const sgActorAttachment& GetAttachment(u32 index) const { return m_attachments[index]; }

  sgNode* GetRootNode() const { return m_pRootNode; }
  sgNode* FindIndexedNode(const krString& name) const;
  const kmMatrix4& GetRootMatrix() const { return m_rootMatrix; }
  void SetSequenceEvents(bool flag) { m_sequenceEvents = flag ? 1 : 0; }
  void SetLinkConstraints(bool flag) { m_linkConstraints = flag ? 1 : 0; }

  // The actor whose sequence events are being fired.
  static sgActor* GetCurrentActor();

 private:
  void Build(const krString& sceneFile, sgGraphEngine* engine, sgNode* parent, const sgBuildOptions* options);
  void BindBones();
  void ComputeBounds();
  void FindRootNode();
  void FireRange(const motActorMotionPtr& motion, f32 from, f32 to);
  template <class F>
  void ForEachIndexed(F&& f) const {
    m_index.ForEach([&f](const krString&, sgNode* node) { f(node); });
  }

  u8 m_rootMotion = 0;
  [[maybe_unused]] u8 m_reserved = 0;
  u8 m_sequenceEvents = 1;
  u8 m_linkConstraints = 1;
  sgNode* m_pRootNode = nullptr;
  kmMatrix4 m_rootRest;
  kmMatrix4 m_rootMatrix;
  motActorMotionPtr m_motion;
  motActorMotionPtr m_defaultMotion;
  motControllerPtr m_rootController;
  sgNameIndex m_index{100};
  f32 m_time = 0.f;
  f32 m_previousTime = 0.f;
  motPlaylist* m_pPlaylist = nullptr;
  std::vector<sgActorAttachment> m_attachments;
  motActorMotionPtr m_empty;
};
