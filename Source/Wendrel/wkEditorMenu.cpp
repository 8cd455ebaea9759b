/*
 * Puts debug items into a window's menu bar and runs them, on a click or on a console instruction.
 * Adding an item appends a record, places the item in the Windows menu if one is found, and
 * registers an instruction that carries the item's id. Both routes turn the id back into a record
 * index, so records must keep their order. A popup has to be added before its check items, which
 * look it up by name.
 */
#include "Wendrel/wkEditorMenu.h"

#include <cstdint>
#include <cstring>

#include "Core/krInstruction.h"
#include "Core/krLogChannelManager.h"
#include "FrameworkBase/wdLogChannels.h"
#include "User32/plUser32.h"

namespace {

// The pointer holds the id itself, not an address, so it must not be dereferenced;
// RegisterInstruction packs it the same way.
u32 IdOf(void* userData) { return static_cast<u32>(reinterpret_cast<std::uintptr_t>(userData)); }

// The main menu's resource gives each empty top-level menu one separator
// (a menu template holds no empty popup). It goes when the menu gets its
// first item, so the menu does not open on an empty line.
void DropPlaceholder(HMENU topLevel) {
  // This has to run before the append: with a real item in the menu the count is 2 and the
  // separator would stay.
  if (GetMenuItemCount(topLevel) == 1 && (GetMenuState(topLevel, 0, MF_BYPOSITION) & MF_SEPARATOR))
    DeleteMenu(topLevel, 0, MF_BYPOSITION);
}

}  // namespace

wkEditorMenu::wkEditorMenu(HWND mainWindow) : krProcessInstance(this), m_hMainWnd(mainWindow) {}

wkEditorMenu::~wkEditorMenu() = default;

HMENU wkEditorMenu::MainMenu() const { return m_hMainWnd ? GetMenu(m_hMainWnd) : nullptr; }

HMENU wkEditorMenu::TopLevelMenu(i32 position) const {
  HMENU main = MainMenu();
  return main && position >= 0 ? GetSubMenu(main, position) : nullptr;
}

void wkEditorMenu::RegisterInstruction(const char* text, void (*handler)(krStringArray&, void*), u32 id) {
  krInstruction* decoder = krInstruction::Instance();
  if (!decoder || !text) return;
  krInstructionUserDesc desc{};
  const size_t length = std::strlen(text);
  // A text exactly as long as the name field is refused too, because the last zero of the cleared
  // description has to remain to end the name.
  if (length >= sizeof(desc.m_name)) {
    KR_LOG(wdLOG_EDITOR_WARNING, "[wkEditorMenu] menu item text too long for an instruction: %s", text);
    return;
  }
  for (size_t i = 0; i < length; ++i) desc.m_name[i] = text[i] == ' ' ? '_' : text[i];
  desc.m_pHandler = handler;
  desc.m_minimum = 0;
  desc.m_maximum = krINSTRUCTION_NO_MAXIMUM;
  desc.m_pUserData = reinterpret_cast<void*>(static_cast<std::uintptr_t>(id));
  decoder->RegisterWithUserData(desc);
}

// Without a menu bar or a submenu at this position the popup leaves no record, so check items
// cannot find it later.
void wkEditorMenu::AddPopup(i32 position, const char* name) {
  HMENU topLevel = TopLevelMenu(position);
  if (!MainMenu() || !topLevel) return;
  DropPlaceholder(topLevel);
  Popup popup{static_cast<i32>(m_popups.size()), position, 0, krString(name), CreatePopupMenu()};
  AppendMenuA(topLevel, MF_POPUP, reinterpret_cast<UINT_PTR>(popup.menu), name);
  // The position is known only after the append: if the menu now holds three items, the popup is
  // at 2.
  popup.positionInMenu = GetMenuItemCount(topLevel) - 1;
  m_popups.push_back(popup);
}

void wkEditorMenu::AddCheckItem(i32 position, const char* popupName, const char* text, u8* flag,
                                wkCheckItemCallback callback) {
  // The id is taken before the record is pushed: with two check items present the new one gets
  // 6402 and lands at index 2.
  const u32 id = wkMENU_FIRST_CHECK_ITEM + static_cast<u32>(m_checkItems.size());
  HMENU target = nullptr;
  if (MainMenu()) {
    // The search runs on after a match, so of two popups with the same name in one top-level menu
    // the later one takes the item.
    for (const Popup& popup : m_popups) {
      if (popup.topLevelPosition == position &&
          krString::StrICmp(popup.name.GetText(), popupName ? popupName : "") == 0)
        target = popup.menu;
    }
  }
  i32 positionInPopup = -1;
  if (target) {
    AppendMenuA(target, MF_STRING | (flag && *flag ? MF_CHECKED : MF_UNCHECKED), id, text);
    positionInPopup = GetMenuItemCount(target) - 1;
  }
  // The item is recorded even when no popup was found; its handle is then null and its position
  // -1, but its instruction can still set it.
  m_checkItems.push_back({id, positionInPopup, flag, callback, target});
  RegisterInstruction(text, OnCheckItemInstruction, id);
}

