#include "SectorController/proSceneActionCtrl.h"

#include "SceneGraph/sgTypes.h"

namespace {

// (type, base) pairs of the game's node classes: the quad-tree node and the
// game's drawables as drawable nodes, its animated classes as actors.
constexpr i32 kInherit[][2] = {{30, sgTYPE_GRAPHIC}, {31, sgTYPE_GRAPHIC}, {32, sgTYPE_ACTOR},   {36, sgTYPE_ACTOR},
                               {33, sgTYPE_GRAPHIC}, {34, sgTYPE_GRAPHIC}, {40, sgTYPE_GRAPHIC}, {41, sgTYPE_GRAPHIC},
                               {42, sgTYPE_ACTOR},   {43, sgTYPE_GRAPHIC}, {44, sgTYPE_GRAPHIC}};

}  // namespace

proSceneActionCtrl::proSceneActionCtrl() : sgActionCtrl(kTypeCount - 1) {
  InheritOwn();
  // Quad-tree nodes, doodad cells and super-spray particles are never picked.
  if (m_pPick) {
    for (i32 type : {i32{30}, i32{33}, i32{sgTYPE_SUPER_SPRAY}}) m_pPick->SetCallback(type, nullptr);
  }
}

void proSceneActionCtrl::InheritOwn() {
  for (const auto& pair : kInherit) Inherit(pair[0], pair[1]);
}

void proSceneActionCtrl::InheritCallbacks() {
  sgActionCtrl::InheritCallbacks();
  InheritOwn();
}
