/*
 * Runs a one-line text field: key events edit the text at a cursor index, and Update draws a
 * blinking cursor while the field is in edit mode. SetEditing goes through the widget manager,
 * which holds the text input, and OnEvent stores the mode and the other settings. A key event
 * passes through ApplyKey, which handles moves and deletions itself and gives ordinary characters
 * to TypeChar. The blink phase is shared by all fields.
 */
#include "OverlayWidget/Objects/koWidgetEditText.h"

#include "Core/krINI.h"
#include "Graph3D/LowLevel/kgFontDx.h"
#include "OverlayWidget/koWidgetManager.h"
#include "Win32/plWin32System.h"

namespace {

// Key values above this are virtual keys with their code in the low 16 bits; the rest are
// characters. So 0x10025 is the left arrow, while 0x25 is the percent sign.
constexpr u32 kEditVirtualKeyFloor = 0xFFFF;
constexpr u32 kEditCursorColour = 0xFFFFFFFFu;
constexpr f32 kEditCursorWidth = 2.f;

// These are the virtual-key codes of Windows.
enum EditVirtualKey : u32 {
  kVkEnd = 0x23,
  kVkHome = 0x24,
  kVkLeft = 0x25,
  kVkRight = 0x27,
  kVkInsert = 0x2D,
  kVkDelete = 0x2E
};
enum EditChar : krWChar { kCharBackspace = 8, kCharEnter = 13 };

// One phase for every edit box on screen.
struct koEditBlink {
  bool visible = true;
  bool started = false;
  u32 lastChange = 0;
};
koEditBlink g_editBlink;

// Null without a manager or a font list; GetCursorRect then leaves the cursor at the start of the
// text.
kgFontDx* EditFont(u8 index) {
  koWidgetManager* manager = koWidgetManager::GetInstance();
  koFontList* fonts = manager ? manager->GetFontList() : nullptr;
  return fonts ? fonts->GetFont(index) : nullptr;
}

}  // namespace

koWidgetEditText::koWidgetEditText() { SetType(koTYPE_EDIT); }

bool koWidgetEditText::IsCursorPhaseVisible() { return g_editBlink.visible; }
// Makes the cursor visible and stops the clock, so the next Update of a field in edit mode begins
// a full period.
void koWidgetEditText::RestartBlink() { g_editBlink = koEditBlink{}; }

// The result is the position in the table plus one, so S32 gives 1 and IP gives 7, and the order
// of the names must not change. Null or an unknown name gives kAny.
i32 koWidgetEditText::ParseInputType(const char* text) {
  static const char* const kNames[] = {"S32", "U32", "F32", "ALPHA", "ALPHANUM", "FILENAME", "IP"};
  for (i32 i = 0; i < static_cast<i32>(std::size(kNames)); ++i)
    if (text && krString::StrICmp(text, kNames[i]) == 0) return i + 1;
  return kAny;
}

void koWidgetEditText::CopyFrom(const koWidget& other) {
  koWidget::CopyFrom(other);
  koWidgetManager* manager = koWidgetManager::GetInstance();
  koWidget* held = manager ? manager->GetWidget(other.GetId()) : nullptr;
  if (!held || held->GetType() != koTYPE_EDIT) return;
  const auto* source = static_cast<const koWidgetEditText*>(held);
  m_inputType = source->m_inputType;
  m_maxLength = source->m_maxLength;
  // Taken over after the base copy, because a koMsgText event would set the cursor back to 0.
  m_cursor = source->m_cursor;
  m_bEditing = source->m_bEditing;
  m_bToUpper = source->m_bToUpper;
  m_bToLower = source->m_bToLower;
}

