/*
 * Puts a question into widgets found by name and holds the game clock at pause until a button is
 * clicked. Show wires the buttons for the chosen mode, fills the list and saves the clock's speed;
 * the click handlers record the answer or run a callback, and Close hides the box and restores the
 * speed. Both modes share the same widgets and state, so a new question takes the place of an open
 * one.
 */
#include "OverlayWidgetController/ovwYesNoBoxModule.h"

#include "Core/krLogChannelManager.h"
#include "Core/krStringUtf8.h"
#include "FrameworkBase/wdLogChannels.h"
#include "GeneralController/genGeneralController.h"
#include "GeneralController/genModuleChrono.h"
#include "OverlayWidget/Objects/koWidgetListBox.h"
#include "OverlayWidget/Objects/koWidgetScrollBar.h"
#include "OverlayWidget/koWidgetManager.h"

namespace {

constexpr const char* kBack = "MS_BOXYESNO_BACK";
constexpr const char* kList = "MS_BOXYESNO_LISTBOX2";
constexpr const char* kYesButton = "MS_BOXYESNO_BUTTON_YES";
constexpr const char* kNoButton = "MS_BOXYESNO_BUTTON_NO";
constexpr const char* kUserMessage = "BOX_USERMESSAGE_PAUSE_BLACK";
// Left and right: the question's lines are centred.
constexpr i32 kCentred = 3;

koWidget* FindBoxWidget(const char* name) { return koWidgetManager::FindNamed(name); }

void CentreLines(koWidgetListBox& list) {
  for (i32 i = 0; i < list.GetLineCount(); ++i) {
    const koWidgetListBoxLine* line = list.GetLine(i);
    // Missing lines and cells are skipped.
    if (koWidget* cell = line ? line->GetCell(0) : nullptr) cell->SetTextJustify(kCentred);
  }
}

bool TakeBoxPress(koWidget*, i32, const koMouseState*) { return true; }

void SetButton(const char* name, bool (*click)(koWidget*, i32, const koMouseState*)) {
  koWidget* button = FindBoxWidget(name);
  if (!button) return;
  // Both handlers are set anew for each question, which is how the same two buttons switch between
  // script and callback mode.
  koWidgetCallbacks* callbacks = button->CreateCallbackTable();
  callbacks->OnMouseDown = TakeBoxPress;
  callbacks->OnMouseUp = click;
}

}  // namespace

// Registers the instance that the static entry points and click handlers reach through
// GetInstance.
ovwYesNoBoxModule::ovwYesNoBoxModule(wdControllerBase* controller)
    : wdModuleBase(controller), krProcessInstance(this) {}

ovwYesNoBoxModule::~ovwYesNoBoxModule() = default;

void ovwYesNoBoxModule::m_vIgnite(const char* name) {
  wdModuleBase::m_vIgnite(name);
  // The pointers are kept from here on, so the interface must be loaded before the module is
  // ignited.
  m_pBack = FindBoxWidget(kBack);
  koWidget* list = FindBoxWidget(kList);
  m_pMessages = koWidgetListBox::From(list);
  if (m_pMessages) CentreLines(*m_pMessages);
  koWidgetManager* widgets = koWidgetManager::GetInstance();
  // Warns only when an interface is loaded but lacks the box; without a root widget there is
  // nothing to report.
  if (widgets && widgets->GetRootWidget() && (!m_pBack || !m_pMessages))
    KR_LOG(wdLOG_EDITOR_WARNING, "[ovwYesNoBoxModule] the interface defines no yes/no box (%s, %s)", kBack, kList);
}

