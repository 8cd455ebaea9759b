/*
 * Fills the bank's slots with motions: FindOrLoad returns a filled slot as it is and otherwise
 * hands over to LoadMotion, which looks the same key up again and puts a new motion there.
 */
#include "Graph3D/LowLevel/motActorMotionBank.h"

#include <memory>

#include "Core/krPath.h"

motActorMotionPtr& motActorMotionBank::LoadMotion(const krString& path, const krString& key) {
  motActorMotionPtr& slot = FindOrAdd(key);
  slot = std::make_shared<motActorMotion>();
  slot->Load(path);
  return slot;
}

motActorMotionPtr& motActorMotionBank::FindOrLoad(const krString& path, const krString& key) {
  motActorMotionPtr& slot = FindOrAdd(key);
  return slot ? slot : LoadMotion(path, key);
}

krString motActorMotionBank::KeyOf(const krString& path) {
  krString upper = path;
  upper.ToUpper();
  krString key;
  GetFileNameOfPath(key, upper);
  return key;
}
