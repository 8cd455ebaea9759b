// The base of every element of the data-driven 2D interface drawn over the
// 3D view: a screen rectangle with a name, an id, an optional text, hint and
// image, colours, flags, sound names and an optional table of callbacks.
// Widgets form a tree under the manager's "ROOT" widget; input and the
// per-frame work travel down two chains of children, the focus chain (the
// child under the mouse) and the active chain (the child that takes keys).
// Every property change goes through OnEvent with a numbered message.
#pragma once

#include <memory>
#include <vector>

#include "Core/krStringBasic.h"
#include "Core/krTree.h"
#include "Core/krTypes.h"
#include "OverlayWidget/koOverlayMemory.h"
#include "OverlayWidget/koWidgetDrawAttr.h"
#include "OverlayWidget/koWidgetMessage.h"

class koWidget;
class krINI;

// The mouse as the manager keeps it.
struct koMouseState {
  static constexpr u32 kButtons = 8;
  i32 x = -1, y = -1;
  i32 dx = 0, dy = 0;
  i32 wheel = 0;  // a signed 16-bit delta, only while a wheel event is passed
  u8 down[kButtons] = {};
  u8 clicked[kButtons] = {};
};

// Per-widget callbacks; every entry may be null. The table keeps the places
// of entries that nothing calls, since owners fill it by position.
struct koWidgetCallbacks {
  void (*OnFocus)(koWidget* widget, i32 state) = nullptr;
  void (*OnActive)(koWidget* widget, i32 state) = nullptr;
  void (*OnMove)(koWidget* widget, f32 x, f32 y) = nullptr;
  void (*OnResize)(koWidget* widget, f32 width, f32 height) = nullptr;
  void (*OnUpdateFocus)(koWidget* widget, bool chooseFocus, bool chooseActive) = nullptr;
  void (*OnProcess)(koWidget* widget) = nullptr;
  void (*OnProcessData)(koWidget* widget, std::intptr_t userData) = nullptr;
  std::intptr_t userData = 0;
  void (*OnMouseMove)(koWidget* widget, const koMouseState* mouse) = nullptr;
  bool (*OnMouseDown)(koWidget* widget, i32 code, const koMouseState* mouse) = nullptr;
  void* reserved10 = nullptr;
  bool (*OnMouseUp)(koWidget* widget, i32 code, const koMouseState* mouse) = nullptr;
  void* reserved12 = nullptr;
  void (*OnEvent)(koWidget* widget, i32 id, koMsgValue v1, koMsgValue v2, koMsgValue v3, koMsgValue v4) = nullptr;
  void (*OnNotify)(koWidget* widget, i32 code, koMsgValue value) = nullptr;
  void* reserved15 = nullptr;
  void (*OnVisible)(koWidget* widget) = nullptr;
  void (*OnEnable)(koWidget* widget) = nullptr;
};

// Process-wide hooks, each called after the widget's own callback.
struct koWidgetHooks {
  void (*focus)(koWidget*, i32) = nullptr;
  void (*active)(koWidget*, i32) = nullptr;
  void (*move)(koWidget*, f32, f32) = nullptr;
  void (*resize)(koWidget*, f32, f32) = nullptr;
  void (*updateFocus)(koWidget*, bool, bool) = nullptr;
  void (*process)(koWidget*) = nullptr;
  void (*mouseMove)(koWidget*, const koMouseState*) = nullptr;
  bool (*mouseDown)(koWidget*, i32, const koMouseState*) = nullptr;
  bool (*mouseUp)(koWidget*, i32, const koMouseState*) = nullptr;
  i32 (*event)(koWidget*, i32, koMsgValue, koMsgValue, koMsgValue, koMsgValue) = nullptr;
  void (*visible)(koWidget*) = nullptr;
  void (*enable)(koWidget*) = nullptr;
  void (*mouseDownPre)(koWidget*, i32, const koMouseState*) = nullptr;
};
koWidgetHooks& koGetWidgetHooks();

