/*
 * Provides DirectInput 8 keyboard and mouse devices whose input is fed by calls from the window
 * layer. The Feed functions go through Press or Move, which stamp one event and hand it to the
 * acquired devices of the matching kind. Key and button bytes are shared in one InputState, while
 * motion totals, the optional buffer and the acquisition belong to each device. A caller must set
 * the data format before Acquire, and can change the format, the cooperative level or the buffer
 * size only while the device is not acquired.
 */
#include "User32/plDInput8.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <vector>

#include "User32/plUser32.h"
#include "Win32/plWin32System.h"

const DIDATAFORMAT c_dfDIMouse = {sizeof(DIDATAFORMAT), 16, 2 /* relative axes */, sizeof(DIMOUSESTATE), 7, nullptr};
const DIDATAFORMAT c_dfDIKeyboard = {sizeof(DIDATAFORMAT), 16, 0, 256, 256, nullptr};

const GUID GUID_SysKeyboard = {0x6F1D2B61, 0xD5A0, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const GUID GUID_SysMouse = {0x6F1D2B60, 0xD5A0, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const GUID DIPROP_BUFFERSIZE = {1, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
const IID IID_IDirectInput8A = {0xBF798030, 0x483A, 0x4DA2, {0xAA, 0x99, 0x5D, 0x64, 0xED, 0x36, 0x97, 0x00}};

namespace plDInput8 {

namespace {

class Device;

struct InputState {
  BYTE keys[256] = {};
  BYTE buttons[4] = {};  // device order: left, right, middle
  DWORD sequence = 0;    // of the last input event
  // One-shot results for creation: a failing code is returned once and then set back to S_OK.
  HRESULT failCreate = S_OK;
  HRESULT failCreateDevice = S_OK;
  std::vector<Device*> devices;  // every live device, fed by the input
};

// Never destroyed: a device released by an object that dies at exit still
// finds the list it leaves.
InputState& State() {
  static InputState* const state = new InputState;
  return *state;
}

HWND TopLevel(HWND hwnd) {
  while (hwnd && GetParent(hwnd)) hwnd = GetParent(hwnd);
  return hwnd;
}

enum class DeviceKind { Keyboard, Mouse };

// One input event as the devices receive it: a sequence number and time
// shared by its objects' changes.
struct Event {
  DWORD sequence;
  DWORD time;
};

// The number goes up even if no device takes the event, so a reader may find gaps in the sequence.
Event NextEvent() { return Event{++State().sequence, GetTickCount()}; }

class Device final : public plComObject<IDirectInputDevice8A> {
 public:
  // The list holds plain pointers and owns nothing; the destructor must take the device out again,
  // or later input would reach a dead object.
  explicit Device(DeviceKind kind) : m_kind(kind) { State().devices.push_back(this); }
  ~Device() override {
    std::vector<Device*>& all = State().devices;
    all.erase(std::remove(all.begin(), all.end(), this), all.end());
  }

  HRESULT SetDataFormat(const DIDATAFORMAT* format) override {
    if (!format) return DIERR_INVALIDPARAM;
    if (m_acquired) return DIERR_ACQUIRED;
    const DIDATAFORMAT& own = m_kind == DeviceKind::Mouse ? c_dfDIMouse : c_dfDIKeyboard;
    // Only the data size is compared; the layout that is written later follows from the device's
    // kind.
    if (format->dwDataSize != own.dwDataSize) return DIERR_INVALIDPARAM;
    m_formatSize = format->dwDataSize;
    return DI_OK;
  }

  HRESULT SetCooperativeLevel(HWND hwnd, DWORD flags) override {
    const bool exclusive = (flags & DISCL_EXCLUSIVE) != 0, shared = (flags & DISCL_NONEXCLUSIVE) != 0;
    const bool fore = (flags & DISCL_FOREGROUND) != 0, back = (flags & DISCL_BACKGROUND) != 0;
    // Exactly one flag of each pair must be set: equal values mean that both or neither were
    // given.
    if (exclusive == shared || fore == back) return DIERR_INVALIDPARAM;
    if (fore && !IsWindow(hwnd)) return DIERR_INVALIDPARAM;
    if (m_acquired) return DIERR_ACQUIRED;
    m_window = hwnd;
    m_foreground = fore;
    return DI_OK;
  }

  HRESULT Acquire() override {
    // A size of 0 means that SetDataFormat has not succeeded yet.
    if (!m_formatSize) return DIERR_INVALIDPARAM;
    if (!InForeground()) return DIERR_OTHERAPPHASPRIO;
    if (m_acquired) return S_FALSE;
    m_acquired = true;
    m_lost = false;
    // Input made while the device was not acquired is not reported.
    ClearPending();
    return DI_OK;
  }

  HRESULT Unacquire() override {
    if (!m_acquired) return DI_NOEFFECT;
    m_acquired = false;
    // After a deliberate release the next read reports "not acquired" and not a loss.
    m_lost = false;
    return DI_OK;
  }

  HRESULT GetDeviceState(DWORD size, LPVOID data) override {
    if (!data || !m_formatSize || size != m_formatSize) return DIERR_INVALIDPARAM;
    if (const HRESULT result = ReadableResult(); FAILED(result)) return result;
    const InputState& s = State();
    if (m_kind == DeviceKind::Keyboard) {
      // The bytes are shared and change without any acquisition, so a key already held when the
      // device was acquired shows as down.
      std::memcpy(data, s.keys, sizeof(s.keys));
    } else {
      DIMOUSESTATE state{m_dx, m_dy, m_dz, {s.buttons[0], s.buttons[1], s.buttons[2], s.buttons[3]}};
      std::memcpy(data, &state, sizeof(state));
      // Motion is relative and a read takes it: a second read without new input gives 0. The
      // buffered entries are kept apart and stay.
      m_dx = m_dy = m_dz = 0;
    }
    return DI_OK;
  }

  HRESULT SetProperty(REFGUID property, LPCDIPROPHEADER header) override {
    if (!header || header->dwHeaderSize != sizeof(DIPROPHEADER)) return DIERR_INVALIDPARAM;
    if (!(property == DIPROP_BUFFERSIZE)) return DIERR_UNSUPPORTED;
    if (header->dwSize != sizeof(DIPROPDWORD) || header->dwHow != DIPH_DEVICE || header->dwObj != 0) {
      return DIERR_INVALIDPARAM;
    }
    if (m_acquired) return DIERR_ACQUIRED;
    m_bufferSize = reinterpret_cast<const DIPROPDWORD*>(header)->dwData;
    // Entries kept under the old size are dropped. A size of 0 turns buffering off.
    m_buffer.clear();
    m_overflow = false;
    return DI_OK;
  }

  HRESULT GetDeviceData(DWORD objectDataSize, LPDIDEVICEOBJECTDATA data, DWORD* count, DWORD flags) override {
    if (!count || objectDataSize != sizeof(DIDEVICEOBJECTDATA) || (flags & ~DIGDD_PEEK) || !m_formatSize) {
      return DIERR_INVALIDPARAM;
    }
    if (!m_bufferSize) return DIERR_NOTBUFFERED;
    if (const HRESULT result = ReadableResult(); FAILED(result)) return result;
    const bool peek = (flags & DIGDD_PEEK) != 0;
    // The count is the room on entry and the number of entries on return: 10 asked with 3 buffered
    // gives 3.
    const size_t taken = std::min<size_t>(*count, m_buffer.size());
    // With null data the entries are only counted, and without DIGDD_PEEK also removed, which
    // empties the buffer unread.
    if (data) std::copy_n(m_buffer.begin(), taken, data);
    *count = static_cast<DWORD>(taken);
    // Read before the reset below, so the overflow is still reported together with the entries
    // that did fit.
    const bool overflow = m_overflow;
    if (!peek) {
      m_buffer.erase(m_buffer.begin(), m_buffer.begin() + static_cast<std::ptrdiff_t>(taken));
      m_overflow = false;
    }
    return overflow ? DI_BUFFEROVERFLOW : DI_OK;
  }

  // Input from the window layer, taken only while acquired.
  bool Takes(DeviceKind kind) const { return m_kind == kind && m_acquired; }

  void AddMotion(LONG dx, LONG dy, LONG dz, Event event) {
    m_dx += dx;
    m_dy += dy;
    m_dz += dz;
    // Each axis that moved gets its own entry. A dx of -1 is stored as 0xFFFFFFFF and reads as -1
    // again when cast to LONG.
    if (dx) Record(DIMOFS_X, static_cast<DWORD>(dx), event);
    if (dy) Record(DIMOFS_Y, static_cast<DWORD>(dy), event);
    if (dz) Record(DIMOFS_Z, static_cast<DWORD>(dz), event);
  }

  void Record(DWORD offset, DWORD value, Event event) {
    if (!m_bufferSize) return;
    // A full buffer keeps its older entries: with size 2 a third change is dropped, and the
    // overflow mark stays until a read without DIGDD_PEEK.
    if (m_buffer.size() >= m_bufferSize) {
      m_overflow = true;
      return;
    }
    m_buffer.push_back(DIDEVICEOBJECTDATA{offset, value, event.time, event.sequence, 0});
  }

  // A foreground device whose window left the foreground is no longer acquired.
  void CheckForeground() {
    if (m_acquired && !InForeground()) {
      m_acquired = false;
      m_lost = true;
    }
  }

  void ClearPending() {
    m_dx = m_dy = m_dz = 0;
    m_buffer.clear();
    m_overflow = false;
  }

 private:
  bool InForeground() const {
    if (!m_foreground) return true;
    // Outermost windows are compared, so a device set to a child window still counts while its
    // top-level window is in front.
    return IsWindow(m_window) && TopLevel(GetForegroundWindow()) == TopLevel(m_window);
  }

  // DI_OK while the device can be read; the loss is told once.
  HRESULT ReadableResult() {
    // Tested at each read as well, so a loss is noticed even before ForegroundChanged is called.
    CheckForeground();
    if (m_acquired) return DI_OK;
    if (m_lost) {
      m_lost = false;
      return DIERR_INPUTLOST;
    }
    return DIERR_NOTACQUIRED;
  }

  DeviceKind m_kind;
  DWORD m_formatSize = 0;
  HWND m_window = nullptr;
  bool m_foreground = false;
  bool m_acquired = false;
  bool m_lost = false;
  LONG m_dx = 0;  // motion not read yet
  LONG m_dy = 0;
  LONG m_dz = 0;
  DWORD m_bufferSize = 0;
  std::deque<DIDEVICEOBJECTDATA> m_buffer;
  bool m_overflow = false;
};

class DirectInput final : public plComObject<IDirectInput8A> {
 public:
  DirectInput() : plComObject(&IID_IDirectInput8A) {}

  HRESULT CreateDevice(REFGUID device, LPDIRECTINPUTDEVICE8A* out, IUnknown* outer) override {
    if (!out) return DIERR_INVALIDPARAM;
    *out = nullptr;
    if (outer) return DIERR_NOAGGREGATION;
    InputState& s = State();
    // Tested before the device GUID, so a request for an unknown device also uses up the prepared
    // failure.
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

// A button or key byte changes: the devices of that kind record it.
void Press(BYTE& state, DeviceKind kind, DWORD offset, bool down) {
  if (((state & 0x80) != 0) == down) return;  // repeats change nothing
  // Stored whether or not a device takes the event, as later state reads depend on it.
  state = down ? 0x80 : 0;
  const Event event = NextEvent();
  for (Device* d : State().devices) {
    if (d->Takes(kind)) d->Record(offset, state, event);
  }
}

void Move(LONG dx, LONG dy, LONG dz) {
  if (!dx && !dy && !dz) return;
  const Event event = NextEvent();
  for (Device* d : State().devices) {
    if (d->Takes(DeviceKind::Mouse)) d->AddMotion(dx, dy, dz, event);
  }
}

}  // namespace

void FeedKey(BYTE scanCode, bool down) { Press(State().keys[scanCode], DeviceKind::Keyboard, scanCode, down); }

void FeedMouseMotion(LONG dx, LONG dy) { Move(dx, dy, 0); }

void FeedMouseButton(int button, bool down) {
  // The window layer counts left, middle, right; the device left, right, middle.
  static const int kDeviceButton[3] = {0, 2, 1};
  // Other buttons are ignored. Middle is 1 here and maps to index 2, so it is reported at
  // DIMOFS_BUTTON0 + 2.
  if (button < 0 || button > 2) return;
  const int index = kDeviceButton[button];
  Press(State().buttons[index], DeviceKind::Mouse, DIMOFS_BUTTON0 + static_cast<DWORD>(index), down);
}

void FeedMouseWheel(LONG delta) { Move(0, 0, delta); }

void FailNextCreate(HRESULT result) { State().failCreate = result; }

void FailNextCreateDevice(HRESULT result) { State().failCreateDevice = result; }

void Reset() {
  InputState& s = State();
  // The list is carried around the reset, because live devices left out of it would get no more
  // input. They keep their format, window and acquisition and lose only pending input.
  std::vector<Device*> devices = std::move(s.devices);
  s = InputState();
  s.devices = std::move(devices);
  for (Device* d : s.devices) d->ClearPending();
}

void ForegroundChanged() {
  for (Device* d : State().devices) d->CheckForeground();
}

}  // namespace plDInput8

HRESULT DirectInput8Create(HINSTANCE instance, DWORD version, REFIID iid, LPVOID* out, IUnknown* outer) {
  (void)instance;
  if (!out) return DIERR_INVALIDPARAM;
  *out = nullptr;
  if (outer) return DIERR_NOAGGREGATION;
  // The version must match exactly: a lower one is reported as old, a higher one as beta.
  if (version < DIRECTINPUT_VERSION) return DIERR_OLDDIRECTINPUTVERSION;
  if (version > DIRECTINPUT_VERSION) return DIERR_BETADIRECTINPUTVERSION;
  if (!(iid == IID_IDirectInput8A)) return DIERR_NOINTERFACE;
  plDInput8::InputState& s = plDInput8::State();
  // Reached only with valid arguments, so a refused call leaves the prepared failure for the next
  // one.
  if (FAILED(s.failCreate)) {
    const HRESULT result = s.failCreate;
    s.failCreate = S_OK;
    return result;
  }
  *out = static_cast<IDirectInput8A*>(new plDInput8::DirectInput());
  return DI_OK;
}
