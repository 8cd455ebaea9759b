/*
 * Builds the 2D interface from its INI files and fits a layout authored at one size to the current
 * screen. Init loads pictures, texts and widgets in that order, then reads the definition files a
 * second time just for their section names. Those names drive later work: AdaptLayout walks them
 * to find the widgets to move, and InstallClickGuards uses them to recognise widgets that came
 * from the files. The reference size is the size the layout fits at the moment, so each adaptation
 * starts from the result of the previous one.
 */
#include "OverlayWidgetController/ovwOverlayWidgetManager.h"

#include <strings.h>

#include <algorithm>

#include "Core/krINI.h"
#include "Core/krLogChannelManager.h"
#include "Core/krPath.h"
#include "FrameworkBase/cVirtualTable.h"
#include "FrameworkBase/fwkDisplaySettings.h"
#include "FrameworkBase/fwkFrameWnd.h"
#include "FrameworkBase/wdGlobalIni.h"
#include "FrameworkBase/wdLogChannels.h"
#include "OverlayWidget/Objects/koWidgetListBox.h"

namespace {

constexpr u32 kHintBack = 0xFFF1EDD5u;
constexpr u32 kHintBorder = 0xFF665D6Fu;
constexpr u32 kHintText = 0xFF5F4224u;
constexpr const char* kLeftPrefix = "LEFT_";
// The pause box sits this far below the top of its parent.
constexpr f32 kPauseBoxY = 65.f;

// The free-player boxes end this far from the right edge; their lists are
// narrower than the box, and their first column narrower still.
constexpr f32 kFreePlayerRightGap = 2.f;
constexpr f32 kFreePlayerListInset = 40.f;
constexpr f32 kFreePlayerColumnInset = 50.f;
constexpr f32 kValidButtonGap = 25.f;

// A section name without its brackets; empty for the include sections.
krString SectionName(const char* section) {
  // Only the first character is tested; the last is then dropped with it, so "[BOX]" (length 5)
  // keeps 3 characters and becomes "BOX".
  krString name(section ? section : "");
  if (name.GetLength() >= 2 && name.GetText()[0] == '[')
    name = krString(std::string(name.GetText() + 1, name.GetLength() - 2).c_str());
  // Compared after the brackets are gone, so both "[#include]" and "#INCLUDE" give the empty name
  // that SectionNames skips.
  if (strcasecmp(name.GetText(), "#INCLUDE") == 0) return krString();
  return name;
}

// Every section name of an INI file except the include sections.
void SectionNames(const char* path, krStringList& out) {
  // Names are appended, duplicates included, and a file that cannot be loaded adds none.
  krINI ini;
  if (!path || !ini.Load(path, true, false)) return;
  for (u32 i = 0; i < ini.GetSectionCount(); ++i) {
    const krString name = SectionName(ini.GetSectionName(i));
    if (!name.IsEmpty()) out.push_back(name);
  }
}

bool ContainsNoCase(const krStringList& list, const char* name) {
  if (!name) return false;
  return std::any_of(list.begin(), list.end(),
                     [name](const krString& entry) { return strcasecmp(entry.GetText(), name) == 0; });
}

// A null or unnamed widget matches nothing, so callers may pass a parent pointer unchecked.
bool NamedNoCase(const koWidget* widget, const char* name) {
  return widget && !widget->GetName().IsEmpty() && strcasecmp(widget->GetName().GetText(), name) == 0;
}

// Positions relative to the parent, as the definitions give them.
f32 RelativeX(const koWidget& widget) {
  // A widget without a parent keeps its own coordinate, as if its parent stood at 0.
  const koWidget* parent = widget.GetParentWidget();
  return widget.GetX() - (parent ? parent->GetX() : 0.f);
}
f32 RelativeY(const koWidget& widget) {
  const koWidget* parent = widget.GetParentWidget();
  return widget.GetY() - (parent ? parent->GetY() : 0.f);
}

bool TakeClickPress(koWidget*, i32, const koMouseState*) { return true; }

}  // namespace

ovwOverlayWidgetManager* GetOverlayWidgetManager() { return ovwOverlayWidgetManager::GetInstance(); }

