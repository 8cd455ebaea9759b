/*
 * Runs an "Info" page in the "General" tab that shows frame statistics and, for the selected
 * object, its parts, their states and their LOD data. Everything about the selection comes through
 * the optional hooks in g_infoSources, each tested before it is called. The per-frame process call
 * refreshes the texts and notices a new selection; dialog messages change the current part, the
 * active state and the display flags. A selection yields parts, the current part yields the state
 * rows, and its node leads through a switch to the LOD node that is measured and drawn.
 * CurrentPart, m_parts and m_optionRows have to stay in step with the two combo boxes, which is
 * why the refresh methods rebuild them together.
 */
#include "GeneralController/genModuleInfo.h"

#include <cmath>
#include <cstdio>

#include "Core/krPath.h"
#include "FrameworkBase/tbmTabManager.h"
#include "GeneralController/genCameraModule.h"
#include "GeneralController/genCameraNode.h"
#include "GeneralController/genGeneralController.h"
#include "GeneralController/genModuleChrono.h"
#include "Graph3D/LowLevel/kgEngineDx.h"
#include "Graph3D/LowLevel/kgImmediateDraw.h"
#include "SceneGraph/sgNode.h"
#include "SceneGraph/sgTypes.h"
#include "SceneObject/sgSwitch.h"
#include "User32/plUser32.h"
#include "User32/plUser32Dialog.h"

namespace {

// The dialog procedure is static and gets no object, so it finds its module here; the module
// ignited last receives the messages.
genModuleInfo* g_infoModule = nullptr;
genInfoSources g_infoSources;

constexpr u32 kInfoBoxColour = 0xFFFF0000u;
constexpr f32 kInfoBoxHalf = 50.f;

// Builds the page's dialog template in code and registers it under kPageDialog. Captions that are
// never looked up share the id 0xFFFF, while each control that is read or written has its own.
void RegisterInfoResource() {
  using Item = plUser32::DialogItemTemplate;
  using I = genModuleInfo;
  plUser32::DialogTemplate page;
  page.style = WS_CHILD | DS_SETFONT;
  page.cx = 186;
  page.cy = 200;
  page.fontName = "MS Sans Serif";
  page.pointSize = 8;
  const DWORD label = WS_VISIBLE | SS_LEFT;
  const DWORD check = WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX;
  // There is no CBS_SORT, so rows stay in the order they are added. The part and state handlers
  // rely on that when they use the row number as an index.
  const DWORD combo = WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST;
  page.items = {
      Item{"STATIC", "FPS :", 0xFFFF, label, 0, 4, 4, 70, 8},
      Item{"STATIC", "", I::kIdcFps, label, 0, 80, 4, 100, 8},
      Item{"STATIC", "Nb primitive :", 0xFFFF, label, 0, 4, 14, 70, 8},
      Item{"STATIC", "", I::kIdcPrimitives, label, 0, 80, 14, 100, 8},
      Item{"STATIC", "LoadInEditMode :", 0xFFFF, label, 0, 4, 24, 70, 8},
      Item{"STATIC", "", I::kIdcLoadInEditMode, label, 0, 80, 24, 100, 8},
      Item{"STATIC", "EditModeButton :", 0xFFFF, label, 0, 4, 34, 70, 8},
      Item{"STATIC", "", I::kIdcEditModeButton, label, 0, 80, 34, 100, 8},
      Item{"BUTTON", "Show info", I::kIdcShowInfo, check, 0, 4, 48, 80, 10},
      Item{"BUTTON", "Selection info", 0xFFFF, WS_VISIBLE | BS_GROUPBOX, 0, 2, 60, 182, 136},
      Item{"BUTTON", "Draw selection info", I::kIdcDrawSelection, check, 0, 8, 72, 100, 10},
      Item{"BUTTON", "Wireframe mode", I::kIdcWireframe, check, 0, 8, 84, 100, 10},
      Item{"STATIC", "Current prototype :", 0xFFFF, label, 0, 8, 98, 70, 8},
      Item{"COMBOBOX", "", I::kIdcParts, combo, 0, 80, 96, 100, 80},
      Item{"STATIC", "Current state :", 0xFFFF, label, 0, 8, 114, 70, 8},
      Item{"COMBOBOX", "", I::kIdcStates, combo, 0, 80, 112, 100, 80},
      Item{"STATIC", "Selection dist. :", 0xFFFF, label, 0, 8, 132, 70, 8},
      Item{"STATIC", "", I::kIdcDistance, label, 0, 80, 132, 100, 8},
      Item{"STATIC", "LOD dist. :", 0xFFFF, label, 0, 8, 146, 70, 8},
      Item{"STATIC", "", I::kIdcLodDistances, label, 0, 80, 146, 100, 8},
      Item{"STATIC", "Current LOD :", 0xFFFF, label, 0, 8, 160, 70, 8},
      Item{"STATIC", "", I::kIdcCurrentLod, label, 0, 80, 160, 100, 8},
  };
  plUser32::RegisterDialogResource(genModuleInfo::kPageDialog, page);
}

void InfoSetText(HWND window, i32 id, const char* text) { SetWindowTextA(GetDlgItem(window, id), text); }

// The boxes are automatic check boxes, which toggle before they notify, so a read from the command
// handler gives the new state.
bool InfoChecked(HWND window, i32 id) { return SendMessageA(GetDlgItem(window, id), BM_GETCHECK, 0, 0) == BST_CHECKED; }

// Walks the subtree depth first, parents before children. Nodes of other types are not collected,
// but their children are still visited.
void InfoCollectNodes(sgNode* node, std::vector<sgNode*>& out) {
  if (!node) return;
  const i32 type = node->GetTypeId();
  if (type == sgTYPE_NODE || type == sgTYPE_DUMMY) out.push_back(node);
  for (u32 i = 0; i < node->GetChildCount(); ++i) InfoCollectNodes(node->GetChild(i), out);
}

}  // namespace

