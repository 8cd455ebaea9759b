/*
 * Loads motions, through the engine's bank when there is one, and makes actors that play them.
 * Build is the common path; the view and script variants differ in build options, looping and
 * whether the motion is handed back. Queueing does not pose the actor: SetActorTime does, by
 * setting the time and then applying the motion.
 */
#include "SceneObject/sgActorLoader.h"

#include "Core/krLogChannelManager.h"
#include "Core/krMem.h"
#include "Graph3D/LowLevel/kgEngineDx.h"
#include "Graph3D/LowLevel/motActorMotionBank.h"
#include "Motion/motActorMotion.h"
#include "Motion/motKeyTrack.h"
#include "SceneGraph/sgGraphEngine.h"
#include "SceneObject/sgActor.h"
#include "SceneObject/sgGraphBuilder.h"

motActorMotionPtr sgActorLoader::LoadMotion(const krString& motionFile, const krString& key) {
  krString path = motionFile;
  // Upper-casing comes before the key is derived, so "Walk.mot" and "WALK.MOT" share one bank
  // entry. A key passed in is used as it stands.
  path.ToUpper();
  if (path.IsEmpty()) {
    KR_LOG(krLOG_WARNING, "sgActorLoader: an actor without a motion file");
    return {};
  }
  // The engine's bank shares one motion per file name; without an engine
  // the motion is read for this caller alone.
  if (motActorMotionBank* bank = g_pEngine ? g_pEngine->GetActorBank() : nullptr)
    return bank->FindOrLoad(path, key.IsEmpty() ? motActorMotionBank::KeyOf(path) : key);
  auto motion = std::make_shared<motActorMotion>();
  motion->Load(path);
  return motion;
}

sgNode* sgActorLoader::Build(sgGraphEngine* engine, const krString& sceneFile, const krString& motionFile,
                             const sgBuildOptions* options, bool loop, motActorMotionPtr* motion) {
  if (!engine) return nullptr;
  auto* actor = KR_NEW(krMEMCAT_GRAPH, sgActor, sceneFile, engine, nullptr, options);
  if (!actor) return nullptr;
  // Only a warning: the empty actor still gets its motion and is returned.
  if (actor->GetChildCount() == 0)
    KR_LOG(krLOG_WARNING, "sgActorLoader: the scene <%s> built no node", sceneFile.GetText());
  motActorMotionPtr loaded = LoadMotion(motionFile);
  // A null or trackless motion is ignored by QueueMotion, which leaves the actor without a
  // playlist. The move below must stay after this call, as it empties the local pointer.
  actor->QueueMotion(0, loaded, 0.f, loop ? motWRAP_LOOP : motWRAP_CLAMP, 0.f);
  if (motion) *motion = std::move(loaded);
  return actor;
}

sgNode* sgActorLoader::BuildViewActor(sgGraphEngine* engine, const krString& sceneFile, const krString& motionFile,
                                      bool loop) {
  sgBuildOptions options;
  options.m_uniqueLight = 1;
  options.m_meshSettings.m_uniqueWhenSkinned = 1;
  return Build(engine, sceneFile, motionFile, &options, loop, nullptr);
}

void sgActorLoader::SetActorTime(sgNode* actor, f32 time) {
  // The exact type test is what makes the static_cast valid; null is let through quietly as well.
  if (!actor || actor->GetTypeId() != sgTYPE_ACTOR) return;
  auto* a = static_cast<sgActor*>(actor);
  a->SetTime(time);
  a->ApplyMotion();
}

sgNode* sgActorLoader::BuildScriptActor(sgGraphEngine* engine, const krString& sceneFile, const krString& motionFile,
                                        std::vector<std::shared_ptr<void>>& keptMotions) {
  // Stays empty when Build gives up early, so nothing is kept then. The caller's list holds a
  // share of the motion, which keeps it alive for as long as the list does.
  motActorMotionPtr motion;
  sgNode* actor = Build(engine, sceneFile, motionFile, nullptr, false, &motion);
  // The bank keeps a file that did not load as an empty motion: only a
  // motion that loaded is kept for the script.
  if (motion && motion->GetControllerCount() > 0) keptMotions.push_back(motion);
  return actor;
}
