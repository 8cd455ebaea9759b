/*
 * Gathers texture records and lists them by area; Print sorts the stored list itself, so
 * GetRecords afterwards returns the sorted order.
 */
#include "Graph3D/LowLevel/kgTextureStats.h"

#include "Core/krHDFile.h"
#include "Core/krLogChannelManager.h"
#include "Graph3D/LowLevel/kgDeviceInfo.h"

void kgTextureStats::Add(const krString& name, i32 width, i32 height, D3DFORMAT format) {
  m_records.push_back({name, format, width, height});
}

void kgTextureStats::Print(krHDFile* file) {
  // The product is taken in 64 bits: 65536 x 65536 is 4294967296, which no 32-bit integer holds.
  auto area = [](const Record& r) { return static_cast<i64>(r.m_width) * r.m_height; };
  // The list's sort is a stable merge sort.
  m_records.sort([&](const Record& a, const Record& b) { return area(a) < area(b); });
  for (const Record& r : m_records) {
    krString line;
    line.Sprintf("(%dx%d)(%s) <%s> \n", r.m_width, r.m_height, kgFormatName(r.m_format), r.m_name.GetText());
    if (file)
      file->Printf("%s", line.GetText());
    else
      KR_LOG(krLOG_TRACE, "%s", line.GetText());
  }
}
