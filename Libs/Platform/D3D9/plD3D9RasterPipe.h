// What the stages of the rasteriser share: the states of a draw decoded for
// the span loops, the primitives ready for them, and the span loops' entry.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "D3D9/plD3D9Raster.h"

namespace plD3D9RasterDetail {

// Attribute slots of a screen vertex: depth, 1/w, fog factor, diffuse and
// specular (0..255), then (s/w, t/w, r/w) of each texture stage, where r is
// a cube map's third coordinate or the divisor of projected coordinates.
enum : int { kZ = 0, kQ, kFog, kR, kG, kB, kA, kSR, kSG, kSB, kSA, kTex0 };
constexpr int kMaxTexStages = 8;
constexpr int kTexAttrs = 3;
constexpr int kAttrs = kTex0 + kTexAttrs * kMaxTexStages;
// The first attribute of a stage's coordinates.
constexpr int TexAttr(int slot) { return kTex0 + kTexAttrs * slot; }
constexpr int kMaxLevels = 16;
constexpr int kCubeFaces = 6;

// One level of a texture in a format the sampler reads.
struct TexLevel {
  const BYTE* bits = nullptr;
  UINT pitch = 0;
  int width = 0;
  int height = 0;
};

struct MipSteps;

struct Sampler {
  bool valid = false;
  D3DFORMAT format = D3DFMT_UNKNOWN;
  // The levels of a texture, or of a cube texture's first face.
  std::array<TexLevel, kMaxLevels> levels{};
  // A cube texture: the levels of its faces after the first.
  bool cube = false;
  std::array<std::array<TexLevel, kMaxLevels>, kCubeFaces - 1> otherFaces{};
  int levelCount = 0;
  DWORD addressU = D3DTADDRESS_WRAP;
  DWORD addressV = D3DTADDRESS_WRAP;
  DWORD border = 0;
  DWORD mag = D3DTEXF_POINT;
  DWORD min = D3DTEXF_POINT;
  DWORD mip = D3DTEXF_NONE;
  float lodBias = 0.f;
  int maxMipLevel = 0;
  // The levels chosen by the square of the level of detail's scale, for a
  // texture mip-mapped to the nearest level (null: none worked out).
  const MipSteps* steps = nullptr;
};

// What a stage's coordinates are: (s, t), (s, t, q) divided by q, or a cube
// map's direction (s, t, r).
enum class TexCoords { k2D, kProjected, kCube };

struct Stage {
  DWORD colorOp = D3DTOP_DISABLE;
  DWORD colorArg[3] = {};
  DWORD alphaOp = D3DTOP_DISABLE;
  DWORD alphaArg[3] = {};
  bool toTemp = false;
  DWORD constant = 0;
  // Index of the stage's coordinates in the attributes, -1 without texture.
  int texSlot = -1;
  // The colour or alpha operation reads a texture the stage does not have:
  // that part of the stage passes the current value on.
  bool colorPasses = false;
  bool alphaPasses = false;
  Sampler sampler;
  // Coordinates: generated (D3DTSS_TCI_*) or read from a set, the
  // transform flags and matrix, and what the span loops make of them.
  DWORD texGen = D3DTSS_TCI_PASSTHRU;
  DWORD transformFlags = D3DTTFF_DISABLE;
  D3DMATRIX transform{};
  TexCoords coords = TexCoords::k2D;
  // A bump environment map stage: the 2 x 2 matrix (00, 01, 10, 11) and the
  // luminance scale and offset it applies to the next stage.
  bool bump = false;
  bool bumpLuminance = false;
  float bumpMatrix[4] = {};
  float luminanceScale = 0.f, luminanceOffset = 0.f;
};

enum class DepthKind { kNone, kD16, kD15S1, kD24, kD32, kD32F };

// Everything the pixel loops read, decoded once per draw.
struct Pipe {
  // Render target.
  BYTE* color = nullptr;
  UINT colorPitch = 0;
  UINT colorBytes = 0;
  D3DFORMAT colorFormat = D3DFMT_UNKNOWN;
  bool color8888 = false;
  DWORD writeMask = 0xF;
  // Depth and stencil.
  BYTE* depth = nullptr;
  UINT depthPitch = 0;
  UINT depthBytes = 0;
  DepthKind depthKind = DepthKind::kNone;
  bool zTest = false;
  bool zWrite = false;
  DWORD zFunc = D3DCMP_LESSEQUAL;
  bool stencil = false;
  DWORD stencilBitsMask = 0;
  DWORD stencilFunc = D3DCMP_ALWAYS, stencilRef = 0, stencilMask = 0xFF, stencilWriteMask = 0xFF;
  DWORD stencilFail = D3DSTENCILOP_KEEP, stencilZFail = D3DSTENCILOP_KEEP, stencilPass = D3DSTENCILOP_KEEP;
  // Clip rectangle in pixels (right and bottom excluded).
  int clipLeft = 0, clipTop = 0, clipRight = 0, clipBottom = 0;
  // Shading.
  int stageCount = 0;
  std::array<Stage, kMaxTexStages> stages{};
  int texStages = 0;  // coordinate triples in use
  DWORD textureFactor = 0xFFFFFFFF;
  bool specular = false;
  bool fog = false;
  DWORD fogColor = 0;
  bool alphaTest = false;
  DWORD alphaFunc = D3DCMP_ALWAYS;
  DWORD alphaRef = 0;
  bool blend = false;
  DWORD srcBlend = D3DBLEND_ONE, destBlend = D3DBLEND_ZERO, blendOp = D3DBLENDOP_ADD;
  DWORD blendFactor = 0xFFFFFFFF;
  bool flat = false;
  // Attributes the loops interpolate: the first attrCount, of which the
  // fast loops read only those in setupMask (bit k: attribute k).
  int attrCount = kTex0;
  uint32_t setupMask = ~0u;
  // The fast loop's case, chosen per draw (plD3D9RasterSpan.cpp); -1: the
  // general loop.
  int fastCase = -1;
  // The stages' operations in the fast loop's terms.
  uint64_t fastStages = 0;
  // A pixel program in place of the stages: stages [0, coordStages) only
  // carry its coordinates and samplers.
  const plD3D9PixelProgramCode* program = nullptr;
  const float* programConstants = nullptr;
  int coordStages = 0;
};

// A primitive ready for the span loops.
struct Prim {
  bool line = false;
  int yMin = 0, yMax = 0;
  // Triangle edges in 28.4 fixed point: start (x, y), direction (dx, dy) and
  // 1 for edges that are not top or left.
  int64_t ex[3], ey[3], edx[3], edy[3], bias[3];
  // Line: pixels from p0 along the major axis; count pixels.
  bool xMajor = true;
  int start = 0, step = 1, count = 0;
  float lx0 = 0, ly0 = 0, slope = 0;
  // Attributes: value at (ox, oy) and the steps along x and y.
  float ox = 0, oy = 0;
  float a0[kAttrs], dadx[kAttrs], dady[kAttrs];
};

// Fills the pixels [x0, x1] of row y of a primitive: through the draw's
// fast loop if it has one, else the general loop.
void ShadeSpan(const Pipe& pipe, const Prim& prim, int y, int x0, int x1);
// The general loop, for every state.
void GeneralSpan(const Pipe& pipe, const Prim& prim, int y, int x0, int x1);
// Chooses the fast loop of the draw, if one fits its states.
void ChooseFastCase(Pipe& pipe);

inline float FloatOf(DWORD bits) {
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

// a * b / 255 rounded, for a and b in 0..255.
inline int Mul255(int a, int b) {
  const int t = a * b + 128;
  return (t + (t >> 8)) >> 8;
}

inline int Clamp255(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

inline int FloorInt(float v) {
  const int i = static_cast<int>(v);
  return i - (v < static_cast<float>(i) ? 1 : 0);
}

}  // namespace plD3D9RasterDetail
