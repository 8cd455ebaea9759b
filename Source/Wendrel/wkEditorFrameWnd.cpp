#include "Wendrel/wkEditorFrameWnd.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "Core/krFileZipDir.h"
#include "Core/krLogChannelManager.h"
#include "Core/krMem.h"
#include "Core/krPath.h"
#include "DisasterController/disInvasionModule.h"
#include "EntityController/entForest.h"
#include "FrameworkBase/tbmDialogResources.h"
#include "FrameworkBase/tbmTabManager.h"
#include "FrameworkBase/wdLogChannels.h"
#include "GameModeController/gmoGameModeController.h"
#include "GameModeController/gmoMainPanel.h"
#include "GeneralController/genGeneralController.h"
#include "GeneralController/genModuleEvent.h"
#include "GeneralController/genModuleOptionGraph.h"
#include "GeneralController/genModuleScript.h"
#include "Graph3D/Disp/dispDev.h"
#include "Graph3D/LowLevel/kgEngineDx.h"
#include "OverlayWidget/koWidgetManager.h"
#include "OverlayWidgetController/ovwCursor.h"
#include "OverlayWidgetController/ovwOverlayWidgetController.h"
#include "PrototypeController/proGeneralManager.h"
#include "PrototypeController/proPrototypeController.h"
#include "SceneGraph/sgGraphEngine.h"
#include "SectorController/secSectorController.h"
#include "SimulationController/simModulePathFinding.h"
#include "SimulationController/simModuleRoad.h"
#include "SimulationController/simSimulationController.h"
#include "SimulationController/simTerritoryModule.h"
#include "TERRAINCONTROLLER/tcBrushModule.h"
#include "TERRAINCONTROLLER/tcTerrainController.h"
#include "TERRAINCONTROLLER/tcTerrainShaderModule.h"
#include "UnitController/uniSelectionModule.h"
#include "UnitController/uniUnitController.h"
#include "User32/plSystemLibraries.h"
#include "User32/plUser32.h"
#include "Wendrel/wkEditorMenu.h"
#include "Wendrel/wkResources.h"
#include "Wendrel/wkWorldInstance.h"
#include "Win32/plWin32MessageBox.h"

