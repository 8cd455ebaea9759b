/*
 * Turns a UTF-16 file of tab-separated lines into a list of timed texts and looks up the one for a
 * movie time. Load reads the whole file for LoadFromBytes, which decodes it, hands its lines to
 * ParseLine and then fills in missing times. Entries stay in file order, and GetText relies on
 * that being the order of time. A load clears the old entries first, so a failed one leaves none.
 */
#include "video/kvSubtitle.h"

#include <cstdlib>
#include <cstring>

#include "Core/krFile.h"
#include "Core/krLogChannelManager.h"
#include "Core/krMem.h"

namespace {

constexpr krWChar kTab = 0x09;
constexpr krWChar kLineFeed = 0x0A;
constexpr krWChar kReturn = 0x0D;
constexpr u32 kFields = 6;

bool IsNumberBlank(krWChar c) { return c == ' ' || c == kTab || c == kReturn || c == kLineFeed; }

// The ASCII text of a number field after its blanks, cut at the first
// character that cannot belong to a number.
void NumberText(const krWChar* text, u32 length, char* out, u32 outSize) {
  u32 i = 0;
  while (i < length && IsNumberBlank(text[i])) ++i;
  u32 n = 0;
  for (; i < length && n + 1 < outSize; ++i) {
    const krWChar c = text[i];
    // The range test comes before the cast: U+0131 cut to eight bits would pass as the digit 1.
    if (c > 0x7F || !(std::strchr("+-.eE", static_cast<char>(c)) || (c >= '0' && c <= '9'))) break;
    out[n++] = static_cast<char>(c);
  }
  out[n] = 0;
}

// Clamps to the range of i32: 3000000000 gives 2147483647, and a field without digits gives 0.
i32 ReadInteger(const krWChar* text, u32 length) {
  char digits[32];
  NumberText(text, length, digits, sizeof(digits));
  const long long v = std::strtoll(digits, nullptr, 10);
  if (v > 0x7FFFFFFFLL) return 0x7FFFFFFF;
  if (v < -0x7FFFFFFFLL - 1) return static_cast<i32>(-0x7FFFFFFFLL - 1);
  return static_cast<i32>(v);
}

// An empty field gives 0, which LoadFromBytes takes as a missing end time.
f32 ReadDecimal(const krWChar* text, u32 length) {
  char digits[64];
  NumberText(text, length, digits, sizeof(digits));
  return std::strtof(digits, nullptr);
}

}  // namespace

kvSubtitle::~kvSubtitle() { Clear(); }

void kvSubtitle::Clear() {
  for (kvSubtitleEntry* entry : m_entries) KR_DELETE(entry);
  m_entries.clear();
  m_count = 0;
}

bool kvSubtitle::Load(const char* path, i32 lengthMs) {
  Clear();
  krFile file;
  if (!path || !file.Open(path, "rb")) {
    KR_LOG(krLOG_FAILED, "Can't load %s", path ? path : "");
    return false;
  }
  const u32 size = file.GetLength();
  if (size > kMaxFileBytes) {
    KR_LOG(krLOG_FAILED, "Can't load %s: %u bytes, at most %u", path, size, kMaxFileBytes);
    return false;
  }
  std::vector<u8> bytes(size);
  if (size && file.Read(bytes.data(), 1, size) != size) {
    KR_LOG(krLOG_FAILED, "Can't load %s", path);
    return false;
  }
  return LoadFromBytes(bytes.data(), size, lengthMs, path);
}