bool ovwYesNoBoxModule::Show(const krWString& message, Mode mode, Callback yes, Callback no) {
  // Checked before anything changes, so a failed call leaves the clock and any open question as
  // they were.
  if (!m_pBack || !m_pMessages || !FindBoxWidget(kYesButton) || !FindBoxWidget(kNoButton)) {
    KR_LOG(wdLOG_EDITOR_ERROR, "[ovwYesNoBoxModule] no yes/no box to ask: %s", UnicodeToUtf8(message).GetText());
    return false;
  }
  if (const koWidget* userMessage = FindBoxWidget(kUserMessage); userMessage && userMessage->IsVisible())
    m_bUserMessageShown = 1;
  if (mode == Mode::kScript) {
    SetButton(kYesButton, OnScriptYes);
    SetButton(kNoButton, OnScriptNo);
  } else {
    SetButton(kYesButton, OnCallbackYes);
    SetButton(kNoButton, OnCallbackNo);
  }
  m_pMessages->ClearLines();
  m_pMessages->AddText(message, 0);
  // Adding text makes new lines, so the centring done at ignite has to be repeated.
  CentreLines(*m_pMessages);
  m_pBack->Show(true);
  if (koWidget* parent = m_pBack->GetParentWidget()) parent->SetFocusedChild(m_pBack, true);
  // Keeps a polling script from taking the answer to an earlier question for this one.
  if (mode == Mode::kScript) m_bAnswered = 0;
  // A second question while one is open keeps the speed saved by the
  // first: the answer gives the game back the speed from before either.
  if (genModuleChrono* clock = genGeneralController::GetModuleChrono()) {
    if (!m_bOpen) m_savedSpeed = clock->GetSpeed();
    clock->SetSpeed(genModuleChrono::kPause, 1);
  }
  // Set only after the speed was saved, since the test above needs the old value.
  m_bOpen = 1;
  if (mode == Mode::kCallback) {
    s_yes = yes;
    s_no = no;
  }
  // Four lines hide the bar, five show it.
  if (koWidgetScrollBar* bar = m_pMessages->GetVScrollBar())
    bar->Show(m_pMessages->GetLineCount() > kLinesWithoutScrollBar);
  return true;
}

void ovwYesNoBoxModule::Close() {
  if (m_bUserMessageShown) {
    m_bUserMessageShown = 0;
    if (koWidget* userMessage = FindBoxWidget(kUserMessage)) userMessage->Show(true);
  }
  m_bAnswered = 1;
  // Returns to the speed from before the first open question, which may itself have been a pause.
  if (genModuleChrono* clock = genGeneralController::GetModuleChrono()) clock->SetSpeed(m_savedSpeed, 1);
  m_bOpen = 0;
  if (m_pBack) m_pBack->Show(false);
}

bool ovwYesNoBoxModule::TakeAnswered() {
  if (!m_bAnswered) return false;
  // Each answer is reported once; the next call returns false until another question is closed.
  m_bAnswered = 0;
  return true;
}

void ovwYesNoBoxModule::SF_ShowYesNoBox_Script(const krWString& message, const krString&, const krString&) {
  if (ovwYesNoBoxModule* module = GetInstance()) module->Show(message, Mode::kScript, nullptr, nullptr);
}

bool ovwYesNoBoxModule::SF_ShowYesNoBox_CPP(const krWString& message, const krString&, const krString&, Callback yes,
                                            Callback no) {
  ovwYesNoBoxModule* module = GetInstance();
  if (!module || !module->Show(message, Mode::kCallback, yes, no)) {
    // Nobody can answer: the question is answered no, so that nothing
    // waits for it.
    if (no) no();
  }
  // True in both cases: the question is either open or already answered no.
  return true;
}

bool ovwYesNoBoxModule::OnScriptYes(koWidget*, i32, const koMouseState*) {
  if (ovwYesNoBoxModule* module = GetInstance()) {
    // Stored before Close raises the answered flag, so the answer is ready when that flag is seen.
    module->m_bAnswer = 1;
    module->Close();
  }
  return true;
}

bool ovwYesNoBoxModule::OnScriptNo(koWidget*, i32, const koMouseState*) {
  if (ovwYesNoBoxModule* module = GetInstance()) {
    module->m_bAnswer = 0;
    module->Close();
  }
  return true;
}

bool ovwYesNoBoxModule::OnCallbackYes(koWidget*, i32, const koMouseState*) {
  // Closed before the callback runs, so the callback may ask a further question. In the reverse
  // order Close would hide that new box and restart the clock under it.
  if (ovwYesNoBoxModule* module = GetInstance()) module->Close();
  if (s_yes) s_yes();
  return true;
}

bool ovwYesNoBoxModule::OnCallbackNo(koWidget*, i32, const koMouseState*) {
  // Same order as for yes, for the same reason; a null callback simply closes the box.
  if (ovwYesNoBoxModule* module = GetInstance()) module->Close();
  if (s_no) s_no();
  return true;
}

void ShowYesNoBoxDefault(const krWString& message) {
  ovwYesNoBoxModule::SF_ShowYesNoBox_Script(message, krString("OVW_YESNO_BOX_YES"), krString("OVW_YESNO_BOX_NO"));
}
