/*
 * Keeps four byte grids of one size and answers which ground lies at a sample by layering them: a
 * class derived from the heights covers the painted soil, and drawing puts humus between the two
 * under forest. Reset sizes the grids from the controller's record and has to come before painting
 * or queries. Changes to classes or soil raise a dirty flag, which BuildSoilImage lowers once the
 * overlay image is made again. Loading decodes into local grids first and swaps them in at the
 * end.
 */
#include "TERRAINCONTROLLER/tcSoilMap.h"

#include <algorithm>
#include <cmath>

#include "Core/krLogChannelManager.h"
#include "Core/krStreamIO.h"
#include "FrameworkBase/wdGlobalIni.h"
#include "FrameworkBase/wdLogChannels.h"
#include "TERRAINCONTROLLER/tcHeightMap.h"

namespace {

// One query serves every soil map. While it is null no sample counts as forest.
tcSoilMap::ForestQuery g_forestQuery = nullptr;

// The normal's z is the cosine of the slope angle, so 0.75 turns ground steeper than about 41
// degrees into rock.
constexpr f32 kRockNormalZ = 0.75f;
constexpr u32 kMissingColour = 0xFFFFFFFF;

// The 3 x 3 weights of the soil image's blur; they add up to 6.
constexpr f32 kBlur[3][3] = {{0.5f, 0.75f, 0.5f}, {0.75f, 1.f, 0.75f}, {0.5f, 0.75f, 0.5f}};
// Must stay the sum of kBlur (4 x 0.5 + 4 x 0.75 + 1), or even areas would change brightness in
// the blur.
constexpr f32 kBlurSum = 6.f;

}  // namespace

// Forest floor already computed is left as it is; the new query counts from the next recompute.
void tcSoilMap::SetForestQuery(ForestQuery query) { g_forestQuery = query; }

// The record is kept by pointer, so it must outlive the map; a changed size takes effect at the
// next Reset.
tcSoilMap::tcSoilMap(const tcTerrainSize* size) : m_pSize(size) {}

void tcSoilMap::ReadColours() {
  if (!wdGlobalIni) {
    m_colours = {kMissingColour, kMissingColour, kMissingColour};
    return;
  }
  // The order matters: BuildSoilImage finds a colour at the ground code less one, dry 1, poor 2,
  // rich 3.
  m_colours = {wdGlobalIni->GetColor("SOIL_MAPINFO_DRY", "Color"), wdGlobalIni->GetColor("SOIL_MAPINFO_POOR", "Color"),
               wdGlobalIni->GetColor("SOIL_MAPINFO_RICH", "Color")};
}

void tcSoilMap::Reset() {
  const u32 w = m_pSize->Width;
  const u32 h = m_pSize->Height;
  m_class.Assign(w, h, tcGROUND_NONE);
  m_soil.Assign(w, h, tcGROUND_POOR);
  m_variant.Assign(w, h, 0);
  m_forest.Assign(w, h, 0);
  m_bDirty = 1;
  // Read once only, so colours given to SetSoilColours after the first reset survive later ones.
  if (!m_bColoursRead) {
    ReadColours();
    m_bColoursRead = 1;
  }
}

// For a width of 64, columns -3 to 70 become 0 to 63. An empty grid gives a maximum of -1 and so
// false.
bool tcSoilMap::Clip(i32& minX, i32& minY, i32& maxX, i32& maxY) const {
  const i32 w = static_cast<i32>(m_class.GetWidth());
  const i32 h = static_cast<i32>(m_class.GetHeight());
  minX = std::max(minX, 0);
  minY = std::max(minY, 0);
  maxX = std::min(maxX, w - 1);
  maxY = std::min(maxY, h - 1);
  return minX <= maxX && minY <= maxY;
}

void tcSoilMap::RecomputeClasses(const tcHeightMap& heights, u16 waterLevel, i32 minX, i32 minY, i32 maxX, i32 maxY) {
  // Clipping works on copies because the forest floor pass clips the caller's rectangle itself,
  // and runs even when the class loop is skipped. The rectangle is not widened here: a normal
  // depends on four neighbours, so after a height change it must include the samples beside it for
  // their classes to follow.
  i32 x0 = minX, y0 = minY, x1 = maxX, y1 = maxY;
  if (heights.GetWidth() == m_class.GetWidth() && heights.GetHeight() == m_class.GetHeight() && Clip(x0, y0, x1, y1)) {
    for (i32 j = y0; j <= y1; ++j)
      for (i32 i = x0; i <= x1; ++i) {
        const u32 ui = static_cast<u32>(i);
        const u32 uj = static_cast<u32>(j);
        u8 code = tcGROUND_RIVER;
        // Raw height against raw level. A sample exactly at the level is land, and a steep one
        // below it is river, not rock.
        if (heights.GetRaw(ui, uj) >= waterLevel) {
          const f32 z = heights.GetVertexNormal(m_pSize->CellSize, m_pSize->HeightScale, ui, uj).z;
          code = z >= kRockNormalZ ? tcGROUND_NONE : tcGROUND_ROCK;
        }
        m_class.At(ui, uj) = code;
      }
  }
  RecomputeForestFloor(minX, minY, maxX, maxY);
  m_bDirty = 1;
}

