#include "D3D9/plD3D9Raster.h"

#include <immintrin.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <exception>
#include <limits>
#include <new>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>

#include "D3D9/plD3D9Config.h"
#include "D3D9/plD3D9RasterClip.h"
#include "D3D9/plD3D9RasterPipe.h"
#include "D3D9/plD3D9RasterSetup.h"
#include "D3D9/plD3D9RasterVertex.h"
#include "D3D9/plD3D9VertexElement.h"
#include "Win32/plWin32Exception.h"
#include "Win32/plWin32Thread.h"

using namespace plD3D9RasterDetail;

namespace {

// Rows of one band. The threads take bands one after the other (Runs), so
// that a thread the system holds back delays only the band it has.
constexpr int kBandRows = 16;
// Primitives of the queued draws from which they are processed, set up
// and filled (on the workers, while the calling thread goes on), and
// below which a batch waited for is filled on the calling thread.
constexpr size_t kQueuedPrimitives = 16384;
constexpr size_t kQueuedVertices = 32768;
constexpr size_t kInlinePrimitives = 256;
// Below this many covered pixels (by Coverage) such a batch is filled on
// the calling thread too.
constexpr long long kParallelPixels = 16384;
// A draw's vertices are processed in chunks of kVertexChunk and its
// primitives set up (clipped, projected, their edges and planes made) in
// chunks of kSetupChunk, each chunk by whichever thread takes it; the bands
// take the chunks in call order, so they see the order of a serial set-up.
constexpr UINT kVertexChunk = 512;
constexpr UINT kSetupChunk = 512;
// The geometry cache holds at most this many ranges and vertices (about
// 10 MB, the patches of a 384 x 384 terrain); the range used longest ago
// goes first, once it is stale.
constexpr size_t kCacheRanges = 256;
constexpr size_t kCacheVertices = 256 * 1024;
// A range is given up for a new one only once this many draws have looked
// for ranges since its last use: a scene that draws more ranges a frame
// than the cache holds (a mesh at many places) keeps those it holds,
// rather than losing each before its next frame. Ranges of fewer vertices
// than kCacheSmallest are not kept: they cost more to look for and to keep
// than to transform again.
constexpr uint64_t kCacheStaleUses = 4 * kCacheRanges;
constexpr UINT kCacheSmallest = 64;
// Draws held back at most (their decoded states take about 20 KB each).
constexpr size_t kQueuedDraws = 128;
// While the workers still have bands of the batch before to fill, the
// calling thread goes on queueing draws rather than joining them, up to
// this many, as long as they take no more distinct states than above: it
// records a run of small draws (an overlay's panels and glyphs) while the
// workers fill, and takes a share of the fill only once they are near its
// end. A draw that shares the states before it holds its call's reads
// alone (about 5 KB).
constexpr size_t kBusyDraws = 1024;
// A draw of more primitives goes to the queue in parts of this many (even,
// so a strip's triangles keep their turn), each with the vertices it
// reads: the primitives a batch holds set up stay bounded however large
// the draw.
constexpr UINT kDrawPart = 8192;
static_assert(kDrawPart % 2 == 0, "a strip's part starts on an even triangle");
// How long a thread that waits for another's next step watches for it
// before it sleeps (Watch), and the checks between two looks at the clock:
// a worker done with a batch watches for the next, a fraction of a
// millisecond later in a frame; the calling thread watches the workers
// fill their last bands. Beyond this the other thread is busy with other
// work, and the waiting one gives its core back.
constexpr std::chrono::microseconds kWatch{300};
constexpr int kWatchChecks = 64;

static_assert(std::is_trivially_copyable_v<Pipe>, "decoded states are compared and copied as bytes");

// The run of each step's items a thread takes first (Runs): its worker
// number; the calling thread takes the last run.
thread_local unsigned t_runHome = std::numeric_limits<unsigned>::max();

// One edge of a triangle, row after row: floor(m / d) as q and r (0 <= r <
// d), m growing by a step a row.
struct EdgeStep {
  int64_t k = 0, m = 0;
  int64_t d = 1, q = 0, r = 0, stepQ = 0, stepR = 0;

  void Start(int64_t kk, int64_t m0, int64_t step) {
    k = kk;
    m = m0;
    if (k == 0) {
      stepQ = step;
      return;
    }
    d = k > 0 ? k : -k;
    q = FloorDiv(m0, d);
    r = m0 - q * d;
    stepQ = FloorDiv(step, d);
    stepR = step - stepQ * d;
  }
  // Narrows [lo, hi] to the row's covered pixels.
  void Bound(int64_t& lo, int64_t& hi) const {
    if (k > 0)
      lo = std::max(lo, -q);
    else if (k < 0)
      hi = std::min(hi, q);
    else if (m < 0)
      hi = lo - 1;
  }
  void Next() {
    if (k == 0) {
      m += stepQ;
      return;
    }
    q += stepQ;
    r += stepR;
    if (r >= d) {
      r -= d;
      ++q;
    }
  }
};

// Fills the rows [rowLo, rowHi] of a primitive.
void FillPrim(const Pipe& pipe, const Prim& prim, int rowLo, int rowHi) {
  if (prim.line) {
    for (int i = 0, p = prim.start; i < prim.count; ++i, p += prim.step) {
      int x, y;
      if (prim.xMajor) {
        x = p;
        y = static_cast<int>(std::floor(prim.ly0 + (p - prim.lx0) * prim.slope + 0.5f));
      } else {
        y = p;
        x = static_cast<int>(std::floor(prim.lx0 + (p - prim.ly0) * prim.slope + 0.5f));
      }
      if (y < std::max(prim.yMin, rowLo) || y > std::min(prim.yMax, rowHi) || x < pipe.clipLeft || x >= pipe.clipRight)
        continue;
      ShadeSpan(pipe, prim, y, x, x);
    }
    return;
  }
  const int first = std::max(prim.yMin, rowLo), last = std::min(prim.yMax, rowHi);
  if (first > last) return;
  // Row y is covered by edge e where k * x + m >= 0, with k = -16 * dy and
  // m growing by 16 * dx a row: a bound on x of floor(m / |k|) (right
  // bound where k < 0, minus the left bound where k > 0), kept as a
  // quotient and remainder that each row steps without a division.
  EdgeStep edges[3];
  const int64_t Y = static_cast<int64_t>(first) * 16;
  for (int e = 0; e < 3; ++e)
    edges[e].Start(-prim.edy[e] * 16, prim.edx[e] * (Y - prim.ey[e]) + prim.edy[e] * prim.ex[e] - prim.bias[e],
                   16 * prim.edx[e]);
  for (int y = first; y <= last; ++y) {
    int64_t lo = pipe.clipLeft, hi = pipe.clipRight - 1;
    for (EdgeStep& edge : edges) {
      edge.Bound(lo, hi);
      edge.Next();
    }
    if (lo <= hi) ShadeSpan(pipe, prim, y, static_cast<int>(lo), static_cast<int>(hi));
  }
}

// About the pixels a primitive covers: half its bounding box within the
// clip, plus a pixel a row. A batch of small primitives (glyphs, markers)
// waited for stays on the calling thread rather than waking every worker
// for a few hundred pixels.
long long Coverage(const Prim& prim, const Pipe& pipe) {
  const long long rows = prim.yMax - prim.yMin + 1;
  if (prim.line) return prim.count;
  const int64_t left = std::max<int64_t>(pipe.clipLeft, std::min({prim.ex[0], prim.ex[1], prim.ex[2]}) / 16);
  const int64_t right = std::min<int64_t>(pipe.clipRight, std::max({prim.ex[0], prim.ex[1], prim.ex[2]}) / 16 + 1);
  return rows * std::max<int64_t>(0, right - left) / 2 + rows;
}

// Hands f the first byte of each texture level a draw samples.
template <class F>
void EachSampled(const Pipe& pipe, F f) {
  for (const Stage& stage : pipe.stages) {
    const Sampler& sampler = stage.sampler;
    if (!sampler.valid) continue;
    for (int level = 0; level < sampler.levelCount; ++level) {
      f(sampler.levels[static_cast<size_t>(level)].bits);
      if (sampler.cube)
        for (const auto& face : sampler.otherFaces) f(face[static_cast<size_t>(level)].bits);
    }
  }
}

bool Holds(const std::vector<const BYTE*>& storage, const BYTE* bits) {
  return bits && std::find(storage.begin(), storage.end(), bits) != storage.end();
}

}  // namespace

