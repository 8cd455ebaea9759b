// The owner of the overlay's widget tree. It registers every widget under an
// id, creates widgets from INI definitions or on request, finds them by id
// and by name, turns the application's mouse and keyboard calls into widget
// input, destroys widgets at a safe point of the frame and runs the
// per-frame processing and drawing of the tree, ending with the hint box of
// the widget under the mouse. One manager exists at a time: Init makes it
// the process's manager.
#pragma once

#include <memory>
#include <vector>

#include "Core/krStringBasic.h"
#include "Core/krTree.h"
#include "Core/krTypes.h"
#include "OverlayWidget/koGraphicCtrl.h"
#include "OverlayWidget/koTexturePageBuilder.h"
#include "OverlayWidget/koWidget.h"

class krINI;
class lcTextManager;

class koWidgetManager : public krTree {
 public:
  static constexpr u32 kButtonCount = koMouseState::kButtons;
  // Definition files and their parents are followed this deep at most.
  static constexpr u32 kMaxParentDepth = 16;

  koWidgetManager();
  ~koWidgetManager() override;

  // The process's manager, null before Init and after Reset.
  static koWidgetManager* GetInstance();
  // The widget of that name in the process's manager; null without a
  // manager, a name or such a widget.
  static koWidget* FindNamed(const char* name);

  // Virtual operations, in this order.
  virtual bool Init();
  virtual void Reset();
  virtual bool CreateWidgetFromIni(krINI& ini, const char* section);
  virtual void Process();
  virtual void Render();
  virtual void OnMouseWheel(i32 delta);
  virtual void OnMouseMove(i32 x, i32 y);
  virtual void PressButton(u32 index);
  virtual void ReleaseButton(u32 index);
  virtual void HoldButton(u32 index);
  virtual void OnChar(u32 character);
  virtual void OnKeyDown(u32 virtualKey);
  virtual void OnKeyUp(u32 virtualKey);
  virtual void SetHintBackColor(const u32* colour) { m_hintBack = *colour; }
  virtual void SetHintBorderColor(const u32* colour) { m_hintBorder = *colour; }
  virtual void SetHintTextColor(const u32* colour) { m_hintText = *colour; }
  virtual void SetHintArea(const koRect* area) { m_hintArea = *area; }

  koWidget* GetRootWidget() { return GetWidget(m_rootId); }
  koWidget* GetWidget(i32 id);
  koWidget* GetWidgetUnderMouse() const { return koGetHintTarget(); }
  koWidget* FindWidget(const char* name, const koWidget* parent) const;
  i32 AddWidget(koWidget* parent, koWidget* widget);
  i32 CreateWidget(koWidget* parent);
  i32 CreateButton(koWidget* parent);
  i32 CreateEditBox(koWidget* parent) { return CreateTyped(parent, koTYPE_EDIT); }
  i32 CreateProgressBar(koWidget* parent) { return CreateTyped(parent, koTYPE_PROGRESS); }
  i32 CreateVScrollBar(koWidget* parent) { return CreateTyped(parent, koTYPE_VSCROLL); }
  i32 CreateCurve(koWidget* parent) { return CreateTyped(parent, koTYPE_CURVE); }
  i32 CreateRenderView(koWidget* parent) { return CreateTyped(parent, koTYPE_RENDER); }
  // A list box under the parent, given the scroll bar width.
  i32 CreateListBox(koWidget* parent, i32 scrollWidth);
  // A widget of a type number, registered under the parent; -1 for a type
  // this library does not build.
  i32 CreateTyped(koWidget* parent, i32 type);
  bool LoadWidgetFile(const char* fileName, const koTexturePageSettings* settings);
  bool ResolveParent(krINI& ini, const char* section, koWidget*& parent);
  static i32 GetTypeNumber(const char* text);
  void LoadParentSections(krINI& ini, u32 depth = 0);
  void SortChildrenByZ(koWidget* widget);
  void SetTextInput(koWidget* editBox, bool on);
  koWidget* FindDeepestActive(koWidget* widget);
  void DeleteWidget(koWidget* widget, bool includeSelf);
  bool ProcessDeletions();
  void ReplaceWidget(koWidget* oldWidget, koWidget* newWidget);
  void SetButtonCode(u32 index, i32 code) {
    if (index < kButtonCount) m_buttonCodes[index] = code;
  }
  i32 GetButtonCode(u32 index) const { return index < kButtonCount ? m_buttonCodes[index] : -1; }
  void SetRepeatTimer(i64 ms) { m_repeatTimer = ms; }
  void SetStructureChanged() { m_bStructureChanged = true; }
  const krWString& Translate(const char* key) const;
  koGraphicCtrl* GetGraphicCtrl() const { return m_pGraphics.get(); }
  koFontList* GetFontList() const { return m_pFonts.get(); }
  lcTextManager* GetLocalisation() const { return m_pTexts.get(); }
  static bool LoadTextFile(const char* fileName);
  static bool LoadGraphicsFile(const char* fileName);

  const koMouseState& GetMouseState() const { return m_mouse; }
  void SetLineBreak(bool on) { m_bLineBreak = on; }
  bool IsLineBreak() const { return m_bLineBreak; }
  i64 GetRepeatTimer() const { return m_repeatTimer; }
  i64 GetRepeatPeriod() const { return m_repeatPeriod; }
  bool IsStructureChanged() const { return m_bStructureChanged; }
  bool IsTextInput() const { return m_bTextInput; }
  // Whether the widget is an edit box in editing mode.
  static bool IsEditingBox(const koWidget* widget);
  f32 GetFrameTime() const { return m_frameTime; }
  const std::vector<i32>& GetPendingDeletions() const { return m_pending; }
  const koRect& GetHintArea() const { return m_hintArea; }
  i32 GetRootId() const { return m_rootId; }
  // Tiles of the texture pages made by the last definition file.
  u32 GetTileCount() const { return m_tileCount; }

 private:
  void DrawHint();
  static koWidget* MakeWidget(i32 type);

  krString m_scratchName;
  i32 m_rootId = -1;
  koMouseState m_mouse;
  i32 m_buttonCodes[kButtonCount] = {};
  bool m_bTextInput = false;
  bool m_bStructureChanged = false;
  bool m_bLineBreak = false;
  f32 m_frameTime = 0.f;
  // The frame time of a manager's first Process is 0.
  bool m_bHadProcess = false;
  u32 m_previousProcess = 0;
  i64 m_repeatTimer = 0;
  i64 m_repeatPeriod = 100;
  std::vector<i32> m_pending;
  koOverlayPtr<koGraphicCtrl> m_pGraphics;
  koOverlayPtr<lcTextManager> m_pTexts;
  koOverlayPtr<koFontList> m_pFonts;
  u32 m_hintBack = 0x7F0000FFu;
  u32 m_hintBorder = 0xFF0000FFu;
  u32 m_hintText = 0xFF00FFFFu;
  koRect m_hintArea{0.f, 0.f, 800.f, 600.f};
  u32 m_tileCount = 0;
};
