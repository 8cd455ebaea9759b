/*
 * Builds a widget tree under one root and drives it frame by frame. LoadWidgetFile turns INI
 * sections into widgets, first those of the file and then those of its parent files, sorts the
 * tree by depth and sizes the vertex buffer from its texture tiles. Input calls update one shared
 * mouse state and hand it to the root. DeleteWidget only detaches and queues ids; the next Process
 * destroys them before it updates focus and hint target. Init has to come first: Reset, which the
 * constructor and destructor also run, drops the root id and the graphics, text and font objects.
 */
#include "OverlayWidget/koWidgetManager.h"

#include <algorithm>
#include <cstring>

#include "Core/krINI.h"
#include "Core/krLogChannelManager.h"
#include "Core/krMem.h"
#include "Graph3D/LowLevel/kgEngineDx.h"
#include "Graph3D/LowLevel/kgFontDx.h"
#include "Overlay/Loc/lcTextManager.h"
#include "OverlayWidget/Objects/koWidgetButton.h"
#include "OverlayWidget/Objects/koWidgetComboBox.h"
#include "OverlayWidget/Objects/koWidgetEditText.h"
#include "OverlayWidget/Objects/koWidgetGraphicCurve.h"
#include "OverlayWidget/Objects/koWidgetGroupBox.h"
#include "OverlayWidget/Objects/koWidgetListBox.h"
#include "OverlayWidget/Objects/koWidgetProgressBar.h"
#include "OverlayWidget/Objects/koWidgetRenderView.h"
#include "OverlayWidget/Objects/koWidgetScrollBar.h"
#include "Win32/plWin32System.h"

namespace {

// Set by Init and cleared by Reset; it does not own the manager it points to.
koWidgetManager* g_pManager = nullptr;
// Shared by all managers and not set back by Reset. As a 16-bit count it wraps from 65535 to 0.
u16 g_creationCounter = 0;

constexpr f32 kRootSize = 200000.f;
// Each level lies this much below its parent in Z: under a root at 1.0, a child gets 0.999 and a
// grandchild 0.998. SortChildrenByZ puts larger values first.
constexpr f32 kChildDepthStep = 0.001f;
// The upper half set marks a virtual key, the upper half clear a character, since both reach the
// widgets through KeyDown. Virtual key 0x0D is sent as 0xFFFF000D, the character 'A' as
// 0x00000041.
constexpr u32 kKeyFlags = 0xFFFF0000u;

// The position of a name is its type number, so the order has to match the koTYPE values that
// MakeWidget switches on. A new type needs an entry in both places, and the range check in
// CreateWidgetFromIni must cover it.
const char* const kTypeNames[] = {"WIDGET",  "BUTTON", "EDIT",  "PROGRESS", "GROUP", "HSCROLL",
                                  "VSCROLL", "LIST",   "COMBO", "CURVE",    "RENDER"};

}  // namespace

koWidgetManager::koWidgetManager() { Reset(); }

// Reset runs before DestroyAll, so while the widgets are being destroyed this manager is no longer
// the one GetInstance returns, and its graphics, texts and fonts are already gone. Widget
// destructors must cope with that. The queued ids are dropped because DestroyAll takes the whole
// tree.
koWidgetManager::~koWidgetManager() {
  Reset();
  m_pending.clear();
  m_scratchName.Release();
  DestroyAll();
}

koWidgetManager* koWidgetManager::GetInstance() { return g_pManager; }

// Still answers true when no root could be made. AddWidget then gives -1, GetRootWidget finds
// nothing, and the input and frame methods skip their work on the tree.
bool koWidgetManager::Init() {
  g_pManager = this;
  m_pGraphics = koMakeOverlay<koGraphicCtrl>();
  m_pTexts = koMakeOverlay<lcTextManager>();
  m_pFonts = koMakeOverlay<koFontList>();
  koWidget* root = MakeWidget(koTYPE_WIDGET);
  m_rootId = AddWidget(nullptr, root);
  if (!root) return true;
  root->SetName(krString("ROOT"));
  root->SetPosition(0.f, 0.f, false);
  root->SetSize(kRootSize, kRootSize);
  root->SetZ(1.f);
  root->Show(true);
  root->SetKeepInParent(true);
  root->SetFocus(true);
  root->SetActive(true);
  return true;
}

