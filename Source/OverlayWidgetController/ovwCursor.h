// The game's mouse cursor. The base answers no system set-cursor request and
// draws nothing; the drawn and hardware cursors derive from it.
#pragma once

#include "Core/krTypes.h"

class ovwCursor {
 public:
  ovwCursor() = default;
  virtual ~ovwCursor() = default;
  ovwCursor(const ovwCursor&) = delete;
  ovwCursor& operator=(const ovwCursor&) = delete;

  virtual void SetCursor(i32 index) { m_index = index; }
  // The mouse position at the end of a frame.
  virtual void Draw(f32 x, f32 y) {
    (void)x;
    (void)y;
  }
  // The main window's WM_SETCURSOR: true when the cursor handled it.
  virtual bool OnSetCursor() { return false; }

  i32 GetIndex() const { return m_index; }

 private:
  i32 m_index = 0;
};
