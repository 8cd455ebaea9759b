/*
 * Implements a node of the overlay's widget tree: its rectangle in screen coordinates, flags,
 * text, sounds and drawing attributes, and how it passes input and drawing to its children. Many
 * state changes travel as messages: OnEvent lets ApplyMessage change the state first, then informs
 * the widget's own callbacks and the global hooks. UpdateFocus picks the focused child under the
 * mouse and makes the active child follow it; mouse input then runs down the chain of focused
 * children and key messages down the chain of active ones. The hook table and the hint target are
 * shared by all widgets.
 */
#include "OverlayWidget/koWidget.h"

#include <algorithm>

#include "Core/krINI.h"
#include "Core/krStringArray.h"
#include "OverlayWidget/koWidgetManager.h"
#include "Sound/ksSoundEngine.h"

namespace {

// One table for every widget, called in addition to a widget's own callbacks. An entry may be
// empty; each is tested before its call.
koWidgetHooks g_hooks;
// Not owned. Reset empties it when the widget it points to goes away.
koWidget* g_pHintTarget = nullptr;

// On/off messages look at the lowest bit only, so 3 means on and 2 means off.
bool LowBit(koMsgValue v) { return (v & 1) != 0; }

// The key's text is in the INI's current value when this answers true.
bool HasKey(krINI& ini, const char* section, const char* key) { return ini.GetString(section, key, nullptr); }

// The step through u8 keeps a byte above 127 from being sign-extended: 0xE9 stays 0xE9. The text
// must not be null.
krWString Widen(const char* text) {
  krWString out;
  for (const char* p = text; *p; ++p) out.AppendChar(static_cast<krWChar>(static_cast<u8>(*p)));
  return out;
}

}  // namespace

koWidgetHooks& koGetWidgetHooks() { return g_hooks; }
koWidget* koGetHintTarget() { return g_pHintTarget; }

koWidget::koWidget() {
  Reset();
  SetType(koTYPE_WIDGET);
}

koWidget::~koWidget() { Reset(); }

void koWidget::Reset() {
  m_id = -1;
  // The word has three parts: the type from bit 16 up, the second priority in bits 8 to 15 and the
  // priority in bits 0 to 7. This sets "no type" and zeroes both priorities.
  m_priority = kNoType << 16;
  m_z = 0.f;
  m_pFocused = nullptr;
  m_pActive = nullptr;
  // The destructor comes through here too, so the shared pointer never outlives the widget it
  // names.
  if (g_pHintTarget == this) g_pHintTarget = nullptr;
  m_userId = -1;
  m_x = m_y = m_width = m_height = -1.f;
  m_flags = 0;
  m_pText.reset();
  m_pHint.reset();
  m_pCallbacks.reset();
  Clear();
}

// Returns a copy of the list, so a loop over it survives callbacks that add or remove children.
// The widgets themselves must still live until the loop ends. The cast relies on every child node
// being a koWidget.
std::vector<koWidget*> koWidget::GetChildWidgets() const {
  std::vector<koWidget*> out;
  out.reserve(m_children.size());
  for (krTreeNode* node : m_children) out.push_back(static_cast<koWidget*>(node));
  return out;
}

koWidgetCallbacks* koWidget::CreateCallbackTable() {
  if (!m_pCallbacks) m_pCallbacks = koMakeOverlay<koWidgetCallbacks>();
  return m_pCallbacks.get();
}

// Takes over look, flags, rectangle and user id, but not the name, sounds, id, parent or children.
// A text or hint that the other lacks leaves this widget's own in place, and callbacks are copied
// only when both widgets already have a table. Flags are written directly, so no sound or callback
// reports the change.
void koWidget::CopyFrom(const koWidget& other) {
  m_attr = other.m_attr;
  if (other.m_pText) {
    if (!m_pText) m_pText = koMakeOverlay<krWString>();
    if (m_pText) *m_pText = *other.m_pText;
  }
  if (other.m_pHint) {
    if (!m_pHint) m_pHint = koMakeOverlay<krWString>();
    if (m_pHint) *m_pHint = *other.m_pHint;
  }
  m_flags = other.m_flags;
  SetType(static_cast<u32>(other.GetType()));
  m_z = other.m_z;
  m_x = other.m_x;
  m_y = other.m_y;
  m_width = other.m_width;
  m_height = other.m_height;
  m_userId = other.m_userId;
  if (m_pCallbacks && other.m_pCallbacks) *m_pCallbacks = *other.m_pCallbacks;
}

// ---- definition keys ------------------------------------------------------------------

