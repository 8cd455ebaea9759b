// Named input actions: subsystems register an action name with a callback,
// "EventDefault.ini" binds each name to an input event (a key event, a mouse
// button, a drag, the wheel, the cursor at a view border) with an optional
// modifier, and the module turns the frame window's raw input into events
// coded with the modifier held at that moment and calls the bound callback.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "Core/krStringBasic.h"
#include "FrameworkBase/wdModuleBase.h"
#include "Input/kiInputDx8.h"

// The event kinds, named as in the bindings file.
enum genEventKind : u32 {
  genEVT_KEYREPEAT,
  genEVT_KEYUP,
  genEVT_KEYDOWN,
  genEVT_CLICUPLEFT,
  genEVT_CLICUPRIGHT,
  genEVT_CLICUPMIDDLE,
  genEVT_CLICDOWNLEFT,
  genEVT_CLICDOWNRIGHT,
  genEVT_CLICDOWNMIDDLE,
  genEVT_DOUBLECLICLEFT,
  genEVT_DOUBLECLICRIGHT,
  genEVT_DRAGLEFT,
  genEVT_DRAGRIGHT,
  genEVT_DRAGMIDDLE,
  genEVT_DRAGMIDDLETOLEFT,
  genEVT_DRAGMIDDLETORIGHT,
  genEVT_CLICREPEATLEFT,
  genEVT_CLICREPEATRIGHT,
  genEVT_CLICREPEATMIDDLE,
  genEVT_MOVE,
  genEVT_WHEEL,
  genEVT_WHEELFORWARD,
  genEVT_WHEELBACKWARD,
  genEVT_ONBORDER,
  genEVT_ONBORDERRIGHT,
  genEVT_ONBORDERLEFT,
  genEVT_ONBORDERTOP,
  genEVT_ONBORDERBOTTOM,
  genEVT_UNKNOWN,  // a name not in the table
};

enum genEventModifier : u32 {
  genMOD_CONTROL = 0,
  genMOD_ALT = 1,
  genMOD_SHIFT = 2,
  genMOD_NONE = 3,
};

// The names of the event kinds and modifiers.
class genEventEvt {
 public:
  static u32 DecodeEventName(const char* word);
  static u32 DecodeModifName(const char* word);
  // The 12-bit code of an event.
  static u32 Code(u32 kind, u32 key, u32 modifier);
};

// What a callback receives besides its object: the event's kind, and by
// kind the position (clicks, repeats, moves), the drag start and new
// position (drags) or the wheel delta.
struct genEventArgs {
  u32 kind = genEVT_UNKNOWN;
  const i32* position = nullptr;
  const i32* dragStart = nullptr;
  i32 delta = 0;
};

typedef void (*genEventCallback)(const genEventArgs& args, void* object);

struct EventBinding {
  krString action;
  u32 kind = 0;
  u8 key = 0;
  u32 modifier = genMOD_NONE;
};

class genModuleEvent : public wdModuleBase {
 public:
  static constexpr i32 kResetPosition = 100;
  static constexpr u32 kCodeCount = 4096;
  static constexpr u32 kKeyCount = 256;
  static constexpr i32 kBorderWidth = 10;
  static constexpr const char* kBindingsFile = "EventDefault.ini";

  // Whether the cursor at (x, y) lies over an element of the play
  // interface while the game is played (a click there is the widget's):
  // filled by the owner of the screens and widgets.
  typedef bool (*InterfaceQuery)(i32 x, i32 y);
  static void SetInterfaceQuery(InterfaceQuery query);

  explicit genModuleEvent(wdControllerBase* controller);
  ~genModuleEvent() override;

  void m_vIgnite(const char* name) override;
  void m_vKill() override;
  // Buttons and keys released, active bindings and code table emptied.
  void m_vReset() override;
  // Key repeats, border events and button repeats.
  void m_vProcess() override;
  bool m_bSerializeSituation(krStreamIO*) override { return false; }
  bool m_bSerializeSituationAlt(krStreamIO*) override { return true; }
  const char* GetName() const override { return "genModuleEvent"; }

