/*
 * Shows lines of cells in a scrolling, column-based list and wraps text into such lines. Each line
 * owns a container widget and its cells, held by manager id. Many changes travel as events, and
 * OnEvent is where their state is stored. UpdateFocus takes the first visible line from the scroll
 * bar and has PlaceLines move the widgets when needed, then Update draws the frames, separators
 * and visible cells. m_laidOutFirst links the two: setting it to -1 asks for a new layout.
 */
#include "OverlayWidget/Objects/koWidgetListBox.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "Core/krINI.h"
#include "Core/krLogChannelManager.h"
#include "Graph3D/LowLevel/kgFontDx.h"
#include "OverlayWidget/Objects/koWidgetButton.h"
#include "OverlayWidget/Objects/koWidgetRenderView.h"
#include "OverlayWidget/Objects/koWidgetScrollBar.h"
#include "OverlayWidget/koWidgetManager.h"

namespace {

constexpr f32 kListDepthStep = 0.001f;
constexpr f32 kListDrawDepth = 0.0002f;
constexpr f32 kListCellHighlightDepth = 0.003f;
constexpr i32 kListTextJustify = 13;  // left, vertically centred
constexpr krWChar kListBlank = 32, kListTab = 9, kListCR = 13, kListLF = 10;

koWidgetManager* ListManager() { return koWidgetManager::GetInstance(); }

// An id of -1 stands for a widget that has not been made. Looking the id up at each use avoids
// keeping a pointer to a widget the manager may since have deleted or replaced.
koWidget* ListWidget(i32 id) {
  koWidgetManager* manager = ListManager();
  return manager && id != -1 ? manager->GetWidget(id) : nullptr;
}

// The terminating zero counts as a break, so scanning a word stops at the same place as the outer
// loop of AddTextEx.
bool ListBreaksWord(krWChar c) { return c == kListBlank || c == kListTab || c == kListCR || c == kListLF || c == 0; }

// Without a font each width is 0, so text then breaks at CR and LF but does not wrap.
i32 ListTextWidth(kgFontDx* font, const krWString& text) {
  if (!font || text.IsEmpty()) return 0;
  i32 w = 0, h = 0;
  font->GetTextExtent(text.GetText(), &w, &h, 0);
  return w;
}

}  // namespace

// ---- cells and lines -------------------------------------------------------------------

bool koWidgetListBoxCell::Create(koWidget* parent, i32 type, i32 line, i32 column) {
  koWidgetManager* manager = ListManager();
  if (!manager) return false;
  // A type without a case of its own becomes a plain widget, so an unexpected number in a type
  // list still gives a usable cell.
  switch (type) {
    case koTYPE_BUTTON:
      m_id = manager->CreateButton(parent);
      break;
    case koTYPE_EDIT:
      m_id = manager->CreateEditBox(parent);
      break;
    case koTYPE_PROGRESS:
      m_id = manager->CreateProgressBar(parent);
      break;
    case koTYPE_CURVE:
      m_id = manager->CreateCurve(parent);
      break;
    case koTYPE_RENDER:
      m_id = manager->CreateRenderView(parent);
      break;
    default:
      m_id = manager->CreateWidget(parent);
      break;
  }
  koWidget* widget = GetWidget();
  if (!widget) return false;
  if (type == koTYPE_BUTTON) {
    auto* button = static_cast<koWidgetButton*>(widget);
    button->SetStartState(koWidgetButton::kUp);
    button->SetState(koWidgetButton::kUp);
    button->SetSubType(koWidgetButton::kNormal);
  } else if (type == koTYPE_RENDER && parent) {
    // The view's depth range ends one step short of the parent's z, keeping its contents apart
    // from the parent's own depth.
    static_cast<koWidgetRenderView*>(widget)->SetDepthRange(0.f, parent->GetZ() - kListDepthStep);
  }
  char name[32];
  std::snprintf(name, sizeof(name), "L%di%d", line, column);
  widget->SetName(krString(name));
  widget->Show(true);
  widget->SetKeepInParent(true);
  return true;
}

koWidget* koWidgetListBoxCell::GetWidget() const { return ListWidget(m_id); }

bool koWidgetListBoxLine::Build(koWidget* lineParent, i32 index, const std::vector<i32>& cellTypes, f32 cellZ,
                                bool setCellZ) {
  koWidgetManager* manager = ListManager();
  if (!manager || !lineParent) return false;
  m_containerId = manager->CreateWidget(lineParent);
  koWidget* container = GetContainer();
  if (!container) return false;
  char name[32];
  // ResolveCellParent finds the line's container again by this name, so the two format strings
  // must stay the same.
  std::snprintf(name, sizeof(name), "Cntr%d", index);
  container->SetName(krString(name));
  container->Show(true);
  container->SetVisible(false);
  container->SetKeepInParent(true);
  // A cell record is stored even if its widget could not be made. That keeps a position in m_cells
  // equal to the column number, and callers must expect GetCell to return null.
  for (i32 c = 0; c < static_cast<i32>(cellTypes.size()); ++c) {
    auto cell = std::make_unique<koWidgetListBoxCell>();
    cell->Create(container, cellTypes[static_cast<size_t>(c)], index, c);
    if (setCellZ)
      if (koWidget* w = cell->GetWidget()) w->SetZ(cellZ);
    m_cells.push_back(std::move(cell));
  }
  return true;
}

