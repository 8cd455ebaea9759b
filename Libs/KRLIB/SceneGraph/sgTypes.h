// Type ids of the engine's node classes and the render-phase bits of the
// draw context. A type id also indexes the callback tables of graph actions.
#pragma once

#include "Core/krMemSTL.h"
#include "Core/krTypes.h"

class sgNode;

enum : i32 {
  sgTYPE_NODE = 1,
  sgTYPE_ROOT = 2,
  sgTYPE_GRAPHIC = 4,
  sgTYPE_MESH = 5,
  sgTYPE_LIGHT = 6,
  sgTYPE_TARGET = 7,
  sgTYPE_ACTOR = 9,
  sgTYPE_CAMERA = 10,
  sgTYPE_PARTICLE = 11,
  sgTYPE_SUPER_SPRAY = 12,
  sgTYPE_PCLOUD = 13,
  sgTYPE_FORCE_FIELD = 14,
  sgTYPE_WIND = 15,
  sgTYPE_GRAVITY = 16,
  sgTYPE_SWITCH = 20,
  sgTYPE_LOD = 21,
  sgTYPE_GROUP = 22,
  sgTYPE_SPEED_TREE = 23,
  sgTYPE_DUMMY = 24,
};

// Render phases: bits of the draw context's mask and of every shader's mask.
enum : u32 {
  sgPHASE_OPAQUE = 1,
  sgPHASE_ALPHA = 2,
  sgPHASE_ADDITIVE = 4,
  sgPHASE_SHADOW_MAP = 8,
  sgPHASE_SHADOW_RECEIVE = 16,
  sgPHASE_PARTICLES = 32,
  sgPHASE_GLOW = 64,
  sgPHASE_HEAT = 128,
};

// Node lists of the graph: child lists and the output of collecting walks.
typedef krVector<sgNode*, krMEMCAT_GRAPH> sgNodeVector;