  // False (logged) when the action has a callback already.
  bool AddActionCallback(const char* action, genEventCallback callback, void* object);
  bool AddActionCallbackKind2(const char* action, genEventCallback callback, void* object) {
    return AddActionCallback(action, callback, object);
  }
  bool AddActionCallbackKind3(const char* action, genEventCallback callback, void* object) {
    return AddActionCallback(action, callback, object);
  }
  // The callback's index, -1 when no callback has that name.
  i32 FindCallback(const char* action) const;
  // Runs the action's callback with no input event; false when no callback
  // has that name.
  bool RunAction(const char* action);
  void BindKeyAction(const char* action, u8 key, u32 kind, u32 modifier);
  void BindAction(const char* action, u32 kind, u32 modifier);

  // Reads the bindings file through the virtual file table, adds the
  // border bindings unless the engine runs in a window, and keeps the
  // result as the defaults.
  void LoadEventDefault();
  // The bindings of a file's text (path only names it in messages).
  void ParseBindings(std::string text, const char* path);
  void TakeDefaults();
  void RestoreDefaultBindings();
  // The terrain brushes' reset, run by "ResetEventDefault" after the default
  // bindings are back: set by the brush module while it lives.
  void SetBrushReset(std::function<void()> reset) { m_brushReset = std::move(reset); }

  // Raw input from the frame window. Keys outside 0..255 are refused.
  void KeyEvent(i32 key, bool pressed);
  void MouseMove(const i32* position);
  // Button 0 left, 1 middle, 2 right.
  void MouseButton(i32 button, bool pressed);
  void DoubleClick(i32 button);
  void Wheel(i32 delta);
  void MouseEntered();
  void MouseLeft();
  void ReleaseAllKeys();
  void ResetMouse();

  void FireEvent(u32 kind, u32 key);
  void FireEventAt(u32 kind, const i32* position);
  // The modifier held now: SHIFT over CONTROL over ALT, else none.
  static u32 CurrentModifier();

  void GetMousePosition(i32* out) const {
    out[0] = m_cursor[0];
    out[1] = m_cursor[1];
  }
  i32 GetCursorX() const { return m_cursor[0]; }
  i32 GetCursorY() const { return m_cursor[1]; }
  i32 GetHoverX() const { return m_hover[0]; }
  i32 GetHoverY() const { return m_hover[1]; }
  bool IsButtonDown(i32 button) const { return button >= 0 && button < 3 && m_buttons[button] != 0; }
  bool IsKeyDown(i32 key) const { return key >= 0 && key < static_cast<i32>(kKeyCount) && m_keys[key] != 0; }
  i32 GetHeldKeyCount() const { return m_heldCount; }
  bool AreBorderEventsOn() const { return m_bBorderOff == 0; }
  void SetScreenSize(i32 width, i32 height) {
    m_screenWidth = width;
    m_screenHeight = height;
  }
  i16 GetActiveCode(u32 code) const { return code < kCodeCount ? m_active[code] : -1; }
  const std::vector<EventBinding>& GetBindings() const { return m_bindings; }

  // The input object's per-update callback: the live module's cursor
  // becomes the mouse position.
  static void UpdateInput(kiMouseState* mouse, u8* keys, u8* extra);

  // The current cursor position, read directly by the placement display.
  i32 m_cursor[2] = {kResetPosition, kResetPosition};

 private:
  struct Callback {
    krString action;
    genEventCallback function = nullptr;
    void* object = nullptr;
  };
  void AddBinding(const char* action, u32 kind, u8 key, u32 modifier);
  void Call(u32 kind, u32 key, const genEventArgs& args);
  bool OverInterface() const;
  static void ResetEventDefaultAction(const genEventArgs&, void* object);

  std::vector<Callback> m_callbacks;
  std::function<void()> m_brushReset;
  std::vector<EventBinding> m_bindings;
  std::vector<EventBinding> m_defaultBindings;
  i16 m_active[kCodeCount];
  i16 m_default[kCodeCount];
  u8 m_buttons[3] = {};
  i32 m_hover[2] = {kResetPosition, kResetPosition};
  i32 m_dragStart[2] = {kResetPosition, kResetPosition};
  u8 m_bBorderOff = 1;
  i32 m_heldCount = 0;
  u8 m_keys[kKeyCount] = {};
  i32 m_borderWidth = kBorderWidth;
  i32 m_screenWidth = 1024;
  i32 m_screenHeight = 768;
};
