// Screen-space 2D drawing: lines, line strips, filled polygons, rectangles
// and textured rectangles in pixels, with pre-transformed vertices (rhw 1.0)
// and no matrices. Three dynamic buffers of 512 vertices are filled
// cyclically, one lock and one draw call per shape; a buffer is discarded
// only when the next shape does not fit behind the last one.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "Core/krTypes.h"
#include "D3D9/plD3D9.h"
#include "Math/kmPnt2.h"

class kgVertexDx;
class shdBank;
class shdPass;
class shdShader;

class kgDraw2D {
 public:
  using Point = kmPnt2<f32>;
  // x, y, width, height in pixels.
  struct Rect {
    f32 x, y, w, h;
  };

  static constexpr u32 kBufferVertices = 512;
  static constexpr u32 kMaxQuads = kBufferVertices / 4;

  kgDraw2D() = default;
  virtual ~kgDraw2D();
  kgDraw2D(const kgDraw2D&) = delete;
  kgDraw2D& operator=(const kgDraw2D&) = delete;

  // Makes the two shaders (registered in the bank) and the three buffers.
  void Init(shdBank* bank);
  shdBank* GetShaderBank() const { return m_pBank; }

  void DrawLine(const Point& a, const Point& b, f32 z, u32 colour);
  // Answers the point count.
  u32 DrawLineStrip(const std::vector<Point>& points, f32 z, u32 colour);
  void DrawPolygon(const std::vector<Point>& points, f32 z, u32 colour);
  // One colour per point.
  void DrawPolygonColours(const std::vector<Point>& points, f32 z, const std::vector<u32>& colours);

  // Filled or outlined; an outline answers its strip's point count (5).
  u32 DrawRect(const Rect& rect, f32 z, u32 colour, bool filled);
  // Corners are inclusive pixels.
  u32 DrawRectCorners(const Point& a, const Point& b, f32 z, u32 colour, bool filled);
  // Either colour may be null; the fill is drawn first.
  u32 DrawRectEx(const Rect& rect, f32 z, const u32* outline, const u32* fill);
  u32 DrawRectCornersEx(const Point& a, const Point& b, f32 z, const u32* outline, const u32* fill);

  // Textured rectangles; colours: four (corner order) or null for opaque
  // white. texels: one texel per pixel, else the whole texture stretched.
  // Each answers the textured buffer's quad count after the quad.
  u32 DrawTexturedRect(const Rect& rect, f32 z, IDirect3DTexture9* texture, bool texels, const u32* colours);
  u32 DrawTexturedRectCorners(const Point& a, const Point& b, f32 z, IDirect3DTexture9* texture, bool texels,
                              const u32* colours);
  // source: in texels.
  u32 DrawTexturedRectUV(const Rect& source, const Rect& dest, f32 z, IDirect3DTexture9* texture, const u32* colours);

  // What tests read: the next free vertex of the line and fill buffers and
  // the quad count of the textured one.
  u32 GetLineNext() const { return m_lineNext; }
  u32 GetFillNext() const { return m_fillNext; }
  u32 GetQuadCount() const { return m_quadCount; }
  const std::shared_ptr<shdShader>& GetUntexturedShader() const { return m_untextured; }
  const std::shared_ptr<shdShader>& GetTexturedShader() const { return m_textured; }

 private:
  // The overrides of pass 0 of each shader.
  static void SetUntexturedStates(shdPass& pass);
  static void SetTexturedStates(shdPass& pass);
  // Pass 0 of the shader, through the state cache.
  static void ActivatePass(const std::shared_ptr<shdShader>& shader);
  // n vertices from the next free vertex of a buffer, drawn as primitives.
  void DrawShape(kgVertexDx& buffer, u32& next, const Point* points, u32 n, f32 z, const u32* colours, u32 sameColour,
                 u32 primitives);
  u32 DrawTexturedQuad(const std::array<Point, 4>& corners, const std::array<Point, 4>& uv, f32 z,
                       IDirect3DTexture9* texture, const u32* colours);

  shdBank* m_pBank = nullptr;
  std::shared_ptr<shdShader> m_untextured;
  std::shared_ptr<shdShader> m_textured;
  std::shared_ptr<kgVertexDx> m_lineBuffer;
  u32 m_lineNext = 0;
  std::shared_ptr<kgVertexDx> m_fillBuffer;
  u32 m_fillNext = 0;
  std::shared_ptr<kgVertexDx> m_texturedBuffer;
  u32 m_quadCount = 0;
  std::array<Point, 4> m_corners{};
  std::array<Point, 5> m_outline{};
};
