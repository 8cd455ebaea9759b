/*
 * Turns key and mouse input into 12-bit event codes and runs the callback whose index the code
 * table holds for that code. Text parsing fills two parallel stores, a readable binding list and
 * the table indexed by code, and a snapshot of both serves as the defaults. An index is looked up
 * once, at binding time, so callbacks have to be registered before the bindings that name them are
 * loaded. Window input fires its events at once, while held keys, held buttons and border contact
 * are polled by the per-frame process call. One live module also feeds its cursor back to the
 * input object through a static callback.
 */
#include "GeneralController/genModuleEvent.h"

#include <strings.h>

#include <algorithm>
#include <iterator>

#include "Core/krFile.h"
#include "Core/krLogChannelManager.h"
#include "FrameworkBase/cVirtualTable.h"
#include "FrameworkBase/fwkDisplaySettings.h"
#include "Graph3D/LowLevel/kgEngineDx.h"
#include "Input/kiKeyTranslator.h"
#include "User32/plUser32.h"

namespace {

// The input callback is a plain function with no object argument, so it reaches the module through
// this pointer.
genModuleEvent* g_pLiveModule = nullptr;
genModuleEvent::InterfaceQuery g_interfaceQuery = nullptr;

// The position in this table is the event kind, so the order has to match genEventKind entry by
// entry. The assert below catches a missing or extra name but not two swapped ones.
constexpr const char* kEventNames[] = {"KEYREPEAT",      "KEYUP",           "KEYDOWN",          "CLICUPLEFT",
                                       "CLICUPRIGHT",    "CLICUPMIDDLE",    "CLICDOWNLEFT",     "CLICDOWNRIGHT",
                                       "CLICDOWNMIDDLE", "DOUBLECLICLEFT",  "DOUBLECLICRIGHT",  "DRAGLEFT",
                                       "DRAGRIGHT",      "DRAGMIDDLE",      "DRAGMIDDLETOLEFT", "DRAGMIDDLETORIGHT",
                                       "CLICREPEATLEFT", "CLICREPEATRIGHT", "CLICREPEATMIDDLE", "MOVE",
                                       "WHEEL",          "WHEELFORWARD",    "WHEELBACKWARD",    "ONBORDER",
                                       "ONBORDERRIGHT",  "ONBORDERLEFT",    "ONBORDERTOP",      "ONBORDERBOTTOM"};
static_assert(std::size(kEventNames) == genEVT_UNKNOWN);
// The index is the genEventModifier value. "None" has no word: it is what a missing or
// unrecognised modifier becomes.
constexpr const char* kModifierNames[] = {"CONTROL", "ALT", "SHIFT"};

// The enum runs left, right, middle but buttons are numbered left, middle, right, so the kind
// cannot be had by adding the button index to a base.
constexpr u32 kClicDown[3] = {genEVT_CLICDOWNLEFT, genEVT_CLICDOWNMIDDLE, genEVT_CLICDOWNRIGHT};
constexpr u32 kClicUp[3] = {genEVT_CLICUPLEFT, genEVT_CLICUPMIDDLE, genEVT_CLICUPRIGHT};
// Buttons by index: 0 left, 1 middle, 2 right.
constexpr i32 kLeft = 0;
constexpr i32 kMiddle = 1;
constexpr i32 kRight = 2;

constexpr const char* kBlanks = " \t\r\n";

// The top bit of the state means the key is down now; the other bits are masked out.
bool Held(int virtualKey) { return (GetAsyncKeyState(virtualKey) & 0x8000) != 0; }

std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  size_t at = line.find_first_not_of(kBlanks);
  while (at != std::string::npos) {
    const size_t end = line.find_first_of(kBlanks, at);
    words.push_back(line.substr(at, end == std::string::npos ? std::string::npos : end - at));
    at = end == std::string::npos ? end : line.find_first_not_of(kBlanks, end);
  }
  return words;
}

}  // namespace

// The match ignores case. A null word matches nothing and ends up as genEVT_UNKNOWN with a
// warning.
u32 genEventEvt::DecodeEventName(const char* word) {
  for (u32 i = 0; i < std::size(kEventNames); ++i)
    if (word && strcasecmp(word, kEventNames[i]) == 0) return i;
  KR_LOG(krLOG_WARNING, "%s Is An Unknown EventName In genEventEvt::DecodeEventName", word ? word : "");
  return genEVT_UNKNOWN;
}