UINT plD3D9VerticesOf(D3DPRIMITIVETYPE type, UINT primitives) {
  switch (type) {
    case D3DPT_POINTLIST:
      return primitives;
    case D3DPT_LINELIST:
      return primitives * 2;
    case D3DPT_LINESTRIP:
      return primitives + 1;
    case D3DPT_TRIANGLELIST:
      return primitives * 3;
    case D3DPT_TRIANGLESTRIP:
    case D3DPT_TRIANGLEFAN:
      return primitives + 2;
    default:
      return 0;
  }
}

// The rasteriser ---------------------------------------------------------------

// The geometry of vertex ranges drawn lately. A terrain or a model drawn in
// several passes (one per texture layer) reads the same vertex buffer under
// the same transforms each time; its positions and normals are transformed
// once. A range is found again only by its whole key, so a buffer written
// since, other transforms or other elements make a new range. A range that
// draws of the queue or of the batch being filled read is not given up.
class GeometryCache {
 public:
  // Where a vertex lies on the screen: the clip planes it lies outside,
  // or (none) its snapped corner (kFarCorner: too far out to snap).
  struct Corner {
    int32_t xy[2];
    unsigned char outside;
  };
  struct Range {
    GeometryKey key;
    std::vector<GeometryVertex> vertices;
    std::vector<Corner> corners;
    std::vector<char> valid;
    uint64_t used = 0;
    // The last batch whose draws read it.
    uint64_t batch = 0;
  };

  Range* Find(const GeometryKey& key, uint64_t batch) {
    if (key.count < kCacheSmallest) return nullptr;
    ++m_clock;
    for (const auto& r : m_ranges)
      if (r->key == key) {
        r->used = m_clock;
        r->batch = batch;
        return r.get();
      }
    return nullptr;
  }

  // A range for key, its vertices to be filled by the caller; null when
  // the range is too large to keep or every range is still read.
  Range* Add(const GeometryKey& key, uint64_t batch) {
    if (key.count > kCacheVertices || key.count < kCacheSmallest) return nullptr;
    std::unique_ptr<Range> range;
    while (m_ranges.size() >= kCacheRanges || m_room + key.count > kCacheVertices) {
      auto oldest = m_ranges.end();
      for (auto it = m_ranges.begin(); it != m_ranges.end(); ++it)
        if ((*it)->batch + 2 <= batch && (oldest == m_ranges.end() || (*it)->used < (*oldest)->used)) oldest = it;
      if (oldest == m_ranges.end() || (*oldest)->used + kCacheStaleUses > m_clock) return nullptr;
      m_room -= (*oldest)->vertices.capacity();
      range = std::move(*oldest);
      *oldest = std::move(m_ranges.back());
      m_ranges.pop_back();
    }
    if (!range) range = std::make_unique<Range>();
    // The bound counts the room the ranges keep: a range given up lends
    // its room to the new one only when that fits and is at most twice
    // the room the new one needs, so the room follows the ranges held.
    const size_t room = range->vertices.capacity();
    if (room < key.count || room > 2 * size_t{key.count} || m_room + room > kCacheVertices) {
      range->vertices = std::vector<GeometryVertex>(key.count);
      range->corners = std::vector<Corner>(key.count);
      range->valid = std::vector<char>(key.count);
    }
    range->vertices.resize(key.count);
    range->corners.resize(key.count);
    range->key = key;
    range->valid.assign(key.count, 0);
    range->used = ++m_clock;
    range->batch = batch;
    m_room += range->vertices.capacity();
    m_ranges.push_back(std::move(range));
    return m_ranges.back().get();
  }

  // The bytes the ranges keep.
  size_t Bytes() const {
    size_t bytes = 0;
    for (const auto& r : m_ranges)
      bytes += r->vertices.capacity() * sizeof(GeometryVertex) + r->corners.capacity() * sizeof(Corner) +
               r->valid.capacity();
    return bytes;
  }

 private:
  std::vector<std::unique_ptr<Range>> m_ranges;
  size_t m_room = 0;  // vertices the ranges keep room for
  uint64_t m_clock = 0;
};

// The clipping buffers of a thread.
struct ClipScratch {
  std::vector<ClipVertex> poly;
  std::vector<ClipVertex> clipped;
};

// A draw call held back: what it read of the device at the call (its
// states decoded, its transforms, lights and material, its streams and
// indices, a copy of the caller's memory), so that its vertices are
// processed and its primitives set up later, by the threads that fill the
// batch.
struct plD3D9RasterCommand {
  plD3D9RasterState state;
  std::vector<D3DVERTEXELEMENT9> declaration;
  std::array<int, kMaxTexStages> stageSets{};
  const Pipe* pipe = nullptr;
  D3DPRIMITIVETYPE type = D3DPT_TRIANGLELIST;
  UINT primitiveCount = 0;
  plD3D9RasterVertices vertices;
  DWORD fill = D3DFILL_SOLID;
  // Copies of the streams and indices the draw reads: the caller's memory,
  // or a buffer written while the draw waits. owned: every read is a copy.
  std::array<std::vector<BYTE>, 16> ownStreams;
  std::vector<BYTE> ownIndices;
  bool owned = false;
  std::optional<VertexProcessor> processor;
  std::optional<Setup> setup;
  GeometryCache::Range* range = nullptr;
  // The draw works its range's geometry out for itself and the draws
  // after it.
  bool fillsRange = false;
  // Its first vertex in the batch's vertices.
  size_t vertexBase = 0;

  // Takes the draw's reads of the device; the caller's memory is copied.
  void Own(const plD3D9RasterState& s, const plD3D9RasterVertices& v) {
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
  bool Reads(const BYTE* begin, const BYTE* end) const {
    if (owned) return false;
    for (const plD3D9RasterStream& stream : state.streams)
      if (stream.data && stream.data < end && begin < stream.data + stream.size) return true;
    return vertices.indices && vertices.indices < end && begin < vertices.indices + IndexBytes();
  }
  // Copies what the draw reads of its streams and indices: the bytes of
  // its vertex range in each stream, which then starts at the range's
  // first vertex.
  void Copy() {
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
    ownIndices.clear();
    if (vertices.indices) {
      ownIndices.assign(vertices.indices, vertices.indices + IndexBytes());
      vertices.indices = ownIndices.data();
    }
    owned = true;
  }
  size_t IndexBytes() const { return static_cast<size_t>(plD3D9VerticesOf(type, primitiveCount)) * vertices.indexSize; }
};

namespace {

// Returns once done() holds, which other threads bring about soon (the
// last items of a step, a chunk of one draw at most): a thread the system
// holds back is given the processor.
template <class Done>
void SpinUntil(const Done& done) {
  constexpr int kSpins = 64;
  for (int spins = 0; !done(); ++spins)
    if (spins >= kSpins) std::this_thread::yield();
}

// The processed vertices of a draw, in the batch's storage.
struct VertexSpan {
  ClipVertex* processed;
  ScreenVertex* screen;
  char* valid;
  char* named;
  char* onScreen;
  // The clip planes each vertex lies outside (OutsidePlanes).
  unsigned char* outside;
  // How far each vertex's colours, lighting and coordinates are worked
  // out (Finishing).