// Leaves the registry and the deletion queue alone; the destructor deals with those. After a Reset
// the manager has no root until Init runs again.
void koWidgetManager::Reset() {
  m_rootId = -1;
  m_mouse = koMouseState{};
  m_bTextInput = false;
  m_bStructureChanged = false;
  m_frameTime = 0.f;
  m_repeatTimer = 0;
  std::fill(std::begin(m_buttonCodes), std::end(m_buttonCodes), 0);
  // Button codes are what the root receives in OnMouseDown and OnMouseUp in place of the index. By
  // default index 2 sends 1 and the others send 0, until SetButtonCode changes them.
  m_buttonCodes[2] = 1;
  m_repeatPeriod = 100;
  m_pFonts.reset();
  m_pTexts.reset();
  m_pGraphics.reset();
  // The check keeps a second manager, whose constructor also comes through here, from clearing the
  // pointer to the current one.
  if (g_pManager == this) g_pManager = nullptr;
  m_scratchName.Release();
}

// ---- registry --------------------------------------------------------------------------

koWidget* koWidgetManager::GetWidget(i32 id) {
  auto it = m_registry.find(id);
  return it == m_registry.end() ? nullptr : static_cast<koWidget*>(it->second);
}

koWidget* koWidgetManager::FindNamed(const char* name) {
  const koWidgetManager* manager = GetInstance();
  return manager ? manager->FindWidget(name, nullptr) : nullptr;
}

// Compares names with regard to case and returns the first match in registry order, so duplicate
// names hide one another. A given parent limits the search to its direct children; null searches
// the whole registry. Unnamed widgets are passed over.
koWidget* koWidgetManager::FindWidget(const char* name, const koWidget* parent) const {
  if (!name) return nullptr;
  for (const auto& [id, node] : m_registry) {
    const koWidget* w = static_cast<const koWidget*>(node);
    if (!w || w->GetName().IsEmpty() || std::strcmp(w->GetName().GetText(), name) != 0) continue;
    if (parent && w->GetParentWidget() != parent) continue;
    return const_cast<koWidget*>(w);
  }
  return nullptr;
}

// Links the widget into the tree and registry, gives it its id and copies the parent's look to it.
// The copy is made once, here, so later changes to the parent are not passed on by this method.
// Properties loaded from a definition come afterwards and can override it.
i32 koWidgetManager::AddWidget(koWidget* parent, koWidget* widget) {
  if (!widget) return -1;
  ++g_creationCounter;
  i32 id = Insert(parent, widget, g_creationCounter);
  // The counters' sum can come out as -1, which callers read as "no
  // widget": that id is skipped.
  if (id == -1) {
    // Takes the widget out of both registry and parent again, so that the second Insert does not
    // leave it entered twice.
    m_registry.erase(id);
    if (parent) parent->RemoveChild(widget);
    ++g_creationCounter;
    id = Insert(parent, widget, g_creationCounter);
  }
  widget->SetId(id);
  if (parent) {
    const koWidgetDrawAttr& a = parent->GetDrawAttr();
    widget->SetZ(parent->GetZ() - kChildDepthStep);
    // The packed colour holds alpha in the top byte, then red, green and blue: 0xFF102030 is
    // passed on as 16, 32, 48 and 255.
    const u32 c = a.GetTextColor();
    widget->SetTextColor(static_cast<i32>((c >> 16) & 0xFF), static_cast<i32>((c >> 8) & 0xFF),
                         static_cast<i32>(c & 0xFF), static_cast<i32>(c >> 24));
    if (a.HasFont()) widget->SetFont(a.GetFont());
    if (a.HasTextHeight()) widget->SetTextHeight(a.GetTextHeight());
    if (a.HasJustify()) widget->SetTextJustify(a.GetJustify());
  }
  return id;
}

