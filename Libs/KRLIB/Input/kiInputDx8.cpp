/*
 * Polls the mouse and keyboard through DirectInput 8 and turns the changes between two polls into
 * callbacks. The device interfaces and the published state pointers are process-wide, while the
 * buffers they point at belong to the kiInputDx8 object. Each RunUpdate fills one of two buffers,
 * publishes both as current and previous, swaps their roles and then calls out. Create has to come
 * before Update, which does nothing without the registered object.
 */
#include "Input/kiInputDx8.h"

#include <cstring>

#include "Core/krGlobals.h"
#include "Core/krMem.h"
#include "Input/kiError.h"
#include "Overlay/koWin32Manager.h"
#include "User32/plDInput8.h"

namespace {

// The process-wide DirectInput objects and state pointers.
struct InputGlobals {
  kiInputDx8* input = nullptr;
  IDirectInput8A* directInput = nullptr;
  IDirectInputDevice8A* mouse = nullptr;
  IDirectInputDevice8A* keyboard = nullptr;
  const kiMouseState* mouseState = nullptr;
  const kiMouseState* previousMouseState = nullptr;
  const u8* keys = nullptr;
  const u8* previousKeys = nullptr;
  const u8* extra = nullptr;
  const u8* previousExtra = nullptr;
};

// The function-local static is built on the first call, so it is ready even for code that runs
// during static initialisation.
InputGlobals& Globals() {
  static InputGlobals globals;
  return globals;
}

// Takes the pointer by reference and clears it, so a second call for the same device does nothing.
void ReleaseDevice(IDirectInputDevice8A*& device) {
  if (!device) return;
  device->Unacquire();
  device->Release();
  device = nullptr;
}

u8 TopBit(BYTE value) { return static_cast<u8>((value & 0x80) ? 1 : 0); }

}  // namespace

// A failed interface or device only leaves its flag at 0. The object still exists then, and the
// update at the end publishes its zeroed buffers.
kiInputDx8::kiInputDx8(bool mouse, bool keyboard, bool extra) {
  (void)extra;
  InputGlobals& g = Globals();
  void* object = nullptr;
  const HRESULT hr = DirectInput8Create(nullptr, DIRECTINPUT_VERSION, IID_IDirectInput8A, &object, nullptr);
  if (FAILED(hr)) {
    ksError::Error(hr, "kiInputDx8::kiInputDx8 () : DirectInput8Create ()");
  } else {
    g.directInput = static_cast<IDirectInput8A*>(object);
    if (mouse) m_bMouse = InitMouse() ? 1 : 0;
    if (keyboard) m_bKeyboard = InitKeyboard() ? 1 : 0;
  }
  // The first update fills the state pointers.
  RunUpdate();
}

kiInputDx8::~kiInputDx8() {
  Release();
  InputGlobals& g = Globals();
  // The published pointers lead into this object's buffers and would dangle after it, so they are
  // all reset together with the instance pointer.
  if (g.input == this) g = InputGlobals();
}

kiInputDx8* kiInputDx8::Create(bool mouse, bool keyboard, bool extra) {
  InputGlobals& g = Globals();
  // The first call decides which devices are opened; the arguments of later calls are ignored.
  if (g.input) return g.input;
  kiInputDx8* input = KR_NEW(krMEMCAT_INPUT, kiInputDx8, mouse, keyboard, extra);
  if (!input) return nullptr;
  // Set only after the constructor has returned, so GetInstance still answers null during the
  // first update.
  Globals().input = input;
  if (krGlobals* globals = krGlobals::Instance()) globals->AddSingleton(input);
  return input;
}

kiInputDx8* kiInputDx8::GetInstance() { return Globals().input; }

bool kiInputDx8::InitMouse() {
  InputGlobals& g = Globals();
  if (!g.directInput) return false;
  // Drops a device from an earlier call, since CreateDevice overwrites the pointer.
  ReleaseDevice(g.mouse);
  HRESULT hr = g.directInput->CreateDevice(GUID_SysMouse, &g.mouse, nullptr);
  if (FAILED(hr)) {
    ksError::Error(hr, "kiInputDx8::InitMouse () : g_pDI->CreateDevice ()");
    g.mouse = nullptr;
    return false;
  }
  hr = g.mouse->SetDataFormat(&c_dfDIMouse);
  if (FAILED(hr)) {
    ksError::Error(hr, "kiInputDx8::InitMouse () : g_pMouseDx8->SetDataFormat ()");
    return false;
  }
  // Foreground access means DirectInput takes the device away whenever the main window loses the
  // foreground; the read methods therefore have to reacquire it.
  if (FAILED(g.mouse->SetCooperativeLevel(g_hMainWnd, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND))) return false;
  // The result does not matter here: if the window is not in front yet, ReadMouse acquires the
  // device on a later update.
  g.mouse->Acquire();
  return true;
}

