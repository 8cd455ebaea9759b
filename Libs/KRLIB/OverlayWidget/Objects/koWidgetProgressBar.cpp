/*
 * Turns a value between a minimum and a maximum into a drawn bar. The three numbers arrive from
 * definitions or setters as events, and OnEvent stores them before the base class sees them.
 * Update stops at an empty range, then either draws a part of the image by percent or takes a
 * plain rectangle from GetFillRect and its colour from GetFillColour.
 */
#include "OverlayWidget/Objects/koWidgetProgressBar.h"

#include "Core/krINI.h"
#include "OverlayWidget/koWidgetManager.h"

koWidgetProgressBar::koWidgetProgressBar() {
  SetType(koTYPE_PROGRESS);
  // GetFillColour takes the first stop not below the percentage, so these must stay in ascending
  // order; the last one is the fallback.
  m_stops = {{25.f, koWidgetDrawAttr::MakeColor(255, 0, 0, 255)},
             {50.f, koWidgetDrawAttr::MakeColor(255, 127, 0, 255)},
             {75.f, koWidgetDrawAttr::MakeColor(255, 255, 0, 255)},
             {100.f, koWidgetDrawAttr::MakeColor(0, 255, 0, 255)}};
}

void koWidgetProgressBar::SetValueAndRange(f32 value, f32 minimum, f32 maximum) {
  // The events carry the address of a local float that OnEvent reads through, valid only until
  // this method returns.
  SendEvent(koMsgProgressMin, reinterpret_cast<koMsgValue>(&minimum));
  SendEvent(koMsgProgressMax, reinterpret_cast<koMsgValue>(&maximum));
  SendEvent(koMsgProgressValue, reinterpret_cast<koMsgValue>(&value));
}

void koWidgetProgressBar::CopyFrom(const koWidget& other) {
  koWidget::CopyFrom(other);
  koWidgetManager* manager = koWidgetManager::GetInstance();
  // The type is checked on the widget registered under the other's id before the cast; without a
  // match just the base part is copied.
  koWidget* held = manager ? manager->GetWidget(other.GetId()) : nullptr;
  if (!held || held->GetType() != koTYPE_PROGRESS) return;
  const auto* source = static_cast<const koWidgetProgressBar*>(held);
  m_value = source->m_value;
  m_minimum = source->m_minimum;
  m_maximum = source->m_maximum;
  m_bVertical = source->m_bVertical;
}

void koWidgetProgressBar::LoadProperties(krINI& ini, const char* section) {
  koWidget::LoadProperties(ini, section);
  struct {
    const char* key;
    i32 id;
  } const reals[] = {{"PB_MIN_PROGRESS", koMsgProgressMin},
                     {"PB_MAX_PROGRESS", koMsgProgressMax},
                     {"PB_CURRENT_PROGRESS", koMsgProgressValue}};
  for (const auto& r : reals) {
    if (!ini.HasKey(section, r.key)) continue;
    f32 v = ini.GetFloat(section, r.key, 0.f);
    SendEvent(r.id, reinterpret_cast<koMsgValue>(&v));
  }
  if (ini.HasKey(section, "PB_VERTICAL")) SendEvent(koMsgProgressVertical, ini.GetInt(section, "PB_VERTICAL", 0) & 1);
  if (ini.HasKey(section, "PB_ZERO_CENTER"))
    m_bZeroCentred = static_cast<u8>(ini.GetInt(section, "PB_ZERO_CENTER", 0) & 1);
  if (ini.HasKey(section, "PB_TEXTURE_FRAME"))
    m_attr.SetFrame(static_cast<u32>(ini.GetInt(section, "PB_TEXTURE_FRAME", 0)));
  if (ini.GetString(section, "PB_TEXTURE", nullptr)) {
    const krString image(ini.GetCurrentValue());
    SetTexture(image);
  }
}

