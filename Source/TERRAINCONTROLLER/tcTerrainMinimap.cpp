// The terrain shader module's minimap textures and overlay image.
#include <algorithm>
#include <cstring>

#include "Graph2D/kgImageClass.h"
#include "Graph3D/LowLevel/kgEngineDx.h"
#include "Graph3D/LowLevel/kgTextureCtrl.h"
#include "Graph3D/LowLevel/kgTextureDx.h"
#include "Math/kmPolygonFunc.h"
#include "TERRAINCONTROLLER/tcHeightMap.h"
#include "TERRAINCONTROLLER/tcSoilMap.h"
#include "TERRAINCONTROLLER/tcTerrainController.h"
#include "TERRAINCONTROLLER/tcTerrainModule.h"
#include "TERRAINCONTROLLER/tcTerrainShaderModule.h"

namespace {

constexpr i32 kMinimapColourType = 10;     // A8R8G8B8
constexpr u32 kMinimapWater = 0xFF788ABE;  // (120, 138, 190)
// The brightness of ground right at the water level, from which MinimapBrightness climbs to 1 at
// kMinimapBright.
constexpr f32 kMinimapDark = 0.4f;
constexpr u32 kMinimapBright = 40000;
// What a world rectangle looks for around itself.
constexpr f32 kMinimapReach = 2400.f;

// Shared by every terrain shader module. While it is null, repainting the entity minimap only
// clears the queued rectangles.
tcMinimapCollector g_minimapCollector = nullptr;

// Scales each colour channel by f, dropping fractions, and forces the alpha to opaque. With f =
// 0.5, 0xFF804020 becomes 0xFF402010. f must stay within 0 to 1, since a channel above 255 would
// spill into its neighbour.
u32 MinimapScaled(u32 colour, f32 f) {
  auto c = [&](u32 shift) { return static_cast<u32>(f * static_cast<f32>((colour >> shift) & 0xFF)) << shift; };
  return 0xFF000000 | c(16) | c(8) | c(0);
}

}  // namespace

f32 tcTerrainShaderModule::MinimapBrightness(u16 h, u16 w) {
  if (h < w) return kMinimapDark;
  if (h > kMinimapBright) return 1.f;
  // A water level at 40000 leaves no range: full brightness.
  if (w >= kMinimapBright) return 1.f;
  // Linear between the water level and 40000 raw: with water at 20000, a height of 30000 gives 0.4
  // + 0.6 * 10000 / 20000 = 0.7. The tests above leave h >= w and w < 40000, so the divisor cannot
  // be 0.
  return kMinimapDark + (1.f - kMinimapDark) * static_cast<f32>(h - w) / static_cast<f32>(kMinimapBright - w);
}

void tcTerrainShaderModule::SetMinimapCollector(tcMinimapCollector collector) { g_minimapCollector = collector; }

tcCellRect tcTerrainShaderModule::WholeMap() const {
  // Half-open: the last column and row are painted too.
  return {0, 0, static_cast<i32>(m_pTerrain->GetSize().Width), static_cast<i32>(m_pTerrain->GetSize().Height)};
}

// Makes the texture when there is none or the map's size has changed, one texel per sample. True
// means the old texture was not kept, not that a new one exists: without a texture controller the
// slot stays null, which is why the fill methods test it again.
bool tcTerrainShaderModule::MakeMinimapTexture(std::shared_ptr<kgTextureDx>& texture) {
  const u32 w = m_pTerrain->GetSize().Width, h = m_pTerrain->GetSize().Height;
  if (texture && (texture->GetSize().width != w || texture->GetSize().height != h)) {
    texture->ReleaseDeviceObjects();
    texture.reset();
  }
  if (texture) return false;
  kgTextureCtrl* textures = g_pEngine ? g_pEngine->GetTextureCtrl() : nullptr;
  if (textures) texture = textures->CreateDynamic(w, h, kMinimapColourType, 1, false);
  return true;
}

// Repaints only when the texture is missing or something has marked it dirty; true tells the
// caller that a repaint was attempted. While no texture can be made, each call tries again.
bool tcTerrainShaderModule::RefreshSoilMinimap() {
  if (m_soilMinimap && !m_soilMinimapDirty) return false;
  MakeMinimapTexture(m_soilMinimap);
  FillSoilMinimap();
  m_soilMinimapDirty = 0;
  return true;
}

