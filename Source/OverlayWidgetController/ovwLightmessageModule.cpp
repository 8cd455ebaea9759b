/*
 * Queues short notices and shows the first few of them in reusable sets of widgets, sliding them
 * into rows and fading them out. m_vIgnite builds the slots and measures the box; the Add methods
 * append records to the queue, and m_vProcess moves every record through waiting, showing, fading
 * and removal. A shown record and its slot refer to each other, the record by index and the slot
 * by pointer, so FreeSlot must break that link before a record is erased. The queue is a std::list
 * because those pointers must survive insertions and removals elsewhere in it. Records that leave
 * the queue pass into a short history, from which ReplayHistory can queue them again.
 */
#include "OverlayWidgetController/ovwLightmessageModule.h"

#include <strings.h>

#include <algorithm>

#include "Core/krINI.h"
#include "FrameworkBase/cVirtualTable.h"
#include "FrameworkBase/wdGlobalIni.h"
#include "GeneralController/genCameraModule.h"
#include "GeneralController/genCameraNode.h"
#include "GeneralController/genGeneralController.h"
#include "GeneralController/genModuleChrono.h"
#include "GeneralController/genModuleSound.h"
#include "Overlay/Loc/lcTextManager.h"
#include "OverlayWidget/Objects/koWidgetListBox.h"
#include "OverlayWidget/koWidget.h"
#include "OverlayWidget/koWidgetManager.h"
#include "OverlayWidgetController/ovwOverlayWidgetManager.h"

namespace {

// The templates of a slot's widgets, in the order of ovwLightmessageModule::Part.
constexpr const char* kTemplates[ovwLightmessageModule::kPartCount] = {"BOX_LIGHTMESSAGE",
                                                                       "PICTURE_ADVISERHEAD",
                                                                       "FLECHE_GOTO",
                                                                       "LIGHTMESSAGE_ADVISER_TEXT",
                                                                       "LIGHTMESSAGE_ADVISER_TEXT1",
                                                                       "LIGHTMESSAGE_ADVISER_TEXT2",
                                                                       "PICTURE_ADVISERHEAD_BORDER1",
                                                                       "PICTURE_ADVISERHEAD_BORDER2"};
constexpr const char* kParentName = "VIEWPORT";
// The hidden list that word-wraps a text to the width of the two lines.
constexpr const char* kWrapTester = "LIGHTMESSAGE_ADVISER_LISTBOX_TEST";
constexpr const char* kColourFile = "Box_LightMessage.ini";
constexpr const char* kSound = "LIGHTMESSAGE";
constexpr f32 kRowGapFactor = 0.2f;
// The arrow's camera looks at the target from this far on each axis.
constexpr f32 kCameraOffset = 5000.f;

koWidgetManager* Widgets() { return koWidgetManager::GetInstance(); }

const krWString& LocalisedText(const char* key) {
  // The function returns a reference, so the fallback must outlive the call.
  static const krWString empty;
  const koWidgetManager* widgets = Widgets();
  const lcTextManager* texts = widgets ? widgets->GetLocalisation() : nullptr;
  return texts && key ? texts->GetText(key) : empty;
}

// A picture the game's interface defines.
bool IsGraphicDefined(const char* name) {
  const ovwOverlayWidgetManager* widgets = GetOverlayWidgetManager();
  return widgets && name && *name && widgets->IsGraphicDefined(name);
}

bool SameText(const krWString& a, const krWString& b) {
  if (a.GetLength() != b.GetLength()) return false;
  // Only the letters A to Z are folded; accented letters must match exactly.
  const auto lower = [](krWChar c) { return c >= 'A' && c <= 'Z' ? static_cast<krWChar>(c - 'A' + 'a') : c; };
  for (u32 i = 0; i < a.GetLength(); ++i)
    if (lower(a.GetText()[i]) != lower(b.GetText()[i])) return false;
  return true;
}

// Without a global INI the hints count as switched on.
bool TutorialSwitch(const char* key) { return !wdGlobalIni || wdGlobalIni->GetBool("TUTORIAL", key, true); }

}  // namespace

