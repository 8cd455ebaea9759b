// An INI file that can be changed and written back. The file's lines are kept
// as they were read; each change is recorded and, on save, applied to those
// lines only, so comments, blank lines and layout survive. The old file is
// kept as "%s.bak".
#pragma once

#include <list>

#include "Core/krINI.h"

// One recorded change: the section header "[NAME]", the upper-cased key, the
// new value and what is done with them.
struct krIniChange {
  enum Mode : i32 { kModify = 0, kAdd = 1, kRemove = 2 };
  krString m_header;
  krString m_key;
  krString m_value;
  Mode m_mode = kModify;
};

class krIniChangeList : public std::list<krIniChange, krMemSTL<krIniChange>> {
 public:
  virtual ~krIniChangeList();
};

class krIniEditable : public krINI {
 public:
  krIniEditable();
  ~krIniEditable() override;

  bool Load(const char* path, bool ordered = false);
  bool Save();

  bool SetString(const char* section, const char* key, const krString& value);
  bool SetText(const char* section, const char* key, const char* text);
  bool SetInt(const char* section, const char* key, i32 value);
  bool SetBool(const char* section, const char* key, bool value);
  bool SetFloat(const char* section, const char* key, f32 value);
  // Removes a key of the file's own section; its lines go on save.
  bool RemoveKey(const char* section, const char* key);
  void AddSection(const char* name);
  void AddKey(const char* section, const char* key, const char* value);
  // Applies the recorded changes to the kept lines, in the order they were
  // made, and forgets them.
  void ApplyChanges();

  const krStringArray& GetLines() const { return m_lines; }

 private:
  void Record(krIniChange::Mode mode, const char* section, const char* key, const char* value);
  void Apply(const krIniChange& change);
  // Every line of the key in every block of the section: the value replaced
  // (modify) or the line erased (remove). Gives the number of lines touched.
  u32 EditKeyLines(const krIniChange& change, size_t firstHeader);
  bool WriteLines(const char* path);

  krStringArray m_lines;
  krIniChangeList m_changes;  // in the order they were made
  u8 m_bOrderedSave = 0;
};