bool koWidget::ReadColor(krINI& ini, const char* section, const char* key, u32 rgba[4]) {
  krIntList list;
  // A list with fewer than four numbers leaves rgba untouched.
  if (ini.GetIntList(section, key, list) < 4) return false;
  // Values are wrapped here, not clamped: 256 becomes 0 and -1 becomes 255.
  for (u32 i = 0; i < 4; ++i) rgba[i] = static_cast<u32>(list[i]) & 0xFF;
  return true;
}

// A missing key reads as 0, so it switches off a flag that was on. The message goes out only when
// the flag would change, which spares the sounds and callbacks otherwise.
void koWidget::SetFlagByMessage(krINI& ini, const char* section, const char* key, u32 flag, i32 id) {
  const bool on = (ini.GetInt(section, key, 0) & 1) != 0;
  if (on != HasFlag(flag)) SendEvent(id, on);
}

// Reads one INI section into the widget. The parent should be set beforehand, because SetPosition
// takes the coordinates as relative to it.
void koWidget::LoadProperties(krINI& ini, const char* section) {
  krString sectionName(section);
  sectionName.ToUpper();
  SetName(sectionName);

  krFloatList size;
  // SIZE wins over the four single keys. If it is there but has fewer than four numbers, the
  // rectangle stays as it was and the single keys are not tried.
  if (HasKey(ini, section, "SIZE")) {
    if (ini.GetFloatList(section, "SIZE", size) >= 4) {
      // The size goes first, because the clamping in SetScreenPosition needs the new width and
      // height.
      SetSize(size[2], size[3]);
      SetPosition(size[0], size[1], true);
    }
  } else if (HasKey(ini, section, "X") && HasKey(ini, section, "Y") && HasKey(ini, section, "WIDTH") &&
             HasKey(ini, section, "HEIGHT")) {
    SetSize(ini.GetFloat(section, "WIDTH", 0.f), ini.GetFloat(section, "HEIGHT", 0.f));
    SetPosition(ini.GetFloat(section, "X", 0.f), ini.GetFloat(section, "Y", 0.f), true);
  }
  if (HasKey(ini, section, "PRIORITY")) SendEvent(koMsgPriority, ini.GetInt(section, "PRIORITY", 0));
  if (HasKey(ini, section, "ZPRIORITY")) m_z = ini.GetFloat(section, "ZPRIORITY", 0.f);
  if (HasKey(ini, section, "USER_ID")) SendEvent(koMsgUserId, ini.GetInt(section, "USER_ID", 0));
  // Comes after the rectangle: only a visible widget is clamped to its parent, so one that is
  // still hidden up to here keeps the exact position from the INI.
  SetFlagByMessage(ini, section, "VISIBLE", kVisible, koMsgVisible);
  SetFlagByMessage(ini, section, "ENABLE", kEnabled, koMsgEnable);
  SetFlagByMessage(ini, section, "USER_MOVABLE", kUserMovable, koMsgUserMovable);
  SetFlagByMessage(ini, section, "DRAG_AND_DROP", kDragAndDrop, koMsgDragAndDrop);
  SetFlagByMessage(ini, section, "ALIGN_LEFT", kAlignLeft, koMsgAlignLeft);
  SetFlagByMessage(ini, section, "ALIGN_UP", kAlignUp, koMsgAlignUp);
  SetFlagByMessage(ini, section, "ALIGN_RIGHT", kAlignRight, koMsgAlignRight);
  SetFlagByMessage(ini, section, "ALIGN_DOWN", kAlignDown, koMsgAlignDown);
  SetFlagByMessage(ini, section, "ALIGN_CENTER", kAlignCenter, koMsgAlignCenter);
  SetFlagByMessage(ini, section, "ALIGN_USER_DEFINED", kAlignUserDefined, koMsgAlignUserDefined);
  // These two are set without a message, and a missing key puts them back to off and frame 0.
  m_attr.SetMosaic((ini.GetInt(section, "TEXTURE_MOSAIC", 0) & 1) != 0);
  m_attr.SetFrame(static_cast<u32>(ini.GetInt(section, "TEXTURE_FRAME", 0)) & 0xFF);
  u32 c[4];
  if (ReadColor(ini, section, "BORDER_COLOR", c))
    SetBorderColor(static_cast<i32>(c[0]), static_cast<i32>(c[1]), static_cast<i32>(c[2]), static_cast<i32>(c[3]));
  if (ReadColor(ini, section, "BACK_COLOR", c))
    SetBackColor(static_cast<i32>(c[0]), static_cast<i32>(c[1]), static_cast<i32>(c[2]), static_cast<i32>(c[3]));
  // The index is the sound's number, so the order of the keys must match the kSound constants.
  static const char* const kSoundKeys[kSoundCount] = {
      "SOUND_ON_DOWN", "SOUND_ON_UP",     "SOUND_ON_DOWN_DISABLE", "SOUND_ON_UP_DISABLE", "SOUND_ON_VISIBLE",
      "SOUND_ON_HIDE", "SOUND_ON_ENABLE", "SOUND_ON_DISABLE",      "SOUND_ON_FOCUS"};
  for (u32 i = 0; i < kSoundCount; ++i)
    if (HasKey(ini, section, kSoundKeys[i])) m_sounds[i] = ini.GetCurrentValue();
  if (HasKey(ini, section, "TEXTURE")) {
    // Copied at once, since the INI's current value belongs to the latest lookup only.
    const krString image(ini.GetCurrentValue());
    SetTexture(image);
  }
  koWidgetManager* manager = koWidgetManager::GetInstance();
  if (HasKey(ini, section, "HINT")) {
    const krString key(ini.GetCurrentValue());
    // The INI holds a key for translation, not the text to show. If that leads to nothing, a
    // visible placeholder takes its place.
    if (manager) SetHint(manager->Translate(key.GetText()));
    if (!m_pHint || m_pHint->IsEmpty()) SetHint(Widen("Empty HINT"));
  }
  if (HasKey(ini, section, "TEXT")) {
    const krString key(ini.GetCurrentValue());
    if (manager) SetText(manager->Translate(key.GetText()));
    if (!m_pText || m_pText->IsEmpty()) SetText(Widen("Empty TEXT"));
  }
  if (ReadColor(ini, section, "TEXT_COLOR", c))
    SetTextColor(static_cast<i32>(c[0]), static_cast<i32>(c[1]), static_cast<i32>(c[2]), static_cast<i32>(c[3]));
  if (HasKey(ini, section, "TEXT_HEIGHT")) SetTextHeight(ini.GetInt(section, "TEXT_HEIGHT", 0));
  if (HasKey(ini, section, "TEXT_FONT")) {
    const krString font(ini.GetCurrentValue());
    koFontList* fonts = manager ? manager->GetFontList() : nullptr;
    if (fonts) SetFont(fonts->GetFontIndex(font.GetText(), koFontList::kGlyphTextureSize));
  }
  krStringList words;
  if (ini.GetStringList(section, "TEXT_JUSTIFY", words) > 0) {
    // The words add up as bits: LEFT and RIGHT together equal X (3), UP and DOWN equal Y (12), and
    // all four equal CENTER (15). Unknown words add nothing.
    u32 flags = 0;
    for (const krString& word : words) {
      const char* w = word.GetText();
      if (krString::StrICmp(w, "LEFT") == 0)
        flags |= 1;
      else if (krString::StrICmp(w, "RIGHT") == 0)
        flags |= 2;
      else if (krString::StrICmp(w, "UP") == 0)
        flags |= 4;
      else if (krString::StrICmp(w, "DOWN") == 0)
        flags |= 8;
      else if (krString::StrICmp(w, "X") == 0)
        flags |= 3;
      else if (krString::StrICmp(w, "Y") == 0)
        flags |= 12;
      else if (krString::StrICmp(w, "CENTER") == 0)
        flags |= 15;
      // Runs after each word with the bits so far: "X UP" on a widget with justify 0 sends 3 and
      // then 7.
      if (flags != m_attr.GetJustify()) SetTextJustify(static_cast<i32>(flags));
    }
  }
}

