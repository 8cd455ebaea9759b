#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <thread>

#include "Core/krInstruction.h"
#include "EntityController/entBase.h"
#include "FrameworkBase/fwkResourceIds.h"
#include "FrameworkBase/tbmDialogResources.h"
#include "FrameworkBase/tbmRolloutManager.h"
#include "GeneralController/genCameraController.h"
#include "GeneralController/genCameraModule.h"
#include "GeneralController/genCameraNode.h"
#include "GeneralController/genModuleEvent.h"
#include "GeneralController/genModuleOptionGraph.h"
#include "GeneralController/genModuleScript.h"
#include "Input/kiInputDx8.h"
#include "Input/kiKeyTranslator.h"
#include "OverlayWidget/koWidgetManager.h"
#include "SceneGraph/sgGraphEngine.h"
#include "SectorController/secGraphModule.h"
#include "SectorController/secSectorController.h"
#include "SimulationController/simTerritoryModule.h"
#include "TERRAINCONTROLLER/tcTerrainModule.h"
#include "UnitController/uniSelectionModule.h"
#include "User32/plComCtl32TreeView.h"
#include "Wendrel/wkEditorFrameWnd.h"
#include "Wendrel/wkEditorMenu.h"
#include "Win32/plWin32MessageBox.h"
#include "wkWorldFixture.h"

namespace {

using wkTest::EditorWorldTest;
using wkTest::Strings;

// The editor's frame created on the platform, attached to the main window
// as the frame loop does, so that window messages reach it.
class EditorFrameTest : public EditorWorldTest {
 protected:
  void SetUp() override {
    EditorWorldTest::SetUp();
    if (HasFatalFailure()) return;
    m_main = fwkFrameWnd::GetMainWindow();
    ASSERT_EQ(m_frame.m_iCreate(), 0);
    SetWindowLongPtrA(m_main, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&m_frame));
    m_events = genGeneralController::GetModuleEvent();
    ASSERT_NE(m_events, nullptr);
    m_widgets = &GetOverlayWidgetController()->GetWidgetManager();
    m_viewport = m_widgets->FindWidget("VIEWPORT", nullptr);
    ASSERT_NE(m_viewport, nullptr);
    m_log.Clear();
  }
  void TearDown() override {
    SetWindowLongPtrA(m_main, GWLP_USERDATA, 0);
    m_frame.m_iDestroy();
    EditorWorldTest::TearDown();
  }

  LRESULT Send(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0) { return SendMessageA(m_main, msg, wParam, lParam); }
  void MoveTo(int x, int y) { Send(WM_MOUSEMOVE, 0, MAKELPARAM(x, y)); }
  void Command(u32 id) { Send(WM_COMMAND, MAKEWPARAM(id, 0), 0); }

  wkEditorFrameWnd m_frame;
  HWND m_main = nullptr;
  genModuleEvent* m_events = nullptr;
  koWidgetManager* m_widgets = nullptr;
  koWidget* m_viewport = nullptr;
};

TEST_F(EditorFrameTest, TheViewportCoversTheModeAndMapsTheWidgetButtonTypes) {
  EXPECT_EQ(m_viewport->GetWidth(), 640.f);
  EXPECT_EQ(m_viewport->GetHeight(), 480.f);
  EXPECT_EQ(m_widgets->GetButtonCode(0), 0);
  EXPECT_EQ(m_widgets->GetButtonCode(1), 2);
  EXPECT_EQ(m_widgets->GetButtonCode(2), 1);

  // Widget button type -> the event module's button; other types do nothing.
  const koWidgetCallbacks* callbacks = m_viewport->GetCallbacks();
  ASSERT_NE(callbacks, nullptr);
  struct Case {
    i32 type;
    i32 button;  // -1: none
  };
  for (const Case& c : {Case{0, 0}, Case{1, 2}, Case{2, 1}, Case{3, -1}, Case{-1, -1}}) {
    SCOPED_TRACE(c.type);
    const koMouseState mouse;
    EXPECT_TRUE(callbacks->OnMouseDown(m_viewport, c.type, &mouse));
    for (i32 b = 0; b < 3; ++b) EXPECT_EQ(m_events->IsButtonDown(b), b == c.button) << b;
    EXPECT_TRUE(callbacks->OnMouseUp(m_viewport, c.type, &mouse));
    for (i32 b = 0; b < 3; ++b) EXPECT_FALSE(m_events->IsButtonDown(b)) << b;
  }
}