ovwOverlayWidgetManager::ovwOverlayWidgetManager() : krProcessInstance(this) {
  SetHintBackColor(&kHintBack);
  SetHintBorderColor(&kHintBorder);
  SetHintTextColor(&kHintText);
  // Taken from the display settings as they are at construction, so those must be filled before
  // the manager is built.
  const koRect area{0.f, 0.f, static_cast<f32>(g_DisplaySettings.m_current.m_width),
                    static_cast<f32>(g_DisplaySettings.m_current.m_height)};
  SetHintArea(&area);
}

ovwOverlayWidgetManager::~ovwOverlayWidgetManager() {
  if (m_bRunning) {
    KR_LOG(wdLOG_EDITOR_WARNING,
           "[ovwOverlayWidgetManager] desctructor called while still running, force-calling "
           "\"this->m_bGlobalReset()\"");
    // Has to happen here, while the derived part and its name lists still exist; the base
    // destructor runs later.
    m_bGlobalReset();
  }
}

bool ovwOverlayWidgetManager::m_bGlobalReset() {
  // Makes a second reset harmless: the first one clears both flags, which also lets Init run
  // again.
  if (!m_bInitialised) return false;
  Reset();
  m_bInitialised = 0;
  m_bRunning = 0;
  return true;
}

bool ovwOverlayWidgetManager::Init(const char* rootFolder) {
  // Tested before the base is started, so a refused call leaves the running interface untouched.
  if (m_bRunning) {
    KR_LOG(wdLOG_EDITOR_WARNING, "[ovwOverlayWidgetManager] manager is running, reset it first.");
    return false;
  }
  if (!koWidgetManager::Init()) {
    KR_LOG(wdLOG_EDITOR_ERROR, "[ovwOverlayWidgetManager] failed to initialize itself.");
    return false;
  }
  const krString folder(rootFolder ? rootFolder : "");
  // Plain concatenation, hence the slash the folder must end in: "../Data/Overlay/" gives
  // "../Data/Overlay/overlay.ini".
  krString rootFile = folder;
  rootFile.AppendText(kRootName);
  rootFile.AppendText(".ini");
  if (!FileExists(rootFile, true)) {
    KR_LOG(wdLOG_EDITOR_ERROR, "[ovwOverlayWidgetManager] invalid root module \"%s\"", folder.GetText());
    return false;
  }
  krString graphicsFile = folder;
  graphicsFile.AppendText(kRootName);
  graphicsFile.AppendText("_graphics.ini");
  LoadGraphicsFile(graphicsFile.GetText());
  DrawLoadingProgress(35);
  LoadLanguageTexts(folder);
  DrawLoadingProgress(40);
  SetButtonCode(0, 0);
  SetButtonCode(2, 1);
  koTexturePageSettings pages;
  pages.m_path = krString(kPageFile);
  pages.m_format = kPageColourType;
  pages.m_pageSize = kPageSize;
  LoadWidgetFile(rootFile.GetText(), &pages);
  DrawLoadingProgress(45);
  m_bInitialised = 1;
  m_bRunning = 1;
  // Must come before AdaptLayout, which finds the widgets to move through the recorded names.
  RecordNames(graphicsFile, rootFile);
  // Freshly loaded widgets stand where the files put them. After a reset and a new Init the
  // reference may still hold the last screen size, and scaling from that would misplace
  // everything.
  m_referenceWidth = kLayoutWidth;
  m_referenceHeight = kLayoutHeight;
  AdaptLayout(static_cast<f32>(g_DisplaySettings.m_current.m_width),
              static_cast<f32>(g_DisplaySettings.m_current.m_height));
  SetLineBreak(true);
  return true;
}

void ovwOverlayWidgetManager::LoadLanguageTexts(const krString& folder) {
  m_language = krString("uk");
  if (wdGlobalIni && wdGlobalIni->GetString("DISPLAY_PARAM", "LANGUAGE", "uk"))
    m_language = wdGlobalIni->GetCurrentValue();
  // Lower case keeps the file pattern uniform: a setting of "DE" searches for "*_de.ini".
  m_language.ToLower();
  krString texts = folder;
  texts.AppendText("texts/");
  krString pattern("*_");
  pattern.AppendText(m_language.GetText());
  pattern.AppendText(".ini");
  krStringArray files;
  FindFiles(files, texts, pattern, true, true);
  for (const krString& file : files) LoadTextFile(file.GetText());
}