u32 genEventEvt::DecodeModifName(const char* word) {
  for (u32 i = 0; i < std::size(kModifierNames); ++i)
    if (word && strcasecmp(word, kModifierNames[i]) == 0) return i;
  KR_LOG(krLOG_WARNING, "%s Is An Unknown EventName In genEventEvt::DecodeModifName", word ? word : "");
  return genMOD_NONE;
}

// Each modifier owns a block of 1024 codes: three pages of 256 for the key kinds, then a fourth
// page, from 768, for the kinds that have no key. KEYDOWN of key 0x41 with no modifier gives (2 +
// 4 * 3) * 256 + 65 = 3649; MOVE with CONTROL gives 0 + 19 + 768 = 787. The largest valid result
// is 3868, below kCodeCount.
u32 genEventEvt::Code(u32 kind, u32 key, u32 modifier) {
  if (kind <= genEVT_KEYDOWN) return ((kind + 4 * modifier) * 256) + (key & 0xFF);
  return modifier * 1024 + kind + 768;
}

void genModuleEvent::SetInterfaceQuery(InterfaceQuery query) { g_interfaceQuery = query; }

genModuleEvent::genModuleEvent(wdControllerBase* controller) : wdModuleBase(controller) {
  // In both code tables -1 means that no callback is bound; the arrays have no initialiser of
  // their own, so they are filled before use.
  std::fill(std::begin(m_active), std::end(m_active), i16{-1});
  std::fill(std::begin(m_default), std::end(m_default), i16{-1});
  kiKeyTranslator::Create();
}

// Covers a module destroyed without m_vKill. The test keeps an older module from detaching a newer
// one that has taken over the input callback.
genModuleEvent::~genModuleEvent() {
  if (g_pLiveModule != this) return;
  g_pLiveModule = nullptr;
  if (kiInputDx8* input = kiInputDx8::GetInstance()) input->SetUpdateCallback(nullptr);
}

void genModuleEvent::m_vIgnite(const char* name) {
  wdModuleBase::m_vIgnite(name);
  AddActionCallback("ResetEventDefault", ResetEventDefaultAction, this);
  m_borderWidth = kBorderWidth;
  ReleaseAllKeys();
  // The count is kept apart from the key array, so it has to go to zero together with it.
  m_heldCount = 0;
  ResetMouse();
  // A zero width or height means the display settings hold no usable size yet, and the size
  // already set stays in force.
  if (g_DisplaySettings.m_current.m_width && g_DisplaySettings.m_current.m_height)
    SetScreenSize(static_cast<i32>(g_DisplaySettings.m_current.m_width),
                  static_cast<i32>(g_DisplaySettings.m_current.m_height));
  g_pLiveModule = this;
  if (kiInputDx8* input = kiInputDx8::GetInstance()) input->SetUpdateCallback(UpdateInput);
}

void genModuleEvent::m_vKill() {
  if (g_pLiveModule == this) {
    g_pLiveModule = nullptr;
    if (kiInputDx8* input = kiInputDx8::GetInstance()) input->SetUpdateCallback(nullptr);
  }
  // Destroy clears the process-wide pointer, so a second kill finds none.
  kiKeyTranslator::Destroy();
  wdModuleBase::m_vKill();
}

// Overwrites only the position of the mouse state; keys and extra data pass through untouched.
void genModuleEvent::UpdateInput(kiMouseState* mouse, u8* keys, u8* extra) {
  (void)keys;
  (void)extra;
  if (!g_pLiveModule || !mouse) return;
  mouse->x = g_pLiveModule->m_cursor[0];
  mouse->y = g_pLiveModule->m_cursor[1];
}

// Registered callbacks and the default snapshot survive, so RestoreDefaultBindings can bring the
// bindings back afterwards.
void genModuleEvent::m_vReset() {
  std::fill(std::begin(m_buttons), std::end(m_buttons), u8{0});
  std::fill(std::begin(m_keys), std::end(m_keys), u8{0});
  m_heldCount = 0;
  m_bindings.clear();
  std::fill(std::begin(m_active), std::end(m_active), i16{-1});
}

bool genModuleEvent::AddActionCallback(const char* action, genEventCallback callback, void* object) {
  const char* name = action ? action : "";
  if (FindCallback(name) >= 0) {
    KR_LOG(krLOG_FAILED, "l'action %s a déjà une CallBack", name);
    return false;
  }
  // The list only grows. The code tables store positions in it, so removing or reordering entries
  // would make them point at the wrong callback.
  m_callbacks.push_back({krString(name), callback, object});
  return true;
}

