// The entity class registry: one template instance per class id, from
// which new default entities are made (Find, then CreateInstance).
#pragma once

#include "FrameworkBase/ClassRegisterByID.h"

class cLinkTable;
class entBase;
class krStreamIO;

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
// Records the entity, with its class, against the saved key the stream
// holds (the entity record's own address field). False as the link table's
// SerializeObjectAddress.
bool entRecordLinked(cLinkTable& table, krStreamIO* stream, entBase* entity);
// The entity the link table recorded for a saved key, when it is of the
// class (or of one derived from it); null otherwise. The class is the one
// its record was read as, checked on the registry's instance of that class,
// never on the object itself.
entBase* entFindLinked(u32 key, u32 classId);
