// The territory page of the editor: the rollout "Territory" of the "Sim"
// tab (dialog 406). A designer creates, names, colours and configures
// territories, paints cells into them, places their camps and objectives,
// draws and removes border lines, inspects and flags single cells, and
// exports or imports the bare mesh as a puzzle file.
#include <cstdio>
#include <cstdlib>

#include "FrameworkBase/tbmTabManager.h"
#include "GeneralController/genGeneralController.h"
#include "GeneralController/genModuleEvent.h"
#include "SimulationController/simTerritoryModule.h"
#include "SimulationController/simTerritoryServices.h"
#include "TERRAINCONTROLLER/tcTerrainController.h"
#include "TERRAINCONTROLLER/tcTerrainModule.h"
#include "User32/plComDlg32.h"
#include "User32/plGdi32.h"
#include "User32/plUser32.h"
#include "User32/plUser32Dialog.h"

namespace {

using Ed = simTerritoryModule;

// Upper limit on the distance NearestSegment returns when a border is clicked for removal. A click
// with no segment nearer than this removes nothing.
constexpr f32 kSegmentPickDistance = 800.f;
// Kinds of placement handed to startPosing. Camps and objectives share kind 8, so
// m_bPlacingObjective has to tell them apart when OnEntityPlaced is called.
constexpr i32 kPlacementCamp = 8;
constexpr i32 kPlacementBorder = 9;
// Ceiling for the invasion time typed on the page; larger entries are stored as this value.
constexpr f32 kLongestInvasion = 100000.f;
// Indexed by the territory's type, and the combo box index goes straight to SetType, so the order
// must match the type values. Player stands last so that the list can be cut to the first three
// for other territories.
const char* const kTypeNames[] = {"Brigand", "Fief", "Invasion", "Player"};
// The controls whose state follows the selected territory.
const i32 kTerritoryControls[] = {
    Ed::kIdcType,    Ed::kIdcSwatch,     Ed::kIdcColour,       Ed::kIdcCampPrototype,  Ed::kIdcName,  Ed::kIdcInvasion,
    Ed::kIdcAlpha,   Ed::kIdcEnabled,    Ed::kIdcPlaceCamp,    Ed::kIdcDestroyCamp,    Ed::kIdcCamps, Ed::kIdcPaint,
    Ed::kIdcUnpaint, Ed::kIdcObjectives, Ed::kIdcAddObjective, Ed::kIdcRemoveObjective};

// Builds the page's dialog template in memory and registers it under kPageDialog. Positions and
// sizes are in dialog units, and a combo box's height includes its dropped list. Labels and group
// boxes that are never looked up carry the id 0xFFFF.
void RegisterTerritoryResource() {
  using Item = plUser32::DialogItemTemplate;
  plUser32::DialogTemplate page;
  page.style = WS_CHILD | DS_SETFONT;
  page.cx = 186;
  page.cy = 342;
  page.fontName = "MS Sans Serif";
  page.pointSize = 8;
  const DWORD label = WS_VISIBLE | SS_LEFT;
  const DWORD button = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
  const DWORD check = WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX;
  // Neither this style nor the list box style below asks for sorting. Rows therefore stay in the
  // order they were added, and the handlers use a row's index directly as an index into the
  // matching vector.
  const DWORD combo = WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST;
  const DWORD edit = WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL;
  // LBS_NOTIFY makes the list box send LBN_SELCHANGE, which OnCommand needs to select the entity
  // of a clicked row.
  const DWORD list = WS_VISIBLE | WS_TABSTOP | WS_BORDER | WS_VSCROLL | LBS_NOTIFY;
  const DWORD group = WS_VISIBLE | BS_GROUPBOX;
  page.items = {
      Item{"STATIC", "Select territory :", 0xFFFF, label, 0, 4, 6, 60, 8},
      Item{"COMBOBOX", "", Ed::kIdcTerritories, combo, 0, 66, 4, 116, 80},
      Item{"BUTTON", "Create", Ed::kIdcCreate, button, 0, 66, 20, 56, 14},
      Item{"BUTTON", "Remove", Ed::kIdcRemove, button, 0, 126, 20, 56, 14},
      Item{"STATIC", "Type :", 0xFFFF, label, 0, 4, 40, 60, 8},
      Item{"COMBOBOX", "", Ed::kIdcType, combo, 0, 66, 38, 116, 60},
      Item{"STATIC", "Nom :", 0xFFFF, label, 0, 4, 56, 60, 8},
      Item{"EDIT", "", Ed::kIdcName, edit, 0, 66, 54, 116, 12},
      Item{"STATIC", "Couleur :", 0xFFFF, label, 0, 4, 72, 60, 8},
      Item{"STATIC", "", Ed::kIdcSwatch, WS_VISIBLE | SS_LEFT | WS_BORDER, 0, 66, 70, 40, 12},
      Item{"BUTTON", "...", Ed::kIdcColour, button, 0, 110, 70, 20, 12},
      Item{"STATIC", "Alpha Terr.", 0xFFFF, label, 0, 4, 88, 60, 8},
      Item{"EDIT", "", Ed::kIdcAlpha, edit, 0, 66, 86, 40, 12},
      Item{"STATIC", "Tps invasion :", 0xFFFF, label, 0, 4, 104, 60, 8},
      Item{"EDIT", "", Ed::kIdcInvasion, edit, 0, 66, 102, 60, 12},
      Item{"BUTTON", "Territoire activé :", Ed::kIdcEnabled, check, 0, 4, 118, 100, 10},
      Item{"BUTTON", "Paint cell", Ed::kIdcPaint, button, 0, 4, 132, 56, 14},
      Item{"BUTTON", "Unpaint cell", Ed::kIdcUnpaint, button, 0, 64, 132, 56, 14},
      Item{"BUTTON", "Enemy camp", 0xFFFF, group, 0, 2, 150, 182, 66},
      Item{"COMBOBOX", "", Ed::kIdcCampPrototype, combo, 0, 8, 162, 112, 80},
      Item{"BUTTON", "Create", Ed::kIdcPlaceCamp, button, 0, 124, 162, 56, 14},
      Item{"LISTBOX", "", Ed::kIdcCamps, list, 0, 8, 178, 80, 34},
      Item{"BUTTON", "Destroy", Ed::kIdcDestroyCamp, button, 0, 92, 178, 36, 14},
      Item{"BUTTON", "Add objectif", Ed::kIdcAddObjective, button, 0, 130, 178, 52, 14},
      Item{"LISTBOX", "", Ed::kIdcObjectives, list, 0, 92, 194, 44, 18},
      Item{"BUTTON", "Remove", Ed::kIdcRemoveObjective, button, 0, 140, 196, 42, 14},
      Item{"BUTTON", "Puzzle", static_cast<UINT>(Ed::kIdcPuzzleGroup), group, 0, 2, 218, 182, 56},
      Item{"BUTTON", "Export", Ed::kIdcExport, button, 0, 8, 228, 56, 14},
      Item{"BUTTON", "Import", Ed::kIdcImport, button, 0, 68, 228, 56, 14},
      Item{"STATIC", "Puzzle borders :", 0xFFFF, label, 0, 8, 246, 80, 8},
      Item{"BUTTON", "Create borders", Ed::kIdcCreateBorders, button, 0, 8, 256, 84, 14},
      Item{"BUTTON", "Remove borders", Ed::kIdcRemoveBorders, button, 0, 96, 256, 84, 14},
      Item{"BUTTON", "Cell edition", 0xFFFF, group, 0, 2, 276, 182, 62},
      Item{"BUTTON", "Pick cell", Ed::kIdcPickCell, button, 0, 8, 286, 56, 14},
      Item{"STATIC", "Nb cell :", 0xFFFF, label, 0, 68, 289, 36, 8},
      Item{"STATIC", "", Ed::kIdcCellCount, label, 0, 104, 289, 40, 8},
      Item{"STATIC", "Nom :", 0xFFFF, label, 0, 8, 304, 30, 8},
      Item{"EDIT", "", Ed::kIdcCellName, edit | ES_READONLY, 0, 40, 302, 70, 12},
      Item{"STATIC", "Propriétaire :", 0xFFFF, label, 0, 114, 304, 50, 8},
      Item{"STATIC", "", Ed::kIdcCellOwner, label, 0, 114, 314, 68, 8},
      Item{"BUTTON", "Cellule activée", Ed::kIdcCellEnabled, check, 0, 8, 322, 70, 10},
      Item{"BUTTON", "Cellule bloquée", Ed::kIdcCellBlocked, check, 0, 84, 322, 70, 10},
  };
  plUser32::RegisterDialogResource(simTerritoryModule::kPageDialog, page);
}

HWND Item(HWND page, i32 id) { return GetDlgItem(page, id); }

void SetText(HWND page, i32 id, const char* text) { SetWindowTextA(Item(page, id), text); }

// Returns at most 255 characters; longer text is cut. The buffer starts zeroed, so a control that
// is missing or empty gives an empty string.
std::string GetText(HWND page, i32 id) {
  char text[256] = {};
  GetWindowTextA(Item(page, id), text, sizeof(text));
  return text;
}

bool IsChecked(HWND page, i32 id) { return SendMessageA(Item(page, id), BM_GETCHECK, 0, 0) == BST_CHECKED; }

void SetChecked(HWND page, i32 id, bool on) {
  SendMessageA(Item(page, id), BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0);
}

void Enable(HWND page, i32 id, bool on) { EnableWindow(Item(page, id), on ? TRUE : FALSE); }

// Returns the selected row, or -1 when nothing is selected: CB_ERR and LB_ERR are both -1. Callers
// must rule that out before indexing.
i32 Selection(HWND page, i32 id, bool listBox) {
  const UINT message = listBox ? static_cast<UINT>(LB_GETCURSEL) : static_cast<UINT>(CB_GETCURSEL);
  return static_cast<i32>(SendMessageA(Item(page, id), message, 0, 0));
}

// Asks the services for the names anew on each call. Their order matters: the camp prototype list
// shows them in it, and a new objective uses the first one.
std::vector<krString> PosingFlags() {
  std::vector<krString> names;
  simTerritoryServices::Get().posingFlagNames(names);
  return names;
}

// A missing name becomes an empty string so that the entity still gets a row, which keeps the rows
// in step with the camp and objective vectors.
const char* PrototypeName(entBase* e) {
  const char* text = simTerritoryServices::Get().prototypeName(e);
  return text ? text : "";
}

// The cell or segment under the mouse, from the terrain hit of the
// event's position.
bool PickGround(const genEventArgs& args, kmPnt3<f32>& out) {
  const tcTerrainController* terrain = tcTerrainController::GetInstance();
  const tcTerrainModule* ground = terrain ? terrain->GetTerrainModule() : nullptr;
  // Fails when the event has no position, when there is no terrain, or when the pick finds no
  // ground; the output may be used only after a true result.
  return args.position && ground && ground->PickFromScreen(args.position[0], args.position[1], out);
}

// Makes one tool the meaning of the left click. The action name must be one that RegisterEditor
// has registered.
void SetMouseMode(const char* action) {
  genModuleEvent* events = genGeneralController::GetModuleEvent();
  if (!events) return;
  // Restoring the defaults first drops the click binding of the tool chosen before, so painting
  // and border removal, for example, do not both answer the same click.
  events->RestoreDefaultBindings();
  events->BindAction(action, genEVT_CLICDOWNLEFT, genMOD_NONE);
}

}  // namespace