void genModuleInfo::SetSources(const genInfoSources& sources) { g_infoSources = sources; }

genModuleInfo::genModuleInfo(wdControllerBase* controller) : wdModuleBase(controller) {}

genModuleInfo::~genModuleInfo() {
  if (g_infoModule == this) g_infoModule = nullptr;
}

void genModuleInfo::m_vIgnite(const char* name) {
  wdModuleBase::m_vIgnite(name);
  // Set before the page is added, since InfoPanelProc ignores every message, WM_INITDIALOG
  // included, while this is null.
  g_infoModule = this;
  RegisterInfoResource();
  tbmTabManager::AddRollout("General", "Info", kPageDialog, &genModuleInfo::InfoPanelProc, 0);
}

// Returns the part's switch only when it is the very first child of the part's node. A negative or
// too large index gives null, so callers may pass a CurrentPart of -1.
sgNode* genModuleInfo::PartSwitch(i32 part) const {
  if (part < 0 || static_cast<size_t>(part) >= m_parts.size() || !m_parts[size_t(part)].m_pNode) return nullptr;
  sgNode* node = m_parts[size_t(part)].m_pNode;
  sgNode* first = node->GetChildCount() ? node->GetChild(0) : nullptr;
  return first && first->GetTypeId() == sgTYPE_SWITCH ? first : nullptr;
}

// Takes the first LOD child of the switch in child order, whichever option is active. The type
// test is what makes the later cast to sgLod valid.
sgNode* genModuleInfo::PartLod(i32 part) const {
  sgNode* switchNode = PartSwitch(part);
  if (!switchNode) return nullptr;
  for (u32 i = 0; i < switchNode->GetChildCount(); ++i) {
    sgNode* child = switchNode->GetChild(i);
    if (child && child->GetTypeId() == sgTYPE_LOD) return child;
  }
  return nullptr;
}

