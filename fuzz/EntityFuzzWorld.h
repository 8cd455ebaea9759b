// The entity world of one fuzz input: the class registry, the entity
// manager and the link table, made in that order and undone in reverse
// when the input is done. It reads a run of entity records from the input
// into its manager.
#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <initializer_list>

#include "Core/krMem.h"
#include "Core/krStreamBin.h"
#include "EntityController/entClassRegistry.h"
#include "EntityController/entManager.h"
#include "FrameworkBase/cLinkTable.h"
#include "FuzzSupport.h"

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

  bool IsListed(const entBase* entity) const {
    const auto& all = m_pManager->GetEntities();
    return std::find(all.begin(), all.end(), entity) != all.end();
  }

  // At most maxRecords records, each after a byte that chooses its class
  // among kinds (modulo their count); the byte stopByte (when not -1) ends
  // the run. A record that reads must consume bytes of the input; checked
  // (when given) before it joins the manager. A refused record ends the run.
  void ReadEntityRun(krStreamBin& stream, std::size_t size, std::initializer_list<u32> kinds, int stopByte = -1,
                     const std::function<void(entBase*)>& checked = {}, u32 maxRecords = 16) {
    for (u32 i = 0; i < maxRecords && stream.Tell() < size; ++i) {
      u8 kind = 0;
      stream.Serialize(&kind, 1, 1);
      if (static_cast<int>(kind) == stopByte) break;
      entBase* entity = entCreateEntity(kinds.begin()[kind % kinds.size()]);
      if (!entity) break;
      const u32 before = stream.Tell();
      if (!entity->Serialize(&stream)) {
        KR_DELETE(entity);
        break;
      }
      FuzzSupport::Check(stream.Tell() > before && stream.Tell() <= size);
      if (checked) checked(entity);
      m_pManager->AddEntity(entity);
    }
  }

 private:
  entClassRegister* m_pRegistry;
  entManager* m_pManager = nullptr;
  cLinkTable m_links;
};
