// A list of lines of cells under a vertical scroll bar. Every cell names a
// real widget (a plain text widget by default), registered in the manager
// under its line's container, so cells can be styled and addressed from
// definitions like any widget. The list places, updates and draws only the
// lines that fit, highlights the line or cell under the pointer and the
// selected line, and can fill a column with word-wrapped text.
#pragma once

#include <memory>
#include <vector>

#include "OverlayWidget/koWidget.h"

class koWidgetListBox;
class koWidgetScrollBar;
class krIntList;

class koWidgetListBoxCell {
 public:
  // Makes the cell's widget of the type under the parent, named by line
  // and column; false when the manager made nothing.
  bool Create(koWidget* parent, i32 type, i32 line, i32 column);
  koWidget* GetWidget() const;
  i32 GetId() const { return m_id; }
  void SetId(i32 id) { m_id = id; }

 private:
  i32 m_id = -1;
};

class koWidgetListBoxLine {
 public:
  // The container under the list's "LbCtnr", then one cell per column.
  bool Build(koWidget* lineParent, i32 index, const std::vector<i32>& cellTypes, f32 cellZ, bool setCellZ);
  koWidget* GetContainer() const;
  koWidget* GetCell(i32 column) const;
  koWidgetListBoxCell* GetCellObject(i32 column) const;
  i32 GetCellCount() const { return static_cast<i32>(m_cells.size()); }
  void SetCellText(i32 column, const krWString& text);
  // Gives the cell a widget of another type in the same place, id and name.
  void SetCellType(i32 column, i32 type);
  i32 GetContainerId() const { return m_containerId; }

 private:
  std::vector<std::unique_ptr<koWidgetListBoxCell>> m_cells;
  i32 m_containerId = -1;
};

class koWidgetListBox : public koWidget {
 public:
  enum ListFlag : u32 {
    kHighlightLine = 1u << 0,
    kHighlightCell = 1u << 1,
    kFirstSeparator = 1u << 2,
    kSeparators = 1u << 3,
    kFlag4 = 1u << 4,
    kNoClickSelect = 1u << 5,
  };
  // The column widths the list keeps.
  static constexpr i32 kMaxColumns = 16;

  koWidgetListBox();
  ~koWidgetListBox() override;

  void CreateChildren() override;
  void CopyFrom(const koWidget& other) override;
  void LoadProperties(krINI& ini, const char* section) override;
  void LoadChildProperties(krINI&, const char*) override {}
  void DoSetSize(f32 width, f32 height) override;
  void Refresh() override;
  void UpdateFocus(bool chooseFocus, bool chooseActive) override;
  void Update() override;
  i32 OnMouseMove(const koMouseState* mouse) override;
  bool OnMouseDown(i32 code, const koMouseState* mouse) override;
  bool OnMouseUp(i32 code, const koMouseState* mouse) override;
  i32 OnEvent(i32 id, koMsgValue v1, koMsgValue v2, koMsgValue v3, koMsgValue v4) override;

  i32 GetSelectedLine() const { return m_selected; }
  i32 GetColumnCount() const { return m_columnCount; }
  i32 GetLineHeight() const { return m_lineHeight; }
  i32 GetFirstVisibleLine() const { return m_firstVisible; }
  i32 GetColumnWidth(i32 column) const;
  i32 GetLineCount() const { return static_cast<i32>(m_lines.size()); }
  koWidgetListBoxLine* GetLine(i32 index) const;
  i32 GetVisibleLineCount() const;
  koWidget* GetContainer() const;
  koWidgetScrollBar* GetVScrollBar() const;
  void SetVScrollWidth(i32 width) { m_scrollWidth = width; }
  i32 GetVScrollWidth() const { return m_scrollWidth; }
  u32 GetListFlags() const { return m_listFlags; }
  u32 GetSelectedLineColor() const { return m_selectedColour; }
  u32 GetSeparatorColor() const { return m_separatorColour; }
  u32 GetHighlightLineColor() const { return m_highlightLineColour; }
  u32 GetHighlightCellColor() const { return m_highlightCellColour; }

  void SetColumnCount(i32 count) { SendEvent(koMsgListColumnCount, count); }
  void SetColumnWidth(i32 column, i32 width) { SendEvent(koMsgListColumnWidth, column, width); }
  void SelectLine(i32 index) { SendEvent(koMsgListSelect, index); }
  void SetClickedColumn(i32 column) { SendEvent(koMsgListClickedColumn, column); }
  void SetLineHeight(i32 height) { SendEvent(koMsgListLineHeight, height); }
  void SetFirstLineSeparator(bool on) { SendEvent(koMsgListFirstSeparator, on ? 1 : 0); }
  void SetLineSeparator(bool on) { SendEvent(koMsgListSeparators, on ? 1 : 0); }
  void SetSelectedLineColor(i32 r, i32 g, i32 b, i32 a) { SendColor(koMsgListSelectedColor, r, g, b, a); }
  void SetSeparatorColor(i32 r, i32 g, i32 b, i32 a);
  void SetHighlightLineColor(i32 r, i32 g, i32 b, i32 a);
  void SetHighlightCellColor(i32 r, i32 g, i32 b, i32 a);
  void SetFirstVisibleLine(i32 index) { SendEvent(koMsgListFirstVisible, index); }
  koWidgetListBoxLine* AddLine(i32 cellType);
  koWidgetListBoxLine* AddTypedLine(const krIntList& types);
  void RemoveLine(i32 index) { SendEvent(koMsgListRemoveLine, index); }
  // Removes every line (the tree's own Clear detaches children).
  void ClearLines() { SendEvent(koMsgListClear); }
  void AddText(const krWString& text, i32 column);
  void AddTextEx(const krWString& text, i32 column, i32 font, i32 textHeight, i32 r, i32 g, i32 b, i32 a);
  // The list holds the text alone, wrapped into lines in column 0; its
  // vertical scroll bar shows when it made more lines than the given count.
  void ShowText(const krWString& text, i32 linesWithoutScrollBar);
  // A list box widget as a list box; null for any other widget.
  static koWidgetListBox* From(koWidget* widget);

  // A definition whose EQUIVALENT names a cell ("L3i1": line 3, cell 1):
  // adds the lines up to it, gives the cell the section's type and answers
  // the line's container as the parent; false for any other text.
  static bool ResolveCellParent(koWidget* list, const char* equivalent, i32 sectionType, koWidget*& parent);

 private:
  koWidgetListBoxLine* BuildLine(const std::vector<i32>& types, bool setCellZ);
  void DoRemoveLine(i32 index);
  void DoClear();
  void PlaceLines();
  void SelectAtPointer(const koMouseState& mouse);
  i32 ColumnStart(i32 column) const;
  void DrawCellHighlights();
  void PrepareTextCell(koWidgetListBoxLine* line, i32 column, i32 font, i32 textHeight, u32 colour);

  u32 m_listFlags = 0;
  i32 m_scrollId = -1;
  i32 m_containerId = -1;
  i32 m_scrollWidth = 0;
  i32 m_lineHeight = -1;
  i32 m_columnCount = 1;
  i32 m_firstVisible = 0;
  i32 m_laidOutFirst = -1;
  i32 m_selected = -1;
  u32 m_selectedColour = 0;
  u32 m_separatorColour = 0;
  u32 m_highlightLineColour = 0;
  u32 m_highlightCellColour = 0;
  i32 m_columnWidths[kMaxColumns] = {};
  std::vector<std::unique_ptr<koWidgetListBoxLine>> m_lines;
};