// ---- focus, activity, position, size ---------------------------------------------------

void koWidget::DoSetFocus(bool state) {
  // Only a real change goes further, so repeated calls cause no sound and no callback.
  if (state == HasFlag(kFocus)) return;
  if (state) {
    SetFlag(kFocus, true);
    PlaySound(kSoundOnFocus);
  } else {
    // Losing focus takes it from the whole subtree, not just from this widget.
    ClearFocus();
  }
  // A change of focus in either direction ends a drag; otherwise the widget could still be
  // following the mouse when it is focused again.
  if (HasFlag(kUserMovable) && HasFlag(kDragging)) SendEvent(koMsgDragging, 0);
  Notify(koNOTIFY_FOCUS, 0);
  if (m_pCallbacks && m_pCallbacks->OnFocus) m_pCallbacks->OnFocus(this, state);
  if (g_hooks.focus) g_hooks.focus(this, state);
}

void koWidget::DoSetActive(bool state) {
  if (state == HasFlag(kActive)) return;
  // A widget without a parent keeps its active flag, because UpdateFocus lets children choose
  // their active child only while that flag is set.
  if (GetParent() || state) SetFlag(kActive, state);
  Notify(koNOTIFY_ACTIVE, 0);
  if (m_pCallbacks && m_pCallbacks->OnActive) m_pCallbacks->OnActive(this, state);
  if (g_hooks.active) g_hooks.active(this, state);
}