i32 genModuleEvent::FindCallback(const char* action) const {
  if (!action) return -1;
  for (size_t i = 0; i < m_callbacks.size(); ++i)
    if (strcasecmp(m_callbacks[i].action.GetText(), action) == 0) return static_cast<i32>(i);
  return -1;
}

// One trigger holds one action: binding the same kind, key and modifier again replaces the name,
// as the code table slot is also overwritten.
void genModuleEvent::AddBinding(const char* action, u32 kind, u8 key, u32 modifier) {
  for (EventBinding& binding : m_bindings) {
    if (binding.kind == kind && binding.key == key && binding.modifier == modifier) {
      binding.action.Assign(action);
      return;
    }
  }
  m_bindings.push_back({krString(action), kind, key, modifier});
}

void genModuleEvent::BindKeyAction(const char* action, u8 key, u32 kind, u32 modifier) {
  if (!action || kind > genEVT_UNKNOWN || modifier > genMOD_NONE) return;
  const u32 code = genEventEvt::Code(kind, key, modifier);
  // An action without a callback stores -1, which also unbinds whatever held the slot before.
  // Registering the callback later does not repair the slot; the action has to be bound again.
  if (code < kCodeCount) m_active[code] = static_cast<i16>(FindCallback(action));
  AddBinding(action, kind, key, modifier);
}

void genModuleEvent::BindAction(const char* action, u32 kind, u32 modifier) {
  BindKeyAction(action, 0, kind, modifier);
}

void genModuleEvent::ParseBindings(std::string text, const char* path) {
  if (text.size() >= 2 && static_cast<u8>(text[0]) == 0xFE && static_cast<u8>(text[1]) == 0xFF)
    KR_LOG(krLOG_FAILED, "MakeIntelByteOrder not defined");
  // Comments out, then the lines.
  for (size_t at = text.find("//"); at != std::string::npos; at = text.find("//", at)) {
    const size_t end = text.find('\n', at);
    // The newline is kept, otherwise the next line would be joined to this one.
    text.erase(at, end == std::string::npos ? std::string::npos : end - at);
  }
  kiKeyTranslator* keys = kiKeyTranslator::GetInstance();
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    const size_t last = line.find_last_not_of(kBlanks);
    if (last == std::string::npos) continue;  // blanks only
    line.erase(last + 1);
    const std::vector<std::string> w = Words(line);
    if (w.size() < 2) {
      KR_LOG(krLOG_FAILED, "Erreur de syntaxe dans le fichier %s à la ligne %s", path, line.c_str());
      continue;
    }
    const u32 kind = genEventEvt::DecodeEventName(w[1].c_str());
    // Key events read "action event key [modifier]" and the others "action event [modifier]", so
    // the modifier is the fourth word here and the third in the other branch.
    if (kind <= genEVT_KEYDOWN) {
      if (w.size() < 3) {
        KR_LOG(krLOG_FAILED, "Erreur de syntaxe dans le fichier %s à la ligne %s", path, line.c_str());
        continue;
      }
      const u8 key = keys ? keys->FindVirtualKey(w[2].c_str()) : kiKeyTranslator::kNotFound;
      const u32 modifier = w.size() >= 4 ? genEventEvt::DecodeModifName(w[3].c_str()) : genMOD_NONE;
      BindKeyAction(w[0].c_str(), key, kind, modifier);
    } else {
      const u32 modifier = w.size() >= 3 ? genEventEvt::DecodeModifName(w[2].c_str()) : genMOD_NONE;
      BindAction(w[0].c_str(), kind, modifier);
    }
  }
}

void genModuleEvent::TakeDefaults() {
  m_defaultBindings = m_bindings;
  std::copy(std::begin(m_active), std::end(m_active), std::begin(m_default));
}

void genModuleEvent::LoadEventDefault() {
  const krString* path = g_pVirtualTable ? g_pVirtualTable->Lookup(kBindingsFile) : nullptr;
  if (path) {
    krFile file;
    if (file.Open(path->GetText(), "rt")) {
      std::string text;
      char chunk[4096];
      for (u32 got; (got = file.Read(chunk, 1, sizeof(chunk))) > 0;) text.append(chunk, got);
      file.Close();
      ParseBindings(std::move(text), path->GetText());
    } else {
      KR_LOG(krLOG_FAILED, "[genModuleEvent] cannot read %s", path->GetText());
    }
  }
  // Added after the file, so on the four borders without a modifier these replace what the file
  // bound. They also have to precede TakeDefaults to be part of the defaults.
  if (!g_pEngine || !g_pEngine->IsWindowed()) {
    BindAction("CameraMoveForward", genEVT_ONBORDERTOP, genMOD_NONE);
    BindAction("CameraMoveBackward", genEVT_ONBORDERBOTTOM, genMOD_NONE);
    BindAction("CameraMoveLeft", genEVT_ONBORDERLEFT, genMOD_NONE);
    BindAction("CameraMoveRight", genEVT_ONBORDERRIGHT, genMOD_NONE);
  }
  TakeDefaults();
}