namespace {

wkWorldInstance* g_pWorld = nullptr;
bool g_bTyping = false;

constexpr f32 kMipmapLodBias = -1.f;

// ---- the 3D viewport widget's callbacks: the world's render pass and the
// input of the general controller's event module ----

genModuleEvent* Events() { return genGeneralController::GetModuleEvent(); }

// The widget's button type as the event module's button (0 left, 1 middle,
// 2 right); -1 for a type that is no button.
i32 ViewportButton(i32 type) {
  switch (type) {
    case 0:
      return 0;
    case 1:
      return 2;
    case 2:
      return 1;
    default:
      return -1;
  }
}

// The world drawn inside the interface; the widgets drawn after it lie over
// it whatever the depth of the ground behind them.
void ViewportProcess(koWidget*) {
  if (wkWorldInstance* world = wkEditorFrameWnd::GetWorld()) world->m_vRender();
  if (g_pEngine) g_pEngine->ClearZBuffer(1.f);
}

void ViewportActive(koWidget*, i32) {}

// Only the points over the viewport reach the event module.
void ViewportMouseMove(koWidget* widget, const koMouseState* mouse) {
  genModuleEvent* events = Events();
  if (!events || !mouse || !widget->Contains(static_cast<f32>(mouse->x), static_cast<f32>(mouse->y))) return;
  const i32 position[2] = {mouse->x, mouse->y};
  events->MouseMove(position);
  if (mouse->wheel != 0) events->Wheel(mouse->wheel);
}

// The move that brings the mouse back over the view goes to the widget that
// had the focus until then, and the view only takes the focus with the
// press: with no button held, the event module then still hovers where the
// mouse left the view (or at its reset position). The press carries the
// mouse's position, which the module learns first, so that the press lands
// under the cursor.
void CatchUpWithPress(koWidget* widget, const koMouseState* mouse) {
  genModuleEvent* events = Events();
  if (!events || !mouse) return;
  for (i32 b = 0; b < 3; ++b)
    if (events->IsButtonDown(b)) return;
  if (events->GetHoverX() == mouse->x && events->GetHoverY() == mouse->y) return;
  if (!widget->Contains(static_cast<f32>(mouse->x), static_cast<f32>(mouse->y))) return;
  const i32 position[2] = {mouse->x, mouse->y};
  events->MouseMove(position);
}

// A left press that the manager reports as a click (not a held button) is
// the window's double click.
bool ViewportMouseDown(koWidget* widget, i32 type, const koMouseState* mouse) {
  genModuleEvent* events = Events();
  const i32 button = ViewportButton(type);
  if (!events || button < 0) return true;
  CatchUpWithPress(widget, mouse);
  if (type == 0 && mouse && mouse->clicked[0]) {
    events->DoubleClick(0);
  } else {
    events->MouseButton(button, true);
  }
  return true;
}

bool ViewportMouseUp(koWidget*, i32 type, const koMouseState*) {
  genModuleEvent* events = Events();
  const i32 button = ViewportButton(type);
  if (events && button >= 0) events->MouseButton(button, false);
  return true;
}

void ViewportFocus(koWidget*, i32 flag) {
  genModuleEvent* events = Events();
  if (!events) return;
  if (flag == 1) {
    events->MouseEntered();
  } else {
    events->MouseLeft();
  }
}

void ViewportEvent(koWidget*, i32 message, koMsgValue value, koMsgValue, koMsgValue, koMsgValue) {
  genModuleEvent* events = Events();
  if (!events || wkEditorFrameWnd::IsTyping()) return;
  const i32 key = static_cast<i32>(value & 0xFFFF);
  if (message == koMsgKeyDown) events->KeyEvent(key, true);
  if (message == koMsgKeyUp) events->KeyEvent(key, false);
}

koWidgetManager* Widgets() {
  ovwOverlayWidgetController* overlay = GetOverlayWidgetController();
  return overlay ? &overlay->GetWidgetManager() : nullptr;
}

// The mouse over the 3D view feeds the event module; the viewport covers the
// current video mode.
void ConnectViewport() {
  koWidgetManager* widgets = Widgets();
  if (!widgets) return;
  widgets->SetButtonCode(0, 0);
  widgets->SetButtonCode(1, 2);
  widgets->SetButtonCode(2, 1);
  koWidget* viewport = widgets->FindWidget("VIEWPORT", nullptr);
  koWidget* root = widgets->GetRootWidget();
  if (!viewport || !root) return;
  koWidgetCallbacks* callbacks = viewport->CreateCallbackTable();
  callbacks->OnProcess = ViewportProcess;
  callbacks->userData = 0;
  callbacks->OnMouseMove = ViewportMouseMove;
  callbacks->OnMouseDown = ViewportMouseDown;
  callbacks->OnMouseUp = ViewportMouseUp;
  callbacks->OnFocus = ViewportFocus;
  callbacks->OnEvent = ViewportEvent;
  callbacks->OnActive = ViewportActive;
  viewport->SetSize(static_cast<f32>(g_DisplaySettings.m_current.m_width),
                    static_cast<f32>(g_DisplaySettings.m_current.m_height));
  // The viewport holds the mouse and the keys until a press elsewhere,
  // through the frames that hold it.
  for (koWidget* child = viewport; child != root;) {
    koWidget* parent = child->GetParentWidget();
    if (!parent) break;
    parent->SetFocusedChild(child, true);
    parent->SetActiveChild(child, true);
    child = parent;
  }
}

void ClearEventKeys() {
  if (!wkEditorFrameWnd::GetWorld()) return;
  if (genModuleEvent* events = Events()) events->ReleaseAllKeys();
}

// Every texture stage of the device gets the mip-map level-of-detail bias,
// through the state cache so that the cache and the device agree.
void SetMipmapLodBias() {
  dispDev* cache = g_pEngine ? g_pEngine->GetStateCache() : nullptr;
  if (!cache) return;
  DWORD bits = 0;
  std::memcpy(&bits, &kMipmapLodBias, sizeof(bits));
  for (u32 stage = 0; stage < g_pEngine->GetMaxSimultaneousTextures(); ++stage)
    cache->SetSamplerState(stage, D3DSAMP_MIPMAPLODBIAS, bits);
}

// Tools commands: a fresh square terrain of that many samples a side.
void ChooseTerrainSet(u32 set) {
  tcTerrainController* terrain = GetTerrainController();
  if (tcTerrainShaderModule* shader = terrain ? terrain->GetShaderModule() : nullptr) shader->OnSetMenu(set);
}

// A command that replaces the world on screen asks first: the editor keeps
// no record of what changed since the last save, so it always asks.
bool ConfirmDiscard(const char* command) {
  return MessageBoxA(fwkFrameWnd::GetMainWindow(),
                     "The world on screen will be replaced: what was not saved (Tools > Save Situation) is lost.\n"
                     "Continue?",
                     command, MB_YESNO | MB_ICONQUESTION) == IDYES;
}

void ResetTerrain(u32 samples) {
  if (!ConfirmDiscard("Reset terrain")) return;
  if (tcTerrainController* terrain = GetTerrainController()) terrain->ResetTerrainSize(samples);
}

// Tools commands: the situation of the world's path saved (as a standard zip
// archive, mode "wbpk") and loaded again.

// What a situation command did, on screen under the controllers' tabs.
void TellSituation(const char* what, const char* path) {
  krString name;
  GetFileNameOfPath(name, krString(path));
  const std::string text = std::string(what) + ": " + name.GetText();
  tbmTabManager::SetStatusText(text.c_str());
}

// The situation named on the command line cannot be opened: the user is
// told on screen and on the standard output, and the program ends.
void TellMissingSituation(const char* path) {
  const std::string text = std::string("The situation \"") + path + "\" cannot be opened: the program ends.";
  KR_LOG(wdLOG_EDITOR_ERROR, "[wkEditorFrameWnd] %s", text.c_str());
  std::printf("%s\n", text.c_str());
  std::fflush(stdout);
  MessageBoxA(fwkFrameWnd::GetMainWindow(), text.c_str(), "Situation", MB_OK | MB_ICONERROR);
}

void SaveSituationCommand() {
  wkWorldInstance* world = wkEditorFrameWnd::GetWorld();
  if (!world) return;
  const char* path = world->GetSituationPath().GetText();
  if (world->SaveSituationFile(path, "wbpk")) {
    KR_LOG(wdLOG_EDITOR_INFO, "[wkEditorFrameWnd] situation saved: %s", path);
    TellSituation("Situation saved", path);
  } else {
    KR_LOG(wdLOG_EDITOR_ERROR, "[wkEditorFrameWnd] situation not saved: %s", path);
    TellSituation("Situation NOT saved", path);
  }
}

// A load from the editor ends like the save box's: in the landscape editor,
// or in play when the program plays (the game face, or "ingame").
void EnterLoadedState() { EnterLoadedSituation(g_bDeveloperMode && GetScreenState() != gmoSCREEN_STATE_PLAY); }

void LoadSituationCommand() {
  wkWorldInstance* world = wkEditorFrameWnd::GetWorld();
  if (!world) return;
  const char* path = world->GetSituationPath().GetText();
  if (!ConfirmDiscard("Load Situation")) return;
  krFileZipDir archive;
  if (!archive.Open(path, "rb")) {
    KR_LOG(wdLOG_EDITOR_ERROR, "[wkEditorFrameWnd] situation not found: %s", path);
    TellSituation("Situation NOT found", path);
    return;
  }
  const bool loaded = world->m_bLoadSituation(&archive);
  archive.Close();
  EnterLoadedState();
  if (loaded) {
    KR_LOG(wdLOG_EDITOR_INFO, "[wkEditorFrameWnd] situation loaded: %s", path);
    TellSituation("Situation loaded", path);
  } else {
    KR_LOG(wdLOG_EDITOR_ERROR, "[wkEditorFrameWnd] situation not loaded: %s", path);
    TellSituation("Situation NOT loaded", path);
  }
}

}  // namespace