// The kinds of the events bound through Record, in firing order.
std::vector<u32> g_fired;
void Record(const genEventArgs& args, void*) { g_fired.push_back(args.kind); }

TEST_F(EditorFrameTest, MouseMessagesReachTheEventModuleThroughTheViewport) {
  g_fired.clear();
  m_events->AddActionCallback("TestDoubleClick", Record, nullptr);
  m_events->AddActionCallback("TestWheelBack", Record, nullptr);
  m_events->BindAction("TestDoubleClick", genEVT_DOUBLECLICLEFT, genMOD_NONE);
  m_events->BindAction("TestWheelBack", genEVT_WHEELBACKWARD, genMOD_NONE);
  MoveTo(30, 40);
  EXPECT_EQ(m_events->GetCursorX(), 30);
  EXPECT_EQ(m_events->GetCursorY(), 40);
  EXPECT_EQ(GetOverlayWidgetController()->GetMouseX(), 30);
  EXPECT_EQ(GetOverlayWidgetController()->GetMouseY(), 40);

  // The window's left, middle and right buttons are the module's 0, 1, 2.
  struct Case {
    UINT down, up;
    i32 button;
  };
  for (const Case& c : {Case{WM_LBUTTONDOWN, WM_LBUTTONUP, 0}, Case{WM_MBUTTONDOWN, WM_MBUTTONUP, 1},
                        Case{WM_RBUTTONDOWN, WM_RBUTTONUP, 2}}) {
    SCOPED_TRACE(c.button);
    Send(c.down);
    for (i32 b = 0; b < 3; ++b) EXPECT_EQ(m_events->IsButtonDown(b), b == c.button) << b;
    EXPECT_TRUE(m_events->AreBorderEventsOn());
    Send(c.up);
    EXPECT_FALSE(m_events->IsButtonDown(c.button));
  }

  // A left double click is the module's double click, not a press; the
  // others press their button.
  Send(WM_LBUTTONDBLCLK);
  EXPECT_EQ(g_fired, std::vector<u32>{genEVT_DOUBLECLICLEFT});
  EXPECT_FALSE(m_events->IsButtonDown(0));
  Send(WM_LBUTTONUP);
  Send(WM_RBUTTONDBLCLK);
  EXPECT_EQ(g_fired, std::vector<u32>{genEVT_DOUBLECLICLEFT});
  EXPECT_TRUE(m_events->IsButtonDown(2));
  Send(WM_RBUTTONUP);

  Send(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-120)));
  EXPECT_EQ(g_fired, (std::vector<u32>{genEVT_DOUBLECLICLEFT, genEVT_WHEELBACKWARD}));
  EXPECT_EQ(m_events->GetCursorX(), 30);

  // The input object's update takes the module's cursor.
  kiInputDx8::Update();
  ASSERT_NE(kiInputDx8::GetMouseState(), nullptr);
  EXPECT_EQ(kiInputDx8::GetMouseState()->x, 30);
  EXPECT_EQ(kiInputDx8::GetMouseState()->y, 40);

  // Outside the viewport the module hears nothing; a press there takes the
  // focus away: the mouse has left the view, border events stop and the
  // hover position is reset.
  MoveTo(700, 50);
  EXPECT_EQ(m_events->GetCursorX(), 30);
  Send(WM_LBUTTONDOWN);
  EXPECT_FALSE(m_events->AreBorderEventsOn());
  EXPECT_EQ(m_events->GetHoverX(), genModuleEvent::kResetPosition);
  EXPECT_EQ(m_events->GetHoverY(), genModuleEvent::kResetPosition);
  Send(WM_LBUTTONUP);
}