void koWidgetEditText::LoadProperties(krINI& ini, const char* section) {
  koWidget::LoadProperties(ini, section);
  if (ini.HasKey(section, "EDIT_MAX_LENGTH")) SendEvent(koMsgEditMaxLength, ini.GetInt(section, "EDIT_MAX_LENGTH", -1));
  const bool upper = (ini.GetInt(section, "EDIT_TO_UPPER", 0) & 1) != 0;
  if (upper != IsToUpper()) SendEvent(koMsgEditToUpper, upper);
  const bool lower = (ini.GetInt(section, "EDIT_TO_LOWER", 0) & 1) != 0;
  if (lower != IsToLower()) SendEvent(koMsgEditToLower, lower);
  if (ini.GetString(section, "EDIT_TYPE", nullptr)) {
    const krString type(ini.GetCurrentValue());
    SendEvent(koMsgEditType, ParseInputType(type.GetText()));
  }
}

// Switching off only tells the manager. Switching on first ends a text input already in progress,
// then claims it for this field and puts the cursor behind the last character. Without a manager
// nothing happens.
void koWidgetEditText::SetEditing(bool on) {
  koWidgetManager* manager = koWidgetManager::GetInstance();
  if (!manager) return;
  if (!on) {
    manager->SetTextInput(this, false);
    return;
  }
  if (manager->IsTextInput()) manager->SetTextInput(nullptr, false);
  manager->SetTextInput(this, true);
  SetEditMode(true);
  if (m_pText) m_cursor = static_cast<i32>(m_pText->GetLength());
}

void koWidgetEditText::DoSetActive(bool state) {
  // An inactive field takes no more keys and draws no cursor.
  if (!state) m_bEditing = 0;
  koWidget::DoSetActive(state);
}

bool koWidgetEditText::OnMouseDown(i32 code, const koMouseState* mouse) {
  // The pointer position is not used: a click puts the cursor at the end of the text.
  if (code == 0) SetEditing(true);
  return koWidget::OnMouseDown(code, mouse);
}

i32 koWidgetEditText::OnEvent(i32 id, koMsgValue v1, koMsgValue v2, koMsgValue v3, koMsgValue v4) {
  switch (id) {
    case koMsgKeyDown:
      // ApplyKey and TypeChar work on an existing text, so the first key event creates an empty
      // one.
      if (!m_pText) m_pText = koMakeOverlay<krWString>();
      if (m_bEditing) ApplyKey(v1);
      break;
    case koMsgText:
      // New text may be shorter than the old, so the cursor returns to the start.
      m_cursor = 0;
      break;
    case koMsgEditType:
      m_inputType = static_cast<i32>(v1);
      break;
    case koMsgEditMode:
      m_bEditing = static_cast<u8>(v1 & 1);
      break;
    case koMsgEditMaxLength:
      m_maxLength = static_cast<i32>(v1);
      break;
    case koMsgEditToUpper:
      m_bToUpper = static_cast<u8>(v1 & 1);
      break;
    case koMsgEditToLower:
      m_bToLower = static_cast<u8>(v1 & 1);
      break;
    case koMsgEditCursor:
      // The position is stored as given, even past the end; the code that types, deletes backwards
      // or measures brings it into range. Without a text it is ignored.
      if (m_pText) m_cursor = static_cast<i32>(v1);
      break;
    case koMsgEditInsert:
      m_bInsert = static_cast<u8>(v1 & 1);
      break;
    default:
      break;
  }
  return koWidget::OnEvent(id, v1, v2, v3, v4);
}