void genModuleInfo::m_vProcess() {
  HWND window = m_hPanel;
  // The stored handle is not cleared when the page goes away, so it is checked before use. On a
  // hidden page nothing is updated and the timer stands still.
  if (!window || !IsWindow(window) || !IsWindowVisible(window)) return;
  genModuleChrono* clock = genGeneralController::GetModuleChrono();
  FrameSeconds += static_cast<f32>((clock ? clock->GetFrameTime() : 0.0) * 0.001);
  char text[256];
  // The statistics are rewritten only after more than a second has built up, which keeps them
  // readable. With a frame time of 30 each frame adds 0.03, so the 34th frame, at 1.02, triggers
  // the update.
  if (FrameSeconds > 1.f) {
    std::snprintf(text, sizeof(text), "%2.1f", g_pEngine ? static_cast<double>(g_pEngine->GetFramesPerSecond()) : 0.0);
    InfoSetText(window, kIdcFps, text);
    i32 counter = 0, instances = 0;
    if (g_infoSources.animation) g_infoSources.animation(counter, instances);
    std::snprintf(text, sizeof(text), "%d %d/%d", PrimitiveCount, counter, instances);
    InfoSetText(window, kIdcPrimitives, text);
    std::snprintf(text, sizeof(text), "%u", g_infoSources.loadInEditMode ? g_infoSources.loadInEditMode() : 0u);
    InfoSetText(window, kIdcLoadInEditMode, text);
    std::snprintf(text, sizeof(text), "%u", g_infoSources.editModeButton ? g_infoSources.editModeButton() : 0u);
    InfoSetText(window, kIdcEditModeButton, text);
    FrameSeconds = 0.f;
  }
  if (!m_bShowInfo) {
    // Forgetting the selection makes the same object count as new when the info is shown again, so
    // its parts are read afresh.
    m_pLastSelection = nullptr;
    return;
  }
  // Cleared each frame first, so no old values remain when the code below returns early for want
  // of a LOD node or camera.
  for (i32 id : {kIdcDistance, kIdcLodDistances, kIdcCurrentLod}) InfoSetText(window, id, "");
  void* selection = g_infoSources.selection ? g_infoSources.selection() : nullptr;
  if (selection != m_pLastSelection) {
    // Must precede RefreshParts, which keeps a part index that is still in range; the previous
    // object's choice would otherwise carry over to the new one.
    CurrentPart = 0;
    RefreshParts(window);
    m_pLastSelection = selection;
  }
  sgNode* lodNode = selection ? PartLod(CurrentPart) : nullptr;
  if (!lodNode) return;
  const sgLod* lod = static_cast<const sgLod*>(lodNode);
  genCameraModule* cameras = genGeneralController::GetCameraModule();
  if (genCameraNode* camera = cameras ? cameras->GetCurrentCamera() : nullptr) {
    const kmMatrix4& world = lodNode->GetWorldMatrix();
    // Elements 12 to 14 of the world matrix are its translation, so the distance runs from the
    // camera to the LOD node's origin.
    const kmPnt3<float> at(world.m[12], world.m[13], world.m[14]);
    std::snprintf(text, sizeof(text), "%g", static_cast<double>((at - camera->GetCurrentPosition()).Length()));
    InfoSetText(window, kIdcDistance, text);
  }
  std::string distances;
  for (i32 i = 0; i < lod->GetLevelCount(); ++i) {
    std::snprintf(text, sizeof(text), "%g  ", static_cast<double>(lod->GetDistance(i)));
    distances += text;
  }
  InfoSetText(window, kIdcLodDistances, distances.c_str());
  const i32 level = lod->GetActiveIndex();
  InfoSetText(window, kIdcCurrentLod,
              level >= 0 && level < lod->GetLevelCount() ? lod->GetLevelName(level).GetText() : "");
}

// While the selection boxes are drawn the primitive count is not sampled, so the panel keeps the
// last value from before.
void genModuleInfo::m_vRender() {
  if (m_bDrawSelectionInfo && CurrentPart >= 0 && static_cast<size_t>(CurrentPart) < m_parts.size()) {
    DrawSelectionInfo(CurrentPart);
    return;
  }
  if (g_pEngine) PrimitiveCount = g_pEngine->GetPrimitiveCount();
}