ovwLightmessageModule::ovwLightmessageModule(wdControllerBase* controller)
    : wdModuleBase(controller), krProcessInstance(this), m_clock(genModuleChrono::GetApplicationTime) {}

ovwLightmessageModule::~ovwLightmessageModule() = default;

// An empty clock function gives time 0 instead of throwing.
i64 ovwLightmessageModule::Now() const { return m_clock ? m_clock() : 0; }

void ovwLightmessageModule::m_vIgnite(const char* name) {
  wdModuleBase::m_vIgnite(name);
  m_slots.clear();
  for (u32 i = 0; i < kSlotCount; ++i) CreateSlot();
  const koWidgetManager* widgets = Widgets();
  koWidget* tester = widgets ? widgets->FindWidget(kWrapTester, nullptr) : nullptr;
  m_pWrapTester = koWidgetListBox::From(tester);
  // Row positions are measured from the template box, so it must exist by now; without it the
  // origin and height keep their earlier values and RowY works from those.
  if (const koWidget* box = widgets ? widgets->FindWidget(kTemplates[kBox], nullptr) : nullptr) {
    m_rowOrigin = box->GetY();
    m_boxHeight = box->GetHeight();
  }
  // A box 50 high gives a gap of 0.2 * 50 = 10, so rows lie 60 apart.
  m_rowGap = kRowGapFactor * m_boxHeight;
  ReadColours();
}

// Builds one set of hidden widgets from the templates. The box is made first, because the other
// parts are created as its children. If a widget cannot be made, the remaining parts stay null,
// which is why every user of a slot tests its widgets. The slot is stored even when it is empty,
// so the slot count does not depend on the interface.
void ovwLightmessageModule::CreateSlot() {
  Slot slot;
  koWidgetManager* widgets = Widgets();
  koWidget* parent = widgets ? widgets->FindWidget(kParentName, nullptr) : nullptr;
  if (parent) {
    for (u32 part = 0; part < kPartCount; ++part) {
      koWidget* widget = widgets->GetWidget(widgets->CreateWidget(part == kBox ? parent : slot.widgets[kBox]));
      if (!widget) break;
      if (const koWidget* model = widgets->FindWidget(kTemplates[part], nullptr)) widget->CopyFrom(*model);
      widget->Show(false);
      slot.widgets[part] = widget;
    }
    if (koWidget* arrow = slot.widgets[kArrow]) {
      // The slot is not in the vector yet, so the current size is the index it is about to get.
      // OnArrowDown uses this number to find the slot again.
      arrow->SetUserId(static_cast<i32>(m_slots.size()));
      if (koWidgetCallbacks* callbacks = arrow->CreateCallbackTable()) callbacks->OnMouseDown = OnArrowDown;
    }
  }
  m_slots.push_back(slot);
}

void ovwLightmessageModule::ReadColours() {
  const krString* path = g_pVirtualTable ? g_pVirtualTable->Lookup(kColourFile) : nullptr;
  krINI ini;
  if (!path || !ini.Load(path->GetText())) return;
  const auto read = [&ini](const char* section, const char* key, Colour& colour) {
    krIntList list;
    // A missing or short list leaves the default colour from the class in place.
    if (ini.GetIntList(section, key, list) < 4) return;
    // The INI lists red, green, blue, alpha, while Colour holds alpha first: 42, 37, 44, 153
    // becomes {153, 42, 37, 44}. The mask keeps each value in 0 to 255.
    colour = {list[3] & 0xFF, list[0] & 0xFF, list[1] & 0xFF, list[2] & 0xFF};
  };
  read("BOX_LIGHTMESSAGE", "BACK_COLOR", m_back);
  read("BOX_LIGHTMESSAGE", "BORDER_COLOR", m_border);
  // Both head borders read the first border's key.
  read("PICTURE_ADVISERHEAD_BORDER1", "BORDER_COLOR", m_headBorder1);
  read("PICTURE_ADVISERHEAD_BORDER1", "BORDER_COLOR", m_headBorder2);
  read("LIGHTMESSAGE_ADVISER_TEXT", "TEXT_COLOR", m_textColour);
}

