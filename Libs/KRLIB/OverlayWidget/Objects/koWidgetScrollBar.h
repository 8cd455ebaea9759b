// The two scroll bars: an integer position in a range, set by two arrow
// buttons, a thumb that can be dragged, clicks on the track and the wheel.
// Both work alike along their own axis (x for the horizontal bar, y for the
// vertical one); the shared part lives in koWidgetScrollBar.
#pragma once

#include "OverlayWidget/koWidget.h"

class koWidgetButton;

class koWidgetScrollBar : public koWidget {
 public:
  // The thumb is never shorter than this; the layout keeps this much beside it.
  static constexpr i32 kMinThumb = 5;
  static constexpr i32 kThumbSlack = 5;
  static constexpr i32 kUnitsPerPosition = 3;
  static constexpr i32 kTrackClickStep = 3;
  static constexpr i32 kWheelNotch = 120;

  void CreateChildren() override;
  void CopyFrom(const koWidget& other) override;
  void LoadProperties(krINI& ini, const char* section) override { koWidget::LoadProperties(ini, section); }
  void LoadChildProperties(krINI& ini, const char* section) override;
  void DoSetSize(f32 width, f32 height) override;
  void Refresh() override;
  void UpdateFocus(bool chooseFocus, bool chooseActive) override;
  i32 OnMouseMove(const koMouseState* mouse) override;
  bool OnMouseDown(i32 code, const koMouseState* mouse) override;
  bool OnMouseUp(i32 code, const koMouseState* mouse) override;
  i32 OnEvent(i32 id, koMsgValue v1, koMsgValue v2, koMsgValue v3, koMsgValue v4) override;

  // The position is brought into [0, range - 1] and sent with the range.
  void SetPosition(i32 position, i32 range);
  using koWidget::SetPosition;

  bool IsDragging() const { return m_bDragging != 0; }
  i32 GetRange() const { return m_range; }
  i32 GetPosition() const { return m_position; }
  i32 GetTrackLength() const { return m_trackLength; }
  koWidget* GetThumb() const;
  koWidget* GetFirstArrow() const;
  koWidget* GetSecondArrow() const;
  bool IsVertical() const { return m_bVertical; }

 protected:
  explicit koWidgetScrollBar(bool vertical);

 private:
  struct Names {
    const char* first;
    const char* second;
    const char* thumb;
    const char* positionKey;
    const char* rangeKey;
  };
  const Names& GetNames() const;
  i32 PositionMessage() const { return m_bVertical ? koMsgVScrollPosition : koMsgHScrollPosition; }
  i32 TrackMessage() const { return m_bVertical ? koMsgVScrollTrack : koMsgHScrollTrack; }
  f32 Along(f32 x, f32 y) const { return m_bVertical ? y : x; }
  f32 AlongSize(const koWidget* w) const { return m_bVertical ? w->GetHeight() : w->GetWidth(); }
  f32 AlongPos(const koWidget* w) const { return m_bVertical ? w->GetY() : w->GetX(); }
  void Place(koWidget* w, f32 along, f32 across, f32 length, f32 thickness);
  void Layout();

  bool m_bVertical;
  u8 m_bDragging = 0;
  i32 m_thumbId = -1;
  i32 m_firstId = -1;
  i32 m_secondId = -1;
  i32 m_range = 1;
  i32 m_position = 0;
  i32 m_trackLength = 0;
};

class koWidgetHScrollBar : public koWidgetScrollBar {
 public:
  koWidgetHScrollBar();
};

class koWidgetVScrollBar : public koWidgetScrollBar {
 public:
  koWidgetVScrollBar();
};