void simTerritoryModule::RegisterEditor() {
  // The template has to be registered before AddRollout asks for dialog kPageDialog.
  RegisterTerritoryResource();
  tbmTabManager::AddTab("Sim");
  m_editorPage = tbmTabManager::AddRollout("Sim", "Territory", kPageDialog, &simTerritoryModule::PageProc, 0);
  if (genModuleEvent* events = genGeneralController::GetModuleEvent()) {
    // The handlers are static; the module travels along as the object pointer, which each of them
    // casts back.
    events->AddActionCallback("Ed_OnMouseMoveCell", &simTerritoryModule::OnMouseMoveCell, this);
    events->AddActionCallback("Ed_OnMouseClickCell", &simTerritoryModule::OnMouseClickCell, this);
    events->AddActionCallback("Ed_OnMousePaintCell", &simTerritoryModule::OnMousePaintCell, this);
    events->AddActionCallback("Ed_OnMouseUnpaintCell", &simTerritoryModule::OnMouseUnpaintCell, this);
    events->AddActionCallback("Ed_OnMouseRemoveSegment", &simTerritoryModule::OnMouseRemoveSegment, this);
  }
}

void simTerritoryModule::RefreshEditorPage() {
  if (!m_editorPage) return;
  RefreshTerritoryList(m_editorPage, true);
  RefreshCellInfo(m_editorPage);
}

