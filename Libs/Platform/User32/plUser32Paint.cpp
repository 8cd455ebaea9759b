/*
 * Keeps one picture per top-level window, redraws the windows inside it that need it, and runs the
 * pop-up menus. SurfaceOf sizes a picture to hold the client area, its scroll bars and the menu
 * bar; PaintTop gathers the windows to redraw and sends each a WM_PAINT, and MakeWindowDC hands
 * out device contexts that draw into that picture. Positions move between screen, picture and
 * client coordinates, and mouse input goes the other way, from a picture point to the window under
 * it. Open menus form a stack of levels, deepest last, in the Painting state that both halves
 * share. Sent messages can change windows and menus in mid-call, so much of the code copies what
 * it needs first or looks handles up again.
 */
#include "User32/plUser32Paint.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <memory>
#include <set>

#include "User32/plUser32Internal.h"
#include "Win32/plShlwapi.h"

namespace plUser32 {

namespace {

// The class name Windows itself uses for menu windows; OpenLevel creates windows of it and
// PopupProc serves them.
constexpr const char* kMenuClass = "#32768";
constexpr int kMenuItemHeight = 19;
constexpr int kMenuSeparatorHeight = 9;
constexpr int kMenuBarPadding = 6;
constexpr int kMenuTextIndent = 20;
constexpr int kMenuAccelGap = 24;
// Sent to the owner before a menu opens, so that it can still change the items. The menu's handle
// is looked up again after the call.
constexpr UINT kInitMenuPopup = 0x0117;
constexpr int kMaxPictureSide = 8192;

// One open pop-up menu: its window, its menu and its highlighted item.
struct MenuLevel {
  // Null while OpenLevel is still creating the window, so messages that arrive during creation
  // find no level.
  HWND window = nullptr;
  HMENU menu = nullptr;
  // Index into the menu's items, -1 when none is highlighted.
  int hot = -1;
};

struct Painting {
  // Keyed by top-level window; children draw into the picture of their top. An entry stays until
  // ForgetWindowPicture or ResetPainting drops it.
  std::map<HWND, std::unique_ptr<plGdi::Surface>> surfaces;
  HDC measure = nullptr;  // text metrics outside of any window
  // One pixel behind the measuring DC, and also the target given to DCs that must draw nowhere.
  plGdi::Surface measureSurface;
  // The open pop-up menus, the bar's first, each submenu after the menu it
  // cascades from; the window they command.
  std::vector<MenuLevel> levels;
  // Set by OpenBarMenu before the first level opens and cleared by CloseMenus; a chosen command is
  // posted to it.
  HWND popupOwner = nullptr;
  std::set<HWND> barChanged;  // menu bars to draw again
};

// Built on first use, so it does not depend on the order in which static objects are set up.
Painting& P() {
  static Painting p;
  return p;
}

bool IsTop(const Window* w) { return !(w->style & WS_CHILD); }

// Climbs from child to parent. A child without a parent counts as its own top, and an unknown
// handle comes back unchanged.
HWND TopOf(HWND hwnd) {
  Window* w = PeekWindow(hwnd);
  while (w && !IsTop(w) && w->parent) {
    hwnd = w->parent;
    w = PeekWindow(hwnd);
  }
  return hwnd;
}

// Screen position of a window's client origin.
POINT ClientScreen(HWND hwnd) {
  // Sums position and frame inset over each window on the way up. A top-level window at x 100 with
  // an inset of 4, holding a child at 10 with an inset of 2, gives 116.
  POINT p{0, 0};
  // Walk up: each child's rectangle is in its parent's client coordinates.
  for (Window* w = PeekWindow(hwnd); w; w = IsTop(w) ? nullptr : PeekWindow(w->parent)) {
    const RECT in = FrameInsets(w->style, w->exStyle, IsTop(w) && w->menu != nullptr);
    p.x += w->rect.left + in.left;
    p.y += w->rect.top + in.top;
    if (IsTop(w)) break;
  }
  return p;
}

// The top-level surface's origin on the screen: the menu bar's top-left.
POINT SurfaceScreen(HWND top) {
  POINT p = ClientScreen(top);
  p.y -= MenuBarHeight(top);
  return p;
}

// Both origins are taken on the screen and subtracted, so where the top-level window stands
// cancels out. For the top itself the result starts at x 0 and y MenuBarHeight.
RECT ClientInSurface(HWND hwnd, HWND top) {
  const POINT c = ClientScreen(hwnd), s = SurfaceScreen(top);
  RECT cr{};
  GetClientRect(hwnd, &cr);
  return RECT{c.x - s.x, c.y - s.y, c.x - s.x + cr.right, c.y - s.y + cr.bottom};
}

// Rectangles that do not meet give an empty one, not a negative one: 0..10 and 20..30 first give
// 20..10, which becomes 20..20.
RECT Intersect(RECT a, RECT b) {
  RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
  if (r.right < r.left) r.right = r.left;
  if (r.bottom < r.top) r.bottom = r.top;
  return r;
}

// Right and bottom edges are exclusive, so rectangles that only touch do not overlap.
bool Overlap(RECT a, RECT b) { return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom; }

// The rectangle of a window within the surface (its frame included).
RECT FrameInSurface(HWND hwnd, HWND top) {
  // Meant for existing child windows. They have no menu bar, hence the false passed to
  // FrameInsets.
  Window* w = PeekWindow(hwnd);
  const RECT c = ClientInSurface(hwnd, top);
  const RECT in = FrameInsets(w->style, w->exStyle, false);
  const RECT bars = ScrollBarInsets(w);
  return RECT{c.left - in.left, c.top - in.top, c.right + in.right + bars.right, c.bottom + in.bottom + bars.bottom};
}

// The clip of a window: its own rectangle within every ancestor's client area.
RECT VisibleIn(HWND hwnd, HWND top, RECT r) {
  // A top-level window's rectangle comes back as it is. Siblings are not cut out; Collect makes up
  // for that by repainting whatever lies above a painted window.
  for (Window* w = PeekWindow(hwnd); w && !IsTop(w);) {
    HWND parent = w->parent;
    r = Intersect(r, ClientInSurface(parent, top));
    w = PeekWindow(parent);
  }
  return r;
}

plGdi::Surface* SurfaceOf(HWND top) {
  Window* w = PeekWindow(top);
  if (!w) return nullptr;
  RECT cr{};
  GetClientRect(top, &cr);
  // The scroll bars lie right of and below the client area.
  const RECT bars = ScrollBarInsets(w);
  // A window larger than any screen keeps a screen-sized picture: what lies
  // beyond is clipped away.
  const int width = std::min<int>(cr.right + bars.right, kMaxPictureSide);
  const int height = std::min<int>(cr.bottom + bars.bottom + MenuBarHeight(top), kMaxPictureSide);
  // Held by reference, so the surface created below goes straight into the map.
  auto& s = P().surfaces[top];
  if (!s) s = std::make_unique<plGdi::Surface>();
  // Resizing starts the picture afresh in the button face colour, so what was drawn before no
  // longer counts.
  if (s->width != width || s->height != height) {
    s->Resize(width, height, plGdi::ToPixel(GetSysColor(COLOR_BTNFACE)));
    // The menu bar too, whoever paints the window first (a WM_PAINT sent
    // straight to it validates the window without drawing the bar).
    P().barChanged.insert(top);
    // Everything shows again on the new surface.
    std::vector<Window*> stack{w};
    while (!stack.empty()) {
      Window* x = stack.back();
      stack.pop_back();
      x->updatePending = true;
      for (HWND c : x->children) {
        if (Window* cw = PeekWindow(c)) stack.push_back(cw);
      }
    }
  }
  return s.get();
}

// A window's own WS_VISIBLE is not enough: each ancestor up to the top-level window must have it
// too. The walk stops there and does not look at the top's own parent.
bool Shown(const Window* w) {
  for (const Window* x = w; x; x = IsTop(x) ? nullptr : PeekWindow(x->parent)) {
    if (!(x->style & WS_VISIBLE)) return false;
    if (IsTop(x)) break;
  }
  return true;
}

// The DC is created once and kept, even across ResetPainting, so text can be measured before any
// window has a picture.
HDC Measure() {
  Painting& p = P();
  if (!p.measure) {
    p.measureSurface.Resize(1, 1, 0);
    p.measure = plGdi::CreateSurfaceDC(&p.measureSurface, POINT{0, 0}, RECT{0, 0, 1, 1});
  }
  return p.measure;
}

// A menu item's text before its accelerator, with its mnemonic.
std::string MenuMainText(const std::string& text) { return text.substr(0, text.find('\t')); }

// Gives the text as it appears on screen: "&Open\tCtrl+O" becomes "Open" with the accelerator
// "Ctrl+O", "A && B" becomes "A & B", and a lone "&" at the very end stays. Pass null for accel
// when it is not wanted.
std::string MenuLabel(const std::string& text, std::string* accel) {
  std::string label;
  const size_t tab = text.find('\t');
  if (accel) *accel = tab == std::string::npos ? std::string() : text.substr(tab + 1);
  const std::string main = tab == std::string::npos ? text : text.substr(0, tab);
  for (size_t i = 0; i < main.size(); ++i) {
    if (main[i] == '&' && i + 1 < main.size()) ++i;
    label.push_back(main[i]);
  }
  return label;
}

// The menu bar's items along x.
std::vector<std::pair<int, int>> BarItems(const Menu& m) {
  // One half-open span for each item, in item order and without gaps. Labels 20 and 30 wide give
  // 0..32 and 32..74. Painting, clicks and menu placement share these spans, so they agree.
  std::vector<std::pair<int, int>> spans;
  int x = 0;
  for (const MenuItem& item : m.items) {
    const int w = LabelWidth(MenuLabel(item.text, nullptr)) + 2 * kMenuBarPadding;
    spans.emplace_back(x, x + w);
    x += w;
  }
  return spans;
}

void PaintMenuBar(HWND top, plGdi::Surface* s) {
  Window* w = PeekWindow(top);
  const int h = MenuBarHeight(top);
  if (!h) return;
  HDC dc = plGdi::CreateSurfaceDC(s, POINT{0, 0}, RECT{0, 0, s->width, h});
  FillColor(dc, RECT{0, 0, s->width, h}, GetSysColor(COLOR_MENU));
  FillColor(dc, RECT{0, h - 1, s->width, h}, GetSysColor(COLOR_BTNSHADOW));
  // The handle may name a menu that no longer exists; the bar then stays blank.
  auto it = GetState().menus.find(w->menu);
  if (it != GetState().menus.end()) {
    const auto spans = BarItems(*it->second);
    for (size_t i = 0; i < spans.size(); ++i) {
      const MenuItem& item = it->second->items[i];
      // The item's own popup is tested as well, so a plain command never shows as open.
      const bool open =
          P().popupOwner == top && !P().levels.empty() && P().levels.front().menu == item.popup && item.popup;
      RECT r{spans[i].first, 0, spans[i].second, h - 1};
      if (open) FillColor(dc, r, GetSysColor(COLOR_HIGHLIGHT));
      const COLORREF ink = (item.state & MF_GRAYED) ? GetSysColor(COLOR_GRAYTEXT)
                           : open                   ? GetSysColor(COLOR_HIGHLIGHTTEXT)
                                                    : GetSysColor(COLOR_MENUTEXT);
      // Takes the raw text so that the "&" underlines its letter, while the span was measured on
      // the stripped label.
      DrawMnemonicLabel(dc, MenuMainText(item.text), r, DT_CENTER | DT_VCENTER | DT_SINGLELINE, ink);
    }
  }
  plGdi::ReleaseSurfaceDC(dc);
}

// The frame of a child window with a border (outside its client area).
void PaintFrame(HWND hwnd, HWND top, plGdi::Surface* s) {
  Window* w = PeekWindow(hwnd);
  const RECT in = FrameInsets(w->style, w->exStyle, false);
  const RECT bars = ScrollBarInsets(w);
  // Nothing surrounds the client area, so there is nothing to draw.
  if (!in.left && !in.top && !bars.right && !bars.bottom) return;
  const RECT f = FrameInSurface(hwnd, top);
  const RECT clip = VisibleIn(hwnd, top, f);
  // The DC's origin is the frame's corner, so drawing starts at 0,0, while the clip stays in
  // picture coordinates.
  HDC dc = plGdi::CreateSurfaceDC(s, POINT{f.left, f.top}, clip);
  const RECT r{0, 0, f.right - f.left, f.bottom - f.top};
  if (w->exStyle & WS_EX_CLIENTEDGE) {
    DrawSunken(dc, r);
  } else if (in.left || in.top) {
    // A system brush belongs to the system and is not deleted here, unlike the brush in FillColor.
    HBRUSH frame = GetSysColorBrush(COLOR_WINDOWFRAME);
    FrameRect(dc, &r, frame);
  }
  PaintScrollBars(dc, hwnd, POINT{in.left, in.top});
  plGdi::ReleaseSurfaceDC(dc);
}

// A top-level window's own scroll bars, beside and below its client area.
void PaintTopScrollBars(HWND top, plGdi::Surface* s) {
  const RECT bars = ScrollBarInsets(PeekWindow(top));
  if (!bars.right && !bars.bottom) return;
  // The clip is the whole picture because the bars lie outside the client area, where the window's
  // own DC cannot draw.
  HDC dc = plGdi::CreateSurfaceDC(s, POINT{0, MenuBarHeight(top)}, RECT{0, 0, s->width, s->height});
  PaintScrollBars(dc, top, POINT{0, 0});
  plGdi::ReleaseSurfaceDC(dc);
}

// The windows of a top-level window to paint, in painting order: those with
// an update pending, the windows above them that they would cover, and
// everything below a window that paints.
void Collect(HWND hwnd, HWND top, bool forced, std::vector<HWND>& out, std::vector<RECT>& painted) {
  // Parents come before their children, and children in list order, where a later one lies above
  // an earlier one. Take siblings at x 0..50, 40..90 and 90..120 on the same rows: if only the
  // first is pending, the second paints too because it overlaps, while the third only touches the
  // second and is left alone.
  Window* w = PeekWindow(hwnd);
  if (!w || !(w->style & WS_VISIBLE)) return;
  // The top-level window gets a rectangle larger than any picture can be, so it counts as covering
  // everything.
  const RECT frame = hwnd == top ? RECT{0, 0, 1 << 20, 1 << 20} : VisibleIn(hwnd, top, FrameInSurface(hwnd, top));
  bool paint = forced || w->updatePending;
  if (!paint) {
    for (const RECT& r : painted) paint = paint || Overlap(r, frame);
  }
  if (paint) {
    out.push_back(hwnd);
    painted.push_back(frame);
  }
  for (HWND c : w->children) {
    // Passes on paint rather than forced, so one pending window makes its whole subtree repaint.
    // Top-level windows are skipped because they have pictures of their own.
    Window* cw = PeekWindow(c);
    if (cw && !IsTop(cw)) Collect(c, top, paint, out, painted);
  }
}

int PaintTop(HWND top) {
  Window* w = PeekWindow(top);
  if (!w || !(w->style & WS_VISIBLE)) return 0;
  // Has to come before Collect: a new or resized picture marks the windows of the tree as pending,
  // and Collect reads those marks.
  plGdi::Surface* s = SurfaceOf(top);
  if (!s) return 0;
  std::vector<HWND> order;
  std::vector<RECT> painted;
  Collect(top, top, false, order, painted);
  int count = 0;
  // The erase stands first so that the mark is cleared whichever condition holds. If the top
  // paints at all, it is the first in the order.
  if (P().barChanged.erase(top) || (!order.empty() && order.front() == top)) {
    PaintMenuBar(top, s);
    // A bar drawn alone counts as one painted window; otherwise the top is counted in the loop
    // below.
    if (order.empty() || order.front() != top) ++count;
  }
  for (HWND hwnd : order) {
    // An earlier WM_PAINT handler may have destroyed or hidden this window, so it is looked up and
    // tested again.
    Window* x = PeekWindow(hwnd);
    if (!x || !Shown(x)) continue;
    if (hwnd != top)
      PaintFrame(hwnd, top, s);
    else
      PaintTopScrollBars(top, s);
    x->updatePending = true;  // BeginPaint validates it
    SendMessageA(hwnd, WM_PAINT, 0, 0);
    // Cleared even when the handler never validated the window, or it would be painted again on
    // every pass. The handler may also have destroyed it, hence the new lookup.
    if ((x = PeekWindow(hwnd))) x->updatePending = false;
    ++count;
  }
  return count;
}

}  // namespace

HDC MakeWindowDC(HWND hwnd) {
  // The empty clip is what makes this DC draw nowhere; callers still get a DC that they can use
  // and release as usual.
  if (!hwnd) return plGdi::CreateSurfaceDC(&P().measureSurface, POINT{0, 0}, RECT{0, 0, 0, 0});
  HWND top = TopOf(hwnd);
  // A window that has never been shown has nothing visible: its DC draws
  // nowhere, and it gets its picture when it is first shown and painted.
  const Window* t = PeekWindow(top);
  // A hidden window that already has a picture passes this test and goes on drawing into it.
  if (t && !(t->style & WS_VISIBLE) && !P().surfaces.count(top))
    return plGdi::CreateSurfaceDC(&P().measureSurface, POINT{0, 0}, RECT{0, 0, 0, 0});
  // A child that is hidden, or inside a hidden child, shows nothing either:
  // what is drawn on it must not land on what covers its place.
  const Window* w = PeekWindow(hwnd);
  if (w && hwnd != top && !Shown(w)) return plGdi::CreateSurfaceDC(&P().measureSurface, POINT{0, 0}, RECT{0, 0, 0, 0});
  plGdi::Surface* s = SurfaceOf(top);
  const RECT c = ClientInSurface(hwnd, top);
  // The client area is cut by the ancestors only, so drawing outside WM_PAINT can land on siblings
  // that lie above.
  return plGdi::CreateSurfaceDC(s, POINT{c.left, c.top}, VisibleIn(hwnd, top, c));
}

void FreeWindowDC(HDC dc) { plGdi::ReleaseSurfaceDC(dc); }

// Zero for a child whatever its menu field holds, and for an unknown window. Otherwise one fixed
// height, since the bar has a single row.
int MenuBarHeight(HWND hwnd) {
  Window* w = PeekWindow(hwnd);
  return w && IsTop(w) && w->menu ? GetSystemMetrics(SM_CYMENU) : 0;
}

const plGdi::Surface* PaintedSurface(HWND top) {
  Window* w = PeekWindow(top);
  if (!w || !(w->style & WS_VISIBLE)) return nullptr;
  PaintTop(top);
  // A WM_PAINT handler may have destroyed or resized the window, so both it and its picture are
  // asked for again. The picture still belongs to the map.
  return PeekWindow(top) ? SurfaceOf(top) : nullptr;
}

int PaintPending() {
  int count = 0;
  // The handles are copied first because painting runs window procedures, which may create or
  // destroy windows while the map would be walked.
  std::vector<HWND> tops;
  for (auto& [h, w] : GetState().windows) {
    if (IsTop(w.get())) tops.push_back(h);
  }
  for (HWND h : tops) count += PaintTop(h);
  return count;
}

// Frees the surface, so pointers from PaintedSurface and DCs that draw into it must not be used
// afterwards.
void ForgetWindowPicture(HWND top) {
  P().surfaces.erase(top);
  P().barChanged.erase(top);
}

std::size_t WindowPictureCount() { return P().surfaces.size(); }

POINT PictureOrigin(HWND top) { return SurfaceScreen(top); }

// The reverse of SurfaceScreen. For a picture at y 50 with a bar of 20 and a top inset of 24, the
// frame goes to 46, the client area starts at 70 and the picture at 50 again.
void MovePictureTo(HWND top, int x, int y) {
  Window* w = PeekWindow(top);
  if (!w || !IsTop(w)) return;
  const RECT in = FrameInsets(w->style, w->exStyle, w->menu != nullptr);
  SetWindowPos(top, nullptr, x - in.left, y + MenuBarHeight(top) - in.top, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Paints what is pending first, then copies the pixels, so the result stays valid when the window
// changes. Outputs passed as null are skipped; a hidden or missing window gives false.
bool GetWindowPicture(HWND top, int* width, int* height, std::vector<std::uint32_t>* pixels) {
  const plGdi::Surface* s = PaintedSurface(top);
  if (!s) return false;
  if (width) *width = s->width;
  if (height) *height = s->height;
  if (pixels) *pixels = s->pixels;
  return true;
}

namespace {

// Clicks pass through group boxes and statics that do not notify.
bool Transparent(const Window* w) {
  // The low four bits of a button's style hold its kind, so they are masked and compared as a
  // whole instead of being tested as single flags.
  constexpr DWORD kGroupBox = 0x07, kButtonKind = 0x0F, kStaticNotify = 0x0100;
  const std::string& c = w->cls->key;
  if (c == "button") return (w->style & kButtonKind) == kGroupBox;
  if (c == "static") return !(w->style & kStaticNotify);
  return false;
}

HWND Deepest(HWND hwnd, HWND top, POINT p) {
  Window* w = PeekWindow(hwnd);
  // Goes backwards because later children are painted over earlier ones, so the first hit is the
  // topmost.
  for (auto it = w->children.rbegin(); it != w->children.rend(); ++it) {
    Window* c = PeekWindow(*it);
    if (!c || IsTop(c) || !(c->style & WS_VISIBLE)) continue;
    const RECT r = FrameInSurface(*it, top);
    if (p.x < r.left || p.x >= r.right || p.y < r.top || p.y >= r.bottom) continue;
    HWND inner = Deepest(*it, top, p);
    // A solid window inside a group box still gets the click. Only when the hit is the transparent
    // child itself does the search go on to the siblings below it.
    if (inner != *it || !Transparent(c)) return inner;
  }
  return hwnd;
}

}  // namespace

// Gives null for points on the menu bar or outside the picture. With a bar of 20, the point 5,30
// over a bare top-level window is its client point 5,10.
HWND WindowFromPicturePoint(HWND top, int x, int y, POINT* client) {
  Window* w = PeekWindow(top);
  if (!w || !IsTop(w) || !(w->style & WS_VISIBLE)) return nullptr;
  RECT cr{};
  GetClientRect(top, &cr);
  const int bar = MenuBarHeight(top);
  const RECT bars = ScrollBarInsets(w);
  if (x < 0 || y < bar || x >= cr.right + bars.right || y >= bar + cr.bottom + bars.bottom) return nullptr;
  // The client point given here lies past the client area's right or bottom edge.
  if (x >= cr.right || y >= bar + cr.bottom) {
    // The window's own scroll bars.
    if (client) *client = POINT{x, y - bar};
    return top;
  }
  HWND hit = Deepest(top, top, POINT{x, y});
  if (client) {
    const RECT c = ClientInSurface(hit, top);
    *client = POINT{x - c.left, y - c.top};
  }
  return hit;
}

COLORREF ReadWindowPixel(HWND hwnd, int x, int y) {
  HWND top = TopOf(hwnd);
  const plGdi::Surface* s = PaintedSurface(top);
  // The window itself is tested after painting, because a handler may have destroyed it.
  if (!s || !PeekWindow(hwnd)) return CLR_INVALID;
  const RECT c = ClientInSurface(hwnd, top);
  const RECT visible = VisibleIn(hwnd, top, c);
  const int sx = c.left + x, sy = c.top + y;
  if (x < 0 || y < 0 || sx < visible.left || sy < visible.top || sx >= visible.right || sy >= visible.bottom)
    return CLR_INVALID;
  // Pixels are stored row by row: in a picture 100 wide, column 5 of row 2 is index 205. The
  // widening to size_t comes before the multiplication so that it cannot overflow int.
  return plGdi::ToColor(s->pixels[static_cast<size_t>(sy) * static_cast<size_t>(s->width) + static_cast<size_t>(sx)]);
}

// A negative button means a move. The order of the tests sets who gets the event: first a press on
// the menu bar, then a scroll bar that holds the mouse, then the window under the point.
void MouseInPicture(HWND top, int button, bool down, int x, int y, bool doubleClick) {
  if (!PeekWindow(top)) return;
  Painting& p = P();
  if (button >= 0 && down && y >= 0 && y < MenuBarHeight(top)) {
    ClickMenuBar(top, x);
    return;
  }
  // While a scroll bar holds the mouse it gets the events even when the pointer has left it, and
  // events from other pictures are dropped.
  if (HWND dragged = ScrollBarMouseOwner()) {
    const RECT c = ClientInSurface(dragged, TopOf(dragged));
    if (TopOf(dragged) == top) ScrollBarMouse(dragged, button, down, POINT{x - c.left, y - c.top});
    return;
  }
  POINT client{};
  HWND target = WindowFromPicturePoint(top, x, y, &client);
  // A press outside the menus closes them and still goes on to the window under it.
  if (button >= 0 && down && !p.levels.empty() && !IsMenuWindow(top)) CloseMenus();
  if (!target) return;
  // Scroll bars are offered only moves and button 0; when they take the event, the window sees no
  // mouse message.
  if (button <= 0 && ScrollBarMouse(target, button, down, client)) return;
  if (button < 0) {
    InjectMouseMove(target, client.x, client.y);
  } else if (doubleClick && down) {
    InjectMouseDoubleClick(target, button, client.x, client.y);
  } else {
    InjectMouseButton(target, button, down, client.x, client.y);
  }
}

void FillColor(HDC dc, RECT r, COLORREF color) {
  HBRUSH b = CreateSolidBrush(color);
  FillRect(dc, &r, b);
  DeleteObject(b);
}

// The light lines stop one pixel short, so the dark edges own the corners where they meet: in a 10
// by 10 box the top line covers columns 0 to 8 and the right edge column 9.
void DrawRaised(HDC dc, RECT r) {
  FillColor(dc, RECT{r.left, r.top, r.right - 1, r.top + 1}, GetSysColor(COLOR_BTNHIGHLIGHT));
  FillColor(dc, RECT{r.left, r.top, r.left + 1, r.bottom - 1}, GetSysColor(COLOR_BTNHIGHLIGHT));
  FillColor(dc, RECT{r.left, r.bottom - 1, r.right, r.bottom}, GetSysColor(COLOR_3DDKSHADOW));
  FillColor(dc, RECT{r.right - 1, r.top, r.right, r.bottom}, GetSysColor(COLOR_3DDKSHADOW));
  FillColor(dc, RECT{r.left + 1, r.bottom - 2, r.right - 1, r.bottom - 1}, GetSysColor(COLOR_BTNSHADOW));
  FillColor(dc, RECT{r.right - 2, r.top + 1, r.right - 1, r.bottom - 1}, GetSysColor(COLOR_BTNSHADOW));
}

// The same corner rule as in DrawRaised with the shades swapped; the second, inner line lies at
// the top and left.
void DrawSunken(HDC dc, RECT r) {
  FillColor(dc, RECT{r.left, r.top, r.right - 1, r.top + 1}, GetSysColor(COLOR_BTNSHADOW));
  FillColor(dc, RECT{r.left, r.top, r.left + 1, r.bottom - 1}, GetSysColor(COLOR_BTNSHADOW));
  FillColor(dc, RECT{r.left, r.bottom - 1, r.right, r.bottom}, GetSysColor(COLOR_BTNHIGHLIGHT));
  FillColor(dc, RECT{r.right - 1, r.top, r.right, r.bottom}, GetSysColor(COLOR_BTNHIGHLIGHT));
  FillColor(dc, RECT{r.left + 1, r.top + 1, r.right - 2, r.top + 2}, GetSysColor(COLOR_3DDKSHADOW));
  FillColor(dc, RECT{r.left + 1, r.top + 1, r.left + 2, r.bottom - 2}, GetSysColor(COLOR_3DDKSHADOW));
}

void DrawFrameLine(HDC dc, RECT r) {
  HBRUSH shadow = GetSysColorBrush(COLOR_BTNSHADOW), light = GetSysColorBrush(COLOR_BTNHIGHLIGHT);
  RECT outer{r.left, r.top, r.right - 1, r.bottom - 1}, inner{r.left + 1, r.top + 1, r.right, r.bottom};
  // The light frame, one pixel down and right, goes first so that the shadow wins where the two
  // cross, which makes the line look etched.
  FrameRect(dc, &inner, light);
  FrameRect(dc, &outer, shadow);
}

void DrawCheckMark(HDC dc, RECT box) {
  // A tick from the left third down to the bottom and up to the right.
  const int x = box.left + 3, y = box.top + 5;
  HPEN pen = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_WINDOWTEXT));
  HGDIOBJ old = SelectObject(dc, pen);
  // Three copies, each one pixel lower, make the stroke thick. In a box at 0,0 the first runs from
  // 3,5 to 6,8 and up to 11,3.
  for (int t = 0; t < 3; ++t) {
    MoveToEx(dc, x, y + t, nullptr);
    LineTo(dc, x + 3, y + 3 + t);
    LineTo(dc, x + 8, y - 2 + t);
  }
  // GDI does not delete a pen that is still selected, so the old one goes back first.
  SelectObject(dc, old);
  DeleteObject(pen);
}

void DrawFocusFrame(HDC dc, RECT r) {
  HPEN pen = CreatePen(PS_DOT, 1, GetSysColor(COLOR_WINDOWTEXT));
  HGDIOBJ old = SelectObject(dc, pen);
  MoveToEx(dc, r.left, r.top, nullptr);
  LineTo(dc, r.right - 1, r.top);
  LineTo(dc, r.right - 1, r.bottom - 1);
  LineTo(dc, r.left, r.bottom - 1);
  LineTo(dc, r.left, r.top);
  SelectObject(dc, old);
  DeleteObject(pen);
}

// The text is shown literally: DT_NOPREFIX keeps an "&" from becoming an underline.
void DrawLabel(HDC dc, const std::string& text, RECT r, UINT format, COLORREF color) {
  DrawMnemonicLabel(dc, text, r, format | DT_NOPREFIX, color);
}

void DrawMnemonicLabel(HDC dc, const std::string& text, RECT r, UINT format, COLORREF color) {
  // Keeps what is already behind the text, such as a highlight filled just before.
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, color);
  DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &r, format);
}