bool kiInputDx8::InitKeyboard() {
  InputGlobals& g = Globals();
  if (!g.directInput) return false;
  ReleaseDevice(g.keyboard);
  HRESULT hr = g.directInput->CreateDevice(GUID_SysKeyboard, &g.keyboard, nullptr);
  if (FAILED(hr)) {
    ksError::Error(hr, "kiInputDx8::InitKeyboard () : g_pDI->CreateDevice ()");
    g.keyboard = nullptr;
    return false;
  }
  hr = g.keyboard->SetDataFormat(&c_dfDIKeyboard);
  if (SUCCEEDED(hr))
    hr = g.keyboard->SetCooperativeLevel(g_hMainWnd, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND | DISCL_NOWINKEY);
  if (FAILED(hr)) {
    ksError::Error(hr, "kiInputDx8::InitKeyboard () : g_pKeyboardDx8->SetDataFormat ()");
    return false;
  }
  g.keyboard->Acquire();
  return true;
}

void kiInputDx8::Update() {
  if (kiInputDx8* input = Globals().input) input->RunUpdate();
}

// DirectInput reports relative movement, so the new position is built on the other buffer, which
// holds the previous update's position.
void kiInputDx8::ReadMouse(kiMouseState& state, const kiMouseState& other) {
  IDirectInputDevice8A* device = Globals().mouse;
  DIMOUSESTATE raw{};
  // Without a device the call takes the failure path below but skips the reacquiring.
  HRESULT hr = device ? device->GetDeviceState(sizeof(raw), &raw) : DIERR_NOTINITIALIZED;
  if (FAILED(hr) && device) {
    HRESULT acquired;
    // Repeats only while the answer is DIERR_INPUTLOST. Another failure, such as a different
    // application holding priority, ends the loop and leaves hr failed.
    do {
      acquired = device->Acquire();
    } while (acquired == DIERR_INPUTLOST);
    if (SUCCEEDED(acquired)) hr = device->GetDeviceState(sizeof(raw), &raw);
  }
  if (FAILED(hr)) {
    // No reading: the mouse stays where it was, without movement, so the
    // older buffer's values never come back as a move.
    state = other;
    state.wheel = 0;
    return;
  }
  // The scaled movement is truncated to a whole number before it is added: 7 counts at sensitivity
  // 1.5 give 10.5, so x goes from 100 to 110.
  state.x = static_cast<i32>(static_cast<f32>(raw.lX) * m_mouseSensitivity) + other.x;
  state.y = static_cast<i32>(static_cast<f32>(raw.lY) * m_mouseSensitivity) + other.y;
  state.wheel = raw.lZ;
  // Clamping the stored position, not just the reported one, lets a move back to the right or down
  // count at once. There is no upper limit here.
  if (state.x < 0) state.x = 0;
  if (state.y < 0) state.y = 0;
  state.buttons[0] = TopBit(raw.rgbButtons[0]);
  // DirectInput orders the buttons left, right, middle; the state keeps left, middle, right, so
  // the last two change places.
  state.buttons[1] = TopBit(raw.rgbButtons[2]);
  state.buttons[2] = TopBit(raw.rgbButtons[1]);
}

// When no reading can be had all keys become 0, so RaiseEvents reports keys that were held as
// released.
void kiInputDx8::ReadKeyboard(u8* keys) {
  IDirectInputDevice8A* device = Globals().keyboard;
  std::memset(keys, 0, kiKEY_COUNT);
  if (!device) return;
  if (FAILED(device->GetDeviceState(kiKEY_COUNT, keys))) {
    std::memset(keys, 0, kiKEY_COUNT);
    // Reacquires just once, unlike the mouse. The buffer is cleared again on failure because a
    // failed read may have left something in it.
    if (device->Acquire() == DIERR_INPUTLOST || FAILED(device->GetDeviceState(kiKEY_COUNT, keys))) {
      std::memset(keys, 0, kiKEY_COUNT);
      return;
    }
  }
  // DirectInput marks a pressed key with 0x80; reducing this to 0 or 1 lets RaiseEvents compare
  // states directly.
  for (u32 i = 0; i < kiKEY_COUNT; ++i) keys[i] = TopBit(keys[i]);
}