  char* finished;
};

// The states of a vertex's colours, lighting and coordinates, worked out
// by the first thread whose primitive needs them.
enum Finishing : char { kUnfinished = 0, kFinishing, kFinished };
// A corner's first coordinate where it is too far out to snap: no snapped
// corner comes near it.
constexpr int32_t kFarCorner = std::numeric_limits<int32_t>::min();

// Processing and set-up of one draw.
class DrawWork {
 public:
  DrawWork(const plD3D9RasterCommand& c, const VertexSpan& v) : m_c(c), m_v(v), m_vertices(c.vertices) {
    m_filled = c.fill != D3DFILL_WIREFRAME && c.fill != D3DFILL_POINT &&
               (c.type == D3DPT_TRIANGLELIST || c.type == D3DPT_TRIANGLESTRIP || c.type == D3DPT_TRIANGLEFAN);
    m_pretransformed = c.processor->Pretransformed();
    // Filled triangles of kept geometry take their positions first, and
    // the rest of a vertex only once a triangle of it covers pixels: most
    // of a far terrain's triangles cover none.
    m_lazy = m_filled && c.range != nullptr;
  }

  // Clears the vertices' marks and marks those an indexed draw names (a
  // terrain layer's strip covers some cells of its patch).
  void Begin() const {
    const UINT count = m_vertices.count;
    std::fill(m_v.valid, m_v.valid + count, 0);
    std::fill(m_v.onScreen, m_v.onScreen + count, 0);
    std::fill(m_v.outside, m_v.outside + count, 0);
    std::fill(m_v.finished, m_v.finished + count, m_lazy ? kUnfinished : kFinished);
    if (!m_vertices.indices) return;
    std::fill(m_v.named, m_v.named + count, 0);
    const UINT used = plD3D9VerticesOf(m_c.type, m_c.primitiveCount);
    for (UINT i = 0; i < used; ++i) {
      const long long v = RangeIndex(i);
      if (v >= 0 && v < count) m_v.named[static_cast<size_t>(v)] = 1;
    }
  }

  // The geometry of the range's vertices [begin, end), and where each
  // lies on the screen.
  void Geometry(UINT begin, UINT end) const {
    GeometryCache::Range& range = *m_c.range;
    for (UINT i = begin; i < end; ++i) {
      range.valid[i] = m_c.processor->Geometry(m_vertices.first + i, range.vertices[i]) ? 1 : 0;
      if (range.valid[i]) range.corners[i] = CornerOf(range.vertices[i].p);
    }
  }

  // Processes the vertices [begin, end) of the range.
  void Vertices(UINT begin, UINT end) const {
    const VertexProcessor& processor = *m_c.processor;
    const bool sparse = m_vertices.indices != nullptr;
    if (const GeometryCache::Range* range = m_c.range) {
      for (UINT i = begin; i < end; ++i) {
        if (!range->valid[i] || (sparse && !m_v.named[i])) continue;
        m_v.valid[i] = 1;
        if (m_lazy) {
          // Its position alone, kept with its geometry.
          const unsigned char outside = range->corners[i].outside;
          m_v.outside[i] = outside;
          m_v.onScreen[i] = outside == 0 ? 1 : 0;
          continue;
        }
        processor.Finish(m_vertices.first + i, range->vertices[i], m_v.processed[i]);
        ToScreen(i);
      }
      return;
    }
    for (UINT i = begin; i < end; ++i) {
      if (sparse && !m_v.named[i]) continue;
      m_v.valid[i] = processor.Process(m_vertices.first + i, m_v.processed[i]) ? 1 : 0;
      if (m_v.valid[i]) ToScreen(i);
    }
  }

  // Sets up the primitives [begin, end) of the call and hands each to emit,
  // in call order.
  template <class Emit>
  void Primitives(UINT begin, UINT end, Emit&& emit, ClipScratch& clip) const {
    const Setup& setup = *m_c.setup;
    const ClipVertex* processed = m_v.processed;
    const int attrCount = m_c.pipe->attrCount;
    Prim prim{};
    const auto line = [&](long long a, long long b, bool point) {
      if (a < 0 || b < 0) return;
      if (m_pretransformed) {
        if (setup.Line(setup.Pretransformed(processed[a]), setup.Pretransformed(processed[b]), point, prim)) emit(prim);
        return;
      }
      ClipVertex ends[2];
      if (!ClipSegment(processed[a], processed[b], attrCount, ends)) return;
      if (setup.Line(setup.Project(ends[0]), setup.Project(ends[1]), point, prim)) emit(prim);
    };
    // Wireframe and point fill draw the edges or the corners (without
    // culling). lead: the vertex whose colours flat shading takes, the
    // triangle's first in its own order.
    const auto triangle = [&](long long a, long long b, long long c, long long lead) {
      if (a < 0 || b < 0 || c < 0) return;
      if (m_c.fill == D3DFILL_WIREFRAME || m_c.fill == D3DFILL_POINT) {
        const bool point = m_c.fill == D3DFILL_POINT;
        line(a, point ? a : b, point);
        line(b, point ? b : c, point);
        line(c, point ? c : a, point);
        return;
      }
      // Most triangles lie inside every plane and need no copy to clip.
      if (m_v.onScreen[a] && m_v.onScreen[b] && m_v.onScreen[c]) {
        if (m_lazy && !Covers(a, b, c)) return;
        Finished(a), Finished(b), Finished(c);
        if (setup.Triangle(m_v.screen[a], m_v.screen[b], m_v.screen[c], prim, processed[lead].a)) emit(prim);
        return;
      }
      // A triangle outside one plane is clipped away whole.
      if (m_v.outside[a] & m_v.outside[b] & m_v.outside[c]) return;
      Finished(a), Finished(b), Finished(c);
      const float* flat = processed[lead].a;
      clip.poly.assign({processed[a], processed[b], processed[c]});
      const int n = ClipPolygon(clip.poly, clip.clipped, attrCount);
      if (n < 3) return;
      const ScreenVertex s0 = setup.Project(clip.poly[0]);
      ScreenVertex s1 = setup.Project(clip.poly[1]);
      for (int i = 2; i < n; ++i) {
        const ScreenVertex s2 = setup.Project(clip.poly[i]);
        if (setup.Triangle(s0, s1, s2, prim, flat)) emit(prim);
        s1 = s2;
      }
    };
    for (UINT p = begin; p < end; ++p) {
      switch (m_c.type) {
        case D3DPT_TRIANGLELIST:
          triangle(Local(3 * p), Local(3 * p + 1), Local(3 * p + 2), Local(3 * p));
          break;
        case D3DPT_TRIANGLESTRIP:
          // Odd triangles turn the other way round; each still leads with
          // its first vertex.
          if (p & 1)
            triangle(Local(p + 1), Local(p), Local(p + 2), Local(p));
          else
            triangle(Local(p), Local(p + 1), Local(p + 2), Local(p));
          break;
        case D3DPT_TRIANGLEFAN:
          // Fan triangle p is (p + 1, p + 2, 0) in its own order.
          triangle(Local(0), Local(p + 1), Local(p + 2), Local(p + 1));
          break;
        case D3DPT_LINELIST:
          line(Local(2 * p), Local(2 * p + 1), false);
          break;
        case D3DPT_LINESTRIP:
          line(Local(p), Local(p + 1), false);
          break;
        case D3DPT_POINTLIST: {
          const long long v = Local(p);
          line(v, v, true);
          break;
        }
        default:
          return;
      }
    }
  }

