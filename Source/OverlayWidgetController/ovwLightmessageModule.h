// The adviser's light messages: short notices that slide in at the top of
// the play view, stay a while and fade out. At most three show at once in
// rows; the others wait in a queue, each until its own waiting time runs
// out. The last three messages that left the queue are kept and can be
// queued again. Each shown message takes one of four slots, each a copy of
// the message box "BOX_LIGHTMESSAGE" and its seven children, made once.
#pragma once

#include <functional>
#include <list>
#include <vector>

#include "Core/krProcessInstance.h"
#include "Core/krStringBasic.h"
#include "FrameworkBase/wdModuleBase.h"

class koWidget;
class koWidgetListBox;
struct koMouseState;

struct LightMessageRecord {
  i32 slot = -1;
  krWString text;
  krString key;
  krString picture;
  i64 displayTime = 0;
  i64 waitingTime = 0;
  i64 shownAt = 0;
  i64 queuedAt = 0;
  i64 fadeStart = 0;
  i64 slideStart = 0;
  u8 hasTarget = 0;
  f32 target[3] = {0.f, 0.f, 0.f};
  u8 sliding = 0;
  u8 fading = 0;
  u8 done = 0;
  u8 remove = 0;
  i32 row = -1;
  u8 replayed = 0;
};

class ovwLightmessageModule : public wdModuleBase, public krProcessInstance<ovwLightmessageModule> {
 public:
  static constexpr u32 kSlotCount = 4;
  static constexpr u32 kRows = 3;
  static constexpr u32 kHistorySize = 3;
  // Sliding into a row and fading out each take this long (milliseconds).
  static constexpr f32 kAnimationMs = 700.f;
  static constexpr const char* kPicture = "GFX_ADVISOR_POP_UP_SELECTION";
  // The times of a pop-up, and of the simulation's and defence's hints.
  static constexpr i32 kPopupMs = 5000;
  static constexpr i32 kHintDisplayMs = 7000;
  static constexpr i32 kHintWaitingMs = 8000;

  // A slot's widgets, in the order of its children.
  enum Part : u32 { kBox, kHead, kArrow, kText, kText1, kText2, kHeadBorder1, kHeadBorder2, kPartCount };
  struct Slot {
    LightMessageRecord* message = nullptr;
    koWidget* widgets[kPartCount] = {};
  };

  explicit ovwLightmessageModule(wdControllerBase* controller);
  ~ovwLightmessageModule() override;

  void m_vIgnite(const char* name) override;
  void m_vReset() override;
  void m_vProcess() override;
  const char* GetName() const override { return "ovwLightmessageModule"; }

  void AddMessage(const krWString& text, const char* picture, i32 displayMs, i32 waitingMs);
  void AddMessageGoto(const krWString& text, const char* picture, const f32 target[3], i32 displayMs, i32 waitingMs);
  void AddMessageByKey(const char* key, const char* picture, i32 displayMs, i32 waitingMs);
  // Queues the history again, unless copies of it are still queued.
  void ReplayHistory();

  // The application time the module runs on (milliseconds); tests set
  // their own.
  void SetClock(std::function<i64()> clock) { m_clock = std::move(clock); }
  // While the game plays a trailer, messages expire but none is shown.
  static void SetTrailerModeQuery(bool (*trailer)()) { s_trailerMode = trailer; }

  const std::list<LightMessageRecord>& GetQueue() const { return m_queue; }
  const std::list<LightMessageRecord>& GetHistory() const { return m_history; }
  const std::vector<Slot>& GetSlots() const { return m_slots; }
  // The y of a row's box.
  f32 RowY(i32 row) const { return m_rowOrigin + static_cast<f32>(row) * (m_boxHeight + m_rowGap); }

  // The arrow's click: the current camera flies to the message's place.
  static bool OnArrowDown(koWidget* arrow, i32 code, const koMouseState* mouse);

 private:
  // A colour with its alpha scaled by a factor in [0, 1].
  struct Colour {
    i32 a, r, g, b;
  };

  void Queue(LightMessageRecord record, const char* picture);
  void CreateSlot();
  void ReadColours();
  void Expire(i64 now);
  void Purge();
  void Assign(i64 now);
  void Animate(i64 now);
  void ShowInSlot(LightMessageRecord& record, u32 slot, u32 row, i64 now);
  void SetSlotText(Slot& slot, const krWString& text);
  std::vector<krWString> WrapText(const krWString& text) const;
  void SetSlotColours(Slot& slot, f32 alpha);
  void FreeSlot(LightMessageRecord& record);
  i64 Now() const;

  f32 m_rowOrigin = 0.f;
  f32 m_boxHeight = 0.f;
  f32 m_rowGap = 0.f;
  std::vector<Slot> m_slots;
  koWidgetListBox* m_pWrapTester = nullptr;
  std::list<LightMessageRecord> m_queue;
  Colour m_back = {153, 42, 37, 44};
  Colour m_border = {255, 99, 94, 98};
  Colour m_headBorder1 = {255, 145, 145, 145};
  Colour m_headBorder2 = {255, 0, 0, 0};
  Colour m_textColour = {255, 230, 220, 250};
  std::list<LightMessageRecord> m_history;
  std::function<i64()> m_clock;

  static inline bool (*s_trailerMode)() = nullptr;
};

// The pop-ups of game code, all with the picture "GFX_ADVISOR_POP_UP_SELECTION";
// nothing happens while no module exists. The simulation's and the
// defence's hints show only while the global INI's [TUTORIAL]
// "ShowMessageSim" and "ShowMessageDefense" are on (default on).
void ShowAdvisorPopupKey(const char* key);
void ShowAdvisorPopupText(const krWString& text);
void ShowAdvisorMessageSim(const char* key);
void ShowAdvisorMessageDefense(const char* key);
