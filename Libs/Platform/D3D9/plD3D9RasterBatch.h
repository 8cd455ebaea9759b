// The queue of draws held back and how it is filled: a batch of draw
// commands with their decoded states and what they write and sample, and
// the storage a fill shares out among the threads.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "D3D9/plD3D9RasterClip.h"
#include "D3D9/plD3D9RasterCommand.h"
#include "D3D9/plD3D9RasterPipe.h"
#include "D3D9/plD3D9RasterRuns.h"
#include "D3D9/plD3D9RasterSetup.h"
#include "D3D9/plD3D9RasterVertex.h"

namespace plD3D9RasterDetail {

// Rows of one band. The threads take bands one after the other (Runs), so
// that a thread the system holds back delays only the band it has.
constexpr int kBandRows = 16;
// Below this many covered pixels (by Coverage) a batch waited for is
// filled on the calling thread, and rows shared out stay on it.
constexpr long long kParallelPixels = 16384;
// A draw's vertices are processed in chunks of kVertexChunk and its
// primitives set up (clipped, projected, their edges and planes made) in
// chunks of kSetupChunk, each chunk by whichever thread takes it; the bands
// take the chunks in call order, so they see the order of a serial set-up.
constexpr UINT kVertexChunk = 512;
constexpr UINT kSetupChunk = 512;

// The clipping buffers of a thread.
struct ClipScratch {
  std::vector<ClipVertex> poly;
  std::vector<ClipVertex> clipped;
};

}  // namespace plD3D9RasterDetail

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
  std::vector<plD3D9RasterDetail::Prim> extra;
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
  std::vector<plD3D9RasterDetail::ClipVertex> processed;
  std::vector<plD3D9RasterDetail::ScreenVertex> screen;
  std::vector<char> valid, named, onScreen;
  std::vector<unsigned char> outside;
  std::vector<char> finished;
  std::vector<plD3D9RasterItem> geometryItems, vertexItems;
  std::vector<plD3D9RasterChunk> chunks;
  // The chunks' slots: as many for a chunk as its primitives make
  // unclipped, so that a fill keeps no more than its batch asks for, and
  // the same room from fill to fill however the chunks fall to the threads.
  std::vector<plD3D9RasterDetail::Prim> slots;
  // The fills made in the storage: each numbers its chunks' marks.
  uint64_t fills = 0;
  std::vector<plD3D9RasterDetail::ClipScratch> clip;

  size_t PrimCount(const plD3D9RasterChunk& chunk) const { return chunk.end - chunk.begin + chunk.extra.size(); }
  // The chunk's primitive k, in the order they were set up.
  const plD3D9RasterDetail::Prim& PrimOf(const plD3D9RasterChunk& chunk, size_t k) const {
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
  std::vector<std::unique_ptr<plD3D9RasterDetail::Pipe>> pipes;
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
  plD3D9RasterDetail::Runs vertexRuns, chunkRuns, bandRuns;
  std::atomic<unsigned> nextThread{0};
  std::atomic<size_t> nextBegin{0}, beginDone{0}, vertexDone{0}, chunkDone{0};
  // The number of the fill, which marks the chunks it has set up.
  uint64_t fillNumber = 0;
  const std::function<void()> fill = [this] { Fill(); };

  // Whether pipe's draw must wait until the batch is filled: it samples
  // what the batch writes, or writes what it samples.
  bool Conflicts(const plD3D9RasterDetail::Pipe& pipe) const;
  // The storage pipe's draw writes and samples joins the batch's.
  void Remember(const plD3D9RasterDetail::Pipe& pipe);
  // Whether a queued draw reads any of the bytes [begin, end).
  bool Reads(const BYTE* begin, const BYTE* end) const;
  plD3D9RasterCommand& NewCommand();
  // The primitives set up by the last fill.
  size_t Held() const;
  void Empty();
  // The slots a draw's primitives take unclipped: one each, three for a
  // triangle drawn as its edges or corners.
  static size_t SlotsOf(const plD3D9RasterCommand& c, UINT primitives);
  // Readies the fill for threads entries into Fill: the storage of the
  // vertices, the items of each step and the bands the draws cover.
  void Prepare(unsigned threads, unsigned runs);
  // The job of every thread that fills the batch.
  void Fill();
  // The steps before the primitives are set up.
  void SetUpVertices();
  // The steps before the bands, as the thread of that number, up to the
  // chunks it takes: others may still set theirs up.
  void SetUpThrough(unsigned thread);
  // The steps before the bands, as the thread of that number, every chunk
  // set up.
  void SetUp(unsigned thread);
  // The batch set up on the calling thread alone (a draw waited for):
  // whether its primitives cover pixels enough to share the bands out.
  bool SetUpHere();
  // Every primitive over all its rows, in call order: on one thread, a
  // primitive is filled while it is in the caches.
  void FillInOrder();
  // The batch set up and filled on the calling thread alone, a chunk at a
  // time: every chunk is set up into the first chunk's slots and filled
  // before the next, so that its primitives are written and read in the
  // caches rather than a batch's worth passing through memory.
  void SetUpAndFillHere();
  void FillBands();
  // Band b, taking the chunks in call order, each once it is set up.
  void FillBand(int b) const;

 private:
  // Waits until the chunk's primitives are set up and binned.
  void WaitForSetUp(plD3D9RasterChunk& chunk) const;
  // Sets up the primitives of a chunk into its slots, then after them.
  void SetUpChunk(plD3D9RasterChunk& chunk, unsigned thread);
  void FillChunk(const plD3D9RasterChunk& chunk) const;
  // The primitives of each band of rows a chunk covers, in call order.
  static void Bin(plD3D9RasterChunk& chunk, const plD3D9RasterFill& store, const plD3D9RasterDetail::Pipe& pipe);
};
