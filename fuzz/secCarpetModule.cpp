// Reads arbitrary bytes as the ground carpets' situation entry. A refused
// entry leaves every layer empty; an accepted one holds only whole
// polygons (three positions per triangle, one normal and one texture
// coordinate per position) and decals whose lists agree.
#include "SectorController/secCarpetModule.h"

#include <cstdint>
#include <cstdlib>

#include "Core/krStreamBin.h"
#include "FuzzSupport.h"
#include "SectorController/secCarpetDecal.h"
#include "SectorController/secSectorController.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzSupport::QuietEngine({krLOG_FILE, krLOG_FAILED, krLOG_TRACE, krLOG_WARNING_FILE, krLOG_WARNING, 0x10000004});
  // Lives for the whole run, killed at exit before it is destroyed.
  static secSectorController sectors;
  sectors.m_vIgnite("");
  std::atexit([] { sectors.m_vKill(); });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  secCarpetModule* module = GetSecCarpetModule();
  if (!module) std::abort();
  krStreamBin in;
  in.SetSerializeMode(krSERIALIZE_SAVE);
  if (size) in.Write(data, 1, static_cast<u32>(size));
  in.Seek(0, 0);
  in.SetSerializeMode(krSERIALIZE_LOAD);
  const bool ok = module->m_bSerializeSituation(&in);
  for (u32 t = 0; t < secCarpetModule::kLayerCount; ++t) {
    const secCarpetLayer* layer = module->GetLayer(t);
    if (!layer) std::abort();
    if (!ok && layer->GetPolygonCount()) std::abort();
    for (const auto& [key, p] : layer->GetPolygons()) {
      const size_t n = p->GetPositions().size();
      if (key == 0 || key > layer->GetNextKey() || n % 3 || p->GetNormals().size() != n ||
          p->GetTexCoords().size() != n)
        std::abort();
    }
  }
  for (const auto& d : module->GetDecals()->GetDecals())
    if (d->m_positions.size() % 3 || d->m_texCoords.size() != d->m_positions.size() ||
        d->m_colours.size() != d->m_positions.size())
      std::abort();
  // Saving what was read must work.
  krStreamBin out;
  out.SetSerializeMode(krSERIALIZE_SAVE);
  if (!module->m_bSerializeSituation(&out)) std::abort();
  return 0;
}