 private:
  // Whether the set-up takes the triangle of these vertices of kept
  // geometry, all inside every plane.
  bool Covers(long long a, long long b, long long c) const {
    const std::vector<GeometryCache::Corner>& corners = m_c.range->corners;
    const int32_t *ca = corners[static_cast<size_t>(a)].xy, *cb = corners[static_cast<size_t>(b)].xy,
                  *cc = corners[static_cast<size_t>(c)].xy;
    if (ca[0] == kFarCorner || cb[0] == kFarCorner || cc[0] == kFarCorner) return false;
    return m_c.setup->Covers(ca, cb, cc);
  }
  // Where a clip-space position lies: the clip planes it lies outside, or
  // its snapped corner on the screen.
  GeometryCache::Corner CornerOf(const float p[4]) const {
    GeometryCache::Corner c{{0, 0}, static_cast<unsigned char>(OutsidePlanes(p))};
    if (c.outside) return c;
    float x, y;
    m_c.setup->ScreenXY(p, x, y);
    if (!Setup::SnapCorner(x, y, c.xy)) c.xy[0] = kFarCorner;
    return c;
  }
  // Vertex i with its colours, lighting and coordinates, worked out here
  // unless another thread has or is at it (then waited for).
  void Finished(long long i) const {
    std::atomic_ref<char> state(m_v.finished[i]);
    if (state.load(std::memory_order_acquire) == kFinished) return;
    char expected = kUnfinished;
    if (!state.compare_exchange_strong(expected, kFinishing, std::memory_order_acquire)) {
      SpinUntil([&] { return state.load(std::memory_order_acquire) == kFinished; });
      return;
    }
    m_c.processor->Finish(m_vertices.first + static_cast<UINT>(i), m_c.range->vertices[static_cast<size_t>(i)],
                          m_v.processed[i]);
    if (m_v.onScreen[i]) m_v.screen[i] = m_c.setup->Project(m_v.processed[i]);
    state.store(kFinished, std::memory_order_release);
  }
  // Filled triangles take each vertex on the screen once, where it lies
  // inside every clip plane (a strip's vertex serves three triangles); the
  // others are clipped.
  void ToScreen(UINT i) const {
    if (!m_filled) return;
    if (m_pretransformed) {
      m_v.screen[i] = m_c.setup->Pretransformed(m_v.processed[i]);
      m_v.onScreen[i] = 1;
    } else if (const unsigned outside = OutsidePlanes(m_v.processed[i].p)) {
      m_v.outside[i] = static_cast<unsigned char>(outside);
    } else {
      m_v.screen[i] = m_c.setup->Project(m_v.processed[i]);
      m_v.onScreen[i] = 1;
    }
  }
  // Vertex i of the call as an index into the range (maybe outside it).
  long long RangeIndex(UINT i) const {
    if (!m_vertices.indices) return i;
    DWORD index;
    if (m_vertices.indexSize == 4) {
      std::memcpy(&index, m_vertices.indices + 4 * static_cast<size_t>(i), 4);
    } else {
      uint16_t small;
      std::memcpy(&small, m_vertices.indices + 2 * static_cast<size_t>(i), 2);
      index = small;
    }
    return static_cast<long long>(m_vertices.baseVertex) + index - m_vertices.first;
  }
  // Vertex i of the call as an index into the processed range; -1 when it
  // falls outside.
  long long Local(UINT i) const {
    const long long v = RangeIndex(i);
    return (v >= 0 && v < m_vertices.count && m_v.valid[static_cast<size_t>(v)]) ? v : -1;
  }

  const plD3D9RasterCommand& m_c;
  VertexSpan m_v;
  const plD3D9RasterVertices& m_vertices;
  bool m_filled = false;
  bool m_pretransformed = false;
  bool m_lazy = false;
};

// Waits until done reaches total: the other threads finish the last items
// of a step the next one needs.
void WaitForStep(const std::atomic<size_t>& done, size_t total) {
  SpinUntil([&] { return done.load(std::memory_order_acquire) >= total; });
}

// Returns once done() holds, or after kWatch: a thread that waits
// for another's next step a short while watches for it rather than sleep
// and be woken.
template <class Done>
void Watch(const Done& done) {
  const auto until = std::chrono::steady_clock::now() + kWatch;
  for (;;) {
    for (int i = 0; i < kWatchChecks; ++i) {
      if (done()) return;
      _mm_pause();
    }
    if (std::chrono::steady_clock::now() >= until) return;
  }
}

// Runs an item of a step and counts it done, also when it throws, so that
// no thread waits for it.
template <class F>
void Step(std::atomic<size_t>& done, const F& f) {
  try {
    f();
  } catch (...) {
    done.fetch_add(1, std::memory_order_release);
    throw;
  }
  done.fetch_add(1, std::memory_order_release);
}

// Items [0, count) of a step in as many runs as threads take them, each
// run taken first by the same thread (its home) batch after batch, so that
// what a thread makes of a draw's vertices, of its primitives and of the
// rows of the target stays in its caches for the next step and the next
// batch; a thread done with its run takes items of the others'.
class Runs {
 public:
  void Reset(size_t count, unsigned runs) {
    if (m_next.size() != runs) m_next = std::vector<std::atomic<size_t>>(runs);
    m_end.resize(runs);
    for (unsigned r = 0; r < runs; ++r) {
      m_next[r].store(count * r / runs, std::memory_order_relaxed);
      m_end[r] = count * (r + 1) / runs;
    }
    m_taken.store(0, std::memory_order_relaxed);
    m_count = count;
  }
  // Hands f each item the thread takes.
  template <class F>
  void Take(unsigned home, const F& f) {
    const unsigned runs = static_cast<unsigned>(m_next.size());
    for (unsigned k = 0; k < runs; ++k) {
      const unsigned r = (std::min(home, runs - 1) + k) % runs;
      for (size_t i = m_next[r].fetch_add(1); i < m_end[r]; i = m_next[r].fetch_add(1)) {
        m_taken.fetch_add(1, std::memory_order_relaxed);
        f(i);
      }
    }
  }
  // Whether items are left to take.
  bool Left() const { return m_taken.load(std::memory_order_relaxed) < m_count; }

 private:
  std::vector<std::atomic<size_t>> m_next;
  std::vector<size_t> m_end;
  std::atomic<size_t> m_taken{0};
  size_t m_count = 0;
};

}  // namespace

// A work item of a fill: a draw and its first vertex or primitive.
struct plD3D9RasterItem {
  plD3D9RasterCommand* command;
  UINT first;
};

// A chunk of primitives set up, in the order they were set up: first in
// the chunk's slots of the fill, [begin, end) of at most [begin, limit),
// then, when clipping made more than the slots hold, in extra; and the
// chunk's bins, the numbers of the primitives of each band from bandLow on.
struct plD3D9RasterChunk {
  plD3D9RasterItem item;
  size_t begin = 0, end = 0, limit = 0;
  std::vector<Prim> extra;
  // The number of the fill whose primitives the chunk holds set up and
  // binned (read and written atomically: the bands wait for it).
  uint64_t setUpIn = 0;
  int bandLow = 0, bandHigh = -1;
  long long pixels = 0;
  std::vector<uint32_t> binStart;
  std::vector<uint32_t> binIndex;
};

// What a batch needs only while it is filled: its processed vertices, its
// work items, its primitives set up and binned, and each thread's clipping
// buffers. A batch is filled only once the one before is done, so the
// rasteriser's two batches share one, and it keeps one fill's worth
// between frames.
struct plD3D9RasterFill {
  std::vector<ClipVertex> processed;
  std::vector<ScreenVertex> screen;
  std::vector<char> valid, named, onScreen;
  std::vector<unsigned char> outside;
  std::vector<char> finished;
  std::vector<plD3D9RasterItem> geometryItems, vertexItems;
  std::vector<plD3D9RasterChunk> chunks;
  // The chunks' slots: as many for a chunk as its primitives make
  // unclipped, so that a fill keeps no more than its batch asks for, and
  // the same room from fill to fill however the chunks fall to the threads.
  std::vector<Prim> slots;
  // The fills made in the storage: each numbers its chunks' marks.
  uint64_t fills = 0;
  std::vector<ClipScratch> clip;

