// Subtitles of a movie: a UTF-16 file of tab-separated lines, each a text
// and its start and end times in milliseconds of movie time.
#pragma once

#include <vector>

#include "Core/krMemSTL.h"
#include "Core/krStringBasic.h"
#include "Core/krTypes.h"

class kvSubtitleEntry {
 public:
  kvSubtitleEntry() = default;
  virtual ~kvSubtitleEntry() = default;

  krWString m_text;
  i32 m_value1 = 0;  // stored, not used
  i32 m_value4 = 0;  // stored, not used
  f32 m_start = 0.f;
  f32 m_end = 0.f;
};

class kvSubtitle {
 public:
  kvSubtitle() = default;
  virtual ~kvSubtitle();
  kvSubtitle(const kvSubtitle&) = delete;
  kvSubtitle& operator=(const kvSubtitle&) = delete;

  // Reads the file; entries without times share the movie's length evenly.
  // True when at least one entry was read.
  bool Load(const char* path, i32 lengthMs);
  // Reads a file image already in memory (the bytes of a file).
  bool LoadFromBytes(const u8* bytes, u32 size, i32 lengthMs, const char* path);
  // The text of the first entry that ends at or after the time, when the
  // time has reached its start; otherwise the text is left as it was.
  void GetText(f32 timeMs, krWString& text) const;
  void Clear();

  u32 GetCount() const { return m_count; }
  const kvSubtitleEntry* GetEntry(u32 i) const { return i < m_entries.size() ? m_entries[i] : nullptr; }

  // Files larger than this are refused.
  static constexpr u32 kMaxFileBytes = 16u << 20;

 private:
  void ParseLine(const krWChar* line, u32 length, u32 lineNumber, const char* path);
  void Spread(i32 lengthMs);

  std::vector<kvSubtitleEntry*, krMemSTL<kvSubtitleEntry*>> m_entries;
  u32 m_count = 0;
};
