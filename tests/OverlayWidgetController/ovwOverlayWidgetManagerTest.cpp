// The game's widget manager on small hand-made interfaces: the definition
// names of every #INCLUDE parent, the language's texts, the layout made for
// 800 x 600 adapted to the screen (anchored panels, "LEFT_" panels, full
// screen panels, the free-player boxes), the click guards, and interfaces
// that are broken.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "../tools/SampleTga.h"
#include "Core/krINI.h"
#include "FrameworkBase/fwkDisplaySettings.h"
#include "FrameworkBase/wdGlobalIni.h"
#include "FrameworkBase/wdLogChannels.h"
#include "Overlay/Loc/lcTextManager.h"
#include "OverlayWidget/Objects/koWidgetListBox.h"
#include "OverlayWidgetController/ovwOverlayWidgetManager.h"
#include "TestSupport.h"
#include "krGraph3D/kgEngineFixture.h"

namespace {

// A text file of the localisation in UTF-16.
std::string Utf16(const std::string& text) {
  // The two bytes are the little-endian UTF-16 byte order mark. Each character then follows as its
  // own byte and a zero high byte, so "Hi" becomes FF FE 48 00 69 00. This holds for plain ASCII
  // text only.
  std::string out = "\xFF\xFE";
  for (char c : text) {
    out += c;
    // Appended as a single char: the literal "\0" would be taken as an empty C string and add
    // nothing.
    out += '\0';
  }
  return out;
}

std::string NarrowText(const krWString& text) {
  std::string out;
  // Keeps the low byte of each character, which is enough for the ASCII texts compared here.
  for (u32 i = 0; i < text.GetLength(); ++i) out += static_cast<char>(text.GetText()[i]);
  return out;
}

// The process runs in <scratch>/bin, so that "../Data/" is the scratch's.
class OverlayManager : public kgEngineFixture {
 protected:
  // The base fixture and the engine come up first. The language and the screen size are
  // process-wide, so the old values are kept here for TearDown before they are replaced. A test
  // that needs entries in m_global loads them before it calls Init.
  void SetUp() override {
    kgEngineFixture::SetUp();
    ASSERT_TRUE(Start());
    std::filesystem::create_directories("bin");
    std::filesystem::current_path("bin");
    m_oldGlobal = wdGlobalIni;
    wdGlobalIni = &m_global;
    m_oldSize = g_DisplaySettings.m_current;
    // No adaptation at Init: the tests adapt to the sizes they choose.
    g_DisplaySettings.m_current.m_width = 0;
    g_DisplaySettings.m_current.m_height = 0;
  }
  // The manager goes first, while the engine, the global ini and the display settings it was
  // started with are still in place. The engine's own teardown comes last.
  void TearDown() override {
    m_manager.reset();
    wdGlobalIni = m_oldGlobal;
    g_DisplaySettings.m_current = m_oldSize;
    kgEngineFixture::TearDown();
  }

  static void Write(const std::string& path, const std::string& text) { TestSupport::WriteFile(path, text); }

  // An interface of the main frame holding the viewport and the given
  // definitions (PARENT defaults to MAINFRAME), with a parent file of its own (whose
  // widgets the library makes after the root file's).
  void WriteInterface(const std::string& definitions, const std::string& parentFile = "") {
    // Definitions may give no more than a SIZE, as #DEFAULT fills in the rest. MAINFRAME names
    // ROOT itself, since the default would make it its own parent. Each call writes all three
    // files anew, so a test that wants a different graphics file writes it after this call.
    Write(kRoot + std::string("overlay.ini"),
          "[#INCLUDE]\nFILE0 = parts.ini\n[#DEFAULT]\nTYPE = WIDGET\nPARENT = MAINFRAME\nVISIBLE = 1\n"
          "ENABLE = 1\n[MAINFRAME]\nPARENT = ROOT\nSIZE = 0 0 800 600\n[VIEWPORT]\nPARENT = MAINFRAME\n"
          "SIZE = 0 0 800 600\n" +
              definitions);
    // Written even when empty, so that the #INCLUDE of the root file finds its file.
    Write(kRoot + std::string("parts.ini"), parentFile);
    Write(kRoot + std::string("overlay_graphics.ini"), "[Picture_One]\nFILENAME = none.tga\nSIZE = 0 0 8 8\n");
  }

  bool Init() {
    // The new manager is constructed before the assignment destroys the one held until now, so for
    // a moment both exist. Tests that start a second time reset the first one beforehand.
    m_manager = std::make_unique<ovwOverlayWidgetManager>();
    return m_manager->Init(kRoot);
  }