void ovwOverlayWidgetManager::RecordNames(const krString& graphicsFile, const krString& rootFile) {
  // Emptied first so that a further Init does not list every name twice.
  m_graphicNames.clear();
  m_widgetNames.clear();
  m_definitionFiles.clear();
  m_namesPerFile.clear();
  SectionNames(graphicsFile.GetText(), m_graphicNames);
  krINI root;
  if (root.Load(rootFile.GetText(), true)) root.CollectParentNames(m_definitionFiles, true);
  // The root goes in after its parents. The loop below adds one entry to m_namesPerFile for each
  // file, so the two lists share their indices.
  m_definitionFiles.push_back(rootFile);
  for (const krString& file : m_definitionFiles) {
    // The data tree's copy of the file by its name; a file the table does
    // not know is read where the definitions found it.
    const char* path = file.GetText();
    // The later separator counts, so "a/b\c.ini" is looked up as "c.ini"; a path with no separator
    // is looked up whole.
    const char* slash = std::max(std::strrchr(path, '/'), std::strrchr(path, '\\'));
    const krString* known = g_pVirtualTable ? g_pVirtualTable->Lookup(slash ? slash + 1 : path) : nullptr;
    krStringList names;
    SectionNames(known ? known->GetText() : path, names);
    for (const krString& name : names) m_widgetNames.push_back(name);
    m_namesPerFile.push_back(std::move(names));
  }
}

bool ovwOverlayWidgetManager::IsDefined(const char* name) const { return ContainsNoCase(m_widgetNames, name); }

bool ovwOverlayWidgetManager::IsGraphicDefined(const char* name) const { return ContainsNoCase(m_graphicNames, name); }

// ---- the layout ------------------------------------------------------------------------

void ovwOverlayWidgetManager::AdaptLayout(f32 width, f32 height) {
  // The size becomes the next reference, and AdaptWidget divides by the reference, so zero must
  // never get through.
  if (width <= 0.f || height <= 0.f) return;
  if (width != m_referenceWidth || height != m_referenceHeight) {
    for (const char* name : {"MAINFRAME", "INGAMESCREEN", "VIEWPORT"})
      if (koWidget* widget = Find(name)) widget->SetSize(width, height);
    for (const krString& name : m_widgetNames)
      if (koWidget* widget = Find(name.GetText())) AdaptWidget(*widget, width, height);
    // Placed after the loop so that centring overrides whatever AdaptWidget did to the box: 400
    // wide on a 1024 screen gives x = 312.
    if (koWidget* pause = Find("BOX_PAUSE")) pause->SetPosition((width - pause->GetWidth()) / 2.f, kPauseBoxY, false);
    // Updated last, because AdaptWidget needs the old size during the loop.
    m_referenceWidth = width;
    m_referenceHeight = height;
  }
  LayoutFreePlayerBoxes(width);
}

void ovwOverlayWidgetManager::AdaptWidget(koWidget& widget, f32 width, f32 height) {
  const koWidget* parent = widget.GetParentWidget();
  // Only direct children of these two frames are handled; the children of a full-screen panel are
  // placed by the branch below.
  if (!NamedNoCase(parent, "VIEWPORT") && !NamedNoCase(parent, "MAINFRAME")) return;
  const f32 refW = m_referenceWidth, refH = m_referenceHeight;
  if (widget.GetWidth() >= refW && widget.GetHeight() >= refH) {
    // A full-screen panel: its children keep the relative places of their
    // centres.
    widget.SetSize(width, height);
    for (koWidget* child : widget.GetChildWidgets()) {
      // Children keep their size. Going from 800 to 1024, a child 100 wide at x 350 has its centre
      // at 400, which moves to 512, so x becomes 462.
      const f32 w = child->GetWidth(), h = child->GetHeight();
      const f32 x = (RelativeX(*child) + w / 2.f) / refW * width - w / 2.f;
      const f32 y = (RelativeY(*child) + h / 2.f) / refH * height - h / 2.f;
      child->SetPosition(x, y, false);
    }
    return;
  }
  // These widgets keep their place on both axes. The 5 is the length of kLeftPrefix and must
  // change with it.
  if (strncasecmp(widget.GetName().GetText(), kLeftPrefix, 5) == 0) return;
  f32 x = RelativeX(widget), y = RelativeY(widget);
  // The top left corner decides, not the centre. From 800 x 600 to 1024 x 768, y 500 is past 300
  // and becomes 668, while x 600 is past 520 and becomes 824; x 500 and y 200 stay.
  if (y > refH / 2.f) y += height - refH;
  if (x > kRightPart * refW) x += width - refW;
  widget.SetPosition(x, y, false);
}