i32 koWidgetProgressBar::OnEvent(i32 id, koMsgValue v1, koMsgValue v2, koMsgValue v3, koMsgValue v4) {
  // Only the three number events use v1 as an address; for the vertical event it is a plain flag.
  // A null address keeps the old number.
  const f32* value = reinterpret_cast<const f32*>(v1);
  switch (id) {
    case koMsgProgressValue:
      if (value) m_value = *value;
      break;
    case koMsgProgressMin:
      if (value) m_minimum = *value;
      break;
    case koMsgProgressMax:
      if (value) m_maximum = *value;
      break;
    case koMsgProgressVertical:
      m_bVertical = static_cast<u8>(v1 & 1);
      break;
    default:
      break;
  }
  return koWidget::OnEvent(id, v1, v2, v3, v4);
}

// The result is not clamped: 5 in -10 to 10 gives 15 * 100 / 20 = 75, while 30 in the same range
// gives 200.
f32 koWidgetProgressBar::GetPercent() const {
  const f32 d = m_maximum - m_minimum;
  return d != 0.f ? (m_value - m_minimum) * 100.f / d : 0.f;
}

u32 koWidgetProgressBar::GetFillColour() const {
  const f32 p = GetPercent();
  // A percentage equal to a threshold still belongs to that stop: 50 takes the second colour, 50.5
  // the third.
  for (const ColourStop& stop : m_stops)
    if (!(stop.threshold < p)) return stop.colour;
  return m_stops.back().colour;
}

bool koWidgetProgressBar::GetFillRect(koRect& out) const {
  const f32 d = m_maximum - m_minimum;
  if (d == 0.f) return false;
  const f32 x = m_x, y = m_y, w = m_width, h = m_height;
  if (!m_bZeroCentred) {
    if (!m_bVertical) {
      out = {x, y, w * (m_value - m_minimum) / d, h};
    } else {
      const f32 b = h * (m_value - m_minimum) / d;
      out = {x, y + h - b, w, b};
    }
    return true;
  }
  if (!m_bVertical) {
    // zx is where zero falls on the bar. For -50 to 100 over w = 300 it is x + 100; a value of -25
    // covers the 50 units left of it, and 50 covers 100 units right of it.
    const f32 zx = x + (-m_minimum) * w / d;
    if (m_value < 0.f) {
      if (m_minimum == 0.f) return false;
      const f32 b = (zx - x) * m_value / m_minimum;
      out = {zx - b, y, b, h};
    } else if (m_value == 0.f) {
      out = {zx, y, 1.f, h};
    } else {
      if (m_maximum == 0.f) return false;
      out = {zx, y, (x + w - zx) * m_value / m_maximum, h};
    }
    return true;
  }
  const f32 zy = y + (-m_minimum) * h / d;
  if (m_value < 0.f) {
    if (m_minimum == 0.f) return false;
    const f32 b = (zy - y) * m_value / m_minimum;
    out = {x, zy - b, w, b};
  } else if (m_value == 0.f) {
    out = {x, zy, w, 1.f};
  } else {
    if (m_maximum == 0.f) return false;
    out = {x, zy, w, (y + h - zy) * m_value / m_maximum};
  }
  return true;
}

void koWidgetProgressBar::Update() {
  // An empty range has no fill: nothing is drawn rather than a division by 0.
  if (m_maximum - m_minimum == 0.f) return;
  if (m_attr.HasImage()) {
    // With an image the percentage is cut to a whole number and the other axis stays at 100. Zero
    // centring and the colour stops play no part here.
    const f32 p = GetPercent();
    const f32 px = m_bVertical ? 100.f : static_cast<f32>(static_cast<i32>(p));
    const f32 py = m_bVertical ? static_cast<f32>(-static_cast<i32>(p)) : 100.f;
    m_attr.DrawImagePart(GetRect(), px, py, m_z, m_attr.GetImage(), m_attr.GetFrame());
    return;
  }
  koRect fill;
  if (GetFillRect(fill)) m_attr.DrawFrame(fill, m_z, GetFillColour(), true);
}
