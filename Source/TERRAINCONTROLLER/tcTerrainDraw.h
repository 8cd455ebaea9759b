// The terrain's drawing patches: 64 x 64 cells of the height map in one
// vertex buffer, and for every texture layer one patch layer with the
// per-vertex colours that carry the layer's weights and the triangle strip
// of the cells where the layer shows.
#pragma once

#include <memory>
#include <vector>

#include "Core/krTypes.h"
#include "Math/kmPnt3.h"

class kgIndexDx;
class kgVertexDx;
class kmFrustum;
class tcHeightMap;
class tcTerrainPatch;
class tcTerrainShaderBase;
class tcTerrainShaderModule;

// A patch's culling sphere and visible flag.
// The weights of one soil layer in the inclusive rectangle, clamped to the
// map, from the ground codes and texture variants around each sample.
void tcComputeLayerWeights(const tcTerrainShaderModule& module, u32 layerIndex, i32 minX, i32 minY, i32 maxX, i32 maxY);

class tcPatchBound {
 public:
  // Visible unless hidden, else whether the sphere meets the frustum.
  void Update(const kmFrustum& frustum);
  bool IsVisible() const { return m_visible != 0; }
  bool IsHidden() const { return m_hidden != 0; }
  void SetHidden(bool hidden) { m_hidden = hidden ? 1 : 0; }
  void SetSphere(const kmPnt3<f32>& centre, f32 radius) {
    m_centre = centre;
    m_radius = radius;
  }
  const kmPnt3<f32>& GetCentre() const { return m_centre; }
  f32 GetRadius() const { return m_radius; }

 private:
  u8 m_visible = 1;
  u8 m_hidden = 0;
  kmPnt3<f32> m_centre{0.f, 0.f, 0.f};
  f32 m_radius = 1.8446744e19f;  // the square root of the largest float
};

// One triangle-strip index list: the indices kept here and, with a device,
// in a 16-bit index buffer that grows when a list outgrows it.
struct tcStripList {
  std::vector<u16> indices;
  std::unique_ptr<kgIndexDx> buffer;
  u32 capacity = 0;
  u32 count = 0;
};

class tcTerrainPatchLayer {
 public:
  tcTerrainPatchLayer(tcTerrainPatch* patch, i32 layerIndex);
  ~tcTerrainPatchLayer();
  tcTerrainPatchLayer(const tcTerrainPatchLayer&) = delete;
  tcTerrainPatchLayer& operator=(const tcTerrainPatchLayer&) = delete;

  // Weights over the whole map (soil layers), then colours and strips.
  void Create();
  // Weights in the rectangle grown by 2 (soil layers), then colours and
  // strips.
  void Refresh(i32 minX, i32 minY, i32 maxX, i32 maxY);
  void Draw();
  void Release();

  // Colours in memory order blue, green, red, alpha (as 32-bit words).
  const std::vector<u32>& GetColours(u32 list) const { return list == 0 ? m_colours1 : m_colours2; }
  const std::vector<u16>& GetIndices(u32 list) const { return m_lists[list].indices; }
  u32 GetCount(u32 list) const { return m_lists[list].count; }
  u32 GetCapacity() const { return m_lists[0].capacity; }
  const tcTerrainShaderBase* GetLayer() const { return m_pLayer; }

 private:
  // False when there are no colours to give the device.
  bool FillColours();
  void BuildStrips();
  void BuildStrip(u32 list, bool (tcTerrainPatchLayer::*included)(u32, u32, u32) const);
  bool SoilCellIncluded(u32 list, u32 i, u32 k) const;
  bool TerritoryCellIncluded(u32 list, u32 i, u32 k) const;
  bool AnyCell(u32 list, u32 i, u32 k) const;
  void Upload(u32 list);
  void UploadColours();
  void DropUnusedColours();

  i32 m_layerIndex;
  tcTerrainPatch* m_pPatch;
  tcTerrainShaderBase* m_pLayer;
  std::vector<u32> m_colours1;
  std::vector<u32> m_colours2;
  std::shared_ptr<kgVertexDx> m_colourBuffer1;
  std::shared_ptr<kgVertexDx> m_colourBuffer2;
  tcStripList m_lists[2];
};

class tcTerrainPatch {
 public:
  // The patch size in cells.
  static constexpr u32 kSize = 64;

  explicit tcTerrainPatch(tcTerrainShaderModule* module);
  ~tcTerrainPatch();
  tcTerrainPatch(const tcTerrainPatch&) = delete;
  tcTerrainPatch& operator=(const tcTerrainPatch&) = delete;

  void Build(const tcHeightMap& heights, i32 x0, i32 y0, i32 cols, i32 rows);
  void BuildLayers();
  void UpdateLayers(i32 minX, i32 minY, i32 maxX, i32 maxY);
  void UpdateVertices();
  void RefreshHeights(i32 minX, i32 minY, i32 maxX, i32 maxY);
  void RefreshTextures(i32 minX, i32 minY, i32 maxX, i32 maxY) { UpdateLayers(minX, minY, maxX, maxY); }
  void RefreshTerritory();
  void DrawLayer(u32 index);
  // The territory's own drawable is not built: nothing to draw.
  void DrawTerritory() {}
  void Destroy();

  // Whether the patch overlaps the inclusive sample rectangle.
  bool Touches(i32 minX, i32 minY, i32 maxX, i32 maxY) const;

  tcTerrainShaderModule* GetModule() const { return m_pModule; }
  tcPatchBound* GetBound() const { return m_pBound.get(); }
  tcTerrainPatchLayer* GetLayer(u32 index) const { return index < m_layers.size() ? m_layers[index].get() : nullptr; }
  u32 GetLayerSlots() const { return static_cast<u32>(m_layers.size()); }
  i32 GetX0() const { return m_x0; }
  i32 GetY0() const { return m_y0; }
  i32 GetCols() const { return m_cols; }
  i32 GetRows() const { return m_rows; }
  // Vertex i x cols + k: position then normal.
  const std::vector<f32>& GetVertices() const { return m_vertices; }
  const std::shared_ptr<kgVertexDx>& GetVertexBuffer() const { return m_vertexBuffer; }

 private:
  void FillVertices();

  tcTerrainShaderModule* m_pModule;
  std::unique_ptr<tcPatchBound> m_pBound;
  std::vector<std::unique_ptr<tcTerrainPatchLayer>> m_layers;
  std::vector<f32> m_vertices;
  std::shared_ptr<kgVertexDx> m_vertexBuffer;
  const tcHeightMap* m_pHeights = nullptr;
  i32 m_x0 = 0;
  i32 m_y0 = 0;
  i32 m_cols = 0;
  i32 m_rows = 0;
};