wkEditorFrameWnd::wkEditorFrameWnd() { m_pMenu = KR_NEW(krMEMCAT_DEFAULT, wkEditorMenu, GetMainWindow()); }

wkEditorFrameWnd::~wkEditorFrameWnd() { KR_DELETE(m_pMenu); }

wkWorldInstance* wkEditorFrameWnd::GetWorld() { return g_pWorld; }

bool wkEditorFrameWnd::IsTyping() { return g_bTyping; }

namespace {

// The graphic options' debug items: their flags live as long as the menu's
// records; the options take each new state.
u8 g_bFrameRateItem = 0;
u8 g_bFixedCameraItem = 0;

void AddGraphicOptionItems() {
  wkEditorMenu* menu = wkEditorMenu::GetInstance();
  if (!menu) return;
  menu->AddPopup(wkMENU_VIEW, "Graphique");
  menu->AddCheckItem(wkMENU_VIEW, "Graphique", "Frame Rate", &g_bFrameRateItem,
                     [](u8 value) { genModuleOptionGraph::OnFrameRateItem(value != 0); });
  menu->AddPopup(wkMENU_INFO, "Graphique");
  g_bFixedCameraItem = 0;
  menu->AddCheckItem(wkMENU_INFO, "Graphique", "Fixed Camera", &g_bFixedCameraItem, [](u8 value) {
    if (genModuleOptionGraph* options = genGeneralController::GetModuleOptionGraph())
      options->OnFixedCameraItem(value != 0);
  });
}

// The territories' debug items under the View menu's "Sim" popup.
void AddTerritoryItems() {
  simTerritoryModule* territories = simTerritoryModule::GetInstance();
  if (!territories) return;
  AddViewMenuPopup("Sim");
  AddViewMenuCheckItem("Sim", "Territory - cell info", territories->CellInfoFlag(), nullptr);
  AddViewMenuCheckItem("Sim", "Territory - show all cells", territories->ShowAllCellsFlag(), [](u8 value) {
    if (simTerritoryModule* module = simTerritoryModule::GetInstance()) module->SetShowAllCells(value != 0);
  });
}

}  // namespace

