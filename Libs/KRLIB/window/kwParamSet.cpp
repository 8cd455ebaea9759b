/*
 * Keeps a list of named, typed pointers to values that the caller owns, and turns those values
 * into text and back. The Add methods record entries; Show then builds one heap row per entry,
 * with a text buffer that the control edits directly. After an edit, OnChanged hands that buffer
 * to SetValue, which parses and stores it and runs the callback, and FillRow rewrites the buffer
 * from the stored value. Entries and rows share one index, so an entry added after Show has no row
 * until Show runs again.
 */
#include "window/kwParamSet.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "User32/plComCtl32ListView.h"
#include "User32/plUser32.h"

// The returned reference holds only until the next Add, since a growing list may move its entries.
kwParamEntry& kwParamSet::Add(const char* label, kwParamType type, void* value, kwParamChanged changed, void* owner) {
  m_entries.emplace_back();
  kwParamEntry& entry = m_entries.back();
  entry.m_label = label;
  entry.m_type = type;
  entry.m_pValue = value;
  entry.m_pChanged = changed;
  entry.m_pOwner = owner;
  return entry;
}

void kwParamSet::AddBool(const char* label, u8* value, kwParamChanged changed, void* owner) {
  Add(label, kwPARAM_BOOL, value, changed, owner);
}

void kwParamSet::AddInt(const char* label, i32* value, kwParamChanged changed, void* owner) {
  Add(label, kwPARAM_INT, value, changed, owner);
}

void kwParamSet::AddFloat(const char* label, f32* value, kwParamChanged changed, void* owner) {
  Add(label, kwPARAM_FLOAT, value, changed, owner);
}

void kwParamSet::AddString(const char* label, krString* value, kwParamChanged changed, void* owner) {
  Add(label, kwPARAM_STRING, value, changed, owner);
}

void kwParamSet::AddEnum(const char* label, const char* const* items, u32 count, kwParamEnumSet set, kwParamEnumGet get,
                         void* owner) {
  // An enumeration has neither a value pointer nor a change callback: its current item is reached
  // through the get function, and the set function is what tells the owner.
  kwParamEntry& entry = Add(label, kwPARAM_ENUM, nullptr, nullptr, owner);
  for (u32 i = 0; i < count; ++i) entry.m_items.push_back(krString(items[i]));
  entry.m_pSet = set;
  entry.m_pGet = get;
}

void kwParamSet::Clear() {
  // The control is emptied before the rows are freed because it keeps their addresses, and ending
  // an edit in progress still reads the row's record.
  if (m_hList && IsWindow(m_hList)) SendMessageA(m_hList, LVM_DELETEALLITEMS, 0, 0);
  m_rows.clear();
  m_entries.clear();
  m_hList = nullptr;
}

const kwParamEntry* kwParamSet::Find(const char* label) const {
  for (const kwParamEntry& entry : m_entries)
    if (std::strcmp(entry.m_label.GetText(), label) == 0) return &entry;
  return nullptr;
}

void kwParamSet::FormatValue(u32 i, krString& out) const {
  // Emptied first, so a bad index, a missing getter or an item number outside the list leaves an
  // empty text.
  out = "";
  if (i >= m_entries.size()) return;
  const kwParamEntry& entry = m_entries[i];
  switch (entry.m_type) {
    case kwPARAM_STRING:
      out = *static_cast<const krString*>(entry.m_pValue);
      break;
    case kwPARAM_FLOAT:
      out.Sprintf("%g", static_cast<double>(*static_cast<const f32*>(entry.m_pValue)));
      break;
    case kwPARAM_INT:
      out.Sprintf("%d", *static_cast<const i32*>(entry.m_pValue));
      break;
    case kwPARAM_BOOL:
      out.Sprintf("%d", *static_cast<const u8*>(entry.m_pValue) ? 1 : 0);
      break;
    case kwPARAM_ENUM: {
      const i32 item = entry.m_pGet ? entry.m_pGet(entry.m_pOwner) : -1;
      if (item >= 0 && static_cast<u32>(item) < entry.m_items.size()) out = entry.m_items[static_cast<u32>(item)];
      break;
    }
  }
}