koWidget* koWidgetListBoxLine::GetContainer() const { return ListWidget(m_containerId); }

koWidgetListBoxCell* koWidgetListBoxLine::GetCellObject(i32 column) const {
  return column >= 0 && column < GetCellCount() ? m_cells[static_cast<size_t>(column)].get() : nullptr;
}

koWidget* koWidgetListBoxLine::GetCell(i32 column) const {
  const koWidgetListBoxCell* cell = GetCellObject(column);
  return cell ? cell->GetWidget() : nullptr;
}

void koWidgetListBoxLine::SetCellText(i32 column, const krWString& text) {
  if (koWidget* w = GetCell(column)) w->SetText(text);
}

// Builds the new widget through a temporary cell under the same parent, then lets the manager swap
// it in for the old one. The cell record in m_cells is not touched, so finding the replacement
// through GetCell depends on ReplaceWidget carrying the old id over.
void koWidgetListBoxLine::SetCellType(i32 column, i32 type) {
  koWidgetManager* manager = ListManager();
  koWidget* old = GetCell(column);
  if (!manager || !old) return;
  // Copied before the swap, because old is not used once it has been replaced. The replacement
  // starts out as L-1i-1 and needs this name to be addressable again.
  const krString oldName(old->GetName());
  koWidgetListBoxCell made;
  if (!made.Create(old->GetParentWidget(), type, -1, -1)) return;
  koWidget* replacement = made.GetWidget();
  manager->ReplaceWidget(old, replacement);
  replacement->SetName(oldName);
  manager->SetStructureChanged();
}

// ---- the list --------------------------------------------------------------------------

koWidgetListBox::koWidgetListBox() { SetType(koTYPE_LIST); }
koWidgetListBox::~koWidgetListBox() = default;

koWidget* koWidgetListBox::GetContainer() const { return ListWidget(m_containerId); }

// The type is checked before the cast, so callers get null both when no bar exists and when the id
// belongs to another kind of widget.
koWidgetScrollBar* koWidgetListBox::GetVScrollBar() const {
  koWidget* w = ListWidget(m_scrollId);
  return w && w->GetType() == koTYPE_VSCROLL ? static_cast<koWidgetScrollBar*>(w) : nullptr;
}

i32 koWidgetListBox::GetColumnWidth(i32 column) const {
  return column >= 0 && column < kMaxColumns ? m_columnWidths[column] : 0;
}

koWidgetListBoxLine* koWidgetListBox::GetLine(i32 index) const {
  return index >= 0 && index < GetLineCount() ? m_lines[static_cast<size_t>(index)].get() : nullptr;
}

// Counts whole lines from m_firstVisible on. A height of 100 with lines of 16 has room for 6; with
// 10 lines and the first visible at 7, 3 remain. A first line beyond the end would give a negative
// count, hence the clamp to 0.
i32 koWidgetListBox::GetVisibleLineCount() const {
  // A line height of 0 or less shows nothing (and divides nothing).
  if (m_lineHeight <= 0) return 0;
  i32 v = static_cast<i32>(m_height) / m_lineHeight;
  if (m_firstVisible + v > GetLineCount()) v = GetLineCount() - m_firstVisible;
  return std::max(v, 0);
}

void koWidgetListBox::CreateChildren() {
  koWidgetManager* manager = ListManager();
  if (!manager) return;
  m_containerId = manager->CreateWidget(this);
  m_scrollId = manager->CreateVScrollBar(this);
  if (koWidget* bar = ListWidget(m_scrollId)) {
    bar->SetName(krString("LbVs"));
    bar->Show(true);
  }
  if (koWidget* container = GetContainer()) {
    container->SetName(krString("LbCtnr"));
    container->Show(true);
    container->SetVisible(false);
    container->SetKeepInParent(true);
  }
  // Sizes and places the bar before it creates its own children, so that they are built against
  // the final size.
  Refresh();
  if (koWidget* bar = ListWidget(m_scrollId)) bar->CreateChildren();
}

// Takes over settings but not the lines or the selection. They are copied before the base class
// runs, so a resize during the base copy would already use the new scroll bar width and column
// count.
void koWidgetListBox::CopyFrom(const koWidget& other) {
  koWidgetManager* manager = ListManager();
  koWidget* held = manager ? manager->GetWidget(other.GetId()) : nullptr;
  if (held && held->GetType() == koTYPE_LIST) {
    const auto* source = static_cast<const koWidgetListBox*>(held);
    m_listFlags = source->m_listFlags;
    m_scrollWidth = source->m_scrollWidth;
    m_lineHeight = source->m_lineHeight;
    m_columnCount = source->m_columnCount;
    m_selectedColour = source->m_selectedColour;
    m_separatorColour = source->m_separatorColour;
    std::copy(std::begin(source->m_columnWidths), std::end(source->m_columnWidths), m_columnWidths);
  }
  koWidget::CopyFrom(other);
}