  koWidget* W(const char* name) { return m_manager->FindWidget(name, nullptr); }
  // x, y relative to the parent, width, height.
  std::string Rect(const char* name) {
    // The place is compared as text, so a failed check shows all four numbers at once. GetX and
    // GetY are absolute, hence the parent's are taken off; a widget without a parent keeps its
    // own.
    koWidget* w = W(name);
    if (!w) return "missing";
    const koWidget* p = w->GetParentWidget();
    // Rounds to the nearest tenth: the cast cuts towards zero, so the half is added away from
    // zero. 500.58 gives 5005.8 + 0.5, cut to 5006, then 500.6. A tiny negative such as -0.04 ends
    // as a plain 0.0, without a minus sign.
    const auto n = [](f32 v) { return std::to_string(static_cast<int>(v * 10.f + (v < 0 ? -0.5f : 0.5f)) / 10.0); };
    const auto s = [&n](f32 v) {
      std::string t = n(v);
      // std::to_string writes six decimals; the cut after the first one turns "500.600000" into
      // "500.6".
      return t.substr(0, t.find('.') + 2);
    };
    return s(w->GetX() - (p ? p->GetX() : 0.f)) + " " + s(w->GetY() - (p ? p->GetY() : 0.f)) + " " + s(w->GetWidth()) +
           " " + s(w->GetHeight());
  }