// Measures with the shared DC, not with the one that will draw the text.
int LabelWidth(const std::string& text) {
  SIZE size{};
  GetTextExtentPoint32A(Measure(), text.c_str(), static_cast<int>(text.size()), &size);
  return size.cx;
}

// The 2 is the left margin at which PaintEditField starts its text; the two must stay equal or the
// caret drifts from the letters. A position past the end counts as the end.
int EditCaretX(const std::string& text, size_t position) {
  return 2 + LabelWidth(text.substr(0, std::min(position, text.size())));
}

size_t EditPositionAt(const std::string& text, int x) {
  size_t best = 0;
  int bestDistance = 1 << 30;
  for (size_t i = 0; i <= text.size(); ++i) {
    const int d = std::abs(EditCaretX(text, i) - x);
    // Strictly less, so a tie goes to the earlier position. With one character 8 wide the carets
    // stand at 2 and 10: x 6 gives position 0 and x 7 gives position 1.
    if (d < bestDistance) {
      bestDistance = d;
      best = i;
    }
  }
  return best;
}

int EditLineHeight() {
  TEXTMETRICA tm{};
  GetTextMetricsA(Measure(), &tm);
  // At least 1, so that callers can divide by it.
  return std::max<int>(1, tm.tmHeight);
}

int EditAverageCharWidth() {
  TEXTMETRICA tm{};
  GetTextMetricsA(Measure(), &tm);
  return std::max<int>(1, tm.tmAveCharWidth);
}

