// The scene statistics: the entries that the statistics walk gathers (one
// or more per node: label, icon file, description) and the window that
// shows them, a modeless dialog with a tree of every node (its first entry,
// with a "Desc" item holding the node's further entries) and a read-only
// text of the selected entry's description. Without a window the entries
// are still gathered, in the order given.
#pragma once

#include <list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Core/krStringBasic.h"
#include "Core/krTypes.h"
#include "User32/plUser32Types.h"

class koWin32ImageList;
class sgNode;

class sgStatsNode {
 public:
  sgStatsNode() = default;
  virtual ~sgStatsNode() = default;

  HTREEITEM m_treeItem = nullptr;
  krString m_icon;
  krString m_label;
  krString m_text;
  sgNode* m_pNode = nullptr;
  sgStatsNode* m_parent = nullptr;  // not owning: the display holds every entry
  std::list<std::shared_ptr<sgStatsNode>> m_children;
};

typedef std::shared_ptr<sgStatsNode> sgStatsNodePtr;

class sgStatsDisplay {
 public:
  static constexpr const char* kNodeIcon = "data/texture/node.ico";
  static constexpr const char* kDescIcon = "data/texture/desc.ico";
  // Room for a converted description, terminator included.
  static constexpr u32 kTextSize = 10240;

  sgStatsDisplay();
  virtual ~sgStatsDisplay();
  sgStatsDisplay(const sgStatsDisplay&) = delete;
  sgStatsDisplay& operator=(const sgStatsDisplay&) = delete;

  // Fills the tree control from the node entries: parents before children,
  // each node with its "Desc" item and further entries under it.
  virtual void Refresh(sgNode* root);
  // The node's first entry becomes its node entry; further ones are its
  // children.
  virtual void AddEntry(const sgStatsNodePtr& entry);
  // A new entry for the node; the entry made.
  sgStatsNodePtr AddEntry(sgNode* node, const char* label, const char* icon, const krString& text);
  // A new entry under another entry (of the same node); the entry made.
  sgStatsNodePtr AddChildEntry(const sgStatsNodePtr& parent, const char* label, const char* icon, const krString& text);

  // The dialog from the template, placed to the right of the parent, and
  // its two controls; false when the dialog cannot be made.
  bool Create(HINSTANCE instance, HWND parent, i32 dialogId, i32 treeId, i32 textId);
  // Forgets every entry (the window stays).
  void Clear();

  // Every entry in the order given.
  const std::vector<sgStatsNodePtr>& GetEntries() const { return m_entries; }
  // The node entries in the order their nodes first reported; an empty
  // pointer is a parent that has not reported.
  const std::vector<std::pair<sgNode*, sgStatsNodePtr>>& GetNodeEntries() const { return m_nodeEntries; }
  // The image index of an icon file (of the node icon for an empty name, 0
  // for a name never given).
  i32 GetImageIndex(const krString& icon) const;
  const std::vector<std::string>& GetIcons() const { return m_icons; }
  HWND GetDialog() const { return m_hDialog; }
  HWND GetTree() const { return m_hTree; }
  HWND GetTextControl() const { return m_hText; }

  // The description as the text control shows it: line feeds become
  // carriage return and line feed, tabs four blanks; cut where the next
  // piece would not fit kTextSize - 1 characters.
  static void ConvertText(const krString& text, krString& out);

 private:
  static INT_PTR DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT WindowProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
  i32 FindSlot(const sgNode* node) const;
  void AddIcons(const sgStatsNode& entry);
  void InsertChildren(const sgStatsNode& entry, HTREEITEM under);
  HTREEITEM Insert(HTREEITEM parent, const char* label, i32 image, LPARAM param);

  HINSTANCE m_hInstance = nullptr;
  HWND m_hDialog = nullptr;
  HWND m_hTree = nullptr;
  HWND m_hText = nullptr;
  i32 m_treeId = 0;
  i32 m_textId = 0;
  std::shared_ptr<koWin32ImageList> m_imageList;
  std::vector<std::pair<sgNode*, sgStatsNodePtr>> m_nodeEntries;
  std::vector<std::string> m_icons;
  std::vector<sgStatsNodePtr> m_entries;
};

// The render engine's statistics: the display of the last window opened.
class sgStats {
 public:
  sgStats();
  virtual ~sgStats() = default;

  // A new display with its window, replacing the previous display.
  std::shared_ptr<sgStatsDisplay> CreateDisplay(HINSTANCE instance, HWND parent, i32 dialogId, i32 treeId, i32 textId);
  void Refresh(sgNode* root) {
    if (m_display) m_display->Refresh(root);
  }
  const std::shared_ptr<sgStatsDisplay>& GetDisplay() const { return m_display; }

 private:
  std::shared_ptr<sgStatsDisplay> m_display;
};
