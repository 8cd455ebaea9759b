/*
 * Checks the window objects, error boxes, library tables, curves and memory monitor by calling
 * them and reading the effect back through the Win32 layer. WindowLayerTest clears the message
 * boxes, the recorded calls and the last error before its tests, and a test that needs a fresh
 * state later on clears it again itself. The last error matters throughout, because error reports
 * are made from whatever value is pending. The monitor test also replaces the process time source,
 * which has to be put back before its local clock dies.
 */
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "Core/krGlobals.h"
#include "Core/krMem.h"
#include "Overlay/DLL/koWin32Dll.h"
#include "Overlay/DLL/koWin32ImageList.h"
#include "Overlay/Objects/koGraphicCurve.h"
#include "Overlay/koWin32MemoryMonitor.h"
#include "Win32/plWin32Kernel.h"
#include "koWin32TestSupport.h"

namespace {

// The three procedures act alike; the tests tell them apart by address alone.
LRESULT FirstProc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcA(h, m, w, l); }
LRESULT SecondProc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcA(h, m, w, l); }
LRESULT ThirdProc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcA(h, m, w, l); }

// ObjClass is registered on each call and the result ignored, since a repeat is refused while the
// class stays usable.
HWND MakeWindow(const char* cls = "ObjClass", HWND parent = nullptr) {
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = FirstProc;
  wc.lpszClassName = "ObjClass";
  RegisterClassExA(&wc);
  return CreateWindowExA(0, cls, "", parent ? WS_CHILD : WS_POPUP, 0, 0, 100, 100, parent, nullptr, nullptr, nullptr);
}

WNDPROC ProcOf(HWND hwnd) { return reinterpret_cast<WNDPROC>(GetWindowLongPtrA(hwnd, GWLP_WNDPROC)); }

// A clock the tests move by hand.
class StepClock : public plWin32::TimeSource {
 public:
  // At 1000 ticks a second one counter step is one millisecond, so m_ms serves as the counter
  // unscaled.
  bool PerformanceFrequency(LONGLONG* f) override {
    *f = 1000;
    return true;
  }
  LONGLONG PerformanceCounter() override { return m_ms; }
  ULONGLONG TimeStampCounter() override { return 0; }
  void Sleep(DWORD ms) override { m_ms += ms; }
  void LocalTime(SYSTEMTIME* out) override { *out = SYSTEMTIME{}; }
  LONGLONG m_ms = 100000;
};

}  // namespace

TEST_F(WindowLayerTest, SubclassingTwiceKeepsTheFirstProcedureToPutBack) {
  HWND hwnd = MakeWindow();
  {
    koWin32Window object;
    object.SetHWND(hwnd);
    EXPECT_EQ(object.Subclass(SecondProc), &FirstProc);
    // Returns the procedure just replaced, while GetPreviousProc stays at FirstProc. Were that
    // overwritten here, the destructor would put SecondProc back and the window would not regain
    // its own.
    EXPECT_EQ(object.Subclass(ThirdProc), &SecondProc);
    EXPECT_EQ(object.GetPreviousProc(), &FirstProc);
    EXPECT_EQ(ProcOf(hwnd), &ThirdProc);
  }
  EXPECT_EQ(ProcOf(hwnd), &FirstProc);

  // An object that never subclassed leaves the procedure alone.
  SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(SecondProc));
  {
    koWin32Window object;
    object.SetHWND(hwnd);
    // A callback table alone is no reason to restore anything: without a Subclass call no
    // procedure was saved, and writing one back would wipe SecondProc.
    object.CreateCallbackTable();
  }
  EXPECT_EQ(ProcOf(hwnd), &SecondProc);
  EXPECT_TRUE(BoxTexts().empty());

  // Destroy puts it back too and empties the children; the destructor then has nothing to do.
  koWin32Window object;
  koWin32Window child;
  // child lives on the stack and is destroyed before object, so Destroy has to empty the list
  // without deleting it.
  object.AddChild(&child);
  object.SetHWND(hwnd);
  object.Subclass(ThirdProc);
  object.Destroy();
  EXPECT_EQ(ProcOf(hwnd), &SecondProc);
  EXPECT_TRUE(object.GetChildren().empty());
  EXPECT_EQ(object.GetCallbacks(), nullptr);
}