// Moves the widget and its subtree to a screen position, kept inside the parent if asked. In a
// parent at 0 that is 100 wide, a widget 30 wide sent to 90 ends at 70. The right and lower edges
// are tested last and win: a widget 120 wide ends at -20.
void koWidget::SetScreenPosition(f32 x, f32 y, bool clamp) {
  const f32 askedX = x, askedY = y;
  f32 dx = x - m_x, dy = y - m_y;
  m_x = x;
  m_y = y;
  koWidget* parent = GetParentWidget();
  if (parent && IsVisible() && clamp) {
    f32 nx = std::max(x, parent->m_x), ny = std::max(y, parent->m_y);
    if (nx + m_width >= parent->m_x + parent->m_width) nx = parent->m_x + parent->m_width - m_width;
    if (ny + m_height >= parent->m_y + parent->m_height) ny = parent->m_y + parent->m_height - m_height;
    // Corrects the shift to the distance really moved. From 50, asked for 90 and clamped to 70, it
    // is 40 - 20 = 20, and the children must move by just that.
    dx += nx - x;
    dy += ny - y;
    m_x = nx;
    m_y = ny;
    // A widget kept inside that has no area stops here.
    if (HasFlag(kKeepInside) && !ContainsRect(GetRect())) return;
  }
  Notify(koNOTIFY_MOVED, 0);
  // Children store screen positions too, so they must be shifted along. This widget's own position
  // is already final here, which matters because each child is clamped against it.
  for (koWidget* child : GetChildWidgets()) child->SetScreenPosition(child->m_x + dx, child->m_y + dy, true);
  // Callbacks and hooks get the position that was asked for; the clamped one is in m_x and m_y.
  if (m_pCallbacks && m_pCallbacks->OnMove) m_pCallbacks->OnMove(this, askedX, askedY);
  if (g_hooks.move) g_hooks.move(this, askedX, askedY);
}

// The new size is stored before anyone is told, so callbacks read it from the widget. Position and
// children are left as they are.
void koWidget::DoSetSize(f32 width, f32 height) {
  m_width = width;
  m_height = height;
  Notify(koNOTIFY_RESIZED, 0);
  if (m_pCallbacks && m_pCallbacks->OnResize) m_pCallbacks->OnResize(this, width, height);
  if (g_hooks.resize) g_hooks.resize(this, width, height);
}

void koWidget::SetPosition(f32 x, f32 y, bool clamp) {
  if (const koWidget* parent = GetParentWidget()) {
    x += parent->m_x;
    y += parent->m_y;
  }
  SetScreenPosition(x, y, clamp);
}

// Takes coordinates relative to the parent and refuses a target point outside it. Only the top
// left corner is tested; SetScreenPosition then brings the rest of the rectangle inside.
bool koWidget::MoveInParent(f32 x, f32 y) {
  if (const koWidget* parent = GetParentWidget()) {
    x += parent->m_x;
    y += parent->m_y;
    if (!parent->Contains(x, y)) return false;
  }
  if (x == m_x && y == m_y) return false;
  SetScreenPosition(x, y, true);
  return true;
}

bool koWidget::ChangeSize(f32 width, f32 height) {
  if (width == m_width && height == m_height) return false;
  DoSetSize(width, height);
  return true;
}

void koWidget::SetBorderColor(i32 r, i32 g, i32 b, i32 a) {
  // Choosing a colour also switches the border on, since Draw skips it without the flag.
  // SetBackColor does the same for the background.
  if (!HasFlag(kBorder)) SendEvent(koMsgBorder, 1);
  SendColor(koMsgBorderColor, r, g, b, a);
}

void koWidget::SetBackColor(i32 r, i32 g, i32 b, i32 a) {
  if (!HasFlag(kBackground)) SendEvent(koMsgBackground, 1);
  SendColor(koMsgBackColor, r, g, b, a);
}

void koWidget::SendColor(i32 id, i32 r, i32 g, i32 b, i32 a) {
  // Out of range parts are clamped before they are sent: -5 becomes 0 and 300 becomes 255.
  auto cut = [](i32 v) { return static_cast<koMsgValue>(std::clamp(v, 0, 255)); };
  SendEvent(id, cut(r), cut(g), cut(b), cut(a));
}

void koWidget::SetEnable(bool on) {
  if (on != IsEnabled()) SendEvent(koMsgEnable, on);
}

// Visibility and enabling are switched together, each only if it differs.
void koWidget::Show(bool on) {
  if (on != IsVisible()) SendEvent(koMsgVisible, on);
  if (on != IsEnabled()) SendEvent(koMsgEnable, on);
}