// The nearest visible widget under the mouse, found each frame.
koWidget* koGetHintTarget();

class koWidget : public krTreeNode {
 public:
  enum Flag : u32 {
    kVisible = 1u << 0,
    kEnabled = 1u << 1,
    kActive = 1u << 2,
    kFocus = 1u << 3,
    kUserMovable = 1u << 4,
    kDragAndDrop = 1u << 5,
    kBorder = 1u << 6,
    kBackground = 1u << 7,
    kDragging = 1u << 8,
    kKeepInside = 1u << 9,
    kAlignLeft = 1u << 10,
    kAlignUp = 1u << 11,
    kAlignRight = 1u << 12,
    kAlignDown = 1u << 13,
    kAlignCenter = 1u << 14,
    kAlignUserDefined = 1u << 15,
  };
  enum Sound : u32 {
    kSoundOnDown,
    kSoundOnUp,
    kSoundOnDownDisable,
    kSoundOnUpDisable,
    kSoundOnVisible,
    kSoundOnHide,
    kSoundOnEnable,
    kSoundOnDisable,
    kSoundOnFocus,
    kSoundCount
  };
  static constexpr u32 kNoType = 0xFFFF;
  // Depth offsets of the parts of a widget (smaller is nearer).
  static constexpr f32 kBorderDepth = 0.0002f;
  static constexpr f32 kImageDepth = 0.0001f;
  static constexpr f32 kTextDepth = 0.0003f;

  koWidget();
  ~koWidget() override;

  // Virtual operations, in this order.
  bool IsValid() override { return true; }
  virtual void Reset();
  virtual void CreateChildren() {}
  virtual void CopyFrom(const koWidget& other);
  virtual void LoadProperties(krINI& ini, const char* section);
  virtual void LoadChildProperties(krINI&, const char*) {}
  virtual void DoSetFocus(bool state);
  virtual void DoSetActive(bool state);
  virtual void SetScreenPosition(f32 x, f32 y, bool clamp);
  virtual void DoSetSize(f32 width, f32 height);
  virtual void Refresh() { Notify(koNOTIFY_REFRESH, 0); }
  virtual void UpdateFocus(bool chooseFocus, bool chooseActive);
  virtual void Update();
  virtual void Draw();
  virtual void Process();
  virtual i32 OnMouseMove(const koMouseState* mouse);
  virtual bool OnMouseDown(i32 code, const koMouseState* mouse);
  virtual bool OnMouseUp(i32 code, const koMouseState* mouse);
  virtual i32 OnEvent(i32 id, koMsgValue v1, koMsgValue v2, koMsgValue v3, koMsgValue v4);
  virtual void Notify(i32 code, koMsgValue value);
  virtual void MoveTo(f32 x, f32 y, bool clamp) { SetScreenPosition(x, y, clamp); }

  // Fields.
  koWidgetDrawAttr& GetDrawAttr() { return m_attr; }
  const koWidgetDrawAttr& GetDrawAttr() const { return m_attr; }
  const krString& GetName() const { return m_name; }
  const krWString* GetText() const { return m_pText.get(); }
  const krWString* GetHint() const { return m_pHint.get(); }
  i32 GetId() const { return m_id; }
  void SetId(i32 id) { m_id = id; }
  u32 GetFlags() const { return m_flags; }
  bool HasFlag(u32 flag) const { return (m_flags & flag) != 0; }
  bool IsVisible() const { return HasFlag(kVisible); }
  bool IsEnabled() const { return HasFlag(kEnabled); }
  u32 GetPriority() const { return m_priority & 0xFF; }
  u32 GetSecondPriority() const { return (m_priority >> 8) & 0xFF; }
  i32 GetType() const { return static_cast<i32>(m_priority >> 16); }
  void SetType(u32 type) { m_priority = (m_priority & 0xFFFFu) | ((type & 0xFFFF) << 16); }
  f32 GetZ() const { return m_z; }
  koWidget* GetFocusedChild() const { return m_pFocused; }
  koWidget* GetActiveChild() const { return m_pActive; }
  f32 GetX() const { return m_x; }
  f32 GetY() const { return m_y; }
  f32 GetWidth() const { return m_width; }
  f32 GetHeight() const { return m_height; }
  koRect GetRect() const { return {m_x, m_y, m_width, m_height}; }
  i32 GetUserId() const { return m_userId; }
  const krString& GetSoundName(u32 which) const { return m_sounds[which < kSoundCount ? which : 0]; }
  koWidgetCallbacks* GetCallbacks() const { return m_pCallbacks.get(); }
  koWidget* GetParentWidget() const { return static_cast<koWidget*>(GetParent()); }
  // The children in list order.
  std::vector<koWidget*> GetChildWidgets() const;