// Refills the territory list and restores the selection by pointer, not by row, so it survives
// territories being added, removed or renamed.
void simTerritoryModule::RefreshTerritoryList(HWND page, bool refreshFields) {
  HWND combo = Item(page, kIdcTerritories);
  SendMessageA(combo, CB_RESETCONTENT, 0, 0);
  for (const simTerritory* t : m_territories)
    SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t->name.GetText()));
  // With territories present and none selected, the first becomes the selection. The handler for
  // Remove relies on this after it clears the pointer.
  if (!m_territories.empty() && !m_pSelected) m_pSelected = m_territories.front();
  // Stays -1 when the selected territory is not in the list, and CB_SETCURSEL with -1 leaves the
  // combo box without a selection.
  i32 index = -1;
  for (std::size_t i = 0; i < m_territories.size(); ++i)
    if (m_territories[i] == m_pSelected) index = static_cast<i32>(i);
  Enable(page, kIdcRemove, !m_territories.empty() && m_pSelected && !m_pSelected->IsPlayer());
  SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
  // Skipped while the name is being typed, because rewriting the edit box would disturb the caret
  // in the middle of the input.
  if (refreshFields) RefreshTerritoryFields(page);
}

void simTerritoryModule::RefreshTerritoryFields(HWND page) {
  simTerritory* t = m_pSelected;
  // Everything is enabled first and then narrowed by the territory's kind below; the other way
  // round this loop would undo the restrictions. Without a territory the controls are disabled and
  // keep their last contents.
  for (i32 id : kTerritoryControls) Enable(page, id, t != nullptr);
  if (!t) return;
  // Setting an edit box's text sends EN_CHANGE at once, and OnCommand would store the displayed
  // text as if it had been typed. An invasion time of 1234.567, shown by %g as 1234.57, would lose
  // its last digit that way. The flag makes those handlers return early.
  m_bRefreshingPage = 1;
  const bool player = t->IsPlayer();
  if (player) {
    Enable(page, kIdcRemove, false);
    Enable(page, kIdcType, false);
    Enable(page, kIdcName, false);
    Enable(page, kIdcEnabled, false);
  }
  // Cells are not painted by hand into the player's territory or into an invasion.
  if (player || t->IsInvasion()) Enable(page, kIdcPaint, false);
  HWND type = Item(page, kIdcType);
  SendMessageA(type, CB_RESETCONTENT, 0, 0);
  // The fourth name, Player, is offered only for the player's own territory, whose type control is
  // disabled above. No other territory can be turned into the player's here.
  for (u32 i = 0; i < (player ? 4u : 3u); ++i)
    SendMessageA(type, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(kTypeNames[i]));
  SendMessageA(type, CB_SETCURSEL, static_cast<WPARAM>(t->type), 0);
  SetText(page, kIdcName, t->name.GetText());
  HWND protos = Item(page, kIdcCampPrototype);
  SendMessageA(protos, CB_RESETCONTENT, 0, 0);
  for (const krString& name : PosingFlags())
    SendMessageA(protos, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.GetText()));
  SendMessageA(protos, CB_SETCURSEL, static_cast<WPARAM>(m_selectedCampPrototype), 0);
  HWND camps = Item(page, kIdcCamps);
  SendMessageA(camps, LB_RESETCONTENT, 0, 0);
  // The rows follow the order of the vector, and the select and destroy handlers depend on that.
  for (entBase* e : t->camps) SendMessageA(camps, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(PrototypeName(e)));
  HWND objectives = Item(page, kIdcObjectives);
  SendMessageA(objectives, LB_RESETCONTENT, 0, 0);
  for (entBase* e : t->objectives)
    SendMessageA(objectives, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(PrototypeName(e)));
  char text[64];
  std::snprintf(text, sizeof(text), "%g", static_cast<double>(t->invasionTime));
  SetText(page, kIdcInvasion, text);
  std::snprintf(text, sizeof(text), "%u", static_cast<unsigned>(t->alpha));
  SetText(page, kIdcAlpha, text);
  SetChecked(page, kIdcEnabled, t->enabled != 0);
  m_bRefreshingPage = 0;
  // Forces a WM_PAINT, which is where the colour swatch is filled with the selected territory's
  // colour.
  InvalidateRect(page, nullptr, TRUE);
}