void kiInputDx8::RunUpdate() {
  // m_next is 0 or 1, so 1 - m_next is the buffer filled by the previous update.
  const u32 i = m_next, other = 1 - m_next;
  if (m_bMouse) ReadMouse(m_mouse[i], m_mouse[other]);
  if (m_bKeyboard) ReadKeyboard(m_keys[i]);

  InputGlobals& g = Globals();
  // Published before any callback runs, so a callback that asks for the current state gets the new
  // one.
  g.mouseState = &m_mouse[i];
  g.previousMouseState = &m_mouse[other];
  g.keys = m_keys[i];
  g.previousKeys = m_keys[other];
  g.extra = m_extra[i];
  g.previousExtra = m_extra[other];
  // Must precede RaiseEvents, which finds the buffer just filled as 1 - m_next.
  m_next = other;

  // The callback receives writable buffers: what it changes here shows in the events below and in
  // the next update's comparison.
  if (m_pUpdateCallback) m_pUpdateCallback(&m_mouse[i], m_keys[i], m_extra[i]);
  RaiseEvents();
}

void kiInputDx8::RaiseEvents() const {
  const u32 cur = 1 - m_next, prev = m_next;
  const kiMouseState& now = m_mouse[cur];
  const kiMouseState& before = m_mouse[prev];
  const kiInputCallbacks& c = m_callbacks;
  if ((now.x != before.x || now.y != before.y) && c.m_pMouseMove)
    c.m_pMouseMove(now.x, now.y, now.x - before.x, now.y - before.y, 0);
  // The wheel event carries the wheel movement of this update.
  if (now.wheel != before.wheel && c.m_pMouseMove) c.m_pMouseMove(0, 0, 0, 0, now.wheel);
  // Same order as kiMouseState::buttons, so one index serves the state and both tables.
  const kiButtonCallback downs[3] = {c.m_pLeftDown, c.m_pMiddleDown, c.m_pRightDown};
  const kiButtonCallback ups[3] = {c.m_pLeftUp, c.m_pMiddleUp, c.m_pRightUp};
  for (u32 b = 0; b < 3; ++b) {
    // Only a change between two updates raises an event; a held button is silent, and a press and
    // release between two polls goes unnoticed.
    if (now.buttons[b] == before.buttons[b]) continue;
    const kiButtonCallback call = now.buttons[b] ? downs[b] : ups[b];
    if (call) call(now.x, now.y);
  }
  for (u32 k = 0; k < kiKEY_COUNT; ++k) {
    if (m_keys[cur][k] == m_keys[prev][k]) continue;
    const kiKeyCallback call = m_keys[cur][k] ? c.m_pKeyDown : c.m_pKeyUp;
    if (call) call(k);
  }
}

// The devices go before the interface that created them. The other state pointers stay valid, as
// the buffers live as long as the object.
void kiInputDx8::Release() {
  InputGlobals& g = Globals();
  ReleaseDevice(g.keyboard);
  ReleaseDevice(g.mouse);
  g.mouseState = nullptr;
  if (g.directInput) {
    g.directInput->Release();
    g.directInput = nullptr;
  }
  m_bMouse = 0;
  m_bKeyboard = 0;
}

void kiInputDx8::ReleaseDevices() {
  if (kiInputDx8* input = Globals().input) input->Release();
}

const kiMouseState* kiInputDx8::GetMouseState() { return Globals().mouseState; }
const kiMouseState* kiInputDx8::GetPreviousMouseState() { return Globals().previousMouseState; }
const u8* kiInputDx8::GetKeys() { return Globals().keys; }
const u8* kiInputDx8::GetPreviousKeys() { return Globals().previousKeys; }
const u8* kiInputDx8::GetExtraState() { return Globals().extra; }
const u8* kiInputDx8::GetPreviousExtraState() { return Globals().previousExtra; }
