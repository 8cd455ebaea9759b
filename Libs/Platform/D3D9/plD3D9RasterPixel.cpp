// The general span loop of the rasteriser: every state the pipeline knows,
// one pixel at a time, with the texture stages, specular, fog, alpha test,
// stencil and depth tests and blending.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "D3D9/plD3D9Format.h"
#include "D3D9/plD3D9RasterPipe.h"
#include "D3D9/plD3D9RasterSample.h"

namespace plD3D9RasterDetail {
namespace {

// Channels are ints rather than bytes, so sums and differences may leave 0..255 until a clamp
// brings them back.
struct C4 {
  int r, g, b, a;
};

// Splits a colour laid out as A8R8G8B8, alpha in the top byte.
C4 Unpack(DWORD c) {
  return {static_cast<int>((c >> 16) & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>(c & 0xFF),
          static_cast<int>(c >> 24)};
}

// Does not mask its input: each channel must already be in 0..255, since a blue of 256 would run
// into green.
DWORD Pack(const C4& c) {
  return (static_cast<DWORD>(c.a) << 24) | (static_cast<DWORD>(c.r) << 16) | (static_cast<DWORD>(c.g) << 8) |
         static_cast<DWORD>(c.b);
}

// Rounds to the nearest and clamps both ends: 127.5 gives 128, -3 gives 0.
int Clamp255f(float v) { return v <= 0.f ? 0 : v >= 255.f ? 255 : static_cast<int>(v + 0.5f); }

// The incoming value stands on the left and the one it is tested against on the right, so LESS
// passes a nearer depth. D3DCMP_ALWAYS and unknown functions fall to the default and pass.
bool Compare(DWORD func, DWORD value, DWORD stored) {
  switch (func) {
    case D3DCMP_NEVER:
      return false;
    case D3DCMP_LESS:
      return value < stored;
    case D3DCMP_EQUAL:
      return value == stored;
    case D3DCMP_LESSEQUAL:
      return value <= stored;
    case D3DCMP_GREATER:
      return value > stored;
    case D3DCMP_NOTEQUAL:
      return value != stored;
    case D3DCMP_GREATEREQUAL:
      return value >= stored;
    default:
      return true;
  }
}

// Texture stages --------------------------------------------------------------

struct StageInputs {
  C4 diffuse, specular, current, temp, factor, texture, constant;
};

// Resolves one argument of a stage: picks the register, then applies the modifiers to the copy,
// leaving the inputs as they are for the next argument.
C4 Argument(DWORD arg, const StageInputs& in) {
  C4 c;
  switch (arg & D3DTA_SELECTMASK) {
    case D3DTA_DIFFUSE:
      c = in.diffuse;
      break;
    case D3DTA_CURRENT:
      c = in.current;
      break;
    case D3DTA_TEXTURE:
      c = in.texture;
      break;
    case D3DTA_TFACTOR:
      c = in.factor;
      break;
    case D3DTA_SPECULAR:
      c = in.specular;
      break;
    case D3DTA_TEMP:
      c = in.temp;
      break;
    case D3DTA_CONSTANT:
      c = in.constant;
      break;
    default:
      c = in.current;
      break;
  }
  // The complement comes before the replication, so an argument with both flags gives the inverted
  // alpha in every channel: an alpha of 64 becomes 191.
  if (arg & D3DTA_COMPLEMENT) c = {255 - c.r, 255 - c.g, 255 - c.b, 255 - c.a};
  if (arg & D3DTA_ALPHAREPLICATE) c.r = c.g = c.b = c.a;
  return c;
}

// One channel of an operation; blendAlpha is the alpha of the BLEND*
// operations, alpha1 the alpha of the first argument.
int Operate(DWORD op, int a0, int a1, int a2, int blendAlpha, int alpha1) {
  // Arguments are in 0..255 and so is every result. The scaled products are rounded before they
  // are scaled: MODULATE2X of 100 and 200 is 2 * 78 = 156.
  switch (op) {
    case D3DTOP_SELECTARG1:
      return a1;
    case D3DTOP_SELECTARG2:
      return a2;
    case D3DTOP_MODULATE:
      return Mul255(a1, a2);
    case D3DTOP_MODULATE2X:
      return Clamp255(2 * Mul255(a1, a2));
    case D3DTOP_MODULATE4X:
      return Clamp255(4 * Mul255(a1, a2));
    case D3DTOP_ADD:
      return Clamp255(a1 + a2);
    // 128 stands for zero here: 200 and 100 give 172, and two arguments that sum to less than 128
    // give 0.
    case D3DTOP_ADDSIGNED:
      return Clamp255(a1 + a2 - 128);
    case D3DTOP_ADDSIGNED2X:
      return Clamp255(2 * (a1 + a2 - 128));
    case D3DTOP_SUBTRACT:
      return Clamp255(a1 - a2);
    case D3DTOP_ADDSMOOTH:
      return Clamp255(a1 + a2 - Mul255(a1, a2));
    case D3DTOP_BLENDDIFFUSEALPHA:
    case D3DTOP_BLENDTEXTUREALPHA:
    case D3DTOP_BLENDFACTORALPHA:
    case D3DTOP_BLENDCURRENTALPHA:
      // Needs no clamp: the two weights add up to 255, so two arguments of 255 give exactly 255.
      return Mul255(a1, blendAlpha) + Mul255(a2, 255 - blendAlpha);
    case D3DTOP_BLENDTEXTUREALPHAPM:
      return Clamp255(a1 + Mul255(a2, 255 - blendAlpha));
    case D3DTOP_MODULATEALPHA_ADDCOLOR:
      return Clamp255(a1 + Mul255(alpha1, a2));
    case D3DTOP_MODULATECOLOR_ADDALPHA:
      return Clamp255(Mul255(a1, a2) + alpha1);
    case D3DTOP_MODULATEINVALPHA_ADDCOLOR:
      return Clamp255(Mul255(255 - alpha1, a2) + a1);
    case D3DTOP_MODULATEINVCOLOR_ADDALPHA:
      return Clamp255(Mul255(255 - a1, a2) + alpha1);
    case D3DTOP_MULTIPLYADD:
      return Clamp255(a0 + Mul255(a1, a2));
    case D3DTOP_LERP:
      return Mul255(a0, a1) + Mul255(255 - a0, a2);
    default:  // the bump-mapping and premodulate operations pass the first argument
      return a1;
  }
}

// The alpha that weighs the BLEND* operations, taken from the inputs as they stand at this stage.
// The 0 of the other operations is not read by Operate.
int BlendAlphaOf(DWORD op, const StageInputs& in) {
  switch (op) {
    case D3DTOP_BLENDDIFFUSEALPHA:
      return in.diffuse.a;
    case D3DTOP_BLENDTEXTUREALPHA:
    case D3DTOP_BLENDTEXTUREALPHAPM:
      return in.texture.a;
    case D3DTOP_BLENDFACTORALPHA:
      return in.factor.a;
    case D3DTOP_BLENDCURRENTALPHA:
      return in.current.a;
    default:
      return 0;
  }
}

// 4 x the sum of (a - 0.5)(b - 0.5) over the colour channels in 0..1,
// clamped and rounded: with channels c in 0..255 that is the sum of
// (2a - 255)(2b - 255) over 255.
int Dot3(const C4& a, const C4& b) {
  // Each channel is widened to -255..255, so 128 counts as 1, nearly zero. For two colours of
  // (255, 128, 128) the sum is 65025 + 1 + 1 = 65027, which gives 255.
  const int d =
      (2 * a.r - 255) * (2 * b.r - 255) + (2 * a.g - 255) * (2 * b.g - 255) + (2 * a.b - 255) * (2 * b.b - 255);
  return d <= 0 ? 0 : Clamp255((d + 127) / 255);
}

// The texel of each stage with a texture at a pixel of attributes a. A bump
// map stage's texel (offsets biased by 128, luminance in blue) moves the
// coordinates of the next stage through its matrix, and with luminance
// scales that stage's texel.
void SampleStages(const Pipe& p, const float* a, const float* lod, DWORD* texels) {
  // Coordinates are interpolated over w, so they are multiplied by w again, the inverse of kQ; a
  // kQ of 0 makes them all 0 instead of dividing by it.
  const float w = a[kQ] != 0.f ? 1.f / a[kQ] : 0.f;
  float du = 0.f, dv = 0.f, luminance = 1.f;
  // The stage that the last bump map moves. Offsets reach only the stage right after the bump map;
  // if that one has no texture, they are dropped.
  int bumped = -1;
  for (int i = 0; i < p.stageCount; ++i) {
    const Stage& st = p.stages[i];
    // Leaves no texel for this stage; RunStages takes white for it instead of reading the array.
    if (st.texSlot < 0) continue;
    const int k = TexAttr(st.texSlot);
    float s = a[k] * w, t = a[k + 1] * w;
    const float r = a[k + 2] * w;
    const bool moved = bumped == i;
    // The offsets apply after the projection, so the divide is done here and Sample is called
    // directly; SampleStage would divide the moved coordinates by r once more.
    if (moved && st.coords == TexCoords::kProjected && r != 0.f) {
      s = s / r + du;
      t = t / r + dv;
      texels[st.texSlot] = Sample(st.sampler, s, t, lod[st.texSlot]);
    } else {
      if (moved) s += du, t += dv;
      texels[st.texSlot] = SampleStage(st, s, t, r, lod[st.texSlot]);
    }
    if (moved && luminance != 1.f) {
      // Scales the colour of the moved stage's texel and keeps its alpha. A luminance of 1 would
      // change nothing and is skipped.
      const int l = Clamp255f(luminance * 255.f);
      C4 c = Unpack(texels[st.texSlot]);
      c = {Mul255(c.r, l), Mul255(c.g, l), Mul255(c.b, l), c.a};
      texels[st.texSlot] = Pack(c);
    }
    if (st.bump) {
      const DWORD b = texels[st.texSlot];
      // Undoes the bias: 128 is no offset, 255 is 1, and 0 would be -128 / 127, just below -1,
      // hence the lower bound.
      const float bu = std::max((static_cast<int>((b >> 16) & 0xFF) - 128) / 127.f, -1.f);
      const float bv = std::max((static_cast<int>((b >> 8) & 0xFF) - 128) / 127.f, -1.f);
      // The offset is the row vector (bu, bv) times the matrix, whose elements are stored as 00,
      // 01, 10, 11.
      du = st.bumpMatrix[0] * bu + st.bumpMatrix[2] * bv;
      dv = st.bumpMatrix[1] * bu + st.bumpMatrix[3] * bv;
      // With a scale of 0.5 and an offset of 0.25, a blue of 255 gives 0.75. Without luminance the
      // factor is 1, which also clears what an earlier bump map left.
      luminance =
          st.bumpLuminance ? std::clamp((b & 0xFF) / 255.f * st.luminanceScale + st.luminanceOffset, 0.f, 1.f) : 1.f;
      bumped = i + 1;
    }
  }
}

// Runs the stages in order, each reading what the ones before left in current and temp. It works
// on a copy of the inputs, so nothing carries over to the next pixel.
C4 RunStages(const Pipe& p, const StageInputs& base, const DWORD* texels) {
  StageInputs in = base;
  // The first stage finds the diffuse colour as its current value.
  in.current = in.diffuse;
  for (int i = 0; i < p.stageCount; ++i) {
    const Stage& st = p.stages[i];
    in.texture = st.texSlot >= 0 ? Unpack(texels[st.texSlot]) : C4{255, 255, 255, 255};
    in.constant = Unpack(st.constant);
    const C4 c0 = Argument(st.colorArg[0], in), c1 = Argument(st.colorArg[1], in), c2 = Argument(st.colorArg[2], in);
    C4 out;
    if (st.colorPasses || st.bump) {
      // A bump map stage moves the next stage's coordinates and passes the
      // current colour on.
      out = in.current;
    } else if (st.colorOp == D3DTOP_DOTPRODUCT3) {
      // The dot product fills alpha as well, so the stage's alpha operation is skipped below,
      // unless the colour part merely passes.
      out.r = out.g = out.b = out.a = Dot3(c1, c2);
    } else {
      // Colour and alpha may use different operations, so each looks up its own blend alpha.
      const int ba = BlendAlphaOf(st.colorOp, in);
      out.r = Operate(st.colorOp, c0.r, c1.r, c2.r, ba, c1.a);
      out.g = Operate(st.colorOp, c0.g, c1.g, c2.g, ba, c1.a);
      out.b = Operate(st.colorOp, c0.b, c1.b, c2.b, ba, c1.a);
    }
    if (st.colorOp != D3DTOP_DOTPRODUCT3 || st.colorPasses) {
      // Passes the alpha on from current even when the result goes to temp.
      if (st.alphaOp == D3DTOP_DISABLE || st.alphaPasses) {
        out.a = in.current.a;
      } else {
        const int a0 = Argument(st.alphaArg[0], in).a, a1 = Argument(st.alphaArg[1], in).a;
        const int a2 = Argument(st.alphaArg[2], in).a;
        out.a = Operate(st.alphaOp, a0, a1, a2, BlendAlphaOf(st.alphaOp, in), a1);
      }
    }
    // A stage writes one of the two registers and leaves the other as it was; a last stage that
    // writes temp therefore does not change the colour returned.
    if (st.toTemp)
      in.temp = out;
    else
      in.current = out;
  }
  return in.current;
}

// Depth and stencil ------------------------------------------------------------

DWORD DepthOf(DepthKind kind, float z) {
  // Worked out in double: a float has too few bits for 32-bit depths, and 4294967295 would round
  // up to 2^32, beyond a DWORD. In D16, a depth of 0.5 becomes 32768.
  const double c = std::clamp(static_cast<double>(z), 0.0, 1.0);
  switch (kind) {
    case DepthKind::kD16:
      return static_cast<DWORD>(c * 65535.0 + 0.5);
    case DepthKind::kD15S1:
      return static_cast<DWORD>(c * 32767.0 + 0.5);
    case DepthKind::kD24:
      return static_cast<DWORD>(c * 16777215.0 + 0.5);
    case DepthKind::kD32:
      return static_cast<DWORD>(c * 4294967295.0 + 0.5);
    case DepthKind::kD32F: {
      // The bit patterns of positive floats order as unsigned integers just as the numbers do, so
      // Compare serves this format too.
      const float f = static_cast<float>(c);
      DWORD bits;
      std::memcpy(&bits, &f, 4);
      return bits;
    }
    default:
      return 0;
  }
}

// Elements are two or four bytes; memcpy reads them without asking for alignment.
DWORD LoadElement(const BYTE* e, UINT bytes) {
  if (bytes == 2) {
    uint16_t v;
    std::memcpy(&v, e, 2);
    return v;
  }
  DWORD v;
  std::memcpy(&v, e, 4);
  return v;
}

void StoreElement(BYTE* e, UINT bytes, DWORD v) {
  if (bytes == 2) {
    const uint16_t s = static_cast<uint16_t>(v);
    std::memcpy(e, &s, 2);
  } else {
    std::memcpy(e, &v, 4);
  }
}

// Moves the depth down to bit 0, the scale DepthOf answers in: the stencil or unused bits lie
// below it, one in D15S1 and eight in D24.
DWORD StoredDepth(DepthKind kind, DWORD element) {
  switch (kind) {
    case DepthKind::kD15S1:
      return element >> 1;
    case DepthKind::kD24:
      return element >> 8;
    default:
      return element;
  }
}

// The inverse of StoredDepth: puts the depth above the low bits of the element and keeps those, so
// a stencil value written just before survives.
DWORD WithDepth(DepthKind kind, DWORD element, DWORD depth) {
  switch (kind) {
    case DepthKind::kD15S1:
      return (element & 1) | (depth << 1);
    case DepthKind::kD24:
      return (element & 0xFF) | (depth << 8);
    default:
      return depth;
  }
}

// Here max is both the largest value and the mask of the stencil's bits. With 255, INCR takes 255
// to 0 and DECR takes 0 to 255, while the saturating operations stay at the ends.
DWORD StencilOp(DWORD op, DWORD value, DWORD ref, DWORD max) {
  switch (op) {
    case D3DSTENCILOP_ZERO:
      return 0;
    case D3DSTENCILOP_REPLACE:
      return ref;
    case D3DSTENCILOP_INCRSAT:
      return value < max ? value + 1 : max;
    case D3DSTENCILOP_DECRSAT:
      return value > 0 ? value - 1 : 0;
    case D3DSTENCILOP_INVERT:
      return ~value & max;
    case D3DSTENCILOP_INCR:
      return (value + 1) & max;
    case D3DSTENCILOP_DECR:
      return (value - 1) & max;
    default:
      return value;
  }
}

// Runs the stencil and depth tests of a pixel and their writes; answers
// whether the pixel goes on.
bool DepthStencil(const Pipe& p, BYTE* e, float z) {
  // The element is read once and written at most once, with stencil and depth changed together in
  // a local copy.
  DWORD element = LoadElement(e, p.depthBytes);
  const DWORD stencilBits =
      p.stencilBitsMask ? (p.depthKind == DepthKind::kD15S1 ? element & 1 : element & 0xFF) & p.stencilBitsMask : 0;
  DWORD op = D3DSTENCILOP_KEEP;
  bool pass = true;
  // The reference is the left operand: LESS passes where the masked reference is below the masked
  // stored value.
  if (p.stencil && !Compare(p.stencilFunc, p.stencilRef & p.stencilMask, stencilBits & p.stencilMask)) {
    op = p.stencilFail;
    pass = false;
  }
  const DWORD depth = DepthOf(p.depthKind, z);
  // Not reached by a pixel that failed the stencil test, so op keeps the stencil-fail operation.
  if (pass && p.zTest && !Compare(p.zFunc, depth, StoredDepth(p.depthKind, element))) {
    op = p.stencilZFail;
    pass = false;
  }
  if (pass) op = p.stencilPass;
  DWORD updated = element;
  if (p.stencil && op != D3DSTENCILOP_KEEP) {
    const DWORD s = StencilOp(op, stencilBits, p.stencilRef, p.stencilBitsMask);
    const DWORD w = p.stencilWriteMask;
    // Bits outside the write mask keep their stored value: with a mask of 0x0F, a stored 0xA5 and
    // a new 0x3C give 0xAC.
    const DWORD mixed = (stencilBits & ~w) | (s & w);
    if (p.depthKind == DepthKind::kD15S1)
      updated = (updated & ~1u) | (mixed & 1);
    else
      updated = (updated & ~p.stencilBitsMask) | mixed;
  }
  // Depth is written only for a pixel that passed, whereas the stencil above may change for a
  // failed one too.
  if (pass && p.zWrite) updated = WithDepth(p.depthKind, updated, depth);
  if (updated != element) StoreElement(e, p.depthBytes, updated);
  return pass;
}

// Blending ----------------------------------------------------------------------

C4 Factor(DWORD f, const C4& s, const C4& d, const C4& bf) {
  // Factors are in 0..255, where 255 stands for 1; unknown ones count as 1.
  switch (f) {
    case D3DBLEND_ZERO:
      return {0, 0, 0, 0};
    case D3DBLEND_ONE:
      return {255, 255, 255, 255};
    case D3DBLEND_SRCCOLOR:
      return s;
    case D3DBLEND_INVSRCCOLOR:
      return {255 - s.r, 255 - s.g, 255 - s.b, 255 - s.a};
    case D3DBLEND_SRCALPHA:
      return {s.a, s.a, s.a, s.a};
    case D3DBLEND_INVSRCALPHA:
      return {255 - s.a, 255 - s.a, 255 - s.a, 255 - s.a};
    case D3DBLEND_DESTALPHA:
      return {d.a, d.a, d.a, d.a};
    case D3DBLEND_INVDESTALPHA:
      return {255 - d.a, 255 - d.a, 255 - d.a, 255 - d.a};
    case D3DBLEND_DESTCOLOR:
      return d;
    case D3DBLEND_INVDESTCOLOR:
      return {255 - d.r, 255 - d.g, 255 - d.b, 255 - d.a};
    case D3DBLEND_SRCALPHASAT: {
      // Limits the colour to the room left in the target's alpha; alpha itself has a factor of 1.
      const int m = std::min(s.a, 255 - d.a);
      return {m, m, m, 255};
    }
    case D3DBLEND_BLENDFACTOR:
      return bf;
    case D3DBLEND_INVBLENDFACTOR:
      return {255 - bf.r, 255 - bf.g, 255 - bf.b, 255 - bf.a};
    default:
      return {255, 255, 255, 255};
  }
}

// With s = 200 at 128 and d = 100 at 127, an addition gives 100 + 50 = 150. MIN and MAX take the
// plain colours and ignore the factors.
int BlendChannel(DWORD op, int s, int sf, int d, int df) {
  const int a = Mul255(s, sf), b = Mul255(d, df);
  switch (op) {
    case D3DBLENDOP_SUBTRACT:
      return Clamp255(a - b);
    case D3DBLENDOP_REVSUBTRACT:
      return Clamp255(b - a);
    case D3DBLENDOP_MIN:
      return std::min(s, d);
    case D3DBLENDOP_MAX:
      return std::max(s, d);
    default:
      return Clamp255(a + b);
  }
}

DWORD ReadColor(const Pipe& p, const BYTE* e) {
  if (p.color8888) {
    DWORD c;
    std::memcpy(&c, e, 4);
    // The unused byte may hold anything; the target's alpha must read as 1 for the factors that
    // use it.
    return p.colorFormat == D3DFMT_X8R8G8B8 ? c | 0xFF000000u : c;
  }
  D3DCOLOR c = 0;
  plD3D9Format::DecodeColor(p.colorFormat, e, &c);
  return c;
}

void WriteColor(const Pipe& p, BYTE* e, DWORD c) {
  // Channels masked out are merged back from the target, so a partial mask costs a read; a full
  // mask writes without one.
  if (p.writeMask != 0xF) {
    const DWORD old = ReadColor(p, e);
    DWORD keep = 0;
    if (!(p.writeMask & D3DCOLORWRITEENABLE_RED)) keep |= 0x00FF0000;
    if (!(p.writeMask & D3DCOLORWRITEENABLE_GREEN)) keep |= 0x0000FF00;
    if (!(p.writeMask & D3DCOLORWRITEENABLE_BLUE)) keep |= 0x000000FF;
    if (!(p.writeMask & D3DCOLORWRITEENABLE_ALPHA)) keep |= 0xFF000000;
    c = (c & ~keep) | (old & keep);
  }
  if (p.color8888)
    std::memcpy(e, &c, 4);
  else
    plD3D9Format::EncodeColor(p.colorFormat, c, e);
}

// What a pixel program samples: the stages' samplers at the span's levels
// of detail.
class PipeSampler final : public plD3D9ProgramSampler {
 public:
  // Keeps a reference and a pointer, so the pipe and the levels of detail must outlive it;
  // RunProgram makes one per pixel on its stack.
  PipeSampler(const Pipe& p, const float* lod) : m_pipe(p), m_lod(lod) {}
  void Sample(int stage, const float coordinates[3], float out[4]) const override {
    // A stage without a usable texture reads as opaque black, unlike the white that RunStages
    // takes.
    if (stage < 0 || stage >= m_pipe.coordStages || !m_pipe.stages[stage].sampler.valid) {
      out[0] = out[1] = out[2] = 0.f;
      out[3] = 1.f;
      return;
    }
    const DWORD t = SampleStage(m_pipe.stages[stage], coordinates[0], coordinates[1], coordinates[2], m_lod[stage]);
    out[0] = static_cast<float>((t >> 16) & 0xFF) / 255.f;
    out[1] = static_cast<float>((t >> 8) & 0xFF) / 255.f;
    out[2] = static_cast<float>(t & 0xFF) / 255.f;
    out[3] = static_cast<float>(t >> 24) / 255.f;
  }

 private:
  const Pipe& m_pipe;
  const float* m_lod;
};

// Shades a pixel with the program: turns the attributes into its 0..1 inputs, runs it, and rounds
// its output back to 0..255.
C4 RunProgram(const Pipe& p, const float* a, const float* lod) {
  plD3D9PixelProgramIO io{};
  for (int c = 0; c < 4; ++c) {
    io.color[0][c] = std::clamp(a[kR + c] / 255.f, 0.f, 1.f);
    io.color[1][c] = std::clamp(a[kSR + c] / 255.f, 0.f, 1.f);
  }
  const float w = a[kQ] != 0.f ? 1.f / a[kQ] : 0.f;
  for (int slot = 0; slot < p.texStages; ++slot) {
    // Multiplied back by w as in SampleStages; the third coordinate goes along undivided, and
    // SampleStage does any projection.
    for (int c = 0; c < kTexAttrs; ++c) io.texcoord[slot][c] = a[TexAttr(slot) + c] * w;
    io.texcoord[slot][3] = 1.f;
  }
  const PipeSampler sampler(p, lod);
  p.program->Run(io, p.programConstants, sampler);
  return {Clamp255f(io.out[0] * 255.f), Clamp255f(io.out[1] * 255.f), Clamp255f(io.out[2] * 255.f),
          Clamp255f(io.out[3] * 255.f)};
}

}  // namespace

// The general loop ----------------------------------------------------------------

void GeneralSpan(const Pipe& p, const Prim& prim, int y, int x0, int x1) {
  // The attributes at the span's first pixel; each pixel's are worked out
  // from them, as the fast loops do.
  float start[kAttrs], a[kAttrs];
  const float fx = static_cast<float>(x0) - prim.ox, fy = static_cast<float>(y) - prim.oy;
  // Takes the plane equation at the span's first pixel. The loop below multiplies the step by the
  // pixel's distance from it rather than adding it up, so rounding errors do not grow along the
  // span.
  for (int k = 0; k < p.attrCount; ++k) start[k] = prim.a0[k] + prim.dadx[k] * fx + prim.dady[k] * fy;
  float lod[kMaxTexStages] = {};
  for (int i = 0; i < p.coordStages; ++i) {
    const Stage& st = p.stages[i];
    // One level of detail serves the whole span, taken at its middle: pixels 10 to 17 use the one
    // at 13.5.
    if (st.texSlot >= 0) lod[st.texSlot] = StageLod(prim, st, 0.5f * (x0 + x1), static_cast<float>(y));
  }
  BYTE* color = p.color + static_cast<size_t>(y) * p.colorPitch + static_cast<size_t>(x0) * p.colorBytes;
  BYTE* depth =
      p.depth ? p.depth + static_cast<size_t>(y) * p.depthPitch + static_cast<size_t>(x0) * p.depthBytes : nullptr;
  const bool depthStage = depth && (p.zTest || p.stencil);
  // Testing first saves the shading of hidden pixels. With an alpha test it must wait, or a pixel
  // the alpha test rejects would already have written its depth and stencil.
  const bool early = depthStage && !p.alphaTest;
  StageInputs in{};
  in.factor = Unpack(p.textureFactor);
  const C4 blendFactor = Unpack(p.blendFactor);
  const C4 fog = Unpack(p.fogColor);
  // The last pixel x1 is included. A null depth pointer is not advanced.
  for (int x = x0; x <= x1; ++x, color += p.colorBytes, depth += depth ? p.depthBytes : 0) {
    const float i = static_cast<float>(x - x0);
    for (int k = 0; k < p.attrCount; ++k) a[k] = start[k] + prim.dadx[k] * i;
    // Jumps to the label at the loop's end, so the pointers still advance. The braces around the
    // rest keep the jump from crossing initialisations in the same scope, which C++ forbids.
    if (early && !DepthStencil(p, depth, a[kZ])) goto next;
    {
      in.diffuse = {Clamp255f(a[kR]), Clamp255f(a[kG]), Clamp255f(a[kB]), Clamp255f(a[kA])};
      in.specular = {Clamp255f(a[kSR]), Clamp255f(a[kSG]), Clamp255f(a[kSB]), Clamp255f(a[kSA])};
      C4 c;
      if (p.program) {
        c = RunProgram(p, a, lod);
      } else {
        DWORD texels[kMaxTexStages];
        // Only stages with a texture get an entry in texels; the others stay unset and are not
        // read.
        if (p.texStages) SampleStages(p, a, lod, texels);
        c = p.stageCount ? RunStages(p, in, texels) : in.diffuse;
      }
      // Added after the stages or the program and before the fog, so fog covers the highlights
      // too; alpha is left alone.
      if (p.specular) {
        c.r = Clamp255(c.r + in.specular.r);
        c.g = Clamp255(c.g + in.specular.g);
        c.b = Clamp255(c.b + in.specular.b);
      }
      if (p.fog) {
        // 255 is no fog and 0 only fog: at 64, a channel of 200 under a fog of 100 becomes 50 + 75
        // = 125.
        const int f = Clamp255f(a[kFog] * 255.f);
        c.r = Mul255(c.r, f) + Mul255(fog.r, 255 - f);
        c.g = Mul255(c.g, f) + Mul255(fog.g, 255 - f);
        c.b = Mul255(c.b, f) + Mul255(fog.b, 255 - f);
      }
      if (p.alphaTest && !Compare(p.alphaFunc, static_cast<DWORD>(c.a), p.alphaRef)) goto next;
      if (depthStage && !early && !DepthStencil(p, depth, a[kZ])) goto next;
      if (p.blend) {
        // The target is read only for pixels that passed the tests.
        const C4 d = Unpack(ReadColor(p, color));
        const C4 sf = Factor(p.srcBlend, c, d, blendFactor), df = Factor(p.destBlend, c, d, blendFactor);
        c = {BlendChannel(p.blendOp, c.r, sf.r, d.r, df.r), BlendChannel(p.blendOp, c.g, sf.g, d.g, df.g),
             BlendChannel(p.blendOp, c.b, sf.b, d.b, df.b), BlendChannel(p.blendOp, c.a, sf.a, d.a, df.a)};
      }
      WriteColor(p, color, Pack(c));
    }
  next:;
  }
}

}  // namespace plD3D9RasterDetail