void tcTerrainShaderModule::FillSoilMinimap() {
  void* bits = nullptr;
  i32 pitch = 0;
  D3DSURFACE_DESC desc{};
  tcTerrainModule* terrain = m_pTerrain->GetTerrainModule();
  // The lock comes last in the test, so no earlier refusal can leave the texture locked.
  if (!m_soilMinimap || !terrain || !m_soilMinimap->LockLevel(0, &bits, &pitch, &desc)) return;
  const tcHeightMap& heights = *terrain->GetHeightMap();
  const tcSoilMap& soils = *terrain->GetSoilMap();
  const u16 water = m_pTerrain->GetWaterLevelRaw();
  const u32 w = std::min<u32>(m_pTerrain->GetSize().Width, desc.Width);
  const u32 h = std::min<u32>(m_pTerrain->GetSize().Height, desc.Height);
  for (u32 j = 0; j < h; ++j) {
    // The pitch is in bytes and may be larger than the width times 4, so each row is found from it
    // and not by running on from the previous row.
    u32* row = reinterpret_cast<u32*>(static_cast<u8*>(bits) + static_cast<std::ptrdiff_t>(j) * pitch);
    for (u32 i = 0; i < w; ++i) {
      const u16 height = heights.GetRaw(i, j);
      if (height < water) {
        row[i] = kMinimapWater;
        continue;
      }
      // A sample of no known kind (soil 0) has no colour: black.
      const u8 kind = soils.GetDrawKind(i, j);
      // Draw kinds count from 1 and the colours from 0: kind 2 reads entry 1, the colour
      // LoadTextureSet took from MINIMAP_POOR.
      const u32 colour = kind >= 1 && kind <= m_minimapColours.size() ? m_minimapColours[kind - 1] : 0;
      row[i] = MinimapScaled(colour, MinimapBrightness(height, water));
    }
  }
  m_soilMinimap->Unlock();
}

// Replaces the queue instead of adding to it, because the whole map covers whatever was waiting.
void tcTerrainShaderModule::InvalidateEntityMinimap() { m_dirtyRects.assign(1, WholeMap()); }

// Queues the samples around a world rectangle for the next RefreshEntityMinimap; nothing is
// painted here. The upper bound gets one more cell because rectangles are half-open: with cells of
// 100, x from 250 to 430 gives x0 = 2 and x1 = 5, so columns 2 to 4 are repainted.
void tcTerrainShaderModule::InvalidateEntityBounds(f32 minX, f32 minY, f32 maxX, f32 maxY) {
  const f32 c = m_pTerrain->GetSize().CellSize;
  // Written as a negation so that a NaN cell size is turned away along with zero and negative
  // ones, before the divisions below.
  if (!(c > 0.f)) return;
  const f32 w = static_cast<f32>(m_pTerrain->GetSize().Width), h = static_cast<f32>(m_pTerrain->GetSize().Height);
  // Clamped in float first: absurd bounds never overflow the integers.
  auto cell = [](f32 v, f32 limit) { return static_cast<i32>(std::clamp(v, 0.f, limit)); };
  tcCellRect r;
  r.x0 = cell(minX / c, w);
  r.y0 = cell(minY / c, h);
  r.x1 = cell(maxX / c + 1.f, w);
  r.y1 = cell(maxY / c + 1.f, h);
  m_dirtyRects.push_back(r);
}

bool tcTerrainShaderModule::RefreshEntityMinimap() {
  if (!m_entityMinimap) {
    MakeMinimapTexture(m_entityMinimap);
    // A new texture has no earlier content to keep, so the whole map is queued whatever rectangles
    // were waiting.
    InvalidateEntityMinimap();
  } else {
    if (m_dirtyRects.empty()) return false;
    // After a change of size this makes a new texture, yet only the queued rectangles get painted.
    // ResetTerrain therefore queues the whole map.
    MakeMinimapTexture(m_entityMinimap);
  }
  FillEntityMinimap();
  m_dirtyRects.clear();
  return true;
}

