// The adviser's light messages: three at a time in rows, the others waiting
// until their waiting time runs out, a history of three that can be queued
// again, and the messages of the entity kinds and the city reaching the
// message box of the running editor.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EntityController/entGameplayHooks.h"
#include "EntityController/entTroopHooks.h"
#include "OverlayWidget/koWidget.h"
#include "OverlayWidgetController/ovwLightmessageModule.h"
#include "SimulationController/simCityServices.h"
#include "Wendrel/wkEditorFrameWnd.h"
#include "wkWorldFixture.h"

namespace {

krWString Wide(const std::string& text) {
  krWString out;
  for (char c : text) out.AppendChar(static_cast<krWChar>(static_cast<unsigned char>(c)));
  return out;
}

std::string Narrow(const krWString* text) {
  std::string out;
  for (u32 i = 0; text && i < text->GetLength(); ++i) out += static_cast<char>(text->GetText()[i]);
  return out;
}

// The module alone, on a clock the test turns; no widgets.
class LightMessages : public ::testing::Test {
 protected:
  void SetUp() override {
    m_module.SetClock([this] { return m_now; });
    m_module.m_vIgnite("");
  }
  void TearDown() override {
    m_module.m_vKill();
    ovwLightmessageModule::SetTrailerModeQuery(nullptr);
  }
  void At(i64 now) {
    m_now = now;
    m_module.m_vProcess();
  }
  void Add(const char* text, i32 displayMs, i32 waitingMs) {
    m_module.AddMessage(Wide(text), ovwLightmessageModule::kPicture, displayMs, waitingMs);
  }
  // The texts of the queue: shown ones with their slot, waiting ones with "-".
  std::string Queue() const {
    std::string out;
    for (const LightMessageRecord& r : m_module.GetQueue())
      out += Narrow(&r.text) + (r.slot >= 0 ? std::to_string(r.slot) : std::string("-")) + " ";
    return out;
  }
  std::string History() const {
    std::string out;
    for (const LightMessageRecord& r : m_module.GetHistory()) out += Narrow(&r.text) + " ";
    return out;
  }

  i64 m_now = 0;
  ovwLightmessageModule m_module{nullptr};
};

TEST_F(LightMessages, ThreeShowTheFourthWaitsForAFreeSlotOrItsTimeRunsOut) {
  struct Case {
    i32 fourthWaitingMs;
    const char* queueAfterFirstFaded;
    const char* history;
  };
  // The first frees its slot once shown 5000 ms and faded 700 ms more.
  const Case cases[] = {{8000, "b1 c2 d0 ", "a "}, {5000, "b1 c2 ", "d a "}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fourthWaitingMs);
    m_module.m_vReset();
    At(0);
    Add("a", 5000, 8000);
    Add("b", 6000, 8000);
    Add("c", 6000, 8000);
    Add("d", 5000, c.fourthWaitingMs);
    At(0);
    EXPECT_EQ(Queue(), "a0 b1 c2 d- ");
    EXPECT_EQ(m_module.GetQueue().front().row, 0);
    At(5001);
    EXPECT_EQ(m_module.GetQueue().front().fading, 1) << "a is over and fades";
    At(5702);
    At(5703);
    EXPECT_EQ(Queue(), c.queueAfterFirstFaded);
    EXPECT_EQ(History(), c.history);
  }
}

TEST_F(LightMessages, RowsSlideUpAndFadingScalesNothingOnceRemoved) {
  Add("a", 1000, 8000);
  Add("b", 9000, 9000);
  At(0);
  const LightMessageRecord& b = m_module.GetQueue().back();
  EXPECT_EQ(b.row, 1);
  EXPECT_EQ(b.sliding, 1);
  At(800);
  EXPECT_EQ(b.sliding, 0) << "a slide takes 700 ms";
  At(1001);
  At(1702);
  At(1703);
  ASSERT_EQ(Queue(), "b1 ");
  EXPECT_EQ(m_module.GetQueue().front().row, 0) << "b moves up to the first row";
  EXPECT_EQ(m_module.GetQueue().front().sliding, 1);
}

TEST_F(LightMessages, HistoryKeepsThreeReplaysOnceAndResetEmptiesAll) {
  for (const char* text : {"a", "b", "c", "d"}) Add(text, 10, 10);
  At(0);
  At(20);
  At(800);
  At(801);
  EXPECT_EQ(Queue(), "");
  EXPECT_EQ(History(), "a b c ") << "d left first, unshown, and was pushed out";
  m_module.ReplayHistory();
  m_module.ReplayHistory();
  EXPECT_EQ(Queue(), "a- b- c- ") << "the copies are queued once";
  // A message already queued with the same text (any case) is not copied.
  m_module.m_vReset();
  At(1000);
  Add("x", 10, 10);
  At(1000);
  At(1020);
  At(1800);
  At(1801);
  Add("X", 5000, 5000);
  m_module.ReplayHistory();
  EXPECT_EQ(Queue(), "X- ");
  At(1802);
  EXPECT_EQ(Queue(), "X0 ");
  m_module.m_vReset();
  EXPECT_EQ(Queue(), "");
  EXPECT_EQ(History(), "");
  EXPECT_EQ(m_module.GetSlots()[0].message, nullptr);
}

