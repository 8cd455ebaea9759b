// Menus, accelerators, icons and cursors from resource tables written in
// code, and the cursor's display counter.
#include <algorithm>
#include <cstdio>
#include <string>

#include "User32/plUser32Internal.h"
#include "User32/plUser32Paint.h"
#include "Win32/plWin32File.h"

namespace plUser32 {

namespace {

// Handles of shared resources encode their id; they are never freed.
constexpr ULONG_PTR kStockCursor = 0x7E000000;
// The low 16 bits of each base are zero, so a 16-bit id can be added and split off again: stock
// icon 32512 (0x7F00) becomes 0x7D007F00, and masking the low word gives back 0x7D000000.
constexpr ULONG_PTR kStockIcon = 0x7D000000;
constexpr ULONG_PTR kResourceIcon = 0x7C000000;
constexpr ULONG_PTR kResourceCursor = 0x7B000000;

bool IsSharedIcon(HICON h) {
  ULONG_PTR v = reinterpret_cast<ULONG_PTR>(h);
  ULONG_PTR base = v & ~static_cast<ULONG_PTR>(0xFFFF);
  return base == kStockCursor || base == kStockIcon || base == kResourceIcon || base == kResourceCursor;
}

// An unknown handle sets the last error here, so callers only have to return their own failure
// value. The pointer belongs to the menu table and dies with its entry.
Menu* FindMenu(HMENU menu) {
  State& s = GetState();
  auto it = s.menus.find(menu);
  if (it == s.menus.end()) {
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return nullptr;
  }
  return it->second.get();
}

// Turns a template into live menus, calling itself for each popup, so every level gets its own
// handle and its own entry in the menu table. The strings and flags are copied, which leaves the
// template free to change.
HMENU BuildMenu(const std::vector<MenuItemTemplate>& items) {
  State& s = GetState();
  HMENU h = reinterpret_cast<HMENU>(NewHandleValue());
  auto m = std::make_unique<Menu>();
  for (const MenuItemTemplate& t : items) {
    MenuItem item;
    item.text = t.text;
    item.id = t.id;
    item.state = t.flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_SEPARATOR);
    // Either sign is enough: a template marked MF_POPUP with no children still gets an empty
    // popup, and one with children becomes a popup even without the flag.
    if ((t.flags & MF_POPUP) || !t.popup.empty()) item.popup = BuildMenu(t.popup);
    m->items.push_back(item);
  }
  s.menus[h] = std::move(m);
  return h;
}

// The item by command (searching popups) or by position.
MenuItem* FindItem(HMENU menu, UINT item, UINT flags) {
  Menu* m = FindMenu(menu);
  if (!m) return nullptr;
  // A position counts only within this menu, never inside its popups, and one past the end gives
  // null.
  if (flags & MF_BYPOSITION) return item < m->items.size() ? &m->items[item] : nullptr;
  for (MenuItem& i : m->items) {
    if (i.popup) {
      // A popup's item is found by command through the popup's handle.
      if (static_cast<UINT>(reinterpret_cast<UINT_PTR>(i.popup)) == item) return &i;
      // The search goes depth first in item order, so a match inside an earlier popup wins over a
      // later item of the outer menu.
      if (MenuItem* found = FindItem(i.popup, item, flags)) return found;
    } else if (i.id == item && !(i.state & MF_SEPARATOR)) {
      // Separators are left out of the match, otherwise a search for command 0 could stop at one
      // whose id is 0.
      return &i;
    }
  }
  return nullptr;
}

// A null result means that the name was a number, now stored in *id. A null name gives a non-null
// result and leaves *id alone, so callers that test only for null treat it like an unknown string.
const char* ResourceName(LPCSTR name, UINT* id) {
  if (!name) return "";
  if (IS_INTRESOURCE(name)) {
    *id = static_cast<UINT>(reinterpret_cast<ULONG_PTR>(name));
    return nullptr;
  }
  return name;
}

// Without an instance only the predefined ids are accepted; with one, only ids registered before.
// String names match neither case and end in the error below.
HICON LoadShared(HINSTANCE instance, LPCSTR name, bool cursor) {
  UINT id = 0;
  if (ResourceName(name, &id) == nullptr) {
    State& s = GetState();
    if (!instance) {
      // The ranges differ by kind: 32517 is a stock icon but not a stock cursor, and 32640 to
      // 32651 exist for cursors alone.
      bool stock =
          cursor ? ((id >= 32512 && id <= 32516) || (id >= 32640 && id <= 32651)) : (id >= 32512 && id <= 32517);
      if (stock) return reinterpret_cast<HICON>((cursor ? kStockCursor : kStockIcon) + id);
    } else if (cursor ? s.cursorResources.count(id) : s.iconResources.count(id)) {
      // Nothing is allocated, so loading the same id twice gives the same handle.
      return reinterpret_cast<HICON>((cursor ? kResourceCursor : kResourceIcon) + id);
    }
  }
  SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
  return nullptr;
}

}  // namespace