koWidget* koWidgetManager::MakeWidget(i32 type) {
  switch (type) {
    case koTYPE_WIDGET:
      return KR_NEW(krMEMCAT_OVERLAY, koWidget);
    case koTYPE_BUTTON:
      return KR_NEW(krMEMCAT_OVERLAY, koWidgetButton);
    case koTYPE_EDIT:
      return KR_NEW(krMEMCAT_OVERLAY, koWidgetEditText);
    case koTYPE_PROGRESS:
      return KR_NEW(krMEMCAT_OVERLAY, koWidgetProgressBar);
    case koTYPE_GROUP:
      return KR_NEW(krMEMCAT_OVERLAY, koWidgetGroupBox);
    case koTYPE_HSCROLL:
      return KR_NEW(krMEMCAT_OVERLAY, koWidgetHScrollBar);
    case koTYPE_VSCROLL:
      return KR_NEW(krMEMCAT_OVERLAY, koWidgetVScrollBar);
    case koTYPE_LIST:
      return KR_NEW(krMEMCAT_OVERLAY, koWidgetListBox);
    case koTYPE_COMBO:
      return KR_NEW(krMEMCAT_OVERLAY, koWidgetComboBox);
    case koTYPE_CURVE:
      return KR_NEW(krMEMCAT_OVERLAY, koWidgetGraphicCurve);
    case koTYPE_RENDER:
      return KR_NEW(krMEMCAT_OVERLAY, koWidgetRenderView);
    default:
      return nullptr;
  }
}

i32 koWidgetManager::CreateTyped(koWidget* parent, i32 type) { return AddWidget(parent, MakeWidget(type)); }
i32 koWidgetManager::CreateWidget(koWidget* parent) { return CreateTyped(parent, koTYPE_WIDGET); }
i32 koWidgetManager::CreateButton(koWidget* parent) { return CreateTyped(parent, koTYPE_BUTTON); }

i32 koWidgetManager::CreateListBox(koWidget* parent, i32 scrollWidth) {
  const i32 id = CreateTyped(parent, koTYPE_LIST);
  // The cast relies on CreateTyped having made a koWidgetListBox for koTYPE_LIST; a failed
  // creation gives -1, which finds no widget here.
  if (koWidget* list = GetWidget(id)) static_cast<koWidgetListBox*>(list)->SetVScrollWidth(scrollWidth);
  return id;
}

// Ignores case, so "button" gives 1 and "COMBO" gives 8; unknown or null text gives -1.
i32 koWidgetManager::GetTypeNumber(const char* text) {
  if (!text) return -1;
  for (i32 i = 0; i < static_cast<i32>(std::size(kTypeNames)); ++i)
    if (krString::StrICmp(text, kTypeNames[i]) == 0) return i;
  return -1;
}

// ---- definitions -----------------------------------------------------------------------

bool koWidgetManager::ResolveParent(krINI& ini, const char* section, koWidget*& parent) {
  // A section without PARENT reads as "NULL", which leaves the parent null without a warning. Any
  // other name that is not found is reported, and the widget is then made without a parent.
  ini.GetString(section, "PARENT", "NULL");
  const krString parentName(ini.GetCurrentValue());
  parent = FindWidget(parentName.GetText(), nullptr);
  if (!parent && krString::StrICmp(parentName.GetText(), "NULL") != 0)
    KR_LOG(krLOG_WARNING, "koWidgetManager: [%s] PARENT %s names no widget", section, parentName.GetText());
  if (!ini.GetString(section, "EQUIVALENT", nullptr)) return false;
  // Under a list, "L<line>i<cell>" names a cell of a line, added if needed.
  if (parent && parent->GetType() == koTYPE_LIST) {
    // Copied because reading TYPE on the next line replaces the INI's current value.
    const krString equivalent(ini.GetCurrentValue());
    ini.GetString(section, "TYPE", "NULL");
    const i32 type = GetTypeNumber(ini.GetCurrentValue().GetText());
    koWidgetListBox::ResolveCellParent(parent, equivalent.GetText(), type, parent);
  }
  // Leaves the EQUIVALENT text in the INI's current value for the caller.
  return ini.GetString(section, "EQUIVALENT", nullptr);
}

