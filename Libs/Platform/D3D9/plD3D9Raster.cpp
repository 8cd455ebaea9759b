#include "D3D9/plD3D9Raster.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <exception>
#include <new>
#include <thread>
#include <type_traits>
#include <utility>

#include "D3D9/plD3D9Config.h"
#include "D3D9/plD3D9RasterBatch.h"
#include "D3D9/plD3D9RasterCommand.h"
#include "D3D9/plD3D9RasterGeometryCache.h"
#include "D3D9/plD3D9RasterPipe.h"
#include "D3D9/plD3D9RasterRuns.h"
#include "D3D9/plD3D9RasterSample.h"
#include "D3D9/plD3D9RasterSetup.h"
#include "D3D9/plD3D9RasterVertex.h"
#include "Win32/plWin32Exception.h"
#include "Win32/plWin32Thread.h"

using namespace plD3D9RasterDetail;

namespace {

// Primitives of the queued draws from which they are processed, set up
// and filled (on the workers, while the calling thread goes on), and
// below which a batch waited for is filled on the calling thread.
constexpr size_t kQueuedPrimitives = 16384;
constexpr size_t kQueuedVertices = 32768;
constexpr size_t kInlinePrimitives = 256;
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

static_assert(std::is_trivially_copyable_v<Pipe>, "decoded states are compared and copied as bytes");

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

// The rasteriser ---------------------------------------------------------------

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