void tcTerrainShaderModule::FillEntityMinimap() {
  void* bits = nullptr;
  i32 pitch = 0;
  D3DSURFACE_DESC desc{};
  const f32 c = m_pTerrain->GetSize().CellSize;
  if (!(c > 0.f) || !m_entityMinimap || !m_entityMinimap->LockLevel(0, &bits, &pitch, &desc)) return;
  const i32 w = static_cast<i32>(std::min<u32>(m_pTerrain->GetSize().Width, desc.Width));
  const i32 h = static_cast<i32>(std::min<u32>(m_pTerrain->GetSize().Height, desc.Height));
  for (const tcCellRect& r : m_dirtyRects) {
    // One set of shapes serves all the rectangles, so it must be emptied before each collection or
    // shapes of the previous rectangle would be painted again.
    m_minimapShapes.Clear();
    // The search goes 2400 units past each side, so that shapes placed outside the rectangle but
    // reaching into it can be found.
    if (g_minimapCollector)
      g_minimapCollector(static_cast<f32>(r.x0) * c - kMinimapReach, static_cast<f32>(r.y0) * c - kMinimapReach,
                         static_cast<f32>(r.x1) * c + kMinimapReach, static_cast<f32>(r.y1) * c + kMinimapReach,
                         m_minimapShapes);
    const i32 x0 = std::max(r.x0, 0), y0 = std::max(r.y0, 0);
    const i32 x1 = std::min(r.x1, w), y1 = std::min(r.y1, h);
    if (x0 >= x1 || y0 >= y1) continue;
    auto row = [&](i32 y) {
      return reinterpret_cast<u32*>(static_cast<u8*>(bits) + static_cast<std::ptrdiff_t>(y) * pitch);
    };
    // Cleared to transparent first, so shapes that have moved or gone leave no trace.
    for (i32 y = y0; y < y1; ++y) std::fill(row(y) + x0, row(y) + x1, 0u);
    // Each texel takes the first shape of the highest rank that holds its
    // sample: shapes are painted lowest rank first and, within a rank, last
    // first, each over the samples of its bounds only.
    auto paint = [&](const kmPolygonContour& shape, u32 colour, bool closed) {
      if (shape.empty()) return;
      f32 sx0 = shape[0].x, sy0 = shape[0].y, sx1 = sx0, sy1 = sy0;
      for (const kmPnt2<f32>& q : shape)
        sx0 = std::min(sx0, q.x), sy0 = std::min(sy0, q.y), sx1 = std::max(sx1, q.x), sy1 = std::max(sy1, q.y);
      auto cell = [&](f32 v, i32 lo, i32 hi) {
        return static_cast<i32>(std::clamp(v / c, static_cast<f32>(lo), static_cast<f32>(hi)));
      };
      // One cell is added to the upper bounds because the loops stop before them. Clamping to the
      // rectangle keeps a large shape from painting texels that were not cleared and whose other
      // shapes were not collected.
      const i32 i0 = cell(sx0, x0, x1), i1 = cell(sx1 + c, x0, x1);
      const i32 j0 = cell(sy0, y0, y1), j1 = cell(sy1 + c, y0, y1);
      for (i32 y = j0; y < j1; ++y) {
        u32* texels = row(y);
        for (i32 x = i0; x < i1; ++x)
          if (kmIsPointInPolygon(shape, kmPnt2<f32>(static_cast<f32>(x) * c, static_cast<f32>(y) * c), closed))
            texels[x] = colour;
      }
    };
    const auto& polygons = m_minimapShapes.ownedPolygons;
    const auto& footprints = m_minimapShapes.ownedFootprints;
    // Polygons go down first, footprints cover them and resources cover both. Walking each list
    // backwards lets the shape collected first win an overlap.
    for (auto it = polygons.rbegin(); it != polygons.rend(); ++it) paint(it->first, it->second, true);
    for (auto it = footprints.rbegin(); it != footprints.rend(); ++it) paint(it->first, it->second, false);
    for (auto it = m_minimapShapes.resources.rbegin(); it != m_minimapShapes.resources.rend(); ++it)
      paint(*it, m_resourceColour, false);
  }
  m_entityMinimap->Unlock();
}

// An image of the same size is copied into the existing texture; another size gets a new texture.
// Without a texture controller the previous texture stays, but the overlay is still marked
// visible.
void tcTerrainShaderModule::SetOverlayImage(const kgImageClass& image) {
  const kgTextureSize size = m_overlayTexture ? m_overlayTexture->GetSize() : kgTextureSize{};
  if (m_overlayTexture && static_cast<i32>(size.width) == image.GetWidth() &&
      static_cast<i32>(size.height) == image.GetHeight()) {
    m_overlayTexture->CopyImageToLevel(image, 0);
  } else if (kgTextureCtrl* textures = g_pEngine ? g_pEngine->GetTextureCtrl() : nullptr) {
    m_overlayTexture = textures->CreateFromImage(image, 1);
  }
  m_overlayVisible = 1;
}
