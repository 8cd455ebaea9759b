// Not built yet: the statistics window that shows these entries as a tree.
// The entries that the statistics walk gathers: one or more per node, each
// with a label, an icon file and a text.
#pragma once

#include "Core/krMemSTL.h"
#include "Core/krStringBasic.h"

class sgNode;

struct sgStatsEntry {
  sgNode* m_pNode = nullptr;
  krString m_label;
  krString m_icon;
  krString m_text;
};

class sgStatsDisplay {
 public:
  sgStatsDisplay() = default;
  virtual ~sgStatsDisplay() = default;
  sgStatsDisplay(const sgStatsDisplay&) = delete;
  sgStatsDisplay& operator=(const sgStatsDisplay&) = delete;

  void AddEntry(sgNode* node, const char* label, const char* icon, const krString& text) {
    sgStatsEntry& e = m_entries.emplace_back();
    e.m_pNode = node;
    e.m_label = label;
    e.m_icon = icon;
    e.m_text = text;
  }
  void Clear() { m_entries.clear(); }
  const krVector<sgStatsEntry, krMEMCAT_GRAPH>& GetEntries() const { return m_entries; }

 private:
  krVector<sgStatsEntry, krMEMCAT_GRAPH> m_entries;
};
