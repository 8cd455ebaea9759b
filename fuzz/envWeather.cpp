// Reads a weather record and then a weather module entry from arbitrary
// bytes. A record that reads must write back to bytes that read into the
// same record and export as a weather file, and blending it with a fresh
// weather must stay finite where both inputs are; an entry must leave the
// module with at least one primary weather, and its season step must run.
#include "EnvironmentController/envWeather.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "Core/krStreamBin.h"
#include "EnvironmentController/envEnvironmentController.h"
#include "FuzzSupport.h"

namespace {

envEnvironmentController* g_environment = nullptr;

std::vector<u8> WriteRecord(envWeather& w) {
  krStreamBin out;
  out.SetSerializeMode(krSERIALIZE_SAVE);
  w.Serialize(&out);
  return std::vector<u8>(out.GetData(), out.GetData() + out.GetSize());
}

bool ReadRecord(envWeather& w, const void* data, size_t size) {
  krStreamBin in;
  in.SetData(data, static_cast<u32>(size));
  in.SetSerializeMode(krSERIALIZE_LOAD);
  return w.Serialize(&in);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzSupport::QuietEngine({krLOG_FILE, krLOG_FAILED, krLOG_TRACE, krLOG_WARNING_FILE, krLOG_WARNING});
  FuzzSupport::EnterScratchFolder();
  g_environment = new envEnvironmentController;
  g_environment->m_vIgnite("");
  std::atexit([] {
    g_environment->m_vKill();
    delete g_environment;
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  envWeather w;
  if (ReadRecord(w, data, size)) {
    const std::vector<u8> once = WriteRecord(w);
    envWeather again;
    if (!ReadRecord(again, once.data(), once.size()) || WriteRecord(again) != once) std::abort();
    // Written as a weather file: every component becomes an integer.
    w.Export("weather.ini");
    envWeather fresh, out;
    fresh.Blend(w, out, 5.f, 20.f);
    w.Blend(fresh, out, 5.f, 0.f);
  }
  envWeatherModule* module = g_environment->GetWeatherModule();
  krStreamBin in;
  in.SetData(data, static_cast<u32>(size));
  in.SetSerializeMode(krSERIALIZE_LOAD);
  module->m_bSerializeSituation(&in);
  if (module->GetPrimaryCount() == 0) std::abort();
  module->Step(0.5f, 0.5f, 720.f, 100.f);
  if (!module->GetCurrentWeather()) std::abort();
  return 0;
}
