// Reads arbitrary bytes as the entry "proPuppetManager.situation" into a
// manager with two kinds. An accepted entry saves bytes that load again
// into the same crowd; a refused one adds no puppet.
#include "PrototypeController/proPuppetManager.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "Core/krStreamBin.h"
#include "FuzzSupport.h"

namespace {

// Shared by the helpers and every run; it points at a static inside LLVMFuzzerInitialize, so
// nothing here deletes it.
proPuppetManager* g_manager = nullptr;

std::vector<u8> Saved() {
  krStreamBin out;
  out.SetSerializeMode(krSERIALIZE_SAVE);
  g_manager->SaveSituation(out);
  return std::vector<u8>(out.GetData(), out.GetData() + out.GetSize());
}

// Loads into whatever g_manager already holds, so callers clear it first.
bool LoadBytes(const u8* data, size_t size) {
  krStreamBin stream;
  stream.SetData(data, static_cast<u32>(size));
  stream.SetSerializeMode(krSERIALIZE_LOAD);
  return g_manager->LoadSituation(stream);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzSupport::QuietEngine({krLOG_FILE, krLOG_FAILED, krLOG_WARNING_FILE, krLOG_WARNING});
  const std::string& folder = FuzzSupport::EnterScratchFolder();
  const std::string ini = folder + "/puppet.ini";
  FuzzSupport::WriteFile(ini, "[PUPPET]\nFARMER=farmer.sg\nBOWMAN=bowman.sg\n[FARMER]\nprobability=100\n");
  static proPuppetManager manager;
  g_manager = &manager;
  // Registered after the static manager is constructed, so at exit this runs before its
  // destructor.
  std::atexit([] { g_manager->Kill(); });
  g_manager->ReadIni(ini.c_str());
  for (u32 i = 0; i < g_manager->GetLoadedKindCount(); ++i) {
    u32 index = i;
    proPuppetGraphics* kind = g_manager->GetKind(index);
    // Replaces each slot with its own in-memory motion ending at frame 12, whatever ReadIni left
    // there.
    for (auto& animation : kind->m_animations) {
      animation = std::make_shared<proPuppetMotion>();
      animation->m_lastFrame = 12.f;
    }
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Keeps the size within u32, so the cast in LoadBytes loses nothing.
  if (size > 0xFFFFFFu) return 0;
  // The manager outlives each run: puppets left from the last input would break the zero count
  // checked after a refusal.
  g_manager->Clear();
  if (!LoadBytes(data, size)) {
    FuzzSupport::Check(g_manager->GetPuppetCount() == 0);
    return 0;
  }
  const u32 count = g_manager->GetCrowdCount();
  // Must be taken before Clear, which empties the crowd being saved.
  const std::vector<u8> saved = Saved();
  g_manager->Clear();
  FuzzSupport::Check(LoadBytes(saved.data(), saved.size()));
  FuzzSupport::Check(g_manager->GetCrowdCount() == count);
  return 0;
}
