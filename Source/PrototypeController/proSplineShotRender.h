// The ribbons behind arrows in flight: every arrow adds the points of its
// last second; the frame's ribbons go into one dynamic buffer, flat strips
// 40 wide at the points' heights, and are drawn in one call.
#pragma once

#include <memory>
#include <vector>

#include "Core/krTypes.h"
#include "Graph3D/LowLevel/kgVBDeclaration.h"
#include "Math/kmPnt3.h"

class kgTextureDx;
class kgVertexDx;
class shdShader;

class proSplineShotRender {
 public:
  static constexpr u32 kVertexCount = 10000;
  // No segment starts once this many vertices are used.
  static constexpr u32 kVertexLimit = 9994;
  static constexpr u32 kSegmentVertices = 6;
  static constexpr f32 kHalfWidth = 20.f;
  static constexpr const char* kTexture = "Spline_Shoot.tga";

  struct Vertex {
    f32 position[3];
    f32 uv[2];
  };

  proSplineShotRender();
  ~proSplineShotRender();
  proSplineShotRender(const proSplineShotRender&) = delete;
  proSplineShotRender& operator=(const proSplineShotRender&) = delete;

  void BeginFrame();
  // One ribbon along the points (nothing for fewer than two).
  void AddRibbon(const std::vector<kmPnt3<float>>& points);
  // The frame's vertices go into the buffer.
  void EndFrame();
  void Render();
  // A load starts without ribbons.
  void ClearSegments();

  u32 GetSegmentCount() const { return static_cast<u32>(m_vertices.size() / kSegmentVertices); }
  const std::vector<Vertex>& GetVertices() const { return m_vertices; }

 private:
  void CreateDeviceObjects();

  std::vector<Vertex> m_vertices;
  u32 m_drawnSegments = 0;
  kgVBDeclaration m_declaration;
  std::shared_ptr<kgVertexDx> m_buffer;
  std::shared_ptr<shdShader> m_shader;
  std::shared_ptr<kgTextureDx> m_texture;
  bool m_bDeviceTried = false;
};