void simTerritoryModule::RefreshCellInfo(HWND page) {
  char text[32];
  // The cell count describes the whole mesh, so it is written even when no cell is picked.
  std::snprintf(text, sizeof(text), "%d", static_cast<i32>(m_cells.size()));
  SetText(page, kIdcCellCount, text);
  simTerritoryCell* c = m_pPickedCell;
  for (i32 id : {kIdcCellName, kIdcCellEnabled, kIdcCellBlocked}) Enable(page, id, c != nullptr);
  if (!c) return;
  SetText(page, kIdcCellName, c->name.GetText());
  SetChecked(page, kIdcCellEnabled, c->enabled != 0);
  SetChecked(page, kIdcCellBlocked, c->blocked != 0);
  SetText(page, kIdcCellOwner, c->owner ? c->owner->name.GetText() : "");
}

// Returns false both when the user cancels and when the dialog fails, and leaves the path
// untouched in either case.
bool simTerritoryModule::AskPuzzlePath(HWND page, bool save, std::string& path) {
  char file[260] = {};
  OPENFILENAMEA ofn = {};
  ofn.lStructSize = sizeof(ofn);
  ofn.hwndOwner = page;
  // The filter is a list of pairs of label and pattern closed by an empty string. The literal's
  // own terminator supplies the second of the two zeros at the end.
  static const char kFilter[] = "Puzzle files (*.ter)\0*.ter\0";
  ofn.lpstrFilter = kFilter;
  ofn.lpstrFile = file;
  ofn.nMaxFile = sizeof(file);
  ofn.lpstrInitialDir = "..\\Data";
  ofn.lpstrDefExt = "ter";
  // Saving over an existing file asks first; opening accepts only a file that exists.
  ofn.Flags = save ? OFN_OVERWRITEPROMPT : OFN_FILEMUSTEXIST;
  if (!(save ? GetSaveFileNameA(&ofn) : GetOpenFileNameA(&ofn))) return false;
  path = file;
  return !path.empty();
}