void PaintEditField(HDC dc, RECT client, const std::string& text, size_t selStart, size_t selEnd, bool focused,
                    bool multiline, bool enabled, int firstLine, int xOffset) {
  FillColor(dc, client, GetSysColor(enabled ? static_cast<int>(COLOR_WINDOW) : static_cast<int>(COLOR_BTNFACE)));
  TEXTMETRICA tm{};
  GetTextMetricsA(dc, &tm);
  const COLORREF ink = GetSysColor(enabled ? static_cast<int>(COLOR_WINDOWTEXT) : static_cast<int>(COLOR_GRAYTEXT));
  // Lines of the text with their first character's position.
  size_t lineStart = 0;
  // A single line is centred, 21 high with text of 16 giving 2, and never starts above the field.
  int y = multiline ? 1 : std::max(0, (client.bottom - tm.tmHeight) / 2);
  selStart = std::min(selStart, text.size());
  selEnd = std::min(selEnd, text.size());
  for (int index = 0; true; ++index) {
    size_t lineEnd = multiline ? text.find('\n', lineStart) : std::string::npos;
    if (lineEnd == std::string::npos) lineEnd = text.size();
    std::string line = text.substr(lineStart, lineEnd - lineStart);
    size_t shown = line.size();
    // The "\r" of a line end is not drawn, but it still counts in the positions, so the next line
    // start is taken from lineEnd and not from shown.
    if (shown && line[shown - 1] == '\r') --shown;
    line.resize(shown);
    if (index < firstLine) {
      // Scrolled off above the field.
      if (lineEnd >= text.size()) break;
      lineStart = lineEnd + 1;
      continue;
    }
    DrawLabel(dc, line, RECT{2 - xOffset, y, client.right, y + tm.tmHeight}, DT_LEFT | DT_SINGLELINE | DT_NOCLIP, ink);
    // The selected part of this line, drawn over in the highlight.
    const size_t a = std::clamp(selStart, lineStart, lineStart + shown) - lineStart;
    // Clamping makes a and b equal on lines the selection does not reach. For "ab\r\ncdef" with
    // 1..6 selected, the first line gets 1..2 and the second, which starts at 4, gets 0..2.
    const size_t b = std::clamp(selEnd, lineStart, lineStart + shown) - lineStart;
    if (focused && b > a) {
      const int x0 = EditCaretX(line, a) - xOffset, x1 = EditCaretX(line, b) - xOffset;
      FillColor(dc, RECT{x0, y, x1, y + tm.tmHeight}, GetSysColor(COLOR_HIGHLIGHT));
      const std::string part = line.substr(a, b - a);
      DrawLabel(dc, part, RECT{x0, y, x1, y + tm.tmHeight}, DT_LEFT | DT_SINGLELINE | DT_NOCLIP,
                GetSysColor(COLOR_HIGHLIGHTTEXT));
    }
    // The caret stands at the selection's end.
    if (focused && selStart == selEnd && selEnd >= lineStart && selEnd <= lineStart + shown) {
      // A position between "\r" and "\n" belongs to no line, so no caret is drawn for it.
      const int x = EditCaretX(line, selEnd - lineStart) - xOffset;
      FillColor(dc, RECT{x, y, x + 1, y + tm.tmHeight}, GetSysColor(COLOR_WINDOWTEXT));
    }
    // A text that ends in "\n" still gets one more pass with an empty line, so the caret can stand
    // there.
    if (lineEnd >= text.size()) break;
    lineStart = lineEnd + 1;
    y += tm.tmHeight;
    if (y >= client.bottom) break;
  }
}

