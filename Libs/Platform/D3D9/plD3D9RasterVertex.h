// Vertex fetch and processing of the rasteriser: each vertex of a draw is
// read from its streams (an FVF code or a declaration), transformed to clip
// space, lit and fogged, and the texture coordinates of the stages that
// sample are read or generated in camera space and transformed.
#pragma once

#include <array>
#include <cstdint>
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
  bool operator==(const Element&) const = default;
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

// What a vertex's position and normal give: the clip-space position, the
// position and the unit normal in camera space. It depends only on the
// position and normal elements and the world, view and projection
// transforms, so draws of the same vertices under the same transforms
// share it.
struct GeometryVertex {
  float p[4];
  Vec3 eye;
  Vec3 normal;
};

// Everything a GeometryVertex depends on, for a range of vertices: the
// streams that hold the position and the normal (their storage, revision,
// place and stride), the elements, whether normals are made, the
// transforms.
struct GeometryKey {
  struct Source {
    uint64_t id = 0, revision = 0;
    const BYTE* data = nullptr;
    size_t size = 0;
    UINT stride = 0;
    bool operator==(const Source&) const = default;
  };
  Source position, normal;
  Element positionElement, normalElement;
  bool normals = false;
  D3DMATRIX worldView{}, wvp{};
  UINT first = 0, count = 0;
  // How the rasteriser maps clip space to the screen (its set-up's
  // ScreenMapping), for what it keeps of the positions on the screen.
  std::array<float, 4> screen{};
  bool operator==(const GeometryKey& o) const;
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

  // False when the vertex cannot be read. The same as Geometry, then Finish.
  bool Process(UINT vertex, ClipVertex& out) const;
  // The position and normal part; false when the vertex cannot be read.
  bool Geometry(UINT vertex, GeometryVertex& g) const;
  // The rest from the vertex's geometry: colours, lighting, fog, texture
  // coordinates.
  void Finish(UINT vertex, const GeometryVertex& g, ClipVertex& out) const;
  // The key of the geometry of vertices [first, first + count); false when
  // it cannot be kept (pre-transformed vertices, streams that may change
  // without a new revision).
  bool KeyOf(UINT first, UINT count, GeometryKey& key) const;

 private:
  Color4 Source(DWORD source, const D3DCOLORVALUE& material, const Color4* diffuse, const Color4* specular) const;
  void Light(Vec3 p, Vec3 n, const float* vDiffuse, const float* vSpecular, float diffuse[4], float specular[4]) const;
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
