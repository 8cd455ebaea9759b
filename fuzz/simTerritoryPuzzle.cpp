// Reads arbitrary bytes as a territory puzzle file (".ter") for a 9 x 9
// terrain. A refused file leaves the mesh as it was; an accepted one is a
// mesh whose walks close: every cell is rebuilt around its first segment
// and the borders are laid without a runaway walk.
#include <cstdint>
#include <cstdlib>

#include "Core/krStreamBin.h"
#include "FrameworkBase/cLinkTable.h"
#include "FuzzSupport.h"
#include "SimulationController/simTerritoryBorder.h"
#include "SimulationController/simTerritoryModule.h"

namespace {
simTerritoryModule* g_module = nullptr;
cLinkTable* g_table = nullptr;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzSupport::QuietEngine({krLOG_FILE, krLOG_FAILED, krLOG_TRACE, krLOG_WARNING_FILE, krLOG_WARNING});
  g_table = new cLinkTable;
  g_pLinkTable = g_table;
  g_module = new simTerritoryModule(nullptr);
  g_module->SetMapFrame(9, 9, 100.f);
  g_module->m_vReset();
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
  const std::size_t cellsBefore = m.Cells().size();
  krStreamBin in;
  in.SetSerializeMode(krSERIALIZE_SAVE);
  if (size) in.Write(data, 1, static_cast<u32>(size));
  in.Seek(0, 0);
  in.SetSerializeMode(krSERIALIZE_LOAD);
  g_table->Reset();
  const bool ok = m.ReadPuzzle(&in);
  g_table->Clear();
  if (!ok && m.Cells().size() != cellsBefore) std::abort();
  for (const simTerritorySegment* s : m.Segments())
    if (!s->points[0] || !s->points[1]) std::abort();
  // Every territory draws its borders and the cells their outlines.
  simTerritory* t = m.AddTerritory();
  if (!m.Cells().empty()) t->SetMainCell(m.Cells().front());
  m.SetShowAllCells(true);
  m.RebuildBorders();
  // An edit over the forged mesh ends too.
  m.AddBorderLine(kmPnt3<f32>(-50.f, 350.f, 0.f), kmPnt3<f32>(850.f, 350.f, 0.f));
  return 0;
}