void wkEditorFrameWnd::AddEditorCommands() {
  AddGraphicOptionItems();
  AddTerritoryItems();
  AddToolsMenuCommand("Save Situation", SaveSituationCommand);
  AddToolsMenuCommand("Load Situation", LoadSituationCommand);
  AddToolsMenuCommand("Reset terrain 64x64", [] { ResetTerrain(64); });
  AddToolsMenuCommand("Reset terrain 128x128", [] { ResetTerrain(128); });
  AddToolsMenuCommand("Reset terrain 192x192", [] { ResetTerrain(192); });
  AddToolsMenuCommand("Reload ZEVBrush.ini", [] {
    tcTerrainController* terrain = GetTerrainController();
    if (tcBrushModule* brushes = terrain ? terrain->GetBrushModule() : nullptr) brushes->ReloadBrushes(true);
  });
  // Re-reads the design files of the prototypes that exist.
  if (GetPrototypeController()) AddToolsMenuCommand("Reload .ini", proPrototypeController::ScanDesignFolder);
  AddToolsMenuCommand(uniUnitController::kReloadCommand, uniUnitController::ReloadLocalisation);
  AddToolsMenuCommand("UnActiveDefense", proGeneralManager::UnActiveDefense);
  tcTerrainController* terrain = GetTerrainController();
  if (tcTerrainShaderModule* shader = terrain ? terrain->GetShaderModule() : nullptr) {
    AddInfoMenuPopup("Terrain");
    const wkCheckItemCallback choose[tcTerrainShaderModule::kSetCount] = {
        [](u8) { ChooseTerrainSet(0); }, [](u8) { ChooseTerrainSet(1); }, [](u8) { ChooseTerrainSet(2); }};
    const char* const names[tcTerrainShaderModule::kSetCount] = {"Terrain set 0", "Terrain set 1", "Terrain set 2"};
    for (u32 n = 0; n < tcTerrainShaderModule::kSetCount; ++n)
      AddInfoMenuCheckItem("Terrain", names[n], shader->SetMenuFlag(n), choose[n]);
  }
  for (const simSimulationController::ToolsCommand& command : simSimulationController::kToolsCommands)
    AddToolsMenuCommand(command.text, command.run);
  // Removes from the forests every tree drawn by the tree run time.
  AddToolsMenuCommand("Destroy Speedtree objects", [] {
    if (entForestModule* forests = entForestModule::GetInstance()) forests->DestroySpeedTreeObjects();
  });
  AddToolsMenuCommand("Profiler", gmoMainPanel::OnProfilerCommand);
  AddInfoMenuPopup("City");
  AddInfoMenuCheckItem("city", "City Update", simSimulationController::GetCityUpdateFlag(), nullptr);
  // The road module's debug views.
  AddViewMenuPopup("Sim");
  // "&&" shows one "&": a single one would underline the blank after it.
  AddViewMenuCheckItem("Sim", "Road Point && Segment", &simModuleRoad::s_bShowPointsAndSegments, nullptr);
  AddViewMenuCheckItem("Sim", "Road Segment link", &simModuleRoad::s_bShowLinkEntities, nullptr);
  // The path-finding grids' views.
  AddInfoMenuPopup("PathFinding");
  AddInfoMenuCheckItem("PathFinding", "Road Energy", &simModulePathFinding::s_bRoadEnergy,
                       simModulePathFinding::OnEnergyViewToggled);
  AddInfoMenuCheckItem("PathFinding", "General Energy", &simModulePathFinding::s_bGeneralEnergy,
                       simModulePathFinding::OnEnergyViewToggled);
  AddInfoMenuCheckItem("PathFinding", "Slope", &simModulePathFinding::s_bSlopeView,
                       simModulePathFinding::OnSlopeViewToggled);
  // The invasion grid on the terrain.
  AddInfoMenuPopup("Invasion");
  AddInfoMenuCheckItem("Invasion", "Show Map Invasion", &disInvasionModule::s_bShowMap,
                       disInvasionModule::ToggleShowMap);
}