void koWidgetListBox::LoadProperties(krINI& ini, const char* section) {
  koWidget::LoadProperties(ini, section);
  if (ini.HasKey(section, "LB_VSCROLL_WIDTH")) m_scrollWidth = ini.GetInt(section, "LB_VSCROLL_WIDTH", 0);
  u32 c[4];
  // Giving a colour also switches its feature on, as SetSeparatorColor and the two highlight
  // setters do. The separator switches further down are read later and can still change that
  // choice.
  if (ReadColor(ini, section, "LB_SELECTED_SEPARATOR_COLOR", c))
    SetSeparatorColor(static_cast<i32>(c[0]), static_cast<i32>(c[1]), static_cast<i32>(c[2]), static_cast<i32>(c[3]));
  if (ReadColor(ini, section, "LB_SELECTED_LINE_COLOR", c))
    SetSelectedLineColor(static_cast<i32>(c[0]), static_cast<i32>(c[1]), static_cast<i32>(c[2]),
                         static_cast<i32>(c[3]));
  if (ReadColor(ini, section, "LB_HIGHLIGHT_LINE_COLOR", c))
    SetHighlightLineColor(static_cast<i32>(c[0]), static_cast<i32>(c[1]), static_cast<i32>(c[2]),
                          static_cast<i32>(c[3]));
  if (ReadColor(ini, section, "LB_HIGHLIGHT_CELL_COLOR", c))
    SetHighlightCellColor(static_cast<i32>(c[0]), static_cast<i32>(c[1]), static_cast<i32>(c[2]),
                          static_cast<i32>(c[3]));
  if (ini.HasKey(section, "LB_LINE_HEIGHT")) SetLineHeight(ini.GetInt(section, "LB_LINE_HEIGHT", 0));
  // The column count has to be known before the widths, since the loop below runs up to it.
  if (ini.HasKey(section, "LB_NB_COLUMNS")) SetColumnCount(ini.GetInt(section, "LB_NB_COLUMNS", 1));
  if (ini.HasKey(section, "LB_FIRST_LINE_SEPARATOR"))
    SetFirstLineSeparator((ini.GetInt(section, "LB_FIRST_LINE_SEPARATOR", 0) & 1) != 0);
  if (ini.HasKey(section, "LB_LINE_SEPARATOR"))
    SetLineSeparator((ini.GetInt(section, "LB_LINE_SEPARATOR", 0) & 1) != 0);
  // A missing width key is not skipped as the other keys are: that column gets width 0. A list
  // with a single column has its width set again by the next Refresh that finds a scroll bar.
  for (i32 col = 0; col < m_columnCount; ++col) {
    char key[32];
    std::snprintf(key, sizeof(key), "LB_COLUMN%d_WIDTH", col);
    SetColumnWidth(col, ini.GetInt(section, key, 0));
  }
}

void koWidgetListBox::SetSeparatorColor(i32 r, i32 g, i32 b, i32 a) {
  SetLineSeparator(true);
  SendColor(koMsgListSeparatorColor, r, g, b, a);
}

// The switch event is sent only when the highlight is still off, so recolouring an active
// highlight sends just the colour.
void koWidgetListBox::SetHighlightLineColor(i32 r, i32 g, i32 b, i32 a) {
  if (!(m_listFlags & kHighlightLine)) SendEvent(koMsgListHighlightLine, 1);
  SendColor(koMsgListHighlightLineColor, r, g, b, a);
}

void koWidgetListBox::SetHighlightCellColor(i32 r, i32 g, i32 b, i32 a) {
  if (!(m_listFlags & kHighlightCell)) SendEvent(koMsgListHighlightCell, 1);
  SendColor(koMsgListHighlightCellColor, r, g, b, a);
}

void koWidgetListBox::DoSetSize(f32 width, f32 height) {
  koWidget::DoSetSize(width, height);
  Refresh();
}

// Puts the bar against the right edge and gives the container what is left. With a width of 200
// and a bar of 16, the bar sits at 184 and the container is 184 wide. Without a bar this layout is
// skipped and only the base class refreshes.
void koWidgetListBox::Refresh() {
  koWidgetScrollBar* bar = GetVScrollBar();
  if (bar) {
    bar->SetSize(static_cast<f32>(m_scrollWidth), m_height);
    bar->SetPosition(m_width - static_cast<f32>(m_scrollWidth), 0.f, true);
    if (koWidget* container = GetContainer()) {
      container->SetPosition(0.f, 0.f, true);
      container->SetSize(m_width - bar->GetWidth(), m_height);
    }
    // A single column follows the list's width, so a resize needs no new width from the caller.
    if (m_columnCount == 1) SetColumnWidth(0, static_cast<i32>(m_width - static_cast<f32>(m_scrollWidth)));
  }
  koWidget::Refresh();
}