bool koWidgetManager::CreateWidgetFromIni(krINI& ini, const char* section) {
  if (!section) return false;
  ini.GetString(section, "TYPE", "NULL");
  // Kept as a copy for the warnings below, since ResolveParent reads further keys and so changes
  // the current value.
  const krString typeText(ini.GetCurrentValue());
  const i32 type = GetTypeNumber(typeText.GetText());
  koWidget* parent = nullptr;
  const bool hasEquivalent = ResolveParent(ini, section, parent);
  koWidget* widget = nullptr;
  if (hasEquivalent) {
    const krString equivalent(ini.GetCurrentValue());
    // EQUIVALENT names a widget that already exists under the resolved parent, such as a part made
    // by CreateChildren. If it is found, the section only sets its properties; if not, a new
    // widget is made from TYPE.
    widget = FindWidget(equivalent.GetText(), parent);
  }
  if (type < koTYPE_WIDGET || type > koTYPE_RENDER) {
    KR_LOG(krLOG_WARNING, "koWidgetManager: [%s] TYPE %s is no widget type", section, typeText.GetText());
    return false;
  }
  if (!widget) {
    widget = MakeWidget(type);
    if (!widget) {
      KR_LOG(krLOG_WARNING, "koWidgetManager: [%s] widgets of TYPE %s cannot be made", section, typeText.GetText());
      return false;
    }
    AddWidget(parent, widget);
  }
  widget->LoadProperties(ini, section);
  // The order matters: a widget's own properties are loaded before its children are made, and the
  // children exist before their properties are read. With an EQUIVALENT, no children are created,
  // so an existing widget does not get a second set.
  if (!hasEquivalent) widget->CreateChildren();
  widget->LoadChildProperties(ini, section);
  return true;
}

// Works depth first: a file's own sections, then each of its parents in turn. The depth limit also
// ends a chain of files that name each other as parents. At depth 16 a file's own sections are
// still used, but its parents are not followed.
void koWidgetManager::LoadParentSections(krINI& ini, u32 depth) {
  for (u32 i = 0; i < ini.GetSectionCount(); ++i) {
    const char* section = ini.GetSectionName(i);
    if (section && section[0] != '#') CreateWidgetFromIni(ini, section);
  }
  if (depth >= kMaxParentDepth) {
    KR_LOG(krLOG_WARNING, "koWidgetManager: parents of %s deeper than %u ignored", ini.GetFileName().GetText(),
           kMaxParentDepth);
    return;
  }
  for (u32 i = 0; i < ini.GetParentCount(); ++i)
    if (krINI* parent = ini.GetParent(i)) LoadParentSections(*parent, depth + 1);
}

void koWidgetManager::SortChildrenByZ(koWidget* widget) {
  if (!widget) return;
  // A copy is needed, because Clear empties the widget's own list before the children are added
  // back in their new order. The stable sort keeps children of equal Z in their previous order,
  // which is the usual case for siblings that kept the Z given by AddWidget.
  std::vector<koWidget*> children = widget->GetChildWidgets();
  std::stable_sort(children.begin(), children.end(),
                   [](const koWidget* a, const koWidget* b) { return a->GetZ() > b->GetZ(); });
  widget->Clear();
  for (koWidget* child : children) widget->AddChild(child);
  for (koWidget* child : children) SortChildrenByZ(child);
}

