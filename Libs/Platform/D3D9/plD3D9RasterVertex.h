// Vertex fetch and processing of the rasteriser: each vertex of a draw is
// read from its streams (an FVF code or a declaration), transformed to clip
// space, lit and fogged, and the texture coordinates of the stages that
// sample are read or generated in camera space and transformed.
#pragma once

#include <array>
#include <vector>

#include "D3D9/plD3D9RasterPipe.h"

namespace plD3D9RasterDetail {

// A vertex in clip space with its attributes.
struct ClipVertex {
  float p[4];
  float a[kAttrs];
};

// Where an element of the vertex sits in the streams.
struct Element {
  int stream = -1;
  UINT offset = 0;
  DWORD type = D3DDECLTYPE_UNUSED;
};

struct Layout {
  Element position;
  bool pretransformed = false;
  Element normal;
  Element diffuse;
  Element specular;
  std::array<Element, 8> tex;
};

struct Vec3 {
  float x, y, z;
};

struct Color4 {
  float r, g, b, a;
};

// A light in camera space.
struct EyeLight {
  D3DLIGHT9 light;
  Vec3 position;
  Vec3 direction;
  float cosTheta, cosPhi;
};

class VertexProcessor {
 public:
  // stageSets: the coordinate set each stage reads.
  VertexProcessor(const plD3D9RasterState& s, const Pipe& pipe, const std::array<int, kMaxTexStages>& stageSets);

  bool Pretransformed() const { return m_layout.pretransformed; }

  // False when the vertex cannot be read.
  bool Process(UINT vertex, ClipVertex& out) const;

 private:
  Color4 Source(DWORD source, const D3DCOLORVALUE& material, const float* diffuse, const float* specular) const;
  void Light(Vec3 p, Vec3 n, const float* vDiffuse, const float* vSpecular, float diffuse[4],
             float specular[4]) const;
  void TexCoordinates(const Stage& st, UINT vertex, Vec3 eye, Vec3 normal, float out[3]) const;

  const plD3D9RasterState& m_s;
  const Pipe& m_pipe;
  const std::array<int, kMaxTexStages>& m_stageSets;
  // A vertex program: where each of its declared inputs sits.
  bool RunProgram(UINT vertex, ClipVertex& out) const;
  std::vector<Element> m_programInputs;

  Layout m_layout;
  D3DMATRIX m_worldView, m_wvp;
  bool m_lighting, m_specularOn, m_localViewer, m_colorVertex;
  Color4 m_ambient;
  std::array<DWORD, 4> m_sources;
  std::vector<EyeLight> m_lights;
  bool m_fogOn, m_rangeFog;
  DWORD m_fogTable, m_fogVertex;
  float m_fogStart, m_fogEnd, m_fogDensity;
  // A stage generates coordinates from the normal.
  bool m_needsNormal = false;
};

}  // namespace plD3D9RasterDetail
