// Painting the controllers window into memory: one page with three open
// rollouts, the last holding a property list of 50 rows. A full repaint of
// the window (every control paints itself, the list asks its owner for
// each cell's colours) against a repaint after one property value changed
// (only the list paints again) and against a paint with nothing changed
// (no window paints). The counter "windows" is the windows painted per
// iteration.
// The window painting is our own GDI layer, painted by no outside toolkit: each
// case is compared with a smaller repaint of itself.
#include "FrameworkBase/tbmTabManager.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "FrameworkBase/fwkDisplaySettings.h"
#include "FrameworkBase/tbmDialogResources.h"
#include "FrameworkBase/tbmRolloutManager.h"
#include "User32/plComCtl32ListView.h"
#include "User32/plSystemLibraries.h"
#include "User32/plUser32.h"
#include "User32/plUser32Dialog.h"
#include "User32/plUser32Paint.h"
#include "window/kwPropertyList.h"

namespace {

constexpr UINT kButtonsPanel = 3000;
constexpr UINT kFieldsPanel = 3001;
constexpr UINT kListPanel = 3002;
constexpr UINT kListId = 100;
constexpr int kRows = 50;

INT_PTR PanelProc(HWND, UINT msg, WPARAM, LPARAM) { return msg == WM_INITDIALOG; }

struct Window {
  HWND dialog = nullptr;
  HWND list = nullptr;
  std::vector<std::vector<char>> values;
  std::vector<kwPropertyListItem> items;
};

void RegisterPanels() {
  using plUser32::DialogItemTemplate;
  plUser32::DialogTemplate panel;
  panel.style = WS_CHILD;
  panel.cx = 140;
  panel.cy = 60;
  for (short i = 0; i < 4; ++i) {
    panel.items.push_back(DialogItemTemplate{"BUTTON", "Action", static_cast<UINT>(10 + i), WS_VISIBLE, 0, 4,
                                             static_cast<short>(4 + 14 * i), 60, 12});
    panel.items.push_back(DialogItemTemplate{"BUTTON", "Option", static_cast<UINT>(20 + i), WS_VISIBLE | 0x03, 0, 70,
                                             static_cast<short>(4 + 14 * i), 60, 12});
  }
  plUser32::RegisterDialogResource(kButtonsPanel, panel);
  panel.items.clear();
  for (short i = 0; i < 6; ++i) {
    panel.items.push_back(DialogItemTemplate{"STATIC", "Label", static_cast<UINT>(30 + i), WS_VISIBLE, 0, 4,
                                             static_cast<short>(4 + 12 * i), 50, 10});
    panel.items.push_back(DialogItemTemplate{"EDIT", "100.0", static_cast<UINT>(40 + i), WS_VISIBLE | WS_BORDER, 0, 60,
                                             static_cast<short>(4 + 12 * i), 70, 10});
  }
  panel.cy = 80;
  plUser32::RegisterDialogResource(kFieldsPanel, panel);
  panel.items = {DialogItemTemplate{"PROPERTYLIST", "", kListId, WS_VISIBLE, 0, 2, 2, 136, 380}};
  panel.cy = 390;
  plUser32::RegisterDialogResource(kListPanel, panel);
}

Window* Get() {
  static Window* w = [] {
    auto* s = new Window;
    char dir[] = "/tmp/wendrel-bench-XXXXXX";  // the window keeps its place in users.ini
    if (!mkdtemp(dir) || chdir(dir) != 0) return s;
    plUser32::Reset();
    kwRegisterPropertyList(GetModuleHandleA(nullptr));
    tbmRegisterDialogResources();
    RegisterPanels();
    g_bFullScreen = 0;
    tbmTabManager::Create();
    tbmTabManager::AddTab("General");
    tbmTabManager::AddRollout("General", "Buttons", kButtonsPanel, PanelProc, 0);
    tbmTabManager::AddRollout("General", "Fields", kFieldsPanel, PanelProc, 0);
    HWND panel = tbmTabManager::AddRollout("General", "Properties", kListPanel, PanelProc, 0);
    tbmTabManager::Show(0);
    s->dialog = tbmTabManager::GetDialog();
    s->list = GetDlgItem(panel, kListId);
    s->values.assign(kRows, std::vector<char>(kwPROPERTY_VALUE_SIZE, 0));
    s->items.resize(kRows);
    for (int i = 0; i < kRows; ++i) {
      std::snprintf(s->values[i].data(), kwPROPERTY_VALUE_SIZE, "%d", i * 10);
      kwPropertyListItem& item = s->items[i];
      item.m_pName = "Property";
      item.m_pValue = s->values[i].data();
      item.m_nameBack = RGB(240, 240, 240);
      item.m_valueBack = RGB(255, 255, 255);
      SendMessageA(s->list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item));
    }
    // The rollouts open as the user clicks their titles.
    if (tbmRolloutManager* page = tbmTabManager::FindPage("General")) {
      for (const auto& rollout : page->GetRollouts()) {
        SendMessageA(page->GetWindow(), WM_COMMAND, MAKEWPARAM(0, BN_CLICKED),
                     reinterpret_cast<LPARAM>(rollout->m_hTitle));
      }
    }
    plUser32::PaintPending();
    return s;
  }();
  return w;
}

void BM_PaintWholeWindow(benchmark::State& state) {
  Window* w = Get();
  if (!w->list) {
    state.SkipWithError("the window could not be made");
    return;
  }
  int painted = 0;
  for (auto _ : state) {
    InvalidateRect(w->dialog, nullptr, TRUE);
    painted = plUser32::PaintPending();
  }
  state.counters["windows"] = painted;
}

void BM_PaintOneValueChanged(benchmark::State& state) {
  Window* w = Get();
  if (!w->list) {
    state.SkipWithError("the window could not be made");
    return;
  }
  int painted = 0, n = 0;
  for (auto _ : state) {
    std::snprintf(w->values[7].data(), kwPROPERTY_VALUE_SIZE, "%d", ++n);
    SendMessageA(w->list, LVM_UPDATE, 0, 0);
    painted = plUser32::PaintPending();
  }
  state.counters["windows"] = painted;
}

void BM_PaintNothingChanged(benchmark::State& state) {
  Window* w = Get();
  if (!w->list) {
    state.SkipWithError("the window could not be made");
    return;
  }
  plUser32::PaintPending();
  int painted = 0;
  for (auto _ : state) painted = plUser32::PaintPending();
  state.counters["windows"] = painted;
}

}  // namespace

BENCHMARK(BM_PaintWholeWindow)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintOneValueChanged)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintNothingChanged)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
