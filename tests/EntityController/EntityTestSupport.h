// Prototypes of the tests' own and a world of entity services: the class
// registry with its 27 classes, the manager and a link table.
#pragma once

#include <algorithm>
#include <map>
#include <memory>
#include <string>

#include "Core/krCharClass.h"
#include "EntityController/entClassRegistry.h"
#include "EntityController/entManager.h"
#include "EntityController/entPrototypeData.h"
#include "FrameworkBase/cLinkTable.h"

namespace EntityTest {

// Prototypes by lower-case name; the pointer handed out is the data record.
class Prototypes {
 public:
  Prototypes() {
    s_self = this;
    entPrototypeLookups lookups;
    lookups.find = &Find;
    lookups.data = &Data;
    entSetPrototypeLookups(lookups);
  }
  ~Prototypes() {
    entSetPrototypeLookups(entPrototypeLookups());
    s_self = nullptr;
  }
  entPrototypeData& Add(const std::string& name, i32 classId, f32 damagePoints) {
    auto data = std::make_unique<entPrototypeData>();
    data->name.Assign(name.c_str());
    data->classId = classId;
    data->damagePoints = damagePoints;
    entPrototypeData& out = *data;
    m_byName[Lower(name)] = std::move(data);
    return out;
  }
  static const proPrototype* Of(const entPrototypeData& data) { return reinterpret_cast<const proPrototype*>(&data); }

 private:
  static std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), krToLowerAscii<char>);
    return s;
  }
  static const proPrototype* Find(const char* name) {
    const auto found = s_self->m_byName.find(Lower(name));
    return found == s_self->m_byName.end() ? nullptr : Of(*found->second);
  }
  static const entPrototypeData* Data(const proPrototype* prototype) {
    return reinterpret_cast<const entPrototypeData*>(prototype);
  }
  static inline Prototypes* s_self = nullptr;
  std::map<std::string, std::unique_ptr<entPrototypeData>> m_byName;
};

// The registry, the manager and the link table while it lives.
class World {
 public:
  World() : m_registry(entCreateClassRegistry()) {
    entRegisterEntityClasses(*m_registry);
    entSetClassRegistry(m_registry);
    m_manager = std::make_unique<entManager>();
    m_links.Reset();
    g_pLinkTable = &m_links;
  }
  ~World() {
    m_manager.reset();
    entSetClassRegistry(nullptr);
    KR_DELETE(m_registry);
    g_pLinkTable = nullptr;
  }
  entManager& Manager() { return *m_manager; }
  cLinkTable& Links() { return m_links; }
  entClassRegister& Registry() { return *m_registry; }

 private:
  entClassRegister* m_registry;
  std::unique_ptr<entManager> m_manager;
  cLinkTable m_links;
};

}  // namespace EntityTest
