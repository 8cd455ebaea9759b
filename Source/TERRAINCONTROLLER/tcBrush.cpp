/*
 * Implements the editor's brushes, which change heights, soils, texture variants, passage codes
 * and trees under a square or round footprint. Init reads a brush's settings from its INI section.
 * UpdateFootprint then works out size, axes and the range of grid samples, and Apply uses that
 * result, so it has to come first in each frame. Grid brushes go through ForEachSample, which
 * hands them footprint coordinates u and v; tree brushes work from the module's position instead.
 * Terrain, frame time and position are reached through the brush module, and trees through its
 * forest services.
 */
#include "TERRAINCONTROLLER/tcBrush.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Core/krINI.h"
#include "Core/krLogChannelManager.h"
#include "FrameworkBase/cVirtualTable.h"
#include "FrameworkBase/wdLogChannels.h"
#include "Graph2D/kgImageClass.h"
#include "TERRAINCONTROLLER/tcBrushModule.h"
#include "TERRAINCONTROLLER/tcSoilMap.h"
#include "TERRAINCONTROLLER/tcTerrainController.h"
#include "TERRAINCONTROLLER/tcTerrainModule.h"
#include "Win32/plCrt.h"

namespace {

// Indexed by brush type, and also the INI section names. The order matters: ProfileOf and the soil
// and passage brushes calculate with these positions, so a new entry in the middle shifts them
// all.
constexpr const char* kBrushNames[tcBRUSH_COUNT] = {"BRUSH_HEIGHT_HILL1",
                                                    "BRUSH_HEIGHT_HILL2",
                                                    "BRUSH_HEIGHT_HILL3",
                                                    "BRUSH_HEIGHT_HILL4",
                                                    "BRUSH_HEIGHT_HILL5",
                                                    "BRUSH_HEIGHT_HILL6",
                                                    "BRUSH_HEIGHT_HILL7",
                                                    "BRUSH_HEIGHT_VALLEY1",
                                                    "BRUSH_HEIGHT_VALLEY2",
                                                    "BRUSH_HEIGHT_VALLEY3",
                                                    "BRUSH_HEIGHT_VALLEY4",
                                                    "BRUSH_HEIGHT_LEVEL1",
                                                    "BRUSH_HEIGHT_LEVEL2",
                                                    "BRUSH_HEIGHT_LEVEL3",
                                                    "BRUSH_HEIGHT_LEVEL4",
                                                    "BRUSH_HEIGHT_LEVEL5",
                                                    "BRUSH_HEIGHT_LEVEL6",
                                                    "BRUSH_HEIGHT_SWAMP",
                                                    "BRUSH_HEIGHT_MOUNTAINS",
                                                    "BRUSH_HEIGHT_HILLS",
                                                    "BRUSH_HEIGHT_MEADOWS",
                                                    "BRUSH_SOIL_TYPE_DRY",
                                                    "BRUSH_SOIL_TYPE_POOR",
                                                    "BRUSH_SOIL_TYPE_RICH",
                                                    "BRUSH_SOIL_TYPE_ROCK",
                                                    "BRUSH_SOIL_TYPE_RIVER",
                                                    "BRUSH_SOIL_TYPE_SWAMP",
                                                    "BRUSH_FOREST1",
                                                    "BRUSH_FOREST2",
                                                    "BRUSH_FOREST3",
                                                    "BRUSH_FOREST4",
                                                    "BRUSH_FOREST5",
                                                    "BRUSH_FOREST6",
                                                    "BRUSH_FOREST7",
                                                    "BRUSH_FOREST8",
                                                    "BRUSH_FOREST9",
                                                    "BRUSH_FOREST10",
                                                    "BRUSH_VEGETATION1",
                                                    "BRUSH_VEGETATION2",
                                                    "BRUSH_VEGETATION3",
                                                    "BRUSH_VEGETATION4",
                                                    "BRUSH_ROCK1",
                                                    "BRUSH_ROCK2",
                                                    "BRUSH_ROCK3",
                                                    "BRUSH_ROCK4",
                                                    "BRUSH_ROCK5",
                                                    "BRUSH_ROCK6",
                                                    "BRUSH_ROCK7",
                                                    "BRUSH_ROCK8",
                                                    "BRUSH_ROCK9",
                                                    "BRUSH_ROCK10",
                                                    "BRUSH_TOOL1",
                                                    "BRUSH_TOOL2",
                                                    "BRUSH_TOOL3",
                                                    "BRUSH_TOOL4",
                                                    "BRUSH_TEXTURE",
                                                    "BRUSH_CLEARFOREST",
                                                    "BRUSH_PASSAGE_NO",
                                                    "BRUSH_PASSAGE_YES"};

constexpr f32 kFullTurn = 6.28318530717959f;

// rand() / 32768: a fraction in [0, 1) of the C runtime's sequence.
f32 RandomShare() { return static_cast<f32>(plCrt::Rand()) / (plCrt::RAND_MAX_WIN + 1.f); }

// Raw height units for a rate of 1, that is, one second at speed 1. Each profile multiplies them
// by its own shape: the centre of Dome rises by 0.25 * 20000 = 5000 and that of Cone by 0.5 *
// 20000 = 10000.
constexpr f32 kRaiseStep = 20000.f;
constexpr f32 kLevelStep = 3000.f;
constexpr f32 kNoiseStep = 2000.f;
constexpr f32 kPi = 3.14159265358979f;

// Null when the module, its terrain or the ground is absent; callers test the result.
tcTerrainModule* Ground(const tcBrushModule* module) {
  tcTerrainController* terrain = module ? module->GetTerrain() : nullptr;
  return terrain ? terrain->GetTerrainModule() : nullptr;
}

const tcTerrainSize* SizeOf(const tcBrushModule* module) {
  return module && module->GetTerrain() ? &module->GetTerrain()->GetSize() : nullptr;
}

// Squared distance from the footprint's centre at (0.5, 0.5). The inscribed circle has radius 0.5,
// hence the limit of 0.25 in the profiles.
f32 DistanceSquared(const tcProfileArgs& a) { return (a.u - 0.5f) * (a.u - 0.5f) + (a.v - 0.5f) * (a.v - 0.5f); }
// 1 at the centre, about 0.08 at the rim.
f32 Falloff(f32 d2) { return 2.f * std::cos(std::pow(4.f * d2, 4.f)) - 1.f; }

// A height moved by a step, kept within 0 .. 65535.
u16 Moved(f32 h, f32 step) { return static_cast<u16>(std::clamp(h + std::trunc(step), 0.f, 65535.f)); }

// A parabolic bump. With a rate of 0.02 the centre rises by 0.25 * 0.02 * 20000 = 100 and the rim
// by nothing, so no step forms at the edge.
u16 Dome(const tcProfileArgs& a, const tcBrush&) {
  const f32 d2 = DistanceSquared(a);
  return d2 > 0.25f ? a.h : Moved(a.h, (0.25f - d2) * a.rate * kRaiseStep);
}

u16 Cone(const tcProfileArgs& a, const tcBrush&) {
  const f32 d = std::sqrt(DistanceSquared(a));
  return d > 0.5f ? a.h : Moved(a.h, (0.5f - d) * a.rate * kRaiseStep);
}

// q is the square root of the distance, which makes a sharp peak with hollow flanks. The limit
// 0.71 is close to the root of 0.5, so the rim is nearly that of Cone.
u16 SteepCone(const tcProfileArgs& a, const tcBrush&) {
  const f32 q = std::sqrt(std::sqrt(DistanceSquared(a)));
  return q > 0.71f ? a.h : Moved(a.h, (0.71f - q) * a.rate * kRaiseStep);
}

// Dome turned downwards; the clamp in Moved stops the digging at raw height 0.
u16 Valley(const tcProfileArgs& a, const tcBrush&) {
  const f32 d2 = DistanceSquared(a);
  return d2 > 0.25f ? a.h : Moved(a.h, -std::trunc((0.25f - d2) * a.rate * kRaiseStep));
}

u16 Level(const tcProfileArgs& a, const tcBrush& brush) {
  const f32 d2 = DistanceSquared(a);
  const tcTerrainSize* size = SizeOf(brush.GetModule());
  if (d2 > 0.25f || !size) return a.h;
  // The module's target is a world height; dividing by HeightScale turns it into the raw units of
  // the map.
  const f32 target = std::clamp(std::trunc(brush.GetModule()->GetLevelTarget() / size->HeightScale), 0.f, 65535.f);
  const f32 step = std::trunc(Falloff(d2) * a.rate * kLevelStep);
  const f32 h = a.h;
  // A step that would pass the target lands on it, so the ground does not swing about the level.
  // At 1000 with a target of 1010 and a step of 30, the result is 1010.
  if (h > target) return static_cast<u16>(h - step >= target ? std::min(h - step, 65535.f) : target);
  return static_cast<u16>(h + step <= target ? std::max(h + step, 0.f) : target);
}

// Pulls a sample towards the mean of its eight neighbours: at the centre, height 100, mean 180 and
// rate 0.1 give 108. Apply writes into the same map it reads, so neighbours visited earlier in the
// sweep already count with their new height.
u16 Smooth(const tcProfileArgs& a, const tcBrush& brush) {
  const f32 d2 = DistanceSquared(a);
  const tcTerrainModule* ground = Ground(brush.GetModule());
  const tcTerrainSize* size = SizeOf(brush.GetModule());
  if (d2 > 0.25f || !ground || !size) return a.h;
  const tcHeightMap& map = *ground->GetHeightMap();
  const i32 w = static_cast<i32>(size->Width), hgt = static_cast<i32>(size->Height);
  i64 sum = 0;
  for (i32 dj = -1; dj <= 1; ++dj)
    for (i32 di = -1; di <= 1; ++di) {
      if (!di && !dj) continue;
      const i32 x = a.i + di, y = a.j + dj;
      // A neighbour outside the map counts as the sample's own height, so the edge is not drawn
      // towards zero.
      sum += x < 0 || y < 0 || x >= w || y >= hgt ? a.h : map.GetRaw(static_cast<u32>(x), static_cast<u32>(y));
    }
  const f32 mean = static_cast<f32>(sum / 8);
  return Moved(a.h, a.rate * (1.f - 4.f * d2) * (mean - a.h));
}

u16 Noise(const tcProfileArgs& a, const tcBrush& brush) {
  const f32 d2 = DistanceSquared(a);
  const tcTerrainSize* size = SizeOf(brush.GetModule());
  if (d2 > 0.25f || !size) return a.h;
  // The generator of the run-time library, seeded per anti-diagonal, but a
  // copy of it: the shared one feeds decals, sounds and events.
  u32 state = static_cast<u32>(static_cast<i32>((a.x + a.y) / size->CellSize));
  // The seed is the sum of the grid indices, so a sample gets the same value in every frame and
  // holding the brush deepens one pattern instead of averaging out. A sum of 0 gives r = 38 and a
  // factor of about -0.998, nearly the full step down.
  state = state * 214013u + 2531011u;
  const f32 r = static_cast<f32>((state >> 16) & 0x7FFF);
  return Moved(a.h, (r / 32767.f - 0.5f) * 2.f * Falloff(d2) * a.rate * kNoiseStep);
}

}  // namespace