// The line index is taken before the push, so it equals the new line's place in m_lines. The
// returned pointer belongs to m_lines; it survives later additions, because the vector holds
// unique_ptrs, but not the line's removal or a clear.
koWidgetListBoxLine* koWidgetListBox::BuildLine(const std::vector<i32>& types, bool setCellZ) {
  koWidget* container = GetContainer();
  if (!container) return nullptr;
  auto line = std::make_unique<koWidgetListBoxLine>();
  line->Build(container, GetLineCount(), types, container->GetZ() - kListDepthStep, setCellZ);
  m_lines.push_back(std::move(line));
  // Forces PlaceLines at the next UpdateFocus even though the list has not scrolled; otherwise the
  // new cells would keep the position they were created with.
  m_laidOutFirst = -1;
  if (koWidgetManager* manager = ListManager()) manager->SetStructureChanged();
  return m_lines.back().get();
}

// The line is built in OnEvent, which writes the result through the address passed in v1. That
// address is a local variable, so the event must be handled before SendEvent returns. The result
// stays null if no line was built.
koWidgetListBoxLine* koWidgetListBox::AddLine(i32 cellType) {
  koWidgetListBoxLine* line = nullptr;
  SendEvent(koMsgListAddLine, reinterpret_cast<koMsgValue>(&line), cellType);
  return line;
}

// Works as AddLine does, but v2 carries the address of the type list, which is likewise read while
// the event is being handled.
koWidgetListBoxLine* koWidgetListBox::AddTypedLine(const krIntList& types) {
  koWidgetListBoxLine* line = nullptr;
  SendEvent(koMsgListAddTypedLine, reinterpret_cast<koMsgValue>(&line), reinterpret_cast<koMsgValue>(&types));
  return line;
}

// The widgets go first, because the container is reached through the line record that is then
// erased. An index out of range removes nothing, though the focus is still reset.
void koWidgetListBox::DoRemoveLine(i32 index) {
  m_laidOutFirst = -1;
  if (koWidgetListBoxLine* line = GetLine(index)) {
    if (koWidgetManager* manager = ListManager()) manager->DeleteWidget(line->GetContainer(), true);
    m_lines.erase(m_lines.begin() + index);
    if (index == m_selected) SelectLine(-1);
  }
  // The active and focused children may have been among the deleted widgets, so neither pointer
  // may be kept.
  ClearActive();
  ClearFocus();
  if (koWidgetManager* manager = ListManager()) manager->SetStructureChanged();
}

// The selection is dropped while the lines still exist. The containers are then deleted before
// m_lines is emptied, since the line records hold their ids.
void koWidgetListBox::DoClear() {
  SelectLine(-1);
  m_laidOutFirst = -1;
  koWidgetManager* manager = ListManager();
  for (auto& line : m_lines)
    if (manager) manager->DeleteWidget(line->GetContainer(), true);
  m_lines.clear();
  ClearActive();
  ClearFocus();
  if (manager) manager->SetStructureChanged();
}