// The flag tells about this widget alone; a hidden ancestor anywhere up to the root hides it as
// well.
bool koWidget::IsVisibleInTree() const {
  for (const koWidget* w = this; w; w = w->GetParentWidget())
    if (!w->IsVisible()) return false;
  return true;
}

bool koWidget::IsEnabledInTree() const {
  for (const koWidget* w = this; w; w = w->GetParentWidget())
    if (!w->IsEnabled()) return false;
  return true;
}

// Looks at direct children only, without regard to case; the first match wins.
koWidget* koWidget::FindChild(const char* name) const {
  if (!name) return nullptr;
  for (krTreeNode* node : m_children) {
    koWidget* child = static_cast<koWidget*>(node);
    if (krString::StrICmp(child->m_name.GetText(), name) == 0) return child;
  }
  return nullptr;
}

// Detaches the child without deleting it. The focus and active pointers are emptied too, or they
// would go on naming a widget that is no longer here; no callback runs for that.
void koWidget::RemoveChild(koWidget* child) {
  m_children.remove(child);
  if (m_pFocused == child) m_pFocused = nullptr;
  if (m_pActive == child) m_pActive = nullptr;
  if (child && child->m_pParent == this) child->m_pParent = nullptr;
}

void koWidget::ReplaceChild(koWidget* oldChild, koWidget* newChild) {
  // Taken out first, so that a widget which is already a child does not stand in the list twice.
  // It then takes over the old child's place in the order.
  m_children.remove(newChild);
  auto it = std::find(m_children.begin(), m_children.end(), oldChild);
  if (it == m_children.end()) return;
  *it = newChild;
  newChild->m_pParent = this;
  if (m_pFocused == oldChild) m_pFocused = nullptr;
  if (m_pActive == oldChild) m_pActive = nullptr;
}

// ---- focus and active chains ----------------------------------------------------------

void koWidget::ClearFocus() {
  // The root keeps its focus, as it keeps its activity: without it no
  // widget below its children would ever be chosen again.
  if (GetParent()) SetFlag(kFocus, false);
  if (koWidget* focused = m_pFocused) {
    // Emptied before the call, so that callbacks run by it no longer find the old child as the
    // focused one.
    m_pFocused = nullptr;
    focused->SetFocus(false);
  }
  for (koWidget* child : GetChildWidgets()) child->ClearFocus();
}

void koWidget::ClearActive() {
  SetActive(false);
  if (koWidget* active = m_pActive) {
    m_pActive = nullptr;
    active->SetActive(false);
  }
  for (koWidget* child : GetChildWidgets()) child->ClearActive();
}

// Keeps at most one focused child. The old one loses focus before the new one gets it, so
// callbacks see the loss first. With state false the child argument is not used: whichever child
// has focus loses it.
void koWidget::SetFocusedChild(koWidget* child, bool state) {
  if (state) {
    if (child == m_pFocused) return;
    if (m_pFocused) m_pFocused->SetFocus(false);
    m_pFocused = child;
    if (child) child->SetFocus(true);
  } else {
    koWidget* old = m_pFocused;
    m_pFocused = nullptr;
    if (old) old->SetFocus(false);
  }
}

// Follows the same rules as SetFocusedChild, for the active child.
void koWidget::SetActiveChild(koWidget* child, bool state) {
  if (state) {
    if (child == m_pActive) return;
    if (m_pActive) m_pActive->SetActive(false);
    m_pActive = child;
    if (child) child->SetActive(true);
  } else {
    koWidget* old = m_pActive;
    m_pActive = nullptr;
    if (old) old->SetActive(false);
  }
}

void koWidget::ChooseFocusChild() {
  koWidgetManager* manager = koWidgetManager::GetInstance();
  if (!manager) return;
  const koMouseState& mouse = manager->GetMouseState();
  // While a mouse button is held the focus stays where it is, so a dragged widget keeps receiving
  // the mouse even when the pointer leaves it.
  for (u8 down : mouse.down)
    if (down) return;
  koWidget* best = nullptr;
  // The search starts at depth 1, so a child with a larger z is never chosen.
  f32 bestZ = 1.f;
  u32 bestPriority = 0;
  const f32 mx = static_cast<f32>(mouse.x), my = static_cast<f32>(mouse.y);
  for (koWidget* child : GetChildWidgets()) {
    if (!child->IsEnabled() || !child->Contains(mx, my)) continue;
    // A later child must be no deeper and have no lower priority to replace the best so far. After
    // one with z 0.5 and priority 10, a child with z 0.4 and priority 5 is passed over. On a full
    // tie the later child wins.
    if (child->m_z <= bestZ && child->GetPriority() >= bestPriority) {
      best = child;
      bestZ = child->m_z;
      bestPriority = child->GetPriority();
    }
  }
  if (best) {
    if (best != m_pFocused) SetFocusedChild(best, true);
  } else if (m_pFocused) {
    SetFocusedChild(nullptr, false);
  }
}