// Switching off drops the effects but leaves the check marks alone, so switching on again reads
// them back and restores the former wireframe and drawing choices. Without a window both count as
// unchecked.
void genModuleInfo::ShowInfo(HWND window, bool on) {
  m_bShowInfo = on ? 1 : 0;
  if (window)
    for (i32 id :
         {kIdcDrawSelection, kIdcWireframe, kIdcDistance, kIdcLodDistances, kIdcCurrentLod, kIdcStates, kIdcParts})
      EnableWindow(GetDlgItem(window, id), on ? TRUE : FALSE);
  if (on) {
    m_bDrawSelectionInfo = window && InfoChecked(window, kIdcDrawSelection) ? 1 : 0;
    SetWireframe(window && InfoChecked(window, kIdcWireframe));
    CurrentPart = 0;
    // Comes after the controls are enabled, because it disables the combo boxes again when there
    // is nothing to list.
    RefreshParts(window);
  } else {
    m_bDrawSelectionInfo = 0;
    SetWireframe(false);
  }
}

void genModuleInfo::SetWireframe(bool on) {
  if (g_infoSources.wireframe) g_infoSources.wireframe(on);
}

// Rebuilds the part list from the current selection and then the states that depend on it.
// Afterwards CurrentPart is either a valid index or -1 for no part.
void genModuleInfo::RefreshParts(HWND window) {
  m_parts.clear();
  void* selection = g_infoSources.selection ? g_infoSources.selection() : nullptr;
  HWND parts = window ? GetDlgItem(window, kIdcParts) : nullptr;
  if (!selection) {
    CurrentPart = -1;
    if (parts) EnableWindow(parts, FALSE);
    RefreshStates(window);
    return;
  }
  if (g_infoSources.parts) g_infoSources.parts(selection, m_parts);
  if (parts) {
    EnableWindow(parts, TRUE);
    SendMessageA(parts, CB_RESETCONTENT, 0, 0);
    for (const genInfoPart& part : m_parts)
      SendMessageA(parts, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(part.m_name.GetText()));
  }
  // An index past the end falls back to the first part: with three parts, 4 becomes 0. An empty
  // list gives -1, which also clears the combo box selection below.
  if (m_parts.empty() || CurrentPart >= static_cast<i32>(m_parts.size())) CurrentPart = m_parts.empty() ? -1 : 0;
  if (parts) SendMessageA(parts, CB_SETCURSEL, static_cast<WPARAM>(CurrentPart), 0);
  RefreshStates(window);
}

// Fills the state box and m_optionRows side by side, one entry per row. If options 0, 2 and 5 have
// models but 2 has no state name, m_optionRows becomes {0, 5} and row 1 stands for option 5.
void genModuleInfo::RefreshStates(HWND window) {
  m_optionRows.clear();
  HWND states = window ? GetDlgItem(window, kIdcStates) : nullptr;
  if (states) SendMessageA(states, CB_RESETCONTENT, 0, 0);
  const sgSwitch* switchNode = static_cast<const sgSwitch*>(PartSwitch(CurrentPart));
  if (CurrentPart < 0 || !switchNode || switchNode->GetOptionCount() == 0) {
    if (states) EnableWindow(states, FALSE);
    return;
  }
  // Stays -1 when the active option has no row, and the box then shows no selection.
  i32 selected = -1;
  for (const auto& [option, model] : m_parts[size_t(CurrentPart)].m_models) {
    krString stateName;
    if (!g_infoSources.stateName || !g_infoSources.stateName(option, stateName)) continue;
    krString title;
    GetFileTitleOfPath(title, model);
    const std::string row = std::string(stateName.GetText()) + " : " + title.GetText();
    if (states) SendMessageA(states, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(row.c_str()));
    // Taken before the push, when the size of m_optionRows is still the number of the row just
    // added.
    if (option == switchNode->GetActiveIndex()) selected = static_cast<i32>(m_optionRows.size());
    m_optionRows.push_back(option);
  }
  if (states) {
    EnableWindow(states, TRUE);
    SendMessageA(states, CB_SETCURSEL, static_cast<WPARAM>(selected), 0);
  }
}