const char* tcBrushTypeName(u32 type) { return type < tcBRUSH_COUNT ? kBrushNames[type] : nullptr; }

// ---------------------------------------------------------------------------

void tcBrush::Init(u32 type, krINI& ini) {
  m_type = type;
  const char* section = tcBrushTypeName(type);
  m_name = ini.GetString(section, "Name", "") ? ini.GetCurrentValue() : krString("");
  m_axisAligned = ini.GetBool(section, "AxisAligned", true) ? 1 : 0;
  // A section without BrushSize takes the module's default, or 0 when there is no module.
  m_baseSize = ini.GetFloat(section, "BrushSize", m_pModule ? m_pModule->GetDefaultSize() : 0.f);
}

// Computes the footprint centred on p. For size 400 at (1000, 1000), axis aligned, U is (400, 0),
// V is (0, -400) and the origin (800, 1200), the corner with the lowest x and the highest y.
void tcBrush::UpdateFootprint(const kmPnt2<f32>& p, const kmPnt2<f32>& q, f32 sizeOverride) {
  const tcTerrainSize* terrain = SizeOf(m_pModule);
  const f32 c = terrain ? terrain->CellSize : 1.f;
  if (m_pModule && m_pModule->IsPainting()) {
    // The phase runs from 0 to 1 in one second of painting and starts over. The sine below makes
    // the brush pulse by one cell either way; when not painting, the phase is 0 and the size is
    // steady.
    m_phase += m_pModule->GetFrameTime() * 0.001f;
    if (m_phase > 1.f) m_phase = 0.f;
  } else {
    m_phase = 0.f;
  }
  // A non-zero override is used as it is, without scale or pulse. tcToolBrush relies on this to
  // give its parts its own size.
  m_size = sizeOverride != 0.f ? sizeOverride : c * std::sin(2.f * kPi * m_phase) + m_sizeScale * m_baseSize;
  if (m_axisAligned) {
    m_axisU = kmPnt2<f32>(m_size, 0.f);
    m_axisV = kmPnt2<f32>(0.f, -m_size);
  } else {
    kmPnt2<f32> d(p.x - q.x, p.y - q.y);
    const f32 length = std::sqrt(d.x * d.x + d.y * d.y);
    // U follows the movement from q to p. Without movement both axes are zero, so u and v come out
    // as 0 everywhere; that is outside the brush's circle, and the height profiles change nothing.
    d = length > 0.f ? kmPnt2<f32>(d.x / length, d.y / length) : kmPnt2<f32>(0.f, 0.f);
    m_axisU = kmPnt2<f32>(d.x * m_size, d.y * m_size);
    m_axisV = kmPnt2<f32>(d.y * m_size, -d.x * m_size);
  }
  m_origin = kmPnt2<f32>(p.x - m_axisU.x / 2.f - m_axisV.x / 2.f, p.y - m_axisU.y / 2.f - m_axisV.y / 2.f);
  // Starting with the limits reversed lets the first corner set both of them.
  m_cellMin[0] = m_cellMin[1] = 1000000;
  m_cellMax[0] = m_cellMax[1] = -1000000;
  const kmPnt2<f32> corners[4] = {m_origin,
                                  {m_origin.x + m_axisU.x, m_origin.y + m_axisU.y},
                                  {m_origin.x + m_axisU.x + m_axisV.x, m_origin.y + m_axisU.y + m_axisV.y},
                                  {m_origin.x + m_axisV.x, m_origin.y + m_axisV.y}};
  // Cell indices stay far inside 32 bits whatever the position.
  auto cell = [c](f32 v) { return static_cast<i32>(std::clamp(v / c, -1.0e6f, 1.0e6f)); };
  for (const kmPnt2<f32>& corner : corners) {
    const f32 xy[2] = {corner.x, corner.y};
    for (u32 a = 0; a < 2; ++a) {
      if (c * static_cast<f32>(m_cellMin[a]) > xy[a]) m_cellMin[a] = cell(xy[a]);
      // One past the truncated cell, so the inclusive range covers the whole footprint: corners at
      // 850 and 1250 with cells of 100 give 8 to 13. Samples that fall outside are dropped later
      // by their u and v.
      if (c * static_cast<f32>(m_cellMax[a]) < xy[a]) m_cellMax[a] = cell(xy[a]) + 1;
    }
  }
  // Cuts the range to the grid, which keeps the later unsigned indices valid. A footprint wholly
  // off the map ends with its minimum above its maximum, and ForEachSample then visits nothing.
  m_cellMin[0] = std::max(m_cellMin[0], 0);
  m_cellMin[1] = std::max(m_cellMin[1], 0);
  if (terrain) {
    m_cellMax[0] = std::min(m_cellMax[0], static_cast<i32>(terrain->Width) - 1);
    m_cellMax[1] = std::min(m_cellMax[1], static_cast<i32>(terrain->Height) - 1);
  }
}

