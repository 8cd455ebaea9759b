// The game's scene action controller: the engine's callbacks for 45 node
// types, with the game's own node classes drawn, culled and updated as the
// engine's classes they derive from.
#pragma once

#include "SceneGraph/sgActionCtrl.h"

class proSceneActionCtrl : public sgActionCtrl {
 public:
  static constexpr i32 kTypeCount = 45;

  proSceneActionCtrl();
  void InheritCallbacks() override;

 private:
  void InheritOwn();
};