void wkEditorMenu::AddCommandItem(i32 position, const char* text, wkCommandCallback callback) {
  const u32 id = wkMENU_FIRST_COMMAND + static_cast<u32>(m_commands.size());
  if (HMENU topLevel = MainMenu() ? TopLevelMenu(position) : nullptr) {
    DropPlaceholder(topLevel);
    AppendMenuA(topLevel, MF_STRING, id, text);
    DrawMenuBar(m_hMainWnd);
  }
  m_commands.push_back({id, callback});
  RegisterInstruction(text, OnCommandInstruction, id);
}

// The index is not checked here, so callers test the id's range first. The flag is written before
// the callback runs, which therefore finds the new value in it.
void wkEditorMenu::SetCheckItem(u32 index, u8 value) {
  CheckItem& item = m_checkItems[index];
  if (item.flag) *item.flag = value;
  if (item.callback) item.callback(value);
}

bool wkEditorMenu::HandleCommand(u32 command, u8 accelerator) {
  (void)accelerator;
  const u32 id = command & 0xFFFF;
  if (id >= wkMENU_FIRST_CHECK_ITEM && id < wkMENU_FIRST_CHECK_ITEM + m_checkItems.size()) {
    const u32 index = id - wkMENU_FIRST_CHECK_ITEM;
    CheckItem& item = m_checkItems[index];
    // Any non-zero flag counts as on and becomes 0. An item without a flag has no state to flip,
    // so every click passes 1 to its callback.
    const u8 value = item.flag && *item.flag ? 0 : 1;
    SetCheckItem(index, value);
    if (item.popup) CheckMenuItem(item.popup, id, MF_BYCOMMAND | (value ? MF_CHECKED : MF_UNCHECKED));
    return true;
  }
  if (id >= wkMENU_FIRST_COMMAND && id < wkMENU_FIRST_COMMAND + m_commands.size()) {
    if (wkCommandCallback callback = m_commands[id - wkMENU_FIRST_COMMAND].callback) callback();
    return true;
  }
  return false;
}

void wkEditorMenu::OnCheckItemInstruction(krStringArray& words, void* userData) {
  wkEditorMenu* menu = GetInstance();
  const u32 id = IdOf(userData);
  if (!menu || id < wkMENU_FIRST_CHECK_ITEM || id >= wkMENU_FIRST_CHECK_ITEM + menu->m_checkItems.size()) return;
  const u32 index = id - wkMENU_FIRST_CHECK_ITEM;
  const CheckItem& item = menu->m_checkItems[index];
  u8 value = item.flag && *item.flag ? 0 : 1;
  // An optional word sets the state outright, so "0" switches off an item that is already off
  // without flipping it. Any other word is ignored and the item toggles.
  if (words.size() > 1) {
    const char* argument = words[1].GetText();
    if (krString::StrICmp(argument, "true") == 0 || std::strcmp(argument, "1") == 0) {
      value = 1;
    } else if (krString::StrICmp(argument, "false") == 0 || std::strcmp(argument, "0") == 0) {
      value = 0;
    }
  }
  // The menu's tick follows on the next click only.
  menu->SetCheckItem(index, value);
}

void wkEditorMenu::OnCommandInstruction(krStringArray& words, void* userData) {
  (void)words;
  wkEditorMenu* menu = GetInstance();
  const u32 id = IdOf(userData);
  if (!menu || id < wkMENU_FIRST_COMMAND || id >= wkMENU_FIRST_COMMAND + menu->m_commands.size()) return;
  if (wkCommandCallback callback = menu->m_commands[id - wkMENU_FIRST_COMMAND].callback) callback();
}

// A popup asked for while no manager exists is dropped, not kept for later, so subsystems must
// call after the manager is made.
void AddViewMenuPopup(const char* name) {
  if (wkEditorMenu* menu = wkEditorMenu::GetInstance()) menu->AddPopup(wkMENU_VIEW, name);
}

void AddViewMenuCheckItem(const char* popupName, const char* text, u8* flag, wkCheckItemCallback callback) {
  if (wkEditorMenu* menu = wkEditorMenu::GetInstance())
    menu->AddCheckItem(wkMENU_VIEW, popupName, text, flag, callback);
}

void AddInfoMenuPopup(const char* name) {
  if (wkEditorMenu* menu = wkEditorMenu::GetInstance()) menu->AddPopup(wkMENU_INFO, name);
}

void AddInfoMenuCheckItem(const char* popupName, const char* text, u8* flag, wkCheckItemCallback callback) {
  if (wkEditorMenu* menu = wkEditorMenu::GetInstance())
    menu->AddCheckItem(wkMENU_INFO, popupName, text, flag, callback);
}

void AddToolsMenuCommand(const char* text, wkCommandCallback callback) {
  if (wkEditorMenu* menu = wkEditorMenu::GetInstance()) menu->AddCommandItem(wkMENU_TOOLS, text, callback);
}