bool koWidgetManager::LoadWidgetFile(const char* fileName, const koTexturePageSettings* settings) {
  krINI ini;
  if (!fileName || !ini.Load(fileName, true)) {
    // A file read whose parents failed (reported by the INI) still gives
    // its own widgets; one that could not be read changes nothing.
    if (!fileName || ini.GetSectionCount() == 0) {
      KR_LOG(krLOG_WARNING, "koWidgetManager::LoadWidgetFile: cannot load %s", fileName ? fileName : "");
      return false;
    }
    KR_LOG(krLOG_WARNING, "koWidgetManager::LoadWidgetFile: %s loaded without its broken parents", fileName);
  }
  for (u32 i = 0; i < ini.GetSectionCount(); ++i) {
    const char* section = ini.GetSectionName(i);
    // The file's own sections come before those of its parents, so a parent section can reach
    // these widgets through PARENT or EQUIVALENT. Names starting with '#' are skipped.
    if (section && section[0] != '#') CreateWidgetFromIni(ini, section);
  }
  for (u32 i = 0; i < ini.GetParentCount(); ++i)
    if (krINI* parent = ini.GetParent(i)) LoadParentSections(*parent, 1);
  // Sorting and tile building cover the whole tree, including widgets from files loaded earlier,
  // so the tile count and vertex buffer size replace the previous ones instead of adding to them.
  koWidget* root = GetRootWidget();
  SortChildrenByZ(root);
  koTexturePageBuilder builder;
  if (settings) {
    builder.Build(*settings, root);
  } else {
    builder.CollectImageSets(root);
    builder.MakeTiles();
  }
  m_tileCount = builder.GetTileCount();
  if (m_pGraphics) m_pGraphics->CreateVertexBuffer(m_tileCount);
  return true;
}

// ---- input -----------------------------------------------------------------------------

void koWidgetManager::OnMouseMove(i32 x, i32 y) {
  // A stored position of (-1, -1) means that there is no earlier point to measure from, so this
  // move reports no distance instead of a jump from the corner.
  if (m_mouse.x == -1 && m_mouse.y == -1) {
    m_mouse.dx = m_mouse.dy = m_mouse.wheel = 0;
  } else {
    m_mouse.dx = x - m_mouse.x;
    m_mouse.dy = y - m_mouse.y;
  }
  m_mouse.x = x;
  m_mouse.y = y;
  if (koWidget* root = GetRootWidget()) root->OnMouseMove(&m_mouse);
}

void koWidgetManager::OnMouseWheel(i32 delta) {
  m_mouse.wheel = static_cast<i16>(delta);
  m_mouse.dx = m_mouse.dy = 0;
  if (koWidget* root = GetRootWidget()) root->OnMouseMove(&m_mouse);
  // Cleared after sending, since the wheel travels to the widgets as a mouse move and the next
  // real move would otherwise repeat it.
  m_mouse.wheel = 0;
}

void koWidgetManager::PressButton(u32 index) {
  if (index >= kButtonCount) return;
  m_mouse.down[index] = 1;
  // The clicked flag tells a fresh press from a held button: HoldButton sends the same OnMouseDown
  // with the flag at 0.
  m_mouse.clicked[index] = 1;
  if (koWidget* root = GetRootWidget()) root->OnMouseDown(m_buttonCodes[index], &m_mouse);
}

void koWidgetManager::HoldButton(u32 index) {
  if (index >= kButtonCount) return;
  m_mouse.down[index] = 1;
  m_mouse.clicked[index] = 0;
  if (koWidget* root = GetRootWidget()) root->OnMouseDown(m_buttonCodes[index], &m_mouse);
}

void koWidgetManager::ReleaseButton(u32 index) {
  if (index >= kButtonCount) return;
  m_mouse.down[index] = 0;
  m_mouse.clicked[index] = 0;
  if (koWidget* root = GetRootWidget()) root->OnMouseUp(m_buttonCodes[index], &m_mouse);
}

void koWidgetManager::OnChar(u32 character) {
  if (koWidget* root = GetRootWidget()) root->KeyDown(character & 0xFFFF, &m_mouse);
}

void koWidgetManager::OnKeyDown(u32 virtualKey) {
  if (koWidget* root = GetRootWidget()) root->KeyDown(kKeyFlags | (virtualKey & 0xFFFF), &m_mouse);
}