namespace {

bool ParseWhole(const char* text, i32& out) {
  char* end = nullptr;
  errno = 0;
  const long value = std::strtol(text, &end, 10);
  // The whole text must be one number in 32-bit range: "", "12x" and "3000000000" all fail. The
  // explicit bounds matter where long is 64 bits wide and ERANGE comes too late.
  if (end == text || *end != '\0' || errno == ERANGE || value < INT32_MIN || value > INT32_MAX) return false;
  out = static_cast<i32>(value);
  return true;
}

bool ParseReal(const char* text, f32& out) {
  char* end = nullptr;
  errno = 0;
  const double value = std::strtod(text, &end);
  // The bound lies just under the largest f32, so "1e39" is refused before the cast could
  // overflow.
  if (end == text || *end != '\0' || errno == ERANGE || value > 3.4e38 || value < -3.4e38) return false;
  out = static_cast<f32>(value);
  return true;
}

}  // namespace

bool kwParamSet::SetValue(u32 i, const char* text) {
  if (i >= m_entries.size() || !text) return false;
  kwParamEntry& entry = m_entries[i];
  switch (entry.m_type) {
    case kwPARAM_STRING:
      *static_cast<krString*>(entry.m_pValue) = text;
      break;
    case kwPARAM_FLOAT: {
      f32 value;
      if (!ParseReal(text, value)) return false;
      *static_cast<f32*>(entry.m_pValue) = value;
      break;
    }
    case kwPARAM_INT: {
      i32 value;
      if (!ParseWhole(text, value)) return false;
      *static_cast<i32*>(entry.m_pValue) = value;
      break;
    }
    case kwPARAM_BOOL: {
      i32 value;
      // Any whole number is accepted and stored as a flag: "7" becomes 1.
      if (!ParseWhole(text, value)) return false;
      *static_cast<u8*>(entry.m_pValue) = value != 0 ? 1 : 0;
      break;
    }
    case kwPARAM_ENUM: {
      u32 item = 0;
      while (item < entry.m_items.size() && std::strcmp(entry.m_items[item].GetText(), text) != 0) ++item;
      // Items match by exact text, case included, and the first of two equal items wins.
      if (item == entry.m_items.size()) return false;
      if (entry.m_pSet) entry.m_pSet(static_cast<i32>(item), entry.m_pOwner);
      break;
    }
  }
  if (entry.m_pChanged) entry.m_pChanged(entry.m_pOwner);
  return true;
}

void kwParamSet::FillRow(u32 i) {
  Row& row = *m_rows[i];
  krString text;
  FormatValue(i, text);
  // A longer text is cut to fit the buffer, terminator included.
  std::snprintf(row.m_value, sizeof(row.m_value), "%s", text.GetText());
}

void kwParamSet::Show(HWND propertyList) {
  if (m_hList && IsWindow(m_hList)) SendMessageA(m_hList, LVM_DELETEALLITEMS, 0, 0);
  m_rows.clear();
  m_hList = propertyList;
  for (u32 i = 0; i < m_entries.size(); ++i) {
    const kwParamEntry& entry = m_entries[i];
    auto row = std::make_unique<Row>();
    row->m_item.m_pName = entry.m_label.GetText();
    row->m_item.m_pValue = row->m_value;
    switch (entry.m_type) {
      case kwPARAM_STRING:
        row->m_item.m_editor = kwPROPERTY_EDIT_TEXT;
        break;
      case kwPARAM_FLOAT:
        row->m_item.m_editor = kwPROPERTY_EDIT_TEXT;
        break;
      case kwPARAM_INT:
      case kwPARAM_BOOL:
        row->m_item.m_editor = kwPROPERTY_EDIT_TEXT;
        break;
      case kwPARAM_ENUM:
        for (const krString& item : entry.m_items) row->m_choices.push_back(item.GetText());
        // Taken after the loop, since adding choices can move the array.
        row->m_choiceData.m_ppEntries = row->m_choices.data();
        row->m_choiceData.m_count = static_cast<u32>(row->m_choices.size());
        row->m_item.m_editor = kwPROPERTY_EDIT_CHOICE;
        row->m_item.m_pEditorData = &row->m_choiceData;
        break;
    }
    // The row must be in the list before FillRow looks it up by index. Each row is its own
    // allocation, so its address stays put while the list grows.
    m_rows.push_back(std::move(row));
    FillRow(i);
  }
  if (!propertyList) return;
  for (auto& row : m_rows) SendMessageA(propertyList, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&row->m_item));
}

bool kwParamSet::OnChanged(i32 row) {
  if (row < 0 || static_cast<u32>(row) >= m_rows.size()) return false;
  const u32 i = static_cast<u32>(row);
  const bool applied = SetValue(i, m_rows[i]->m_value);
  // Runs after a refusal too: "abc" typed over 5 turns back into "5". The change callback must
  // therefore leave this row in existence.
  FillRow(i);
  if (m_hList && IsWindow(m_hList)) SendMessageA(m_hList, LVM_UPDATE, static_cast<WPARAM>(i), 0);
  return applied;
}
