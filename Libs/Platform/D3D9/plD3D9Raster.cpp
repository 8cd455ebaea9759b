#include "D3D9/plD3D9Raster.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <exception>
#include <new>
#include <type_traits>
#include <utility>

#include "D3D9/plD3D9Config.h"
#include "D3D9/plD3D9RasterClip.h"
#include "D3D9/plD3D9RasterPipe.h"
#include "D3D9/plD3D9RasterSetup.h"
#include "D3D9/plD3D9RasterVertex.h"
#include "Win32/plWin32Exception.h"
#include "Win32/plWin32Thread.h"

using namespace plD3D9RasterDetail;

namespace {

// Rows of one band. The threads take bands one after the other from a
// shared counter, so that a thread the system holds back delays only the
// band it has.
constexpr int kBandRows = 8;
// Primitives set up before they are filled.
constexpr size_t kBatch = 8192;
// Below this many covered pixels (by bounding boxes) a batch is filled on
// the calling thread.
constexpr long long kParallelPixels = 16384;
// From this many vertices on, a draw's vertices are processed by every
// thread, in chunks of kVertexChunk.
constexpr UINT kParallelVertices = 2048;
constexpr UINT kVertexChunk = 512;
// From this many primitives on, a draw's primitives are set up (clipped,
// projected, their edges and planes made) by every thread, kSetupRound at a
// time in chunks of kSetupChunk; the calling thread then takes each chunk's
// primitives in call order, so the bands see the order of a serial set-up.
constexpr UINT kParallelPrimitives = 4096;
constexpr UINT kSetupChunk = 512;
constexpr UINT kSetupRound = 8192;
// The geometry cache holds at most this many ranges and vertices (about
// 10 MB, the patches of a 384 x 384 terrain); the range used longest ago
// goes first.
constexpr size_t kCacheRanges = 256;
constexpr size_t kCacheVertices = 256 * 1024;
// Draws held back at most (their decoded states take about 20 KB each),
// and the pixels they cover (by Coverage) from which they are filled: work
// enough to share out, in primitives that stay in the caches.
constexpr size_t kQueuedDraws = 64;
constexpr long long kQueuedPixels = 1 << 19;

static_assert(std::is_trivially_copyable_v<Pipe>, "decoded states are compared and copied as bytes");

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
// stays on the calling thread rather than waking every worker for a few
// hundred pixels.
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
// since, other transforms or other elements make a new range.
class GeometryCache {
 public:
  struct Range {
    GeometryKey key;
    std::vector<GeometryVertex> vertices;
    std::vector<char> valid;
    uint64_t used = 0;
  };

  Range* Find(const GeometryKey& key) {
    for (const auto& r : m_ranges)
      if (r->key == key) {
        r->used = ++m_clock;
        return r.get();
      }
    return nullptr;
  }

  // A range for key, its vertices to be filled by the caller; null when
  // the range is too large to keep.
  Range* Add(const GeometryKey& key) {
    if (key.count > kCacheVertices) return nullptr;
    std::unique_ptr<Range> range;
    while (!m_ranges.empty() && (m_ranges.size() >= kCacheRanges || m_vertices + key.count > kCacheVertices)) {
      auto oldest = std::min_element(m_ranges.begin(), m_ranges.end(),
                                     [](const auto& a, const auto& b) { return a->used < b->used; });
      m_vertices -= (*oldest)->vertices.size();
      range = std::move(*oldest);
      *oldest = std::move(m_ranges.back());
      m_ranges.pop_back();
    }
    if (!range) range = std::make_unique<Range>();
    range->key = key;
    range->vertices.resize(key.count);
    range->valid.assign(key.count, 0);
    range->used = ++m_clock;
    m_vertices += key.count;
    m_ranges.push_back(std::move(range));
    return m_ranges.back().get();
  }