// ---- adding ---------------------------------------------------------------------------

void ovwLightmessageModule::Queue(LightMessageRecord record, const char* picture) {
  // An undefined picture leaves the name empty, and ShowInSlot then does not touch the head's
  // texture.
  if (IsGraphicDefined(picture)) record.picture.Assign(picture);
  // The waiting time counts from here, the display time from the moment the message gets a slot.
  record.queuedAt = Now();
  m_queue.push_back(std::move(record));
}

void ovwLightmessageModule::AddMessage(const krWString& text, const char* picture, i32 displayMs, i32 waitingMs) {
  LightMessageRecord record;
  record.text = text;
  record.displayTime = displayMs;
  record.waitingTime = waitingMs;
  Queue(std::move(record), picture);
}

void ovwLightmessageModule::AddMessageGoto(const krWString& text, const char* picture, const f32 target[3],
                                           i32 displayMs, i32 waitingMs) {
  LightMessageRecord record;
  record.text = text;
  record.displayTime = displayMs;
  record.waitingTime = waitingMs;
  record.hasTarget = 1;
  // The target must point to three floats; it is read without a null test.
  std::copy(target, target + 3, record.target);
  Queue(std::move(record), picture);
}

void ovwLightmessageModule::AddMessageByKey(const char* key, const char* picture, i32 displayMs, i32 waitingMs) {
  LightMessageRecord record;
  // The key is stored rather than its text, which is looked up when the message is shown. A key
  // without a text is left out, but the message is queued all the same.
  if (key && !LocalisedText(key).IsEmpty()) record.key.Assign(key);
  record.displayTime = displayMs;
  record.waitingTime = waitingMs;
  Queue(std::move(record), picture);
}

// Appends copies of the history to the queue, skipping entries whose key or text is already
// queued. Keys and texts are compared without regard to case, and an empty key or text matches
// nothing. While one replayed copy is still queued, the whole call does nothing.
void ovwLightmessageModule::ReplayHistory() {
  if (std::any_of(m_queue.begin(), m_queue.end(), [](const LightMessageRecord& r) { return r.replayed != 0; })) return;
  const i64 now = Now();
  for (const LightMessageRecord& old : m_history) {
    const bool queued = std::any_of(m_queue.begin(), m_queue.end(), [&old](const LightMessageRecord& r) {
      return (!old.key.IsEmpty() && strcasecmp(old.key.GetText(), r.key.GetText()) == 0) ||
             (!old.text.IsEmpty() && SameText(old.text, r.text));
    });
    if (queued) continue;
    // The fields are copied one by one so that slot, row, timers and flags start fresh. The
    // history entry still carries its remove flag, and a plain copy would be purged on the next
    // frame.
    LightMessageRecord copy;
    copy.text = old.text;
    copy.key = old.key;
    copy.picture = old.picture;
    copy.displayTime = old.displayTime;
    copy.waitingTime = old.waitingTime;
    copy.hasTarget = old.hasTarget;
    std::copy(old.target, old.target + 3, copy.target);
    copy.queuedAt = now;
    // The mark keeps Purge from putting the copy into the history a second time.
    copy.replayed = 1;
    m_queue.push_back(std::move(copy));
  }
}

// ---- each frame -----------------------------------------------------------------------

void ovwLightmessageModule::m_vProcess() {
  const i64 now = Now();
  // Expire marks the messages whose time is up, and Purge then frees their slots and rows so that
  // Assign can give them away in the same frame. Animate comes last, so a new message is placed at
  // once; a message whose fade ends there is purged on the next frame.
  Expire(now);
  Purge();
  if (!s_trailerMode || !s_trailerMode()) Assign(now);
  Animate(now);
}

