// Reads the terrain shader module's entry (texture set and weight block)
// from arbitrary bytes on a 64 x 64 terrain with one soil layer. After the
// read every weight map has the terrain's size, the patches exist, and every
// strip index names a vertex of its patch.
#include "TERRAINCONTROLLER/tcTerrainShaderModule.h"

#include <cstdint>
#include <cstdlib>
#include <string>

#include "Core/krStreamBin.h"
#include "FrameworkBase/cVirtualTable.h"
#include "FrameworkBase/wdGlobalIni.h"
#include "FuzzSupport.h"
#include "TERRAINCONTROLLER/tcTerrainController.h"

namespace {

tcTerrainController* g_terrain = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzSupport::QuietEngine({krLOG_FILE, krLOG_FAILED, krLOG_TRACE, krLOG_WARNING_FILE, krLOG_WARNING});
  const std::string& folder = FuzzSupport::EnterScratchFolder();
  FuzzSupport::WriteFile("set0.ini", "[POOR0]\n");
  g_pVirtualTable = new cVirtualTable;
  g_pVirtualTable->Insert(krString("set0.ini"), krString((folder + "/set0.ini").c_str()));
  wdGlobalIni = new krINI;
  wdGlobalIni->LoadFromText(krString("[TERRAIN_SETS]\nSet0 = set0.ini\nSet1 = set0.ini\nSet2 = set0.ini\n"), false);
  g_terrain = new tcTerrainController;
  g_terrain->m_vIgnite("");
  g_terrain->ResetTerrainSize(64);
  g_terrain->m_bPostIgnite();
  std::atexit([] {
    g_terrain->m_vKill();
    delete g_terrain;
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 20) return 0;
  krStreamBin stream;
  stream.SetSerializeMode(krSERIALIZE_SAVE);
  stream.Write(data, 1, static_cast<u32>(size));
  stream.Seek(0, 0);
  stream.SetSerializeMode(krSERIALIZE_LOAD);
  tcTerrainShaderModule* module = g_terrain->GetShaderModule();
  module->m_bSerializeSituation(&stream);
  if (module->GetTexturingMode() != tcTEXTURING_NORMAL || module->GetTextureSet() < 0 || module->GetTextureSet() > 2)
    std::abort();
  for (u32 i = 0; i < module->GetWeightMapCount(); ++i) {
    const tcWeightMapPair* pair = module->GetWeightMaps(i);
    if (pair->WeightMap.size() != 64 * 64 || pair->MixMap.size() != 64 * 64) std::abort();
  }
  if (module->GetPatches().size() != 1) std::abort();
  const tcTerrainPatch& patch = *module->GetPatches()[0];
  for (u32 l = 0; l < patch.GetLayerSlots(); ++l)
    if (const tcTerrainPatchLayer* layer = patch.GetLayer(l))
      for (u32 list = 0; list < 2; ++list)
        for (u16 index : layer->GetIndices(list))
          if (index >= patch.GetCols() * patch.GetRows()) std::abort();
  return 0;
}