// Pop-up menus: a window of their own, under the menu bar item; a submenu
// opens beside the item that holds it.
namespace {

constexpr int kMenuArrowSize = 4;  // half the height of a submenu's arrow
constexpr int kSubmenuOverlap = 3;

// At least 80 wide, with an indent on both sides. A label of 60 with an accelerator of 40 needs 20
// + 60 + 24 + 40 + 20 = 164; with a submenu it needs 124.
int PopupWidth(const Menu& m) {
  int width = 80;
  for (const MenuItem& item : m.items) {
    std::string accel;
    const std::string label = MenuLabel(item.text, &accel);
    // A submenu's arrow takes the place of an accelerator.
    const int right = item.popup ? kMenuAccelGap : accel.empty() ? 0 : kMenuAccelGap + LabelWidth(accel);
    width = std::max(width, kMenuTextIndent + LabelWidth(label) + right + kMenuTextIndent);
  }
  return width;
}

int ItemHeight(const MenuItem& item) { return (item.state & MF_SEPARATOR) ? kMenuSeparatorHeight : kMenuItemHeight; }

// The 4 is an edge of 2 above and 2 below the items. ItemTop, PopupItemAt and PaintPopup start
// from the same 2 and must change with it. An item, a separator and an item make 51, with the last
// one's top at 30.
int PopupHeight(const Menu& m) {
  int h = 4;
  for (const MenuItem& item : m.items) h += ItemHeight(item);
  return h;
}

int ItemTop(const Menu& m, int index) {
  int top = 2;
  for (int i = 0; i < index && i < static_cast<int>(m.items.size()); ++i)
    top += ItemHeight(m.items[static_cast<size_t>(i)]);
  return top;
}

// Returns -1 on the edges. Separators and greyed items are returned too, so callers must check
// Selectable.
int PopupItemAt(const Menu& m, int y) {
  int top = 2;
  for (size_t i = 0; i < m.items.size(); ++i) {
    const int h = ItemHeight(m.items[i]);
    if (y >= top && y < top + h) return static_cast<int>(i);
    top += h;
  }
  return -1;
}

Menu* MenuOf(HMENU h) {
  auto it = GetState().menus.find(h);
  return it == GetState().menus.end() ? nullptr : it->second.get();
}

bool Selectable(const MenuItem& item) { return !(item.state & (MF_SEPARATOR | MF_GRAYED | MF_DISABLED)); }

int LevelOf(HWND hwnd) {
  const auto& levels = P().levels;
  for (size_t i = 0; i < levels.size(); ++i) {
    if (levels[i].window == hwnd) return static_cast<int>(i);
  }
  return -1;
}

// Closes the menus deeper than the level.
void CloseLevelsAfter(size_t level) {
  Painting& p = P();
  while (p.levels.size() > level + 1) {
    const HWND window = p.levels.back().window;
    // Taken off the stack before the window is destroyed, so messages sent during destruction no
    // longer find the level.
    p.levels.pop_back();
    DestroyWindow(window);
  }
}

// A pop-up window for the menu at a screen point, as the deepest level.
void OpenLevel(HMENU menu, POINT at) {
  Painting& p = P();
  Menu* m = MenuOf(menu);
  if (!m) return;
  // The level is pushed before its window exists and popped again if creation fails. The 2 added
  // to both sizes makes room for the one-pixel border around the client area.
  p.levels.push_back(MenuLevel{nullptr, menu, -1});
  const HWND window =
      CreateWindowExA(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, kMenuClass, "", WS_POPUP | WS_BORDER, at.x, at.y,
                      PopupWidth(*m) + 2, PopupHeight(*m) + 2, nullptr, nullptr, nullptr, nullptr);
  if (!window) {
    p.levels.pop_back();
    return;
  }
  p.levels.back().window = window;
  // Shown without activation, so the owner stays the active window while its menu is open.
  ShowWindow(window, SW_SHOWNOACTIVATE);
}

// Opens the submenu of the level's highlighted item beside it, unless it is
// open already; the owner prepares it first, as for the bar's menus.
void OpenSubmenu(size_t level) {
  Painting& p = P();
  if (level >= p.levels.size()) return;
  // Level and item are copies because the closing and the message below can change the stack and
  // the menu.
  const MenuLevel at = p.levels[level];
  Menu* m = MenuOf(at.menu);
  if (!m || at.hot < 0 || at.hot >= static_cast<int>(m->items.size())) return;
  const MenuItem item = m->items[static_cast<size_t>(at.hot)];
  if (!item.popup || !Selectable(item)) return;
  if (p.levels.size() > level + 1 && p.levels[level + 1].menu == item.popup) return;
  CloseLevelsAfter(level);
  SendMessageA(p.popupOwner, kInitMenuPopup, reinterpret_cast<WPARAM>(item.popup), static_cast<LPARAM>(at.hot));
  Menu* sub = MenuOf(item.popup);
  // The owner may have destroyed the submenu or closed the menus while it handled the message.
  if (!sub || p.levels.size() != level + 1) return;
  RECT r{};
  GetWindowRect(at.window, &r);
  POINT corner{r.right - kSubmenuOverlap, r.top + ItemTop(*m, at.hot)};
  // Left of its parent when it would leave the screen on the right.
  const int width = PopupWidth(*sub) + 2;
  // On a screen 800 wide, a parent at 600..760 and a submenu 120 wide would reach 877, so it goes
  // to 483 instead. Without room on the left either, it stays on the right.
  if (corner.x + width > GetSystemMetrics(SM_CXSCREEN) && r.left - width + kSubmenuOverlap >= 0)
    corner.x = r.left - width + kSubmenuOverlap;
  OpenLevel(item.popup, corner);
}

void SetHot(size_t level, int item) {
  Painting& p = P();
  // Leaving early when nothing changes avoids a repaint for every mouse move within one item.
  if (level >= p.levels.size() || p.levels[level].hot == item) return;
  p.levels[level].hot = item;
  InvalidateRect(p.levels[level].window, nullptr, FALSE);
}

// The item chosen in a level: a submenu opens; a command closes every
// menu and goes to the owner.
void Choose(size_t level, int index) {
  Painting& p = P();
  Menu* m = level < p.levels.size() ? MenuOf(p.levels[level].menu) : nullptr;
  if (!m || index < 0 || index >= static_cast<int>(m->items.size())) return;
  const MenuItem chosen = m->items[static_cast<size_t>(index)];
  if (!Selectable(chosen)) return;
  if (chosen.popup) {
    SetHot(level, index);
    OpenSubmenu(level);
    return;
  }
  // Read before CloseMenus, which clears it. The command is posted, not sent, so the owner handles
  // it after the menu code has returned.
  HWND owner = p.popupOwner;
  CloseMenus();
  PostMessageA(owner, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(chosen.id), 0), 0);
}

