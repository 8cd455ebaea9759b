// The size of the terrain: sample counts, cell size, height scale and the
// coarse block grid derived from them. The record's 32 bytes are also the
// whole of the situation entry "TerrainController.situation".
#pragma once

#include "Core/krTypes.h"

struct tcTerrainSize {
  u32 Width = 192;          // height samples per row (x)
  u32 Height = 192;         // height samples per column (y)
  f32 CellSize = 800.f;     // world units between two neighbouring samples
  f32 HeightScale = 0.25f;  // world units per step of a 16-bit sample
  u32 BlockSize = 8;        // samples per block
  u32 BlockCount = 576;     // BlocksX x BlocksY
  u32 BlocksX = 24;         // Width / BlockSize
  u32 BlocksY = 24;         // Height / BlockSize

  // The block fields from the sample counts and the block size.
  void ComputeBlocks() {
    BlocksX = BlockSize ? Width / BlockSize : 0;
    BlocksY = BlockSize ? Height / BlockSize : 0;
    BlockCount = BlocksX * BlocksY;
  }

  // The largest side a map may have: a side of 4096 samples already holds
  // 16 M samples per grid.
  static constexpr u32 kMaxSide = 4096;
  // The largest world extent, in world units, that single floats still
  // place to a fraction of a unit.
  static constexpr f32 kMaxExtent = 4.0e6f;

  // Null when the record can size a terrain, else what is wrong with it:
  // every division and logarithm taken of it must be defined.
  const char* Problem() const;
};

static_assert(sizeof(tcTerrainSize) == 32, "the size record is stored as its 32 bytes");

struct tcTerrainSizeParams {
  u32 Width;
  u32 Height;
  f32 CellSize;
  u32 BlockSize;
};
