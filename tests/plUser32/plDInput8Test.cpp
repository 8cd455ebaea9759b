/*
 * Checks DirectInput keyboard and mouse devices by feeding them input through plDInput8 and
 * reading it back. The fixture opens a foreground window and creates the input object; Make then
 * sets up a device on them and acquires it. Fed input reaches a device by two routes, a queue of
 * events read with GetDeviceData and a current state read with GetDeviceState, and the tests
 * compare both. Sequence numbers run across devices, while queues and mouse motion are kept per
 * device. The window system and its activation are global state, so the fixture resets them before
 * and after a test.
 */
#include <gtest/gtest.h>

#include <vector>

#include "User32/plDInput8.h"
#include "User32/plUser32.h"
#include "Win32/plWin32System.h"

namespace {

// Holds just the parts of an event that are the same on every run, so that whole lists can be
// compared. Sequence numbers and times are checked separately.
struct Entry {
  DWORD offset;
  DWORD data;
  bool operator==(const Entry&) const = default;
};

// A visible main window in the foreground and devices made on it.
class plDInput8Test : public ::testing::Test {
 protected:
  // The window must be visible and in the foreground, because Make acquires devices at the
  // foreground level by default and a foreground device can't be acquired otherwise.
  void SetUp() override {
    plUser32::Reset();
    main_ = CreateWindowExA(0, WC_STATICA, "main", WS_POPUP | WS_VISIBLE, 0, 0, 640, 480, nullptr, nullptr,
                            reinterpret_cast<HINSTANCE>(0x400000), nullptr);
    ASSERT_EQ(DirectInput8Create(nullptr, DIRECTINPUT_VERSION, IID_IDirectInput8A, reinterpret_cast<LPVOID*>(&input_),
                                 nullptr),
              DI_OK);
  }
  // Devices are released before the input object that created them, and the window state is reset
  // last.
  void TearDown() override {
    for (IDirectInputDevice8A* d : devices_) d->Release();
    input_->Release();
    plUser32::Reset();
  }
  // A well-formed request for the whole device: dwSize covers the full record, dwHeaderSize just
  // its header, and dwObj stays 0. WrongCallsAreRefused spoils these fields one at a time.
  static DIPROPDWORD BufferSize(DWORD size) {
    DIPROPDWORD p{};
    p.diph.dwSize = sizeof(DIPROPDWORD);
    p.diph.dwHeaderSize = sizeof(DIPROPHEADER);
    p.diph.dwHow = DIPH_DEVICE;
    p.dwData = size;
    return p;
  }
  // An acquired device; buffered when bufferSize is not 0.
  IDirectInputDevice8A* Make(const GUID& kind, DWORD bufferSize, DWORD level = DISCL_NONEXCLUSIVE | DISCL_FOREGROUND) {
    IDirectInputDevice8A* d = nullptr;
    EXPECT_EQ(input_->CreateDevice(kind, &d, nullptr), DI_OK);
    // The fixture keeps the reference and releases it in TearDown, so tests must not release the
    // device themselves.
    devices_.push_back(d);
    EXPECT_EQ(d->SetDataFormat(kind == GUID_SysMouse ? &c_dfDIMouse : &c_dfDIKeyboard), DI_OK);
    EXPECT_EQ(d->SetCooperativeLevel(main_, level), DI_OK);
    // The buffer size has to be set before Acquire; an acquired device answers DIERR_ACQUIRED.
    // Without this step GetDeviceData answers DIERR_NOTBUFFERED.
    if (bufferSize) {
      const DIPROPDWORD p = BufferSize(bufferSize);
      EXPECT_EQ(d->SetProperty(DIPROP_BUFFERSIZE, &p.diph), DI_OK);
    }
    EXPECT_EQ(d->Acquire(), DI_OK);
    return d;
  }
  // Takes up to max events; result receives GetDeviceData's answer.
  static std::vector<DIDEVICEOBJECTDATA> Take(IDirectInputDevice8A* d, DWORD max, HRESULT* result, DWORD flags = 0) {
    std::vector<DIDEVICEOBJECTDATA> data(max);
    // On entry the count is the room in the array, on return the number of events delivered.
    DWORD count = max;
    *result = d->GetDeviceData(sizeof(DIDEVICEOBJECTDATA), data.data(), &count, flags);
    // DI_BUFFEROVERFLOW is a success code, so events that come with it are kept. After a failure
    // the count means nothing and the result is empty.
    data.resize(SUCCEEDED(*result) ? count : 0);
    return data;
  }
  static std::vector<Entry> Entries(const std::vector<DIDEVICEOBJECTDATA>& data) {
    std::vector<Entry> r;
    for (const DIDEVICEOBJECTDATA& e : data) r.push_back({e.dwOfs, e.dwData});
    return r;
  }