// Handles the page's notifications by control id. The selected territory is read once at the top
// and may be null, so each case that needs it checks for itself. The notification code is tested
// only for lists and edit boxes, which send several kinds.
void simTerritoryModule::OnCommand(HWND page, i32 id, i32 code) {
  simTerritory* t = m_pSelected;
  const auto& services = simTerritoryServices::Get();
  switch (id) {
    case kIdcColour: {
      if (!t) return;
      // Static so that the custom colours mixed in the dialog are still there the next time it
      // opens.
      static COLORREF custom[16] = {};
      CHOOSECOLORA cc = {};
      cc.lStructSize = sizeof(cc);
      cc.hwndOwner = page;
      // COLORREF is 0x00BBGGRR; the territory's colour A8R8G8B8.
      cc.rgbResult = ((t->colour >> 16) & 0xFF) | (t->colour & 0xFF00) | ((t->colour & 0xFF) << 16);
      cc.lpCustColors = custom;
      cc.Flags = CC_FULLOPEN | CC_RGBINIT;
      if (!ChooseColorA(&cc)) return;
      // Turns the dialog's order back into the territory's. A chosen 0x000080FF gives r = 0xFF, g
      // = 0x80 and b = 0, stored as 0xFFFF8000. The top byte is always full, since the opacity is
      // edited separately through the alpha field.
      const u32 r = cc.rgbResult & 0xFF, g = (cc.rgbResult >> 8) & 0xFF, b = (cc.rgbResult >> 16) & 0xFF;
      t->SetColour(0xFF000000u | (r << 16) | (g << 8) | b);
      // The colour appears in three places: the border meshes, the territory map and the swatch.
      // Each needs its own refresh.
      m_bBordersDirty = 1;
      RefreshTerritoryMap(nullptr);
      InvalidateRect(page, nullptr, TRUE);
      return;
    }
    case kIdcTerritories: {
      // A combo box also reports focus changes and the opening of its list; only a changed
      // selection matters here.
      if (code != CBN_SELCHANGE) return;
      const i32 i = Selection(page, kIdcTerritories, false);
      m_pSelected = i >= 0 && static_cast<std::size_t>(i) < m_territories.size()
                        ? m_territories[static_cast<std::size_t>(i)]
                        : nullptr;
      RefreshTerritoryList(page, true);
      return;
    }
    case kIdcCreate:
      m_pSelected = AddTerritory();
      RefreshTerritoryList(page, true);
      return;
    case kIdcRemove:
      // Repeats the rule behind the disabled button: the player's territory cannot be removed.
      if (!t || t->IsPlayer()) return;
      RemoveTerritory(t);
      // The pointer must not outlive the removed territory; the list refresh then picks the first
      // remaining one.
      m_pSelected = nullptr;
      RefreshTerritoryList(page, true);
      return;
    case kIdcType: {
      if (code != CBN_SELCHANGE || !t) return;
      const i32 i = Selection(page, kIdcType, false);
      if (i != -1) t->SetType(i);
      // The new type can change which controls are allowed; an invasion, for one, disables Paint.
      RefreshTerritoryFields(page);
      return;
    }
    case kIdcCampPrototype: {
      if (code != CBN_SELCHANGE) return;
      const i32 i = Selection(page, kIdcCampPrototype, false);
      if (i != -1) m_selectedCampPrototype = i;
      return;
    }
    case kIdcExport: {
      std::string path;
      if (AskPuzzlePath(page, true, path)) ExportPuzzle(path.c_str());
      return;
    }
    case kIdcImport: {
      std::string path;
      if (AskPuzzlePath(page, false, path)) ImportPuzzle(path.c_str());
      return;
    }
    case kIdcRemoveBorders:
      SetMouseMode("Ed_OnMouseRemoveSegment");
      return;
    case kIdcPlaceCamp: {
      const std::string name = GetText(page, kIdcCampPrototype);
      // The list offers names only, so the prototype must be confirmed to exist before posing
      // starts.
      if (name.empty() || !services.prototypeExists(name.c_str())) return;
      // Must be cleared before posing: an earlier objective leaves it set, and the new camp would
      // then be filed as an objective.
      m_bPlacingObjective = 0;
      services.startPosing(kPlacementCamp, 1, name.c_str());
      return;
    }
    case kIdcEnabled:
      if (t) t->SetEnabled(IsChecked(page, kIdcEnabled));
      return;
    case kIdcName:
      if (code != EN_CHANGE || !t || m_bRefreshingPage) return;
      t->SetName(GetText(page, kIdcName).c_str());
      RefreshTerritoryList(page, false);
      return;
    case kIdcCreateBorders:
      services.startPosing(kPlacementBorder, 1, nullptr);
      return;
    case kIdcAlpha:
      if (code != EN_CHANGE || !t || m_bRefreshingPage) return;
      t->SetAlpha(static_cast<u8>(std::atoi(GetText(page, kIdcAlpha).c_str())));
      m_bBordersDirty = 1;
      return;
    case kIdcInvasion: {
      if (code != EN_CHANGE || !t || m_bRefreshingPage) return;
      const f32 v = static_cast<f32>(std::atof(GetText(page, kIdcInvasion).c_str()));
      // Text without a leading number is read by atof as 0, and zero or less means the invasion
      // never comes. So 500 is kept, 250000 becomes 100000, and both -5 and an empty box give
      // kNever.
      t->SetInvasionTime(v > 0.f ? std::min(v, kLongestInvasion) : simTerritory::kNever);
      return;
    }
    case kIdcPickCell:
      SetMouseMode("Ed_OnMouseClickCell");
      return;
    case kIdcCellEnabled:
      if (m_pPickedCell) m_pPickedCell->enabled = IsChecked(page, kIdcCellEnabled) ? 1 : 0;
      return;
    case kIdcPaint:
      SetMouseMode("Ed_OnMousePaintCell");
      return;
    case kIdcUnpaint:
      SetMouseMode("Ed_OnMouseUnpaintCell");
      return;
    case kIdcCamps:
    case kIdcObjectives: {
      if (code != LBN_SELCHANGE || !t) return;
      // Both lists share this code; the control's id decides which vector the row refers to.
      const std::vector<entBase*>& list = id == kIdcCamps ? t->camps : t->objectives;
      const i32 i = Selection(page, id, true);
      if (i >= 0 && static_cast<std::size_t>(i) < list.size()) services.selectEntity(list[static_cast<std::size_t>(i)]);
      return;
    }
    case kIdcDestroyCamp:
    case kIdcRemoveObjective: {
      if (!t) return;
      std::vector<entBase*>& list = id == kIdcDestroyCamp ? t->camps : t->objectives;
      const i32 i = Selection(page, id == kIdcDestroyCamp ? kIdcCamps : kIdcObjectives, true);
      if (i >= 0 && static_cast<std::size_t>(i) < list.size()) {
        // The pointer is taken out first because the list is a reference to the territory's own
        // vector, which RemoveEntity works on.
        entBase* e = list[static_cast<std::size_t>(i)];
        // The entity leaves the territory before it is destroyed, so the territory is not left
        // pointing at a dead entity.
        t->RemoveEntity(e);
        services.destroy(e);
      }
      RefreshTerritoryFields(page);
      return;
    }
    case kIdcAddObjective: {
      const std::vector<krString> flags = PosingFlags();
      if (flags.empty() || !services.prototypeExists(flags[0].GetText())) return;
      // Tells OnEntityPlaced to file the entity as an objective; the posing itself is the same as
      // for a camp.
      m_bPlacingObjective = 1;
      services.startPosing(kPlacementCamp, 1, flags[0].GetText());
      return;
    }
    case kIdcCellBlocked:
      if (m_pPickedCell) m_pPickedCell->blocked = IsChecked(page, kIdcCellBlocked) ? 1 : 0;
      return;
    default:
      return;
  }
}