void ovwLightmessageModule::Expire(i64 now) {
  for (LightMessageRecord& record : m_queue) {
    // A fading record is left alone, since restarting fadeStart every frame would keep the fade
    // from ending.
    if (record.fading) continue;
    // The comparison is strict: a message shown at 1000 for 5000 ms starts to fade on the first
    // frame after 6000. The slide into the row counts towards this time.
    if (record.slot >= 0 && now > record.shownAt + record.displayTime) {
      record.fadeStart = now;
      record.fading = 1;
      record.done = 1;
      // Clearing the target makes OnArrowDown ignore clicks during the fade.
      record.hasTarget = 0;
    } else if (record.slot < 0 && now > record.queuedAt + record.waitingTime) {
      record.done = 1;
      // A message that was never shown has nothing to fade, so it is removed directly.
      record.remove = 1;
    }
  }
}

// Breaks the link between a record and its slot on both sides and hides the widgets. A record
// without a slot is left as it is, so the call may be repeated.
void ovwLightmessageModule::FreeSlot(LightMessageRecord& record) {
  if (record.slot < 0 || static_cast<size_t>(record.slot) >= m_slots.size()) return;
  Slot& slot = m_slots[static_cast<size_t>(record.slot)];
  slot.message = nullptr;
  for (koWidget* widget : slot.widgets)
    if (widget) widget->Show(false);
  record.slot = -1;
}

void ovwLightmessageModule::Purge() {
  for (auto it = m_queue.begin(); it != m_queue.end();) {
    if (!it->remove) {
      ++it;
      continue;
    }
    // This must come before the erase, or the slot would point to a destroyed record. It also
    // means the history copy holds no slot.
    FreeSlot(*it);
    if (!it->replayed) {
      // The oldest entry makes room, so the history stays at three.
      if (m_history.size() >= kHistorySize) m_history.pop_front();
      m_history.push_back(*it);
    }
    it = m_queue.erase(it);
  }
}

// A record's row is its position in the queue, and only the first three positions get rows. When
// the first message leaves, the second moves from row 1 to row 0 and starts a new slide. A new
// record has row -1, so it also slides in when it first gets a row.
void ovwLightmessageModule::Assign(i64 now) {
  u32 row = 0;
  for (auto it = m_queue.begin(); it != m_queue.end() && row < kRows; ++it, ++row) {
    LightMessageRecord& record = *it;
    if (record.row != static_cast<i32>(row)) {
      record.row = static_cast<i32>(row);
      record.slideStart = now;
      record.sliding = 1;
    }
    // A message keeps its slot while its row changes. One that finds no free slot tries again on
    // the next frame.
    if (record.slot >= 0) continue;
    for (u32 s = 0; s < m_slots.size(); ++s) {
      if (m_slots[s].message) continue;
      ShowInSlot(record, s, row, now);
      break;
    }
  }
}

void ovwLightmessageModule::ShowInSlot(LightMessageRecord& record, u32 index, u32 row, i64 now) {
  Slot& slot = m_slots[index];
  // The pointer stays valid because list elements do not move.
  slot.message = &record;
  record.slot = static_cast<i32>(index);
  record.shownAt = now;
  // Everything is shown first; the text and arrow steps below then hide the parts this message
  // does not need, so they must stay after this loop.
  for (koWidget* widget : slot.widgets)
    if (widget) widget->Show(true);
  // The slot's last message may have faded to alpha 0, so full alpha has to be restored.
  SetSlotColours(slot, 1.f);
  // The box starts one row below its place, where the slide in Animate begins.
  if (koWidget* box = slot.widgets[kBox]) box->SetScreenPosition(box->GetX(), RowY(static_cast<i32>(row) + 1), false);
  if (!record.text.IsEmpty())
    SetSlotText(slot, record.text);
  else if (!record.key.IsEmpty())
    SetSlotText(slot, LocalisedText(record.key.GetText()));
  else
    SetSlotText(slot, krWString());
  if (koWidget* head = slot.widgets[kHead]; head && !record.picture.IsEmpty()) head->SetTexture(record.picture);
  if (koWidget* arrow = slot.widgets[kArrow]; arrow && !record.hasTarget) arrow->Show(false);
  if (genModuleSound* sound = genGeneralController::GetModuleSound()) sound->PlaySound(kSound);
}