  HWND main_ = nullptr;
  IDirectInput8A* input_ = nullptr;
  std::vector<IDirectInputDevice8A*> devices_;
};

TEST_F(plDInput8Test, TheKeyboardBuffersChangesInOrderWithSequenceAndTime) {
  IDirectInputDevice8A* keyboard = Make(GUID_SysKeyboard, 16);
  // The ticks read before and after feeding bracket the time stamps checked below.
  const DWORD before = GetTickCount();
  plDInput8::FeedKey(0x1E, true);
  plDInput8::FeedKey(0x1E, true);  // a repeat changes nothing
  plDInput8::FeedKey(0xCD, true);
  plDInput8::FeedKey(0x1E, false);
  const DWORD after = GetTickCount();

  HRESULT result;
  // A peek answers without taking.
  std::vector<DIDEVICEOBJECTDATA> peeked = Take(keyboard, 2, &result, DIGDD_PEEK);
  EXPECT_EQ(result, DI_OK);
  // Three events are waiting but the peek asked for two, and gets the oldest two. A press is
  // reported as 0x80 and a release as 0.
  EXPECT_EQ(Entries(peeked), (std::vector<Entry>{{0x1E, 0x80}, {0xCD, 0x80}}));
  // All three events are still there, which shows that the peek removed none.
  std::vector<DIDEVICEOBJECTDATA> data = Take(keyboard, 16, &result);
  EXPECT_EQ(result, DI_OK);
  ASSERT_EQ(Entries(data), (std::vector<Entry>{{0x1E, 0x80}, {0xCD, 0x80}, {0x1E, 0}}));
  EXPECT_LT(data[0].dwSequence, data[1].dwSequence);
  EXPECT_LT(data[1].dwSequence, data[2].dwSequence);
  for (const DIDEVICEOBJECTDATA& e : data) {
    EXPECT_GE(e.dwTimeStamp, before);
    EXPECT_LE(e.dwTimeStamp, after);
  }
  // An empty buffer is not an error: the answer is DI_OK with no events.
  EXPECT_TRUE(Take(keyboard, 16, &result).empty());
  EXPECT_EQ(result, DI_OK);

  // The immediate state is read beside the buffer.
  BYTE keys[256];
  ASSERT_EQ(keyboard->GetDeviceState(sizeof(keys), keys), DI_OK);
  // This key was never released and still reads as down after its event was taken; 0x1E went down
  // and up again, so it reads 0.
  EXPECT_EQ(keys[0xCD], 0x80);
  EXPECT_EQ(keys[0x1E], 0);

  // Null data: the events are removed (or only counted when peeking); INFINITE empties the buffer.
  for (BYTE code : {0x10, 0x11, 0x12}) plDInput8::FeedKey(code, true);
  DWORD count = INFINITE;
  EXPECT_EQ(keyboard->GetDeviceData(sizeof(DIDEVICEOBJECTDATA), nullptr, &count, DIGDD_PEEK), DI_OK);
  EXPECT_EQ(count, 3u);
  // Removing one event takes the oldest, 0x10, so the peek below finds 0x11 at the front.
  count = 1;
  EXPECT_EQ(keyboard->GetDeviceData(sizeof(DIDEVICEOBJECTDATA), nullptr, &count, 0), DI_OK);
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(Entries(Take(keyboard, 1, &result, DIGDD_PEEK)), (std::vector<Entry>{{0x11, 0x80}}));
  count = INFINITE;
  EXPECT_EQ(keyboard->GetDeviceData(sizeof(DIDEVICEOBJECTDATA), nullptr, &count, 0), DI_OK);
  // The count returned is the number removed, here 0x11 and 0x12.
  EXPECT_EQ(count, 2u);
  EXPECT_TRUE(Take(keyboard, 16, &result).empty());
}

// A movement gives one event for each axis that changed, so (3, -4) gives two and (0, 2) gives
// one. The second press of a button already down gives none. The six calls thus leave five events
// for the mouse and one for the keyboard.
TEST_F(plDInput8Test, TheMouseBuffersAxesAndButtonsAndEachDeviceKeepsItsOwnInput) {
  IDirectInputDevice8A* mouse = Make(GUID_SysMouse, 16);
  IDirectInputDevice8A* second = Make(GUID_SysMouse, 0);
  IDirectInputDevice8A* keyboard = Make(GUID_SysKeyboard, 4);
  plDInput8::FeedMouseMotion(3, -4);
  plDInput8::FeedKey(0x39, true);
  plDInput8::FeedMouseButton(1, true);  // middle: the device's button 2
  plDInput8::FeedMouseButton(1, true);
  plDInput8::FeedMouseWheel(-120);
  plDInput8::FeedMouseMotion(0, 2);

  HRESULT result;
  std::vector<DIDEVICEOBJECTDATA> data = Take(mouse, 16, &result);
  EXPECT_EQ(result, DI_OK);
  ASSERT_EQ(Entries(data), (std::vector<Entry>{{DIMOFS_X, 3},
                                               {DIMOFS_Y, static_cast<DWORD>(-4)},
                                               {DIMOFS_BUTTON2, 0x80},
                                               {DIMOFS_Z, static_cast<DWORD>(-120)},
                                               {DIMOFS_Y, 2}}));
  // One move's axes share their sequence number; the keyboard's event lies between.
  EXPECT_EQ(data[0].dwSequence, data[1].dwSequence);
  std::vector<DIDEVICEOBJECTDATA> keys = Take(keyboard, 4, &result);
  ASSERT_EQ(keys.size(), 1u);
  // The key was fed between the movement and the button, and its number falls between theirs
  // although it sits in another device's buffer. A program can therefore merge the buffers by
  // sequence number.
  EXPECT_GT(keys[0].dwSequence, data[1].dwSequence);
  EXPECT_LT(keys[0].dwSequence, data[2].dwSequence);

  // Reading one device's motion leaves the other's.
  DIMOUSESTATE state{};
  ASSERT_EQ(mouse->GetDeviceState(sizeof(state), &state), DI_OK);
  // The state adds up motion since its last read: x is 3 + 0 and y is -4 + 2 = -2. Taking the
  // buffered events beforehand did not use it up.
  EXPECT_EQ(state.lX, 3);
  EXPECT_EQ(state.lY, -2);
  EXPECT_EQ(state.lZ, -120);
  EXPECT_EQ(state.rgbButtons[2], 0x80);
  ASSERT_EQ(mouse->GetDeviceState(sizeof(state), &state), DI_OK);
  // Reading the state clears the motion, so a second read with no movement in between gives 0.
  EXPECT_EQ(state.lX, 0);
  ASSERT_EQ(second->GetDeviceState(sizeof(state), &state), DI_OK);
  EXPECT_EQ(state.lX, 3);
  EXPECT_EQ(state.lY, -2);
}

TEST_F(plDInput8Test, AFullBufferDropsTheNewestEventsAndSaysSoOnce) {
  IDirectInputDevice8A* keyboard = Make(GUID_SysKeyboard, 2);
  plDInput8::FeedKey(0x02, true);
  plDInput8::FeedKey(0x03, true);
  plDInput8::FeedKey(0x04, true);  // lost
  HRESULT result;
  EXPECT_EQ(Entries(Take(keyboard, 1, &result, DIGDD_PEEK)), (std::vector<Entry>{{0x02, 0x80}}));
  // The peek reports the overflow but leaves it pending, so the read that takes an event reports
  // it again.
  EXPECT_EQ(result, DI_BUFFEROVERFLOW);
  EXPECT_EQ(Entries(Take(keyboard, 1, &result)), (std::vector<Entry>{{0x02, 0x80}}));
  EXPECT_EQ(result, DI_BUFFEROVERFLOW);
  plDInput8::FeedKey(0x05, true);  // room again
  // Taking 0x02 freed one of the two places, which 0x05 fills behind 0x03. The lost 0x04 does not
  // come back, and the overflow is no longer reported.
  EXPECT_EQ(Entries(Take(keyboard, 8, &result)), (std::vector<Entry>{{0x03, 0x80}, {0x05, 0x80}}));
  EXPECT_EQ(result, DI_OK);
}

TEST_F(plDInput8Test, WrongCallsAreRefused) {
  IDirectInputDevice8A* plain = Make(GUID_SysKeyboard, 0);
  IDirectInputDevice8A* buffered = Make(GUID_SysKeyboard, 4);
  DIDEVICEOBJECTDATA data[4];
  DWORD count = 4;
  struct Case {
    const char* what;
    IDirectInputDevice8A* device;
    DWORD size;
    DWORD* count;
    DWORD flags;
    HRESULT expected;
  };
  // Each row has one thing wrong and is otherwise a valid call, so the code returned belongs to
  // that mistake.
  for (const Case& c : {Case{"not buffered", plain, sizeof(DIDEVICEOBJECTDATA), &count, 0, DIERR_NOTBUFFERED},
                        Case{"record size", buffered, 16, &count, 0, DIERR_INVALIDPARAM},
                        Case{"no count", buffered, sizeof(DIDEVICEOBJECTDATA), nullptr, 0, DIERR_INVALIDPARAM},
                        Case{"unknown flag", buffered, sizeof(DIDEVICEOBJECTDATA), &count, 2, DIERR_INVALIDPARAM}}) {
    EXPECT_EQ(c.device->GetDeviceData(c.size, data, c.count, c.flags), c.expected) << c.what;
  }

  // The buffer size is set before acquiring, by a well-formed record for the device.
  DIPROPDWORD p = BufferSize(8);
  EXPECT_EQ(buffered->SetProperty(DIPROP_BUFFERSIZE, &p.diph), DIERR_ACQUIRED);
  EXPECT_EQ(buffered->Unacquire(), DI_OK);
  EXPECT_EQ(buffered->GetDeviceData(sizeof(DIDEVICEOBJECTDATA), data, &count, 0), DIERR_NOTACQUIRED);
  // The buffer belongs to the whole device, so a record that addresses a single object by offset
  // is refused.
  p.diph.dwHow = DIPH_BYOFFSET;
  EXPECT_EQ(buffered->SetProperty(DIPROP_BUFFERSIZE, &p.diph), DIERR_INVALIDPARAM);
  // The record is built anew so that the next call has a single wrong field.
  p = BufferSize(8);
  p.diph.dwSize = sizeof(DIPROPHEADER);
  EXPECT_EQ(buffered->SetProperty(DIPROP_BUFFERSIZE, &p.diph), DIERR_INVALIDPARAM);
  EXPECT_EQ(buffered->SetProperty(DIPROP_BUFFERSIZE, nullptr), DIERR_INVALIDPARAM);
  p = BufferSize(8);
  EXPECT_EQ(buffered->SetProperty(GUID_SysMouse, &p.diph), DIERR_UNSUPPORTED);
  // The same record is accepted once the property is right and the device is not acquired.
  EXPECT_EQ(buffered->SetProperty(DIPROP_BUFFERSIZE, &p.diph), DI_OK);

  // Input made while not acquired is not reported after acquiring.
  plDInput8::FeedKey(0x20, true);
  // The key is still held down here, yet acquiring must not make an event of it.
  EXPECT_EQ(buffered->Acquire(), DI_OK);
  HRESULT result;
  EXPECT_TRUE(Take(buffered, 4, &result).empty());
  EXPECT_EQ(result, DI_OK);
}

TEST_F(plDInput8Test, LeavingTheForegroundLosesForegroundDevicesUntilTheProgramAcquiresThemAgain) {
  IDirectInputDevice8A* keyboard = Make(GUID_SysKeyboard, 8);
  IDirectInputDevice8A* background = Make(GUID_SysKeyboard, 8, DISCL_NONEXCLUSIVE | DISCL_BACKGROUND);
  plDInput8::FeedKey(0x1E, true);

  // Stands for the user switching to another program; the foreground device is lost at this
  // moment, not at its next read.
  plUser32::InjectAppActivation(main_, false);
  plDInput8::FeedKey(0x1F, true);  // typed while another program has the focus
  HRESULT result;
  Take(keyboard, 8, &result);
  // The first read after a loss answers DIERR_INPUTLOST, and that uses up the notice: the next
  // read answers DIERR_NOTACQUIRED.
  EXPECT_EQ(result, DIERR_INPUTLOST);
  BYTE keys[256];
  EXPECT_EQ(keyboard->GetDeviceState(sizeof(keys), keys), DIERR_NOTACQUIRED);
  EXPECT_EQ(keyboard->Acquire(), DIERR_OTHERAPPHASPRIO);
  // A background device goes on reading.
  EXPECT_EQ(Entries(Take(background, 8, &result)), (std::vector<Entry>{{0x1E, 0x80}, {0x1F, 0x80}}));

  plUser32::InjectAppActivation(main_, true);
  // Returning to the foreground does not restore the device; the program has to call Acquire
  // itself.
  EXPECT_EQ(keyboard->Acquire(), DI_OK);
  plDInput8::FeedKey(0x20, true);
  // Neither 0x1E, still unread when the device was lost, nor 0x1F, typed while away, appears after
  // acquiring again.
  EXPECT_EQ(Entries(Take(keyboard, 8, &result)), (std::vector<Entry>{{0x20, 0x80}}));
  EXPECT_EQ(result, DI_OK);

  // A loss is told even when the program is back in the foreground before the next read.
  plUser32::InjectAppActivation(main_, false);
  plUser32::InjectAppActivation(main_, true);
  EXPECT_EQ(keyboard->GetDeviceState(sizeof(keys), keys), DIERR_INPUTLOST);
  EXPECT_EQ(keyboard->Acquire(), DI_OK);
  EXPECT_EQ(keyboard->GetDeviceState(sizeof(keys), keys), DI_OK);

  // Another window of the program taking the activation also takes the device.
  HWND tool = CreateWindowExA(0, WC_STATICA, "tool", WS_POPUP | WS_VISIBLE, 0, 0, 10, 10, nullptr, nullptr,
                              reinterpret_cast<HINSTANCE>(0x400000), nullptr);
  // Creating the visible popup is enough to take the foreground from the main window.
  ASSERT_EQ(GetForegroundWindow(), tool);
  // The main window is active again before the read, so the loss reported below comes from the
  // switch itself and not from the present state.
  SetActiveWindow(main_);
  EXPECT_EQ(keyboard->GetDeviceState(sizeof(keys), keys), DIERR_INPUTLOST);
}

}  // namespace