// Cuts the link between window and menu on both sides but keeps the menu alive. It looks in the
// table directly, so a stale handle does not touch the last error.
void DetachMenu(HWND hwnd) {
  Window* w = PeekWindow(hwnd);
  if (!w || !w->menu) return;
  State& s = GetState();
  auto it = s.menus.find(w->menu);
  // SetMenu can give the same menu to a second window, which overwrites this back link. It is
  // cleared only while it still names this window, so the newer owner keeps its link.
  if (it != s.menus.end() && it->second->window == hwnd) it->second->window = nullptr;
  w->menu = nullptr;
}

// Destroys a menu and all popups below it; an unknown handle is ignored.
void DestroyMenuTree(HMENU menu) {
  State& s = GetState();
  auto it = s.menus.find(menu);
  if (it == s.menus.end()) return;
  // The menu leaves the table before the recursion starts. The nested calls erase from the same
  // table, which would make the iterator a risk to keep, and a popup that led back here would find
  // no entry and stop.
  std::unique_ptr<Menu> m = std::move(it->second);
  s.menus.erase(it);
  if (m->window) {
    if (Window* w = PeekWindow(m->window)) {
      // The window may have been given another menu since, and that one must stay attached.
      if (w->menu == menu) w->menu = nullptr;
    }
  }
  for (MenuItem& i : m->items) {
    if (i.popup) DestroyMenuTree(i.popup);
  }
}

// Registering an id again replaces the template. Menus already loaded from it are separate copies
// and do not change.
void RegisterMenuResource(UINT id, const std::vector<MenuItemTemplate>& items) { GetState().menuResources[id] = items; }

void RegisterAcceleratorResource(UINT id, const std::vector<ACCEL>& entries) {
  GetState().acceleratorResources[id] = entries;
}

// Only the id is recorded, with no image behind it; LoadShared merely asks whether the id is
// present.
void RegisterIconResource(UINT id) { GetState().iconResources[id] = true; }

void RegisterCursorResource(UINT id) { GetState().cursorResources[id] = true; }

// Drops the templates only. Menus and accelerator tables already loaded live in other tables and
// keep working until they are destroyed.
void ClearResources() {
  State& s = GetState();
  s.menuResources.clear();
  s.acceleratorResources.clear();
  s.iconResources.clear();
  s.cursorResources.clear();
}

int GetCursorShowCount() { return GetState().cursorCount; }

}  // namespace plUser32

using namespace plUser32;

int ShowCursor(BOOL show) {
  State& s = GetState();
  // The count is not clamped, so calls must balance: from 0, two hides give -2 and it takes two
  // shows to return to 0.
  s.cursorCount += show ? 1 : -1;
  return s.cursorCount;
}

HCURSOR SetCursor(HCURSOR cursor) {
  State& s = GetState();
  HCURSOR old = s.cursor;
  s.cursor = cursor;
  return old;
}

HCURSOR GetCursor() { return GetState().cursor; }

HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name) { return LoadShared(instance, name, true); }

HICON LoadIconA(HINSTANCE instance, LPCSTR name) { return LoadShared(instance, name, false); }