// The text as the wrap tester breaks it into lines; one line without a
// tester.
std::vector<krWString> ovwLightmessageModule::WrapText(const krWString& text) const {
  if (!m_pWrapTester) return {text};
  // Lines left from an earlier text would otherwise be counted with the new ones.
  if (m_pWrapTester->GetLineCount() > 0) m_pWrapTester->ClearLines();
  m_pWrapTester->AddText(text, 0);
  std::vector<krWString> lines;
  for (i32 i = 0; i < m_pWrapTester->GetLineCount(); ++i) {
    const koWidgetListBoxLine* line = m_pWrapTester->GetLine(i);
    const koWidget* cell = line ? line->GetCell(0) : nullptr;
    const krWString* cellText = cell ? cell->GetText() : nullptr;
    lines.push_back(cellText ? *cellText : krWString());
  }
  // The result holds at least one line, even if the list box made none.
  if (lines.empty()) lines.push_back(text);
  return lines;
}

void ovwLightmessageModule::SetSlotText(Slot& slot, const krWString& text) {
  const std::vector<krWString> lines = WrapText(text);
  // A text that fits on one line uses the single text widget, a longer one the pair; the unused
  // widgets are cleared and hidden.
  const bool two = lines.size() > 1;
  if (koWidget* line = slot.widgets[kText]) {
    if (two)
      line->ClearText();
    else
      line->SetText(text);
    line->Show(!two);
  }
  // A third line and any after it are not shown.
  for (u32 i = 0; i < 2; ++i) {
    koWidget* widget = slot.widgets[i == 0 ? kText1 : kText2];
    if (!widget) continue;
    if (two)
      widget->SetText(lines[i]);
    else
      widget->ClearText();
    widget->Show(two);
  }
}

void ovwLightmessageModule::SetSlotColours(Slot& slot, f32 alpha) {
  const auto scaled = [alpha](const Colour& c) {
    // Only alpha is scaled, and the result is cut to a whole number: 153 at factor 0.5 gives 76.
    return Colour{static_cast<i32>(static_cast<f32>(c.a) * alpha), c.r, c.g, c.b};
  };
  const Colour back = scaled(m_back), border = scaled(m_border), text = scaled(m_textColour);
  const Colour head1 = scaled(m_headBorder1), head2 = scaled(m_headBorder2);
  if (koWidget* box = slot.widgets[kBox]) {
    box->SetBackColor(back.r, back.g, back.b, back.a);
    box->SetBorderColor(border.r, border.g, border.b, border.a);
  }
  for (Part part : {kText, kText1, kText2})
    if (koWidget* widget = slot.widgets[part]) widget->SetTextColor(text.r, text.g, text.b, text.a);
  if (koWidget* widget = slot.widgets[kHeadBorder1]) widget->SetBorderColor(head1.r, head1.g, head1.b, head1.a);
  if (koWidget* widget = slot.widgets[kHeadBorder2]) widget->SetBorderColor(head2.r, head2.g, head2.b, head2.a);
}