// Stores the list's state for each message and then passes it to the base class, which therefore
// runs with the new state in place. The arguments are decoded up front both as a switch and as a
// colour; each case uses the reading that fits its message. A switch looks at the lowest bit of
// v1.
i32 koWidgetListBox::OnEvent(i32 id, koMsgValue v1, koMsgValue v2, koMsgValue v3, koMsgValue v4) {
  auto setBit = [this](u32 bit, bool on) { m_listFlags = on ? (m_listFlags | bit) : (m_listFlags & ~bit); };
  const bool on = (v1 & 1) != 0;
  const u32 colour = koWidgetDrawAttr::MakeColor(static_cast<u32>(v1), static_cast<u32>(v2), static_cast<u32>(v3),
                                                 static_cast<u32>(v4));
  switch (id) {
    case koMsgListFlag4:
      setBit(kFlag4, on);
      break;
    case koMsgListNoClickSelect:
      setBit(kNoClickSelect, on);
      break;
    // The two separator styles exclude each other. Switching one off switches the other on, so
    // after either message exactly one of the two bits is set.
    case koMsgListSeparators:
      setBit(kSeparators, on);
      setBit(kFirstSeparator, !on);
      break;
    case koMsgListFirstSeparator:
      setBit(kFirstSeparator, on);
      setBit(kSeparators, !on);
      break;
    case koMsgListLineHeight:
      m_lineHeight = static_cast<i32>(v1);
      break;
    case koMsgListSeparatorColor:
      m_separatorColour = colour;
      break;
    case koMsgListSelectedColor:
      m_selectedColour = colour;
      break;
    case koMsgListSelect:
      m_selected = static_cast<i32>(v1);
      break;
    // Nothing is stored for the clicked column; the message just goes on to the base class below.
    case koMsgListClickedColumn:
      break;
    case koMsgListColumnCount: {
      // Only 16 widths are kept: more columns would write past them.
      i32 count = static_cast<i32>(v1);
      // A request for 20 columns becomes 16 and one for -3 becomes 0. The loops that index
      // m_columnWidths by m_columnCount rely on this limit.
      if (count > kMaxColumns || count < 0) {
        KR_LOG(krLOG_WARNING, "koWidgetListBox %s: %d columns cut to [0, %d]", m_name.GetText(), count, kMaxColumns);
        count = std::clamp(count, 0, kMaxColumns);
      }
      m_columnCount = count;
      break;
    }
    case koMsgListColumnWidth:
      if (v1 >= 0 && v1 < kMaxColumns) {
        m_columnWidths[v1] = static_cast<i32>(v2);
      } else {
        KR_LOG(krLOG_WARNING, "koWidgetListBox %s: no column %ld", m_name.GetText(), static_cast<long>(v1));
      }
      break;
    // Each column of the new line gets the same cell type, and the cells are given a z of their
    // own.
    case koMsgListAddLine: {
      std::vector<i32> types(static_cast<size_t>(m_columnCount), static_cast<i32>(v2));
      koWidgetListBoxLine* line = BuildLine(types, true);
      if (auto** out = reinterpret_cast<koWidgetListBoxLine**>(v1)) *out = line;
      break;
    }
    case koMsgListAddTypedLine: {
      const auto* list = reinterpret_cast<const krIntList*>(v2);
      // Columns that the list does not mention stay plain widgets, and surplus types are ignored.
      // With 3 columns and a list of one button type, the line has a button followed by two plain
      // cells.
      std::vector<i32> types(static_cast<size_t>(m_columnCount), koTYPE_WIDGET);
      if (list)
        for (size_t c = 0; c < types.size() && c < list->size(); ++c) types[c] = (*list)[c];
      koWidgetListBoxLine* line = BuildLine(types, false);
      if (auto** out = reinterpret_cast<koWidgetListBoxLine**>(v1)) *out = line;
      break;
    }
    case koMsgListRemoveLine:
      DoRemoveLine(static_cast<i32>(v1));
      break;
    case koMsgListClear:
      DoClear();
      break;
    case koMsgListFirstVisible:
      m_firstVisible = static_cast<i32>(v1);
      break;
    case koMsgListHighlightLine:
      setBit(kHighlightLine, on);
      break;
    case koMsgListHighlightCell:
      setBit(kHighlightCell, on);
      break;
    case koMsgListHighlightLineColor:
      m_highlightLineColour = colour;
      break;
    case koMsgListHighlightCellColor:
      m_highlightCellColour = colour;
      break;
    default:
      break;
  }
  return koWidget::OnEvent(id, v1, v2, v3, v4);
}

// Adds up the widths to the left: with widths 50, 30 and 20, column 2 starts at 80.
i32 koWidgetListBox::ColumnStart(i32 column) const {
  i32 x = 0;
  for (i32 c = 0; c < column && c < kMaxColumns; ++c) x += m_columnWidths[c];
  return x;
}

void koWidgetListBox::PlaceLines() {
  m_laidOutFirst = m_firstVisible;
  const koWidget* container = GetContainer();
  const f32 width = container ? container->GetWidth() : 0.f;
  const f32 h = static_cast<f32>(m_lineHeight);
  for (i32 i = 0; i < GetLineCount(); ++i) {
    koWidgetListBoxLine* line = m_lines[static_cast<size_t>(i)].get();
    koWidget* lineWidget = line->GetContainer();
    if (!lineWidget) continue;
    lineWidget->SetRawPosition(m_x, m_y + static_cast<f32>(i - m_firstVisible) * h);
    lineWidget->SetRawSize(width, h);
    for (i32 c = 0; c < line->GetCellCount(); ++c) {
      koWidget* cell = line->GetCell(c);
      if (!cell) continue;
      cell->MoveInParent(static_cast<f32>(ColumnStart(c)), 0.f);
      cell->ChangeSize(static_cast<f32>(GetColumnWidth(c)), h);
    }
  }
}

// The bar's position is read first, then its range is matched to the line count. The cells of
// visible lines are updated before the base class chooses focus, so it works on the current
// layout.
void koWidgetListBox::UpdateFocus(bool chooseFocus, bool chooseActive) {
  koWidgetScrollBar* bar = GetVScrollBar();
  if (bar) {
    SetFirstVisibleLine(bar->GetPosition());
    const i32 count = GetLineCount();
    const i32 v = m_lineHeight > 0 ? static_cast<i32>(m_height) / m_lineHeight : 0;
    // With fewer lines than fit, or no usable line height, there is nothing to scroll, so the list
    // is held at its first line.
    if (m_lineHeight <= 0 || count < v) {
      bar->SetPosition(0, 1);
      SetFirstVisibleLine(0);
    } else if (count - v + 1 != bar->GetRange()) {
      bar->SetPosition(0, count - v + 1);
    }
  }
  if (m_lineHeight > 0) {
    // Scrolling makes the two values differ; adding, removing or clearing lines does so by storing
    // -1. Otherwise the widgets stay where they are and the pass is cheap.
    if (m_firstVisible != m_laidOutFirst) PlaceLines();
    const i32 visible = GetVisibleLineCount();
    for (i32 j = m_firstVisible; j < m_firstVisible + visible; ++j) {
      const koWidgetListBoxLine* line = GetLine(j);
      for (i32 c = 0; line && c < line->GetCellCount(); ++c)
        if (koWidget* cell = line->GetCell(c)) cell->CallUpdateFocus(false, false);
    }
  }
  koWidget::UpdateFocus(chooseFocus, chooseActive);
}