void koWidgetEditText::ApplyKey(koMsgValue key) {
  if (!m_pText) return;
  const i32 length = static_cast<i32>(m_pText->GetLength());
  if (static_cast<u64>(key) > kEditVirtualKeyFloor) {
    switch (static_cast<u32>(key) & 0xFFFF) {
      case kVkEnd:
        m_cursor = length;
        break;
      case kVkHome:
        m_cursor = 0;
        break;
      case kVkLeft:
        if (m_cursor > 0) --m_cursor;
        break;
      case kVkRight:
        if (m_cursor < length) ++m_cursor;
        break;
      case kVkInsert:
        SendEvent(koMsgEditInsert, m_bInsert ? 0 : 1);
        break;
      case kVkDelete:
        // The cursor stays and the rest moves up: "abc" with the cursor at 1 becomes "ac". At the
        // end there is nothing to delete.
        if (m_cursor >= 0 && m_cursor < length) m_pText->Erase(static_cast<u32>(m_cursor), 1);
        break;
      default:
        break;
    }
    return;
  }
  const krWChar c = static_cast<krWChar>(key);
  if (c == kCharBackspace) {
    // A cursor that message 53 put past the end first comes back to it.
    if (m_cursor > length) m_cursor = length;
    // Steps back first, then erases there: "abc" with the cursor at 2 becomes "ac" with the cursor
    // at 1.
    if (m_cursor >= 1) {
      --m_cursor;
      m_pText->Erase(static_cast<u32>(m_cursor), 1);
    }
  } else if (c == kCharEnter) {
    // Enter ends the input and adds no character.
    if (koWidgetManager* manager = koWidgetManager::GetInstance()) manager->SetTextInput(this, false);
  } else {
    TypeChar(c);
  }
}

void koWidgetEditText::TypeChar(krWChar c) {
  const i32 length = static_cast<i32>(m_pText->GetLength());
  // The limit -1 means none. A full text refuses every character, even one that would only
  // overwrite.
  if (m_maxLength != -1 && length >= m_maxLength) return;
  if (m_cursor < 0) m_cursor = 0;
  // At or past the end both modes append, and the cursor is set from the length: with 3 characters
  // and a cursor at 9 it becomes 4.
  if (m_cursor >= length) {
    m_pText->AppendChar(c);
    m_cursor = length + 1;
  } else if (m_bInsert) {
    // Typing x into "abc" at 1 gives "axbc" here and "axc" when overwriting; the cursor goes to 2
    // either way.
    m_pText->InsertChar(c, static_cast<u32>(m_cursor));
    ++m_cursor;
  } else {
    (*m_pText)[static_cast<u32>(m_cursor)] = c;
    ++m_cursor;
  }
}

// Finds the cursor's place by measuring the characters before it with the field's own font and
// adding that width to the start of the text. Answers false when the text has no position.
bool koWidgetEditText::GetCursorRect(koRect& rect) const {
  i32 height = m_attr.GetTextHeight();
  // A text height of 0 means none is set, so the font size serves.
  if (height == 0) height = m_attr.GetFontSize();
  f32 x = 0.f, y = 0.f;
  if (!m_attr.ComputeTextPosition(m_pText.get(), GetRect(), x, y)) return false;
  if (m_cursor > 0 && m_pText && !m_pText->IsEmpty()) {
    if (kgFontDx* font = EditFont(m_attr.GetFont())) {
      krWString head;
      // A cursor past the end measures the whole text: 9 with 5 characters counts as 5.
      const u32 n = std::min(static_cast<u32>(m_cursor), m_pText->GetLength());
      head.AssignRange(*m_pText, 0, n);
      i32 w = 0, h = 0;
      font->GetTextExtent(head.GetText(), &w, &h, m_attr.GetTextHeight());
      x += static_cast<f32>(w);
    }
  }
  rect = {x, y, kEditCursorWidth, static_cast<f32>(height)};
  return true;
}

void koWidgetEditText::Update() {
  if (m_bEditing) {
    const u32 now = GetTickCount();
    if (!g_editBlink.started) {
      g_editBlink.started = true;
      // The first field in edit mode only starts the clock, so the cursor stays visible for one
      // full period before it first goes out.
      g_editBlink.lastChange = now;
    } else if (now - g_editBlink.lastChange > kBlinkMs) {
      g_editBlink.visible = !g_editBlink.visible;
      g_editBlink.lastChange = now;
    }
    koRect cursor;
    if (g_editBlink.visible && GetCursorRect(cursor))
      m_attr.DrawFrame(cursor, m_z - kBorderDepth, kEditCursorColour, false);
  }
  koWidget::Update();
}