TEST_F(WindowLayerTest, FormatErrorMessageShowsOnlyAPendingError) {
  SetLastError(0);
  EXPECT_FALSE(FormatErrorMessage());
  krString text;
  EXPECT_FALSE(GetLastErrorText(text));
  EXPECT_TRUE(BoxTexts().empty());
  SetLastError(ERROR_INVALID_MENU_HANDLE);
  // Reading the text neither shows a box nor consumes the error, which is why FormatErrorMessage
  // can still report the same one below.
  EXPECT_TRUE(GetLastErrorText(text));
  EXPECT_STREQ(text.GetText(), "Invalid menu handle.\r\n");
  EXPECT_TRUE(BoxTexts().empty());
  EXPECT_TRUE(FormatErrorMessage());
  auto boxes = plWin32::MessageBoxHistory();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "FormatErrorMessage");
  EXPECT_EQ(boxes[0].type, static_cast<UINT>(MB_ICONERROR));

  // Failing window calls report through the same box.
  plWin32::ClearMessageBoxHistory();
  SetLastError(0);
  koWin32Window broken;  // a failed creation keeps a null handle
  // Create answers true even though the class is unknown, so a caller has to look at the handle to
  // detect the failure. The id is stored all the same.
  EXPECT_TRUE(broken.Create(nullptr, nullptr, 3, "x", 0, 0, 1, 1, true, "NoSuchClass", WS_POPUP, 0, SW_SHOW));
  EXPECT_EQ(broken.GetHWND(), nullptr);
  EXPECT_EQ(broken.GetID(), 3);
  EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"FormatErrorMessage: Cannot find window class.\r\n",
                                                  "FormatErrorMessage: Invalid window handle.\r\n"}));
}

TEST_F(WindowLayerTest, StatusBarFollowsItsWindowAndCommandsReachTheMenuHandler) {
  RecordingManager manager;
  ASSERT_TRUE(manager.Init(m_desc));
  koWin32Window* main = manager.GetMainWindow();
  koWin32Window* bar = KR_NEW(krMEMCAT_OVERLAY_WIN32, koWin32Window);
  i32 barId = manager.Insert(main, bar, koWin32Window::KIND);
  bar->Create(m_desc.m_hInstance, main->GetHWND(), 1, "", 0, 400, 600, 20, true, WC_STATICA, WS_CHILD, 0, SW_SHOW);
  main->SetAuxiliaryId(0, barId);
  // Resizing the main window is what reaches the bar in auxiliary slot 0: it starts at 600 by 20
  // and ends at 0 by 0.
  MoveWindow(main->GetHWND(), 0, 0, 500, 300, TRUE);
  RECT r;
  GetWindowRect(bar->GetHWND(), &r);
  EXPECT_EQ(r.right - r.left, 0);
  EXPECT_EQ(r.bottom - r.top, 0);

  InstallRecorders(main);
  main->OnCommand(MAKEWPARAM(40002, 0), 0, 0);
  // Notification code 2 belongs to a control, so this call stays out of the log; the one before
  // has code 0, as menu choices do, and gives the single entry.
  main->OnCommand(MAKEWPARAM(40003, 2), 2, 0);
  EXPECT_EQ(g_calls.calls, std::vector<std::string>{"menu"});
}