// The press position of the events bound through RecordPress.
std::vector<std::pair<i32, i32>> g_pressed;
void RecordPress(const genEventArgs& args, void*) {
  if (args.position) g_pressed.emplace_back(args.position[0], args.position[1]);
}

TEST_F(EditorFrameTest, APressRightAfterTheMouseCameBackLandsUnderTheCursor) {
  g_pressed.clear();
  m_events->AddActionCallback("TestPress", RecordPress, nullptr);
  m_events->BindAction("TestPress", genEVT_CLICDOWNLEFT, genMOD_NONE);
  // A panel over the view's top left corner, in front of it.
  koWidget* panel = m_widgets->GetWidget(m_widgets->CreateWidget(m_widgets->GetRootWidget()));
  ASSERT_NE(panel, nullptr);
  panel->SetScreenPosition(0.f, 0.f, false);
  panel->SetSize(100.f, 100.f);
  panel->SetZ(m_viewport->GetZ() - 0.01f);
  panel->SendEvent(koMsgEnable, 1);
  panel->SetPriority(static_cast<i32>(m_viewport->GetPriority()));
  koWidget* root = m_widgets->GetRootWidget();

  // The mouse goes over the panel, which takes the focus at the next frame:
  // the view has lost the mouse.
  MoveTo(300, 200);
  MoveTo(50, 50);
  root->CallUpdateFocus(true, true);
  ASSERT_NE(root->GetFocusedChild(), m_viewport);
  // Back over the view in one move, which the panel hears, and a press at
  // once: the view takes the focus with the press, and the press lands
  // where the mouse is (the event module heard no move since it left).
  struct Case {
    i32 x, y;
  };
  for (const Case& c : {Case{400, 300}, Case{110, genModuleEvent::kResetPosition}}) {
    SCOPED_TRACE(c.x);
    g_pressed.clear();
    MoveTo(c.x, c.y);
    EXPECT_NE(root->GetFocusedChild(), m_viewport);
    Send(WM_LBUTTONDOWN);
    EXPECT_EQ(root->GetFocusedChild(), m_viewport);
    ASSERT_EQ(g_pressed.size(), 1u);
    EXPECT_EQ(g_pressed[0], std::make_pair(c.x, c.y));
    EXPECT_EQ(m_events->GetCursorX(), c.x);
    EXPECT_EQ(m_events->GetCursorY(), c.y);
    Send(WM_LBUTTONUP);
    // Over the panel again, which takes the focus back.
    MoveTo(50, 50);
    root->CallUpdateFocus(true, true);
    ASSERT_NE(root->GetFocusedChild(), m_viewport);
  }
  // A press over the panel itself is not the view's.
  g_pressed.clear();
  Send(WM_LBUTTONDOWN);
  Send(WM_LBUTTONUP);
  EXPECT_TRUE(g_pressed.empty());
}

TEST_F(EditorFrameTest, KeysReachTheFocusedViewportUnlessTextIsTyped) {
  MoveTo(10, 10);
  Send(WM_LBUTTONDOWN);  // the viewport takes the focus
  Send(WM_LBUTTONUP);
  Send(WM_KEYDOWN, 'A');
  EXPECT_TRUE(m_events->IsKeyDown('A'));
  Send(WM_KEYUP, 'A');
  EXPECT_FALSE(m_events->IsKeyDown('A'));

  // While characters are typed the viewport's key events are dropped.
  Send(WM_CHAR, 'b');
  EXPECT_TRUE(wkEditorFrameWnd::IsTyping());
  const koWidgetCallbacks* callbacks = m_viewport->GetCallbacks();
  callbacks->OnEvent(m_viewport, koMsgKeyDown, 'B', 0, 0, 0);
  EXPECT_FALSE(m_events->IsKeyDown('B'));
  // A key message ends the typing; the value's low 16 bits are the key.
  Send(WM_KEYDOWN, 'C');
  EXPECT_FALSE(wkEditorFrameWnd::IsTyping());
  EXPECT_TRUE(m_events->IsKeyDown('C'));
  callbacks->OnEvent(m_viewport, koMsgKeyDown, 0x10000 + 'D', 0, 0, 0);
  EXPECT_TRUE(m_events->IsKeyDown('D'));
  callbacks->OnEvent(m_viewport, 12, 'E', 0, 0, 0);  // not a key message
  EXPECT_FALSE(m_events->IsKeyDown('E'));

  // Leaving and entering the window clears every key.
  Send(WM_MOUSELEAVE);
  EXPECT_FALSE(m_events->IsKeyDown('C'));
  EXPECT_FALSE(m_events->IsKeyDown('D'));
  Send(WM_KEYDOWN, 'C');
  m_frame.m_vOnMouseEnter();
  EXPECT_FALSE(m_events->IsKeyDown('C'));
}

