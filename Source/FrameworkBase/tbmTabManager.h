// The controllers tab window: the editor's tool window beside the main
// window, whose tabs hold the controllers' pages of rollouts. Its rectangle
// is kept in "users.ini". In full-screen mode it does not exist and every
// operation returns at once.
#pragma once

#include "Core/krTypes.h"
#include "User32/plUser32Dialog.h"

class tbmRolloutManager;

class tbmTabManager {
 public:
  static void Create();
  // Deletes every page and the window, whose destruction saves its
  // rectangle in "users.ini".
  static void Destroy();
  // 0 show without activating, 1 hide, 2 toggle. Answers the ShowWindow
  // result, 0 without a window (true in full-screen mode).
  static i32 Show(i32 how);
  // Adds a page under a name not yet used (names compare without case).
  static void AddTab(const char* name);
  // Adds a rollout to the named page; answers its panel dialog, or null
  // when the page does not exist or the panel could not be made.
  static HWND AddRollout(const char* pageName, const char* title, i32 dialogId, DLGPROC proc, LONG_PTR context);
  static INT_PTR DialogProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);

  static HWND GetDialog();
  // The line under the tabs that tells the user what a command did.
  static void SetStatusText(const char* text);
  // The copy of the window that the pages are placed in.
  static HWND GetPageDialog();
  static bool IsVisible();
  static tbmRolloutManager* FindPage(const char* name);
  static u32 GetPageCount();
};