// The next selectable item from one, going down (step 1) or up (-1), round
// the menu; -1 when there is none.
int NextSelectable(const Menu& m, int from, int step) {
  const int n = static_cast<int>(m.items.size());
  for (int k = 1; k <= n; ++k) {
    // A start of -1 stands just outside the end the step comes from: with 3 items, going down
    // gives 0 first and going up gives 2. The last try is the starting item itself, so a lone
    // selectable item is found again.
    const int i = ((from < 0 ? (step > 0 ? -1 : n) : from) + step * k % n + n) % n;
    if (Selectable(m.items[static_cast<size_t>(i)])) return i;
  }
  return -1;
}

void PaintPopup(HWND hwnd, const MenuLevel* level) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  RECT rc{};
  GetClientRect(hwnd, &rc);
  FillColor(dc, rc, GetSysColor(COLOR_MENU));
  DrawRaised(dc, rc);
  // Without a level or menu the window still gets its background and edge, and the paint cycle is
  // still completed.
  Menu* m = level ? MenuOf(level->menu) : nullptr;
  if (m) {
    int top = 2;
    for (size_t i = 0; i < m->items.size(); ++i) {
      const MenuItem& item = m->items[i];
      if (item.state & MF_SEPARATOR) {
        FillColor(dc, RECT{2, top + 4, rc.right - 2, top + 5}, GetSysColor(COLOR_BTNSHADOW));
        FillColor(dc, RECT{2, top + 5, rc.right - 2, top + 6}, GetSysColor(COLOR_BTNHIGHLIGHT));
        top += kMenuSeparatorHeight;
        continue;
      }
      const RECT r{2, top, rc.right - 2, top + kMenuItemHeight};
      const bool hot = static_cast<int>(i) == level->hot;
      if (hot) FillColor(dc, r, GetSysColor(COLOR_HIGHLIGHT));
      const COLORREF ink = (item.state & MF_GRAYED) ? GetSysColor(COLOR_GRAYTEXT)
                           : hot                    ? GetSysColor(COLOR_HIGHLIGHTTEXT)
                                                    : GetSysColor(COLOR_MENUTEXT);
      std::string accel;
      MenuLabel(item.text, &accel);
      DrawMnemonicLabel(dc, MenuMainText(item.text), RECT{r.left + kMenuTextIndent, r.top, r.right, r.bottom},
                        DT_LEFT | DT_VCENTER | DT_SINGLELINE, ink);
      if (item.popup) {
        // A submenu's arrow: a small triangle pointing right.
        const int cx = r.right - kMenuTextIndent / 2, cy = (r.top + r.bottom) / 2;
        // Five columns, 9, 7, 5, 3 and 1 pixels high, from left to right.
        for (int dx = 0; dx <= kMenuArrowSize; ++dx)
          FillColor(dc,
                    RECT{cx + dx - kMenuArrowSize / 2, cy - kMenuArrowSize + dx, cx + dx - kMenuArrowSize / 2 + 1,
                         cy + kMenuArrowSize - dx + 1},
                    ink);
      } else if (!accel.empty()) {
        DrawLabel(dc, accel, RECT{r.left, r.top, r.right - kMenuTextIndent, r.bottom},
                  DT_RIGHT | DT_VCENTER | DT_SINGLELINE, ink);
      }
      // The mark ends 16 pixels in, inside the text indent of 20, so it does not touch the label.
      if (item.state & MF_CHECKED) DrawCheckMark(dc, RECT{r.left + 4, r.top + 3, r.left + 16, r.top + 15});
      top += kMenuItemHeight;
    }
  }
  EndPaint(hwnd, &ps);
}

