// Reads arbitrary bytes as the territory module's situation entry, links it
// and runs the post-link upgrades of an old situation. A refused entry
// changes nothing; an accepted one leaves owners among the territories,
// every territory's cells in the mesh, and a mesh whose walks end.
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "Core/krStreamBin.h"
#include "FrameworkBase/cLinkTable.h"
#include "FrameworkBase/wdSituationVersion.h"
#include "FuzzSupport.h"
#include "SimulationController/simTerritoryModule.h"

namespace {
simTerritoryModule* g_module = nullptr;
cLinkTable* g_table = nullptr;

template <class T>
bool Has(const std::vector<T*>& list, const T* item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzSupport::QuietEngine({krLOG_FILE, krLOG_FAILED, krLOG_TRACE, krLOG_WARNING_FILE, krLOG_WARNING});
  g_table = new cLinkTable;
  g_pLinkTable = g_table;
  g_module = new simTerritoryModule(nullptr);
  g_module->SetMapFrame(9, 9, 100.f);
  std::atexit([] {
    delete g_module;
    g_pLinkTable = nullptr;
    delete g_table;
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  simTerritoryModule& m = *g_module;
  m.m_vReset();
  // The first byte chooses the situation version (old ones run upgrades).
  wdSituationVersion = size ? 4 + data[0] % 21 : wdCURRENT_SITUATION_VERSION;
  krStreamBin in;
  in.SetSerializeMode(krSERIALIZE_SAVE);
  if (size > 1) in.Write(data + 1, 1, static_cast<u32>(size - 1));
  in.Seek(0, 0);
  in.SetSerializeMode(krSERIALIZE_LOAD);
  g_table->Reset();
  const bool ok = m.m_bSerializeSituation(&in);
  if (!ok && (m.Cells().size() != 1 || m.Territories().size() != 1)) std::abort();
  if (ok) {
    m.m_bLinkSituation();
    m.m_bPostLinkSituation();
  }
  g_table->Clear();
  for (const simTerritoryCell* c : m.Cells())
    if (c->owner && !Has(m.Territories(), c->owner)) std::abort();
  for (const simTerritory* t : m.Territories()) {
    for (const simTerritoryCell* c : t->cells)
      if (!Has(m.Cells(), c)) std::abort();
    if (t->mainCell && !Has(m.Cells(), t->mainCell)) std::abort();
  }
  if (!m.GetPlayerTerritory()) std::abort();
  for (simTerritory* t : m.Territories())
    for (int i = 0; i < 40; ++i) t->Progress(1.f);
  m.RebuildBorders();
  // Saving what was read must work.
  wdSituationVersion = wdCURRENT_SITUATION_VERSION;
  krStreamBin out;
  out.SetSerializeMode(krSERIALIZE_SAVE);
  g_table->BeginSave();
  if (!m.m_bSerializeSituation(&out)) std::abort();
  g_table->EndSave();
  return 0;
}