// Activity follows the focus, except during text input or while the active child is an editing
// box, so moving the mouse away does not take the keyboard from it.
void koWidget::ChooseActiveChild() {
  koWidgetManager* manager = koWidgetManager::GetInstance();
  if (manager && manager->IsTextInput()) return;
  if (koWidgetManager::IsEditingBox(m_pActive)) return;
  if (m_pFocused) {
    SetActiveChild(m_pFocused, true);
  } else if (m_pActive) {
    SetActiveChild(nullptr, false);
  }
}

void koWidget::UpdateFocus(bool chooseFocus, bool chooseActive) {
  const koWidget* parent = GetParentWidget();
  // Only a root or its parent's focused child may choose, which leaves a single chain of focus
  // down the tree. Focus is settled before activity, because ChooseActiveChild takes over
  // m_pFocused.
  if (chooseFocus && (!parent || parent->m_pFocused == this)) ChooseFocusChild();
  if (chooseActive) ChooseActiveChild();
  for (koWidget* child : GetChildWidgets())
    if (child->IsEnabled()) child->UpdateFocus(HasFlag(kFocus), HasFlag(kActive));
  if (m_pCallbacks && m_pCallbacks->OnUpdateFocus) m_pCallbacks->OnUpdateFocus(this, chooseFocus, chooseActive);
  if (g_hooks.updateFocus) g_hooks.updateFocus(this, chooseFocus, chooseActive);
}

// Sets the shared hint target to the visible widget under the mouse with the smallest z, starting
// from this widget, which remains the target if nothing else fits.
void koWidget::UpdateHintTarget() {
  g_pHintTarget = this;
  koWidgetManager* manager = koWidgetManager::GetInstance();
  if (!manager) return;
  const koMouseState& mouse = manager->GetMouseState();
  const f32 mx = static_cast<f32>(mouse.x), my = static_cast<f32>(mouse.y);
  // Depth first, without recursion: trees of any depth are walked.
  std::vector<koWidget*> stack{this};
  while (!stack.empty()) {
    koWidget* w = stack.back();
    stack.pop_back();
    // Skipping a hidden widget before its children are pushed leaves out its whole subtree.
    if (!w->IsVisible()) continue;
    // On equal z the widget visited later wins, so a child takes the hint from a parent at the
    // same depth.
    if (w->Contains(mx, my) && g_pHintTarget->m_z >= w->m_z) g_pHintTarget = w;
    const std::vector<koWidget*> children = w->GetChildWidgets();
    for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back(*it);
  }
}

// Adds the ids depth first, parent before children. With includeSelf false the widget's own id is
// left out and Clear is called on it, after the ids have been gathered; the recursion passes true,
// so no descendant is cleared by this.
void koWidget::CollectSubtreeIds(std::vector<i32>& ids, bool includeSelf) {
  if (includeSelf) ids.push_back(m_id);
  for (koWidget* child : GetChildWidgets()) child->CollectSubtreeIds(ids, true);
  if (!includeSelf) Clear();
}

// ---- per frame -------------------------------------------------------------------------

void koWidget::Update() {
  // Processing comes first, so what the callbacks change is drawn in the same frame.
  Process();
  Draw();
}

void koWidget::Process() {
  if (m_pCallbacks && m_pCallbacks->OnProcess) m_pCallbacks->OnProcess(this);
  if (m_pCallbacks && m_pCallbacks->OnProcessData) m_pCallbacks->OnProcessData(this, m_pCallbacks->userData);
  if (g_hooks.process) g_hooks.process(this);
}

void koWidget::Draw() {
  // A widget without a parent draws nothing of its own, only its children.
  if (GetParent()) {
    const koRect rect = GetRect();
    if (HasFlag(kBackground)) m_attr.DrawBackground(rect, m_z);
    // A smaller z lies nearer to the viewer, so border, image and text are each drawn a little in
    // front of the widget's own depth.
    if (HasFlag(kBorder)) m_attr.DrawBorder(rect, m_z - kBorderDepth);
    if (m_attr.HasImage()) m_attr.DrawImage(rect, m_z - kImageDepth);
    if (m_pText && !m_pText->IsEmpty() && m_attr.HasFont()) m_attr.DrawText(m_pText.get(), rect, m_z - kTextDepth);
  }
  // Children are processed from here as well, so a hidden child gets neither its process callbacks
  // nor its drawing.
  for (koWidget* child : GetChildWidgets())
    if (child->IsVisible()) child->Update();
}

// ---- mouse -----------------------------------------------------------------------------

