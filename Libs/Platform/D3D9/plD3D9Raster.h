// The rasteriser of the software device: the fixed-function pipeline from
// vertex fetch to the render target. Vertices are fetched, transformed and
// lit, primitives are clipped against the near and far planes and a guard
// band around the viewport, and the triangles and lines are filled span by
// span with the top-left rule. Pixels go through the texture stages, fog,
// alpha test, stencil and depth tests and blending.
// A draw call is held back in a queue: its decoded states, transforms,
// lights and material and its streams and indices are captured at the
// call (memory of the caller's copied), and the worker threads process its
// vertices, set its primitives up and fill them in bands of rows later,
// while the calling thread goes on with the next draws. Each band takes
// the draws' primitives in call order, so each pixel sees them as if every
// draw were filled on its call. A batch's vertices and primitives are
// shared out in chunks, so a large draw takes every thread too. The
// queue is filled when it is full, when a draw samples what a
// queued draw writes or writes what one samples, when a draw runs a pixel
// program, and when the device reads, writes or frees a surface (Finish).
// A draw that reads a buffer locked at its call, or one written or freed
// while it waits (Writing), takes a copy of what it reads. A draw of many
// primitives is queued in parts, so that what a batch holds stays bounded.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "D3D9/plD3D9.h"
#include "D3D9/plD3D9Program.h"
#include "D3D9/plD3D9States.h"

class plD3D9Surface;
struct plD3D9RasterCommand;
struct plD3D9RasterBatch;
namespace plD3D9RasterDetail {
struct Pipe;
}

// One vertex stream as a draw call reads it.
struct plD3D9RasterStream {
  const BYTE* data = nullptr;
  // Bytes readable from data.
  size_t size = 0;
  UINT stride = 0;
  // The buffer's storage and the revision of its content; id 0 when the
  // data may change without a new revision (memory of the caller's, a
  // buffer locked now): what is made of it is not kept.
  uint64_t id = 0;
  uint64_t revision = 0;
  // The caller's memory of a draw call (no buffer's): copied when the draw
  // is held back.
  bool caller = false;
};

// What a draw call reads of the device.
struct plD3D9RasterState {
  const plD3D9States* states = nullptr;
  D3DMATRIX world{};
  D3DMATRIX view{};
  D3DMATRIX projection{};
  // D3DTS_TEXTURE0 and on, one per stage.
  std::array<D3DMATRIX, plD3D9TextureStages> textureTransforms{};
  D3DVIEWPORT9 viewport{};
  RECT scissor{};
  D3DMATERIAL9 material{};
  // The enabled lights.
  std::vector<D3DLIGHT9> lights;
  // The texture of each stage (null: none).
  std::array<IDirect3DBaseTexture9*, plD3D9TextureStages> textures{};
  // Stages the device blends (its caps).
  UINT stages = plD3D9TextureStages;
  plD3D9Surface* target = nullptr;
  plD3D9Surface* depth = nullptr;
  // The vertex format: an FVF code, or the elements of a declaration.
  DWORD fvf = 0;
  const std::vector<D3DVERTEXELEMENT9>* declaration = nullptr;
  std::array<plD3D9RasterStream, 16> streams{};
  // Programs in place of the fixed-function stages (null: none) and their
  // constant registers. A vertex program comes only with a pixel program.
  const plD3D9VertexProgramCode* vertexProgram = nullptr;
  const plD3D9PixelProgramCode* pixelProgram = nullptr;
  const float* vertexConstants = nullptr;
  const float* pixelConstants = nullptr;
};

// The vertices of one draw call. Non-indexed: vertex i of the call is stream
// vertex first + i. Indexed: it is baseVertex + index[i], which must fall in
// [first, first + count); primitives with another index are skipped.
struct plD3D9RasterVertices {
  UINT first = 0;
  UINT count = 0;
  const BYTE* indices = nullptr;
  // Bytes per index: 2 or 4.
  UINT indexSize = 2;
  INT baseVertex = 0;
  // The indices are in a buffer locked now: they may change after the call.
  bool indicesLocked = false;
};

// Vertices (or indices) a primitive count of a type takes; 0 for an
// unknown primitive type.
UINT plD3D9VerticesOf(D3DPRIMITIVETYPE type, UINT primitives);