void genModuleEvent::RestoreDefaultBindings() {
  m_bindings = m_defaultBindings;
  std::copy(std::begin(m_default), std::end(m_default), std::begin(m_active));
}

void genModuleEvent::ResetEventDefaultAction(const genEventArgs&, void* object) {
  if (!object) return;
  genModuleEvent* events = static_cast<genModuleEvent*>(object);
  events->RestoreDefaultBindings();
  if (events->m_brushReset) events->m_brushReset();
}

// Yields a single modifier and the lookup is exact: with SHIFT held, a binding without modifier
// does not fire, and CONTROL plus SHIFT finds only SHIFT bindings.
u32 genModuleEvent::CurrentModifier() {
  if (Held(VK_SHIFT)) return genMOD_SHIFT;
  if (Held(VK_CONTROL)) return genMOD_CONTROL;
  if (Held(VK_MENU)) return genMOD_ALT;
  return genMOD_NONE;
}

// The modifier is read afresh for each event, so a key pressed alone and released with SHIFT down
// fires KEYDOWN under no modifier but KEYUP under SHIFT.
void genModuleEvent::Call(u32 kind, u32 key, const genEventArgs& args) {
  const u32 code = genEventEvt::Code(kind, key, CurrentModifier());
  if (code >= kCodeCount) return;
  const i16 index = m_active[code];
  if (index < 0 || static_cast<size_t>(index) >= m_callbacks.size()) return;
  const Callback& callback = m_callbacks[static_cast<size_t>(index)];
  if (callback.function) callback.function(args, callback.object);
}

bool genModuleEvent::RunAction(const char* action) {
  const i32 index = FindCallback(action);
  if (index < 0) return false;
  const Callback& callback = m_callbacks[static_cast<size_t>(index)];
  if (callback.function) callback.function(genEventArgs(), callback.object);
  return true;
}

void genModuleEvent::FireEvent(u32 kind, u32 key) {
  genEventArgs args;
  args.kind = kind;
  Call(kind, key, args);
}

void genModuleEvent::FireEventAt(u32 kind, const i32* position) {
  genEventArgs args;
  args.kind = kind;
  args.position = position;
  Call(kind, 0, args);
}

void genModuleEvent::KeyEvent(i32 key, bool pressed) {
  if (key < 0 || key >= static_cast<i32>(kKeyCount)) {
    KR_LOG(krLOG_WARNING, "[genModuleEvent] key code %d is not a key: ignored", key);
    return;
  }
  if (pressed) {
    // A key already down is not counted twice, though KEYDOWN fires again for each press reported.
    // The count lets m_vProcess skip the scan of all 256 keys when nothing is held.
    if (!m_keys[key]) ++m_heldCount;
    m_keys[key] = 1;
    FireEvent(genEVT_KEYDOWN, static_cast<u32>(key));
  } else {
    if (m_keys[key] && m_heldCount > 0) --m_heldCount;
    m_keys[key] = 0;
    FireEvent(genEVT_KEYUP, static_cast<u32>(key));
  }
}

bool genModuleEvent::OverInterface() const { return g_interfaceQuery && g_interfaceQuery(m_hover[0], m_hover[1]); }

// Tests and reports the hover position, which stands still during a drag. After a press at (200,
// 150) and a drag to (260, 150), the release still reports (200, 150), while m_cursor holds the
// end point.
void genModuleEvent::MouseButton(i32 button, bool pressed) {
  if (button < 0 || button > 2) return;
  if (OverInterface()) {
    // A release over the interface fires no event but still clears the button, or the drag would
    // go on with the button up.
    if (!pressed) m_buttons[button] = 0;
    return;
  }
  if (pressed) {
    m_dragStart[0] = m_hover[0];
    m_dragStart[1] = m_hover[1];
  }
  m_buttons[button] = pressed ? 1 : 0;
  FireEventAt(pressed ? kClicDown[button] : kClicUp[button], m_hover);
}