i32 koWidget::OnMouseMove(const koMouseState* mouse) {
  const koWidget* parent = GetParentWidget();
  if (mouse && HasFlag(kUserMovable) && HasFlag(kDragging) && parent &&
      parent->Contains(static_cast<f32>(mouse->x), static_cast<f32>(mouse->y)))
    SetScreenPosition(m_x + static_cast<f32>(mouse->dx), m_y + static_cast<f32>(mouse->dy), true);
  Notify(koNOTIFY_MOUSE_MOVED, 0);
  if (m_pFocused) m_pFocused->OnMouseMove(mouse);
  if (m_pCallbacks && m_pCallbacks->OnMouseMove) m_pCallbacks->OnMouseMove(this, mouse);
  if (g_hooks.mouseMove) g_hooks.mouseMove(this, mouse);
  return 0;
}

// Starts a drag for button code 1, then offers the click to the focused child, the widget's own
// callback and the global hook; the first to answer true ends it. The notification, the early hook
// and the sound come before that, so they occur on each widget along the chain, even if a child
// takes the click.
bool koWidget::OnMouseDown(i32 code, const koMouseState* mouse) {
  if (code == 1 && HasFlag(kUserMovable)) SendEvent(koMsgDragging, 1);
  Notify(koNOTIFY_BUTTON_DOWN, code);
  if (g_hooks.mouseDownPre) g_hooks.mouseDownPre(this, code, mouse);
  PlaySound(IsEnabled() ? kSoundOnDown : kSoundOnDownDisable);
  if (m_pFocused && m_pFocused->OnMouseDown(code, mouse)) return true;
  if (m_pCallbacks && m_pCallbacks->OnMouseDown && m_pCallbacks->OnMouseDown(this, code, mouse)) return true;
  return g_hooks.mouseDown ? g_hooks.mouseDown(this, code, mouse) : false;
}

bool koWidget::OnMouseUp(i32 code, const koMouseState* mouse) {
  // The drag ends before anyone can take the event, so a child that answers true cannot leave it
  // running.
  if (code == 1 && HasFlag(kUserMovable)) SendEvent(koMsgDragging, 0);
  Notify(koNOTIFY_BUTTON_UP, code);
  PlaySound(IsEnabled() ? kSoundOnUp : kSoundOnUpDisable);
  if (m_pFocused && m_pFocused->OnMouseUp(code, mouse)) return true;
  if (m_pCallbacks && m_pCallbacks->OnMouseUp && m_pCallbacks->OnMouseUp(this, code, mouse)) return true;
  return g_hooks.mouseUp ? g_hooks.mouseUp(this, code, mouse) : false;
}

// ---- messages --------------------------------------------------------------------------

void koWidget::Notify(i32 code, koMsgValue value) {
  if (m_pCallbacks && m_pCallbacks->OnNotify) m_pCallbacks->OnNotify(this, code, value);
}

// The state is changed before anyone is told, so callbacks see the new values. The result is the
// global hook's answer, or 0 without one; the widget's own callback has no say in it.
i32 koWidget::OnEvent(i32 id, koMsgValue v1, koMsgValue v2, koMsgValue v3, koMsgValue v4) {
  ApplyMessage(id, v1, v2, v3, v4);
  Notify(koNOTIFY_MESSAGE, id);
  if (m_pCallbacks && m_pCallbacks->OnEvent) m_pCallbacks->OnEvent(this, id, v1, v2, v3, v4);
  return g_hooks.event ? g_hooks.event(this, id, v1, v2, v3, v4) : 0;
}

