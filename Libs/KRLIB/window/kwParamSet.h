// The editor's parameter sheet: a list of named values that the sheet edits
// in place (text, real, whole number, flag byte or a choice among items),
// each with an optional change callback called after every change. A sheet
// shows itself in a "PROPERTYLIST" control and applies the control's edits.
#pragma once

#include <memory>

#include "Core/krMemSTL.h"
#include "Core/krStringBasic.h"
#include "Core/krTypes.h"
#include "User32/plUser32Types.h"
#include "window/kwPropertyList.h"

typedef void (*kwParamChanged)(void* owner);
typedef void (*kwParamEnumSet)(i32 item, void* owner);
typedef i32 (*kwParamEnumGet)(void* owner);

enum kwParamType : u32 {
  kwPARAM_STRING = 0,
  kwPARAM_FLOAT = 1,
  kwPARAM_INT = 2,
  kwPARAM_BOOL = 3,
  kwPARAM_ENUM = 4,
};

struct kwParamEntry {
  krString m_label;
  kwParamType m_type = kwPARAM_STRING;
  void* m_pValue = nullptr;  // krString, f32, i32 or u8 by type; null for an enumeration
  kwParamChanged m_pChanged = nullptr;
  void* m_pOwner = nullptr;
  krVector<krString> m_items;  // enumeration
  kwParamEnumSet m_pSet = nullptr;
  kwParamEnumGet m_pGet = nullptr;
};

class kwParamSet {
 public:
  kwParamSet() = default;
  kwParamSet(const kwParamSet&) = delete;
  kwParamSet& operator=(const kwParamSet&) = delete;

  void AddBool(const char* label, u8* value, kwParamChanged changed, void* owner);
  void AddInt(const char* label, i32* value, kwParamChanged changed, void* owner);
  void AddFloat(const char* label, f32* value, kwParamChanged changed, void* owner);
  void AddString(const char* label, krString* value, kwParamChanged changed, void* owner);
  void AddEnum(const char* label, const char* const* items, u32 count, kwParamEnumSet set, kwParamEnumGet get,
               void* owner);
  void Clear();

  u32 GetCount() const { return static_cast<u32>(m_entries.size()); }
  const kwParamEntry& GetEntry(u32 i) const { return m_entries[i]; }
  const kwParamEntry* Find(const char* label) const;

  // The entry's value as the sheet shows it ("%g" for reals, "%d" for whole
  // numbers and flags, the item's text for a choice).
  void FormatValue(u32 i, krString& out) const;
  // Parses the text into the entry's value and calls its callback. A text
  // that is not a value of the entry's type changes nothing: false.
  bool SetValue(u32 i, const char* text);

  // Fills the control with one row per entry (what was shown before goes).
  void Show(HWND propertyList);
  // The control's change notification for a row: the row's new text is
  // applied (SetValue), and the row shows the value as stored.
  bool OnChanged(i32 row);

 private:
  struct Row {
    kwPropertyListItem m_item;
    char m_value[kwPROPERTY_VALUE_SIZE] = {};
    krVector<const char*> m_choices;
    kwPropertyChoices m_choiceData = {};
  };
  kwParamEntry& Add(const char* label, kwParamType type, void* value, kwParamChanged changed, void* owner);
  void FillRow(u32 i);

  krVector<kwParamEntry> m_entries;
  krVector<std::unique_ptr<Row>> m_rows;  // the control keeps their addresses
  HWND m_hList = nullptr;
};
