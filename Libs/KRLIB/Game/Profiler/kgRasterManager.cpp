/*
 * Draws timing bars from chronos, one row each, below a striped scale. Chronos and bars are two
 * lists joined by index, so they must grow and shrink together; index 0 is the total, measured
 * from one Draw to the next. Draw reads and restarts that total, chooses a scale, then paints the
 * stripes and bars through the sink.
 */
#include "Game/Profiler/kgRasterManager.h"

#include <cmath>

#include "Core/krClock.h"
#include "Core/krMem.h"
#include "Game/Profiler/proDrawSink.h"
#include "Win32/plWin32Kernel.h"

namespace {

// Colours are stored blue first: bytes 10, 20, 30, FF in hex become 0xFF302010.
u32 Argb(const u8 bgra[4]) {
  return (static_cast<u32>(bgra[3]) << 24) | (static_cast<u32>(bgra[2]) << 16) | (static_cast<u32>(bgra[1]) << 8) |
         bgra[0];
}

}  // namespace

kgRasterBar::kgRasterBar(f32 x, f32 y, f32 width, f32 height) : m_x(x), m_y(y), m_width(width), m_height(height) {}

// The fourth byte, alpha, keeps its value.
void kgRasterBar::SetColor(u8 red, u8 green, u8 blue) {
  m_fill[0] = blue;
  m_fill[1] = green;
  m_fill[2] = red;
}

// The length is kept even without a sink. The outline goes first so the fill covers its inside.
void kgRasterBar::Draw(proDrawSink* sink, f32 length, i32 drawMode, bool outline) {
  m_width = length;
  if (!sink) return;
  if (outline) sink->FillRect(m_x - 1.f, m_y - 1.f, length + 1.f, m_height + 1.f, Argb(m_outline), drawMode);
  sink->FillRect(m_x, m_y, length, m_height, Argb(m_fill), drawMode);
}

kgRasterManager::kgRasterManager(f32 x) : m_x(x) {
  AddChrono("Total Time");
  m_bars.push_back(MakeBar(0));
  if (krChrono* total = GetChrono(0)) total->Start();
}

kgRasterManager::~kgRasterManager() {
  for (kgRasterBar* bar : m_bars) KR_DELETE(bar);
  m_bars.clear();
}

kgRasterBar* kgRasterManager::MakeBar(u32 index) const {
  // The scale fills the row at one row height, so bar 0 starts at two and bar 3 at five.
  return KR_NEW(krMEMCAT_DEFAULT, kgRasterBar, m_x, static_cast<f32>(index + 2) * m_rowHeight, m_width, m_rowHeight);
}

f32 kgRasterManager::AddRaster(const char* name) {
  const u32 index = AddChrono(name);
  m_bars.push_back(MakeBar(index));
  return static_cast<f32>(index);
}

void kgRasterManager::SetRasterColor(u32 index, u8 red, u8 green, u8 blue) {
  if (kgRasterBar* bar = GetBar(index)) bar->SetColor(red, green, blue);
}

void kgRasterManager::RemoveRasters() {
  // Removes from the back and stops at one, so the total keeps index 0.
  while (m_chronos.size() > 1) {
    KR_DELETE(m_chronos.back());
    m_chronos.pop_back();
  }
  while (m_bars.size() > 1) {
    KR_DELETE(m_bars.back());
    m_bars.pop_back();
  }
}

f32 kgRasterManager::GetScale() {
  if (m_scale == 0.f) {
    // The krClock is made only for the effect of constructing it, so that the tick length can be
    // read afterwards. A scale still at 0 is tried again on the next call.
    if (GetTimeStampTickMs() == 0.f) krClock calibrated;
    m_scale = GetTimeStampTickMs() * 8.f;
  }
  return m_scale;
}

void kgRasterManager::Draw(proDrawSink* sink) {
  krChrono* total = GetChrono(0);
  kgRasterBar* bar0 = GetBar(0);
  if (!total || !bar0) return;
  total->Stop();
  bar0->m_value = total->m_totalTicks;
  // Cleared and restarted before the early return below, so the next interval is measured even
  // when nothing is drawn.
  total->m_totalTicks = 0;
  total->m_count = 0;
  total->Start();

  const f32 ticks = static_cast<f32>(bar0->m_value);
  if (bar0->m_value == 0) return;
  GetScale();
  f32 length, blocks, unit;
  if (m_bAutoScale) {
    length = ticks * m_scale * 1.2f;
    // For example, a length of 250 with a width of 100 gives 2 + 5 = 7 blocks, and the unit
    // becomes a seventh of the scale.
    blocks = std::floor(length / m_width) + 5.f;
    unit = m_scale / blocks;
  } else {
    length = ticks * m_scale;
    blocks = m_fixedBlocks;
    unit = m_scale;
  }
  m_lastTotalLength = length;
  m_lastBlocks = blocks;
  m_lastUnit = unit;
  DrawScale(sink, blocks);
  bar0->Draw(sink, length, m_drawMode, false);
  // Both lists bound the loop; these bars use the values already stored in them.
  for (u32 i = 1; i < GetChronoCount() && i < m_bars.size(); ++i)
    m_bars[i]->Draw(sink, static_cast<f32>(m_bars[i]->m_value) * unit, m_drawMode, false);
}

void kgRasterManager::DrawScale(proDrawSink* sink, f32 blocks) {
  const f32 step = m_width / blocks;
  f32 x = m_x;
  bool first = true;
  // Only whole blocks are painted, in alternating colours: 7.5 blocks paint seven stripes, and
  // fewer than one paints none.
  for (f32 left = blocks; left >= 1.f; left -= 1.f, x += step, first = !first) {
    if (sink) sink->FillRect(x, m_rowHeight, step, m_rowHeight, first ? kScaleColorA : kScaleColorB, m_drawMode);
  }
}
