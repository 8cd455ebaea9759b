// The game's widget manager started on an arbitrary interface folder. The
// input is cut at each "\n@@\n" into the root definition file, its parent
// file ("parts.ini", named by the root or not), the graphics companion, a
// language text file and the texture-page file. Init then runs, the layout
// is adapted to two screen sizes and the click guards are installed;
// whatever the files, Init answers, the root widget stays and a reset stops
// the manager.
#include "OverlayWidgetController/ovwOverlayWidgetManager.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzSupport.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzSupport::QuietEngine({krLOG_FILE, krLOG_FAILED, krLOG_TRACE, krLOG_WARNING_FILE, krLOG_WARNING, 0x10000002,
                            0x10000003, 0x10000004, 0x10000005});
  // The manager reads "../Data/Overlay/" and its page file "../Data/...":
  // the scratch folder holds both under a "bin" folder of its own.
  const std::string& scratch = FuzzSupport::EnterScratchFolder();
  for (const char* dir : {"/bin", "/Data", "/Data/Overlay", "/Data/Overlay/texts"})
    mkdir((scratch + dir).c_str(), 0700);
  if (chdir((scratch + "/bin").c_str()) != 0) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0x10000) return 0;
  const std::vector<std::string_view> pieces = FuzzSupport::Pieces(data, size, "\n@@\n", 5);
  if (!FuzzSupport::WriteFile("../Data/Overlay/overlay.ini", pieces[0]) ||
      !FuzzSupport::WriteFile("../Data/Overlay/parts.ini", pieces[1]) ||
      !FuzzSupport::WriteFile("../Data/Overlay/overlay_graphics.ini", pieces[2]) ||
      !FuzzSupport::WriteFile("../Data/Overlay/texts/overlay_uk.ini", pieces[3]) ||
      !FuzzSupport::WriteFile("../Data/OverlayTexturePage.dat", pieces[4]))
    return 0;
  ovwOverlayWidgetManager manager;
  manager.Init("../Data/Overlay/");
  if (!manager.GetRootWidget()) std::abort();
  manager.AdaptLayout(1024.f, 768.f);
  manager.AdaptLayout(640.f, 480.f);
  manager.InstallClickGuards(nullptr);
  for (const krString& name : manager.GetWidgetNames())
    if (!manager.IsDefined(name.GetText())) std::abort();
  manager.Process();
  manager.Render();
  if (!manager.m_bGlobalReset() || manager.IsRunning()) std::abort();
  return 0;
}