  // Setters that send a message.
  void SetText(const krWString& text) { SendEvent(koMsgText, reinterpret_cast<koMsgValue>(&text)); }
  void ClearText() { SendEvent(koMsgText, 0); }
  void SetName(const krString& name) { SendEvent(koMsgName, reinterpret_cast<koMsgValue>(&name)); }
  void SetHint(const krWString& hint) { SendEvent(koMsgHint, reinterpret_cast<koMsgValue>(&hint)); }
  void ClearHint() { SendEvent(koMsgHint, 0); }
  void SetTexture(const krString& image) { SendEvent(koMsgImage, reinterpret_cast<koMsgValue>(&image)); }
  void SetTextureFrame(i32 frame) { SendEvent(koMsgFrame, frame); }
  void SetAlignLeft(bool on) { SendEvent(koMsgAlignLeft, on); }
  void SetAlignRight(bool on) { SendEvent(koMsgAlignRight, on); }
  void SetAlignUp(bool on) { SendEvent(koMsgAlignUp, on); }
  void SetAlignDown(bool on) { SendEvent(koMsgAlignDown, on); }
  void SetAlignCenter(bool on) { SendEvent(koMsgAlignCenter, on); }
  void SetAlignUserDefined(bool on) { SendEvent(koMsgAlignUserDefined, on); }
  void SetTextColor(i32 r, i32 g, i32 b, i32 a) { SendColor(koMsgTextColor, r, g, b, a); }
  void SetFont(i32 index) { SendEvent(koMsgFont, index); }
  void SetTextHeight(i32 pixels) { SendEvent(koMsgTextHeight, pixels); }
  void SetTextJustify(i32 flags) { SendEvent(koMsgJustify, flags); }
  void SetDragging(bool on) { SendEvent(koMsgDragging, on); }
  void SetUserMovable(bool on) { SendEvent(koMsgUserMovable, on); }
  void SetDragAndDrop(bool on) { SendEvent(koMsgDragAndDrop, on); }
  void SetBorderColor(i32 r, i32 g, i32 b, i32 a);
  void SetBackColor(i32 r, i32 g, i32 b, i32 a);
  void SetPriority(i32 value) { SendEvent(koMsgPriority, value); }
  void SetUserId(i32 value) { SendEvent(koMsgUserId, value); }
  void SetKeepInParent(bool on) { SendEvent(koMsgKeepInside, on); }
  void SetVisible(bool on) { SendEvent(koMsgVisible, on); }
  void SetEnable(bool on);
  void Show(bool on);
  void SetFocus(bool state) { DoSetFocus(state); }
  void SetActive(bool state) { DoSetActive(state); }
  void SetPosition(f32 x, f32 y, bool clamp);
  bool MoveInParent(f32 x, f32 y);
  void SetSize(f32 width, f32 height) { DoSetSize(width, height); }
  bool ChangeSize(f32 width, f32 height);
  void SetZ(f32 z) { m_z = z; }
  void SetRawPosition(f32 x, f32 y) {
    m_x = x;
    m_y = y;
  }
  void SetRawSize(f32 width, f32 height) {
    m_width = width;
    m_height = height;
  }
  i32 MouseMove(const koMouseState* mouse) { return OnMouseMove(mouse); }
  bool MouseDown(i32 code, const koMouseState* mouse) { return OnMouseDown(code, mouse); }
  bool MouseUp(i32 code, const koMouseState* mouse) { return OnMouseUp(code, mouse); }
  i32 KeyDown(koMsgValue key, const koMouseState* mouse) {
    return SendEvent(koMsgKeyDown, key, reinterpret_cast<koMsgValue>(mouse));
  }
  i32 KeyUp(koMsgValue key, const koMouseState* mouse) {
    return SendEvent(koMsgKeyUp, key, reinterpret_cast<koMsgValue>(mouse));
  }
  // A press and a release of the key sent by code, not typed: the
  // synthetic-key flag is set for the time of the two, so that handlers
  // can tell them from the player's keys.
  void SendSyntheticKey(koMsgValue key, const koMouseState* mouse) {
    s_bSyntheticKey = 1;
    KeyDown(key, mouse);
    KeyUp(key, mouse);
    s_bSyntheticKey = 0;
  }
  static bool IsSyntheticKey() { return s_bSyntheticKey != 0; }
  i32 SendEvent(i32 id, koMsgValue v1 = 0, koMsgValue v2 = 0, koMsgValue v3 = 0, koMsgValue v4 = 0) {
    return OnEvent(id, v1, v2, v3, v4);
  }
  void CallUpdateFocus(bool chooseFocus, bool chooseActive) { UpdateFocus(chooseFocus, chooseActive); }
  void CallUpdate() { Update(); }
  koWidgetCallbacks* CreateCallbackTable();