 private:
  std::vector<std::unique_ptr<Range>> m_ranges;
  size_t m_vertices = 0;
  uint64_t m_clock = 0;
};

// What one chunk of primitives made, and its clipping buffers.
struct SetupChunk {
  std::vector<Prim> prims;
  std::vector<ClipVertex> poly;
  std::vector<ClipVertex> clipped;
};

// The primitives of the draws held back, with the decoded states of each
// draw and the storage they write and sample (the first byte of each
// surface).
struct QueuedBatch {
  // The decoded states of the first pipeCount draws (the others kept for
  // the next draws), and the draw of each primitive.
  std::vector<std::unique_ptr<Pipe>> pipes;
  size_t pipeCount = 0;
  std::vector<Prim> prims;
  std::vector<uint32_t> primPipe;
  long long pixels = 0;
  std::vector<const BYTE*> written;
  std::vector<const BYTE*> sampled;
  // While the batch is filled: the states of each draw and the primitives
  // of each band of rows, in call order, and the job that fills them.
  std::vector<const Pipe*> fillPipes;
  std::vector<std::vector<uint32_t>> bands;
  int bandCount = 0;
  std::atomic<int> nextBand{0};
  const std::function<void()> fill = [this] { FillBands(); };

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
  void Empty() {
    prims.clear();
    primPipe.clear();
    pixels = 0;
    written.clear();
    sampled.clear();
    pipeCount = 0;
  }
  // Fills the primitives of the bands still to take.
  void FillBands() {
    for (int b = nextBand.fetch_add(1); b < bandCount; b = nextBand.fetch_add(1)) {
      const int top = b * kBandRows;
      for (uint32_t i : bands[static_cast<size_t>(b)])
        FillPrim(*fillPipes[primPipe[i]], prims[i], top, top + kBandRows - 1);
    }
  }
};

struct plD3D9Rasterizer::Scratch {
  // The draws held back, and those the workers fill meanwhile: while the
  // calling thread sets up the next draws, the batch before is filled
  // (waited for before the next is filled, and whenever the device reads,
  // writes or frees a surface).
  QueuedBatch batches[2];
  int queuedIndex = 0;
  bool inFlight = false;
  QueuedBatch& Queued() { return batches[queuedIndex]; }
  QueuedBatch& Filling() { return batches[1 - queuedIndex]; }
  // The states of the draw being made, before it joins the queue, and
  // what each draw starts them from: the default states over zeroed bytes,
  // so that the same states make the same bytes and a run of draws with
  // the same states shares one queue slot.
  Pipe incoming;
  Pipe blank;

  Scratch() {
    std::memset(static_cast<void*>(&blank), 0, sizeof(Pipe));
    new (&blank) Pipe;
  }