LRESULT PopupProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  Painting& p = P();
  const int at = LevelOf(hwnd);
  // Keeps -1 from turning into a huge index; level is used only where a level was found.
  const size_t level = static_cast<size_t>(std::max(at, 0));
  Menu* m = at >= 0 ? MenuOf(p.levels[level].menu) : nullptr;
  switch (msg) {
    case WM_PAINT:
      PaintPopup(hwnd, at >= 0 ? &p.levels[level] : nullptr);
      return 0;
    case WM_MOUSEMOVE: {
      // Hovering highlights; over a submenu's item it opens the submenu,
      // over another item it closes the deeper menus.
      if (!m) return 0;
      const int item = PopupItemAt(*m, GET_Y_LPARAM(lParam));
      if (item < 0) return 0;
      SetHot(level, item);
      if (m->items[static_cast<size_t>(item)].popup)
        OpenSubmenu(level);
      else
        CloseLevelsAfter(level);
      return 0;
    }
    case WM_LBUTTONUP:
      if (m) Choose(level, PopupItemAt(*m, GET_Y_LPARAM(lParam)));
      return 0;
    case WM_KEYDOWN:
      // The key acts on the deepest open menu, whichever menu window received it.
      MenuKey(static_cast<UINT>(wParam));
      return 0;
    default:
      return DefWindowProcA(hwnd, msg, wParam, lParam);
  }
}

}  // namespace

