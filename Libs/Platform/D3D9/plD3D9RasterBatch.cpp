#include "D3D9/plD3D9RasterBatch.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <exception>
#include <limits>

using namespace plD3D9RasterDetail;

namespace {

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

// The processing and set-up of a draw of the batch filled in the storage.
DrawWork WorkOf(plD3D9RasterFill& store, const plD3D9RasterCommand& c) {
  const size_t at = c.vertexBase;
  return DrawWork(
      c, {store.processed.data() + at, store.screen.data() + at, store.valid.data() + at, store.named.data() + at,
          store.onScreen.data() + at, store.outside.data() + at, store.finished.data() + at});
}

}  // namespace

bool plD3D9RasterBatch::Conflicts(const Pipe& pipe) const {
  if (Holds(sampled, pipe.color) || Holds(sampled, pipe.depth)) return true;
  bool conflict = false;
  EachSampled(pipe, [&](const BYTE* bits) { conflict = conflict || Holds(written, bits); });
  return conflict;
}

void plD3D9RasterBatch::Remember(const Pipe& pipe) {
  for (const BYTE* bits : {static_cast<const BYTE*>(pipe.color), static_cast<const BYTE*>(pipe.depth)})
    if (bits && !Holds(written, bits)) written.push_back(bits);
  EachSampled(pipe, [&](const BYTE* bits) {
    if (bits && !Holds(sampled, bits)) sampled.push_back(bits);
  });
}

bool plD3D9RasterBatch::Reads(const BYTE* begin, const BYTE* end) const {
  for (size_t i = 0; i < commandCount; ++i)
    if (commands[i]->Reads(begin, end)) return true;
  return false;
}

plD3D9RasterCommand& plD3D9RasterBatch::NewCommand() {
  if (commands.size() == commandCount) commands.push_back(std::make_unique<plD3D9RasterCommand>());
  plD3D9RasterCommand& c = *commands[commandCount++];
  c.fillsRange = false;
  c.range = nullptr;
  c.processor.reset();
  c.setup.reset();
  return c;
}

size_t plD3D9RasterBatch::Held() const {
  size_t held = 0;
  for (size_t i = 0; i < chunkCount; ++i) held += store->PrimCount(store->chunks[i]);
  return held;
}

void plD3D9RasterBatch::Empty() {
  commandCount = 0;
  pipeCount = 0;
  primitives = 0;
  vertices = 0;
  chunkCount = 0;
  written.clear();
  sampled.clear();
}

size_t plD3D9RasterBatch::SlotsOf(const plD3D9RasterCommand& c, UINT primitives) {
  const bool triangles = c.type == D3DPT_TRIANGLELIST || c.type == D3DPT_TRIANGLESTRIP || c.type == D3DPT_TRIANGLEFAN;
  const bool outlined = c.fill == D3DFILL_WIREFRAME || c.fill == D3DFILL_POINT;
  return size_t{primitives} * (triangles && outlined ? 3 : 1);
}

void plD3D9RasterBatch::Prepare(unsigned threads, unsigned runs) {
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

void plD3D9RasterBatch::Fill() {
  const unsigned thread = nextThread.fetch_add(1);
  if (thread >= entries) return;
  SetUpThrough(thread);
  FillBands();
}

void plD3D9RasterBatch::SetUpVertices() {
  // The marks of each draw's vertices, then the geometry of new ranges.
  const size_t begins = commandCount + store->geometryItems.size();
  for (size_t i = nextBegin.fetch_add(1); i < begins; i = nextBegin.fetch_add(1))
    Step(beginDone, [&] {
      if (i < commandCount) {
        WorkOf(*store, *commands[i]).Begin();
      } else {
        const plD3D9RasterItem item = store->geometryItems[i - commandCount];
        WorkOf(*store, *item.command)
            .Geometry(item.first, std::min(item.command->vertices.count, item.first + kVertexChunk));
      }
    });
  WaitForStep(beginDone, begins);
  vertexRuns.Take(t_runHome, [&](size_t i) {
    Step(vertexDone, [&] {
      const plD3D9RasterItem item = store->vertexItems[i];
      WorkOf(*store, *item.command)
          .Vertices(item.first, std::min(item.command->vertices.count, item.first + kVertexChunk));
    });
  });
  WaitForStep(vertexDone, store->vertexItems.size());
}

void plD3D9RasterBatch::SetUpThrough(unsigned thread) {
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

void plD3D9RasterBatch::SetUp(unsigned thread) {
  SetUpThrough(thread);
  WaitForStep(chunkDone, chunkCount);
}

bool plD3D9RasterBatch::SetUpHere() {
  SetUp(nextThread.fetch_add(1));
  long long pixels = 0;
  for (size_t i = 0; i < chunkCount; ++i) pixels += store->chunks[i].pixels;
  return pixels >= kParallelPixels;
}

void plD3D9RasterBatch::FillInOrder() {
  for (size_t i = 0; i < chunkCount; ++i) FillChunk(store->chunks[i]);
}

void plD3D9RasterBatch::SetUpAndFillHere() {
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

void plD3D9RasterBatch::FillBands() {
  bandRuns.Take(t_runHome, [&](size_t b) { FillBand(static_cast<int>(b)); });
}

void plD3D9RasterBatch::FillBand(int b) const {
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

void plD3D9RasterBatch::WaitForSetUp(plD3D9RasterChunk& chunk) const {
  SpinUntil([&] { return std::atomic_ref<uint64_t>(chunk.setUpIn).load(std::memory_order_acquire) == fillNumber; });
}

void plD3D9RasterBatch::SetUpChunk(plD3D9RasterChunk& chunk, unsigned thread) {
  const plD3D9RasterCommand& c = *chunk.item.command;
  Prim* const slots = store->slots.data();
  WorkOf(*store, c).Primitives(
      chunk.item.first, std::min(c.primitiveCount, chunk.item.first + kSetupChunk),
      [&](const Prim& p) {
        if (chunk.end < chunk.limit)
          slots[chunk.end++] = p;
        else
          chunk.extra.push_back(p);
      },
      store->clip[thread]);
}

void plD3D9RasterBatch::FillChunk(const plD3D9RasterChunk& chunk) const {
  const Pipe& pipe = *chunk.item.command->pipe;
  for (size_t k = 0, n = store->PrimCount(chunk); k < n; ++k)
    FillPrim(pipe, store->PrimOf(chunk, k), pipe.clipTop, pipe.clipBottom - 1);
}

void plD3D9RasterBatch::Bin(plD3D9RasterChunk& chunk, const plD3D9RasterFill& store, const Pipe& pipe) {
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
