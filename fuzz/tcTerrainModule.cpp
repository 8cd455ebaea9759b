// Loads a situation holding the terrain's size record and its module entry,
// both made from arbitrary bytes (cut at "\n@@\n"). After the load the maps
// must have the terrain's size, and height queries and ray picks anywhere
// must end.
#include "TERRAINCONTROLLER/tcTerrainModule.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "Core/krFileZipDir.h"
#include "FuzzSupport.h"
#include "TERRAINCONTROLLER/tcTerrainController.h"

namespace {

tcTerrainController* g_terrain = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzSupport::QuietEngine({krLOG_FILE, krLOG_FAILED, krLOG_TRACE, krLOG_WARNING_FILE, krLOG_WARNING});
  FuzzSupport::EnterScratchFolder();
  g_terrain = new tcTerrainController;  // lives for the whole run
  g_terrain->m_vIgnite("");
  // Its modules come from the memory manager, which the core globals tear
  // down at exit: the terrain goes first.
  std::atexit([] {
    g_terrain->m_vKill();
    delete g_terrain;
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<std::string_view> pieces = FuzzSupport::Pieces(data, size, "\n@@\n", 2);
  std::vector<std::pair<std::string, std::string_view>> entries = {{tcTerrainController::kSizeEntry, pieces[0]},
                                                                   {"tcTerrainModule.situation.auto", pieces[1]}};
  if (!FuzzSupport::WriteArchive("situation.zip", entries)) return 0;
  g_terrain->ResetTerrainSize(16);
  {
    krFileZipDir archive("situation.zip", "rb");
    g_terrain->m_bLoadSituation(&archive);
  }
  const tcTerrainSize& s = g_terrain->GetSize();
  tcTerrainModule* module = g_terrain->GetTerrainModule();
  const tcHeightMap* heights = module->GetHeightMap();
  const tcSoilMap* soils = module->GetSoilMap();
  if (heights->GetWidth() != s.Width || heights->GetHeight() != s.Height) std::abort();
  if (!soils->Soils().SameSize(s.Width, s.Height) || !soils->Classes().SameSize(s.Width, s.Height)) std::abort();
  const f32 probes[] = {-1e30f, -5.f, 0.f, 799.f, 1e5f, 1e30f, NAN};
  for (f32 x : probes)
    for (f32 y : probes) {
      const f32 z = g_terrain->GetHeight(x, y);
      if (!std::isfinite(z)) std::abort();
      kmPnt3<f32> out;
      module->PickRay({x, y, 20000.f}, {0.3f, 0.2f, -1.f}, out);
    }
  return 0;
}
