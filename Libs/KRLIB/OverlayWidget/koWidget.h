// Not built yet: the data-driven 2D widgets; a widget here is a named
// rectangle at the origin with a size, a background colour and the callback
// table through which its owner takes its input and its per-frame step.
#pragma once

#include <memory>

#include "Core/krStringBasic.h"
#include "Core/krTypes.h"

class koWidget;

// The mouse as a widget receives it: the position, the wheel movement of
// the event and whether the press was a double click.
struct koMouseRecord {
  i32 x = 0;
  i32 y = 0;
  i32 wheel = 0;
  u8 doubleClick = 0;
};

// Widget messages of OnEvent.
constexpr i32 koWIDGET_MSG_KEYDOWN = 10;
constexpr i32 koWIDGET_MSG_KEYUP = 11;

// Every entry may be null.
struct koWidgetCallbacks {
  void (*OnFocus)(koWidget* widget, i32 flag) = nullptr;
  void (*OnActive)(koWidget* widget, i32 flag) = nullptr;
  void (*OnProcess)(koWidget* widget) = nullptr;
  std::intptr_t userData = 0;
  void (*OnMouseMove)(koWidget* widget, const koMouseRecord& mouse) = nullptr;
  // The button type is the code the manager gives the pressed button.
  bool (*OnMouseDown)(koWidget* widget, i32 buttonType, const koMouseRecord& mouse) = nullptr;
  bool (*OnMouseUp)(koWidget* widget, i32 buttonType) = nullptr;
  void (*OnEvent)(koWidget* widget, i32 message, std::intptr_t value) = nullptr;
};

class koWidget {
 public:
  explicit koWidget(const char* name) : m_name(name ? name : "") {}
  koWidget(const koWidget&) = delete;
  koWidget& operator=(const koWidget&) = delete;

  const krString& GetName() const { return m_name; }

  // The callback table, made on the first call.
  koWidgetCallbacks* CreateCallbackTable();
  koWidgetCallbacks* GetCallbacks() const { return m_pCallbacks.get(); }

  void SetSize(f32 width, f32 height) {
    m_width = width;
    m_height = height;
  }
  f32 GetWidth() const { return m_width; }
  f32 GetHeight() const { return m_height; }
  bool Contains(i32 x, i32 y) const {
    return x >= 0 && y >= 0 && static_cast<f32>(x) < m_width && static_cast<f32>(y) < m_height;
  }

  // Turns the filled background on, in that colour.
  void SetBackColor(u8 a, u8 r, u8 g, u8 b) {
    m_backColor = (static_cast<u32>(a) << 24) | (static_cast<u32>(r) << 16) | (static_cast<u32>(g) << 8) | b;
    m_bBackground = true;
  }
  bool HasBackground() const { return m_bBackground; }
  u32 GetBackColor() const { return m_backColor; }

 private:
  krString m_name;
  std::unique_ptr<koWidgetCallbacks> m_pCallbacks;
  f32 m_width = 0.f;
  f32 m_height = 0.f;
  u32 m_backColor = 0;
  bool m_bBackground = false;
};
