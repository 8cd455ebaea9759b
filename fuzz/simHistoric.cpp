// Reads a history entry from arbitrary bytes. An entry that reads must write
// back to bytes that read into the same entry (the same bytes again), and a
// run of months must then sample and answer without leaving its series.
#include "SimulationController/simHistoric.h"

#include <cstdint>
#include <cstdlib>
#include <string>

#include "Core/krStreamBin.h"
#include "FuzzSupport.h"
#include "SimulationController/simTimeModule.h"

namespace {

simTimeModule* g_calendar = nullptr;

std::string Write(simHistoric& history) {
  krStreamBin out;
  out.SetSerializeMode(krSERIALIZE_SAVE);
  if (!history.m_bSerializeSituation(&out)) std::abort();
  return std::string(reinterpret_cast<const char*>(out.GetData()), out.GetSize());
}

bool Read(simHistoric& history, const void* data, size_t size) {
  krStreamBin in;
  in.SetData(data, static_cast<u32>(size));
  in.SetSerializeMode(krSERIALIZE_LOAD);
  return history.m_bSerializeSituation(&in);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzSupport::QuietEngine({krLOG_FILE, krLOG_FAILED, krLOG_TRACE, krLOG_WARNING_FILE, krLOG_WARNING});
  FuzzSupport::EnterScratchFolder();
  g_calendar = new simTimeModule(nullptr);
  std::atexit([] { delete g_calendar; });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  simHistoric history(nullptr);
  if (!Read(history, data, size)) return 0;
  const std::string once = Write(history);
  simHistoric again(nullptr);
  if (!Read(again, once.data(), once.size()) || Write(again) != once) std::abort();
  simTimeModule::Date date;
  for (int month = 0; month < 70; ++month) {
    date.month = month % simTimeModule::kMonthsInYear;
    date.year = simTimeModule::kStartYear + month / simTimeModule::kMonthsInYear;
    g_calendar->SetDate(date);
    history.SampleMonth();
    history.IsPopulationFalling();
  }
  if (history.GetCursor() > simHistoric::kSamples) std::abort();
  return 0;
}
