/*
 * Keeps an integer position and range and shows them through three child buttons, two arrows and a
 * thumb. Pointer, wheel and repeat input go through SetPosition, which limits the position and
 * sends an event; OnEvent stores the pair and calls Layout, which sizes the thumb and sends the
 * track length as a second event. Dragging uses that length to turn a pointer place into a
 * position. The buttons are held by id, and nothing is laid out until CreateChildren has made the
 * thumb.
 */
#include "OverlayWidget/Objects/koWidgetScrollBar.h"

#include <algorithm>

#include "Core/krINI.h"
#include "Core/krLogChannelManager.h"
#include "OverlayWidget/Objects/koWidgetButton.h"
#include "OverlayWidget/koWidgetManager.h"

koWidgetScrollBar::koWidgetScrollBar(bool vertical) : m_bVertical(vertical) {
  SetType(vertical ? koTYPE_VSCROLL : koTYPE_HSCROLL);
}
koWidgetHScrollBar::koWidgetHScrollBar() : koWidgetScrollBar(false) {}
koWidgetVScrollBar::koWidgetVScrollBar() : koWidgetScrollBar(true) {}

const koWidgetScrollBar::Names& koWidgetScrollBar::GetNames() const {
  static const Names kHorizontal{"HsBtnLeft", "HsBtnRight", "HsBtnThmb", "HS_POSITION", "HS_RANGE"};
  static const Names kVertical{"VsBtnUp", "VsBtnDown", "VsBtnThmb", "VS_POSITION", "VS_RANGE"};
  return m_bVertical ? kVertical : kHorizontal;
}

namespace {

// The widget is looked up afresh on each call and can be null, so callers must check; an id of -1
// means the button was not made.
koWidget* ScrollChild(i32 id) {
  koWidgetManager* manager = koWidgetManager::GetInstance();
  return manager && id != -1 ? manager->GetWidget(id) : nullptr;
}

}  // namespace

koWidget* koWidgetScrollBar::GetThumb() const { return ScrollChild(m_thumbId); }
koWidget* koWidgetScrollBar::GetFirstArrow() const { return ScrollChild(m_firstId); }
koWidget* koWidgetScrollBar::GetSecondArrow() const { return ScrollChild(m_secondId); }

void koWidgetScrollBar::CreateChildren() {
  koWidgetManager* manager = koWidgetManager::GetInstance();
  if (!manager) return;
  const Names& names = GetNames();
  i32* ids[3] = {&m_firstId, &m_secondId, &m_thumbId};
  const char* labels[3] = {names.first, names.second, names.thumb};
  for (u32 i = 0; i < 3; ++i) {
    *ids[i] = manager->CreateButton(this);
    auto* button = static_cast<koWidgetButton*>(manager->GetWidget(*ids[i]));
    if (!button) continue;
    button->SetStartState(koWidgetButton::kUp);
    button->SetState(koWidgetButton::kUp);
    button->SetSubType(koWidgetButton::kNormal);
    button->SetName(krString(labels[i]));
    button->Show(true);
  }
  Refresh();
  for (koWidget* child : {GetFirstArrow(), GetSecondArrow(), GetThumb()})
    if (child) child->CreateChildren();
}

void koWidgetScrollBar::CopyFrom(const koWidget& other) {
  koWidget::CopyFrom(other);
  koWidgetManager* manager = koWidgetManager::GetInstance();
  koWidget* held = manager ? manager->GetWidget(other.GetId()) : nullptr;
  if (!held || held->GetType() != GetType()) return;
  const auto* source = static_cast<const koWidgetScrollBar*>(held);
  m_bDragging = source->m_bDragging;
  m_range = source->m_range;
  m_position = source->m_position;
  m_trackLength = source->m_trackLength;
}

void koWidgetScrollBar::LoadChildProperties(krINI& ini, const char* section) {
  const Names& names = GetNames();
  // Both keys are needed; without the pair a vertical bar goes back to position 0 in a range of 1,
  // and a horizontal one keeps what it has.
  if (ini.HasKey(section, names.positionKey) && ini.HasKey(section, names.rangeKey)) {
    SetPosition(ini.GetInt(section, names.positionKey, 0), ini.GetInt(section, names.rangeKey, 1));
  } else if (m_bVertical) {
    SendEvent(PositionMessage(), 0, 1);
  }
}

void koWidgetScrollBar::DoSetSize(f32 width, f32 height) {
  koWidget::DoSetSize(width, height);
  Refresh();
}

void koWidgetScrollBar::Refresh() {
  if (GetThumb()) Layout();
  koWidget::Refresh();
}

void koWidgetScrollBar::SetPosition(i32 position, i32 range) {
  // The upper limit goes first so that a range of 0 or less ends at 0 and not at a negative
  // position: for range 0, position 0 becomes -1 and then 0.
  if (position >= range) position = range - 1;
  if (position < 0) position = 0;
  SendEvent(PositionMessage(), position, range);
}

void koWidgetScrollBar::Place(koWidget* w, f32 along, f32 across, f32 length, f32 thickness) {
  if (!w) return;
  if (m_bVertical) {
    w->SetSize(thickness, length);
    w->SetPosition(across, along, true);
  } else {
    w->SetSize(length, thickness);
    w->SetPosition(along, across, true);
  }
}

