// The controllers tab window: the editor's tool window beside the main
// window, whose tabs hold the controllers' editing pages. In full-screen mode
// it does not exist and every operation returns at once.
#pragma once

#include "Core/krTypes.h"
#include "User32/plUser32Types.h"

class tbmTabManager {
 public:
  static void Create();
  static void Destroy();
  // 0 show without activating, 1 hide, 2 toggle. Answers the ShowWindow
  // result, 0 without a window (true in full-screen mode).
  static i32 Show(i32 how);

  static HWND GetDialog();
  static bool IsVisible();
};