void ovwOverlayWidgetManager::LayoutFreePlayerBoxes(f32 width) {
  struct Box {
    const char* box;
    const char* list;
    const char* back;
  };
  const Box boxes[] = {
      {"BOX_FREEPLAYER_MSG", "BOX_FREEPLAYER_MSG_LISTBOX1", "BOX_FREEPLAYER_MSG_RETOUR_MENU_BUTTON"},
      {"BOX_FREEPLAYER_VALID_MSG", "BOX_FREEPLAYER_VALID_MSG_LISTBOX1", "BOX_FREEPLAYER_VALID_MSG_RETOUR_MENU_BUTTON"}};
  for (const Box& names : boxes) {
    koWidget* box = Find(names.box);
    if (!box) continue;
    // Computed from the screen width instead of grown from the old width, so repeated calls give
    // the same result. At width 1024 a box at x 100 becomes 922 wide, its list 882 and the first
    // column 872.
    box->SetSize(width - kFreePlayerRightGap - RelativeX(*box), box->GetHeight());
    if (koWidget* list = Find(names.list)) {
      list->SetSize(box->GetWidth() - kFreePlayerListInset, list->GetHeight());
      // Only a real list box has columns, so the type is checked before the cast.
      if (list->GetType() == koTYPE_LIST)
        static_cast<koWidgetListBox*>(list)->SetColumnWidth(0,
                                                            static_cast<i32>(box->GetWidth() - kFreePlayerColumnInset));
    }
    if (koWidget* back = Find(names.back)) {
      const koWidget* parent = back->GetParentWidget();
      // Puts the button in the box's top right corner. The sum is in absolute coordinates and then
      // made relative to the button's own parent, which need not be the box.
      const f32 x = box->GetX() + box->GetWidth() - back->GetWidth() - (parent ? parent->GetX() : 0.f);
      const f32 y = box->GetY() - (parent ? parent->GetY() : 0.f);
      back->SetPosition(x, y, false);
    }
  }
  // The valid button lines up with the plain box's list, whatever box it
  // is in.
  koWidget* valid = Find("BOX_FREEPLAYER_VALID_MSG_VALID_BUTTON");
  const koWidget* plain = Find("BOX_FREEPLAYER_MSG");
  const koWidget* list = Find("BOX_FREEPLAYER_VALID_MSG_LISTBOX1");
  // Runs after the loop because it needs the plain box's new width. With the list at 20, that box
  // 922 wide and a button of 100, x is 20 + 922 - 25 - 100 = 817; y is kept.
  if (valid && plain && list)
    valid->SetPosition(RelativeX(*list) + plain->GetWidth() - kValidButtonGap - valid->GetWidth(), RelativeY(*valid),
                       false);
}

// ---- click guards ----------------------------------------------------------------------

void ovwOverlayWidgetManager::InstallClickGuards(koWidget* widget) {
  if (!widget) widget = GetRootWidget();
  if (!widget) return;
  // The library numbers every widget with a counter of its own: a widget of
  // the definition files is known by its defined name.
  const koWidgetCallbacks* callbacks = widget->GetCallbacks();
  const bool defined = !widget->GetName().IsEmpty() && IsDefined(widget->GetName().GetText());
  // Looks at the handlers present now, so click handlers must be attached before this runs. An
  // existing press handler is left alone, which makes repeated calls harmless.
  if (defined && callbacks && callbacks->OnMouseUp && !callbacks->OnMouseDown)
    widget->CreateCallbackTable()->OnMouseDown = TakeClickPress;
  // Children are visited even when this widget did not qualify.
  for (koWidget* child : widget->GetChildWidgets()) InstallClickGuards(child);
}
