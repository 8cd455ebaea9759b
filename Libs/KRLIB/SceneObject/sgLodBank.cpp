/*
 * Hands out shared LOD tables by file name, so that names differing only in letter case get the
 * same table.
 */
#include "SceneObject/sgLodBank.h"

#include "Core/krGlobals.h"
#include "Core/krMem.h"

sgLodBank::sgLodBank() : krProcessInstance(this), m_lods(100) {}

sgLodBank::~sgLodBank() { m_lods.Clear(); }

sgLodBank* sgLodBank::GetInstance() {
  if (sgLodBank* bank = krProcessInstance<sgLodBank>::GetInstance()) return bank;
  sgLodBank* bank = KR_NEW(krMEMCAT_GRAPH, sgLodBank);
  if (bank)
    if (krGlobals* globals = krGlobals::Instance()) globals->AddSingleton(bank);
  return bank;
}

std::shared_ptr<sgLodInstance> sgLodBank::GetLod(const krString& fileName) {
  krString key(fileName);
  key.ToLower();
  if (std::shared_ptr<sgLodInstance>* hit = m_lods.Find(key)) return *hit;
  auto table = std::make_shared<sgLodInstance>();
  // The file is opened under the caller's own spelling, as only the map key is lower-cased.
  if (!table->Load(fileName)) *table = sgLodInstance();
  m_lods.Insert(key, key, table, nullptr);
  return table;
}