  bool IsVisibleInTree() const;
  bool IsEnabledInTree() const;
  bool Contains(f32 px, f32 py) const { return m_x <= px && px < m_x + m_width && m_y <= py && py < m_y + m_height; }
  bool ContainsRect(const koRect& r) const { return Contains(r.x, r.y) && Contains(r.x + r.w - 1.f, r.y + r.h - 1.f); }
  koWidget* FindChild(const char* name) const;
  void ReplaceChild(koWidget* oldChild, koWidget* newChild);
  void RemoveChild(koWidget* child);

  void ClearFocus();
  void SetFocusedChild(koWidget* child, bool state);
  void ClearActive();
  void SetActiveChild(koWidget* child, bool state);
  void ChooseFocusChild();
  void ChooseActiveChild();
  void UpdateHintTarget();
  void CollectSubtreeIds(std::vector<i32>& ids, bool includeSelf);

  // Reads a key as an integer list and keeps its first four values; false
  // (the colour unchanged) for fewer than four.
  static bool ReadColor(krINI& ini, const char* section, const char* key, u32 rgba[4]);

 protected:
  static inline u8 s_bSyntheticKey = 0;

  void SetFlag(u32 flag, bool on) { m_flags = on ? (m_flags | flag) : (m_flags & ~flag); }
  void PlaySound(u32 which) const;
  void SendColor(i32 id, i32 r, i32 g, i32 b, i32 a);
  void ApplyMessage(i32 id, koMsgValue v1, koMsgValue v2, koMsgValue v3, koMsgValue v4);
  // Sends message id with the flag when it differs from the widget's flag.
  void SetFlagByMessage(krINI& ini, const char* section, const char* key, u32 flag, i32 id);

  koWidgetDrawAttr m_attr;
  krString m_name;
  koOverlayPtr<krWString> m_pText;
  koOverlayPtr<krWString> m_pHint;
  i32 m_id = -1;
  u32 m_flags = 0;
  u32 m_priority = 0;
  f32 m_z = 0.f;
  koWidget* m_pFocused = nullptr;
  koWidget* m_pActive = nullptr;
  f32 m_x = -1.f, m_y = -1.f, m_width = -1.f, m_height = -1.f;
  i32 m_userId = -1;
  krString m_sounds[kSoundCount];
  koOverlayPtr<koWidgetCallbacks> m_pCallbacks;
};