// Draws the base widget, then the highlights, the selection and the separators, and the visible
// cells last. Lines outside the view are not drawn, whatever position PlaceLines gave them.
void koWidgetListBox::Update() {
  koWidget::Update();
  if (m_lineHeight <= 0) return;
  const i32 first = m_firstVisible, h = m_lineHeight, visible = GetVisibleLineCount();
  const f32 x0 = m_x + 1.f;
  const f32 width = m_width - static_cast<f32>(m_scrollWidth);
  const f32 e = (m_listFlags & kSeparators) ? 0.f : 1.f;
  const f32 z = m_z - kListDrawDepth;
  koWidgetManager* manager = ListManager();
  const bool focused = HasFlag(kFocus) && manager;
  if (focused && (m_listFlags & (kHighlightLine | kHighlightCell))) {
    const koMouseState& mouse = manager->GetMouseState();
    const i32 L = (mouse.y - static_cast<i32>(m_y)) / h + first;
    if (L >= first && L < first + visible) {
      const f32 top = m_y + static_cast<f32>((L - first) * h) + 1.f;
      if (m_listFlags & kHighlightLine)
        m_attr.DrawFrame({x0, top, width, static_cast<f32>(h) + e}, z, m_highlightLineColour, true);
      const i32 d = mouse.x - static_cast<i32>(m_x);
      if ((m_listFlags & kHighlightCell) && d >= 0) {
        // Walks the columns until their summed width reaches the pointer. With widths 50 and 30, a
        // distance of 60 passes the first sum and stops at 80, in column 1. A pointer beyond the
        // last column highlights no cell.
        i32 sum = 0;
        for (i32 c = 0; c < m_columnCount; ++c) {
          sum += m_columnWidths[c];
          if (sum >= d) {
            m_attr.DrawFrame({x0 + static_cast<f32>(ColumnStart(c)), top, static_cast<f32>(m_columnWidths[c]),
                              static_cast<f32>(h) + e},
                             std::max(z - kListCellHighlightDepth, 0.f), m_highlightCellColour, true);
            break;
          }
        }
      }
    }
  }
  // The selection may have been scrolled out of view; drawing it then would put the frame outside
  // the list.
  if (m_selected != -1 && m_selected >= first && m_selected < first + visible)
    m_attr.DrawFrame({x0, m_y + static_cast<f32>((m_selected - first) * h) + 1.f, width, static_cast<f32>(h) + e}, z,
                     m_selectedColour, true);
  const koWidgetScrollBar* bar = GetVScrollBar();
  if ((m_listFlags & kSeparators) && m_columnCount > 1) {
    f32 x = m_x;
    // Column separators stop at the scroll bar, or at the list's right edge when there is no bar.
    // A separator that would fall on that limit is left out.
    const f32 barX = bar ? bar->GetX() : m_x + m_width;
    for (i32 c = 0; c < m_columnCount; ++c) {
      x += static_cast<f32>(m_columnWidths[c]);
      if (!(x < barX)) break;
      m_attr.DrawLine(x, m_y + 1.f, x, m_y + m_height - 2.f, z, m_separatorColour);
    }
  }
  if (GetLineCount() < first + 1) return;
  for (i32 j = first; j < first + visible; ++j) {
    const f32 y = m_y + static_cast<f32>((j - first + 1) * h);
    const bool separator = (m_listFlags & kSeparators) || ((m_listFlags & kFirstSeparator) && first == 0 && j == 0);
    if (separator && y < m_y + m_height) m_attr.DrawLine(m_x + 1.f, y, m_x + width - 1.f, y, z, m_separatorColour);
    const koWidgetListBoxLine* line = GetLine(j);
    for (i32 c = 0; line && c < line->GetCellCount(); ++c) {
      koWidget* cell = line->GetCell(c);
      if (cell && cell->IsVisible()) cell->CallUpdate();
    }
  }
}

i32 koWidgetListBox::OnMouseMove(const koMouseState* mouse) {
  koWidgetScrollBar* bar = GetVScrollBar();
  // Lets the wheel scroll the list while the pointer is over its lines. A bar that already has the
  // focus is left to the base class's handling of the move.
  if (mouse && mouse->wheel != 0 && bar && m_pFocused != bar) bar->MouseMove(mouse);
  return koWidget::OnMouseMove(mouse);
}

