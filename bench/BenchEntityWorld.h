// The entity world the entity benchmarks run in: the class registry, the
// entity manager and the link table, with one prototype that every name
// finds; undone in reverse.
#pragma once

#include "Core/krMem.h"
#include "EntityController/entBase.h"
#include "EntityController/entClassRegistry.h"
#include "EntityController/entManager.h"
#include "EntityController/entPrototypeData.h"
#include "FrameworkBase/cLinkTable.h"

class BenchEntityWorld {
  // Made first: the registry outlives the manager.
  entClassRegister* m_pRegistry = entCreateClassRegistry();
  static inline entPrototypeData* s_prototype = nullptr;

 public:
  BenchEntityWorld(const char* prototypeName, u32 classId) {
    prototype.name.Assign(prototypeName);
    prototype.classId = classId;
    s_prototype = &prototype;
    entPrototypeLookups lookups;
    lookups.find = [](const char*) { return reinterpret_cast<const proPrototype*>(s_prototype); };
    lookups.data = [](const proPrototype* p) { return reinterpret_cast<const entPrototypeData*>(p); };
    entSetPrototypeLookups(lookups);
    entRegisterEntityClasses(*m_pRegistry);
    entSetClassRegistry(m_pRegistry);
    links.Reset();
    g_pLinkTable = &links;
  }
  ~BenchEntityWorld() {
    DropEntities();
    g_pLinkTable = nullptr;
    entSetClassRegistry(nullptr);
    KR_DELETE(m_pRegistry);
    entSetPrototypeLookups(entPrototypeLookups());
    s_prototype = nullptr;
  }
  BenchEntityWorld(const BenchEntityWorld&) = delete;
  BenchEntityWorld& operator=(const BenchEntityWorld&) = delete;

  // The manager and its entities go first when a benchmark's own modules
  // must outlive them.
  void DropEntities() {
    if (manager) KR_DELETE(manager);
    manager = nullptr;
  }

  entPrototypeData prototype;
  entManager* manager = KR_NEW(krMEMCAT_DEFAULT, entManager);
  cLinkTable links;
};

// An entity of the class and prototype at (x, y), in the manager's world and
// connected to the nearest road of the road graph in place.
template <class T>
T* BenchPlaceOnRoad(entManager& manager, u32 classId, const proPrototype* prototype, f32 x, f32 y) {
  auto* entity = static_cast<T*>(entCreateEntity(classId));
  entity->SetPrototype(prototype, true);
  entity->EnsureSceneNode();
  kmMatrix4 m;
  m[12] = x, m[13] = y;
  entity->SetLocalMatrix(m);
  manager.AddEntity(entity);
  entity->ConnectToNearestRoad();
  return entity;
}
