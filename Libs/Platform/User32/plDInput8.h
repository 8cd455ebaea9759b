// DirectInput 8 slice: the system keyboard and mouse as devices read in
// immediate mode (GetDeviceState) or buffered mode (DIPROP_BUFFERSIZE, then
// GetDeviceData). Their state comes from the window layer's input: every
// injected key, mouse move, button and wheel turn (and the real window's
// events) feeds them. A device on the foreground level loses its acquisition
// as soon as its window stops being the foreground window: its next read
// answers DIERR_INPUTLOST, later ones DIERR_NOTACQUIRED, and Acquire answers
// DIERR_OTHERAPPHASPRIO until the window is in the foreground again.
//
// One UI thread, as in the program: none of these functions lock.
#pragma once

#include "User32/plUser32Types.h"
#include "Win32/plCom.h"

constexpr DWORD DIRECTINPUT_VERSION = 0x0800;

constexpr HRESULT DI_OK = S_OK;
constexpr HRESULT DI_NOEFFECT = S_FALSE;
constexpr HRESULT DI_BUFFEROVERFLOW = S_FALSE;
constexpr HRESULT DIERR_OLDDIRECTINPUTVERSION = static_cast<HRESULT>(0x8007047E);
constexpr HRESULT DIERR_BETADIRECTINPUTVERSION = static_cast<HRESULT>(0x80070481);
constexpr HRESULT DIERR_BADDRIVERVER = static_cast<HRESULT>(0x80070077);
constexpr HRESULT DIERR_DEVICENOTREG = static_cast<HRESULT>(0x80040154);
constexpr HRESULT DIERR_NOTFOUND = static_cast<HRESULT>(0x80070002);
constexpr HRESULT DIERR_INVALIDPARAM = E_INVALIDARG;
constexpr HRESULT DIERR_NOINTERFACE = E_NOINTERFACE;
constexpr HRESULT DIERR_GENERIC = E_FAIL;
constexpr HRESULT DIERR_OUTOFMEMORY = E_OUTOFMEMORY;
constexpr HRESULT DIERR_UNSUPPORTED = E_NOTIMPL;
constexpr HRESULT DIERR_NOTINITIALIZED = static_cast<HRESULT>(0x80070015);
constexpr HRESULT DIERR_ALREADYINITIALIZED = static_cast<HRESULT>(0x800704DF);
constexpr HRESULT DIERR_NOAGGREGATION = CLASS_E_NOAGGREGATION;
constexpr HRESULT DIERR_OTHERAPPHASPRIO = static_cast<HRESULT>(0x80070005);
constexpr HRESULT DIERR_INPUTLOST = static_cast<HRESULT>(0x8007001E);
constexpr HRESULT DIERR_ACQUIRED = static_cast<HRESULT>(0x800700AA);
constexpr HRESULT DIERR_NOTACQUIRED = static_cast<HRESULT>(0x8007000C);
constexpr HRESULT DIERR_INSUFFICIENTPRIVS = static_cast<HRESULT>(0x80040200);
constexpr HRESULT DIERR_DEVICEFULL = static_cast<HRESULT>(0x80040201);
constexpr HRESULT DIERR_MOREDATA = static_cast<HRESULT>(0x80040202);
constexpr HRESULT DIERR_NOTDOWNLOADED = static_cast<HRESULT>(0x80040203);
constexpr HRESULT DIERR_HASEFFECTS = static_cast<HRESULT>(0x80040204);
constexpr HRESULT DIERR_NOTEXCLUSIVEACQUIRED = static_cast<HRESULT>(0x80040205);
constexpr HRESULT DIERR_INCOMPLETEEFFECT = static_cast<HRESULT>(0x80040206);
constexpr HRESULT DIERR_NOTBUFFERED = static_cast<HRESULT>(0x80040207);
constexpr HRESULT DIERR_EFFECTPLAYING = static_cast<HRESULT>(0x80040208);
constexpr HRESULT DIERR_UNPLUGGED = static_cast<HRESULT>(0x80040209);
constexpr HRESULT DIERR_REPORTFULL = static_cast<HRESULT>(0x8004020A);
constexpr HRESULT DIERR_MAPFILEFAIL = static_cast<HRESULT>(0x8004020B);

// Cooperative levels.
constexpr DWORD DISCL_EXCLUSIVE = 0x01;
constexpr DWORD DISCL_NONEXCLUSIVE = 0x02;
constexpr DWORD DISCL_FOREGROUND = 0x04;
constexpr DWORD DISCL_BACKGROUND = 0x08;
constexpr DWORD DISCL_NOWINKEY = 0x10;

// A data format: the size of the state a read fills.
struct DIDATAFORMAT {
  DWORD dwSize;
  DWORD dwObjSize;
  DWORD dwFlags;
  DWORD dwDataSize;
  DWORD dwNumObjs;
  const void* rgodf;
};
// The standard formats: relative axes x, y, wheel and four buttons in 16
// bytes; 256 key bytes indexed by scan code.
extern const DIDATAFORMAT c_dfDIMouse;
extern const DIDATAFORMAT c_dfDIKeyboard;