// Without LR_LOADFROMFILE this looks up shared resources; with it, the name is a path and the
// file's header is checked first. The requested width and height are ignored.
HANDLE LoadImageA(HINSTANCE instance, LPCSTR name, UINT type, int, int, UINT flags) {
  if (!(flags & LR_LOADFROMFILE)) {
    if (type == IMAGE_BITMAP) {
      SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
      return nullptr;
    }
    return LoadShared(instance, name, type == IMAGE_CURSOR);
  }
  // A numeric id cannot name a file, and reading it as a string pointer would crash.
  if (!name || IS_INTRESOURCE(name)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::string path = name;
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  // A regular file only, opened without waiting (a FIFO, a device).
  std::FILE* f = plCrt::Fopen(path.c_str(), "rb");
  if (!f) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  // Six bytes cover both checks. The count read is tested below as well, so a file that is too
  // short is rejected rather than judged by the zeros left in the buffer.
  unsigned char header[6] = {};
  size_t n = std::fread(header, 1, sizeof(header), f);
  std::fclose(f);
  bool ok;
  if (type == IMAGE_BITMAP) {
    ok = n >= 2 && header[0] == 'B' && header[1] == 'M';
  } else {  // icon directory: reserved 0, type 1 (icon) or 2 (cursor), at least one image
    // The fields are little-endian, so they are put together byte by byte: 00 00 01 00 03 00 reads
    // as kind 1 with 3 images, a valid icon file.
    WORD kind = static_cast<WORD>(header[2] | (header[3] << 8));
    WORD count = static_cast<WORD>(header[4] | (header[5] << 8));
    ok = n == 6 && header[0] == 0 && header[1] == 0 && kind == (type == IMAGE_CURSOR ? 2 : 1) && count > 0;
  }
  if (!ok) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  if (type == IMAGE_BITMAP) {  // freed with DeleteObject
    HBITMAP bitmap = plGdi::LoadBitmapFile(path.c_str());
    if (!bitmap) SetLastError(ERROR_INVALID_DATA);
    return bitmap;
  }
  HICON h = reinterpret_cast<HICON>(NewHandleValue());
  // Only the handle is kept, not the picture. Cursors go into the same table, so DestroyIcon
  // releases both kinds.
  GetState().icons[h] = true;
  return h;
}

BOOL DestroyIcon(HICON icon) {
  // Shared handles have no entry to erase, so destroying one succeeds and changes nothing. A
  // handle made from a file can be destroyed once; a second call fails.
  if (IsSharedIcon(icon)) return TRUE;
  State& s = GetState();
  if (!s.icons.erase(icon)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

// Each call builds a fresh tree with new handles, so the same resource can serve several windows,
// and each result needs its own DestroyMenu.
HMENU LoadMenuA(HINSTANCE instance, LPCSTR name) {
  UINT id = 0;
  State& s = GetState();
  if (instance && ResourceName(name, &id) == nullptr) {
    auto it = s.menuResources.find(id);
    if (it != s.menuResources.end()) return BuildMenu(it->second);
  }
  SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
  return nullptr;
}

HMENU GetMenu(HWND hwnd) {
  Window* w = PeekWindow(hwnd);
  return w ? w->menu : nullptr;
}

BOOL SetMenu(HWND hwnd, HMENU menu) {
  Window* w = FindWindow(hwnd);
  if (!w) return FALSE;
  if (w->style & WS_CHILD) {
    SetLastError(ERROR_CHILD_WINDOW_MENU);
    return FALSE;
  }
  // Checked before anything is detached, so a bad handle leaves the window with the menu it had.
  if (menu && !FindMenu(menu)) return FALSE;
  bool hadMenu = w->menu != nullptr;
  // The old menu is detached but not destroyed; whoever holds its handle must still destroy it or
  // attach it again.
  DetachMenu(hwnd);
  w->menu = menu;
  if (menu) GetState().menus[menu]->window = hwnd;
  // Only gaining or losing a menu bar changes the client size. Replacing one menu with another
  // sends no WM_SIZE.
  if (hadMenu != (menu != nullptr)) {  // the client area changed
    RECT r;
    GetClientRect(hwnd, &r);
    SendMessageA(hwnd, WM_SIZE, w->showState == ShowState::Maximised ? SIZE_MAXIMIZED : SIZE_RESTORED,
                 MAKELPARAM(static_cast<WORD>(r.right), static_cast<WORD>(r.bottom)));
  }
  return TRUE;
}

BOOL DestroyMenu(HMENU menu) {
  if (!FindMenu(menu)) return FALSE;
  DestroyMenuTree(menu);
  return TRUE;
}

BOOL IsMenu(HMENU menu) { return GetState().menus.count(menu) ? TRUE : FALSE; }

BOOL EnableMenuItem(HMENU menu, UINT item, UINT flags) {
  MenuItem* i = FindItem(menu, item, flags);
  if (!i) return -1;
  UINT old = i->state & (MF_GRAYED | MF_DISABLED);
  // MF_ENABLED is 0, so flags holding neither bit enable the item. For a grayed item that call
  // clears MF_GRAYED and returns 1, the old state.
  i->state = (i->state & ~static_cast<UINT>(MF_GRAYED | MF_DISABLED)) | (flags & (MF_GRAYED | MF_DISABLED));
  return static_cast<BOOL>(old);
}

UINT GetMenuState(HMENU menu, UINT item, UINT flags) {
  MenuItem* i = FindItem(menu, item, flags);
  if (!i) return static_cast<UINT>(-1);
  if (i->popup) {
    Menu* sub = FindMenu(i->popup);
    UINT count = sub ? static_cast<UINT>(sub->items.size()) : 0;
    // A popup reports its item count in the second byte: three items in a grayed popup give 0x300
    // | 0x10 | 0x01 = 0x311. The mask keeps higher state bits out of the count.
    return (count << 8) | MF_POPUP | (i->state & 0xFF);
  }
  return i->state;
}

int GetMenuItemCount(HMENU menu) {
  Menu* m = FindMenu(menu);
  return m ? static_cast<int>(m->items.size()) : -1;
}

UINT GetMenuItemID(HMENU menu, int position) {
  Menu* m = FindMenu(menu);
  if (!m || position < 0 || static_cast<size_t>(position) >= m->items.size()) return static_cast<UINT>(-1);
  const MenuItem& i = m->items[position];
  // A popup has no command of its own, so it answers -1, the same value as a bad position.
  return i.popup ? static_cast<UINT>(-1) : i.id;
}

HMENU GetSubMenu(HMENU menu, int position) {
  Menu* m = FindMenu(menu);
  if (!m || position < 0 || static_cast<size_t>(position) >= m->items.size()) return nullptr;
  return m->items[position].popup;
}

BOOL DrawMenuBar(HWND hwnd) {
  if (!FindWindow(hwnd)) return FALSE;
  MenuBarChanged(hwnd);
  return TRUE;
}

// The new menu belongs to nobody until AppendMenuA hangs it under another one; before that the
// caller must destroy it.
HMENU CreatePopupMenu() {
  HMENU h = reinterpret_cast<HMENU>(NewHandleValue());
  GetState().menus[h] = std::make_unique<Menu>();
  return h;
}

BOOL AppendMenuA(HMENU menu, UINT flags, UINT_PTR idOrPopup, LPCSTR text) {
  Menu* m = FindMenu(menu);
  if (!m) return FALSE;
  MenuItem item;
  item.state = flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_SEPARATOR);
  if (!(flags & MF_SEPARATOR)) item.text = text ? text : "";
  if (flags & MF_POPUP) {
    HMENU popup = reinterpret_cast<HMENU>(idOrPopup);
    // The popup must already exist. The item is stored only at the end, so a failure here leaves
    // the menu unchanged.
    if (!FindMenu(popup)) return FALSE;
    // From here on the popup goes with its parent: destroying the parent or deleting this item
    // destroys it too.
    item.popup = popup;
  } else {
    item.id = static_cast<UINT>(idOrPopup);
  }
  m->items.push_back(item);
  return TRUE;
}

BOOL DeleteMenu(HMENU menu, UINT item, UINT flags) {
  Menu* m = FindMenu(menu);
  if (!m) return FALSE;
  auto at = m->items.end();
  if (flags & MF_BYPOSITION) {
    if (item < m->items.size()) at = m->items.begin() + item;
  } else {
    at = std::find_if(m->items.begin(), m->items.end(), [item](const MenuItem& i) {
      return i.popup ? static_cast<UINT>(reinterpret_cast<UINT_PTR>(i.popup)) == item
                     : i.id == item && !(i.state & MF_SEPARATOR);
    });
  }
  if (at == m->items.end()) return FALSE;
  // Copied first because erasing the item invalidates the iterator. The item is gone before its
  // popup tree is destroyed, so the menu does not keep a dead handle.
  const HMENU popup = at->popup;
  m->items.erase(at);
  if (popup) DestroyMenuTree(popup);
  return TRUE;
}

DWORD CheckMenuItem(HMENU menu, UINT item, UINT check) {
  // Only the position bit is passed on, since the rest of the argument describes the new check
  // state and not the search.
  MenuItem* i = FindItem(menu, item, check & MF_BYPOSITION);
  if (!i) return static_cast<DWORD>(-1);
  const DWORD previous = i->state & MF_CHECKED;
  i->state = (i->state & ~static_cast<UINT>(MF_CHECKED)) | (check & MF_CHECKED);
  return previous;
}

int GetMenuStringA(HMENU menu, UINT item, LPSTR buffer, int size, UINT flags) {
  MenuItem* i = FindItem(menu, item, flags);
  if (!i) return 0;
  // Without a usable buffer the answer is the full length, so a caller can ask for the size first.
  if (!buffer || size <= 0) return static_cast<int>(i->text.size());
  // One byte is kept for the terminator, which std::string::copy does not write: "Open" with size
  // 3 copies 2 characters and leaves "Op".
  const int n = std::min(static_cast<int>(i->text.size()), size - 1);
  i->text.copy(buffer, static_cast<size_t>(n));
  buffer[n] = 0;
  return n;
}

HACCEL LoadAcceleratorsA(HINSTANCE instance, LPCSTR name) {
  UINT id = 0;
  State& s = GetState();
  if (instance && ResourceName(name, &id) == nullptr) {
    auto it = s.acceleratorResources.find(id);
    if (it != s.acceleratorResources.end()) {
      HACCEL h = reinterpret_cast<HACCEL>(NewHandleValue());
      // The entries are copied, so the handle outlives ClearResources and must be released with
      // DestroyAcceleratorTable.
      s.accelerators[h] = it->second;
      return h;
    }
  }
  SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
  return nullptr;
}

BOOL DestroyAcceleratorTable(HACCEL accel) {
  if (!GetState().accelerators.erase(accel)) {
    SetLastError(ERROR_INVALID_ACCEL_HANDLE);
    return FALSE;
  }
  return TRUE;
}

// Returns 1 when the message was used up, in which case the caller should not translate or
// dispatch it. Entries are tried in table order and the first match ends the search.
int TranslateAcceleratorA(HWND hwnd, HACCEL accel, LPMSG msg) {
  State& s = GetState();
  auto it = s.accelerators.find(accel);
  if (it == s.accelerators.end()) {
    SetLastError(ERROR_INVALID_ACCEL_HANDLE);
    return 0;
  }
  if (!msg || !FindWindow(hwnd)) return 0;
  UINT m = msg->message;
  bool keyDown = m == WM_KEYDOWN || m == WM_SYSKEYDOWN;
  bool character = m == WM_CHAR || m == WM_SYSCHAR;
  if (!keyDown && !character) return 0;
  bool shift = GetKeyState(VK_SHIFT) < 0;
  bool ctrl = GetKeyState(VK_CONTROL) < 0;
  bool alt = GetKeyState(VK_MENU) < 0;
  for (const ACCEL& a : it->second) {
    bool match;
    if (a.fVirt & FVIRTKEY) {
      // The modifiers must match exactly, both ways: an entry for Ctrl+S does not fire while Shift
      // is held as well.
      match = keyDown && a.key == msg->wParam && ((a.fVirt & FSHIFT) != 0) == shift &&
              ((a.fVirt & FCONTROL) != 0) == ctrl && ((a.fVirt & FALT) != 0) == alt;
    } else {
      // A character entry compares the finished character, which Shift and Ctrl have already
      // shaped, so only Alt is checked, through the kind of message.
      match = character && a.key == msg->wParam && ((a.fVirt & FALT) != 0) == (m == WM_SYSCHAR);
    }
    if (!match) continue;
    // A command whose menu item is disabled is swallowed without WM_COMMAND.
    HMENU menu = GetMenu(hwnd);
    if (menu) {
      UINT state = GetMenuState(menu, a.cmd, MF_BYCOMMAND);
      // The value -1 has every bit set, so it must be ruled out first, or a command that is
      // missing from the menu would count as disabled.
      if (state != static_cast<UINT>(-1) && (state & (MF_GRAYED | MF_DISABLED))) return 1;
    }
    // The 1 in the high word marks the command as coming from an accelerator. The table is not
    // read again after the send, so the handler may destroy it.
    SendMessageA(hwnd, WM_COMMAND, MAKEWPARAM(a.cmd, 1), 0);
    return 1;
  }
  return 0;
}
