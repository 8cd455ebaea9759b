// The engine's bank of actor motions: every motion file is loaded once and
// shared by the actors, puppets and views that play it, found by a key (the
// upper-cased file name or title of the motion file).
#pragma once

#include "Core/krStringBasic.h"
#include "Graph3D/LowLevel/kgBank.h"
#include "Motion/motActorMotion.h"

class motActorMotionBank : public kgBank<motActorMotion> {
 public:
  motActorMotionBank() : kgBank<motActorMotion>("nActor") {}

  // A new motion read from the file, stored under the key in place of what
  // the key held. A file that cannot be read is reported by the motion and
  // leaves a motion without tracks, stored all the same: the key is not
  // read again.
  motActorMotionPtr& LoadMotion(const krString& path, const krString& key);
  // The key's motion; loaded from the path first when the key holds none.
  motActorMotionPtr& FindOrLoad(const krString& path, const krString& key);

  // The usual key of a motion file: its file name (without folders),
  // upper-cased.
  static krString KeyOf(const krString& path);
};
