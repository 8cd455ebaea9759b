// The entity class registry: one template instance per class id, from
// which new default entities are made (Find, then CreateInstance).
#pragma once

#include "FrameworkBase/ClassRegisterByID.h"

class entBase;

typedef ClassRegisterByID<entBase> entClassRegister;

// The process-wide registry, made and destroyed by the entity controller;
// null outside its life.
entClassRegister* entGetClassRegistry();
void entSetClassRegistry(entClassRegister* registry);

// A new, owning, empty registry of entities.
entClassRegister* entCreateClassRegistry();
// One instance of each of the 27 classes, in registration order.
void entRegisterEntityClasses(entClassRegister& registry);
// A new default entity of the class; null for an id without a class.
entBase* entCreateEntity(u32 classId);
