// The surface module's entry and the prototype cache's block of field
// layers read from arbitrary bytes: the first byte chooses which. Nothing is
// sized beyond the input; an entry that reads leaves every layer without
// areas until the fields rejoin them, and a cache block that reads writes
// back to bytes that read the same.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Core/krStreamBin.h"
#include "FrameworkBase/cLinkTable.h"
#include "FuzzSupport.h"
#include "SimulationController/simSurfaceModule.h"

using FuzzSupport::Check;

namespace {

constexpr u32 kLayers = 2;

std::string WriteLayers() {
  krStreamBin out;
  out.SetSerializeMode(krSERIALIZE_SAVE);
  if (!simSurfaceModule::SerializeLayers(&out)) std::abort();
  return std::string(reinterpret_cast<const char*>(out.GetData()), out.GetSize());
}

bool ReadLayers(const void* data, size_t size) {
  krStreamBin in;
  in.SetData(data, static_cast<u32>(size));
  in.SetSerializeMode(krSERIALIZE_LOAD);
  const bool ok = simSurfaceModule::SerializeLayers(&in);
  simSurfaceModule::LinkLayers(ok);
  return ok;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzSupport::QuietEngine({krLOG_FILE, krLOG_FAILED, static_cast<i32>(0x10000004u)});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 20)) return 0;
  cLinkTable links;
  links.Reset();
  g_pLinkTable = &links;
  if (data[0] & 1) {
    if (ReadLayers(data + 1, size - 1)) {
      Check(simSurfaceModule::GetLayers().size() <= size / 16);
      const std::string once = WriteLayers();
      if (!ReadLayers(once.data(), once.size()) || WriteLayers() != once) std::abort();
    }
  } else {
    for (u32 i = 0; i < kLayers; ++i) simSurfaceModule::AddLayer(std::make_unique<simSurfaceLayer>());
    simSurfaceModule module(nullptr);
    krStreamBin in;
    in.SetData(data + 1, static_cast<u32>(size - 1));
    in.SetSerializeMode(krSERIALIZE_LOAD);
    module.m_bSerializeSituation(&in);
    module.m_bLinkSituation();
    for (const auto& layer : simSurfaceModule::GetLayers()) Check(layer->GetAreas().empty());
  }
  simSurfaceModule::DeleteLayers();
  g_pLinkTable = nullptr;
  return 0;
}
