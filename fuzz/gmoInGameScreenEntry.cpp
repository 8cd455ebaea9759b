// The in-game screen's situation entry from arbitrary bytes: an entry that
// reads must write back to bytes that read the same again; one that does
// not read leaves the city as it was.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Core/krStreamBin.h"
#include "FuzzSupport.h"
#include "GameModeController/gmoInGameScreenModule.h"
#include "GeneralController/genModuleChrono.h"
#include "SimulationController/simCity.h"

namespace {

gmoInGameScreenModule* g_screen = nullptr;
genModuleChrono* g_clock = nullptr;

std::string Write() {
  krStreamBin out;
  out.SetSerializeMode(krSERIALIZE_SAVE);
  if (!g_screen->m_bSerializeSituation(&out)) std::abort();
  return std::string(reinterpret_cast<const char*>(out.GetData()), out.GetSize());
}

bool Read(const void* data, size_t size) {
  krStreamBin in;
  in.SetData(data, static_cast<u32>(size));
  in.SetSerializeMode(krSERIALIZE_LOAD);
  return g_screen->m_bSerializeSituation(&in);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzSupport::QuietEngine({krLOG_FILE, krLOG_FAILED, krLOG_TRACE, krLOG_WARNING_FILE, krLOG_WARNING});
  FuzzSupport::EnterScratchFolder();
  g_clock = new genModuleChrono(nullptr);
  g_screen = new gmoInGameScreenModule(nullptr);
  g_screen->m_vIgnite("");
  std::atexit([] {
    g_screen->m_vKill();
    delete g_screen;
    delete g_clock;
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  simCity::GetInstance()->SetGold(123.f);
  const std::string before = Write();
  if (!Read(data, size)) return 0;
  const std::string once = Write();
  if (!Read(once.data(), once.size()) || Write() != once) std::abort();
  if (!Read(before.data(), before.size())) std::abort();
  return 0;
}
