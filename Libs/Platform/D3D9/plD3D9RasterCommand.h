// A draw call held back: what it read of the device at the call (its
// states decoded, its transforms, lights and material, its streams and
// indices, a copy of the caller's memory), so that its vertices are
// processed and its primitives set up later, by the threads that fill the
// batch.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <vector>

#include "D3D9/plD3D9Raster.h"
#include "D3D9/plD3D9RasterGeometryCache.h"
#include "D3D9/plD3D9RasterPipe.h"
#include "D3D9/plD3D9RasterSetup.h"
#include "D3D9/plD3D9RasterVertex.h"

struct plD3D9RasterCommand {
  plD3D9RasterState state;
  std::vector<D3DVERTEXELEMENT9> declaration;
  std::array<int, plD3D9RasterDetail::kMaxTexStages> stageSets{};
  const plD3D9RasterDetail::Pipe* pipe = nullptr;
  D3DPRIMITIVETYPE type = D3DPT_TRIANGLELIST;
  UINT primitiveCount = 0;
  plD3D9RasterVertices vertices;
  DWORD fill = D3DFILL_SOLID;
  // Copies of the streams and indices the draw reads: the caller's memory,
  // or a buffer written while the draw waits. owned: every read is a copy.
  std::array<std::vector<BYTE>, 16> ownStreams;
  std::vector<BYTE> ownIndices;
  bool owned = false;
  std::optional<plD3D9RasterDetail::VertexProcessor> processor;
  std::optional<plD3D9RasterDetail::Setup> setup;
  plD3D9RasterDetail::GeometryCache::Range* range = nullptr;
  // The draw works its range's geometry out for itself and the draws
  // after it.
  bool fillsRange = false;
  // Its first vertex in the batch's vertices.
  size_t vertexBase = 0;

  // Takes the draw's reads of the device; the caller's memory is copied.
  void Own(const plD3D9RasterState& s, const plD3D9RasterVertices& v);
  // Whether the draw reads any of the bytes [begin, end) where they are.
  bool Reads(const BYTE* begin, const BYTE* end) const;
  // Copies what the draw reads of its streams and indices: the bytes of
  // its vertex range in each stream, which then starts at the range's
  // first vertex.
  void Copy();
  size_t IndexBytes() const { return static_cast<size_t>(plD3D9VerticesOf(type, primitiveCount)) * vertices.indexSize; }
};