  size_t PrimCount(const plD3D9RasterChunk& chunk) const { return chunk.end - chunk.begin + chunk.extra.size(); }
  // The chunk's primitive k, in the order they were set up.
  const Prim& PrimOf(const plD3D9RasterChunk& chunk, size_t k) const {
    const size_t inSlots = chunk.end - chunk.begin;
    return k < inSlots ? slots[chunk.begin + k] : chunk.extra[k - inSlots];
  }
};

// The draws held back, with the decoded states of each draw and the storage
// they write and sample (the first byte of each surface) and read (bytes of
// buffers). Filling the batch takes four steps, each shared out among the
// threads in items and begun once the one before is done: the marks of
// each draw's vertices and the geometry of new ranges, the vertices in
// chunks (of kept geometry only where they fall on the screen: the rest
// of such a vertex waits for the first triangle of it that covers pixels,
// in the next step), the primitives in chunks (each chunk binned to bands
// of rows), then the bands, each taking the chunks in call order (and waiting for
// each one still being set up, rather than for them all).
struct plD3D9RasterBatch {
  // The decoded states of the first pipeCount draws (the others kept for
  // the next draws).
  std::vector<std::unique_ptr<Pipe>> pipes;
  size_t pipeCount = 0;
  std::vector<std::unique_ptr<plD3D9RasterCommand>> commands;
  size_t commandCount = 0;
  // Primitives and vertices of the queued draws.
  size_t primitives = 0;
  size_t vertices = 0;
  std::vector<const BYTE*> written;
  std::vector<const BYTE*> sampled;

  // Where the batch is filled: that of the rasteriser, shared by its two
  // batches.
  plD3D9RasterFill* store = nullptr;
  size_t chunkCount = 0;
  // The threads that may enter the fill.
  unsigned entries = 0;
  int bandCount = 0;
  Runs vertexRuns, chunkRuns, bandRuns;
  std::atomic<unsigned> nextThread{0};
  std::atomic<size_t> nextBegin{0}, beginDone{0}, vertexDone{0}, chunkDone{0};
  // The number of the fill, which marks the chunks it has set up.
  uint64_t fillNumber = 0;
  const std::function<void()> fill = [this] { Fill(); };