  // Ends with a slash because file names are appended to it directly.
  static constexpr const char* kRoot = "../Data/Overlay/";
  krINI m_global;
  krINI* m_oldGlobal = nullptr;
  fwkDisplayMode m_oldSize{};
  std::unique_ptr<ovwOverlayWidgetManager> m_manager;
};

TEST_F(OverlayManager, NamesComeFromEveryParentAndAreFoundWithoutCase) {
  WriteInterface("[PANEL]\nSIZE = 0 0 10 10\n", "[FROM_PARENT]\nTYPE = WIDGET\nPARENT = MAINFRAME\nSIZE = 0 0 5 5\n");
  ASSERT_TRUE(Init());
  EXPECT_TRUE(m_manager->IsRunning());
  EXPECT_TRUE(m_manager->IsDefined("panel"));
  EXPECT_TRUE(m_manager->IsDefined("From_Parent")) << "the #INCLUDE parent's names";
  EXPECT_TRUE(m_manager->IsDefined("MAINFRAME"));
  EXPECT_FALSE(m_manager->IsDefined("ROOT")) << "made by the library, not defined";
  EXPECT_TRUE(m_manager->IsGraphicDefined("PICTURE_one"));
  EXPECT_FALSE(m_manager->IsGraphicDefined("PANEL"));
  ASSERT_EQ(m_manager->GetDefinitionFiles().size(), 2u) << "the parent, then the root file";
  ASSERT_EQ(m_manager->GetNamesPerFile().size(), 2u);
  EXPECT_EQ(m_manager->GetNamesPerFile()[0].size(), 1u);  // FROM_PARENT
  // #DEFAULT, MAINFRAME, VIEWPORT, PANEL: only the include sections are left out.
  EXPECT_EQ(m_manager->GetNamesPerFile()[1].size(), 4u);
  EXPECT_TRUE(m_manager->IsTextInput() == false && m_manager->IsLineBreak());
  // The display size is 0 x 0 here, so Init has left the layout at the width it was made for.
  EXPECT_EQ(m_manager->GetReferenceWidth(), 800.f);
}

TEST_F(OverlayManager, TheGlobalIniChoosesTheLanguageOfTheTexts) {
  WriteInterface("");
  // Both files define the same field HELLO, so the text that comes back tells which language was
  // loaded.
  Write(std::string(kRoot) + "texts/overlay_uk.ini", Utf16("#FILE_VERSION 3\r\n#FIELD_ID HELLO\r\nHello\r\n"));
  Write(std::string(kRoot) + "texts/more/extra_fr.ini", Utf16("#FILE_VERSION 3\r\n#FIELD_ID HELLO\r\nBonjour\r\n"));
  // Has to be loaded before Init, which takes the language from it. The value is in capitals,
  // while the manager reports it, and the file is named, in small letters.
  m_global.LoadFromText(krString("[DISPLAY_PARAM]\nLANGUAGE = FR\n"), false);
  ASSERT_TRUE(Init());
  EXPECT_EQ(std::string(m_manager->GetLanguage().GetText()), "fr");
  EXPECT_EQ(NarrowText(m_manager->GetLocalisation()->GetText("HELLO")), "Bonjour") << "sub-folders are searched";
}

TEST_F(OverlayManager, TheLayoutFollowsTheScreenSize) {
  WriteInterface(
      "[RIGHT]\nSIZE = 600 100 200 50\n"
      "[LEFT_PANEL]\nSIZE = 600 400 200 50\n"
      "[HALF]\nSIZE = 10 300 20 20\n"
      "[BELOW_HALF]\nSIZE = 10 301 20 20\n"
      "[CORNER]\nSIZE = 700 500 50 50\n"
      "[IN_FRAME]\nSIZE = 530 10 20 20\n"
      "[NESTED]\nPARENT = RIGHT\nSIZE = 100 10 20 20\n"
      "[FULL]\nSIZE = 0 0 800 600\n"
      "[FULL_CHILD]\nPARENT = FULL\nSIZE = 390 290 10 20\n"
      "[BOX_PAUSE]\nSIZE = 300 65 200 30\n"
      "[BOX_FREEPLAYER_MSG]\nSIZE = 100 50 300 100\n"
      "[BOX_FREEPLAYER_MSG_LISTBOX1]\nTYPE = LIST\nPARENT = BOX_FREEPLAYER_MSG\nSIZE = 10 10 200 50\n"
      "LB_NB_COLUMNS = 1\n"
      "[BOX_FREEPLAYER_MSG_RETOUR_MENU_BUTTON]\nPARENT = BOX_FREEPLAYER_MSG\nSIZE = 5 60 40 20\n"
      "[BOX_FREEPLAYER_VALID_MSG]\nSIZE = 120 200 300 100\n"
      "[BOX_FREEPLAYER_VALID_MSG_LISTBOX1]\nTYPE = LIST\nPARENT = BOX_FREEPLAYER_VALID_MSG\nSIZE = 12 10 200 50\n"
      "[BOX_FREEPLAYER_VALID_MSG_VALID_BUTTON]\nPARENT = BOX_FREEPLAYER_VALID_MSG\nSIZE = 0 70 30 20\n"
      "[BOX_FREEPLAYER_VALID_MSG_RETOUR_MENU_BUTTON]\nPARENT = BOX_FREEPLAYER_VALID_MSG\nSIZE = 0 0 40 20\n");
  ASSERT_TRUE(Init());
  struct Case {
    const char* name;
    const char* at800;   // only the free-player boxes are laid out
    const char* at1024;  // 1024 x 768
  };
  // From 800 x 600 to 1024 x 768 the screen grows by 224 and 168. CORNER starts past both limits,
  // 520 across and 300 down, and moves by both: 700 + 224 = 924, 500 + 168 = 668. HALF lies
  // exactly on 300 and stays; 301 moves to 469. LEFT_PANEL is past both limits too, but its prefix
  // holds it. BOX_PAUSE moves by half the gain, 300 + 112 = 412. BOX_FREEPLAYER_MSG widens to 1024
  // - 100 - 2 = 922, and its list is narrower by the 40 of the button.
  const Case cases[] = {
      {"RIGHT", "600.0 100.0 200.0 50.0", "824.0 100.0 200.0 50.0"},  // 600 > 0.65 x 800
      {"LEFT_PANEL", "600.0 400.0 200.0 50.0", "600.0 400.0 200.0 50.0"},
      {"HALF", "10.0 300.0 20.0 20.0", "10.0 300.0 20.0 20.0"},
      {"BELOW_HALF", "10.0 301.0 20.0 20.0", "10.0 469.0 20.0 20.0"},
      {"CORNER", "700.0 500.0 50.0 50.0", "924.0 668.0 50.0 50.0"},
      {"IN_FRAME", "530.0 10.0 20.0 20.0", "754.0 10.0 20.0 20.0"},
      {"NESTED", "100.0 10.0 20.0 20.0", "100.0 10.0 20.0 20.0"},  // moves with its parent only
      {"MAINFRAME", "0.0 0.0 800.0 600.0", "0.0 0.0 1024.0 768.0"},
      {"VIEWPORT", "0.0 0.0 800.0 600.0", "0.0 0.0 1024.0 768.0"},
      {"FULL", "0.0 0.0 800.0 600.0", "0.0 0.0 1024.0 768.0"},
      // Its centre (395, 300) keeps its place: (505.6, 384).
      {"FULL_CHILD", "390.0 290.0 10.0 20.0", "500.6 374.0 10.0 20.0"},
      {"BOX_PAUSE", "300.0 65.0 200.0 30.0", "412.0 65.0 200.0 30.0"},
      // The free-player boxes end 2 pixels before the right edge.
      {"BOX_FREEPLAYER_MSG", "100.0 50.0 698.0 100.0", "100.0 50.0 922.0 100.0"},
      {"BOX_FREEPLAYER_MSG_LISTBOX1", "10.0 10.0 658.0 50.0", "10.0 10.0 882.0 50.0"},
      {"BOX_FREEPLAYER_MSG_RETOUR_MENU_BUTTON", "658.0 0.0 40.0 20.0", "882.0 0.0 40.0 20.0"},
      {"BOX_FREEPLAYER_VALID_MSG", "120.0 200.0 678.0 100.0", "120.0 200.0 902.0 100.0"},
      // The plain box's width: 12 + 698 - 25 - 30 at 800.
      {"BOX_FREEPLAYER_VALID_MSG_VALID_BUTTON", "655.0 70.0 30.0 20.0", "879.0 70.0 30.0 20.0"},
  };
  // The calls build on each other: each one starts from the layout the last one left, with the
  // reference width telling what size that was. Their order therefore matters.
  m_manager->AdaptLayout(800.f, 600.f);
  for (const Case& c : cases) EXPECT_EQ(Rect(c.name), c.at800) << c.name << " at 800 x 600";
  // The cast relies on TYPE = LIST in the definition. The pointer is taken before the next
  // adaptation and read after it, so adapting has to change the widgets in place.
  const koWidgetListBox* list = static_cast<koWidgetListBox*>(W("BOX_FREEPLAYER_MSG_LISTBOX1"));
  m_manager->AdaptLayout(1024.f, 768.f);
  for (const Case& c : cases) EXPECT_EQ(Rect(c.name), c.at1024) << c.name << " at 1024 x 768";
  EXPECT_EQ(m_manager->GetReferenceWidth(), 1024.f);
  // The box is 922 wide by now, and 922 - 50 = 872.
  EXPECT_EQ(list->GetColumnWidth(0), 872) << "50 pixels narrower than its box";
  // Adapting again to the same size moves nothing.
  m_manager->AdaptLayout(1024.f, 768.f);
  EXPECT_EQ(Rect("CORNER"), "924.0 668.0 50.0 50.0");
}

bool Released(koWidget*, i32, const koMouseState*) { return true; }
// Answers false where the guard answers true, so the two press handlers can be told apart by
// result as well as by address.
bool Pressed(koWidget*, i32, const koMouseState*) { return false; }

TEST_F(OverlayManager, ClickGuardsTakeThePressOfClickableDefinedWidgetsOnly) {
  WriteInterface("[CLICKABLE]\nSIZE = 0 0 10 10\n[OWN_PRESS]\nSIZE = 0 0 10 10\n[PLAIN]\nSIZE = 0 0 10 10\n");
  ASSERT_TRUE(Init());
  // The handlers are set before the guards are installed, because a widget gets its guard only if
  // it already has a release handler and no press handler.
  W("CLICKABLE")->CreateCallbackTable()->OnMouseUp = Released;
  koWidgetCallbacks* own = W("OWN_PRESS")->CreateCallbackTable();
  own->OnMouseUp = Released;
  own->OnMouseDown = Pressed;
  // Set up just like CLICKABLE except that its name is in no definition file, so the name alone
  // decides that it gets no guard.
  koWidget* made = m_manager->GetWidget(m_manager->CreateWidget(W("MAINFRAME")));
  made->SetName(krString("MADE_IN_CODE"));
  made->CreateCallbackTable()->OnMouseUp = Released;
  m_manager->InstallClickGuards(nullptr);
  const koWidgetCallbacks* guarded = W("CLICKABLE")->GetCallbacks();
  ASSERT_NE(guarded->OnMouseDown, nullptr);
  // Called directly with no mouse state: the guard has to answer true without needing one.
  EXPECT_TRUE(guarded->OnMouseDown(W("CLICKABLE"), 0, nullptr));
  EXPECT_EQ(own->OnMouseDown, &Pressed) << "its own press handler stays";
  EXPECT_EQ(W("PLAIN")->GetCallbacks(), nullptr) << "no click, no guard";
  EXPECT_EQ(made->GetCallbacks()->OnMouseDown, nullptr) << "a widget made in code is none of the definitions'";
}

TEST_F(OverlayManager, BrokenInterfacesAreReportedAndTheRestComesUp) {
  TestSupport::LogCapture log({wdLOG_EDITOR_ERROR, wdLOG_EDITOR_WARNING, krLOG_WARNING, krLOG_FAILED, krLOG_FILE});
  // No root file: not running, logged.
  m_manager = std::make_unique<ovwOverlayWidgetManager>();
  EXPECT_FALSE(m_manager->Init("../Data/Nowhere/"));
  EXPECT_FALSE(m_manager->IsRunning());
  EXPECT_TRUE(log.HasPart(wdLOG_EDITOR_ERROR, "invalid root module \"../Data/Nowhere/\""));
  EXPECT_NE(m_manager->GetRootWidget(), nullptr) << "the library's root stays for the 3D view";
  EXPECT_FALSE(m_manager->m_bGlobalReset()) << "never initialised";
  // An include cycle, a missing parent, a picture that does not exist and a
  // text file that is not UTF-16.
  Write(kRoot + std::string("overlay.ini"),
        "[#INCLUDE]\nFILE0 = a.ini\nFILE1 = missing.ini\n"
        "[GOOD]\nTYPE = WIDGET\nPARENT = ROOT\nSIZE = 0 0 10 10\nTEXTURE = NO_SUCH_PICTURE\n");
  // a.ini and b.ini include each other, so reading has to stop at a file it has already met, or
  // Init would not return.
  Write(kRoot + std::string("a.ini"), "[#INCLUDE]\nFILE0 = b.ini\n[FROM_A]\nTYPE = WIDGET\nPARENT = ROOT\n");
  Write(kRoot + std::string("b.ini"), "[#INCLUDE]\nFILE0 = a.ini\n[FROM_B]\nTYPE = WIDGET\nPARENT = ROOT\n");
  Write(kRoot + std::string("overlay_graphics.ini"), "[PIC]\nFILENAME = absent.tga\nSIZE = 0 0 8 8\n");
  Write(kRoot + std::string("texts/overlay_uk.ini"), "#FILE_VERSION 3\n#FIELD_ID X\nplain bytes\n");
  // Drops the messages of the failed start above, so that the count below belongs to the broken
  // parts.
  log.Clear();
  m_manager = std::make_unique<ovwOverlayWidgetManager>();
  // Only the missing root file made Init fail above; broken parts below an existing root are
  // logged and Init still returns true.
  ASSERT_TRUE(m_manager->Init(kRoot));
  EXPECT_NE(W("GOOD"), nullptr);
  EXPECT_TRUE(m_manager->IsDefined("GOOD"));
  EXPECT_GT(log.Count(), 0u) << "the broken parts are logged";
  // Init while running is refused, and the manager keeps running.
  log.Clear();
  EXPECT_FALSE(m_manager->Init(kRoot));
  EXPECT_TRUE(log.Has(wdLOG_EDITOR_WARNING, "[ovwOverlayWidgetManager] manager is running, reset it first."));
  EXPECT_TRUE(m_manager->IsRunning());
  // On a running manager the reset returns true and stops it, unlike the one above that never
  // started.
  EXPECT_TRUE(m_manager->m_bGlobalReset());
  EXPECT_FALSE(m_manager->IsRunning());
}

TEST_F(OverlayManager, ThePageFileIsWrittenOnceAndReadAfterwards) {
  // The picture is written before WriteInterface puts anything under Data, so the folder is made
  // here.
  std::filesystem::create_directories("../Data");
  // 256 pixels are the 16 x 16 that the graphics definition and the widget ask for.
  ASSERT_TRUE(WriteTga32("../Data/pic.tga", 16, 16, std::vector<uint32_t>(256, 0xFF336699u)));
  WriteInterface("[PICTURED]\nSIZE = 0 0 16 16\nTEXTURE = Picture_One\n");
  // Has to follow WriteInterface, which writes its own version of this file with a picture that is
  // not there.
  Write(kRoot + std::string("overlay_graphics.ini"), "[Picture_One]\nFILENAME = ../Data/pic.tga\nSIZE = 0 0 16 16\n");
  ASSERT_TRUE(Init());
  const std::string page = "../Data/OverlayTexturePage.dat";
  ASSERT_TRUE(std::filesystem::exists(page)) << "built and written at the first start";
  // An unchanged write time after the second start shows that the page was not written again.
  const auto written = std::filesystem::last_write_time(page);
  m_manager->m_bGlobalReset();
  ASSERT_TRUE(Init());
  EXPECT_EQ(std::filesystem::last_write_time(page), written) << "read at the next";
  // A forged page file is rebuilt.
  Write(page, "not a page file");
  // The reset lets the next start meet the changed file, as a new run of the game would.
  m_manager->m_bGlobalReset();
  ASSERT_TRUE(Init());
  EXPECT_NE(W("PICTURED"), nullptr);
}

}  // namespace