TEST_F(EditorFrameTest, ScriptEditorCommandTogglesTheScriptModulesWindow) {
  TestSupport::TempFolder folder;
  TestSupport::CurrentFolder current(folder.Path());
  genModuleScript* script = genGeneralController::GetModuleScript();
  ASSERT_NE(script, nullptr);
  EXPECT_FALSE(script->IsEditorVisible());
  Command(fwkID_VIEW_SCRIPTEDITOR);
  EXPECT_TRUE(script->IsEditorVisible());
  const HWND editor = script->GetEditorWindow();
  Command(fwkID_VIEW_SCRIPTEDITOR);
  EXPECT_FALSE(script->IsEditorVisible());
  Command(fwkID_VIEW_SCRIPTEDITOR);
  EXPECT_TRUE(script->IsEditorVisible());
  EXPECT_EQ(script->GetEditorWindow(), editor);  // the same window again
  // Hiding keeps the window's place in the user's file; showing puts it back.
  RECT placed{};
  MoveWindow(editor, 30, 40, 704, 528, TRUE);
  GetWindowRect(editor, &placed);
  Command(fwkID_VIEW_SCRIPTEDITOR);
  const std::string users = TestSupport::ReadFile(folder / "users.ini");
  // The first hide wrote the file; this one sets its keys.
  EXPECT_EQ(users, "[SCRIPT_EDITOR]\nLeft = " + std::to_string(placed.left) + "\nTop = " + std::to_string(placed.top) +
                       "\nRight = " + std::to_string(placed.right) + "\nBottom = " + std::to_string(placed.bottom) +
                       "\n");
  MoveWindow(editor, 0, 0, 640, 480, TRUE);
  Command(fwkID_VIEW_SCRIPTEDITOR);
  RECT back{};
  GetWindowRect(editor, &back);
  EXPECT_EQ(back.left, placed.left);
  EXPECT_EQ(back.bottom - back.top, placed.bottom - placed.top);
  EXPECT_TRUE(m_log.EditorQuiet());
}

// The label of the first item of a statistics viewer's tree.
static std::string RootItemLabel(HWND viewer) {
  HWND tree = GetDlgItem(viewer, tbmIDC_SCENE_STATS_TREE);
  char label[64] = {};
  TVITEMA item{};
  item.mask = TVIF_TEXT;
  item.hItem = reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0));
  item.pszText = label;
  item.cchTextMax = sizeof(label);
  if (!item.hItem || !SendMessageA(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item))) return std::string();
  return label;
}