  // Whether pipe's draw must wait until the batch is filled: it samples
  // what the batch writes, or writes what it samples.
  bool Conflicts(const Pipe& pipe) const {
    if (Holds(sampled, pipe.color) || Holds(sampled, pipe.depth)) return true;
    bool conflict = false;
    EachSampled(pipe, [&](const BYTE* bits) { conflict = conflict || Holds(written, bits); });
    return conflict;
  }
  void Remember(const Pipe& pipe) {
    for (const BYTE* bits : {static_cast<const BYTE*>(pipe.color), static_cast<const BYTE*>(pipe.depth)})
      if (bits && !Holds(written, bits)) written.push_back(bits);
    EachSampled(pipe, [&](const BYTE* bits) {
      if (bits && !Holds(sampled, bits)) sampled.push_back(bits);
    });
  }
  bool Reads(const BYTE* begin, const BYTE* end) const {
    for (size_t i = 0; i < commandCount; ++i)
      if (commands[i]->Reads(begin, end)) return true;
    return false;
  }
  plD3D9RasterCommand& NewCommand() {
    if (commands.size() == commandCount) commands.push_back(std::make_unique<plD3D9RasterCommand>());
    plD3D9RasterCommand& c = *commands[commandCount++];
    c.fillsRange = false;
    c.range = nullptr;
    c.processor.reset();
    c.setup.reset();
    return c;
  }
  // The primitives set up by the last fill.
  size_t Held() const {
    size_t held = 0;
    for (size_t i = 0; i < chunkCount; ++i) held += store->PrimCount(store->chunks[i]);
    return held;
  }
  void Empty() {
    commandCount = 0;
    pipeCount = 0;
    primitives = 0;
    vertices = 0;
    chunkCount = 0;
    written.clear();
    sampled.clear();
  }
  // The slots a draw's primitives take unclipped: one each, three for a
  // triangle drawn as its edges or corners.
  static size_t SlotsOf(const plD3D9RasterCommand& c, UINT primitives) {
    const bool triangles = c.type == D3DPT_TRIANGLELIST || c.type == D3DPT_TRIANGLESTRIP || c.type == D3DPT_TRIANGLEFAN;
    const bool outlined = c.fill == D3DFILL_WIREFRAME || c.fill == D3DFILL_POINT;
    return size_t{primitives} * (triangles && outlined ? 3 : 1);
  }
  // Readies the fill for threads entries into Fill: the storage of the
  // vertices, the items of each step and the bands the draws cover.
  void Prepare(unsigned threads, unsigned runs) {
    int bottom = 0;
    for (size_t k = 0; k < pipeCount; ++k) bottom = std::max(bottom, pipes[k]->clipBottom);
    bandCount = (bottom + kBandRows - 1) / kBandRows;
    size_t total = 0, slots = 0;
    store->geometryItems.clear();
    store->vertexItems.clear();
    chunkCount = 0;
    for (size_t i = 0; i < commandCount; ++i) {
      plD3D9RasterCommand& c = *commands[i];
      c.vertexBase = total;
      total += c.vertices.count;
      for (UINT v = 0; c.fillsRange && v < c.vertices.count; v += kVertexChunk) store->geometryItems.push_back({&c, v});
      for (UINT v = 0; v < c.vertices.count; v += kVertexChunk) store->vertexItems.push_back({&c, v});
      for (UINT p = 0; p < c.primitiveCount; p += kSetupChunk) {
        if (store->chunks.size() == chunkCount) store->chunks.emplace_back();
        plD3D9RasterChunk& chunk = store->chunks[chunkCount++];
        chunk.item = {&c, p};
        chunk.begin = chunk.end = slots;
        slots += SlotsOf(c, std::min(c.primitiveCount - p, kSetupChunk));
        chunk.limit = slots;
        chunk.extra.clear();
        chunk.bandHigh = -1;
      }
    }
    if (store->processed.size() < total) {
      store->processed.resize(total);
      store->screen.resize(total);
      store->valid.resize(total);
      store->named.resize(total);
      store->onScreen.resize(total);
      store->outside.resize(total);
      store->finished.resize(total);
    }
    if (store->slots.size() < slots) store->slots.resize(slots);
    if (store->clip.size() < threads) store->clip.resize(threads);
    entries = threads;
    nextThread = 0;
    for (std::atomic<size_t>* counter : {&nextBegin, &beginDone, &vertexDone, &chunkDone}) counter->store(0);
    fillNumber = ++store->fills;
    vertexRuns.Reset(store->vertexItems.size(), runs);
    chunkRuns.Reset(chunkCount, runs);
    bandRuns.Reset(static_cast<size_t>(bandCount), runs);
  }
  // The job of every thread that fills the batch.
  void Fill() {
    const unsigned thread = nextThread.fetch_add(1);
    if (thread >= entries) return;
    SetUpThrough(thread);
    FillBands();
  }
  // The steps before the primitives are set up.
  void SetUpVertices() {
    // The marks of each draw's vertices, then the geometry of new ranges.
    const size_t begins = commandCount + store->geometryItems.size();
    for (size_t i = nextBegin.fetch_add(1); i < begins; i = nextBegin.fetch_add(1))
      Step(beginDone, [&] {
        if (i < commandCount) {
          Work(*commands[i]).Begin();
        } else {
          const plD3D9RasterItem item = store->geometryItems[i - commandCount];
          Work(*item.command).Geometry(item.first, std::min(item.command->vertices.count, item.first + kVertexChunk));
        }
      });
    WaitForStep(beginDone, begins);
    vertexRuns.Take(t_runHome, [&](size_t i) {
      Step(vertexDone, [&] {
        const plD3D9RasterItem item = store->vertexItems[i];
        Work(*item.command).Vertices(item.first, std::min(item.command->vertices.count, item.first + kVertexChunk));
      });
    });
    WaitForStep(vertexDone, store->vertexItems.size());
  }
  // The steps before the bands, as the thread of that number, up to the
  // chunks it takes: others may still set theirs up.
  void SetUpThrough(unsigned thread) {
    SetUpVertices();
    chunkRuns.Take(t_runHome, [&](size_t i) {
      plD3D9RasterChunk& chunk = store->chunks[i];
      // Marked set up also when it throws, so that no band waits for it;
      // its bands then skip it, whatever of its bins it made.
      struct Mark {
        plD3D9RasterChunk& chunk;
        uint64_t number;
        int exceptions = std::uncaught_exceptions();
        ~Mark() {
          if (std::uncaught_exceptions() > exceptions) chunk.bandHigh = -1;
          std::atomic_ref<uint64_t>(chunk.setUpIn).store(number, std::memory_order_release);
        }
      } mark{chunk, fillNumber};
      Step(chunkDone, [&] {
        SetUpChunk(chunk, thread);
        Bin(chunk, *store, *chunk.item.command->pipe);
      });
    });
  }
  // The steps before the bands, as the thread of that number, every chunk
  // set up.
  void SetUp(unsigned thread) {
    SetUpThrough(thread);
    WaitForStep(chunkDone, chunkCount);
  }
  // The batch set up on the calling thread alone (a draw waited for):
  // whether its primitives cover pixels enough to share the bands out.
  bool SetUpHere() {
    SetUp(nextThread.fetch_add(1));
    long long pixels = 0;
    for (size_t i = 0; i < chunkCount; ++i) pixels += store->chunks[i].pixels;
    return pixels >= kParallelPixels;
  }
  // Every primitive over all its rows, in call order: on one thread, a
  // primitive is filled while it is in the caches.
  void FillInOrder() {
    for (size_t i = 0; i < chunkCount; ++i) FillChunk(store->chunks[i]);
  }
  // The batch set up and filled on the calling thread alone, a chunk at a
  // time: every chunk is set up into the first chunk's slots and filled
  // before the next, so that its primitives are written and read in the
  // caches rather than a batch's worth passing through memory.
  void SetUpAndFillHere() {
    const unsigned thread = nextThread.fetch_add(1);
    SetUpVertices();
    for (size_t i = 0; i < chunkCount; ++i) {
      plD3D9RasterChunk& chunk = store->chunks[i];
      chunk.limit -= chunk.begin;
      chunk.begin = chunk.end = 0;
      SetUpChunk(chunk, thread);
      FillChunk(chunk);
    }
  }
  void FillBands() {
    bandRuns.Take(t_runHome, [&](size_t b) { FillBand(static_cast<int>(b)); });
  }
  // Band b, taking the chunks in call order, each once it is set up.
  void FillBand(int b) const {
    const int top = b * kBandRows;
    for (size_t i = 0; i < chunkCount; ++i) {
      plD3D9RasterChunk& chunk = store->chunks[i];
      WaitForSetUp(chunk);
      if (b < chunk.bandLow || b > chunk.bandHigh) continue;
      const Pipe& pipe = *chunk.item.command->pipe;
      const size_t k = static_cast<size_t>(b - chunk.bandLow);
      for (uint32_t n = chunk.binStart[k]; n < chunk.binStart[k + 1]; ++n)
        FillPrim(pipe, store->PrimOf(chunk, chunk.binIndex[n]), top, top + kBandRows - 1);
    }
  }

 private:
  DrawWork Work(const plD3D9RasterCommand& c) {
    const size_t at = c.vertexBase;
    return DrawWork(
        c, {store->processed.data() + at, store->screen.data() + at, store->valid.data() + at, store->named.data() + at,
            store->onScreen.data() + at, store->outside.data() + at, store->finished.data() + at});
  }
  // Waits until the chunk's primitives are set up and binned.
  void WaitForSetUp(plD3D9RasterChunk& chunk) const {
    SpinUntil([&] { return std::atomic_ref<uint64_t>(chunk.setUpIn).load(std::memory_order_acquire) == fillNumber; });
  }
  // Sets up the primitives of a chunk into its slots, then after them.
  void SetUpChunk(plD3D9RasterChunk& chunk, unsigned thread) {
    const plD3D9RasterCommand& c = *chunk.item.command;
    Prim* const slots = store->slots.data();
    Work(c).Primitives(
        chunk.item.first, std::min(c.primitiveCount, chunk.item.first + kSetupChunk),
        [&](const Prim& p) {
          if (chunk.end < chunk.limit)
            slots[chunk.end++] = p;
          else
            chunk.extra.push_back(p);
        },
        store->clip[thread]);
  }
  void FillChunk(const plD3D9RasterChunk& chunk) const {
    const Pipe& pipe = *chunk.item.command->pipe;
    for (size_t k = 0, n = store->PrimCount(chunk); k < n; ++k)
      FillPrim(pipe, store->PrimOf(chunk, k), pipe.clipTop, pipe.clipBottom - 1);
  }
  // The primitives of each band of rows a chunk covers, in call order.
  static void Bin(plD3D9RasterChunk& chunk, const plD3D9RasterFill& store, const Pipe& pipe) {
    chunk.bandLow = std::numeric_limits<int>::max();
    chunk.bandHigh = -1;
    chunk.pixels = 0;
    const size_t count = store.PrimCount(chunk);
    for (size_t k = 0; k < count; ++k) {
      const Prim& prim = store.PrimOf(chunk, k);
      chunk.pixels += Coverage(prim, pipe);
      chunk.bandLow = std::min(chunk.bandLow, prim.yMin / kBandRows);
      chunk.bandHigh = std::max(chunk.bandHigh, prim.yMax / kBandRows);
    }
    if (chunk.bandHigh < 0) return;
    const size_t bands = static_cast<size_t>(chunk.bandHigh - chunk.bandLow + 1);
    chunk.binStart.assign(bands + 1, 0);
    for (size_t k = 0; k < count; ++k) {
      const Prim& prim = store.PrimOf(chunk, k);
      for (int b = prim.yMin / kBandRows; b <= prim.yMax / kBandRows; ++b)
        ++chunk.binStart[static_cast<size_t>(b - chunk.bandLow) + 1];
    }
    for (size_t b = 0; b < bands; ++b) chunk.binStart[b + 1] += chunk.binStart[b];
    chunk.binIndex.resize(chunk.binStart[bands]);
    std::vector<uint32_t> next(chunk.binStart.begin(), chunk.binStart.end() - 1);
    for (size_t k = 0; k < count; ++k) {
      const Prim& prim = store.PrimOf(chunk, k);
      for (int b = prim.yMin / kBandRows; b <= prim.yMax / kBandRows; ++b)
        chunk.binIndex[next[static_cast<size_t>(b - chunk.bandLow)]++] = static_cast<uint32_t>(k);
    }
  }
};

struct plD3D9Rasterizer::Scratch {
  // The draws held back, and those the workers fill meanwhile: while the
  // calling thread goes on with the next draws, the batch before is
  // processed, set up and filled (waited for before the next is filled, and
  // whenever the device reads, writes or frees a surface or writes a
  // buffer a draw reads).
  plD3D9RasterBatch batches[2];
  int queuedIndex = 0;
  bool inFlight = false;
  // The number of the queued batch: ranges of the geometry cache read by
  // this batch or the one before are kept.
  uint64_t serial = 2;
  plD3D9RasterBatch& Queued() { return batches[queuedIndex]; }
  plD3D9RasterBatch& Filling() { return batches[1 - queuedIndex]; }
  // The states of the draw being made, before it joins the queue, and
  // what each draw starts them from: the default states over zeroed bytes,
  // so that the same states make the same bytes and a run of draws with
  // the same states shares one queue slot.
  Pipe incoming;
  Pipe blank;

