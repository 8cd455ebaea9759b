/*
 * Detaches a queued draw from what it read at the call. Own takes the states and copies memory the
 * caller owns, while other buffers are read in place until Copy is called. Reads tells whether a
 * byte range overlaps those in-place reads. The state then points into the command's own members,
 * so the command must stay where it is.
 */
#include "D3D9/plD3D9RasterCommand.h"

#include <algorithm>
#include <limits>

#include "D3D9/plD3D9VertexElement.h"

void plD3D9RasterCommand::Own(const plD3D9RasterState& s, const plD3D9RasterVertices& v) {
  state = s;
  vertices = v;
  owned = false;
  declaration.clear();
  if (s.declaration) {
    declaration = *s.declaration;
    state.declaration = &declaration;
  }
  if (s.streams[0].caller) Copy();
}

bool plD3D9RasterCommand::Reads(const BYTE* begin, const BYTE* end) const {
  if (owned) return false;
  for (const plD3D9RasterStream& stream : state.streams)
    if (stream.data && stream.data < end && begin < stream.data + stream.size) return true;
  return vertices.indices && vertices.indices < end && begin < vertices.indices + IndexBytes();
}

void plD3D9RasterCommand::Copy() {
  // The furthest end of any element, taken over all streams; 0xFF marks the declaration's end.
  UINT extent = 0;
  for (const D3DVERTEXELEMENT9& e :
       state.declaration ? *state.declaration : plD3D9VertexElement::FvfElements(state.fvf))
    if (e.Stream != 0xFF) extent = std::max<UINT>(extent, e.Offset + plD3D9VertexElement::Bytes(e.Type));
  // The copies start at the range's first vertex, unless the base
  // vertex would then leave its type's range: they start at the first.
  const long long base = static_cast<long long>(vertices.baseVertex) - vertices.first;
  const bool rebase = base >= std::numeric_limits<INT>::min();
  for (size_t i = 0; i < state.streams.size(); ++i) {
    plD3D9RasterStream& stream = state.streams[i];
    std::vector<BYTE>& copy = ownStreams[i];
    copy.clear();
    if (!stream.data) continue;
    const size_t from = rebase ? static_cast<size_t>(vertices.first) * stream.stride : 0;
    // The last vertex needs only extent bytes, not a whole stride: first 100, count 4, stride 32
    // and extent 24 copy bytes 3200 to 3320, cut to the stream's size.
    const size_t to =
        std::min(stream.size, (static_cast<size_t>(vertices.first) + vertices.count - 1) * stream.stride + extent);
    if (from < to) copy.assign(stream.data + from, stream.data + to);
    stream.data = copy.empty() ? nullptr : copy.data();
    stream.size = copy.size();
  }
  if (rebase) {
    vertices.baseVertex = static_cast<INT>(base);
    vertices.first = 0;
  }
  // Indices are copied unchanged, since baseVertex carries the shift: with first 100, base 0
  // becomes -100 and index 102 reads copied vertex 2.
  ownIndices.clear();
  if (vertices.indices) {
    ownIndices.assign(vertices.indices, vertices.indices + IndexBytes());
    vertices.indices = ownIndices.data();
  }
  owned = true;
}
