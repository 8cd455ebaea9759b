// The entity world of one fuzz input: the class registry, the entity
// manager and the link table, made in that order and undone in reverse
// when the input is done.
#pragma once

#include "Core/krMem.h"
#include "EntityController/entClassRegistry.h"
#include "EntityController/entManager.h"
#include "FrameworkBase/cLinkTable.h"

class EntityFuzzWorld {
 public:
  EntityFuzzWorld() : m_pRegistry(entCreateClassRegistry()) {
    entRegisterEntityClasses(*m_pRegistry);
    entSetClassRegistry(m_pRegistry);
    m_pManager = KR_NEW(krMEMCAT_DEFAULT, entManager);
    m_links.Reset();
    g_pLinkTable = &m_links;
  }
  ~EntityFuzzWorld() {
    g_pLinkTable = nullptr;
    KR_DELETE(m_pManager);
    entSetClassRegistry(nullptr);
    KR_DELETE(m_pRegistry);
  }
  EntityFuzzWorld(const EntityFuzzWorld&) = delete;
  EntityFuzzWorld& operator=(const EntityFuzzWorld&) = delete;

  entManager* Manager() const { return m_pManager; }
  cLinkTable& Links() { return m_links; }

 private:
  entClassRegister* m_pRegistry;
  entManager* m_pManager = nullptr;
  cLinkTable m_links;
};