  // Where the batches are filled, one after the other.
  plD3D9RasterFill fillStore;

  Scratch() {
    std::memset(static_cast<void*>(&blank), 0, sizeof(Pipe));
    new (&blank) Pipe;
    for (plD3D9RasterBatch& batch : batches) batch.store = &fillStore;
  }

  GeometryCache geometry;
  MipStepsCache mipSteps;
};

plD3D9Rasterizer::plD3D9Rasterizer(unsigned threads) {
  if (threads == 0) threads = std::clamp(plWin32::UsableCores(), 1u, 8u);
  // The workers the system gives: with none the calling thread fills every band.
  m_workers.reserve(threads);
  for (unsigned i = 1; i < threads; ++i) {
    std::thread worker;
    if (!plWin32::StartThread(
            worker, [this, i] { WorkerLoop(i - 1); }, "rasteriser"))
      break;
    m_workers.push_back(std::move(worker));
  }
}

plD3D9Rasterizer::~plD3D9Rasterizer() {
  // A fill still on the workers reads the batch: it ends first. It can only
  // fail for want of memory, which a destructor cannot report.
  try {
    JoinFill();
  } catch (...) {
  }
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_quit = true;
  }
  m_start.notify_all();
  for (std::thread& t : m_workers) t.join();
}

void plD3D9Rasterizer::WorkerLoop(unsigned index) {
  plWin32::PrepareThreadSignalStack();
  t_runHome = index;
  unsigned seen = 0;
  for (;;) {
    // The batches of a frame come a fraction of a millisecond apart: a
    // worker watches for the next one a while before it sleeps, which
    // spares the calling thread a wake-up call per batch. It does so only
    // after a batch that came close behind the one before, and stops at a
    // present: an editor that draws little would otherwise keep the
    // workers' cores busy between its frames.
    Watch([&] {
      return m_generation.load(std::memory_order_acquire) != seen || !m_jobsClose.load(std::memory_order_relaxed);
    });
    const std::function<void()>* job;
    {
      std::unique_lock<std::mutex> lock(m_mutex);
      ++m_sleeping;
      m_start.wait(lock, [&] { return m_quit || m_generation.load(std::memory_order_relaxed) != seen; });
      --m_sleeping;
      if (m_quit) return;
      seen = m_generation.load(std::memory_order_relaxed);
      // A worker that wakes after the job is over has nothing to do.
      job = m_job;
      if (!job) continue;
      ++m_active;
    }
    // What a band throws (memory running out) is handed to the calling
    // thread, which rethrows it once every worker is done.
    std::exception_ptr failure;
    try {
      (*job)();
    } catch (...) {
      failure = std::current_exception();
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    if (failure && !m_failure) m_failure = failure;
    if (--m_active == 0) {
      m_lastEnd = std::chrono::steady_clock::now();
      m_done.notify_one();
    }
  }
}

// The job hands out its bands from a shared counter, so when the calling
// thread runs out of bands every band is taken: the call then waits only
// for the workers still filling one, not for those the system has not
// woken yet.
void plD3D9Rasterizer::RunBands(const std::function<void()>& job) {
  // The workers take one job at a time.
  JoinFill();
  Launch(job, false);
  Join(job);
}

void plD3D9Rasterizer::ShareRows(LONG top, LONG bottom, size_t elements,
                                 const std::function<void(LONG top, LONG bottom)>& rows) {
  if (top >= bottom) return;
  const size_t bands = static_cast<size_t>(bottom - top + kBandRows - 1) / kBandRows;
  if (bands <= 1 || m_workers.empty() || elements < static_cast<size_t>(kParallelPixels)) {
    rows(top, bottom);
    return;
  }
  Runs runs;
  runs.Reset(bands, Threads());
  RunBands([&] {
    runs.Take(t_runHome, [&](size_t b) {
      const LONG first = top + static_cast<LONG>(b) * kBandRows;
      rows(first, std::min<LONG>(first + kBandRows, bottom));
    });
  });
}

void plD3D9Rasterizer::Launch(const std::function<void()>& job, bool batch) {
  if (m_workers.empty()) return;
  // A worker counts itself asleep under the lock before it checks the
  // generation: one that is not counted here sees the new job.
  bool sleepers = false;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_job = &job;
    m_jobsClose.store(batch && std::chrono::steady_clock::now() - m_lastEnd < kWatch, std::memory_order_relaxed);
    m_generation.fetch_add(1, std::memory_order_release);
    sleepers = m_sleeping > 0;
  }
  if (sleepers) m_start.notify_all();
}

void plD3D9Rasterizer::Join(const std::function<void()>& job) {
  std::exception_ptr failure;
  try {
    job();
  } catch (...) {
    failure = std::current_exception();
  }
  if (!m_workers.empty()) {
    // The job may live in the caller's frame: no worker may still run it
    // when this returns or throws.
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_job = nullptr;
    }
    // The workers still in the job fill their last band: a short while,
    // which the calling thread watches rather than sleep and be woken.
    Watch([this] { return m_active.load(std::memory_order_acquire) == 0; });
    std::unique_lock<std::mutex> lock(m_mutex);
    m_done.wait(lock, [this] { return m_active.load(std::memory_order_relaxed) == 0; });
    std::exception_ptr worker = std::exchange(m_failure, nullptr);
    if (!failure) failure = worker;
  }
  if (failure) std::rethrow_exception(failure);
}

// The queue slot of a draw's decoded states: the last one when they are the
// same.
uint32_t plD3D9Rasterizer::PipeSlot(plD3D9RasterBatch& queue, const Pipe& pipe) {
  if (queue.pipeCount == 0 || std::memcmp(queue.pipes[queue.pipeCount - 1].get(), &pipe, sizeof(Pipe)) != 0) {
    if (queue.pipes.size() == queue.pipeCount) queue.pipes.push_back(std::make_unique<Pipe>());
    std::memcpy(static_cast<void*>(queue.pipes[queue.pipeCount].get()), &pipe, sizeof(Pipe));
    queue.Remember(pipe);
    ++queue.pipeCount;
  }
  return static_cast<uint32_t>(queue.pipeCount - 1);
}

