// "puppet.ini" read from arbitrary bytes: its kinds are read, each one's
// graphics are loaded (its scene and motion files only from the data
// folder), and the weighted draw over any probabilities the file gives
// answers one of the kinds or nothing.
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "PrototypeController/proPuppetGraphics.h"
#include "PrototypeController/proPuppetManager.h"

namespace {

FuzzSupport::MemoryFile g_puppetIni;

bool IsPuppetKindOf(const proPuppetManager& manager, const proPuppetGraphics* kind) {
  return kind && manager.FindKindExact(kind->m_name.GetText()) == kind;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzSupport::QuietEngine({krLOG_FILE, krLOG_FAILED, krLOG_WARNING_FILE, krLOG_WARNING});
  FuzzSupport::EnterScratchFolder();
  g_puppetIni.Create("puppet.ini");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0xFFFFFu) return 0;
  if (!g_puppetIni.Fill(data, size)) return 0;
  proPuppetManager manager;
  if (!manager.ReadIni(g_puppetIni.Path().c_str())) return 0;
  FuzzSupport::Check(manager.GetKindCount() <= size);
  for (u32 i = 0; i < manager.GetKindCount() && i < 8; ++i) {
    u32 index = i;
    if (proPuppetGraphics* kind = manager.GetKind(index)) FuzzSupport::Check(IsPuppetKindOf(manager, kind));
  }
  manager.FindKind("FARMER", true);
  for (i32 r : {0, 1, 50, 100, 0x7FFFFFFF}) {
    const proPuppetGraphics* kind = manager.PickWeighted(r);
    FuzzSupport::Check(!kind || IsPuppetKindOf(manager, kind));
  }
  manager.Kill();
  return 0;
}