TEST_F(WindowLayerTest, ImageListCountsFailedNamesButNotEmptyOnes) {
  namespace fs = std::filesystem;
  fs::path dir = fs::temp_directory_path() / ("koImageList" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const unsigned char ico[6] = {0, 0, 1, 0, 1, 0};
  std::FILE* f = std::fopen((dir / "ok.ico").c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(ico, 1, sizeof(ico), f);
  std::fclose(f);
  krStringArray names;
  names.push_back(krString((dir / "ok.ico").c_str()));
  names.push_back(krString());
  names.push_back(krString((dir / "missing.ico").c_str()));
  names.push_back(krString((dir / "ok.ico").c_str()));
  {
    koWin32ImageList list;
    ASSERT_TRUE(list.Create(nullptr, names));
    // Three of the four names are non-empty, so the grow count is 3; missing.ico fails to load,
    // which leaves 2 images. The repeated ok.ico counts as an image of its own.
    EXPECT_EQ(plUser32::ImageListGrowCount(list.GetHandle()), 3);
    EXPECT_EQ(ImageList_GetImageCount(list.GetHandle()), 2);
    EXPECT_EQ(plUser32::LiveImageListCount(), 1);
  }
  EXPECT_EQ(plUser32::LiveImageListCount(), 0);
  EXPECT_TRUE(BoxTexts().empty());  // the failed load's text is dropped
  fs::remove_all(dir);
}

TEST_F(WindowLayerTest, SystemLibraryEntriesAreBoundByName) {
  koWin32Dll* dll = koWin32Dll::GetInstance();
  ASSERT_NE(dll, nullptr);
  // Ready does not mean complete: entries 0 and 27 have names but stay null, so a pointer has to
  // be tested before use.
  EXPECT_TRUE(dll->IsReady());
  EXPECT_STREQ(koWin32Dll::GetEntryName(0), "CreateSolidBrush");
  EXPECT_STREQ(koWin32Dll::GetEntryName(24), "GetStockObject");
  EXPECT_STREQ(koWin32Dll::GetEntryName(27), "ChooseColorA");
  EXPECT_NE(dll->GetEntry(1), nullptr);   // DeleteObject
  EXPECT_NE(dll->GetEntry(24), nullptr);  // GetStockObject
  EXPECT_NE(dll->GetEntry(25), nullptr);  // GetOpenFileNameA
  EXPECT_EQ(dll->GetEntry(0), nullptr);   // not on this platform
  EXPECT_EQ(dll->GetEntry(27), nullptr);

  koWin32SystemDll* system = koWin32SystemDll::GetInstance();
  ASSERT_NE(system, nullptr);
  EXPECT_NE(system->m_pInitCommonControlsEx, nullptr);
  EXPECT_NE(system->m_pRegOpenKeyExA, nullptr);
  EXPECT_EQ(system->m_pCreateStatusWindow, nullptr);
  EXPECT_EQ(system->m_pCoInitialize, nullptr);
  EXPECT_EQ(koWin32SystemDll::Create(), system);
  ASSERT_NE(krGlobals::Instance(), nullptr);
  EXPECT_GE(krGlobals::Instance()->GetSingletonCount(), 1u);
}

TEST_F(WindowLayerTest, RegistryReadsFailOnAMachineWithoutKeys) {
  krString value("old");
  SetLastError(0);
  EXPECT_EQ(ReadRegistryString(HKEY_LOCAL_MACHINE, "SOFTWARE\\Tarnholt", "Path", value), -1);
  EXPECT_TRUE(BoxTexts().empty());  // the registry leaves the last error alone
  // The read fails the same way, but now an error is pending, and the report picks it up although
  // the registry did not set it.
  SetLastError(ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(ReadRegistryString(HKEY_CURRENT_USER, "X", "Y", value), -1);
  EXPECT_EQ(BoxTexts().size(), 1u);
}

TEST(koGraphicCurve, LastSampleAndShifts) {
  koGraphicCurve graph;
  graph.AddCurves(1);
  graph.SetSamplesPerCurve(2);
  graph.SetLastSample(0, 1);
  EXPECT_EQ(graph.GetCurve(0).GetSample(0), 0);
  EXPECT_EQ(graph.GetCurve(0).GetSample(1), 1);
  EXPECT_EQ(graph.GetCurve(0).GetMinimum(), 0);
  EXPECT_EQ(graph.GetCurve(0).GetMaximum(), 1);
  // Half the period per call: shifts on the first call, then on every second one.
  graph.Advance(500.f);
  EXPECT_EQ(graph.GetCurve(0).GetSample(0), 1);
  EXPECT_EQ(graph.GetCurve(0).GetSample(1), 1);
  EXPECT_EQ(graph.GetCurve(0).GetMinimum(), 0);  // not recomputed by the shift
  EXPECT_EQ(graph.GetOverallMinimum(), 0);
  EXPECT_EQ(graph.GetOverallMaximum(), 1);
  // The samples are now 1, 7 and the second call makes them 7, 7. The third leaves 7, 9 alone, and
  // the fourth turns it into 9, 9.
  graph.SetLastSample(0, 7);
  graph.Advance(500.f);
  EXPECT_EQ(graph.GetCurve(0).GetSample(0), 7);
  graph.SetLastSample(0, 9);
  graph.Advance(500.f);
  EXPECT_EQ(graph.GetCurve(0).GetSample(0), 7);
  graph.Advance(500.f);
  EXPECT_EQ(graph.GetCurve(0).GetSample(0), 9);
  // A curve without samples keeps the empty bounds.
  koGraphicCurve empty;
  empty.AddCurves(1);
  // There is no slot for the 5, so the bounds stay inverted, with the minimum above the maximum.
  empty.SetLastSample(0, 5);
  EXPECT_EQ(empty.GetCurve(0).GetMinimum(), 2147483647);
  EXPECT_EQ(empty.GetCurve(0).GetMaximum(), -2147483647 - 1);
}

TEST_F(WindowLayerTest, MemoryMonitorRefreshesTwiceASecondFromThePump) {
  StepClock clock;
  plWin32::SetTimeSource(&clock);
  RecordingManager manager;
  ASSERT_TRUE(manager.Init(m_desc));
  auto* blocks = KR_NEW(krMEMCAT_OVERLAY_WIN32, koWin32BarGraphWindow);
  auto* bytes = KR_NEW(krMEMCAT_OVERLAY_WIN32, koWin32BarGraphWindow);
  auto* curves = KR_NEW(krMEMCAT_OVERLAY_WIN32, koWin32CurveWindow);
  // One curve per memory category, so a category number can index the curves directly.
  curves->m_curve.AddCurves(krMEM_CATEGORY_COUNT);
  curves->m_curve.SetSamplesPerCurve(4);
  auto* monitor = KR_NEW(krMEMCAT_OVERLAY_WIN32, koWin32MemoryMonitor);
  monitor->SetEnabled(true);
  monitor->SetWindowId(koWin32MemoryMonitor::REPAINT_WINDOW, manager.GetMainWindowId());
  monitor->SetWindowId(koWin32MemoryMonitor::BLOCK_GRAPH, manager.Insert(nullptr, blocks, 1));
  monitor->SetWindowId(koWin32MemoryMonitor::BYTE_GRAPH, manager.Insert(nullptr, bytes, 1));
  monitor->SetWindowId(koWin32MemoryMonitor::CURVE_GRAPH, manager.Insert(nullptr, curves, 1));
  manager.AttachMemoryMonitor(monitor);

  // The first refresh only records the time; one exactly 500 ms later does nothing.
  monitor->Refresh(&manager);
  clock.m_ms += 500;
  monitor->Refresh(&manager);
  EXPECT_TRUE(blocks->m_graph.m_bars.empty());
  clock.m_ms += 1;
  monitor->Refresh(&manager);
  plWin32::SetTimeSource(nullptr);
  krMem* mem = krMem::Instance();
  u32 total = 0;
  for (const koWin32Bar& bar : bytes->m_graph.m_bars) total += bar.m_value;
  EXPECT_EQ(bytes->m_graph.m_total, total);
  EXPECT_FALSE(bytes->m_graph.m_bars.empty());
  EXPECT_EQ(blocks->m_graph.m_bars.size(), bytes->m_graph.m_bars.size());
  EXPECT_TRUE(curves->m_curve.GetCurve(krMEMCAT_OVERLAY_WIN32).IsVisible());
  EXPECT_EQ(curves->m_curve.GetCurve(krMEMCAT_VIDEO).IsVisible(), mem->GetCategoryBytes(krMEMCAT_VIDEO) != 0);
  // Index 2 and not 3: the refresh writes the newest slot, then the shift copies it one place
  // down. The comparison holds only while nothing allocates in this category after the refresh.
  EXPECT_EQ(curves->m_curve.GetCurve(krMEMCAT_OVERLAY_WIN32).GetSample(2),
            static_cast<i32>(mem->GetCategoryBytes(krMEMCAT_OVERLAY_WIN32)));
  EXPECT_EQ(bytes->m_graph.m_bars[0].m_colour[3], 255);

  // From the pump: a refresh repaints the first window.
  InstallRecorders(manager.GetMainWindow());
  // m_pIdle is a plain function pointer, so its lambda cannot capture and reaches the clock
  // through this static. The separate assignment gives a repeated run its own new clock.
  static StepClock* s_clock;
  s_clock = &clock;
  plWin32::SetTimeSource(&clock);
  manager.m_pIdle = [](RecordingManager* m) {
    // 600 ms exceed the 500 ms limit, so each idle call makes another refresh due.
    s_clock->m_ms += 600;
    if (m->m_idles == 3) PostQuitMessage(0);
  };
  EXPECT_EQ(manager.Run(), 0);
  plWin32::SetTimeSource(nullptr);
  EXPECT_FALSE(g_calls.calls.empty());
  EXPECT_EQ(g_calls.calls.front(), "paint");
}