// Projects a point on the two axes. Both have the length m_size, so dividing by its square gives
// 0..1 across the footprint and 0.5 at the centre. A size of zero gives -1, a point outside,
// instead of a division by zero.
void tcBrush::FootprintUV(f32 x, f32 y, f32& u, f32& v) const {
  const f32 s2 = m_size * m_size;
  if (s2 == 0.f) {
    u = v = -1.f;
    return;
  }
  u = ((x - m_origin.x) * m_axisU.x + (y - m_origin.y) * m_axisU.y) / s2;
  v = ((x - m_origin.x) * m_axisV.x + (y - m_origin.y) * m_axisV.y) / s2;
}

template <class F>
void tcBrush::ForEachSample(F&& f) const {
  // Calls f for every sample of the cell range, including those outside the footprint, so each
  // caller has to test u and v itself.
  const tcTerrainSize* size = SizeOf(m_pModule);
  if (!size) return;
  const f32 c = size->CellSize;
  for (i32 i = m_cellMin[0]; i <= m_cellMax[0]; ++i)
    for (i32 j = m_cellMin[1]; j <= m_cellMax[1]; ++j) {
      const f32 x = static_cast<f32>(i) * c, y = static_cast<f32>(j) * c;
      f32 u, v;
      FootprintUV(x, y, u, v);
      f(static_cast<u32>(i), static_cast<u32>(j), x, y, u, v);
    }
}