TEST_F(EditorFrameTest, StatisticsCommandsOpenOneViewerAtTheTopFilledUnlessAnObjectIsSelected) {
  auto text = [](HWND viewer) {
    char buffer[256] = {};
    GetWindowTextA(GetDlgItem(viewer, tbmIDC_SCENE_STATS_TEXT), buffer, sizeof(buffer));
    return std::string(buffer);
  };
  Command(fwkID_SCENE_STATS);
  const HWND first = m_frame.GetStatisticsViewer();
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(IsWindowVisible(first));
  EXPECT_NE(GetDlgItem(first, tbmIDC_SCENE_STATS_TREE), nullptr);
  EXPECT_EQ(RootItemLabel(first), "ROOT");  // the sector scene's root
  // Selecting it shows its description.
  HWND tree = GetDlgItem(first, tbmIDC_SCENE_STATS_TREE);
  SendMessageA(tree, TVM_SELECTITEM, TVGN_CARET, SendMessageA(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0));
  EXPECT_EQ(text(first).rfind("Class : sgRoot\r\n", 0), 0u) << text(first);
  // Placed at the top; the window layer keeps an owned window's place
  // relative to its owner's client area.
  HWND marker = CreateWindowExA(0, "Static", "", WS_POPUP, 5, 5, 1, 1, m_main, nullptr, nullptr, nullptr);
  SetWindowPos(marker, HWND_NOTOPMOST, 0, 0, 1, 1, 0);
  RECT r{}, origin{};
  GetWindowRect(first, &r);
  GetWindowRect(marker, &origin);
  DestroyWindow(marker);
  EXPECT_EQ(r.top, origin.top);
  EXPECT_EQ(r.left, origin.left);
  EXPECT_GT(r.bottom - r.top, 0);

  // Ctrl+X: a new viewer in place of the first, filled while nothing is
  // selected and left empty while an object is.
  Command(fwkID_SCENE_STATS_UNSELECTED);
  const HWND second = m_frame.GetStatisticsViewer();
  ASSERT_NE(second, nullptr);
  EXPECT_FALSE(IsWindow(first));
  EXPECT_EQ(RootItemLabel(second), "ROOT");

  entBase selected;
  uniSelectionModule::SelectEntity(&selected);
  Command(fwkID_SCENE_STATS_UNSELECTED);
  uniSelectionModule::SelectEntity(nullptr);
  const HWND third = m_frame.GetStatisticsViewer();
  ASSERT_NE(third, nullptr);
  EXPECT_FALSE(IsWindow(second));
  EXPECT_TRUE(IsWindowVisible(third));
  EXPECT_EQ(SendMessageA(GetDlgItem(third, tbmIDC_SCENE_STATS_TREE), TVM_GETCOUNT, 0, 0), 0);
  EXPECT_EQ(text(third), "");
  EXPECT_TRUE(m_log.EditorQuiet());
}

// Escape in the viewer (its tree holds the focus) closes it; the command
// opens a fresh one afterwards.
TEST_F(EditorFrameTest, EscapeClosesTheStatisticsViewer) {
  auto pump = [] {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
  };
  Command(fwkID_SCENE_STATS);
  for (int control : {tbmIDC_SCENE_STATS_TREE, tbmIDC_SCENE_STATS_TEXT}) {
    const HWND open = m_frame.GetStatisticsViewer();
    ASSERT_TRUE(IsWindow(open));
    ASSERT_NE(GetDlgItem(open, control), nullptr);
    SetFocus(GetDlgItem(open, control));
    plUser32::InjectKey(VK_ESCAPE, true);
    plUser32::InjectKey(VK_ESCAPE, false);
    pump();
    EXPECT_FALSE(IsWindow(open));
    Command(fwkID_SCENE_STATS);
    EXPECT_TRUE(IsWindowVisible(m_frame.GetStatisticsViewer()));
  }
}

TEST_F(EditorFrameTest, APagesStatisticsCommandOpensTheSectorScenesViewerFilled) {
  sgGraphEngine* engine = GetSecGraphModule()->GetGraphEngine();
  ASSERT_EQ(engine->GetStatisticsWindow(), nullptr);
  HWND page = CreateWindowExA(0, "Static", "", WS_CHILD, 0, 0, 10, 10, m_main, nullptr, nullptr, nullptr);
  EXPECT_EQ(tbmRolloutManager::DialogProc(page, WM_COMMAND, MAKEWPARAM(tbmIDC_SCENE_STATS, 0), 0), TRUE);
  DestroyWindow(page);
  const HWND viewer = engine->GetStatisticsWindow();
  ASSERT_NE(viewer, nullptr);
  EXPECT_TRUE(IsWindow(viewer));
  EXPECT_EQ(RootItemLabel(viewer), "ROOT");
  DestroyWindow(viewer);
}

