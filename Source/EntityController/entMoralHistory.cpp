/*
 * Keeps a house's last twelve monthly morale values in a sliding window and moves them through a
 * stream.
 */
#include "EntityController/entMoralHistory.h"

#include <algorithm>

#include "Core/krLogChannelManager.h"
#include "Core/krStreamIO.h"

namespace {}  // namespace

void entMoralHistory::Push(i32 value, i32 month) {
  if (month != m_month) {
    if (m_index >= kMonths - 1) {
      // With the window full, slots 1 to 11 move down to 0 to 10; the oldest value is lost and
      // slot 11 is free for the new month.
      std::copy(m_values + 1, m_values + kMonths, m_values);
      m_index = kMonths - 1;
    } else {
      ++m_index;
    }
    m_month = month;
  }
  m_values[m_index] = value;
}

i32 entMoralHistory::Average(i32 n) const {
  // With index 5 and n 3 the slots 2, 3 and 4 are averaged.
  const i32 first = std::max(m_index - n, 0);
  if (first >= m_index) return 0;
  i32 sum = 0;
  for (i32 i = first; i < m_index; ++i) sum += m_values[i];
  return sum / (m_index - first);
}

i32 entMoralHistory::Fill(f32 out[kMonths]) const {
  for (i32 i = 0; i < kMonths; ++i) out[i] = static_cast<f32>(m_values[i]);
  return (m_index + kMonths) / kMonths;
}

bool entMoralHistory::ReadOldForm(krStreamIO* stream) {
  i32 count = 0;
  if (!krStreamMove(stream, &count, 4)) return false;
  if (count < 0 || !krStreamFits(stream, count, 4)) {
    KR_LOG(krLOG_FAILED, "entStanding: a morale history of %d values does not fit in the record", count);
    return false;
  }
  *this = entMoralHistory();
  for (i32 i = 0; i < count; ++i) {
    i32 value = 0;
    if (!krStreamMove(stream, &value, 4)) return false;
    // Values past the twelfth are still read, so the stream ends up behind the whole list.
    if (i < kMonths) m_values[i] = value < 0 || value > kMaxValue ? 0 : value;
  }
  m_index = std::min(count, kMonths - 1);
  return true;
}

bool entMoralHistory::Serialize(krStreamIO* stream) {
  u32 version = kVersion;
  // Loading goes into a copy, so a short stream or a refused index leaves this history as it was.
  entMoralHistory read = *this;
  if (!krStreamMove(stream, &version, 4) || stream->Serialize(read.m_values, 4, kMonths) != kMonths ||
      !krStreamMove(stream, &read.m_index, 4) || !krStreamMove(stream, &read.m_month, 4))
    return false;
  if (stream->GetSerializeMode() != krSERIALIZE_LOAD) return true;
  if (read.m_index < 0 || read.m_index >= kMonths) {
    KR_LOG(krLOG_FAILED, "entStanding: morale history index %d refused", read.m_index);
    return false;
  }
  *this = read;
  return true;
}