void genModuleEvent::DoubleClick(i32 button) {
  if (OverInterface()) return;
  if (button == kLeft) FireEventAt(genEVT_DOUBLECLICLEFT, m_hover);
  if (button == kRight) FireEventAt(genEVT_DOUBLECLICRIGHT, m_hover);
}

void genModuleEvent::MouseMove(const i32* position) {
  if (!position) return;
  // Showing or hiding the placement preview over the interface follows
  // when placement is built.
  const i32 previousX = m_cursor[0];
  m_cursor[0] = position[0];
  m_cursor[1] = position[1];
  genEventArgs move;
  move.kind = genEVT_MOVE;
  move.position = m_cursor;
  Call(genEVT_MOVE, 0, move);
  u32 drag = genEVT_UNKNOWN;
  // With several buttons held only one drag fires, left before right before middle.
  if (m_buttons[kLeft]) {
    drag = genEVT_DRAGLEFT;
  } else if (m_buttons[kRight]) {
    drag = genEVT_DRAGRIGHT;
  } else if (m_buttons[kMiddle]) {
    drag = position[0] == previousX  ? genEVT_DRAGMIDDLE
           : position[0] < previousX ? genEVT_DRAGMIDDLETOLEFT
                                     : genEVT_DRAGMIDDLETORIGHT;
  }
  // Hover follows the cursor only while no button is held; border events and the interface test
  // therefore use the last position before the drag.
  if (drag == genEVT_UNKNOWN) {
    m_hover[0] = position[0];
    m_hover[1] = position[1];
    return;
  }
  genEventArgs args;
  args.kind = drag;
  args.dragStart = m_dragStart;
  args.position = m_cursor;
  Call(drag, 0, args);
}

void genModuleEvent::Wheel(i32 delta) {
  genEventArgs args;
  args.kind = genEVT_WHEEL;
  args.delta = delta;
  Call(genEVT_WHEEL, 0, args);
  // The direction event follows the general one and carries no delta; a delta of zero counts as
  // backward.
  FireEvent(delta > 0 ? genEVT_WHEELFORWARD : genEVT_WHEELBACKWARD, 0);
}

void genModuleEvent::MouseEntered() { m_bBorderOff = 0; }

void genModuleEvent::MouseLeft() { ResetMouse(); }

// Shuts off border events until MouseEntered. The hover position is parked at (100, 100), clear of
// the 10-pixel left and top borders, so entering does not scroll the view before the first move.
// m_cursor keeps its last value.
void genModuleEvent::ResetMouse() {
  m_bBorderOff = 1;
  std::fill(std::begin(m_buttons), std::end(m_buttons), u8{0});
  m_hover[0] = m_hover[1] = kResetPosition;
  m_dragStart[0] = m_dragStart[1] = kResetPosition;
}

void genModuleEvent::ReleaseAllKeys() { std::fill(std::begin(m_keys), std::end(m_keys), u8{0}); }

void genModuleEvent::m_vProcess() {
  if (m_heldCount > 0) {
    for (u32 key = 0; key < kKeyCount; ++key)
      if (m_keys[key]) FireEvent(genEVT_KEYREPEAT, key);
  }
  // With the mouse outside, the button repeats further down are skipped as well as the borders.
  if (m_bBorderOff) return;
  const i32 x = m_hover[0];
  const i32 y = m_hover[1];
  const i32 b = m_borderWidth;
  // The borders are tested independently, so a corner fires two events. At 1024 by 768 with a
  // border of 10, left is x below 10, top y below 10, right x above 1014, and bottom, with half
  // the width, y above 763.
  if (x < b) FireEvent(genEVT_ONBORDERLEFT, 0);
  if (y < b) FireEvent(genEVT_ONBORDERTOP, 0);
  if (x > m_screenWidth - b) FireEvent(genEVT_ONBORDERRIGHT, 0);
  if (static_cast<f32>(y) > static_cast<f32>(m_screenHeight) - static_cast<f32>(b) * 0.5f)
    FireEvent(genEVT_ONBORDERBOTTOM, 0);
  // Repeats report the moving cursor rather than the frozen hover position.
  if (m_buttons[kLeft]) FireEventAt(genEVT_CLICREPEATLEFT, m_cursor);
  if (m_buttons[kRight]) FireEventAt(genEVT_CLICREPEATRIGHT, m_cursor);
  if (m_buttons[kMiddle]) FireEventAt(genEVT_CLICREPEATMIDDLE, m_cursor);
}