void koWidgetManager::OnKeyUp(u32 virtualKey) {
  if (koWidget* root = GetRootWidget()) root->KeyUp(kKeyFlags | (virtualKey & 0xFFFF), &m_mouse);
}

bool koWidgetManager::IsEditingBox(const koWidget* widget) {
  if (!widget || widget->GetType() != koTYPE_EDIT) return false;
  // The type number is checked first and the cast then confirms the class, so a widget that only
  // carries the number gives false.
  const auto* edit = dynamic_cast<const koWidgetEditText*>(widget);
  return edit && edit->IsEditing();
}

koWidget* koWidgetManager::FindDeepestActive(koWidget* widget) {
  // The chain cannot loop in a tree, but a bound keeps a damaged one finite.
  for (u32 steps = 0; widget && widget->GetActiveChild() && steps < 4096; ++steps) widget = widget->GetActiveChild();
  return widget;
}

// Without a box given, the deepest widget on the root's active chain is used, or the root itself
// when nothing is active. Anything that is not an edit box leaves the state unchanged. The root's
// active child changes only when the manager's flag flips, while the box gets its message whenever
// its own mode differs.
void koWidgetManager::SetTextInput(koWidget* editBox, bool on) {
  koWidget* root = GetRootWidget();
  if (!editBox && root) editBox = root->GetActiveChild() ? FindDeepestActive(root->GetActiveChild()) : root;
  if (!editBox || editBox->GetType() != koTYPE_EDIT) return;
  if (IsEditingBox(editBox) != on) editBox->SendEvent(koMsgEditMode, on ? 1 : 0);
  if (on != m_bTextInput && root) {
    if (on) {
      root->SetActiveChild(editBox, true);
    } else {
      root->ClearActive();
    }
  }
  m_bTextInput = on;
}

// ---- deletion --------------------------------------------------------------------------

void koWidgetManager::DeleteWidget(koWidget* widget, bool includeSelf) {
  if (!widget) return;
  if (koWidget* parent = widget->GetParentWidget()) {
    parent->ClearFocus();
    parent->ClearActive();
    // Only a widget that goes itself leaves its parent; deleting the
    // children alone keeps it in place.
    if (includeSelf) parent->RemoveChild(widget);
  } else {
    widget->ClearFocus();
    widget->ClearActive();
  }
  widget->CollectSubtreeIds(m_pending, includeSelf);
  m_bTextInput = false;
}

bool koWidgetManager::ProcessDeletions() {
  const bool any = !m_pending.empty() || m_bStructureChanged;
  // Runs from the back, so ids queued last are destroyed first. The node is copied out before
  // erase makes the iterator invalid, and its entry is gone before the delete, so a lookup during
  // destruction cannot return it.
  for (auto it = m_pending.rbegin(); it != m_pending.rend(); ++it) {
    auto found = m_registry.find(*it);
    if (found == m_registry.end()) continue;  // queued twice
    krTreeNode* node = found->second;
    m_registry.erase(found);
    if (node) KR_DELETE(node);
  }
  m_pending.clear();
  m_bStructureChanged = false;
  return any;
}

// The new widget takes over the old one's id and place under the parent, so stored ids, the root
// id included, stay valid. Its own former id is dropped. Unlike DeleteWidget, this destroys the
// old widget at once, so pointers to it must not be used after the call.
void koWidgetManager::ReplaceWidget(koWidget* oldWidget, koWidget* newWidget) {
  if (!oldWidget || !newWidget || oldWidget == newWidget) return;
  if (koWidget* parent = oldWidget->GetParentWidget()) parent->ReplaceChild(oldWidget, newWidget);
  const i32 id = oldWidget->GetId();
  m_registry.erase(id);
  m_registry.erase(newWidget->GetId());
  newWidget->SetId(id);
  m_registry[id] = newWidget;
  // The old widget's children would outlive their parent: detached, they
  // go at the next Process.
  for (koWidget* child : oldWidget->GetChildWidgets()) {
    oldWidget->RemoveChild(child);
    child->CollectSubtreeIds(m_pending, true);
  }
  KR_DELETE(oldWidget);
}

