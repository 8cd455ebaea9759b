// Parses arbitrary text as "EventDefault.ini", then feeds input events. Every
// active code must name a registered callback or none.
#include "GeneralController/genModuleEvent.h"

#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzSupport.h"

namespace {

// One module serves the whole run, so state carries from one input to the next unless it is reset.
genModuleEvent* g_events = nullptr;
u32 g_calls = 0;

void Count(const genEventArgs&, void*) { ++g_calls; }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzSupport::QuietEngine({krLOG_FILE, krLOG_FAILED, krLOG_TRACE, krLOG_WARNING_FILE, krLOG_WARNING});
  g_events = new genModuleEvent(nullptr);  // lives for the whole run
  // Five actions are registered here, and the check on active codes uses that 5 as its upper
  // bound; change both together.
  for (const char* action : {"CameraZoomIn", "QuickSave", "Foo", "TogglePause", "tcBrushModule::MouseMove"})
    g_events->AddActionCallback(action, Count, nullptr);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  g_events->m_vReset();
  g_events->ParseBindings(std::string(reinterpret_cast<const char*>(data), size), "EventDefault.ini");
  for (u32 code = 0; code < genModuleEvent::kCodeCount; ++code) {
    const i16 index = g_events->GetActiveCode(code);
    // -1 stands for no callback, and 0 to 4 cover the five registered actions.
    if (index < -1 || index >= 5) std::abort();
  }
  // Codes run from -200 (byte 0) to 565 (byte 255), so negative ones are fed too. The low bit
  // picks press or release: byte 67 presses code 1.
  for (size_t i = 0; i < size && i < 64; ++i) g_events->KeyEvent(data[i] * 3 - 200, (data[i] & 1) != 0);
  const i32 p[2] = {size > 0 ? data[0] : 0, static_cast<i32>(size)};
  g_events->MouseButton(1, true);
  g_events->MouseMove(p);
  // Inputs shorter than five bytes give a negative step, and exactly five give zero.
  g_events->Wheel(static_cast<i32>(size) - 5);
  g_events->MouseEntered();
  g_events->m_vProcess();
  g_events->MouseButton(1, false);
  g_events->ReleaseAllKeys();
  return 0;
}