i32 wkEditorFrameWnd::m_iCreate() {
  try {
    return CreateWorld();
  } catch (const std::bad_alloc&) {
    // The world is too large for the memory there is: what was made goes,
    // and the start fails with its own exit code.
    KR_LOG(wdLOG_EDITOR_ERROR, "[wkEditorFrameWnd] not enough memory to start (%ux%u): the program ends",
           g_nScreenWidth, g_nScreenHeight);
    m_iDestroy();
    return kStartOutOfMemory;
  }
}

i32 wkEditorFrameWnd::CreateWorld() {
  fwkDisplayMode mode;
  mode.m_width = g_nScreenWidth;
  mode.m_height = g_nScreenHeight;
  mode.m_bitsPerPixel = g_DisplaySettings.m_requested.m_bitsPerPixel;
  mode.m_bFullScreen = g_bFullScreen;
  mode.m_bSecond = 0;
  m_bChangeResolution(&mode);

  g_pWorld = KR_NEW(krMEMCAT_DEFAULT, wkWorldInstance);
  DrawLoadingProgress(15);
  if (g_pWorld) {
    g_pWorld->m_vIgnite();
    g_pWorld->m_vPostIgnite();
  }
  AddEditorCommands();
  ConnectViewport();

  // A situation saved without scripts or texts has no level package beside
  // it: nothing to open, nothing to warn about.
  if (g_pLevelArchivePath && g_pWorld && FileExists(*g_pLevelArchivePath, false)) {
    krFileZipDir archive;
    if (archive.Open(g_pLevelArchivePath->GetText(), "rb")) {
      g_pWorld->m_bQuery1(reinterpret_cast<std::intptr_t>(&archive));
      archive.Close();
    }
  }
  if (g_pSituationPath && g_pWorld) {
    g_pWorld->SetSituationPath(g_pSituationPath->GetText());
    krFileZipDir archive;
    if (!archive.Open(g_pSituationPath->GetText(), "rb")) {
      TellMissingSituation(g_pSituationPath->GetText());
      m_iDestroy();
      return kStartNoSituation;
    }
    g_pWorld->m_bLoadSituation(&archive);
    archive.Close();
    EnterLoadedState();
  }
  if (g_bFullScreen) tbmTabManager::Show(1);
  SetMipmapLodBias();
  return 0;
}

