// Shared fixture of the window-layer tests: a clean user slice, no boxes
// left over, and a manager that records its hooks.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Overlay/koWin32Manager.h"
#include "Win32/plWin32MessageBox.h"

class RecordingManager : public koWin32Manager {
 public:
  bool OnInit(const koWin32WindowDesc&) override {
    ++m_inits;
    return true;
  }
  void OnClose() override { ++m_closes; }
  void OnIdle() override {
    ++m_idles;
    // m_idles is already raised here, so the hook sees 1 on its first call and can count passes by
    // it.
    if (m_pIdle) m_pIdle(this);
    // The -1 sets a runaway loop apart from the 0 a test posts to end its own run.
    if (m_idles > 50) PostQuitMessage(-1);  // never spin for ever
  }
  void OnActivate(bool active, i32 reserved) override {
    m_activations.push_back(active ? 1 : 0);
    (void)reserved;
  }

  int m_inits = 0;
  int m_closes = 0;
  int m_idles = 0;
  void (*m_pIdle)(RecordingManager*) = nullptr;
  std::vector<int> m_activations;
};

// Events and calls seen through a window object's callback table.
struct CallLog {
  std::vector<std::string> calls;
  std::vector<INT_PTR> values;
};

// inline gives the sources that include this header one common log, which SetUp replaces before
// each test.
inline CallLog g_calls;

// The callbacks capture nothing and ignore the object they are given, so calls from several
// objects end up in one list, told apart by nothing but their order.
inline void InstallRecorders(koWin32* object) {
  koWin32Callbacks* cb = object->CreateCallbackTable();
  cb->m_pOnEvent = [](koWin32*, i32 kind, INT_PTR a, INT_PTR b, INT_PTR c, INT_PTR d) {
    g_calls.calls.push_back("event" + std::to_string(kind));
    g_calls.values.insert(g_calls.values.end(), {a, b, c, d});
  };
  cb->m_pOnMouseDown = [](koWin32*, i32 button, i32 x, i32 y) {
    g_calls.calls.push_back("down" + std::to_string(button));
    g_calls.values.insert(g_calls.values.end(), {x, y});
  };
  // No position is kept for a release, so values does not pair up with calls entry by entry: an
  // event adds four numbers, a press two and this none.
  cb->m_pOnMouseUp = [](koWin32*, i32 button, i32, i32) { g_calls.calls.push_back("up" + std::to_string(button)); };
  cb->m_pOnMenuCommand = [](koWin32*, WPARAM wParam, LPARAM) {
    g_calls.calls.push_back("menu");
    g_calls.values.push_back(static_cast<INT_PTR>(wParam));
  };
  cb->m_pOnSize = [](koWin32*, u32 type, i32 w, i32 h) -> i32 {
    g_calls.calls.push_back("size" + std::to_string(type));
    g_calls.values.insert(g_calls.values.end(), {w, h});
    return 0;
  };
  cb->m_pOnFocus = [](koWin32*, bool gained) { g_calls.calls.push_back(gained ? "focus" : "blur"); };
  cb->m_pOnDestroy = [](koWin32*) { g_calls.calls.push_back("destroy"); };
  cb->m_pOnPaint = [](koWin32*, HDC dc) { g_calls.calls.push_back(dc ? "paint" : "paint-null"); };
}

class WindowLayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plUser32::Reset();
    plWin32::ClearMessageBoxHistory();
    plWin32::ClearMessageBoxAnswers();
    g_calls = CallLog();
    // Error reports use whatever error is pending, so one left by an earlier test would open a box
    // in this one.
    SetLastError(0);
    m_desc.m_hInstance = reinterpret_cast<HINSTANCE>(0x400000);
    m_desc.m_showCommand = SW_SHOWNORMAL;
    m_desc.m_classStyle = CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS;
    m_desc.m_style = WS_OVERLAPPEDWINDOW;
    m_desc.m_x = 10;
    m_desc.m_y = 10;
    m_desc.m_width = 640;
    m_desc.m_height = 480;
    m_desc.m_title = "Tarnholt";
  }
  void TearDown() override { plUser32::Reset(); }

  static std::vector<std::string> BoxTexts() {
    std::vector<std::string> r;
    // Joins caption and text so that one comparison covers both, along with the order of the
    // boxes; the box type is not included.
    for (auto& b : plWin32::MessageBoxHistory()) r.push_back(b.caption + ": " + b.text);
    return r;
  }

  koWin32WindowDesc m_desc;
};
