// Reads a city record from arbitrary bytes. A record that reads must write
// back to bytes that read into the same record (the same bytes again), and
// the city's catastrophes and a month of its rules must then run.
#include "SimulationController/simCity.h"

#include <cstdint>
#include <cstdlib>
#include <string>

#include "Core/krStreamBin.h"
#include "FuzzSupport.h"
#include "GeneralController/genModuleChrono.h"
#include "SimulationController/simTimeModule.h"

namespace {

genModuleChrono* g_clock = nullptr;
simTimeModule* g_calendar = nullptr;

std::string Write(simCity& city) {
  krStreamBin out;
  out.SetSerializeMode(krSERIALIZE_SAVE);
  if (!city.Serialize(&out)) std::abort();
  return std::string(reinterpret_cast<const char*>(out.GetData()), out.GetSize());
}

bool Read(simCity& city, const void* data, size_t size) {
  krStreamBin in;
  in.SetData(data, static_cast<u32>(size));
  in.SetSerializeMode(krSERIALIZE_LOAD);
  return city.Serialize(&in);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzSupport::QuietEngine({krLOG_FILE, krLOG_FAILED, krLOG_TRACE, krLOG_WARNING_FILE, krLOG_WARNING});
  FuzzSupport::EnterScratchFolder();
  g_clock = new genModuleChrono(nullptr);
  g_calendar = new simTimeModule(nullptr);
  std::atexit([] {
    delete g_calendar;
    delete g_clock;
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  g_calendar->SetDate(simTimeModule::Date());
  g_clock->SetGameTime(0);
  simCity city;
  if (!Read(city, data, size)) return 0;
  const std::string once = Write(city);
  simCity again;
  if (!Read(again, once.data(), once.size()) || Write(again) != once) std::abort();
  for (i64 now : {i64{0}, i64{1000}, i64{1} << 40}) {
    g_clock->SetGameTime(now);
    city.GetVariables()->Update();
    city.GetVariables()->UpdateCityLevel(city.GetVariables()->m_cityLevel, false);
  }
  for (int day = 0; day < 31; ++day) g_calendar->Step(static_cast<i64>(simCityParams::GetDayLength()) + 1);
  city.GetCatastropheList()->TakeNext();
  return 0;
}