  GeometryCache geometry;
  MipStepsCache mipSteps;
  std::vector<SetupChunk> chunks;
  std::vector<ClipVertex> processed;
  std::vector<char> valid;
  std::vector<char> named;
  std::vector<ScreenVertex> screen;
  std::vector<char> onScreen;
  std::vector<ClipVertex> poly;
  std::vector<ClipVertex> clipped;
};

plD3D9Rasterizer::plD3D9Rasterizer(unsigned threads) {
  if (threads == 0) threads = std::clamp(plWin32::UsableCores(), 1u, 8u);
  // The workers the system gives: with none the calling thread fills every band.
  m_workers.reserve(threads);
  for (unsigned i = 1; i < threads; ++i) {
    std::thread worker;
    if (!plWin32::StartThread(
            worker, [this] { WorkerLoop(); }, "rasteriser"))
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

void plD3D9Rasterizer::WorkerLoop() {
  plWin32::PrepareThreadSignalStack();
  unsigned seen = 0;
  for (;;) {
    const std::function<void()>* job;
    {
      std::unique_lock<std::mutex> lock(m_mutex);
      m_start.wait(lock, [&] { return m_quit || m_generation != seen; });
      if (m_quit) return;
      seen = m_generation;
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
    if (--m_active == 0) m_done.notify_one();
  }
}

// The job hands out its bands from a shared counter, so when the calling
// thread runs out of bands every band is taken: the call then waits only
// for the workers still filling one, not for those the system has not
// woken yet.
void plD3D9Rasterizer::RunBands(const std::function<void()>& job) {
  // The workers take one job at a time.
  JoinFill();
  Launch(job);
  Join(job);
}

void plD3D9Rasterizer::Launch(const std::function<void()>& job) {
  if (m_workers.empty()) return;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_job = &job;
    ++m_generation;
  }
  m_start.notify_all();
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
    std::unique_lock<std::mutex> lock(m_mutex);
    m_job = nullptr;
    m_done.wait(lock, [this] { return m_active == 0; });
    std::exception_ptr worker = std::exchange(m_failure, nullptr);
    if (!failure) failure = worker;
  }
  if (failure) std::rethrow_exception(failure);
}

void plD3D9Rasterizer::Draw(const plD3D9RasterState& state, D3DPRIMITIVETYPE type, UINT primitiveCount,
                            const plD3D9RasterVertices& vertices) {
  if (!state.states || primitiveCount == 0 || vertices.count == 0) return;
  switch (type) {
    case D3DPT_TRIANGLELIST:
    case D3DPT_TRIANGLESTRIP:
    case D3DPT_TRIANGLEFAN:
    case D3DPT_LINELIST:
    case D3DPT_LINESTRIP:
    case D3DPT_POINTLIST:
      break;
    default:
      return;
  }
  // The buffers of the last draws, kept for the next ones.
  if (!m_scratch) {
    m_scratch = std::make_unique<Scratch>();
    // Reserved once, so that the first large draws do not copy the batch
    // at each growth; pages are touched only as primitives fill them.
    for (QueuedBatch& b : m_scratch->batches) {
      b.prims.reserve(kBatch);
      b.primPipe.reserve(kBatch);
    }
  }
  Scratch& scratch = *m_scratch;
  Pipe& incoming = scratch.incoming;
  std::memcpy(static_cast<void*>(&incoming), &scratch.blank, sizeof(Pipe));
  std::array<int, kMaxTexStages> stageSets{};
  if (!MakePipe(state, incoming, stageSets, &scratch.mipSteps)) return;
  // The queue changes as it fills (Queued): it is looked up again after
  // each fill.
  if (scratch.Queued().Conflicts(incoming)) FillBatch();
  int slot;
  if (const QueuedBatch& queue = scratch.Queued();
      queue.pipeCount > 0 && std::memcmp(queue.pipes[queue.pipeCount - 1].get(), &incoming, sizeof(Pipe)) == 0) {
    slot = static_cast<int>(queue.pipeCount) - 1;
  } else {
    if (queue.pipeCount == kQueuedDraws) FillBatch();
    QueuedBatch& open = scratch.Queued();
    if (open.pipes.size() == open.pipeCount) open.pipes.push_back(std::make_unique<Pipe>());
    std::memcpy(static_cast<void*>(open.pipes[open.pipeCount].get()), &incoming, sizeof(Pipe));
    open.Remember(incoming);
    slot = static_cast<int>(open.pipeCount++);
  }
  // The queue's copy: its slot may change as the batch fills, the object
  // stays, unchanged while the draw lasts.
  const Pipe& pipe = *scratch.Queued().pipes[static_cast<size_t>(slot)];

  // Every vertex of the range, processed once.
  const VertexProcessor processor(state, pipe, stageSets);
  std::vector<ClipVertex>& processed = m_scratch->processed;
  std::vector<char>& valid = m_scratch->valid;
  if (processed.size() < vertices.count) processed.resize(vertices.count);
  valid.assign(vertices.count, 0);
  const bool pretransformed = processor.Pretransformed();
  const Setup setup(state, pipe);
  // Filled triangles take each vertex on the screen once, where it lies
  // inside every clip plane (a strip's vertex serves three triangles);
  // the others are clipped.
  const DWORD fill = state.states->render[D3DRS_FILLMODE];
  const bool filled = fill != D3DFILL_WIREFRAME && fill != D3DFILL_POINT &&
                      (type == D3DPT_TRIANGLELIST || type == D3DPT_TRIANGLESTRIP || type == D3DPT_TRIANGLEFAN);
  std::vector<ScreenVertex>& screen = m_scratch->screen;
  std::vector<char>& onScreen = m_scratch->onScreen;
  if (filled) {
    if (screen.size() < vertices.count) screen.resize(vertices.count);
    onScreen.assign(vertices.count, 0);
  }
  const auto toScreen = [&](UINT i) {
    if (!filled) return;
    if (pretransformed) {
      screen[i] = setup.Pretransformed(processed[i]);
      onScreen[i] = 1;
    } else if (InsideClipPlanes(processed[i])) {
      screen[i] = setup.Project(processed[i]);
      onScreen[i] = 1;
    }
  };
  // Vertex i of the call as an index into the range (maybe outside it).
  const auto rangeIndex = [&](UINT i) -> long long {
    if (!vertices.indices) return i;
    DWORD index;
    if (vertices.indexSize == 4) {
      std::memcpy(&index, vertices.indices + 4 * static_cast<size_t>(i), 4);
    } else {
      uint16_t small;
      std::memcpy(&small, vertices.indices + 2 * static_cast<size_t>(i), 2);
      index = small;
    }
    return static_cast<long long>(vertices.baseVertex) + index - vertices.first;
  };
  // An indexed draw processes only the vertices its indices name (a
  // terrain layer's strip covers some cells of its patch).
  std::vector<char>& named = m_scratch->named;
  const bool sparse = vertices.indices != nullptr;
  if (sparse) {
    named.assign(vertices.count, 0);
    const UINT used = plD3D9VerticesOf(type, primitiveCount);
    for (UINT i = 0; i < used; ++i) {
      const long long v = rangeIndex(i);
      if (v >= 0 && v < vertices.count) named[static_cast<size_t>(v)] = 1;
    }
  }
  const auto eachVertex = [&](const auto& work) {
    if (vertices.count < kParallelVertices || Threads() == 1) {
      work(0u, vertices.count);
    } else {
      // A large range by every thread, a chunk at a time.
      std::atomic<UINT> next{0};
      RunBands([&] {
        for (UINT begin = next.fetch_add(kVertexChunk); begin < vertices.count; begin = next.fetch_add(kVertexChunk))
          work(begin, std::min(vertices.count, begin + kVertexChunk));
      });
    }
  };
  GeometryKey key;
  GeometryCache::Range* range = nullptr;
  if (plD3D9::Machine().rasterVertexCache && processor.KeyOf(vertices.first, vertices.count, key)) {
    range = m_scratch->geometry.Find(key);
    if (!range && (range = m_scratch->geometry.Add(key))) {
      eachVertex([&](UINT begin, UINT end) {
        for (UINT i = begin; i < end; ++i)
          range->valid[i] = processor.Geometry(vertices.first + i, range->vertices[i]) ? 1 : 0;
      });
    }
  }
  if (range) {
    eachVertex([&](UINT begin, UINT end) {
      for (UINT i = begin; i < end; ++i) {
        if (!range->valid[i] || (sparse && !named[i])) continue;
        processor.Finish(vertices.first + i, range->vertices[i], processed[i]);
        valid[i] = 1;
        toScreen(i);
      }
    });
  } else {
    eachVertex([&](UINT begin, UINT end) {
      for (UINT i = begin; i < end; ++i) {
        if (sparse && !named[i]) continue;
        valid[i] = processor.Process(vertices.first + i, processed[i]) ? 1 : 0;
        if (valid[i]) toScreen(i);
      }
    });
  }

  // Vertex i of the call as an index into the processed range; -1 when it
  // falls outside.
  const auto local = [&](UINT i) -> long long {
    const long long v = rangeIndex(i);
    return (v >= 0 && v < vertices.count && valid[static_cast<size_t>(v)]) ? v : -1;
  };

  const auto add = [&](const Prim& prim) {
    QueuedBatch& batch = scratch.Queued();
    batch.pixels += Coverage(prim, pipe);
    batch.prims.push_back(prim);
    batch.primPipe.push_back(static_cast<uint32_t>(slot));
    if (batch.prims.size() >= kBatch) slot = FillBatch(slot);
  };

  // Sets up the primitives [begin, end) of the call and hands each to emit,
  // in call order; poly and clipped are the clipping buffers of the thread.
  const auto setupPrimitives = [&](UINT begin, UINT end, auto&& emit, std::vector<ClipVertex>& poly,
                                   std::vector<ClipVertex>& clipped) {
    Prim prim{};
    const auto line = [&](long long a, long long b, bool point) {
      if (a < 0 || b < 0) return;
      if (pretransformed) {
        if (setup.Line(setup.Pretransformed(processed[a]), setup.Pretransformed(processed[b]), point, prim)) emit(prim);
        return;
      }
      ClipVertex ends[2];
      if (!ClipSegment(processed[a], processed[b], pipe.attrCount, ends)) return;
      if (setup.Line(setup.Project(ends[0]), setup.Project(ends[1]), point, prim)) emit(prim);
    };
    // Wireframe and point fill draw the edges or the corners (without
    // culling). lead: the vertex whose colours flat shading takes, the
    // triangle's first in its own order.
    const auto triangle = [&](long long a, long long b, long long c, long long lead) {
      if (a < 0 || b < 0 || c < 0) return;
      if (fill == D3DFILL_WIREFRAME || fill == D3DFILL_POINT) {
        const bool point = fill == D3DFILL_POINT;
        line(a, point ? a : b, point);
        line(b, point ? b : c, point);
        line(c, point ? c : a, point);
        return;
      }
      const float* flat = processed[lead].a;
      // Most triangles lie inside every plane and need no copy to clip.
      if (onScreen[a] && onScreen[b] && onScreen[c]) {
        if (setup.Triangle(screen[a], screen[b], screen[c], prim, flat)) emit(prim);
        return;
      }
      poly.assign({processed[a], processed[b], processed[c]});
      const int n = ClipPolygon(poly, clipped, pipe.attrCount);
      if (n < 3) return;
      const ScreenVertex s0 = setup.Project(poly[0]);
      ScreenVertex s1 = setup.Project(poly[1]);
      for (int i = 2; i < n; ++i) {
        const ScreenVertex s2 = setup.Project(poly[i]);
        if (setup.Triangle(s0, s1, s2, prim, flat)) emit(prim);
        s1 = s2;
      }
    };
    for (UINT p = begin; p < end; ++p) {
      switch (type) {
        case D3DPT_TRIANGLELIST:
          triangle(local(3 * p), local(3 * p + 1), local(3 * p + 2), local(3 * p));
          break;
        case D3DPT_TRIANGLESTRIP:
          // Odd triangles turn the other way round; each still leads with
          // its first vertex.
          if (p & 1)
            triangle(local(p + 1), local(p), local(p + 2), local(p));
          else
            triangle(local(p), local(p + 1), local(p + 2), local(p));
          break;
        case D3DPT_TRIANGLEFAN:
          // Fan triangle p is (p + 1, p + 2, 0) in its own order.
          triangle(local(0), local(p + 1), local(p + 2), local(p + 1));
          break;
        case D3DPT_LINELIST:
          line(local(2 * p), local(2 * p + 1), false);
          break;
        case D3DPT_LINESTRIP:
          line(local(p), local(p + 1), false);
          break;
        case D3DPT_POINTLIST: {
          const long long v = local(p);
          line(v, v, true);
          break;
        }
        default:
          return;
      }
    }
  };
  if (primitiveCount < kParallelPrimitives || Threads() == 1) {
    setupPrimitives(0, primitiveCount, add, m_scratch->poly, m_scratch->clipped);
  } else {
    std::vector<SetupChunk>& chunks = m_scratch->chunks;
    for (UINT round = 0; round < primitiveCount; round += kSetupRound) {
      const UINT roundEnd = std::min(primitiveCount, round + kSetupRound);
      const UINT chunkCount = (roundEnd - round + kSetupChunk - 1) / kSetupChunk;
      if (chunks.size() < chunkCount) {
        chunks.resize(chunkCount);
        for (SetupChunk& chunk : chunks) chunk.prims.reserve(kSetupChunk);
      }
      std::atomic<UINT> next{0};
      RunBands([&] {
        for (UINT c = next.fetch_add(1); c < chunkCount; c = next.fetch_add(1)) {
          SetupChunk& chunk = chunks[c];
          chunk.prims.clear();
          const UINT begin = round + c * kSetupChunk;
          setupPrimitives(
              begin, std::min(roundEnd, begin + kSetupChunk), [&](const Prim& prim) { chunk.prims.push_back(prim); },
              chunk.poly, chunk.clipped);
        }
      });
      for (UINT c = 0; c < chunkCount; ++c)
        for (const Prim& prim : chunks[c].prims) add(prim);
    }
  }
  // A pixel program reads the device's constants, which the next call may
  // change: its draw is filled before the call returns. With one thread
  // nothing is shared out: the primitives are filled while they are in the
  // caches.
  if (pipe.program || !plD3D9::Machine().rasterQueueDraws || Threads() == 1)
    FillBatch(-1, true);
  else if (scratch.Queued().pixels >= kQueuedPixels)
    FillBatch();
}

void plD3D9Rasterizer::Finish() {
  if (m_scratch && m_scratch->Queued().pipeCount > 0)
    FillBatch(-1, true);
  else
    JoinFill();
}

void plD3D9Rasterizer::JoinFill() {
  if (!m_scratch || !m_scratch->inFlight) return;
  QueuedBatch& filling = m_scratch->Filling();
  m_scratch->inFlight = false;
  try {
    Join(filling.fill);
  } catch (...) {
    filling.Empty();
    throw;
  }
  filling.Empty();
}

int plD3D9Rasterizer::FillBatch(int keep, bool wait) {
  Scratch& scratch = *m_scratch;
  QueuedBatch& queue = scratch.Queued();
  // The batch before is filled first: the pixels see the draws in call
  // order.
  try {
    JoinFill();
  } catch (...) {
    queue.Empty();
    throw;
  }
  if (queue.pixels < kParallelPixels || Threads() == 1) {
    try {
      for (size_t i = 0; i < queue.prims.size(); ++i) {
        const Pipe& pipe = *queue.pipes[queue.primPipe[i]];
        FillPrim(pipe, queue.prims[i], pipe.clipTop, pipe.clipBottom - 1);
      }
    } catch (...) {
      queue.Empty();
      throw;
    }
    queue.Empty();
    if (keep < 0) return -1;
    // The draw being set up keeps its states, now the only ones queued.
    std::swap(queue.pipes[0], queue.pipes[static_cast<size_t>(keep)]);
    queue.pipeCount = 1;
    queue.Remember(*queue.pipes[0]);
    return 0;
  }
  // The primitives of each band of rows, in call order; the workers fill
  // them while this thread goes on with the next draws.
  scratch.queuedIndex = 1 - scratch.queuedIndex;
  QueuedBatch& filling = scratch.Filling();
  int bottom = 0;
  filling.fillPipes.resize(filling.pipeCount);
  for (size_t k = 0; k < filling.pipeCount; ++k) {
    filling.fillPipes[k] = filling.pipes[k].get();
    bottom = std::max(bottom, filling.pipes[k]->clipBottom);
  }
  filling.bandCount = (bottom + kBandRows - 1) / kBandRows;
  std::vector<std::vector<uint32_t>>& bands = filling.bands;
  if (bands.size() < static_cast<size_t>(filling.bandCount)) bands.resize(static_cast<size_t>(filling.bandCount));
  for (auto& band : bands) band.clear();
  for (uint32_t i = 0; i < filling.prims.size(); ++i)
    for (int b = filling.prims[i].yMin / kBandRows; b <= filling.prims[i].yMax / kBandRows; ++b)
      bands[static_cast<size_t>(b)].push_back(i);
  filling.nextBand = 0;
  scratch.inFlight = true;
  Launch(filling.fill);
  QueuedBatch& next = scratch.Queued();
  if (keep >= 0) {
    // The draw being set up keeps its states, now the only ones queued: the
    // object moves over (the workers read it through fillPipes), unchanged
    // while they do.
    if (next.pipes.empty()) next.pipes.push_back(std::make_unique<Pipe>());
    std::swap(next.pipes[0], filling.pipes[static_cast<size_t>(keep)]);
    next.pipeCount = 1;
    next.Remember(*next.pipes[0]);
  }
  if (wait) JoinFill();
  return keep < 0 ? -1 : 0;
}