// ---------------------------------------------------------------------------

tcHeightProfile tcHeightBrush::ProfileOf(u32 type) {
  // The numbers are positions in kBrushNames. Names and shapes differ in places: 13 and 14 are
  // called LEVEL3 and LEVEL4 but smooth, and 15 and 16 make noise. Types not listed raise a dome.
  switch (type) {
    case 1:
      return &Cone;
    case 2:
      return &SteepCone;
    case 7:
    case 8:
    case 9:
    case 10:
      return &Valley;
    case 11:
    case 12:
      return &Level;
    case 13:
    case 14:
      return &Smooth;
    case 15:
    case 16:
      return &Noise;
    default:
      return &Dome;
  }
}

void tcHeightBrush::Init(u32 type, krINI& ini) {
  tcBrush::Init(type, ini);
  const char* section = tcBrushTypeName(type);
  m_speed = ini.GetFloat(section, "Speed", 1.f);
  m_imageAbsolute = ini.GetBool(section, "ImageAbsolute", false) ? 1 : 0;
  // Offset and scale must be read before LoadImage, which works them into the stored values.
  m_imageZOffset = ini.GetInt(section, "ImageZDecal", 0);
  m_imageZScale = ini.GetInt(section, "ImageZScale", 1);
  m_imageAbsoluteSize = ini.GetFloat(section, "ImageAbsoluteSize", 10000.f);
  m_profile = ProfileOf(type);
  m_image.reset();
  if (ini.GetString(section, "UseImage", "") && !ini.GetCurrentValue().IsEmpty()) {
    const krString name = ini.GetCurrentValue();
    const krString* path = g_pVirtualTable ? g_pVirtualTable->Lookup(name.GetText()) : nullptr;
    // If the name is not found or the image cannot be loaded, m_image stays empty and Apply uses
    // the profile chosen above.
    if (path) LoadImage(path->GetText());
  }
}

