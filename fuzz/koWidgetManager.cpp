// Loads arbitrary bytes as widget definition files and drives the screen
// they make. The input is cut at each "\n@@\n" into a definition file, a
// parent file ("parent.ini") and a graphics file; the manager then takes
// mouse and keyboard input, runs frames and deletes widgets. Whatever the
// definitions, the root stays, and every widget's parent chain ends there
// or at a widget without parent.
#include "OverlayWidget/koWidgetManager.h"

#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzSupport.h"

namespace {

void CheckTree(koWidgetManager& manager) {
  koWidget* root = manager.GetRootWidget();
  if (!root || root->GetParent()) std::abort();
  const size_t count = manager.GetRegistry().size();
  for (const auto& [id, node] : manager.GetRegistry()) {
    if (!node) continue;
    size_t steps = 0;
    for (const krTreeNode* p = node; p; p = p->GetParent())
      if (++steps > count + 1) std::abort();  // a loop
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzSupport::QuietEngine({krLOG_FILE, krLOG_FAILED, krLOG_TRACE, krLOG_WARNING_FILE, krLOG_WARNING});
  FuzzSupport::EnterScratchFolder();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0x10000) return 0;
  const std::vector<std::string_view> pieces = FuzzSupport::Pieces(data, size, "\n@@\n", 3);
  if (!FuzzSupport::WriteFile("screen.ini", pieces[0]) || !FuzzSupport::WriteFile("parent.ini", pieces[1]) ||
      !FuzzSupport::WriteFile("screen_graphics.ini", pieces[2]))
    return 0;
  koWidgetManager manager;
  manager.Init();
  koWidgetManager::LoadGraphicsFile("screen_graphics.ini");
  manager.LoadWidgetFile("screen.ini", nullptr);
  CheckTree(manager);
  for (i32 i = 0; i < 4; ++i) {
    manager.OnMouseMove(i * 37, i * 53);
    manager.Process();
    manager.HoldButton(static_cast<u32>(i) & 7);
    manager.OnKeyDown(0x25);
    manager.OnChar('a');
    manager.ReleaseButton(static_cast<u32>(i) & 7);
    manager.OnMouseWheel(120);
    manager.Render();
  }
  koWidget* root = manager.GetRootWidget();
  for (koWidget* child : root->GetChildWidgets()) manager.DeleteWidget(child, true);
  manager.Process();
  CheckTree(manager);
  if (!root->GetChildWidgets().empty()) std::abort();
  return 0;
}
