// The yes/no box: a modal question with two buttons over the play view that
// pauses the game until the player answers, then gives the clock back the
// speed it had. Game code asks with two callbacks; scripts ask and poll the
// answered and answer flags.
#pragma once

#include "Core/krProcessInstance.h"
#include "Core/krStringBasic.h"
#include "FrameworkBase/wdModuleBase.h"

class koWidget;
class koWidgetListBox;
struct koMouseState;

class ovwYesNoBoxModule : public wdModuleBase, public krProcessInstance<ovwYesNoBoxModule> {
 public:
  typedef void (*Callback)();
  // Past this many lines the question's list shows its scroll bar.
  static constexpr i32 kLinesWithoutScrollBar = 4;

  explicit ovwYesNoBoxModule(wdControllerBase* controller);
  ~ovwYesNoBoxModule() override;

  void m_vIgnite(const char* name) override;
  bool m_bSerializeSituation(krStreamIO*) override { return false; }
  const char* GetName() const override { return "ovwYesNoBoxModule"; }

  // The question in script mode: the buttons set the answer flag.
  static void SF_ShowYesNoBox_Script(const krWString& message, const krString& yesLabel, const krString& noLabel);
  // The question in callback mode: a button runs its callback (either may
  // be null). Without the box's widgets the question is logged and answered
  // no at once.
  static bool SF_ShowYesNoBox_CPP(const krWString& message, const krString& yesLabel, const krString& noLabel,
                                  Callback yes, Callback no);

  koWidget* GetBack() const { return m_pBack; }
  bool IsOpen() const { return m_bOpen != 0; }
  // Whether the player answered since the last call (cleared by asking).
  bool TakeAnswered();
  bool GetAnswer() const { return m_bAnswer != 0; }
  u32 GetSavedSpeed() const { return m_savedSpeed; }

  // The buttons' click handlers.
  static bool OnScriptYes(koWidget* widget, i32 code, const koMouseState* mouse);
  static bool OnScriptNo(koWidget* widget, i32 code, const koMouseState* mouse);
  static bool OnCallbackYes(koWidget* widget, i32 code, const koMouseState* mouse);
  static bool OnCallbackNo(koWidget* widget, i32 code, const koMouseState* mouse);

 private:
  enum class Mode { kScript, kCallback };
  bool Show(const krWString& message, Mode mode, Callback yes, Callback no);
  void Close();

  koWidget* m_pBack = nullptr;
  koWidgetListBox* m_pMessages = nullptr;
  u32 m_savedSpeed = 0;
  u8 m_bAnswered = 0;
  u8 m_bAnswer = 0;
  u8 m_bUserMessageShown = 0;
  u8 m_bOpen = 0;

  static inline Callback s_yes = nullptr;
  static inline Callback s_no = nullptr;
};

// The question with the labels "OVW_YESNO_BOX_YES" and "OVW_YESNO_BOX_NO".
void ShowYesNoBoxDefault(const krWString& message);
