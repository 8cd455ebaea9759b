// The editor's debug menus: the game subsystems add popups and check items
// to the "&View" and "&Info" menus and commands to the "&Tools" menu; every
// item is also a console instruction named after its text (blanks become
// '_'). The check item at index n has the command id 6400 + n, the command
// at index n the id 7400 + n. Records are never removed: the flags and
// callbacks belong to the callers and outlive the menu manager.
#pragma once

#include <vector>

#include "Core/krProcessInstance.h"
#include "Core/krStringArray.h"
#include "Core/krStringBasic.h"
#include "Core/krTypes.h"
#include "User32/plUser32Types.h"

typedef void (*wkCheckItemCallback)(u8 value);
typedef void (*wkCommandCallback)();

constexpr u32 wkMENU_FIRST_CHECK_ITEM = 6400;
constexpr u32 wkMENU_FIRST_COMMAND = 7400;
// Top-level positions of the main menu.
constexpr i32 wkMENU_VIEW = 1;
constexpr i32 wkMENU_INFO = 2;
constexpr i32 wkMENU_TOOLS = 3;

// The one menu manager (GetInstance), null while none exists.
class wkEditorMenu : public krProcessInstance<wkEditorMenu> {
 public:
  explicit wkEditorMenu(HWND mainWindow);
  ~wkEditorMenu();

  void AddPopup(i32 position, const char* name);
  void AddCheckItem(i32 position, const char* popupName, const char* text, u8* flag, wkCheckItemCallback callback);
  void AddCommandItem(i32 position, const char* text, wkCommandCallback callback);
  // True when the command id is a check item's or a command's.
  bool HandleCommand(u32 command, u8 accelerator);

  static void OnCheckItemInstruction(krStringArray& words, void* id);
  static void OnCommandInstruction(krStringArray& words, void* id);

  u32 GetCheckItemCount() const { return static_cast<u32>(m_checkItems.size()); }
  u32 GetCommandCount() const { return static_cast<u32>(m_commands.size()); }
  // The popup's menu handle of a check item, null when it has none.
  HMENU GetCheckItemPopup(u32 index) const { return index < m_checkItems.size() ? m_checkItems[index].popup : nullptr; }

 private:
  struct CheckItem {
    u32 id;
    i32 positionInPopup;
    u8* flag;
    wkCheckItemCallback callback;
    HMENU popup;
  };
  struct Popup {
    i32 index;
    i32 topLevelPosition;
    i32 positionInMenu;
    krString name;
    HMENU menu;
  };
  struct Command {
    u32 id;
    wkCommandCallback callback;
  };

  HMENU MainMenu() const;
  HMENU TopLevelMenu(i32 position) const;
  void SetCheckItem(u32 index, u8 value);
  static void RegisterInstruction(const char* text, void (*handler)(krStringArray&, void*), u32 id);

  HWND m_hMainWnd;
  std::vector<CheckItem> m_checkItems;
  std::vector<Popup> m_popups;
  std::vector<Command> m_commands;
};

// Shortcuts for the subsystems; nothing without a menu manager.
void AddViewMenuPopup(const char* name);
void AddViewMenuCheckItem(const char* popupName, const char* text, u8* flag, wkCheckItemCallback callback);
void AddInfoMenuPopup(const char* name);
void AddInfoMenuCheckItem(const char* popupName, const char* text, u8* flag, wkCheckItemCallback callback);
void AddToolsMenuCommand(const char* text, wkCommandCallback callback);