// ---- per frame -------------------------------------------------------------------------

void koWidgetManager::Process() {
  const u32 now = GetTickCount();
  // Milliseconds since the last call. The unsigned subtraction stays right when the tick count
  // wraps: from 0xFFFFFFF0 to 0x10 gives 32.
  m_frameTime = m_bHadProcess ? static_cast<f32>(now - m_previousProcess) : 0.f;
  m_bHadProcess = true;
  m_previousProcess = now;
  ProcessDeletions();
  if (koWidget* root = GetRootWidget()) {
    root->UpdateFocus(true, true);
    root->UpdateHintTarget();
  }
}

void koWidgetManager::Render() {
  if (m_pGraphics) m_pGraphics->BeginBatch();
  if (koWidget* root = GetRootWidget()) root->Update();
  // Drawn after the tree but inside the same batch, so it must stay before EndBatch.
  DrawHint();
  if (m_pGraphics) {
    m_pGraphics->EndBatch();
    m_pGraphics->Flush();
  }
}

void koWidgetManager::DrawHint() {
  const koWidget* target = koGetHintTarget();
  const krWString* hint = target ? target->GetHint() : nullptr;
  kgFontDx* font = m_pFonts ? m_pFonts->GetFont(0) : nullptr;
  if (!hint || hint->IsEmpty() || !font) return;
  koWidgetDrawAttr attr;
  attr.SetFont(0);
  // The top byte of m_hintText is not used; the text is given alpha 255.
  attr.SetTextColor((m_hintText >> 16) & 0xFF, (m_hintText >> 8) & 0xFF, m_hintText & 0xFF, 255);
  attr.SetJustify(0);
  attr.SetTextHeight(0);
  i32 w = 0, h = 0;
  font->GetTextExtent(hint->GetText(), &w, &h, 0);
  // The box starts one text height above the mouse and is 2 larger than the text each way. With
  // the mouse at (100, 50) and a text of 40 by 12, it is at (100, 38) and measures 42 by 14.
  koRect box{static_cast<f32>(m_mouse.x), static_cast<f32>(m_mouse.y - h), static_cast<f32>(w + 2),
             static_cast<f32>(h + 2)};
  if (g_pEngine) {
    const D3DSURFACE_DESC& desc = g_pEngine->GetBackBufferDesc();
    // With an engine present, the whole back buffer replaces any area given to SetHintArea; that
    // area counts only without one.
    m_hintArea = {0.f, 0.f, static_cast<f32>(desc.Width), static_cast<f32>(desc.Height)};
  }
  const koRect& a = m_hintArea;
  if (box.x < a.x) box.x = 0.f;
  if (box.y < a.y) box.y = a.y;
  // Shifts the box back inside instead of cutting it: in an area 800 wide, a box 42 wide at 790
  // moves to 758.
  if (box.x + box.w >= a.x + a.w) box.x = a.x + a.w - box.w;
  if (box.y + box.h >= a.y + a.h) box.y = a.y + a.h - box.h;
  attr.DrawFrame(box, 0.0001f, m_hintBack, true);
  attr.DrawFrame(box, 0.0001f, m_hintBorder, false);
  attr.DrawText(hint, {box.x + 2.f, box.y, box.w - 2.f, box.h - 2.f}, 0.f);
}

// ---- texts and graphics ----------------------------------------------------------------

const krWString& koWidgetManager::Translate(const char* key) const {
  // Static because the method returns a reference, which must outlive the call.
  static const krWString kEmpty;
  return m_pTexts && key ? m_pTexts->GetText(key) : kEmpty;
}

bool koWidgetManager::LoadTextFile(const char* fileName) {
  // Works on the process's manager, so it answers false before Init and after Reset.
  return g_pManager && g_pManager->m_pTexts && g_pManager->m_pTexts->LoadAndSelect(fileName);
}

bool koWidgetManager::LoadGraphicsFile(const char* fileName) {
  return g_pManager && g_pManager->m_pGraphics && g_pManager->m_pGraphics->Load(fileName);
}