// Converts the first byte of each pixel into a stamp value, offset + byte * scale: with offset
// -1000 and scale 10, a byte of 200 becomes 1000. The old image is dropped first, so a failure
// leaves none.
bool tcHeightBrush::LoadImage(const char* path) {
  m_image.reset();
  kgImageClass image;
  if (!image.Load(path)) {
    KR_LOG(wdLOG_EDITOR_WARNING, "[tcBrushModule] brush image <%s> cannot be read", path);
    return false;
  }
  const i32 w = image.GetWidth(), h = image.GetHeight();
  if (w <= 0 || h <= 0 || static_cast<u32>(w) > kMaxImageSide || static_cast<u32>(h) > kMaxImageSide) {
    KR_LOG(wdLOG_EDITOR_WARNING, "[tcBrushModule] brush image <%s> of %d x %d refused", path, w, h);
    return false;
  }
  // Derived from the row length: 300 bytes for 100 pixels make 3. The integer division absorbs
  // padding smaller than the width, and the minimum of 1 keeps the step from being zero.
  const u32 bytesPerPixel = std::max(1u, image.GetRowBytes() / static_cast<u32>(w));
  auto stamp = std::make_unique<tcBrushImage>();
  stamp->width = static_cast<u32>(w);
  stamp->height = static_cast<u32>(h);
  stamp->values.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
  for (u32 row = 0; row < stamp->height; ++row) {
    const u8* pixels = image.GetRow(row);
    for (u32 col = 0; col < stamp->width; ++col)
      stamp->values[static_cast<std::size_t>(row) * stamp->width + col] =
          static_cast<u16>(m_imageZOffset + static_cast<i32>(pixels[col * bytesPerPixel]) * m_imageZScale);
  }
  m_image = std::move(stamp);
  return true;
}

void tcHeightBrush::Apply() {
  tcTerrainModule* ground = Ground(m_pModule);
  if (!ground || !ground->GetHeightMap()) return;
  tcHeightMap& map = *ground->GetHeightMap();
  // Scaling by the frame time makes the effect independent of the frame rate: 16 ms at speed 2 is
  // a rate of 0.032.
  const f32 rate = m_pModule->GetFrameTime() * 0.001f * m_speed;
  ForEachSample([&](u32 i, u32 j, f32 x, f32 y, f32 u, f32 v) {
    if (!InSquare(u, v)) return;
    const tcProfileArgs a{x, y, u, v, rate, map.GetRaw(i, j), static_cast<i32>(i), static_cast<i32>(j)};
    u16 h = a.h;
    if (m_image) {
      const f32 d2 = DistanceSquared(a);
      const f32 d = std::sqrt(d2);
      const tcBrushImage& img = *m_image;
      if (!m_imageAbsolute && d2 <= 0.25f) {
        // A relative image is stretched over the footprint and added to the ground. Reading the
        // value back as signed restores negative ones: -128 was stored as 65408 and returns as
        // -128, so an image can also dig.
        const i16 s = static_cast<i16>(img.At(static_cast<u32>(u * static_cast<f32>(img.width - 1)),
                                              static_cast<u32>(v * static_cast<f32>(img.height - 1))));
        h = Moved(a.h, Falloff(d2) * static_cast<f32>(s) * rate);
      } else if (m_imageAbsolute && d <= 0.5f && m_imageAbsoluteSize > 0.f) {
        const f32 size = m_imageAbsoluteSize;
        // An absolute image is tiled over the world, whatever the brush's position, so separate
        // strokes join into one relief. With a size of 10000, x = 12500 gives 0.25, which is
        // column 16 of an image 65 wide.
        const f32 fy = std::fmod(std::max(y, 0.f), size) / size, fx = std::fmod(std::max(x, 0.f), size) / size;
        const u16 s = img.At(static_cast<u32>(fx * static_cast<f32>(img.width - 1)),
                             static_cast<u32>(fy * static_cast<f32>(img.height - 1)));
        // Closes part of the gap to the image's height, most at the centre and none at the rim, so
        // the ground settles on the image instead of growing without end.
        h = Moved(a.h, (static_cast<f32>(s) - a.h) * (1.f - 2.f * d) * rate);
      }
    } else if (m_profile) {
      h = m_profile(a, *this);
    }
    map.SetRaw(i, j, h);
  });
  map.Stamp();
}