// While a menu is open every key counts as handled, even one that does nothing, so it should not
// reach the window below. False means no menu was open.
bool MenuKey(UINT key) {
  Painting& p = P();
  if (p.levels.empty()) return false;
  const size_t level = p.levels.size() - 1;
  Menu* m = MenuOf(p.levels[level].menu);
  switch (key) {
    case VK_ESCAPE:
      if (level > 0)
        CloseLevelsAfter(level - 1);
      else
        CloseMenus();
      break;
    case VK_UP:
    case VK_DOWN:
      if (m) SetHot(level, NextSelectable(*m, p.levels[level].hot, key == VK_DOWN ? 1 : -1));
      break;
    case VK_RIGHT: {
      const int hot = p.levels[level].hot;
      // Right opens a submenu and highlights its first selectable item; on any other item, or with
      // none highlighted, it moves along the bar.
      if (m && hot >= 0 && m->items[static_cast<size_t>(hot)].popup) {
        OpenSubmenu(level);
        if (p.levels.size() > level + 1) {
          Menu* sub = MenuOf(p.levels[level + 1].menu);
          if (sub) SetHot(level + 1, NextSelectable(*sub, -1, 1));
        }
      } else {
        StepMenuBar(1);
      }
      break;
    }
    case VK_LEFT:
      if (level > 0)
        CloseLevelsAfter(level - 1);
      else
        StepMenuBar(-1);
      break;
    case VK_RETURN:
      Choose(level, p.levels[level].hot);
      // A command has closed all menus by now, so a deeper level means that Return opened a
      // submenu.
      if (!p.levels.empty() && p.levels.size() > level + 1) {
        Menu* sub = MenuOf(p.levels[level + 1].menu);
        if (sub) SetHot(level + 1, NextSelectable(*sub, -1, 1));
      }
      break;
    default:
      break;
  }
  return true;
}

