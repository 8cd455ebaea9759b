// One page of the controllers tab window: a child dialog over the tab
// control's display area holding a column of rollouts. A rollout is a titled
// group that opens to show a panel dialog of a game subsystem and closes to
// its title; a click on the title toggles it. Dragging the page background
// with the left button scrolls the column within its limits.
#pragma once

#include <list>
#include <memory>

#include "Core/krStringBasic.h"
#include "Core/krTypes.h"
#include "User32/plUser32Dialog.h"

class tbmRollout {
 public:
  virtual ~tbmRollout() = default;

  krString m_title;
  i32 m_closedHeight = 26;
  i32 m_openHeight = 32;  // the content's height + 32
  u8 m_bOpen = 0;
  HWND m_hContent = nullptr;  // null when the panel dialog could not be made
  HWND m_hTitle = nullptr;
  HWND m_hGroup = nullptr;
};

class tbmRolloutManager {
 public:
  // Creates the page window, hidden, over the tab control's display area.
  explicit tbmRolloutManager(i32 pageNumber);
  virtual ~tbmRolloutManager();
  tbmRolloutManager(const tbmRolloutManager&) = delete;
  tbmRolloutManager& operator=(const tbmRolloutManager&) = delete;

  // Adds a closed rollout; answers its panel dialog (the dialog id's
  // resource, with the procedure; its user data is the context), or null
  // when it could not be made or in full-screen mode.
  HWND AddRollout(const char* title, i32 dialogId, DLGPROC proc, LONG_PTR context);
  // Places every rollout: 6 pixels apart from 6 below the top, moved by the
  // scroll and drag offsets kept within the limits.
  void Layout();
  // Scrolls the column so that its top is `offset` pixels above its resting
  // place, within its ends (the scroll bar and the wheel use it).
  void ScrollTo(i32 offset);
  static INT_PTR DialogProc(HWND page, UINT msg, WPARAM wParam, LPARAM lParam);

  void SetName(const char* name) { m_name = name ? name : ""; }
  const krString& GetName() const { return m_name; }
  i32 GetPageNumber() const { return m_pageNumber; }
  HWND GetWindow() const { return m_hWnd; }
  i32 GetScrollOffset() const { return m_scroll; }
  i32 GetDragOffset() const { return m_drag; }
  bool IsDragging() const { return m_bDragging != 0; }
  i32 GetVisibleHeight() const { return m_visibleHeight; }
  i32 GetWidth() const { return m_width; }
  const std::list<std::unique_ptr<tbmRollout>>& GetRollouts() const { return m_rollouts; }

 private:
  tbmRollout* FindByTitle(HWND title) const;
  void Toggle(tbmRollout& rollout);
  i32 StackHeight() const;
  void UpdateScrollBar();
  void OnScrollBar(WORD code, WORD thumb);

  u8 m_bDragging = 0;
  i32 m_drag = 0;       // vertical movement of the current drag
  i32 m_dragStart = 0;  // the mouse y where it began
  i32 m_mouseY = 0;
  krString m_name;
  i32 m_pageNumber = 0;
  i32 m_x = 0;
  i32 m_y = 0;
  i32 m_margin = 0;
  i32 m_scroll = 0;  // 0 or negative: how far the column is moved up
  i32 m_visibleHeight = 0;
  i32 m_width = 0;
  HWND m_hWnd = nullptr;
  std::list<std::unique_ptr<tbmRollout>> m_rollouts;
};