// ---------------------------------------------------------------------------

void tcSoilBrush::Init(u32 type, krINI& ini) {
  tcBrush::Init(type, ini);
  // Types 21 to 26 of the name table become the soil codes 1 to 6.
  m_code = static_cast<i32>(type) - 20;
}

void tcSoilBrush::Apply() {
  tcTerrainModule* ground = Ground(m_pModule);
  tcSoilMap* soils = ground ? ground->GetSoilMap() : nullptr;
  // The sweep indexes the layers with terrain samples, so a class layer of another size must not
  // be touched.
  if (!soils ||
      !soils->Classes().SameSize(m_pModule->GetTerrain()->GetSize().Width, m_pModule->GetTerrain()->GetSize().Height))
    return;
  const bool rockOrRiver = tcSoilMap::IsRockOrRiver(static_cast<u8>(m_code));
  const u8 code = static_cast<u8>(m_code);
  ForEachSample([&](u32 i, u32 j, f32, f32, f32 u, f32 v) {
    if (!InDisc(u, v)) return;
    u8& cls = soils->Classes().At(i, j);
    u8& soil = soils->Soils().At(i, j);
    // A non-zero class hides the soil beneath it, so it is the code the sample shows. A plain soil
    // painted there is stored underneath and the class remains.
    const u8 old = cls ? cls : soil;
    (rockOrRiver ? cls : soil) = code;
    if (old != code && (rockOrRiver || cls != 0)) soils->Variants().At(i, j) = 0;
  });
  soils->SetDirty();
}

// ---------------------------------------------------------------------------

void tcTreeBrush::Init(u32 type, krINI& ini) {
  tcBrush::Init(type, ini);
  m_speed = ini.GetFloat(tcBrushTypeName(type), "Speed", 1.f);
}

// Reads Tree0, Tree1 and so on up to the first missing key, so a gap ends the list: with Tree0,
// Tree1 and Tree3, only two are read. Names without a prototype are skipped, which keeps null out
// of the list. Init has to run first, since m_type names the section.
void tcTreeBrush::LoadTreeList(krINI& ini) {
  m_prototypes.clear();
  m_current = 0;
  const tcForestServices& services = tcBrushModule::GetForestServices();
  const char* section = tcBrushTypeName(m_type);
  if (!section || !services.findPrototype) return;
  // Room for "Tree", ten digits and the terminator, the longest key a 32-bit number can give.
  char key[16];
  for (u32 k = 0;; ++k) {
    std::snprintf(key, sizeof(key), "Tree%u", k);
    if (!ini.GetString(section, key, nullptr)) break;
    if (const void* prototype = services.findPrototype(ini.GetCurrentValue().GetText()))
      m_prototypes.push_back(prototype);
  }
}

bool tcTreeBrush::ClampToMap(f32& x, f32& y) const {
  const tcTerrainController* terrain = m_pModule ? m_pModule->GetTerrain() : nullptr;
  if (!terrain) return false;
  const tcTerrainSize& size = terrain->GetSize();
  // An empty grid is refused, because Width - 1 would wrap round to a huge number.
  if (size.Width == 0 || size.Height == 0) return false;
  x = std::clamp(x, 0.f, static_cast<f32>(size.Width - 1) * size.CellSize);
  y = std::clamp(y, 0.f, static_cast<f32>(size.Height - 1) * size.CellSize);
  return true;
}

