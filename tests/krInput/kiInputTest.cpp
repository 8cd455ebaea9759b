/*
 * Feeds simulated mouse, keyboard and window input to the input object and checks the events and
 * state that come out, then checks the error texts and the key name tables. An input test makes a
 * foreground window, connects the callbacks through Make(), feeds motion, buttons or keys, calls
 * kiInputDx8::Update() and only then compares, because the callbacks and state tables change in
 * Update. The callbacks write text into the shared g_events, so a comparison covers order as well
 * as content. The translator tests share one global instance, which is destroyed after each test.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/krCoreInstruction.h"
#include "Core/krInstruction.h"
#include "Input/kiError.h"
#include "Input/kiInputDx8.h"
#include "Input/kiKeyTranslator.h"
#include "Overlay/koWin32Manager.h"
#include "TestSupport.h"
#include "User32/plDInput8.h"
#include "User32/plUser32.h"

namespace {

// Global because the callbacks are plain functions with no context argument. SetUp empties it, and
// a test empties it again before a phase whose events it wants to see alone.
std::vector<std::string> g_events;

// Writes the position after the move, then the change, then the wheel. The change is what really
// happened to the position: from x 3, a motion of -10 is written as "move 0 7 -3 0 0".
void OnMove(i32 x, i32 y, i32 dx, i32 dy, i32 wheel) {
  g_events.push_back("move " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(dx) + " " +
                     std::to_string(dy) + " " + std::to_string(wheel));
}
void OnLeftDown(i32 x, i32 y) { g_events.push_back("left down " + std::to_string(x) + " " + std::to_string(y)); }
// The position is left out here and in the next two, so the expected text is the bare event name.
void OnLeftUp(i32, i32) { g_events.push_back("left up"); }
void OnRightDown(i32, i32) { g_events.push_back("right down"); }
void OnMiddleDown(i32, i32) { g_events.push_back("middle down"); }
void OnKeyDown(u32 code) { g_events.push_back("key down " + std::to_string(code)); }
void OnKeyUp(u32 code) { g_events.push_back("key up " + std::to_string(code)); }

// A main window in the foreground and the one input object on it.
class InputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plUser32::Reset();
    m_main = CreateWindowExA(0, WC_STATICA, "main", WS_POPUP | WS_VISIBLE, 0, 0, 640, 480, nullptr, nullptr,
                             reinterpret_cast<HINSTANCE>(0x400000), nullptr);
    // The window must be the active one, since the devices deliver nothing while another window
    // is.
    SetActiveWindow(m_main);
    g_hMainWnd = m_main;
    g_events.clear();
  }
  void TearDown() override {
    // Deletes the instance a test left behind, before the main window handle is cleared and the
    // window layer is reset. A test that creates a second input object deletes the first one
    // itself.
    KR_DELETE(kiInputDx8::GetInstance());
    g_hMainWnd = nullptr;
    plUser32::Reset();
  }
  // The three flags ask for a mouse and a keyboard but not the extra device, which HasMouse,
  // HasKeyboard and HasExtra report back. Only the callbacks connected here can leave text in
  // g_events.
  kiInputDx8* Make() {
    kiInputDx8* input = kiInputDx8::Create(true, true, false);
    kiInputCallbacks& c = input->GetCallbacks();
    c.m_pMouseMove = OnMove;
    c.m_pLeftDown = OnLeftDown;
    c.m_pLeftUp = OnLeftUp;
    c.m_pRightDown = OnRightDown;
    c.m_pMiddleDown = OnMiddleDown;
    c.m_pKeyDown = OnKeyDown;
    c.m_pKeyUp = OnKeyUp;
    return input;
  }
  HWND m_main = nullptr;
};

TEST_F(InputTest, MouseMovesAccumulateNeverBelowZeroAndTruncateTowardsZero) {
  kiInputDx8* input = Make();
  ASSERT_TRUE(input->HasMouse());
  ASSERT_TRUE(input->HasKeyboard());
  EXPECT_FALSE(input->HasExtra());
  plDInput8::FeedMouseMotion(3, 7);
  kiInputDx8::Update();
  // 3 - 10 would be -7, so x stops at 0 and the reported change is -3.
  plDInput8::FeedMouseMotion(-10, 0);
  kiInputDx8::Update();
  EXPECT_EQ(kiInputDx8::GetMouseState()->x, 0);
  EXPECT_EQ(kiInputDx8::GetMouseState()->y, 7);
  EXPECT_EQ(g_events, (std::vector<std::string>{"move 3 7 3 7 0", "move 0 7 -3 0 0"}));

  struct Case {
    f32 sensitivity;
    LONG motion;
    i32 expected;
  };
  // The scaled motion is cut towards zero before it is added to 100. With sensitivity 0.5, -3
  // becomes -1.5 and then -1, giving 99; rounding down, or cutting the sum 98.5, would give 98.
  // Likewise 1 at 2.5 counts as 2, giving 102.
  for (const Case& c : {Case{1.f, -1, 99}, Case{0.5f, -3, 99}, Case{0.5f, 3, 101}, Case{2.5f, 1, 102}}) {
    // Brings x back to 100 whatever the last case left. The sensitivity has to be 1 by the time
    // Update runs: at 0.5, the single step from 99 to 100 would be cut to 0.
    plDInput8::FeedMouseMotion(100 - kiInputDx8::GetMouseState()->x, 0);
    input->SetMouseSensitivity(1.f);
    kiInputDx8::Update();
    input->SetMouseSensitivity(c.sensitivity);
    plDInput8::FeedMouseMotion(c.motion, 0);
    kiInputDx8::Update();
    EXPECT_EQ(kiInputDx8::GetMouseState()->x, c.expected) << c.sensitivity << " " << c.motion;
  }
}

TEST_F(InputTest, ButtonsKeysAndWheelBecomeEventsOfTheirChanges) {
  Make();
  plDInput8::FeedMouseMotion(5, 6);
  plDInput8::FeedMouseButton(0, true);
  plDInput8::FeedMouseButton(1, true);  // middle
  plDInput8::FeedMouseButton(2, true);  // right
  plDInput8::FeedKey(0x1E, true);
  kiInputDx8::Update();
  // One update reports the move first, then the buttons, then the keys. Scan code 0x1E is written
  // in decimal as 30.
  EXPECT_EQ(g_events,
            (std::vector<std::string>{"move 5 6 5 6 0", "left down 5 6", "middle down", "right down", "key down 30"}));
  const kiMouseState* mouse = kiInputDx8::GetMouseState();
  EXPECT_EQ(mouse->buttons[0], 1);
  EXPECT_EQ(mouse->buttons[1], 1);
  EXPECT_EQ(mouse->buttons[2], 1);
  EXPECT_EQ(kiInputDx8::GetKeys()[0x1E], 1);
  // The previous table holds the state as of the update before, so a new press reads 1 in one
  // table and 0 in the other.
  EXPECT_EQ(kiInputDx8::GetPreviousKeys()[0x1E], 0);

  // Held: nothing new. Released and pressed again between updates: nothing.
  g_events.clear();
  // Update compares the state it finds with that of the last update, so a release and a press in
  // between cancel out.
  plDInput8::FeedKey(0x1E, false);
  plDInput8::FeedKey(0x1E, true);
  kiInputDx8::Update();
  EXPECT_TRUE(g_events.empty());

  plDInput8::FeedMouseButton(0, false);
  plDInput8::FeedKey(0x1E, false);
  plDInput8::FeedMouseWheel(120);
  kiInputDx8::Update();
  // Turning the wheel is enough for a move event even though the mouse did not move. The event
  // carries zeros for the position here, not the 5 6 of the earlier move.
  EXPECT_EQ(g_events, (std::vector<std::string>{"move 0 0 0 0 120", "left up", "key up 30"}));
  EXPECT_EQ(kiInputDx8::GetMouseState()->wheel, 120);
}

TEST_F(InputTest, TheWindowLayerFeedsTheDevices) {
  Make();
  plUser32::InjectMouseMove(m_main, 10, 10);
  kiInputDx8::Update();
  // The first injected move only sets a starting point. The position it leads to is read back
  // instead of assumed, and the checks below are relative to it.
  const i32 x = kiInputDx8::GetMouseState()->x, y = kiInputDx8::GetMouseState()->y;
  g_events.clear();
  plUser32::InjectMouseMove(m_main, 13, 15);
  plUser32::InjectMouseButton(m_main, 0, true, 13, 15);
  // InjectKey takes no window, so the main window is given the focus before the keys are sent.
  SetFocus(m_main);
  plUser32::InjectKey('A', true);
  plUser32::InjectKey(VK_RIGHT, true);  // an extended key
  kiInputDx8::Update();
  // Window positions are absolute but the devices report motion: going from 10,10 to 13,15 adds 3
  // and 5.
  EXPECT_EQ(kiInputDx8::GetMouseState()->x, x + 3);
  EXPECT_EQ(kiInputDx8::GetMouseState()->y, y + 5);
  EXPECT_EQ(kiInputDx8::GetMouseState()->buttons[0], 1);
  // Virtual keys arrive as scan codes. 'A' is 0x1E, and the extended right arrow is its scan code
  // 0x4D with 0x80 added, 0xCD.
  EXPECT_EQ(kiInputDx8::GetKeys()[0x1E], 1);
  EXPECT_EQ(kiInputDx8::GetKeys()[0xCD], 1);
}

TEST_F(InputTest, InTheBackgroundTheDevicesDeliverNothingAndComeBackInTheForeground) {
  Make();
  plDInput8::FeedKey(0x10, true);
  plDInput8::FeedMouseMotion(4, 4);
  kiInputDx8::Update();
  HWND other = CreateWindowExA(0, WC_STATICA, "other", WS_POPUP | WS_VISIBLE, 0, 0, 10, 10, nullptr, nullptr,
                               reinterpret_cast<HINSTANCE>(0x400000), nullptr);
  // Making another window active puts the main window in the background. The key fed above is
  // never released, which matters when the window returns.
  SetActiveWindow(other);
  g_events.clear();
  plDInput8::FeedMouseMotion(50, 50);
  kiInputDx8::Update();
  // The keys read as released; the mouse stays where it was.
  EXPECT_EQ(g_events, (std::vector<std::string>{"key up 16"}));
  EXPECT_EQ(kiInputDx8::GetMouseState()->x, 4);

  SetActiveWindow(m_main);
  g_events.clear();
  kiInputDx8::Update();
  // The key is still down in the device, so coming back reports a fresh press without another
  // FeedKey. Code 16 is 0x10.
  EXPECT_EQ(g_events, (std::vector<std::string>{"key down 16"}));
  EXPECT_EQ(kiInputDx8::GetMouseState()->x, 4);  // motion made in the background is not reported
}

TEST_F(InputTest, FailuresAreReportedAndLeaveTheDevicesAbsent) {
  TestSupport::LogCapture log({kiLOG_INPUT_ERROR});
  plDInput8::FailNextCreate(DIERR_OUTOFMEMORY);
  kiInputDx8* input = kiInputDx8::Create(true, true, false);
  // When DirectInput itself cannot be created, neither device exists, yet the object does and can
  // still be updated and deleted.
  EXPECT_FALSE(input->HasMouse());
  EXPECT_FALSE(input->HasKeyboard());
  EXPECT_TRUE(log.Has(kiLOG_INPUT_ERROR,
                      "(kiInputDx8::kiInputDx8 () : DirectInput8Create ())ksError::Error (DIERR_OUTOFMEMORY) : ERROR"));
  kiInputDx8::Update();  // an absent device is never read
  // The first object has to go before the second is created, as TearDown deletes only the current
  // instance.
  KR_DELETE(input);

  log.Clear();
  // The failure applies to the next device creation alone. The mouse is created first and takes
  // it, and the keyboard that follows succeeds.
  plDInput8::FailNextCreateDevice(DIERR_DEVICENOTREG);
  input = kiInputDx8::Create(true, true, false);
  EXPECT_FALSE(input->HasMouse());
  EXPECT_TRUE(input->HasKeyboard());
  EXPECT_TRUE(
      log.Has(kiLOG_INPUT_ERROR,
              "(kiInputDx8::InitMouse () : g_pDI->CreateDevice ())ksError::Error (UNKNOWN ERROR CODE) : ERROR"));
  // Releases the devices but keeps the object, so HasKeyboard can still be asked. GetMouseState
  // returns null from here on, and callers must be ready for that.
  kiInputDx8::ReleaseDevices();
  EXPECT_EQ(kiInputDx8::GetMouseState(), nullptr);
  EXPECT_FALSE(input->HasKeyboard());
}

TEST(kiError, NamesTheDirectInputCodes) {
  struct Case {
    HRESULT code;
    const char* name;
  };
  // Some DirectInput codes share their value with general Windows errors: E_INVALIDARG is
  // DIERR_INVALIDPARAM, and 0x80070005 is also E_ACCESSDENIED, so one value can yield just one
  // name. The casts are needed because these constants are unsigned and would not fit a signed
  // HRESULT inside braces.
  for (const Case& c :
       {Case{DIERR_INPUTLOST, "DIERR_INPUTLOST"}, Case{DIERR_NOTACQUIRED, "DIERR_NOTACQUIRED"},
        Case{static_cast<HRESULT>(0x80070005), "DIERR_OTHERAPPHASPRIO"}, Case{DIERR_MAPFILEFAIL, "DIERR_MAPFILEFAIL"},
        Case{E_INVALIDARG, "DIERR_INVALIDPARAM"}, Case{static_cast<HRESULT>(0x80001234), "UNKNOWN ERROR CODE"}}) {
    krString text;
    ksError::Format(text, c.code, "ctx");
    EXPECT_EQ(std::string(text.GetText()), std::string("(ctx)ksError::Error (") + c.name + ") : ERROR");
  }
}

// ---- the key translator ---------------------------------------------------------------

class KeyTranslatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The instruction table is global and outlives a test, so it is set up only if no earlier test
    // has done it.
    if (!krInstruction::Instance()) InitDecodeInstruction();
  }
  void TearDown() override { kiKeyTranslator::Destroy(); }
  TestSupport::TempFolder m_folder;
};

TEST_F(KeyTranslatorTest, VirtualKeysAreFoundByName) {
  kiKeyTranslator* keys = kiKeyTranslator::Create();
  ASSERT_NE(keys, nullptr);
  struct Case {
    const char* name;
    u8 code;
  };
  // A name that matches nothing, the empty one included, gives 255. "-" stands for a code without
  // a name and gives the first such code, 0, although 108 carries it too.
  for (const Case& c : {Case{"numpad5", 101}, Case{"-", 0}, Case{"nothing", 255}, Case{"RETURN", 13}, Case{"f12", 123},
                        Case{"7", 55}, Case{"q", 81}, Case{"rmenu", 165}, Case{"divide", 111}, Case{"", 255}}) {
    EXPECT_EQ(keys->FindVirtualKey(c.name), c.code) << c.name;
  }
  EXPECT_STREQ(keys->GetVirtualKeyName(108).GetText(), "-");  // the separator key has no name
  EXPECT_STREQ(keys->GetScanCodeName(0x1E).GetText(), "NoName");
}

TEST_F(KeyTranslatorTest, KeyFilesNameTheScanCodes) {
  TestSupport::LogCapture log({0, -1});
  const std::string path = m_folder / "keys.txt";
  // The first field is the scan code in hex, the fourth the name and the seventh the flag,
  // followed by up to three characters. Comments and blank lines are skipped, and tabs separate
  // like spaces. "1E" lacks the 0x prefix and the 0x10 line stops after the name, so both are
  // syntax errors.
  TestSupport::WriteFile(path,
                         "// scan codes\n"
                         "0x1e x x A x x 1 a A\n"
                         "\n"
                         "0X2C\tx x Z x x 0 z // comment\n"
                         "0x1F x x S x x 1 s S T\n"
                         "1E x x Bad x x 1\n"
                         "0x10 x x Short\n"
                         "0xg2 x x Odd x x 1\n");
  kiKeyTranslator* keys = kiKeyTranslator::Create();
  // Loading succeeds despite the two bad lines: they are logged and skipped, and the good lines
  // around them still count.
  ASSERT_TRUE(keys->LoadKeyFile(path.c_str()));
  EXPECT_STREQ(keys->GetScanCodeName(0x1E).GetText(), "A");
  EXPECT_EQ(keys->GetKeyFlag(0x1E), 1);
  EXPECT_EQ(keys->GetChar(0x1E, 0), 'a');
  EXPECT_EQ(keys->GetChar(0x1E, 1), 'A');
  // A character the line does not give falls back to the first one: 0x1E has only 'a' and 'A', so
  // index 2 gives 'a'.
  EXPECT_EQ(keys->GetChar(0x1E, 2), 'a');
  EXPECT_STREQ(keys->GetScanCodeName(0x2C).GetText(), "Z");
  EXPECT_EQ(keys->GetKeyFlag(0x2C), 0);
  EXPECT_EQ(keys->GetChar(0x2C, 1), 'z');
  EXPECT_EQ(keys->GetChar(0x1F, 2), 'T');
  EXPECT_STREQ(keys->GetScanCodeName(0x02).GetText(), "Odd");  // a digit that is not one reads as 0
  EXPECT_STREQ(keys->GetScanCodeName(0x10).GetText(), "NoName");
  EXPECT_EQ(log.On(0).size(), 2u);
  EXPECT_TRUE(log.Has(0, "Erreur de syntaxe dans le fichier Key: " + path));
  // 0x39 is the space bar. It gives a space at each index though the file has no line for it.
  for (u32 which = 0; which < 3; ++which) EXPECT_EQ(keys->GetChar(0x39, which), ' ');

  // The instruction loads a file too; a missing file keeps the tables.
  TestSupport::WriteFile(path, "0x1e x x Q x x 0 q\n");
  ASSERT_TRUE(krInstruction::Instance()->Execute(("kiKeyLoad " + path).c_str()));
  EXPECT_STREQ(keys->GetScanCodeName(0x1E).GetText(), "Q");
  const std::string missing = m_folder / "none.txt";
  EXPECT_FALSE(keys->LoadKeyFile(missing.c_str()));
  EXPECT_TRUE(log.Has(-1, "Can't read " + missing));
  EXPECT_STREQ(keys->GetScanCodeName(0x1E).GetText(), "Q");
}

TEST_F(KeyTranslatorTest, TheTranslatorIsDestroyedOnce) {
  kiKeyTranslator* keys = kiKeyTranslator::Create();
  // Create hands back the existing instance instead of making a second one.
  EXPECT_EQ(kiKeyTranslator::Create(), keys);
  kiKeyTranslator::Destroy();
  EXPECT_EQ(kiKeyTranslator::GetInstance(), nullptr);
  kiKeyTranslator::Destroy();  // nothing left to destroy; the core globals skip it at exit
  EXPECT_NE(kiKeyTranslator::Create(), nullptr);
}

}  // namespace
