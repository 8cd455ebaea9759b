/*
 * Fills the lists with newly made strings, by copy or by splitting a text, rather than assigning
 * over old ones.
 */
#include "Core/krStringArray.h"

#include "Core/krLogChannelManager.h"

krStringList::~krStringList() = default;

krStringList& krStringList::operator=(const krStringList& other) {
  // Without this check, clearing would empty the source as well.
  if (this != &other) {
    clear();
    insert(end(), other.begin(), other.end());
  }
  return *this;
}

void krStringList::ReportBadCount(u32 count) {
  KR_LOG(krLOG_FILE, "Serialize Error : string count %u beyond the end of the stream", count);
}

krStringArray::~krStringArray() = default;

void krStringArray::SplitLines(const krString& text, u32 from) {
  // Fresh strings: assigning an empty line to an old one would keep its text.
  clear();
  resize(text.CountLines(from));
  u32 start = from;
  for (krString& line : *this) {
    u32 end = start;
    while (end < text.GetLength() && text[end] != '\n') ++end;
    line.AssignRange(text, start, end);
    // Steps over the newline: "ab\ncd" gives the bounds 0 and 2, then 3 and 5.
    start = end + 1;
  }
}
