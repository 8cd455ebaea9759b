// Builds the construction menu from arbitrary files: the input is cut at
// each "\n@@\n" into the menu file "tree_root.ini", the definitions file
// "ConstructionPanel.ini" (also loaded as widget definitions) and two
// building names with their entries. Whatever the files, the menu stays
// within its size and depth, no two entries share a widget, and every
// button opens and closes without fault.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Core/krStringBasic.h"
#include "FrameworkBase/cVirtualTable.h"
#include "FuzzSupport.h"
#include "GameModeController/gmoConstructionPanel.h"
#include "OverlayWidget/koWidgetManager.h"
#include "PrototypeController/proBuildingPrototype.h"
#include "PrototypeController/proEntityClass.h"

namespace {

// Maps the bare file name to its full path in the scratch folder, through a key made by MakeKey.
void Register(cVirtualTable& table, const char* name) {
  krString key;
  cVirtualTable::MakeKey(key, name);
  table.Insert(key, krString((FuzzSupport::EnterScratchFolder() + "/" + name).c_str()));
}

// Collects the subtree with each parent ahead of its children. The depth limit also ends the
// recursion if the children ever form a loop.
void Walk(const gmoConstructionNode* node, i32 depth, std::vector<const gmoConstructionNode*>& nodes) {
  if (depth > 64) std::abort();
  nodes.push_back(node);
  for (const gmoConstructionNode* child : node->m_children) Walk(child, depth + 1, nodes);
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
  // The two fixed widgets come ahead of the fuzzed definitions in "screen.ini", so they are
  // defined whatever text follows.
  const std::string screen =
      "[VIEWPORT]\nTYPE = WIDGET\nPARENT = ROOT\nSIZE = 0 0 800 600\n"
      "[WID_NAVIGATION]\nTYPE = WIDGET\nPARENT = ROOT\nSIZE = 556 514 242 28\n";
  if (!FuzzSupport::WriteFile("tree_root.ini", pieces[0]) ||
      !FuzzSupport::WriteFile("ConstructionPanel.ini", pieces[1]) ||
      !FuzzSupport::WriteFile("screen.ini", screen + std::string(pieces[1])))
    return 0;
  cVirtualTable table;
  // The global points at a local table from here on, so every way out must first restore the old
  // pointer.
  cVirtualTable* old = g_pVirtualTable;
  g_pVirtualTable = &table;
  Register(table, "tree_root.ini");
  Register(table, "ConstructionPanel.ini");
  koWidgetManager manager;
  manager.Init();
  manager.LoadWidgetFile("screen.ini", nullptr);
  // Declared outside the block so that the prototypes outlive the panel, since the menu is handed
  // raw pointers to them.
  std::vector<std::unique_ptr<proBuildingPrototype>> buildings;
  {
    gmoConstructionPanel panel;
    panel.Create();
    panel.BuildInterface();
    // "name entry" lines: a building joins the entry named.
    const std::string lines(pieces[2]);
    size_t at = 0;
    // At most eight lines are used. On the last line end is clipped to the text's size, so at
    // moves past it and the loop stops.
    for (int k = 0; k < 8 && at < lines.size(); ++k) {
      const size_t end = std::min(lines.find('\n', at), lines.size());
      const std::string line = lines.substr(at, end - at);
      at = end + 1;
      const size_t space = line.find(' ');
      auto& building = buildings.emplace_back(std::make_unique<proBuildingPrototype>());
      building->SetName(krString(line.substr(0, space).c_str()));
      building->SetClassID(proCLASS_GRANARY);
      // The order cycles through -1, 0 and 1: k = 0 gives -1, k = 2 gives 1 and k = 3 gives -1
      // again.
      building->m_menuOrder = k % 3 - 1;
      // Only the first space splits the line: "Mill Food yard" attaches "Mill" to the entry "Food
      // yard". Without a space the whole line is the name and the entry is empty.
      AttachPrototypeToMenu(space == std::string::npos ? "" : line.substr(space + 1).c_str(), building.get());
    }
    panel.ArrangeMenus();
    panel.Show();
    std::vector<const gmoConstructionNode*> nodes;
    for (const gmoConstructionNode* entry : panel.GetTopLevelEntries()) Walk(entry, 0, nodes);
    // Attached buildings may come on top of the entry limit, one node for each at most.
    if (nodes.size() > gmoConstructionPanel::kMaxMenuEntries + buildings.size()) std::abort();
    for (size_t i = 0; i < nodes.size(); ++i) {
      // A node must have a button but may lack a panel, so null panels are left out of the
      // comparison below.
      if (!nodes[i]->m_pButton) std::abort();
      for (size_t j = i + 1; j < nodes.size(); ++j)
        if (nodes[i]->m_pButton == nodes[j]->m_pButton ||
            (nodes[i]->m_pPanel && nodes[i]->m_pPanel == nodes[j]->m_pPanel))
          std::abort();
    }
    // The node pointers were gathered before these callbacks run, so this loop relies on the
    // handlers keeping the tree's nodes alive.
    for (const gmoConstructionNode* node : nodes) {
      gmoConstructionPanel::OnMenuButtonDown(node->m_pButton, 0, nullptr);
      gmoConstructionPanel::OnMenuButtonFocus(node->m_pButton, 1);
      gmoConstructionPanel::OnConstructionPanelFrame(nullptr, false, false);
    }
    panel.HideAllSubPanels();
  }
  g_pVirtualTable = old;
  return 0;
}