// A kind that stands on the ground is never planted where the water covers
// it; a floating kind goes on the water line anywhere.
bool tcTreeBrush::UnderWater(const void* prototype, f32 x, f32 y) const {
  const tcForestServices& services = tcBrushModule::GetForestServices();
  if (services.floats && services.floats(prototype)) return false;
  const tcTerrainController* terrain = m_pModule->GetTerrain();
  return terrain->GetHeight(x, y) < terrain->GetWaterLevel();
}

// Plants with a random heading, on the water level for a floating kind and on the ground for
// others. Both callers have already checked that services.plant is set.
bool tcTreeBrush::PlantAt(const void* prototype, f32 x, f32 y) const {
  const tcForestServices& services = tcBrushModule::GetForestServices();
  const tcTerrainController* terrain = m_pModule->GetTerrain();
  const bool floats = services.floats && services.floats(prototype);
  const f32 z = floats ? terrain->GetWaterLevel() : terrain->GetHeight(x, y);
  const f32 angle = RandomShare() * kFullTurn;
  return services.plant(prototype, x, y, z, angle);
}

void tcTreeBrush::Apply() {
  // The count lives in the module, so fractions of a tree add up over the frames. At speed 6,
  // frames of 100 ms add 0.6 each: the first plants nothing, the second reaches 1.2 and asks for
  // one tree, and the remaining 0.2 is dropped.
  f32& gathered = m_pModule->TreeAccumulator();
  gathered += m_pModule->GetFrameTime() * 0.001f * m_speed;
  if (gathered <= 1.f) return;
  const u32 wanted = static_cast<u32>(gathered);
  gathered = 0.f;
  const tcForestServices& services = tcBrushModule::GetForestServices();
  const tcTerrainModule* ground = Ground(m_pModule);
  const tcSoilMap* soils = ground ? ground->GetSoilMap() : nullptr;
  if (m_prototypes.empty() || !services.plant || !soils) return;
  const f32 c = m_pModule->GetTerrain()->GetSize().CellSize;
  const kmPnt2<f32>& centre = m_pModule->GetPosition();
  u32 planted = 0;
  // The limit on attempts ends the search when the ground under the brush refuses every tree; only
  // a successful planting counts towards the number wanted.
  for (u32 attempt = 0; attempt < kMaxAttempts && planted < wanted; ++attempt) {
    const void* prototype = m_prototypes[static_cast<u32>(plCrt::Rand()) % m_prototypes.size()];
    const f32 r = (services.footprintSize ? services.footprintSize(prototype) : 0.f) * 0.5f;
    const f32 angle = RandomShare() * kFullTurn;
    // Distance is drawn evenly along the radius, not over the area, so trees stand denser towards
    // the centre.
    const f32 distance = RandomShare() * m_size * 0.5f;
    f32 x = centre.x + distance * std::cos(angle), y = centre.y + distance * std::sin(angle);
    if (!ClampToMap(x, y)) return;
    const std::vector<i32>* excluded = services.excludedGrounds ? services.excludedGrounds(prototype) : nullptr;
    if (excluded && !soils->IsGroundAllowed(static_cast<u32>(x / c), static_cast<u32>(y / c), *excluded)) continue;
    if (UnderWater(prototype, x, y)) continue;
    if (services.hasRoomFor && !services.hasRoomFor(x, y, r)) continue;
    if (services.builtOn && services.builtOn(x, y, r)) continue;
    if (PlantAt(prototype, x, y)) ++planted;
  }
}

// Plants the selected kind exactly at the brush's position. Of the tests on the place in Apply,
// only builtOn is made here.
void tcTreeBrush::Click() {
  const void* prototype = GetCurrentPrototype();
  kmPnt2<f32> at = m_pModule->GetPosition();
  const tcForestServices& services = tcBrushModule::GetForestServices();
  if (!prototype || !services.plant || !ClampToMap(at.x, at.y)) return;
  const f32 r = (services.footprintSize ? services.footprintSize(prototype) : 0.f) * 0.5f;
  if (services.builtOn && services.builtOn(at.x, at.y, r)) return;
  PlantAt(prototype, at.x, at.y);
}

void tcTreeBrush::NextPrototype(bool forward) {
  const u32 n = GetPrototypeCount();
  if (n == 0) return;
  // Wraps at both ends: of three kinds, forward from 2 gives 0 and back from 0 gives 2. Zero is
  // handled apart because the index is unsigned.
  m_current = forward ? (m_current + 1) % n : (m_current == 0 ? n - 1 : m_current - 1);
}

// ---------------------------------------------------------------------------