bool kvSubtitle::LoadFromBytes(const u8* bytes, u32 size, i32 lengthMs, const char* path) {
  Clear();
  if (!bytes) size = 0;
  bool bigEndian = false;
  u32 at = 0;
  // The byte order mark picks the order and is skipped; without one the text is read as
  // little-endian.
  if (size >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF) {
    bigEndian = true;
    at = 2;
  } else if (size >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
    at = 2;
  }
  // An odd last byte is dropped: 7 bytes with a mark give 2 units.
  const u32 units = (size - at) / 2;
  std::vector<krWChar> text(units);
  for (u32 i = 0; i < units; ++i) {
    const u8 a = bytes[at + 2 * i], b = bytes[at + 2 * i + 1];
    text[i] = static_cast<krWChar>(bigEndian ? (a << 8) | b : (b << 8) | a);
  }
  u32 lineNumber = 0;
  for (u32 start = 0; start < units;) {
    u32 end = start;
    while (end < units && text[end] != kLineFeed) ++end;
    // Blank lines are counted too, so that the number in a warning matches the line in the file.
    ++lineNumber;
    u32 length = end - start;
    if (length && text[start + length - 1] == kReturn) --length;
    if (length) ParseLine(text.data() + start, length, lineNumber, path ? path : "");
    start = end + 1;
  }
  m_count = static_cast<u32>(m_entries.size());
  // A zero end in the first entry stands for a file without times. Spread divides by m_count, so
  // the count is set first and tested here.
  if (m_count && m_entries[0]->m_end == 0.f) Spread(lengthMs);
  if (m_count && m_entries.back()->m_end == 0.f) m_entries.back()->m_end = static_cast<f32>(lengthMs);
  return m_count != 0;
}

void kvSubtitle::ParseLine(const krWChar* line, u32 length, u32 lineNumber, const char* path) {
  // Field k runs from begin[k] to end[k]; the last takes the rest of the line.
  u32 begin[kFields], end[kFields];
  u32 field = 0;
  begin[0] = 0;
  // The first five tabs split the line; one that follows the last number stays in its field and
  // ends the number there.
  for (u32 i = 0; i < length && field + 1 < kFields; ++i) {
    if (line[i] == kTab) {
      end[field] = i;
      begin[++field] = i + 1;
    }
  }
  if (field + 1 < kFields) {
    KR_LOG(krLOG_WARNING, "Subtitle line %u of %s skipped: %u fields, %u wanted", lineNumber, path, field + 1, kFields);
    return;
  }
  end[kFields - 1] = length;
  kvSubtitleEntry* entry = KR_NEW(krMEMCAT_DEFAULT, kvSubtitleEntry);
  if (!entry) return;
  // The field has no terminator of its own, so it is copied and given one.
  std::vector<krWChar> words(line + begin[2], line + end[2]);
  words.push_back(0);
  entry->m_text = words.data();
  entry->m_value1 = ReadInteger(line + begin[0], end[0] - begin[0]);
  entry->m_value4 = ReadInteger(line + begin[3], end[3] - begin[3]);
  entry->m_start = ReadDecimal(line + begin[4], end[4] - begin[4]);
  entry->m_end = ReadDecimal(line + begin[5], end[5] - begin[5]);
  m_entries.push_back(entry);
}

void kvSubtitle::Spread(i32 lengthMs) {
  // Needs m_count above 0. With 10000 ms and 4 entries the step is 2500: the ends become 2499,
  // 4999, 7499 and 10000, the later starts 2500, 5000 and 7500. The first start stays as read.
  const f32 step = static_cast<f32>(lengthMs) / static_cast<f32>(m_count);
  for (u32 k = 0; k + 1 < m_count; ++k) {
    m_entries[k]->m_end = static_cast<f32>(k + 1) * step - 1.f;
    m_entries[k + 1]->m_start = static_cast<f32>(k + 1) * step;
  }
  m_entries.back()->m_end = static_cast<f32>(lengthMs);
}

void kvSubtitle::GetText(f32 timeMs, krWString& text) const {
  for (const kvSubtitleEntry* entry : m_entries) {
    // Passes over entries already ended. A time of 2499.5, between an end of 2499 and a start of
    // 2500, stops at the later entry and leaves the text alone.
    if (entry->m_end < timeMs) continue;
    if (timeMs >= entry->m_start) text.Assign(entry->m_text.GetText());
    return;
  }
}