void koWidget::ApplyMessage(i32 id, koMsgValue v1, koMsgValue v2, koMsgValue v3, koMsgValue v4) {
  // Number messages use these shortened values. Messages that carry a pointer read the full v1
  // instead.
  const u32 r = static_cast<u32>(v1), g = static_cast<u32>(v2), b = static_cast<u32>(v3), a = static_cast<u32>(v4);
  switch (id) {
    case koMsgEnable:
      SetFlag(kEnabled, LowBit(v1));
      if (m_pCallbacks && m_pCallbacks->OnEnable) m_pCallbacks->OnEnable(this);
      if (g_hooks.enable) g_hooks.enable(this);
      PlaySound(LowBit(v1) ? kSoundOnEnable : kSoundOnDisable);
      break;
    case koMsgVisible:
      // Asking for the present state ends here without sound or callback. koMsgEnable has no such
      // test and reports every time.
      if (LowBit(v1) == IsVisible()) break;
      SetFlag(kVisible, LowBit(v1));
      PlaySound(LowBit(v1) ? kSoundOnVisible : kSoundOnHide);
      if (m_pCallbacks && m_pCallbacks->OnVisible) m_pCallbacks->OnVisible(this);
      if (g_hooks.visible) g_hooks.visible(this);
      break;
    case koMsgKeyDown:
    case koMsgKeyUp:
      // Keys travel down the chain of active children. The child finishes its whole OnEvent before
      // this widget's callbacks run, so the deepest one hears of the key first.
      if (m_pActive) m_pActive->OnEvent(id, v1, v2, v3, v4);
      break;
    case koMsgDragging:
      SetFlag(kDragging, LowBit(v1));
      break;
    case koMsgUserMovable:
      SetFlag(kUserMovable, LowBit(v1));
      break;
    case koMsgDragAndDrop:
      SetFlag(kDragAndDrop, LowBit(v1));
      break;
    case koMsgBorder:
      SetFlag(kBorder, LowBit(v1));
      break;
    case koMsgBackground:
      SetFlag(kBackground, LowBit(v1));
      break;
    case koMsgBorderColor:
      m_attr.SetBorderColor(r, g, b, a);
      break;
    case koMsgBackColor:
      m_attr.SetBackColor(r, g, b, a);
      break;
    case koMsgImageColor:
      m_attr.SetImageColor(r, g, b, a);
      break;
    case koMsgPriority:
      // Replaces one byte and keeps the rest: 0x21234 with 0x56 becomes 0x21256 here, while
      // koMsgSecondPriority would make it 0x25634.
      m_priority = (m_priority & ~0xFFu) | (r & 0xFF);
      break;
    case koMsgSecondPriority:
      m_priority = (m_priority & ~0xFF00u) | ((r & 0xFF) << 8);
      break;
    case koMsgUserId:
      m_userId = static_cast<i32>(v1);
      break;
    case koMsgName: {
      const krString* name = reinterpret_cast<const krString*>(v1);
      // v1 is the address of a string, which is copied. An empty name is ignored, so a name cannot
      // be erased this way.
      if (name && name != &m_name && !name->IsEmpty()) m_name = *name;
      break;
    }
    case koMsgText:
    case koMsgHint: {
      koOverlayPtr<krWString>& target = id == koMsgText ? m_pText : m_pHint;
      const krWString* source = reinterpret_cast<const krWString*>(v1);
      if (source) {
        if (!target) target = koMakeOverlay<krWString>();
        // The test lets a caller pass the widget's own string without copying it onto itself.
        if (target && source != target.get()) *target = *source;
      } else if (target) {
        // A null address releases the string's content but keeps the string object, so readers
        // must test for empty as well as for null.
        target->Release();
      }
      break;
    }
    case koMsgTextColor:
      m_attr.SetTextColor(r, g, b, a);
      break;
    case koMsgFont:
      m_attr.SetFont(r & 0xFF);
      break;
    case koMsgTextHeight:
      m_attr.SetTextHeight(r & 0xFF);
      break;
    case koMsgJustify:
      m_attr.SetJustify(r & 0x7F);
      break;
    case koMsgImage: {
      const krString* name = reinterpret_cast<const krString*>(v1);
      koWidgetManager* manager = koWidgetManager::GetInstance();
      koGraphicCtrl* graphics = manager ? manager->GetGraphicCtrl() : nullptr;
      // The widget stores the image's index, not a pointer. A missing graphic control, a null name
      // or an unknown image all end as kNoImage.
      const i32 index = graphics && name ? graphics->GetImageIndex(name->GetText()) : -1;
      m_attr.SetImage(index < 0 ? koWidgetDrawAttr::kNoImage : static_cast<u32>(index));
      break;
    }
    case koMsgFrame:
      m_attr.SetFrame(r & 0xFF);
      break;
    case koMsgAlignLeft:
      SetFlag(kAlignLeft, LowBit(v1));
      break;
    case koMsgAlignRight:
      SetFlag(kAlignRight, LowBit(v1));
      break;
    case koMsgAlignUp:
      SetFlag(kAlignUp, LowBit(v1));
      break;
    case koMsgAlignDown:
      SetFlag(kAlignDown, LowBit(v1));
      break;
    case koMsgAlignCenter:
      SetFlag(kAlignCenter, LowBit(v1));
      break;
    case koMsgAlignUserDefined:
      SetFlag(kAlignUserDefined, LowBit(v1));
      break;
    case koMsgKeepInside:
      SetFlag(kKeepInside, LowBit(v1));
      break;
    // Other ids change nothing here, but OnEvent still reports them to the callbacks and the hook.
    default:
      break;
  }
}

// Silent for a number out of range, for a sound that was never named and when there is no sound
// engine.
void koWidget::PlaySound(u32 which) const {
  if (which >= kSoundCount || m_sounds[which].IsEmpty()) return;
  if (ksSoundEngine* sound = ksSoundEngine::GetInstance()) sound->PlaySound(m_sounds[which].GetText());
}
