// Animated actors made from a scene file and a motion file, as the scene
// view of a RENDER widget and the scene-graph script functions make them:
// the actor built under the engine's root, its motion loaded and queued on
// channel 0. Those layers register these functions as their scene reader.
#pragma once

#include <memory>
#include <vector>

#include "Core/krStringBasic.h"
#include "Core/krTypes.h"
#include "Motion/motPlaylist.h"

class sgGraphEngine;
class sgNode;
struct sgBuildOptions;

class sgActorLoader {
 public:
  // The motion of that file, from the engine's motion bank under the key
  // (by default its upper-cased file name), loaded from the upper-cased path
  // on first use.
  // A file that cannot be read gives a motion without tracks (reported by
  // the motion); an empty name gives none.
  static motActorMotionPtr LoadMotion(const krString& motionFile, const krString& key = krString());
  // A new actor of the scene file under the engine's root with the motion
  // queued on channel 0 (wrap mode 1 when looping); the motion is returned
  // in `motion` when asked for.
  static sgNode* Build(sgGraphEngine* engine, const krString& sceneFile, const krString& motionFile,
                       const sgBuildOptions* options, bool loop, motActorMotionPtr* motion);

  // The scene view's reader: every light gets its own light object and
  // skinned meshes their own geometry, since the view's scene is private.
  static sgNode* BuildViewActor(sgGraphEngine* engine, const krString& sceneFile, const krString& motionFile,
                                bool loop);
  // Sets an actor's time (milliseconds) and applies its motion; other nodes
  // are left alone.
  static void SetActorTime(sgNode* actor, f32 time);
  // The script functions' builder: default build options, the motion kept.
  static sgNode* BuildScriptActor(sgGraphEngine* engine, const krString& sceneFile, const krString& motionFile,
                                  std::vector<std::shared_ptr<void>>& keptMotions);
};