// Turns a press into a selected line and a clicked column. Presses on the scroll bar, and those
// below the last line, leave the selection as it is.
void koWidgetListBox::SelectAtPointer(const koMouseState& mouse) {
  if (m_pFocused && m_pFocused == GetVScrollBar()) return;
  if (m_lineHeight <= 0) return;
  const i32 first = m_firstVisible;
  i32 v = static_cast<i32>(m_height) / m_lineHeight;
  if (first + v > GetLineCount()) v = GetLineCount() - first;
  const i32 L = first + (mouse.y - static_cast<i32>(m_y)) / m_lineHeight;
  if (L < first || L >= first + v) return;
  SelectLine(L);
  const i32 d = mouse.x - static_cast<i32>(m_x);
  // Adds widths until the sum exceeds the pointer's distance, so n ends one past the column. With
  // widths 50 and 30, a distance of 60 stops at n = 2, which is column 1. Beyond the last column
  // the last one is reported, and left of the list the result is -1.
  i32 n = 0, running = 0;
  while (n < m_columnCount && d >= running) running += m_columnWidths[n++];
  SetClickedColumn(n - 1);
}

bool koWidgetListBox::OnMouseDown(i32 code, const koMouseState* mouse) {
  // Selection comes before the base class's handling, so whatever reacts to the press there finds
  // the new line selected.
  if (code == 0 && !(m_listFlags & kNoClickSelect) && mouse) SelectAtPointer(*mouse);
  return koWidget::OnMouseDown(code, mouse);
}

bool koWidgetListBox::OnMouseUp(i32 code, const koMouseState* mouse) {
  // Releasing button code 1 clears the selection, even when selecting by click is switched off.
  if (code == 1) SelectLine(-1);
  return koWidget::OnMouseUp(code, mouse);
}

// ---- word-wrapped text -----------------------------------------------------------------

void koWidgetListBox::AddText(const krWString& text, i32 column) {
  // The colour is packed with alpha in the top byte, then red, green and blue: 0x80FF4020 splits
  // into red 255, green 64, blue 32 and alpha 128.
  const u32 c = m_attr.GetTextColor();
  AddTextEx(text, column, m_attr.GetFont(), m_attr.GetTextHeight(), static_cast<i32>((c >> 16) & 0xFF),
            static_cast<i32>((c >> 8) & 0xFF), static_cast<i32>(c & 0xFF), static_cast<i32>(c >> 24));
}

// The bar is decided after the text is wrapped, because the number of lines is not known before
// that.
void koWidgetListBox::ShowText(const krWString& text, i32 linesWithoutScrollBar) {
  ClearLines();
  AddText(text, 0);
  if (koWidgetScrollBar* bar = GetVScrollBar()) bar->Show(GetLineCount() > linesWithoutScrollBar);
}

koWidgetListBox* koWidgetListBox::From(koWidget* widget) {
  return widget && widget->GetType() == koTYPE_LIST ? static_cast<koWidgetListBox*>(widget) : nullptr;
}

// Height, font and justification are set only where they differ from what the cell has, which
// spares needless setter calls when many lines are added. The colour is set each time.
void koWidgetListBox::PrepareTextCell(koWidgetListBoxLine* line, i32 column, i32 font, i32 textHeight, u32 colour) {
  koWidget* cell = line ? line->GetCell(column) : nullptr;
  if (!cell) return;
  const koWidgetDrawAttr& a = cell->GetDrawAttr();
  if (a.GetTextHeight() != static_cast<u8>(textHeight)) cell->SetTextHeight(textHeight);
  if (a.GetFont() != static_cast<u8>(font)) cell->SetFont(font);
  if (a.GetJustify() != kListTextJustify) cell->SetTextJustify(kListTextJustify);
  cell->SetTextColor(static_cast<i32>((colour >> 16) & 0xFF), static_cast<i32>((colour >> 8) & 0xFF),
                     static_cast<i32>(colour & 0xFF), static_cast<i32>(colour >> 24));
}