TEST_F(EditorFrameTest, TheWorldsEndDestroysTheKeyTranslatorOnce) {
  ASSERT_NE(kiKeyTranslator::GetInstance(), nullptr);
  // The input object lives for the process: its mouse is wherever an
  // earlier frame left it, so the cursor goes somewhere else.
  kiInputDx8::Update();
  ASSERT_NE(kiInputDx8::GetMouseState(), nullptr);
  const i32 cursor = kiInputDx8::GetMouseState()->x + 17;
  MoveTo(cursor, 40);
  m_frame.m_iDestroy();
  EXPECT_EQ(kiKeyTranslator::GetInstance(), nullptr);
  // The input object no longer takes the module's cursor: no device moved.
  kiInputDx8::Update();
  ASSERT_NE(kiInputDx8::GetMouseState(), nullptr);
  EXPECT_NE(kiInputDx8::GetMouseState()->x, cursor);
  // A second end finds nothing left to destroy; the core globals do not
  // hold it either (the sanitizer build sees any second delete at exit).
  m_frame.m_iDestroy();
  EXPECT_EQ(kiKeyTranslator::GetInstance(), nullptr);
}

}  // namespace

namespace {

// The Tools menu's terrain resets: the third command after the two
// situation commands gives a 64 x 64 terrain once the user agrees that the
// world on screen goes; "No" keeps it.
TEST_F(EditorFrameTest, ToolsMenuResetsTheTerrain) {
  tcTerrainController* terrain = GetTerrainController();
  ASSERT_NE(terrain, nullptr);
  ASSERT_EQ(terrain->GetSize().Width, 192u);
  plWin32::PushMessageBoxAnswer(IDNO);
  Command(wkMENU_FIRST_COMMAND + 2);
  EXPECT_EQ(terrain->GetSize().Width, 192u);
  plWin32::PushMessageBoxAnswer(IDYES);
  Command(wkMENU_FIRST_COMMAND + 2);
  EXPECT_EQ(terrain->GetSize().Width, 64u);
  EXPECT_EQ(terrain->GetSize().BlockCount, 64u);
  EXPECT_EQ(terrain->GetTerrainModule()->GetHeightMap()->GetWidth(), 64u);
  plWin32::PushMessageBoxAnswer(IDYES);
  Command(wkMENU_FIRST_COMMAND + 4);
  EXPECT_EQ(terrain->GetSize().Width, 192u);
}

}  // namespace

namespace {

// The arrow keys and the wheel in the view, through their named actions,
// move the camera the engine renders with and the volume the sector scene
// is culled with.
TEST_F(EditorFrameTest, ArrowKeysAndWheelMoveTheRenderedView) {
  genCameraModule* cameras = genGeneralController::GetCameraModule();
  ASSERT_NE(cameras, nullptr);
  genCameraNode* camera = cameras->GetCurrentCamera();
  ASSERT_NE(camera, nullptr);
  auto frames = [this](int n) {
    for (int i = 0; i < n; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      m_frame.m_vOnIdle();
    }
  };
  // The sample bindings of these two actions.
  m_events->ParseBindings("CameraMoveForward KEYREPEAT UP\nCameraZoomOut WHEELBACKWARD\n", "test");
  MoveTo(300, 200);
  Send(WM_LBUTTONDOWN);  // the view takes the focus
  Send(WM_LBUTTONUP);
  cameras->ActivateCurrentController();  // settled over the terrain
  frames(3);
  // The engine's view: a look-at from the smoothed position.
  kmMatrix4 expected;
  expected.SetLookAt(camera->GetCurrentPosition(), camera->GetCurrentTarget(), kmPnt3<float>(0.f, 0.f, 1.f));
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(g_pEngine->GetViewMatrix().m[i], expected.m[i], 1e-3f) << i;
  const kmFrustum* volume = GetSecGraphModule()->GetCullingVolume();
  ASSERT_NE(volume, nullptr);
  EXPECT_EQ(volume->m_eye, camera->GetCurrentPosition());

  const kmPnt3<float> start = camera->GetDesiredPosition();
  const kmPnt3<float> aim = camera->GetDesiredTarget();
  Send(WM_KEYDOWN, VK_UP);
  frames(10);
  Send(WM_KEYUP, VK_UP);
  const kmPnt3<float> moved = camera->GetDesiredPosition();
  // Forward: along the horizontal view direction, at the same height.
  const f32 hx = aim.x - start.x, hy = aim.y - start.y;
  const f32 dx = moved.x - start.x, dy = moved.y - start.y;
  EXPECT_GT(dx * hx + dy * hy, 0.f);
  EXPECT_NEAR(dx * hy - dy * hx, 0.f, 1e-2f * std::sqrt(hx * hx + hy * hy) * (std::fabs(dx) + std::fabs(dy)) + 1.f);
  EXPECT_FLOAT_EQ(moved.z, start.z);
  frames(2);
  EXPECT_NE(GetSecGraphModule()->GetCullingVolume()->m_eye, start);

  // The wheel turned back zooms out: the camera climbs.
  Send(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-120)), MAKELPARAM(300, 200));
  frames(1);
  EXPECT_GT(camera->GetDesiredPosition().z, moved.z);
}

}  // namespace