TEST_F(LightMessages, InATrailerMessagesExpireButNoneShows) {
  ovwLightmessageModule::SetTrailerModeQuery([] { return true; });
  Add("a", 5000, 100);
  At(0);
  EXPECT_EQ(Queue(), "a- ");
  At(101);
  EXPECT_EQ(Queue(), "");
  EXPECT_EQ(History(), "a ");
}

// The editor's world with the sample interface, which holds the message box.
class AdviserWorld : public wkTest::SampleInterfaceWorldTest {};

// Sends the messages in the world's first frame, then reads the slots.
class AdviserFrame : public wkEditorFrameWnd {
 public:
  void m_vOnIdle() override {
    if (GetWorld() && ++frames == 1) {
      entGameplayHooks::Get().advisorMessage("NOMORERESSOURCESFISHING_HUT");
      simCityServices::Get().showAdvisor("TUTO_STOCK_INSUFFICIENT", 7000, 8000);
      // The troops' message: a localised text and UTF-8 of their own (an
      // e acute and a euro sign, as escapes: narrow literals are 1252), too
      // long for one line.
      const entTroopHooks& troops = entTroopHooks::Get();
      troops.adviser(troops.localisedText("CANDESTROYTROOPS") + " Move them out first \xC3\xA9\xE2\x82\xAC",
                     entADVISER_PICTURE, entADVISER_MS, entADVISER_MS);
    }
    wkEditorFrameWnd::m_vOnIdle();
    const ovwLightmessageModule* adviser = ovwLightmessageModule::GetInstance();
    if (!adviser || frames < 2) return;
    texts.clear();
    wide.clear();
    // A shown text: its one line, or its two lines joined by "|".
    const auto shown = [](const koWidget* w) { return w && w->IsVisible() && w->GetText() ? w->GetText() : nullptr; };
    const auto utf16 = [](const krWString* t) {
      return std::u16string(reinterpret_cast<const char16_t*>(t->GetText()), t->GetLength());
    };
    for (const ovwLightmessageModule::Slot& slot : adviser->GetSlots()) {
      const koWidget* box = slot.widgets[ovwLightmessageModule::kBox];
      if (!slot.message || !box || !box->IsVisible()) continue;
      const krWString* one = shown(slot.widgets[ovwLightmessageModule::kText]);
      const krWString* first = shown(slot.widgets[ovwLightmessageModule::kText1]);
      const krWString* second = shown(slot.widgets[ovwLightmessageModule::kText2]);
      if (one) {
        texts.push_back(Narrow(one));
        wide.push_back(utf16(one));
      } else if (first && second) {
        texts.push_back(Narrow(first) + "|" + Narrow(second));
        wide.push_back(utf16(first) + u"|" + utf16(second));
      }
    }
  }
  int frames = 0;
  std::vector<std::string> texts;
  std::vector<std::u16string> wide;
};

TEST_F(AdviserWorld, AnExhaustedResourceAndTheCitysAndTroopsMessagesReachTheMessageBox) {
  AdviserFrame frame;
  plUser32::SetIdleFrameLimit(4);
  ASSERT_EQ(fwkFrameWnd::RunFrame(&frame), 0);
  ASSERT_EQ(frame.texts.size(), 3u);
  EXPECT_EQ(frame.texts[0], "The fish are gone: the fishing hut is closed.");
  EXPECT_EQ(frame.texts[1], "The granaries are too small for the food to |come.") << "two lines in the sample font";
  ASSERT_EQ(frame.wide.size(), 3u);
  // Wrapped on two lines at a blank, which the first keeps.
  const std::u16string& wrapped = frame.wide[2];
  const size_t bar = wrapped.find(u'|');
  ASSERT_NE(bar, std::u16string::npos) << frame.texts[2];
  EXPECT_GT(bar, 0u);
  EXPECT_LT(bar + 1, wrapped.size());
  EXPECT_EQ(wrapped.substr(0, bar) + wrapped.substr(bar + 1),
            u"A building that holds troops cannot be destroyed. Move them out first \u00E9\u20AC");
  EXPECT_FALSE(entGameplayHooks::Get().advisorMessage) << "the world's end empties the hook";
  EXPECT_FALSE(entTroopHooks::Get().adviser);
}

}  // namespace