i32 wkEditorFrameWnd::m_iDestroy() {
  if (m_hStatsViewer && IsWindow(m_hStatsViewer)) DestroyWindow(m_hStatsViewer);
  m_hStatsViewer = nullptr;
  if (g_pWorld) {
    g_pWorld->m_vKill();
    KR_DELETE(g_pWorld);
    g_pWorld = nullptr;
  }
  return 0;
}

void wkEditorFrameWnd::m_vOnIdle() {
  // The intro video's screen runs alone; the video screen is not built.
  if (GetScreenState() == gmoSCREEN_STATE_INTRO_VIDEO) return;
  kgEngineDx* engine = GetEngine();
  if (engine) {
    engine->CheckDevice();
    if (!engine->AreDeviceChecksOn() || !engine->IsDeviceUsable()) return;
  }
  if (g_pWorld) g_pWorld->m_vProcess();
  if (engine) {
    engine->ClearBackground();
    engine->ClearZBuffer(1.f);
    engine->BeginFrame();
  }
  if (g_pWorld) {
    g_pWorld->m_vPrepareRenderAll();
    g_pWorld->m_vAfterLoadingScreen();
  }
  if (ovwOverlayWidgetController* overlay = GetOverlayWidgetController()) {
    if (ovwCursor* cursor = overlay->GetCurrentCursor())
      cursor->Draw(static_cast<f32>(overlay->GetMouseX()), static_cast<f32>(overlay->GetMouseY()));
  }
  if (engine) {
    // The end of the frame draws the statistics display.
    engine->EndFrame();
    engine->Present(nullptr, nullptr, nullptr);
  }
}

void wkEditorFrameWnd::m_vOnFrameMessage(u32 id, i32 type, const char* text) {
  if (id == fwkMSG_QUIT || id == fwkMSG_EXIT) {
    RequestQuit(0);
    return;
  }
  if (g_pWorld) {
    g_pWorld->m_vSendMessage(id, type, reinterpret_cast<std::intptr_t>(text));
    return;
  }
  KR_LOG(wdLOG_EDITOR_WARNING, "[wkEditorFrameWnd] unhandled message %u (0x%08x)", id, id);
}

// ---- input ----------------------------------------------------------------------------
// The main window's input goes to the overlay widgets.

void wkEditorFrameWnd::m_vOnChar(u32 code) {
  g_bTyping = true;
  if (koWidgetManager* widgets = Widgets()) widgets->OnChar(code & 0xFFFF);
}

void wkEditorFrameWnd::m_vOnKey(u32 virtualKey, u8 down) {
  g_bTyping = false;
  koWidgetManager* widgets = Widgets();
  if (!widgets) return;
  if (down) {
    widgets->OnKeyDown(virtualKey);
  } else {
    widgets->OnKeyUp(virtualKey);
  }
}

void wkEditorFrameWnd::m_vOnMouseMove(const POINT* point) {
  ovwOverlayWidgetController* overlay = GetOverlayWidgetController();
  if (!overlay) return;
  overlay->GetWidgetManager().OnMouseMove(point->x, point->y);
  overlay->SetMousePosition(point->x, point->y);
}