bool ClickMenuBar(HWND top, int x) {
  Window* w = PeekWindow(top);
  Menu* bar = w ? MenuOf(w->menu) : nullptr;
  if (!bar) return false;
  const auto spans = BarItems(*bar);
  for (size_t i = 0; i < spans.size(); ++i) {
    if (x < spans[i].first || x >= spans[i].second) continue;
    const bool wasOpen = !P().levels.empty() && P().popupOwner == top &&
                         P().levels.front().menu == bar->items[i].popup && bar->items[i].popup;
    if (wasOpen) {  // a second click closes it
      CloseMenus();
      return true;
    }
    OpenBarMenu(top, i);
    return true;
  }
  // A press on the empty part of the bar closes an open menu; the result tells whether there was
  // one.
  return CloseMenus();
}

bool OpenBarMenu(HWND top, size_t index) {
  Window* w = PeekWindow(top);
  Menu* bar = w ? MenuOf(w->menu) : nullptr;
  if (!bar || index >= bar->items.size()) return false;
  // A copy, since closing menus and the message to the owner run other code that may change the
  // bar's items.
  const MenuItem item = bar->items[index];
  CloseMenus();
  // True although nothing opens: the item was found and the click is used up, and any menu open
  // before is now closed.
  if (item.state & (MF_GRAYED | MF_DISABLED)) return true;
  if (!item.popup) {
    PostMessageA(top, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(item.id), 0), 0);
    return true;
  }
  SendMessageA(top, kInitMenuPopup, reinterpret_cast<WPARAM>(item.popup), static_cast<LPARAM>(index));
  if (!MenuOf(item.popup)) return true;
  const POINT s = SurfaceScreen(top);
  // Set before OpenLevel, so the owner is known as soon as the first level exists.
  P().popupOwner = top;
  OpenLevel(item.popup, POINT{s.x + BarItems(*bar)[index].first, s.y + MenuBarHeight(top)});
  MenuBarChanged(top);
  return true;
}

namespace {

// The letter a menu text underlines (the one after a single "&"), upper
// case; 0 when it has none.
char MenuMnemonic(const std::string& text) {
  // "E&xit" gives 'X'. In "A && &B" the doubled "&" is skipped as a pair, so the result is 'B'.
  const std::string main = MenuMainText(text);
  for (size_t i = 0; i + 1 < main.size(); ++i) {
    if (main[i] != '&') continue;
    if (main[i + 1] != '&') return plWin32::ToUpperAscii(main[i + 1]);
    ++i;
  }
  return 0;
}

}  // namespace

bool OpenBarMenuByKey(HWND top, UINT key) {
  Window* w = PeekWindow(top);
  Menu* bar = w ? MenuOf(w->menu) : nullptr;
  // The range test comes first because isalnum accepts only values that fit an unsigned char.
  // Items without a mnemonic give 0, which no letter or digit equals.
  if (!bar || key > 0xFF || !std::isalnum(static_cast<int>(key))) return false;
  const char wanted = plWin32::ToUpperAscii(static_cast<char>(key));
  for (size_t i = 0; i < bar->items.size(); ++i) {
    if (MenuMnemonic(bar->items[i].text) != wanted) continue;
    OpenBarMenu(top, i);
    if (!P().levels.empty()) {
      // Opened from the keyboard, a menu starts with an item highlighted, unlike one opened with
      // the mouse.
      if (Menu* m = MenuOf(P().levels.front().menu)) SetHot(0, NextSelectable(*m, -1, 1));
    }
    return true;
  }
  return false;
}

// The bar's menu beside the open one (Left and Right in a first-level menu),
// opened on its first item.
void StepMenuBar(int step) {
  Painting& p = P();
  HWND top = p.popupOwner;
  Window* w = PeekWindow(top);
  Menu* bar = w ? MenuOf(w->menu) : nullptr;
  if (!bar || bar->items.empty() || p.levels.empty()) return;
  const int n = static_cast<int>(bar->items.size());
  int open = 0;
  while (open < n && bar->items[static_cast<size_t>(open)].popup != p.levels.front().menu) ++open;
  for (int k = 1; k <= n; ++k) {
    // Wraps at both ends: with 4 items, a step of 1 from item 3 gives 0 and a step of -1 from item
    // 0 gives 3. Items without a menu and greyed ones are passed over.
    const int i = ((open + step * k) % n + n) % n;
    const MenuItem& item = bar->items[static_cast<size_t>(i)];
    if (!item.popup || !Selectable(item)) continue;
    OpenBarMenu(top, static_cast<size_t>(i));
    if (!p.levels.empty()) {
      if (Menu* m = MenuOf(p.levels.front().menu)) SetHot(0, NextSelectable(*m, -1, 1));
    }
    return;
  }
}

bool CloseMenus() {
  Painting& p = P();
  if (p.levels.empty()) return false;
  HWND owner = p.popupOwner;
  CloseLevelsAfter(0);
  const HWND first = p.levels.front().window;
  // The state is cleared before the last window is destroyed, so code run by its destruction sees
  // no open menu and a nested call returns false.
  p.levels.clear();
  p.popupOwner = nullptr;
  DestroyWindow(first);
  MenuBarChanged(owner);
  return true;
}

// Only marks the bar; the next PaintTop draws it. Windows that are gone are ignored, so no dead
// handles gather in the set.
void MenuBarChanged(HWND top) {
  if (PeekWindow(top)) P().barChanged.insert(top);
}

HWND OpenPopupMenu() { return P().levels.empty() ? nullptr : P().levels.front().window; }

std::vector<HWND> OpenMenuWindows() {
  std::vector<HWND> windows;
  for (const MenuLevel& level : P().levels) windows.push_back(level.window);
  return windows;
}

// The null test matters because a level still being created has a null window, which LevelOf would
// match.
bool IsMenuWindow(HWND hwnd) { return hwnd && LevelOf(hwnd) >= 0; }

// Forgets the menu levels without destroying their windows, and leaves the measuring DC in place.
void ResetPainting() {
  Painting& p = P();
  p.surfaces.clear();
  p.levels.clear();
  p.popupOwner = nullptr;
  p.barChanged.clear();
}

// With CS_DBLCLKS a quick second press arrives as a double-click message, but PopupProc chooses on
// button-up, which still comes.
void RegisterMenuClass() { RegisterSystemClass(kMenuClass, PopupProc, CS_DBLCLKS); }

}  // namespace plUser32