// Wraps greedily by measured width. With a column of 100, blanks of 5 and words of 40, 50 and 30,
// the first two words and both blanks reach exactly 100; the third would make 130 and opens a
// second line. Text goes into one column, and the other cells of the new lines stay empty.
void koWidgetListBox::AddTextEx(const krWString& text, i32 column, i32 font, i32 textHeight, i32 r, i32 g, i32 b,
                                i32 a) {
  if (column < 0 || column >= m_columnCount) {
    KR_LOG(krLOG_WARNING, "koWidgetListBox %s: AddText into column %d of %d", m_name.GetText(), column, m_columnCount);
    return;
  }
  const i32 W = GetColumnWidth(column);
  koWidgetManager* manager = ListManager();
  koFontList* fonts = manager ? manager->GetFontList() : nullptr;
  kgFontDx* f = fonts ? fonts->GetFont(static_cast<u8>(font)) : nullptr;
  static const krWChar kBlankText[] = {kListBlank, 0};
  const i32 s = ListTextWidth(f, krWString(kBlankText));
  // Wrapped text is meant for reading, so selection by click is switched off for the whole list,
  // and it stays off after this call.
  if (!(m_listFlags & kNoClickSelect)) SendEvent(koMsgListNoClickSelect, 1);
  const u32 colour =
      koWidgetDrawAttr::MakeColor(static_cast<u32>(r), static_cast<u32>(g), static_cast<u32>(b), static_cast<u32>(a));
  koWidgetListBoxLine* line = nullptr;
  krWString cellText;
  // Text is gathered in cellText and written to the cell once per line. Before the first line
  // exists there is nowhere to write, hence the test.
  auto flush = [&] {
    if (line) line->SetCellText(column, cellText);
  };
  auto newLine = [&] {
    flush();
    line = AddLine(koTYPE_WIDGET);
    PrepareTextCell(line, column, font, textHeight, colour);
    cellText.Release();
  };
  // The first line is made before any character is read, so even an empty text adds one line.
  newLine();
  i32 x = 0;
  const krWChar* p = text.GetText();
  const u32 n = text.GetLength();
  for (u32 i = 0; i < n && p[i] != 0;) {
    const krWChar ch = p[i];
    // A tab is treated as a single blank, both in the text and in the width.
    if (ch == kListBlank || ch == kListTab) {
      if (x + s > W) {
        newLine();
        x = 0;
      } else {
        cellText.AppendChar(kListBlank);
      }
      x += s;
      ++i;
    } else if (ch == kListCR || ch == kListLF) {
      newLine();
      x = 0;
      // When the manager's IsLineBreak holds, a break character and an LF right after it are taken
      // together, so CR LF starts one line. Otherwise each of the two starts a line of its own.
      const bool pair = manager && manager->IsLineBreak() && i + 1 < n && p[i + 1] == kListLF;
      i += pair ? 2 : 1;
    } else {
      u32 end = i;
      while (end < n && !ListBreaksWord(p[end])) ++end;
      // The word holds at least one character, because breaks were dealt with above. That
      // guarantees that i moves forward and the loop ends.
      krWString word;
      word.AssignRange(text, i, end);
      const i32 w = ListTextWidth(f, word);
      // A word wider than the column is not split: it goes onto a fresh line and runs past the
      // width.
      if (x + w > W) {
        newLine();
        x = 0;
      }
      cellText.Append(word);
      x += w;
      i = end;
    }
  }
  // The last line has had no newLine after it, so its text is still waiting to be written.
  flush();
}

// ---- cells addressed by definitions ----------------------------------------------------

bool koWidgetListBox::ResolveCellParent(koWidget* list, const char* equivalent, i32 sectionType, koWidget*& parent) {
  if (!list || list->GetType() != koTYPE_LIST || !equivalent) return false;
  // The cast matters because isdigit is undefined for negative values, which a plain char can
  // hold.
  const auto digit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
  const char* p = equivalent;
  if (p[0] != 'L' || !digit(p[1])) return false;
  i32 lineIndex = p[1] - '0';
  p += 2;
  if (digit(*p)) lineIndex = lineIndex * 10 + (*p++ - '0');
  if (*p != 'i' || !digit(p[1])) return false;
  ++p;
  i32 cellIndex = 0;
  for (; digit(*p); ++p) {
    cellIndex = cellIndex * 10 + (*p - '0');
    // Stopping here keeps a long run of digits from overflowing the number. A value equal to
    // kMaxColumns still passes, and GetCell then turns it down.
    if (cellIndex > kMaxColumns) return false;
  }
  if (*p != 0) return false;
  auto* box = static_cast<koWidgetListBox*>(list);
  if (!box->GetContainer()) return false;
  const i32 n = box->GetLineCount();
  koWidgetListBoxLine* line = nullptr;
  if (lineIndex < n) {
    line = box->GetLine(lineIndex);
  } else {
    for (i32 i = n; i <= lineIndex; ++i) line = box->AddLine(koTYPE_WIDGET);
  }
  if (!line) return false;
  koWidget* cell = line->GetCell(cellIndex);
  // A cell number beyond the columns is logged but does not fail the call; the parent is still
  // resolved to the line's container.
  if (!cell) {
    KR_LOG(krLOG_WARNING, "koWidgetListBox %s: %s names no cell (%d columns)", list->GetName().GetText(), equivalent,
           line->GetCellCount());
  } else if (sectionType >= koTYPE_WIDGET && sectionType <= koTYPE_RENDER && sectionType != cell->GetType()) {
    // The definition decides the cell's type, so a plain cell made by AddLine above becomes, say,
    // a button here.
    line->SetCellType(cellIndex, sectionType);
  }
  char name[32];
  std::snprintf(name, sizeof(name), "Cntr%d", lineIndex);
  // Searches by the container name given in Build. If nothing matches, parent keeps the caller's
  // value although the result is true.
  if (koWidget* found = box->GetContainer()->FindChild(name)) parent = found;
  return true;
}