// Fading takes precedence over sliding, so a box that begins to fade stops where it is. Both run
// on elapsed time, not on a frame count, and last 700 ms.
void ovwLightmessageModule::Animate(i64 now) {
  for (Slot& slot : m_slots) {
    LightMessageRecord* record = slot.message;
    if (!record) continue;
    koWidget* box = slot.widgets[kBox];
    if (record->fading) {
      // After 350 ms t is 0.5 and half of the alpha is left. Past 700 ms t is held at 1, so the
      // alpha cannot turn negative, and the record is marked for Purge.
      f32 t = static_cast<f32>(now - record->fadeStart) / kAnimationMs;
      if (t > 1.f) {
        record->remove = 1;
        t = 1.f;
      }
      SetSlotColours(slot, 1.f - t);
      // SetSlotColours does not reach the head picture and the arrow, so they are hidden as soon
      // as the fade starts.
      for (Part part : {kHead, kArrow})
        if (koWidget* widget = slot.widgets[part]; widget && widget->IsVisible()) widget->Show(false);
    } else if (record->sliding) {
      const f32 t = static_cast<f32>(now - record->slideStart) / kAnimationMs;
      // With rows at 100 and 160, a slide into row 0 starts at 160, is at 130 after 350 ms and
      // ends at 100.
      const f32 from = RowY(record->row + 1), to = RowY(record->row);
      if (t > 1.f) record->sliding = 0;
      if (box) box->SetScreenPosition(box->GetX(), t > 1.f ? to : from + t * (to - from), false);
    }
  }
}

void ovwLightmessageModule::m_vReset() {
  for (LightMessageRecord& record : m_queue) {
    record.remove = 1;
    // Slots are freed before the records go; the slots themselves remain for later messages.
    FreeSlot(record);
  }
  Purge();
  m_queue.clear();
  // Purge has just moved records into the history, so it must be cleared last.
  m_history.clear();
}

// Finds the message through the slot index in the arrow's user id. It returns true on every path,
// even when there is no message, target or camera.
bool ovwLightmessageModule::OnArrowDown(koWidget* arrow, i32, const koMouseState*) {
  const ovwLightmessageModule* module = GetInstance();
  const i32 index = arrow ? arrow->GetUserId() : -1;
  if (!module || index < 0 || static_cast<size_t>(index) >= module->m_slots.size()) return true;
  const LightMessageRecord* record = module->m_slots[static_cast<size_t>(index)].message;
  genCameraModule* cameras = genGeneralController::GetCameraModule();
  genCameraNode* camera = cameras ? cameras->GetCurrentCamera() : nullptr;
  if (!record || !record->hasTarget || !camera) return true;
  const kmPnt3<float> target(record->target[0], record->target[1], record->target[2]);
  // A target at (1000, 2000, 0) puts the camera at (6000, 7000, 5000), looking down the diagonal.
  camera->SetPosition(kmPnt3<float>(target.x + kCameraOffset, target.y + kCameraOffset, target.z + kCameraOffset), 0);
  camera->SetTarget(target, 0);
  return true;
}

// ---- the pop-ups of game code -------------------------------------------------------------

void ShowAdvisorPopupKey(const char* key) {
  // Pop-ups may wait 5000 ms for a row and then show for 5000 ms.
  if (ovwLightmessageModule* module = ovwLightmessageModule::GetInstance())
    module->AddMessageByKey(key, ovwLightmessageModule::kPicture, ovwLightmessageModule::kPopupMs,
                            ovwLightmessageModule::kPopupMs);
}

void ShowAdvisorPopupText(const krWString& text) {
  if (ovwLightmessageModule* module = ovwLightmessageModule::GetInstance())
    module->AddMessage(text, ovwLightmessageModule::kPicture, ovwLightmessageModule::kPopupMs,
                       ovwLightmessageModule::kPopupMs);
}

void ShowAdvisorMessageSim(const char* key) {
  ovwLightmessageModule* module = ovwLightmessageModule::GetInstance();
  // Hints may wait 8000 ms and show for 7000 ms, both longer than a pop-up.
  if (module && TutorialSwitch("ShowMessageSim"))
    module->AddMessageByKey(key, ovwLightmessageModule::kPicture, ovwLightmessageModule::kHintDisplayMs,
                            ovwLightmessageModule::kHintWaitingMs);
}

void ShowAdvisorMessageDefense(const char* key) {
  ovwLightmessageModule* module = ovwLightmessageModule::GetInstance();
  if (module && TutorialSwitch("ShowMessageDefense"))
    module->AddMessageByKey(key, ovwLightmessageModule::kPicture, ovwLightmessageModule::kHintDisplayMs,
                            ovwLightmessageModule::kHintWaitingMs);
}