void tcSoilMap::RecomputeForestFloor(i32 minX, i32 minY, i32 maxX, i32 maxY) {
  // The dirty flag is left alone, since the soil image does not show the forest floor.
  if (!Clip(minX, minY, maxX, maxY) || !m_forest.SameSize(m_class.GetWidth(), m_class.GetHeight())) return;
  const f32 c = m_pSize->CellSize;
  for (i32 j = minY; j <= maxY; ++j)
    for (i32 i = minX; i <= maxX; ++i) {
      const bool covered =
          g_forestQuery && g_forestQuery(static_cast<f32>(i) * c, static_cast<f32>(j) * c, kForestFloorRadius);
      m_forest.At(static_cast<u32>(i), static_cast<u32>(j)) = covered ? 1 : 0;
    }
}

void tcSoilMap::RecomputeForestFloor() {
  RecomputeForestFloor(0, 0, static_cast<i32>(m_class.GetWidth()) - 1, static_cast<i32>(m_class.GetHeight()) - 1);
}

bool tcSoilMap::IsGroundKind(f32 x, f32 y, u8 kind, bool soilOnly) const {
  const u32 w = m_soil.GetWidth();
  const u32 h = m_soil.GetHeight();
  // Below two samples the size - 2 used for clamping would wrap round in unsigned arithmetic.
  if (w < 2 || h < 2) return false;
  const f32 c = m_pSize->CellSize;
  // The nearest sample: the cell's column clamped to W - 2, one further when
  // the point lies in the cell's second half.
  const auto nearest = [c](f32 v, u32 size) {
    // Written as a negation so that NaN goes to 0 along with negative values.
    if (!(v > 0.f)) v = 0.f;
    const f32 cell = std::min(std::floor(v / c), static_cast<f32>(size - 2));
    u32 index = static_cast<u32>(cell);
    // With 800-unit cells, 1300 lies in cell 1 with 500 left over, at least 400, so sample 2 is
    // nearest. A point far beyond the map ends on the last sample.
    if (v - static_cast<f32>(index) * c >= c * 0.5f) ++index;
    return index;
  };
  const u32 i = nearest(x, w);
  const u32 j = nearest(y, h);
  const u8 cls = m_class.At(i, j);
  // soilOnly looks at the paint beneath rock and river.
  const u8 code = IsRockOrRiver(cls) && !soilOnly ? cls : m_soil.At(i, j);
  return code == kind;
}

u8 tcSoilMap::GetGroundKind(u32 i, u32 j) const {
  const u8 cls = m_class.At(i, j);
  return IsRockOrRiver(cls) ? cls : m_soil.At(i, j);
}

u8 tcSoilMap::GetDrawKind(u32 i, u32 j) const {
  // Here any class other than 0 wins, while GetGroundKind lets just rock and river cover the soil.
  if (const u8 cls = m_class.At(i, j)) return cls;
  if (m_forest.At(i, j)) return tcGROUND_HUMUS;
  return m_soil.At(i, j);
}

bool tcSoilMap::IsGroundAllowed(u32 i, u32 j, const std::vector<i32>& excluded) const {
  const u8 cls = m_class.At(i, j);
  // The forest floor plays no part here, and an empty exclusion list allows every sample.
  const i32 code = cls ? cls : m_soil.At(i, j);
  return std::find(excluded.begin(), excluded.end(), code) == excluded.end();
}