struct DIMOUSESTATE {
  LONG lX;
  LONG lY;
  LONG lZ;
  BYTE rgbButtons[4];  // 0 left, 1 right, 2 middle; top bit set while held
};

// Offsets of the mouse's objects in its state, the dwOfs of its buffered data.
constexpr DWORD DIMOFS_X = 0;
constexpr DWORD DIMOFS_Y = 4;
constexpr DWORD DIMOFS_Z = 8;
constexpr DWORD DIMOFS_BUTTON0 = 12;
constexpr DWORD DIMOFS_BUTTON1 = 13;
constexpr DWORD DIMOFS_BUTTON2 = 14;
constexpr DWORD DIMOFS_BUTTON3 = 15;

// Device properties: a header, then the value.
struct DIPROPHEADER {
  DWORD dwSize;        // of the whole property record
  DWORD dwHeaderSize;  // sizeof(DIPROPHEADER)
  DWORD dwObj;
  DWORD dwHow;
};
typedef const DIPROPHEADER* LPCDIPROPHEADER;
struct DIPROPDWORD {
  DIPROPHEADER diph;
  DWORD dwData;
};
constexpr DWORD DIPH_DEVICE = 0;
constexpr DWORD DIPH_BYOFFSET = 1;
constexpr DWORD DIPH_BYID = 2;
// The number of events a device keeps for GetDeviceData (0: not buffered).
extern const GUID DIPROP_BUFFERSIZE;

// One buffered event. dwOfs: the scan code for the keyboard, a DIMOFS_ value
// for the mouse; dwData: 0x80 pressed, 0 released, or the axis movement;
// events of one input share their sequence number, which grows across devices.
struct DIDEVICEOBJECTDATA {
  DWORD dwOfs;
  DWORD dwData;
  DWORD dwTimeStamp;  // milliseconds, GetTickCount's clock
  DWORD dwSequence;
  UINT_PTR uAppData;
};
typedef DIDEVICEOBJECTDATA* LPDIDEVICEOBJECTDATA;
constexpr DWORD INFINITE = 0xFFFFFFFF;
// GetDeviceData leaves the events it answers in the buffer.
constexpr DWORD DIGDD_PEEK = 0x00000001;

extern const GUID GUID_SysKeyboard;
extern const GUID GUID_SysMouse;
extern const IID IID_IDirectInput8A;

struct IDirectInputDevice8A : IUnknown {
  virtual HRESULT SetDataFormat(const DIDATAFORMAT* format) = 0;
  virtual HRESULT SetCooperativeLevel(HWND hwnd, DWORD flags) = 0;
  virtual HRESULT Acquire() = 0;
  virtual HRESULT Unacquire() = 0;
  // size must be the data format's size.
  virtual HRESULT GetDeviceState(DWORD size, LPVOID data) = 0;
  // Only DIPROP_BUFFERSIZE (a DIPROPDWORD for the device), before Acquire.
  virtual HRESULT SetProperty(REFGUID property, LPCDIPROPHEADER header) = 0;
  // Up to *count events, oldest first, into data (null: only removed, or
  // counted with DIGDD_PEEK); *count becomes the number taken. A count of
  // INFINITE with null data empties the buffer. DI_BUFFEROVERFLOW once after
  // events were lost because the buffer was full (the newest are dropped).
  virtual HRESULT GetDeviceData(DWORD objectDataSize, LPDIDEVICEOBJECTDATA data, DWORD* count, DWORD flags) = 0;
};
typedef IDirectInputDevice8A* LPDIRECTINPUTDEVICE8A;

struct IDirectInput8A : IUnknown {
  virtual HRESULT CreateDevice(REFGUID device, LPDIRECTINPUTDEVICE8A* out, IUnknown* outer) = 0;
};
typedef IDirectInput8A* LPDIRECTINPUT8A;

HRESULT DirectInput8Create(HINSTANCE instance, DWORD version, REFIID iid, LPVOID* out, IUnknown* outer);

namespace plDInput8 {

// Input from the window layer. scanCode is the DirectInput key code (the
// set-1 scan code, with 0x80 for the extended keys). button: 0 left,
// 1 middle, 2 right (the window layer's order).
void FeedKey(BYTE scanCode, bool down);
void FeedMouseMotion(LONG dx, LONG dy);
void FeedMouseButton(int button, bool down);
void FeedMouseWheel(LONG delta);

// Tests: the next DirectInput8Create or CreateDevice answers this failure once.
void FailNextCreate(HRESULT result);
void FailNextCreateDevice(HRESULT result);
// Forgets the keys held, the motion and events not read and the failures asked for.
void Reset();

// The window layer's foreground window changed: devices on the foreground
// level of another window lose their acquisition.
void ForegroundChanged();

}  // namespace plDInput8