// A window procedure has no object, so the module is fetched through its instance. Without one,
// messages are left to the default dialog handling.
INT_PTR simTerritoryModule::PageProc(HWND page, UINT msg, WPARAM wParam, LPARAM) {
  simTerritoryModule* m = GetInstance();
  if (!m) return 0;
  switch (msg) {
    case WM_INITDIALOG:
      // Stored here as well as in RegisterEditor, so the handle is known from the page's first
      // message on.
      m->m_editorPage = page;
      m->RefreshTerritoryList(page, true);
      m->RefreshCellInfo(page);
      return TRUE;
    case WM_PAINT: {
      // Without a selection there is no colour to show and the swatch is left alone.
      if (!m->m_pSelected) return 0;
      HWND swatch = Item(page, kIdcSwatch);
      HDC dc = GetDC(swatch);
      RECT r;
      GetClientRect(swatch, &r);
      const u32 c = m->m_pSelected->colour;
      // The colour is A8R8G8B8, so red is taken from bits 16 to 23 and blue from the lowest byte,
      // the reverse of a COLORREF.
      HBRUSH brush = CreateSolidBrush(RGB((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF));
      FillRect(dc, &r, brush);
      // The brush and the device context are obtained on every paint and must both be given back,
      // or repainting would use up GDI handles.
      DeleteObject(brush);
      ReleaseDC(swatch, dc);
      return 0;
    }
    case WM_SHOWWINDOW:
      // Hiding the page drops the selection and the picked cell. Showing it again therefore starts
      // with the first territory selected.
      if (wParam) {
        m->RefreshTerritoryList(page, true);
      } else {
        m->m_pSelected = nullptr;
        m->m_pPickedCell = nullptr;
      }
      return 0;
    case WM_COMMAND:
      // For WM_COMMAND the low word holds the control's id and the high word the notification
      // code.
      m->OnCommand(page, LOWORD(wParam), HIWORD(wParam));
      return TRUE;
    default:
      return 0;
  }
}

// Null when the mouse is not over terrain or no cell lies at the hit; the paint functions accept
// that.
simTerritoryCell* simTerritoryModule::CellUnderMouse(const genEventArgs& args) const {
  kmPnt3<f32> hit;
  return PickGround(args, hit) ? GetCellAt(hit.x, hit.y) : nullptr;
}

void simTerritoryModule::OnMouseMoveCell(const genEventArgs& args, void* object) {
  auto* m = static_cast<simTerritoryModule*>(object);
  // Moving off the mesh sets the picked cell to null, which disables the cell controls on refresh.
  m->m_pPickedCell = m->CellUnderMouse(args);
  if (m->m_editorPage) m->RefreshCellInfo(m->m_editorPage);
}

void simTerritoryModule::OnMouseClickCell(const genEventArgs& args, void* object) {
  auto* m = static_cast<simTerritoryModule*>(object);
  m->m_pPickedCell = m->CellUnderMouse(args);
  // Unlike mere hovering, a click also requests new border meshes.
  m->m_bBordersDirty = 1;
  if (m->m_editorPage) m->RefreshCellInfo(m->m_editorPage);
}

void simTerritoryModule::OnMousePaintCell(const genEventArgs& args, void* object) {
  auto* m = static_cast<simTerritoryModule*>(object);
  m->PaintCell(m->CellUnderMouse(args));
}

void simTerritoryModule::OnMouseUnpaintCell(const genEventArgs& args, void* object) {
  auto* m = static_cast<simTerritoryModule*>(object);
  m->UnpaintCell(m->CellUnderMouse(args));
}

void simTerritoryModule::OnMouseRemoveSegment(const genEventArgs& args, void* object) {
  auto* m = static_cast<simTerritoryModule*>(object);
  kmPnt3<f32> hit, at;
  simTerritorySegment* s = nullptr;
  // The order of the tests matters: PickGround fills the hit that NearestSegment measures from,
  // and the segment is valid only after that call. Without any segments the distance is
  // simTERRITORY_FAR, 1e10, which fails the limit of 800.
  if (PickGround(args, hit) && m->NearestSegment(hit, at, s) < kSegmentPickDistance && s) m->RemoveSegment(s);
}

// Gives the cell to the selected territory, but only if IsAdjacent accepts it. A miss, a missing
// selection or a refused cell changes nothing.
void simTerritoryModule::PaintCell(simTerritoryCell* c) {
  simTerritory* t = m_pSelected;
  if (!c || !t || !t->IsAdjacent(c)) return;
  // Both sides of the link are updated: the cell's owner here and the territory's own cells in the
  // next call.
  c->SetOwner(t, true);
  t->AddCell(c);
  m_bBordersDirty = 1;
  if (m_editorPage) RefreshCellInfo(m_editorPage);
}

// The selection only has to exist; the cell loses its owner whichever territory that is.
void simTerritoryModule::UnpaintCell(simTerritoryCell* c) {
  if (!c || !m_pSelected) return;
  c->SetOwner(nullptr, true);
  m_bBordersDirty = 1;
  if (m_editorPage) RefreshCellInfo(m_editorPage);
}

// Completes the posing begun by Create or Add objectif. The entity goes to the territory selected
// at this moment, and without a selection nothing is recorded.
void simTerritoryModule::OnEntityPlaced(entBase* entity, const genEventArgs* mouse) {
  simTerritory* t = m_pSelected;
  if (!t || !entity) return;
  // Outside an invasion, the cell under the mouse becomes the territory's main cell, for
  // objectives as well as camps. Without a mouse event or a cell there, the main cell stays as it
  // was.
  if (!t->IsInvasion() && mouse)
    if (simTerritoryCell* c = CellUnderMouse(*mouse)) t->SetMainCell(c);
  if (m_bPlacingObjective)
    t->AddObjective(entity);
  else
    t->AddCamp(entity);
  // The entity is also told its territory, so the link can be followed from either end.
  simTerritoryServices::Get().setCampTerritory(entity, t);
  if (m_editorPage) RefreshTerritoryFields(m_editorPage);
  m_bBordersDirty = 1;
}