void koWidgetScrollBar::Layout() {
  koWidget* first = GetFirstArrow();
  koWidget* second = GetSecondArrow();
  koWidget* thumb = GetThumb();
  const f32 length = m_bVertical ? m_height : m_width;
  const f32 thickness = m_bVertical ? m_width : m_height;
  Place(first, 0.f, 0.f, thickness, thickness);
  if (second) Place(second, length - thickness, 0.f, thickness, thickness);
  const f32 a1 = first ? AlongSize(first) : 0.f;
  const f32 a2 = second ? AlongSize(second) : 0.f;
  // A single position leaves nothing to scroll: the thumb fills the space between the arrows, and
  // the track length of 0 goes with it.
  if (m_range == 1) {
    Place(thumb, a1, 0.f, length - (a1 + a2), thickness);
    SendEvent(TrackMessage(), 0);
    return;
  }
  // The thumb shrinks by 3 units per position. With length 200, arrows of 16 and range 21 it is
  // 200 - 37 - 63 = 100, leaving a track of 68; position 10 then puts it at 68 * 10 / 20 + 16 =
  // 50. At range 100 the result is negative, so the minimum of 5 applies.
  f32 t = length - (a1 + a2 + static_cast<f32>(kThumbSlack)) -
          static_cast<f32>(kUnitsPerPosition) * static_cast<f32>(m_range);
  if (t < static_cast<f32>(kMinThumb)) t = static_cast<f32>(kMinThumb);
  // This sets m_trackLength through OnEvent, and the steps below read it, so the send has to come
  // first.
  SendEvent(TrackMessage(), static_cast<koMsgValue>(static_cast<i32>(length - (a1 + a2 + t))));
  // 64-bit products: a huge position or track cannot overflow; a range of
  // 0 or less places the thumb at the start.
  const i64 steps = m_range > 1 ? static_cast<i64>(m_trackLength) * m_position / (m_range - 1) : 0;
  Place(thumb, static_cast<f32>(steps) + a1, 0.f, t, thickness);
}

void koWidgetScrollBar::UpdateFocus(bool chooseFocus, bool chooseActive) {
  koWidget::UpdateFocus(chooseFocus, chooseActive);
  koWidgetManager* manager = koWidgetManager::GetInstance();
  if (!manager || !HasFlag(kFocus)) return;
  i64 timer = manager->GetRepeatTimer() + static_cast<i64>(manager->GetFrameTime());
  const i64 period = manager->GetRepeatPeriod();
  // Nothing repeats until the summed time exceeds the period. The remainder carries over: with a
  // period of 100, a sum of 250 leaves 50 and still moves the bar by just one position.
  if (timer <= period || period <= 0) {
    manager->SetRepeatTimer(timer);
    return;
  }
  manager->SetRepeatTimer(timer % period);
  if (!manager->GetMouseState().down[0]) return;
  if (m_pFocused && m_pFocused == GetFirstArrow())
    SetPosition(m_position - 1, m_range);
  else if (m_pFocused && m_pFocused == GetSecondArrow())
    SetPosition(m_position + 1, m_range);
}

bool koWidgetScrollBar::OnMouseDown(i32 code, const koMouseState* mouse) {
  if (code == 0 && mouse) {
    i32 position = m_position;
    if (m_pFocused && m_pFocused == GetFirstArrow()) {
      position -= 1;
    } else if (m_pFocused && m_pFocused == GetSecondArrow()) {
      position += 1;
    } else if (m_pFocused && m_pFocused == GetThumb()) {
      m_bDragging = 1;
    } else if (const koWidget* thumb = GetThumb()) {
      const f32 pointer = Along(static_cast<f32>(mouse->x), static_cast<f32>(mouse->y));
      position += AlongPos(thumb) > pointer ? -kTrackClickStep : kTrackClickStep;
    }
    SetPosition(position, m_range);
  }
  return koWidget::OnMouseDown(code, mouse);
}

i32 koWidgetScrollBar::OnMouseMove(const koMouseState* mouse) {
  if (mouse && m_bDragging && m_range > 1) {
    // A track of 0 or less (a bar too short for its arrows and thumb)
    // cannot be dragged along.
    const koWidget* first = GetFirstArrow();
    if (m_trackLength > 0 && first) {
      const i32 start = static_cast<i32>(AlongPos(first) + AlongSize(first));
      const i64 pointer = static_cast<i64>(Along(static_cast<f32>(mouse->x), static_cast<f32>(mouse->y)));
      // The pointer's distance from the end of the first arrow is scaled to the range: 34 along a
      // track of 68 with range 21 gives 714 / 68 = 10. Clamping to -1 and the range keeps the cast
      // to i32 in bounds, and SetPosition does the final limiting.
      SetPosition(static_cast<i32>(std::clamp<i64>((pointer - start) * m_range / m_trackLength, -1, m_range)), m_range);
    }
  }
  // A wheel value of 120 moves back one position; integer division turns anything smaller into 0.
  if (mouse && mouse->wheel != 0) SetPosition(m_position - mouse->wheel / kWheelNotch, m_range);
  return koWidget::OnMouseMove(mouse);
}

bool koWidgetScrollBar::OnMouseUp(i32 code, const koMouseState* mouse) {
  m_bDragging = 0;
  if (m_bVertical)
    if (koWidgetManager* manager = koWidgetManager::GetInstance()) manager->SetRepeatTimer(0);
  return koWidget::OnMouseUp(code, mouse);
}

i32 koWidgetScrollBar::OnEvent(i32 id, koMsgValue v1, koMsgValue v2, koMsgValue v3, koMsgValue v4) {
  // The pair is stored as sent, so a sender that has not limited the position needs SetPosition.
  // Layout sends the track event from here, which re-enters this method by the other branch and
  // does not lay out again.
  if (id == PositionMessage()) {
    m_position = static_cast<i32>(v1);
    m_range = static_cast<i32>(v2);
    if (GetThumb()) Layout();
  } else if (id == TrackMessage()) {
    m_trackLength = static_cast<i32>(v1);
  }
  return koWidget::OnEvent(id, v1, v2, v3, v4);
}