namespace {

// The graphic options' debug items: "Fixed Camera" freezes the culling
// volume while the camera moves on.
TEST_F(EditorFrameTest, FixedCameraItemFreezesTheCullingVolume) {
  wkEditorMenu* menu = wkEditorMenu::GetInstance();
  ASSERT_NE(menu, nullptr);
  krInstruction* decoder = krInstruction::Instance();
  ASSERT_NE(decoder, nullptr);
  m_frame.m_vOnIdle();
  const kmPnt3<float> before = GetSecGraphModule()->GetCullingVolume()->m_eye;
  EXPECT_TRUE(decoder->Execute("Fixed_Camera"));
  EXPECT_EQ(genGeneralController::GetModuleOptionGraph()->FixedCamera, 1);
  genCameraNode* camera = genGeneralController::GetCameraModule()->GetCurrentCamera();
  camera->SetPosition(kmPnt3<float>(1000.f, 2000.f, 30000.f), 1);
  m_frame.m_vOnIdle();
  EXPECT_EQ(GetSecGraphModule()->GetCullingVolume()->m_eye, before);
  EXPECT_TRUE(decoder->Execute("Fixed_Camera"));
  m_frame.m_vOnIdle();
  EXPECT_EQ(GetSecGraphModule()->GetCullingVolume()->m_eye, kmPnt3<float>(1000.f, 2000.f, 30000.f));
  EXPECT_TRUE(decoder->Execute("Frame_Rate"));
  EXPECT_TRUE(genModuleOptionGraph::IsFrameRateShown());
  EXPECT_TRUE(decoder->Execute("Frame_Rate"));
  EXPECT_FALSE(genModuleOptionGraph::IsFrameRateShown());
  // The camera's mode switch is an instruction too.
  EXPECT_TRUE(decoder->Execute("ChangeModeCamera Free-Roam"));
  EXPECT_STREQ(camera->GetController()->GetModeName(), "Free-Roam");
}

}  // namespace

namespace {

// The territories' two items of the View menu's "Sim" popup switch the
// module's cell flags, from the menu's console instructions as from a click.
TEST_F(EditorFrameTest, TerritoryViewItemsSwitchTheCellFlags) {
  krInstruction* decoder = krInstruction::Instance();
  simTerritoryModule* territories = simTerritoryModule::GetInstance();
  ASSERT_NE(decoder, nullptr);
  ASSERT_NE(territories, nullptr);
  EXPECT_FALSE(territories->IsShowAllCells());
  EXPECT_TRUE(decoder->Execute("Territory_-_show_all_cells 1"));
  EXPECT_TRUE(territories->IsShowAllCells());
  EXPECT_TRUE(decoder->Execute("Territory_-_show_all_cells 0"));
  EXPECT_FALSE(territories->IsShowAllCells());
  EXPECT_EQ(*territories->CellInfoFlag(), 0);
  EXPECT_TRUE(decoder->Execute("Territory_-_cell_info 1"));
  EXPECT_EQ(*territories->CellInfoFlag(), 1);
  m_frame.m_vOnIdle();  // the overlay and the names drawn with the flags on
}

}  // namespace
