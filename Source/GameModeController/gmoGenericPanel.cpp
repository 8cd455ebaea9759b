/*
 * Fills one named window with a title and a text read from a file, and opens or closes it.
 * BuildInterface looks the window up by name and keeps only its id; Show and Hide fetch the widget
 * again by that id on each call, so BuildInterface has to run before they have any effect.
 * ShowFile picks the reader by the path's extension, then writes the title and appends the text to
 * the list. A file that cannot be read still opens the window, with a fixed text in place of the
 * contents.
 */
#include "GameModeController/gmoGenericPanel.h"

#include <string>

#include "Core/krCharClass.h"
#include "Core/krFile.h"
#include "Core/krINI.h"
#include "Core/krPath.h"
#include "Core/krStringBasic.h"
#include "OverlayWidget/Objects/koWidgetListBox.h"
#include "OverlayWidget/koWidget.h"
#include "OverlayWidget/koWidgetManager.h"

namespace {

constexpr const char* kNoTitle = "No Titre";
constexpr const char* kNoDescription = "No Description";
constexpr const char* kBlankTitle = " ";

// Zero means no window was found: GenericPanelWidget then gives null without asking the manager.
i32 g_panelId = 0;

koWidget* GenericNamedWidget(const char* name) { return koWidgetManager::FindNamed(name); }

koWidget* GenericPanelWidget() {
  koWidgetManager* manager = koWidgetManager::GetInstance();
  return manager && g_panelId ? manager->GetWidget(g_panelId) : nullptr;
}

bool GenericSameNoCase(const std::string& a, const char* b) {
  const std::string other(b);
  // Equal sizes are required first, so the loop can index both strings with one counter.
  if (a.size() != other.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (!krEqualNoCase(a[i], other[i])) return false;
  return true;
}

// The key's value, empty when it is missing (its default) in any case.
std::string IniText(krINI& ini, const char* key, const char* missing) {
  // The missing word doubles as the default, so an absent key and a key that spells out "no titre"
  // both end as an empty string.
  ini.GetString("TEXT", key, missing);
  const char* value = ini.GetCurrentValue().GetText();
  const std::string text = value ? value : "";
  return GenericSameNoCase(text, missing) ? std::string() : text;
}

// The file's bytes; false when it cannot be opened.
bool ReadText(const char* path, std::string& text) {
  krFile file;
  if (!file.Open(path, "rt")) return false;
  const u32 size = GetSizeOfFile(krString(path));
  text.assign(size, '\0');
  const u32 read = size ? file.Read(text.data(), 1, size) : 0;
  // Text mode can turn a line end of two bytes into one character, so fewer characters may arrive
  // than the file's size. The string is cut to what was read, or zero bytes would trail it.
  text.resize(read);
  file.Close();
  return true;
}

}  // namespace

void gmoGenericPanel::BuildInterface() {
  const koWidget* panel = GenericNamedWidget(kPanel);
  g_panelId = panel ? panel->GetId() : 0;
  if (koWidget* close = GenericNamedWidget(kClose))
    if (koWidgetCallbacks* callbacks = close->CreateCallbackTable()) callbacks->OnMouseDown = OnClose;
}

bool gmoGenericPanel::OnClose(koWidget*, i32, const koMouseState*) {
  Hide();
  return true;
}

void gmoGenericPanel::Show() {
  if (koWidget* panel = GenericPanelWidget(); panel && !panel->IsEnabled()) panel->Show(true);
}

void gmoGenericPanel::Hide() {
  if (koWidget* panel = GenericPanelWidget(); panel && panel->IsEnabled()) panel->Show(false);
}

void gmoGenericPanel::ShowFile(const char* path) {
  krString extension;
  GetExtensionOfPath(extension, krString(path ? path : ""));
  const char* dotted = extension.GetText() ? extension.GetText() : "";
  // Accepts the extension with or without its dot: ".ini" and "ini" both compare as "ini".
  if (*dotted == '.') ++dotted;
  Show();
  std::string title, text;
  if (GenericSameNoCase(dotted, "ini")) {
    krINI ini;
    if (path && ini.Load(path)) {
      title = IniText(ini, "TITRE", kNoTitle);
      text = IniText(ini, "DESCRIPTION", kNoDescription);
    } else {
      title = kBlankTitle;
      text = kUnreadable;
    }
  } else {
    title = kBlankTitle;
    if (!path || !ReadText(path, text)) text = kUnreadable;
  }
  if (koWidget* titleWidget = GenericNamedWidget(kTitle)) {
    // Only the INI branch can leave the title empty; the other cases set a single space and go
    // through SetText.
    if (title.empty()) {
      titleWidget->ClearText();
    } else {
      titleWidget->SetText(StringToUnicode(krString(title.c_str())));
    }
  }
  koWidget* list = GenericNamedWidget(kText);
  // The type is tested because the cast below does not check it.
  if (list && list->GetType() == koTYPE_LIST)
    static_cast<koWidgetListBox*>(list)->AddText(StringToUnicode(krString(text.c_str())), 0);
}