void genModuleInfo::OnStateSelected(HWND window) {
  sgSwitch* switchNode = static_cast<sgSwitch*>(PartSwitch(CurrentPart));
  if (!switchNode || !window) return;
  const LRESULT row = SendMessageA(GetDlgItem(window, kIdcStates), CB_GETCURSEL, 0, 0);
  // A negative row means that nothing is selected.
  if (row < 0 || static_cast<size_t>(row) >= m_optionRows.size()) return;
  // The row's option index, not its position: rows skip options that have
  // no model or no state name.
  switchNode->SetActive(m_optionRows[size_t(row)]);
}

// Stores the chosen row first, because RefreshParts empties and refills the box and then selects
// CurrentPart again.
void genModuleInfo::OnPartSelected(HWND window) {
  if (!g_infoSources.selection || !g_infoSources.selection() || !window) return;
  const LRESULT row = SendMessageA(GetDlgItem(window, kIdcParts), CB_GETCURSEL, 0, 0);
  CurrentPart = row < 0 ? -1 : static_cast<i32>(row);
  RefreshParts(window);
}

// Marks each plain or dummy node under the part's LOD node with a box of fixed size, 100 units
// along each axis around the node's origin. It shows where the nodes are, not how large their
// meshes are.
void genModuleInfo::DrawSelectionInfo(i32 part) {
  sgNode* lod = PartLod(part);
  kgImmediateDraw* draw = g_pEngine ? g_pEngine->GetImmediateDraw() : nullptr;
  if (!lod || !draw) return;
  std::vector<sgNode*> nodes;
  InfoCollectNodes(lod, nodes);
  const kgImmediateDraw::Point low(-kInfoBoxHalf, -kInfoBoxHalf, -kInfoBoxHalf);
  const kgImmediateDraw::Point high(kInfoBoxHalf, kInfoBoxHalf, kInfoBoxHalf);
  for (sgNode* node : nodes) draw->DrawMeshBox(node->GetWorldMatrix(), low, high, kInfoBoxColour);
}

INT_PTR genModuleInfo::InfoPanelProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM) {
  genModuleInfo* module = g_infoModule;
  if (!module) return 0;
  // The page starts with the info off: the handle is kept for m_vProcess, the box is unchecked and
  // ShowInfo disables the dependent controls.
  if (msg == WM_INITDIALOG) {
    module->m_hPanel = dialog;
    SendMessageA(GetDlgItem(dialog, kIdcShowInfo), BM_SETCHECK, 0, 0);
    module->ShowInfo(dialog, false);
    return TRUE;
  }
  if (msg != WM_COMMAND) return 0;
  const i32 id = LOWORD(wParam);
  const i32 code = HIWORD(wParam);
  switch (id) {
    case kIdcShowInfo:
      module->ShowInfo(dialog, InfoChecked(dialog, kIdcShowInfo));
      return TRUE;
    case kIdcDrawSelection:
      module->SetDrawSelectionInfo(InfoChecked(dialog, kIdcDrawSelection));
      return TRUE;
    case kIdcWireframe:
      module->SetWireframe(InfoChecked(dialog, kIdcWireframe));
      return TRUE;
    case kIdcStates:
      // Combo boxes send several notifications; only a changed selection is acted on, though the
      // others are reported as handled too.
      if (code == CBN_SELCHANGE) module->OnStateSelected(dialog);
      return TRUE;
    case kIdcParts:
      if (code == CBN_SELCHANGE) module->OnPartSelected(dialog);
      return TRUE;
    default:
      return 0;
  }
}