void tcSoilMap::BuildSoilImage() {
  const u32 w = m_class.GetWidth();
  const u32 h = m_class.GetHeight();
  m_image.assign(static_cast<std::size_t>(w) * h, 0);
  for (u32 j = 0; j < h; ++j)
    for (u32 i = 0; i < w; ++i) {
      const u8 cls = m_class.At(i, j);
      const u8 code = cls ? cls : m_soil.At(i, j);
      u32 colour = 0;
      // Other codes, rock and river among them, stay 0, which is fully transparent.
      if (code >= tcGROUND_DRY && code <= tcGROUND_RICH) colour = m_colours[code - 1];
      m_image[static_cast<std::size_t>(j) * w + i] = colour;
    }
  // Blurred in place, row by row: pixels already blurred feed later ones.
  const auto at = [&](i64 i, i64 j) {
    // Beyond the border the edge pixel is repeated, so nine weights are summed everywhere and the
    // divisor holds.
    i = std::clamp<i64>(i, 0, static_cast<i64>(w) - 1);
    j = std::clamp<i64>(j, 0, static_cast<i64>(h) - 1);
    return m_image[static_cast<std::size_t>(j) * w + static_cast<std::size_t>(i)];
  };
  for (u32 j = 0; j < h; ++j)
    for (u32 i = 0; i < w; ++i) {
      u32 result = 0;
      // Each byte of the colour, alpha included, is blurred by itself: a lone 240 among zeros
      // becomes 240 / 6 = 40.
      for (u32 shift = 0; shift < 32; shift += 8) {
        f32 sum = 0.f;
        for (i32 dj = -1; dj <= 1; ++dj)
          for (i32 di = -1; di <= 1; ++di) {
            const u32 byte = (at(static_cast<i64>(i) + di, static_cast<i64>(j) + dj) >> shift) & 0xFF;
            sum += kBlur[dj + 1][di + 1] * static_cast<f32>(byte);
          }
        result |= (static_cast<u32>(sum / kBlurSum) & 0xFF) << shift;
      }
      m_image[static_cast<std::size_t>(j) * w + i] = result;
    }
  m_bDirty = 0;
}

bool tcSoilMap::Serialize(krStreamIO* stream) {
  if (!stream) return false;
  if (stream->GetSerializeMode() == krSERIALIZE_LOAD) return Read(stream);
  u32 version = kBlockVersion;
  u32 w = m_class.GetWidth();
  u32 h = m_class.GetHeight();
  // The header stores a single width and height for all four grids, so the others are brought to
  // the class grid's size before writing.
  m_soil.Fit(w, h, tcGROUND_POOR);
  m_variant.Fit(w, h, 0);
  m_forest.Fit(w, h, 0);
  bool ok = stream->Serialize(&version, 4, 1) == 1;
  ok = ok && stream->Serialize(&w, 4, 1) == 1 && stream->Serialize(&h, 4, 1) == 1;
  ok = ok && tcSerializeBytes(stream, m_class.Data(), m_class.Count());
  ok = ok && tcSerializeBytes(stream, m_soil.Data(), m_soil.Count());
  ok = ok && tcSerializeBytes(stream, m_variant.Data(), m_variant.Count());
  ok = ok && tcSerializeBytes(stream, m_forest.Data(), m_forest.Count());
  return ok;
}

bool tcSoilMap::Read(krStreamIO* stream) {
  u32 version = 0;
  u32 w = 0;
  u32 h = 0;
  if (stream->Serialize(&version, 4, 1) != 1 || stream->Serialize(&w, 4, 1) != 1 || stream->Serialize(&h, 4, 1) != 1) {
    KR_LOG(wdLOG_EDITOR_WARNING, "[tcTerrainModule] soil block: truncated header");
    return false;
  }
  // The controller's size record must therefore be loaded before this block.
  if (w != m_pSize->Width || h != m_pSize->Height) {
    KR_LOG(wdLOG_EDITOR_WARNING, "[tcTerrainModule] soil block: %u x %u samples, the terrain is %u x %u", w, h,
           m_pSize->Width, m_pSize->Height);
    return false;
  }
  // Version 1 blocks have no forest grid. At 64 x 64, four grids need 16384 bytes.
  const u64 grids = version >= 2 ? 4 : 3;
  if (!krStreamHolds(stream, static_cast<u64>(w) * h * grids)) {
    KR_LOG(wdLOG_EDITOR_WARNING, "[tcTerrainModule] soil block: %u x %u samples do not fit in the entry", w, h);
    return false;
  }
  // Grids that have the size keep their content until overwritten (the
  // forest floor of an old block among them).
  tcGrid<u8> cls, soil, variant, forest;
  cls.Assign(w, h, 0);
  soil.Assign(w, h, 0);
  variant.Assign(w, h, 0);
  if (m_forest.SameSize(w, h)) {
    forest = std::move(m_forest);
  } else {
    forest.Assign(w, h, 0);
  }
  bool ok = tcSerializeBytes(stream, cls.Data(), cls.Count()) && tcSerializeBytes(stream, soil.Data(), soil.Count()) &&
            tcSerializeBytes(stream, variant.Data(), variant.Count());
  if (ok && version >= 2) ok = tcSerializeBytes(stream, forest.Data(), forest.Count());
  // Put back before the result is tested, because a forest grid of the right size was moved out
  // above and a failed read must not lose it.
  m_forest = std::move(forest);
  if (!ok) return false;
  // Older variants still had to be read, as the forest grid follows them in the stream, but their
  // values are discarded.
  if (version <= 2) variant.Fill(0);
  m_class = std::move(cls);
  m_soil = std::move(soil);
  m_variant = std::move(variant);
  m_bDirty = 1;
  return true;
}