void wkEditorFrameWnd::m_vOnMouseButton(u32 button, u8 down) {
  ovwOverlayWidgetController* overlay = GetOverlayWidgetController();
  if (!overlay) return;
  bool forward = true;
  koWidget* widget = nullptr;
  if (overlay->HasModalWidgets()) {
    const bool hit = overlay->FindModalWidgetUnderMouse(widget);
    forward = hit || (widget == m_pPreviousWidget && !down);
  }
  m_pPreviousWidget = widget;
  if (!forward) return;
  if (down) {
    // The press goes where the next frame would put the focus.
    if (koWidget* root = overlay->GetWidgetManager().GetRootWidget()) root->CallUpdateFocus(true, true);
    overlay->GetWidgetManager().HoldButton(button);
  } else {
    overlay->GetWidgetManager().ReleaseButton(button);
  }
}

void wkEditorFrameWnd::m_vOnMouseDoubleClick(u32 button) {
  ovwOverlayWidgetController* overlay = GetOverlayWidgetController();
  if (overlay && !overlay->HasModalWidgets()) overlay->GetWidgetManager().PressButton(button);
}

void wkEditorFrameWnd::m_vOnMouseWheel(i32 delta) {
  if (koWidgetManager* widgets = Widgets()) widgets->OnMouseWheel(delta);
}

void wkEditorFrameWnd::m_vOnMouseEnter() {
  kgEngineDx* engine = GetEngine();
  if (engine && !engine->IsWindowed()) ShowCursor(FALSE);
  ClearEventKeys();
}

void wkEditorFrameWnd::m_vOnMouseLeave() {
  kgEngineDx* engine = GetEngine();
  if (engine && !engine->IsWindowed()) ShowCursor(TRUE);
  ClearEventKeys();
}

// ---- commands -----------------------------------------------------------------------

void wkEditorFrameWnd::m_vOnCommand(u32 command, u8 accelerator) {
  const u32 id = command & 0xFFFF;
  switch (id) {
    case fwkID_FILE_EXIT:
      PostFrameMessage(fwkMSG_EXIT, fwkMSG_TYPE_QUEUED, nullptr);
      return;
    case fwkID_IGNORED:
      return;
    case fwkID_VIEW_SCRIPTEDITOR:
      if (genModuleScript* script = genGeneralController::GetModuleScript())
        script->SetEditorVisible(!script->IsEditorVisible());
      return;
    case fwkID_SCENE_STATS:
    case fwkID_SCENE_STATS_UNSELECTED:
      OpenStatisticsViewer(id == fwkID_SCENE_STATS || !uniSelectionModule::GetSelectedEntity());
      return;
    default:
      if (m_pMenu && m_pMenu->HandleCommand(command, accelerator)) return;
      KR_LOG(wdLOG_EDITOR_TRACE, "[wkEditorFrameWnd] handle menu command (%d) -%s-", static_cast<i32>(id),
             accelerator ? "accelerator" : "menu");
      return;
  }
}

void wkEditorFrameWnd::OpenStatisticsViewer(bool fill) {
  if (m_hStatsViewer && IsWindow(m_hStatsViewer)) DestroyWindow(m_hStatsViewer);
  m_hStatsViewer = nullptr;
  secGraphModule* graph = GetSecGraphModule();
  sgGraphEngine* engine = graph ? graph->GetGraphEngine() : nullptr;
  if (!engine) return;
  m_hStatsViewer = engine->OpenStatistics(GetModuleHandleA(nullptr), GetMainWindow(), tbmIDD_SCENE_STATS,
                                          tbmIDC_SCENE_STATS_TREE, tbmIDC_SCENE_STATS_TEXT);
  if (!m_hStatsViewer) return;
  if (fill) engine->FillStatistics();
  // At the top left of the screen, where the whole viewer can be seen.
  RECT rect{};
  GetWindowRect(m_hStatsViewer, &rect);
  SetWindowPos(m_hStatsViewer, HWND_NOTOPMOST, 0, 0, rect.right - rect.left, rect.bottom - rect.top, SWP_SHOWWINDOW);
  UpdateWindow(m_hStatsViewer);
}