void tcToolBrush::Init(u32 type, krINI& ini) {
  tcBrush::Init(type, ini);
  const char* section = tcBrushTypeName(type);
  // Looks the two partner brushes up by name, so the module must already know them. A partner that
  // is not found is null, and the tool then works with the other alone.
  m_pHeight = ini.GetString(section, "HeightBrush", "") && m_pModule
                  ? m_pModule->FindBrushByName(ini.GetCurrentValue().GetText(), 0)
                  : nullptr;
  m_pSoil = ini.GetString(section, "SoilBrush", "") && m_pModule
                ? m_pModule->FindBrushByName(ini.GetCurrentValue().GetText(), 1)
                : nullptr;
}

void tcToolBrush::UpdateFootprint(const kmPnt2<f32>& position, const kmPnt2<f32>& previous, f32 sizeOverride) {
  // The tool's own size has to be computed first; it is handed to both partners as the override,
  // so that heights and soil change under the same area.
  tcBrush::UpdateFootprint(position, previous, sizeOverride);
  if (m_pHeight) m_pHeight->UpdateFootprint(position, previous, m_size);
  if (m_pSoil) m_pSoil->UpdateFootprint(position, previous, m_size);
}

void tcToolBrush::Apply() {
  if (m_pHeight) m_pHeight->Apply();
  if (m_pSoil) m_pSoil->Apply();
}

void tcToolBrush::SetSizeScale(f32 scale) {
  tcBrush::SetSizeScale(scale);
  if (m_pHeight) m_pHeight->SetSizeScale(scale);
  if (m_pSoil) m_pSoil->SetSizeScale(scale);
}

// ---------------------------------------------------------------------------

void tcTextureBrush::Apply() {
  tcTerrainModule* ground = Ground(m_pModule);
  tcSoilMap* soils = ground ? ground->GetSoilMap() : nullptr;
  if (!soils || soils->Classes().Count() == 0) return;
  ForEachSample([&](u32 i, u32 j, f32, f32, f32 u, f32 v) {
    if (!InDisc(u, v)) return;
    const u8 cls = soils->Classes().At(i, j);
    // Repaints only samples that show the chosen soil or class, so a stroke across a border leaves
    // the neighbouring ground as it was.
    if ((cls ? cls : soils->Soils().At(i, j)) != m_code) return;
    const i32 bit = m_randomBit ? plCrt::Rand() % 2 : m_bit;
    // Variants come in pairs, 2 * pair + bit: pair 3 holds 6 and 7. The random bit is drawn anew
    // for each sample, which mixes the two.
    soils->Variants().At(i, j) = static_cast<u8>(2 * m_pair + bit);
  });
}

// ---------------------------------------------------------------------------

void tcClearForestBrush::Apply() {
  const tcForestServices& services = tcBrushModule::GetForestServices();
  tcTerrainController* terrain = m_pModule ? m_pModule->GetTerrain() : nullptr;
  if (!services.clear || !terrain) return;
  const f32 c = terrain->GetSize().CellSize;
  // Written as a negation so that a cell size that is not a number is refused along with zero; the
  // callback divides by it.
  if (!(c > 0.f)) return;
  const kmPnt2<f32>& centre = m_pModule->GetPosition();
  // The ground under each removed tree loses its forest floor.
  services.clear(centre.x, centre.y, m_size * 0.5f, [terrain, c](f32 x, f32 y) {
    // Rounding down on the low side and up on the high side takes in cells that are only partly
    // covered: a span from 250 to 450 with cells of 100 gives 2 to 5.
    const f32 reach = tcSoilMap::kForestFloorRadius;
    terrain->OnForestChanged(
        static_cast<i32>(std::floor((x - reach) / c)), static_cast<i32>(std::floor((y - reach) / c)),
        static_cast<i32>(std::ceil((x + reach) / c)), static_cast<i32>(std::ceil((y + reach) / c)));
  });
}

// ---------------------------------------------------------------------------

void tcPassageBrush::Init(u32 type, krINI& ini) {
  tcBrush::Init(type, ini);
  // Types 57 and 58 of the name table become the codes 1 and 2.
  m_code = static_cast<i32>(type) - 56;
}

void tcPassageBrush::Apply() {
  tcTerrainModule* ground = Ground(m_pModule);
  tcHeightMap* map = ground ? ground->GetHeightMap() : nullptr;
  if (!map || map->Passage().Count() == 0) return;
  ForEachSample([&](u32 i, u32 j, f32, f32, f32 u, f32 v) {
    if (InDisc(u, v)) map->Passage().At(i, j) = static_cast<u8>(m_code);
  });
  // Called once, after the whole disc has been written, and not for each sample.
  map->ApplyPassage(true);
}