void plD3D9Rasterizer::Draw(const plD3D9RasterState& state, D3DPRIMITIVETYPE type, UINT primitiveCount,
                            const plD3D9RasterVertices& vertices) {
  if (!state.states || primitiveCount == 0 || vertices.count == 0) return;
  // Vertices (or indices) from one primitive to the next: each part of a
  // large draw starts at its first primitive's. A fan's triangles all share
  // its first vertex: it is drawn whole.
  UINT perPrimitive = 0;
  switch (type) {
    case D3DPT_TRIANGLELIST:
      perPrimitive = 3;
      break;
    case D3DPT_LINELIST:
      perPrimitive = 2;
      break;
    case D3DPT_TRIANGLESTRIP:
    case D3DPT_LINESTRIP:
    case D3DPT_POINTLIST:
      perPrimitive = 1;
      break;
    case D3DPT_TRIANGLEFAN:
      break;
    default:
      return;
  }
  if (primitiveCount <= kDrawPart || perPrimitive == 0) {
    DrawPart(state, type, primitiveCount, vertices);
    return;
  }
  for (UINT first = 0; first < primitiveCount; first += kDrawPart) {
    const UINT count = std::min(kDrawPart, primitiveCount - first);
    const size_t offset = static_cast<size_t>(first) * perPrimitive;
    plD3D9RasterVertices part = vertices;
    if (part.indices) {
      part.indices += offset * part.indexSize;
    } else {
      // The part reads the vertices of its own primitives.
      if (offset >= vertices.count) break;
      part.first = vertices.first + static_cast<UINT>(offset);
      part.count = std::min<UINT>(plD3D9VerticesOf(type, count), vertices.count - static_cast<UINT>(offset));
    }
    DrawPart(state, type, count, part);
  }
}

void plD3D9Rasterizer::DrawPart(const plD3D9RasterState& state, D3DPRIMITIVETYPE type, UINT primitiveCount,
                                const plD3D9RasterVertices& vertices) {
  // The buffers of the last draws, kept for the next ones.
  if (!m_scratch) m_scratch = std::make_unique<Scratch>();
  Scratch& scratch = *m_scratch;
  Pipe& incoming = scratch.incoming;
  std::memcpy(static_cast<void*>(&incoming), &scratch.blank, sizeof(Pipe));
  std::array<int, kMaxTexStages> stageSets{};
  if (!MakePipe(state, incoming, stageSets, &scratch.mipSteps)) return;
  // The queue changes as it fills (Queued): it is looked up again after
  // each fill.
  if (scratch.Queued().Conflicts(incoming) || Full(scratch.Queued())) FillBatch();

  // The draw waits in the queue as it reads the device now. Memory of the
  // caller's is copied, and so is what it reads of a buffer locked now,
  // which may change before the draw is processed.
  plD3D9RasterBatch& queue = scratch.Queued();
  const bool locked = vertices.indicesLocked ||
                      std::any_of(state.streams.begin(), state.streams.end(),
                                  [](const plD3D9RasterStream& s) { return s.data && s.id == 0 && !s.caller; });
  plD3D9RasterCommand& command = queue.NewCommand();
  command.type = type;
  command.primitiveCount = primitiveCount;
  command.fill = state.states->render[D3DRS_FILLMODE];
  command.stageSets = stageSets;
  command.Own(state, vertices);
  if (locked && !command.owned) command.Copy();
  command.pipe = queue.pipes[PipeSlot(queue, incoming)].get();
  command.processor.emplace(command.state, *command.pipe, command.stageSets);
  command.setup.emplace(command.state, *command.pipe);
  GeometryKey key;
  if (!command.owned && plD3D9::Machine().rasterVertexCache &&
      command.processor->KeyOf(vertices.first, vertices.count, key)) {
    key.screen = command.setup->ScreenMapping();
    command.range = scratch.geometry.Find(key, scratch.serial);
    if (!command.range) command.fillsRange = (command.range = scratch.geometry.Add(key, scratch.serial)) != nullptr;
  }
  queue.primitives += primitiveCount;
  queue.vertices += vertices.count;
  // A pixel program reads the device's constants, which the next call may
  // change: its draw is filled before the call returns. With one thread
  // nothing is shared out: the primitives are filled while they are in the
  // caches.
  if (incoming.program || !plD3D9::Machine().rasterQueueDraws || Threads() == 1)
    FillBatch(true);
  else if (queue.primitives >= kQueuedPrimitives || queue.vertices >= kQueuedVertices)
    FillBatch();
}

bool plD3D9Rasterizer::Full(const plD3D9RasterBatch& queue) const {
  if (queue.pipeCount >= kQueuedDraws) return true;
  return queue.commandCount >= (FillBusy() ? kBusyDraws : kQueuedDraws);
}

size_t plD3D9Rasterizer::GeometryCacheBytes() const { return m_scratch ? m_scratch->geometry.Bytes() : 0; }

bool plD3D9Rasterizer::FillBusy() const {
  if (!m_scratch || !m_scratch->inFlight) return false;
  const plD3D9RasterBatch& filling = m_scratch->Filling();
  return filling.bandRuns.Left();
}

void plD3D9Rasterizer::Finish() {
  if (m_scratch && m_scratch->Queued().commandCount > 0)
    FillBatch(true);
  else
    JoinFill();
}

void plD3D9Rasterizer::Writing(const BYTE* begin, const BYTE* end) {
  if (!m_scratch) return;
  // The draws being filled read the buffer now: they end first. The queued
  // ones that read it take a copy of what they read, and wait on.
  if (m_scratch->inFlight && m_scratch->Filling().Reads(begin, end)) JoinFill();
  plD3D9RasterBatch& queue = m_scratch->Queued();
  for (size_t i = 0; i < queue.commandCount; ++i)
    if (queue.commands[i]->Reads(begin, end)) queue.commands[i]->Copy();
}

void plD3D9Rasterizer::JoinFill() {
  if (!m_scratch || !m_scratch->inFlight) return;
  plD3D9RasterBatch& filling = m_scratch->Filling();
  m_scratch->inFlight = false;
  try {
    Join(filling.fill);
  } catch (...) {
    filling.Empty();
    throw;
  }
  m_mostHeld = std::max(m_mostHeld, filling.Held());
  filling.Empty();
}

void plD3D9Rasterizer::FillBatch(bool wait) {
  Scratch& scratch = *m_scratch;
  plD3D9RasterBatch& queue = scratch.Queued();
  // The batch before is filled first: the pixels see the draws in call
  // order.
  try {
    JoinFill();
  } catch (...) {
    queue.Empty();
    throw;
  }
  if (queue.commandCount == 0) {
    queue.Empty();
    return;
  }
  ++scratch.serial;
  // A little work waited for is done here rather than waking every worker
  // for a few hundred pixels (glyphs, markers).
  if (Threads() == 1 || (wait && queue.primitives < kInlinePrimitives)) {
    queue.Prepare(Threads() + 1, Threads());
    try {
      if (Threads() == 1) {
        queue.SetUpAndFillHere();
      } else if (queue.SetUpHere()) {
        Launch(queue.fill, true);
        Join(queue.fill);
      } else {
        queue.FillInOrder();
      }
    } catch (...) {
      queue.Empty();
      throw;
    }
    m_mostHeld = std::max(m_mostHeld, queue.Held());
    queue.Empty();
    return;
  }
  // The workers process, set up and fill the batch while this thread goes
  // on with the next draws.
  queue.Prepare(Threads() + 1, Threads());
  scratch.queuedIndex = 1 - scratch.queuedIndex;
  scratch.inFlight = true;
  Launch(scratch.Filling().fill, true);
  if (wait) JoinFill();
}
