/*
 * Holds the terrain's 16-bit heights and derives from them where the ground is too steep to pass.
 * Slopes come from vertex normals, go through max and min filters and are then pushed above or
 * below a common limit by the painted passage marks. The slope grid is not stored: it has to be
 * recomputed after the heights change, and the marks applied again after that, since recomputing
 * wipes their effect. Loading reads a block into temporary grids and replaces the map only once
 * all of it has arrived.
 */
#include "TERRAINCONTROLLER/tcHeightMap.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Core/krClock.h"
#include "Core/krGlobals.h"
#include "Core/krLogChannelManager.h"
#include "Core/krStreamIO.h"
#include "FrameworkBase/wdLogChannels.h"

namespace {

// One limit for all height maps; slopes up to and including it are passable.
f32 g_slopeMax = 500.f;

// Lowest normal z still told apart: ground steeper than about 41 degrees counts as equally steep.
constexpr f32 kFlatNormalZ = 0.75f;
// Chosen with kFlatNormalZ so that natural slopes run from 0 to 255: (1 - 0.75) x 1020 = 255.
constexpr f32 kSlopeRange = 255.f * 4.f;

kmPnt3<f32> Cross(const kmPnt3<f32>& a, const kmPnt3<f32>& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

kmPnt3<f32> Add(const kmPnt3<f32>& a, const kmPnt3<f32>& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }

kmPnt3<f32> Unit(const kmPnt3<f32>& v) {
  const f32 length = v.Length();
  // A vector of no length becomes straight up, which avoids a division by zero.
  return length > 0.f ? v * (1.f / length) : kmPnt3<f32>(0.f, 0.f, 1.f);
}

// One 3 x 3 filter of the slope grid, separable: a vertical pass into a
// scratch grid, then a horizontal pass back.
template <class Op>
void Filter3(tcGrid<f32>& grid, tcGrid<f32>& scratch, Op op) {
  const u32 w = grid.GetWidth();
  const u32 h = grid.GetHeight();
  scratch.Fit(w, h);
  for (u32 j = 0; j < h; ++j)
    for (u32 i = 0; i < w; ++i) {
      f32 v = grid.At(i, j);
      // Neighbours outside the grid are left out, so a border cell is filtered over fewer values.
      if (j > 0) v = op(v, grid.At(i, j - 1));
      if (j + 1 < h) v = op(v, grid.At(i, j + 1));
      scratch.At(i, j) = v;
    }
  for (u32 j = 0; j < h; ++j)
    for (u32 i = 0; i < w; ++i) {
      f32 v = scratch.At(i, j);
      if (i > 0) v = op(v, scratch.At(i - 1, j));
      if (i + 1 < w) v = op(v, scratch.At(i + 1, j));
      grid.At(i, j) = v;
    }
}

}  // namespace

// Succeeds only when the full count was moved. Counts beyond 32 bits are refused because the
// stream takes a u32, and a load first checks that the stream holds the bytes.
bool tcSerializeBytes(krStreamIO* stream, void* data, u64 bytes) {
  if (bytes == 0) return true;
  if (bytes > 0xFFFFFFFFull) return false;
  if (stream->GetSerializeMode() == krSERIALIZE_LOAD && !krStreamHolds(stream, bytes)) return false;
  return stream->Serialize(data, 1, static_cast<u32>(bytes)) == bytes;
}

tcHeightMap::tcHeightMap(const tcTerrainSize* size) : m_pSize(size) {}

f32 tcHeightMap::GetSlopeMax() { return g_slopeMax; }

// Slopes that ApplyPassage has already pushed past the old limit stay as they are until the
// passages are applied again.
void tcHeightMap::SetSlopeMax(f32 slopeMax) { g_slopeMax = slopeMax; }

// Watchers compare the stamp with the one they last saw. Without a clock it is 0 each time, so no
// change shows.
void tcHeightMap::Stamp() {
  krGlobals* globals = krGlobals::Instance();
  krClockQpc* clock = globals ? globals->GetMainClock() : nullptr;
  m_changeStamp = clock ? static_cast<i64>(clock->GetTime()) : 0;
}

// Repeats the map in both directions: with 256 columns, column -1 reads column 255. The second
// remainder is needed because % keeps the sign of a negative index.
f32 tcHeightMap::GetSample(i32 i, i32 j) const {
  const i64 w = m_heights.GetWidth();
  const i64 h = m_heights.GetHeight();
  if (!w || !h) return 0.f;
  const i64 ci = ((i % w) + w) % w;
  const i64 cj = ((j % h) + h) % h;
  return m_heights.At(static_cast<u32>(ci), static_cast<u32>(cj));
}

// The result is in stored units, without the height scale. A point outside the map, or NaN, gives
// the lowest float, which callers must tell apart from a height.
f32 tcHeightMap::SampleBilinear(f32 fx, f32 fy) const {
  const u32 w = m_heights.GetWidth();
  const u32 h = m_heights.GetHeight();
  // Truncation toward zero: anything above -1 and below the size lands on
  // a sample (NaN fails both tests).
  if (!(fx > -1.f) || !(fx < static_cast<f32>(w)) || !(fy > -1.f) || !(fy < static_cast<f32>(h)))
    return std::numeric_limits<f32>::lowest();
  const u32 ix = std::min(static_cast<u32>(static_cast<i32>(fx)), w - 1);
  const u32 iy = std::min(static_cast<u32>(static_cast<i32>(fy)), h - 1);
  // Between -1 and 0 the index is 0 and the fraction negative, so the line through the first two
  // samples is extended: samples 100 and 120 at fx -0.5 give 90.
  const f32 ax = fx - static_cast<f32>(ix);
  const f32 ay = fy - static_cast<f32>(iy);
  // The neighbour past the last column or row is the first one, in keeping with the wrapping of
  // GetSample.
  const u32 ix1 = (ix + 1) % w;
  const u32 iy1 = (iy + 1) % h;
  const f32 h00 = m_heights.At(ix, iy);
  const f32 h10 = m_heights.At(ix1, iy);
  const f32 h01 = m_heights.At(ix, iy1);
  const f32 h11 = m_heights.At(ix1, iy1);
  const f32 bottom = h00 + (h10 - h00) * ax;
  const f32 top = h01 + (h11 - h01) * ax;
  return bottom + (top - bottom) * ay;
}

// c is the spacing of the samples and s the factor on their heights. A neighbour missing at the
// edge takes the centre's own height, as if the ground went on level.
kmPnt3<f32> tcHeightMap::GetVertexNormal(f32 c, f32 s, u32 i, u32 j) const {
  const u32 w = m_heights.GetWidth();
  const u32 h = m_heights.GetHeight();
  const f32 f = m_heights.At(i, j) * s;
  const f32 u = j + 1 < h ? m_heights.At(i, j + 1) * s : f;
  const f32 l = i > 0 ? m_heights.At(i - 1, j) * s : f;
  const f32 d = j > 0 ? m_heights.At(i, j - 1) * s : f;
  const f32 r = i + 1 < w ? m_heights.At(i + 1, j) * s : f;
  const kmPnt3<f32> U(0.f, c, u - f);
  const kmPnt3<f32> L(-c, 0.f, l - f);
  const kmPnt3<f32> D(0.f, -c, d - f);
  const kmPnt3<f32> R(c, 0.f, r - f);
  // Adds the normals of the four triangles around the vertex, taken in an order that points them
  // upward: on flat ground each is (0, 0, c x c), which becomes (0, 0, 1).
  const kmPnt3<f32> sum = Add(Add(Cross(U, L), Cross(L, D)), Add(Cross(D, R), Cross(R, U)));
  return Unit(sum * 0.25f);
}

// The samples get the fill clamped to 16 bits, while m_fillHeight keeps the value as given.
// Passage marks survive when the size stays the same, because RecomputeSlope replaces that grid
// only on a new size.
void tcHeightMap::Resize(u32 width, u32 height, f32 fill) {
  const f32 clamped = std::clamp(fill, 0.f, 65535.f);
  m_heights.Assign(width, height, static_cast<u16>(clamped));
  m_protect.Assign(width, height, 0);
  m_fillHeight = fill;
  Stamp();
  RecomputeSlope();
}

// Flat ground gives 0, a normal z of 0.9 gives 102, and 0.75 or less gives 255.
f32 tcHeightMap::NaturalSlope(u32 i, u32 j) const {
  const kmPnt3<f32> n = GetVertexNormal(m_pSize->CellSize, m_pSize->HeightScale, i, j);
  const f32 z = std::max(n.z, kFlatNormalZ);
  return (1.f - z) * kSlopeRange;
}

void tcHeightMap::RecomputeSlope() {
  const u32 w = m_heights.GetWidth();
  const u32 h = m_heights.GetHeight();
  if (!m_slope.SameSize(w, h)) m_slope.Assign(w, h, 0.f);
  if (!m_passage.SameSize(w, h)) m_passage.Assign(w, h, tcPASSAGE_NONE);
  // A map of fewer than three samples a side has no interior: flat.
  if (w < 3 || h < 3) {
    m_slope.Fill(0.f);
    return;
  }
  for (u32 j = 1; j + 1 < h; ++j)
    for (u32 i = 1; i + 1 < w; ++i) m_slope.At(i, j) = NaturalSlope(i, j);
  // The border takes the slope of its inner neighbour so that the filters do not see stale values
  // there.
  for (u32 i = 0; i < w; ++i) {
    m_slope.At(i, 0) = m_slope.At(i, 1);
    m_slope.At(i, h - 1) = m_slope.At(i, h - 2);
  }
  // Runs after the rows, so the corners copy cells that are already filled.
  for (u32 j = 0; j < h; ++j) {
    m_slope.At(0, j) = m_slope.At(1, j);
    m_slope.At(w - 1, j) = m_slope.At(w - 2, j);
  }
  tcGrid<f32> scratch;
  const auto maxOp = [](f32 a, f32 b) { return std::max(a, b); };
  const auto minOp = [](f32 a, f32 b) { return std::min(a, b); };
  // Two max and two min passes fill gaps of up to four cells between steep areas. The min and max
  // that follow remove steep spots less than three cells wide, so a lone steep cell vanishes.
  Filter3(m_slope, scratch, maxOp);
  Filter3(m_slope, scratch, maxOp);
  Filter3(m_slope, scratch, minOp);
  Filter3(m_slope, scratch, minOp);
  Filter3(m_slope, scratch, minOp);
  Filter3(m_slope, scratch, maxOp);
  // The outermost cells end up flat, and ApplyPassage leaves them alone too.
  for (u32 i = 0; i < w; ++i) m_slope.At(i, 0) = m_slope.At(i, h - 1) = 0.f;
  for (u32 j = 0; j < h; ++j) m_slope.At(0, j) = m_slope.At(w - 1, j) = 0.f;
}

// Moves the slope of a marked cell just across the limit. With a limit of 500, an impassable cell
// of slope 120 becomes 501 and a passable one of 600 becomes 499; cells already on the right side,
// or unmarked, keep their slope.
void tcHeightMap::ApplyPassage(bool recompute) {
  const u32 w = m_heights.GetWidth();
  const u32 h = m_heights.GetHeight();
  const f32 m = g_slopeMax;
  if (m_slope.SameSize(w, h) && m_passage.SameSize(w, h) && w >= 3 && h >= 3) {
    for (u32 j = 1; j + 1 < h; ++j)
      for (u32 i = 1; i + 1 < w; ++i) {
        f32& slope = m_slope.At(i, j);
        const u8 passage = m_passage.At(i, j);
        if (passage == tcPASSAGE_IMPASSABLE && slope <= m) {
          slope = m + 1.f;
        } else if (passage == tcPASSAGE_PASSABLE && slope >= m) {
          // The natural slope bypasses the filters, so a cell that was steep only through its
          // neighbours gets its own lower value back.
          if (recompute) slope = NaturalSlope(i, j);
          if (slope >= m) slope = m - 1.f;
        }
      }
  }
  Stamp();
}

void tcHeightMap::ResetPassage() {
  RecomputeSlope();
  m_passage.Fill(tcPASSAGE_NONE);
  Stamp();
}

// Recomputing first undoes what earlier marks did to the slopes, so marks removed since then lose
// their effect.
void tcHeightMap::RefreshPassage() {
  RecomputeSlope();
  ApplyPassage(false);
  Stamp();
}

void tcHeightMap::ReapplyPassage() {
  RecomputeSlope();
  ApplyPassage(false);
}

bool tcHeightMap::IsSlopePassable(u32 i, u32 j) const { return m_slope.At(i, j) <= g_slopeMax; }

// Turns the present steepness into lasting marks, which hold even if the ground is levelled later.
// The slopes themselves do not change here.
void tcHeightMap::SetSteepImpassable() {
  const u32 w = m_slope.GetWidth();
  const u32 h = m_slope.GetHeight();
  if (w < 3 || h < 3 || !m_passage.SameSize(w, h)) return;
  for (u32 j = 1; j + 1 < h; ++j)
    for (u32 i = 1; i + 1 < w; ++i)
      if (m_slope.At(i, j) >= g_slopeMax) m_passage.At(i, j) = tcPASSAGE_IMPASSABLE;
}

bool tcHeightMap::Serialize(krStreamIO* stream) {
  if (!stream) return false;
  return stream->GetSerializeMode() == krSERIALIZE_LOAD ? Read(stream) : Write(stream);
}

// Writes the layout that Read takes as version 3: the size stands before the protect grid and
// again before the heights. After the first failure nothing more is written.
bool tcHeightMap::Write(krStreamIO* stream) {
  u32 version = kBlockVersion;
  u32 w = m_heights.GetWidth();
  u32 h = m_heights.GetHeight();
  // Fit keeps grids that match and resets others, so the byte counts below agree with the written
  // size.
  m_protect.Fit(w, h, 0);
  m_passage.Fit(w, h, tcPASSAGE_NONE);
  bool ok = stream->Serialize(&version, 4, 1) == 1;
  ok = ok && stream->Serialize(&w, 4, 1) == 1 && stream->Serialize(&h, 4, 1) == 1;
  ok = ok && tcSerializeBytes(stream, m_protect.Data(), m_protect.Count());
  ok = ok && stream->Serialize(&w, 4, 1) == 1 && stream->Serialize(&h, 4, 1) == 1;
  ok = ok && stream->Serialize(&m_fillHeight, 4, 1) == 1;
  ok = ok && tcSerializeBytes(stream, m_heights.Data(), m_heights.Count() * 2);
  ok = ok && tcSerializeBytes(stream, m_passage.Data(), m_passage.Count());
  return ok;
}

namespace {

// The counts of a block: refused unless they are the controller's size and
// the samples they announce are all in the stream.
bool ReadCounts(krStreamIO* stream, const tcTerrainSize* size, u32 bytesPerSample, u32* w, u32* h, const char* block) {
  if (stream->Serialize(w, 4, 1) != 1 || stream->Serialize(h, 4, 1) != 1) {
    KR_LOG(wdLOG_EDITOR_WARNING, "[tcTerrainModule] %s block: truncated counts", block);
    return false;
  }
  if (*w != size->Width || *h != size->Height) {
    KR_LOG(wdLOG_EDITOR_WARNING, "[tcTerrainModule] %s block: %u x %u samples, the terrain is %u x %u", block, *w, *h,
           size->Width, size->Height);
    return false;
  }
  // Multiplied in 64 bits, so large counts cannot wrap round to a small total.
  if (!krStreamHolds(stream, static_cast<u64>(*w) * *h * bytesPerSample)) {
    KR_LOG(wdLOG_EDITOR_WARNING, "[tcTerrainModule] %s block: %u x %u samples do not fit in the entry", block, *w, *h);
    return false;
  }
  return true;
}

}  // namespace

// A failure at any point leaves the map as it was. An unknown version also leaves it unchanged but
// counts as success.
bool tcHeightMap::Read(krStreamIO* stream) {
  u32 version = 0;
  if (stream->Serialize(&version, 4, 1) != 1) {
    KR_LOG(wdLOG_EDITOR_WARNING, "[tcTerrainModule] height block: truncated version");
    return false;
  }
  if (version < 1 || version > 3) return true;  // nothing more to read

  u32 w = 0;
  u32 h = 0;
  tcGrid<u8> protect;
  if (version == 3) {
    if (!ReadCounts(stream, m_pSize, 1, &w, &h, "height")) return false;
    protect.Assign(w, h, 0);
    if (!tcSerializeBytes(stream, protect.Data(), protect.Count())) return false;
  }
  // Version 1 stores only the 2-byte height; later ones add a passage byte. For 257 x 257 samples
  // that is 132098 or 198147 bytes.
  const u32 bytesPerSample = version == 1 ? 2 : 3;
  u32 w2 = 0;
  u32 h2 = 0;
  if (!ReadCounts(stream, m_pSize, bytesPerSample, &w2, &h2, "height")) return false;
  if (version == 3 && (w2 != w || h2 != h)) {
    KR_LOG(wdLOG_EDITOR_WARNING, "[tcTerrainModule] height block: protect grid %u x %u, heights %u x %u", w, h, w2, h2);
    return false;
  }
  f32 fill = m_fillHeight;
  if (version >= 2) {
    // The check in ReadCounts came before these 4 bytes were consumed, so the samples are checked
    // again.
    if (stream->Serialize(&fill, 4, 1) != 1 || !krStreamHolds(stream, static_cast<u64>(w2) * h2 * 3)) {
      KR_LOG(wdLOG_EDITOR_WARNING, "[tcTerrainModule] height block: truncated samples");
      return false;
    }
  }
  tcGrid<u16> heights;
  heights.Assign(w2, h2, 0);
  if (!tcSerializeBytes(stream, heights.Data(), heights.Count() * 2)) return false;
  tcGrid<u8> passage;
  passage.Assign(w2, h2, tcPASSAGE_NONE);
  if (version >= 2 && !tcSerializeBytes(stream, passage.Data(), passage.Count())) return false;

  // Everything is read: the block replaces the map at once.
  m_heights = std::move(heights);
  m_passage = std::move(passage);
  if (version == 3) {
    m_protect = std::move(protect);
  } else {
    m_protect.Assign(w2, h2, 0);
  }
  // Version 1 carries neither fill height nor marks, so the old fill height stays and the slopes
  // remain natural. ReapplyPassage stamps the change through ApplyPassage; the other branch has to
  // stamp it itself.
  if (version >= 2) {
    m_fillHeight = fill;
    m_slope.Assign(w2, h2, 0.f);
    ReapplyPassage();
  } else {
    RecomputeSlope();
    m_passage.Fill(tcPASSAGE_NONE);
    Stamp();
  }
  return true;
}
