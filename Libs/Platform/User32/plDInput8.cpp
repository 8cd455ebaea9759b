#include "User32/plDInput8.h"

#include <cstring>

#include "User32/plUser32.h"

const DIDATAFORMAT c_dfDIMouse = {sizeof(DIDATAFORMAT), 16, 2 /* relative axes */, sizeof(DIMOUSESTATE), 7, nullptr};
const DIDATAFORMAT c_dfDIKeyboard = {sizeof(DIDATAFORMAT), 16, 0, 256, 256, nullptr};

const GUID GUID_SysKeyboard = {0x6F1D2B61, 0xD5A0, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const GUID GUID_SysMouse = {0x6F1D2B60, 0xD5A0, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const IID IID_IDirectInput8A = {0xBF798030, 0x483A, 0x4DA2, {0xAA, 0x99, 0x5D, 0x64, 0xED, 0x36, 0x97, 0x00}};

namespace plDInput8 {

namespace {

struct InputState {
  BYTE keys[256] = {};
  LONG dx = 0;
  LONG dy = 0;
  LONG wheel = 0;
  BYTE buttons[4] = {};  // device order: left, right, middle
  HRESULT failCreate = S_OK;
  HRESULT failCreateDevice = S_OK;
};

InputState& State() {
  static InputState state;
  return state;
}

HWND TopLevel(HWND hwnd) {
  while (hwnd && GetParent(hwnd)) hwnd = GetParent(hwnd);
  return hwnd;
}

enum class DeviceKind { Keyboard, Mouse };

class Device final : public plComObject<IDirectInputDevice8A> {
 public:
  explicit Device(DeviceKind kind) : m_kind(kind) {}

  HRESULT SetDataFormat(const DIDATAFORMAT* format) override {
    if (!format) return DIERR_INVALIDPARAM;
    if (m_acquired) return DIERR_ACQUIRED;
    const DIDATAFORMAT& own = m_kind == DeviceKind::Mouse ? c_dfDIMouse : c_dfDIKeyboard;
    if (format->dwDataSize != own.dwDataSize) return DIERR_INVALIDPARAM;
    m_formatSize = format->dwDataSize;
    return DI_OK;
  }

  HRESULT SetCooperativeLevel(HWND hwnd, DWORD flags) override {
    const bool exclusive = (flags & DISCL_EXCLUSIVE) != 0, shared = (flags & DISCL_NONEXCLUSIVE) != 0;
    const bool fore = (flags & DISCL_FOREGROUND) != 0, back = (flags & DISCL_BACKGROUND) != 0;
    if (exclusive == shared || fore == back) return DIERR_INVALIDPARAM;
    if (fore && !IsWindow(hwnd)) return DIERR_INVALIDPARAM;
    if (m_acquired) return DIERR_ACQUIRED;
    m_window = hwnd;
    m_foreground = fore;
    return DI_OK;
  }

  HRESULT Acquire() override {
    if (!m_formatSize) return DIERR_INVALIDPARAM;
    if (!InForeground()) return DIERR_OTHERAPPHASPRIO;
    if (m_acquired) return S_FALSE;
    m_acquired = true;
    m_lost = false;
    // Motion made while the device was not acquired is not reported.
    if (m_kind == DeviceKind::Mouse) ClearMotion();
    return DI_OK;
  }

  HRESULT Unacquire() override {
    if (!m_acquired) return DI_NOEFFECT;
    m_acquired = false;
    return DI_OK;
  }

  HRESULT GetDeviceState(DWORD size, LPVOID data) override {
    if (!data || !m_formatSize || size != m_formatSize) return DIERR_INVALIDPARAM;
    if (m_acquired && !InForeground()) {
      m_acquired = false;
      m_lost = true;
    }
    if (!m_acquired) {
      if (m_lost) {
        m_lost = false;
        return DIERR_INPUTLOST;
      }
      return DIERR_NOTACQUIRED;
    }
    InputState& s = State();
    if (m_kind == DeviceKind::Keyboard) {
      std::memcpy(data, s.keys, sizeof(s.keys));
    } else {
      DIMOUSESTATE state{s.dx, s.dy, s.wheel, {s.buttons[0], s.buttons[1], s.buttons[2], s.buttons[3]}};
      std::memcpy(data, &state, sizeof(state));
      ClearMotion();
    }
    return DI_OK;
  }

 private:
  bool InForeground() const {
    if (!m_foreground) return true;
    return IsWindow(m_window) && TopLevel(GetForegroundWindow()) == TopLevel(m_window);
  }

  static void ClearMotion() {
    InputState& s = State();
    s.dx = s.dy = s.wheel = 0;
  }

  DeviceKind m_kind;
  DWORD m_formatSize = 0;
  HWND m_window = nullptr;
  bool m_foreground = false;
  bool m_acquired = false;
  bool m_lost = false;
};

class DirectInput final : public plComObject<IDirectInput8A> {
 public:
  DirectInput() : plComObject(&IID_IDirectInput8A) {}

  HRESULT CreateDevice(REFGUID device, LPDIRECTINPUTDEVICE8A* out, IUnknown* outer) override {
    if (!out) return DIERR_INVALIDPARAM;
    *out = nullptr;
    if (outer) return DIERR_NOAGGREGATION;
    InputState& s = State();
    if (FAILED(s.failCreateDevice)) {
      const HRESULT result = s.failCreateDevice;
      s.failCreateDevice = S_OK;
      return result;
    }
    if (device == GUID_SysKeyboard) {
      *out = new Device(DeviceKind::Keyboard);
    } else if (device == GUID_SysMouse) {
      *out = new Device(DeviceKind::Mouse);
    } else {
      return DIERR_DEVICENOTREG;
    }
    return DI_OK;
  }
};

}  // namespace

void FeedKey(BYTE scanCode, bool down) { State().keys[scanCode] = down ? 0x80 : 0; }

void FeedMouseMotion(LONG dx, LONG dy) {
  InputState& s = State();
  s.dx += dx;
  s.dy += dy;
}

void FeedMouseButton(int button, bool down) {
  // The window layer counts left, middle, right; the device left, right, middle.
  static const int kDeviceButton[3] = {0, 2, 1};
  if (button < 0 || button > 2) return;
  State().buttons[kDeviceButton[button]] = down ? 0x80 : 0;
}

void FeedMouseWheel(LONG delta) { State().wheel += delta; }

void FailNextCreate(HRESULT result) { State().failCreate = result; }

void FailNextCreateDevice(HRESULT result) { State().failCreateDevice = result; }

void Reset() { State() = InputState(); }

}  // namespace plDInput8

HRESULT DirectInput8Create(HINSTANCE instance, DWORD version, REFIID iid, LPVOID* out, IUnknown* outer) {
  (void)instance;
  if (!out) return DIERR_INVALIDPARAM;
  *out = nullptr;
  if (outer) return DIERR_NOAGGREGATION;
  if (version < DIRECTINPUT_VERSION) return DIERR_OLDDIRECTINPUTVERSION;
  if (version > DIRECTINPUT_VERSION) return DIERR_BETADIRECTINPUTVERSION;
  if (!(iid == IID_IDirectInput8A)) return DIERR_NOINTERFACE;
  plDInput8::InputState& s = plDInput8::State();
  if (FAILED(s.failCreate)) {
    const HRESULT result = s.failCreate;
    s.failCreate = S_OK;
    return result;
  }
  *out = static_cast<IDirectInput8A*>(new plDInput8::DirectInput());
  return DI_OK;
}