class plD3D9Rasterizer {
 public:
  // threads: the workers that fill bands; 0 picks one per core.
  explicit plD3D9Rasterizer(unsigned threads = 0);
  ~plD3D9Rasterizer();
  plD3D9Rasterizer(const plD3D9Rasterizer&) = delete;
  plD3D9Rasterizer& operator=(const plD3D9Rasterizer&) = delete;

  void Draw(const plD3D9RasterState& state, D3DPRIMITIVETYPE type, UINT primitiveCount,
            const plD3D9RasterVertices& vertices);

  // Fills the draws held back.
  void Finish();
  // The bytes [begin, end) of a buffer are to be written or freed: the
  // draws being filled that read them end first, the queued ones that read
  // them take a copy of what they read.
  void Writing(const BYTE* begin, const BYTE* end);

  // Runs rows(top, bottom) over bands of the rows [top, bottom) on the
  // calling thread and the workers, each band once, and returns when all
  // are done: work on rows of surfaces, such as a clear, that no draw held
  // back touches. elements: those the work writes; a few are written on
  // the calling thread alone.
  void ShareRows(LONG top, LONG bottom, size_t elements, const std::function<void(LONG top, LONG bottom)>& rows);

  // Nothing more is likely to come for a while (a frame was presented):
  // the workers sleep at once rather than watch for the next job.
  void Rest() { m_jobsClose.store(false, std::memory_order_relaxed); }

  unsigned Threads() const { return static_cast<unsigned>(m_workers.size()) + 1; }
  // The most primitives a batch has held set up at once: what its memory
  // grows with.
  size_t MostHeldPrimitives() const { return m_mostHeld; }
  // The bytes the geometry cache keeps.
  size_t GeometryCacheBytes() const;

 private:
  friend class plD3D9RasterizerJobs;  // the workers' tests

  // Runs job on the calling thread and on the workers that wake while it
  // lasts; job takes its work (bands, chunks of vertices) from a shared
  // counter until none is left.
  void RunBands(const std::function<void()>& job);
  // RunBands in two steps: the workers start job, and the calling thread
  // joins them later (taking what is left of the job) and waits until
  // they are done. job must last until then.
  // batch: the job fills a batch of draws, which others tend to follow
  // closely; rows shared out (clears, copies) come alone.
  void Launch(const std::function<void()>& job, bool batch);
  void Join(const std::function<void()>& job);
  // index: the worker's number, from 0.
  void WorkerLoop(unsigned index);
  // A draw, or a part of a large one.
  void DrawPart(const plD3D9RasterState& state, D3DPRIMITIVETYPE type, UINT primitiveCount,
                const plD3D9RasterVertices& vertices);
  // Whether the workers still have bands of the batch they fill to take.
  bool FillBusy() const;
  // Whether the queue takes no more draws.
  bool Full(const plD3D9RasterBatch& queue) const;
  // Fills the queued draws: on the workers while the calling thread goes
  // on, after the fill before, or here when the batch is small and waited
  // for, or wait is set.
  void FillBatch(bool wait = false);
  static uint32_t PipeSlot(plD3D9RasterBatch& queue, const plD3D9RasterDetail::Pipe& pipe);
  // Waits for the fill on the workers, if one runs.
  void JoinFill();

  // Vertices, primitives and bands of a draw, kept between draws.
  struct Scratch;
  std::unique_ptr<Scratch> m_scratch;
  std::vector<std::thread> m_workers;
  std::mutex m_mutex;
  std::condition_variable m_start;
  std::condition_variable m_done;
  const std::function<void()>* m_job = nullptr;
  // Grows with each job; written under m_mutex, read by the workers that
  // watch for the next job before they sleep.
  std::atomic<unsigned> m_generation{0};
  // Workers inside the current job; written under m_mutex, read by the
  // calling thread that watches for their end before it sleeps.
  std::atomic<unsigned> m_active{0};
  // Whether the last job filled a batch and came soon after the workers
  // ended the one before, so that the next is likely to come soon as well:
  // only then do they watch for it. Cleared by Rest, which ends their
  // watch.
  std::atomic<bool> m_jobsClose{false};
  std::chrono::steady_clock::time_point m_lastEnd;  // under m_mutex
  // Workers asleep on m_start: a job wakes them.
  unsigned m_sleeping = 0;
  std::exception_ptr m_failure;  // the first a worker threw in the current job
  bool m_quit = false;
  size_t m_mostHeld = 0;
};
