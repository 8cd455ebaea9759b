// LOD files read from arbitrary bytes: a table that reads has as many names
// as distances, in ascending order; a forged level count must not size
// anything beyond the input.
#include "SceneObject/sgLodInstance.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "Core/krStreamBin.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzSupport::QuietEngine({krLOG_FILE, krLOG_ASSERT});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0xFFFFFFu) return 0;
  krStreamBin stream;
  stream.SetData(data, static_cast<u32>(size));
  stream.SetSerializeMode(krSERIALIZE_LOAD);
  sgLodInstance table;
  if (!table.Read(&stream)) return 0;
  FuzzSupport::Check(table.m_names.size() == table.m_distances.size());
  for (size_t i = 1; i < table.m_distances.size(); ++i) {
    const f32 a = table.m_distances[i - 1], b = table.m_distances[i];
    FuzzSupport::Check(std::isnan(b) || (!std::isnan(a) && a <= b));
  }
  return 0;
}
