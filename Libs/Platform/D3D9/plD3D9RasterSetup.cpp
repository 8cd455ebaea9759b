/*
 * Turns the Direct3D 9 state of a draw into a Pipe, and then screen vertices into the Prims that
 * are drawn through it. MakePipe runs first: Setup reads the clip rectangle, attribute count,
 * setup mask and flat flag it leaves in the pipe. A triangle goes through SnapCorner to a grid of
 * sixteenths of a pixel, through Snap for culling and its row range, and through Triangle for
 * edges and attribute planes; a line or point goes through Line alone. A false result at any of
 * these steps means there is nothing to draw.
 */
#include "D3D9/plD3D9RasterSetup.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "D3D9/plD3D9Format.h"
#include "D3D9/plD3D9RasterSample.h"
#include "D3D9/plD3D9Surface.h"

namespace plD3D9RasterDetail {
namespace {

// The mask strips modifiers, so a complemented or alpha-replicated texture argument still counts
// as a texture. Argument 0 counts only for the two operations here that take three arguments, and
// the two texture-alpha blends read the texture whatever their arguments name.
bool ReadsTexture(DWORD op, const DWORD args[3]) {
  const auto is = [](DWORD arg) { return (arg & D3DTA_SELECTMASK) == D3DTA_TEXTURE; };
  if (op == D3DTOP_DISABLE) return false;
  return op == D3DTOP_BLENDTEXTUREALPHA || op == D3DTOP_BLENDTEXTUREALPHAPM || is(args[1]) ||
         (op != D3DTOP_SELECTARG1 && is(args[2])) || ((op == D3DTOP_MULTIPLYADD || op == D3DTOP_LERP) && is(args[0]));
}

// The three 24-bit formats share one kind because MakePipe records their differing stencil bits in
// stencilBitsMask. A format that gives kNone is drawn as if no depth surface were bound.
DepthKind DepthKindOf(D3DFORMAT f) {
  switch (f) {
    case D3DFMT_D16:
    case D3DFMT_D16_LOCKABLE:
      return DepthKind::kD16;
    case D3DFMT_D15S1:
      return DepthKind::kD15S1;
    case D3DFMT_D24S8:
    case D3DFMT_D24X8:
    case D3DFMT_D24X4S4:
      return DepthKind::kD24;
    case D3DFMT_D32:
      return DepthKind::kD32;
    case D3DFMT_D32F_LOCKABLE:
      return DepthKind::kD32F;
    default:
      return DepthKind::kNone;
  }
}

}  // namespace

// Expects p with its defaults: the depth and stencil fields are written only when a usable depth
// surface is found, and otherwise stay as they came. stageSets is likewise written only for stages
// that get a texture slot. After a false return p is only partly filled.
bool MakePipe(const plD3D9RasterState& s, Pipe& p, std::array<int, kMaxTexStages>& stageSets, MipStepsCache* steps) {
  const auto& rs = s.states->render;
  plD3D9Surface* target = s.target;
  if (!target || !target->HasStorage()) return false;
  const D3DSURFACE_DESC& td = target->Desc();
  p.color = target->RasterBits();
  p.colorPitch = target->Pitch();
  p.colorFormat = td.Format;
  p.colorBytes = plD3D9Format::BytesPerElement(td.Format);
  BYTE probe[16];
  // Encoding a colour into the probe only asks whether the format can be written; the bytes are
  // dropped. The size is checked first because the probe holds 16 bytes.
  if (p.colorBytes == 0 || p.colorBytes > 16 || !plD3D9Format::EncodeColor(td.Format, 0, probe)) return false;
  p.color8888 = td.Format == D3DFMT_A8R8G8B8 || td.Format == D3DFMT_X8R8G8B8;
  p.writeMask = rs[D3DRS_COLORWRITEENABLE] & 0xF;

  p.clipLeft = static_cast<int>(s.viewport.X);
  p.clipTop = static_cast<int>(s.viewport.Y);
  // The sum is taken in 64 bits so that a huge viewport cannot wrap: X 100 with width 0xFFFFFFFF
  // would come to 99 in 32 bits, but here is cut to the target's width. Right and bottom are
  // exclusive.
  p.clipRight =
      static_cast<int>(std::min<ULONGLONG>(static_cast<ULONGLONG>(s.viewport.X) + s.viewport.Width, td.Width));
  p.clipBottom =
      static_cast<int>(std::min<ULONGLONG>(static_cast<ULONGLONG>(s.viewport.Y) + s.viewport.Height, td.Height));
  if (rs[D3DRS_SCISSORTESTENABLE]) {
    p.clipLeft = std::max<int>(p.clipLeft, s.scissor.left);
    p.clipTop = std::max<int>(p.clipTop, s.scissor.top);
    p.clipRight = std::min<int>(p.clipRight, s.scissor.right);
    p.clipBottom = std::min<int>(p.clipBottom, s.scissor.bottom);
  }
  // Covers an empty viewport, one wholly off the target and a scissor that misses it. Later code
  // can therefore count on at least one pixel in the rectangle.
  if (p.clipLeft >= p.clipRight || p.clipTop >= p.clipBottom) return false;

  plD3D9Surface* depth = s.depth;
  const bool zEnabled = rs[D3DRS_ZENABLE] != D3DZB_FALSE;
  // The depth surface may be smaller than the target as long as it covers the clip rectangle,
  // which is why the clip is settled first. One that is too small is ignored and the draw goes on
  // without it.
  if (depth && depth->HasStorage() && depth->Desc().Width >= static_cast<UINT>(p.clipRight) &&
      depth->Desc().Height >= static_cast<UINT>(p.clipBottom)) {
    p.depthKind = DepthKindOf(depth->Desc().Format);
    if (p.depthKind != DepthKind::kNone) {
      p.depth = depth->RasterBits();
      p.depthPitch = depth->Pitch();
      p.depthBytes = plD3D9Format::BytesPerElement(depth->Desc().Format);
      p.zTest = zEnabled;
      p.zWrite = zEnabled && rs[D3DRS_ZWRITEENABLE];
      p.zFunc = rs[D3DRS_ZFUNC];
      const D3DFORMAT df = depth->Desc().Format;
      // Reference and masks are cut to the bits the format stores: with D24X4S4 a reference of
      // 0x1F becomes 0x0F. A format with no stencil bits, such as D24X8, turns the stencil test
      // off even when the state enables it.
      p.stencilBitsMask = df == D3DFMT_D24S8 ? 0xFF : df == D3DFMT_D24X4S4 ? 0x0F : df == D3DFMT_D15S1 ? 1 : 0;
      p.stencil = rs[D3DRS_STENCILENABLE] && p.stencilBitsMask;
      p.stencilFunc = rs[D3DRS_STENCILFUNC];
      p.stencilRef = rs[D3DRS_STENCILREF] & p.stencilBitsMask;
      p.stencilMask = rs[D3DRS_STENCILMASK] & p.stencilBitsMask;
      p.stencilWriteMask = rs[D3DRS_STENCILWRITEMASK] & p.stencilBitsMask;
      p.stencilFail = rs[D3DRS_STENCILFAIL];
      p.stencilZFail = rs[D3DRS_STENCILZFAIL];
      p.stencilPass = rs[D3DRS_STENCILPASS];
    }
  }
  if (!p.zTest && !p.stencil) p.zWrite = false;

  p.textureFactor = rs[D3DRS_TEXTUREFACTOR];
  p.specular = rs[D3DRS_SPECULARENABLE] != 0;
  p.fog = rs[D3DRS_FOGENABLE] != 0;
  p.fogColor = rs[D3DRS_FOGCOLOR];
  // A test that accepts every pixel is dropped here, so the pixel code need not run it.
  p.alphaTest = rs[D3DRS_ALPHATESTENABLE] && rs[D3DRS_ALPHAFUNC] != D3DCMP_ALWAYS;
  p.alphaFunc = rs[D3DRS_ALPHAFUNC];
  p.alphaRef = rs[D3DRS_ALPHAREF] & 0xFF;
  p.blend = rs[D3DRS_ALPHABLENDENABLE] != 0;
  p.srcBlend = rs[D3DRS_SRCBLEND];
  p.destBlend = rs[D3DRS_DESTBLEND];
  p.blendOp = rs[D3DRS_BLENDOP];
  p.blendFactor = rs[D3DRS_BLENDFACTOR];
  // These two source factors set both sides of the blend and override the destination state. They
  // are expanded before the check below, which then sees the final factors.
  if (p.srcBlend == D3DBLEND_BOTHSRCALPHA || p.srcBlend == D3DBLEND_BOTHINVSRCALPHA) {
    const bool inverse = p.srcBlend == D3DBLEND_BOTHINVSRCALPHA;
    p.srcBlend = inverse ? D3DBLEND_INVSRCALPHA : D3DBLEND_SRCALPHA;
    p.destBlend = inverse ? D3DBLEND_SRCALPHA : D3DBLEND_INVSRCALPHA;
  }
  // Source times one plus destination times zero is the source itself, so the blend is switched
  // off and the destination need not be read.
  if (p.blend && p.blendOp == D3DBLENDOP_ADD && p.srcBlend == D3DBLEND_ONE && p.destBlend == D3DBLEND_ZERO)
    p.blend = false;
  p.flat = rs[D3DRS_SHADEMODE] == D3DSHADE_FLAT;

  p.stageCount = 0;
  p.texStages = 0;
  // With a pixel program the stage operations are not read. Stage i, slot i and coordinate set i
  // stay the same number, even where a sampler is not valid, so the slots are not packed as they
  // are below.
  if (s.pixelProgram) {
    p.program = s.pixelProgram;
    p.programConstants = s.pixelConstants;
    // The program's result takes the place of the fixed stages, so their specular addition must
    // not follow it.
    p.specular = false;
    const int sets = std::min(s.pixelProgram->CoordinateSets(), kMaxTexStages);
    for (int i = 0; i < sets; ++i) {
      const auto& ts = s.states->stage[i];
      Stage& st = p.stages[i];
      st = Stage{};
      st.sampler = MakeSampler(s.textures[i], s.states->sampler[i], steps);
      st.texSlot = i;
      stageSets[i] = static_cast<int>(ts[D3DTSS_TEXCOORDINDEX] & 7);
      st.texGen = ts[D3DTSS_TEXCOORDINDEX] & 0xFFFF0000u;
      // The projected flag is removed and coords is never kProjected here, so the sampler does not
      // divide a program's coordinates.
      st.transformFlags = ts[D3DTSS_TEXTURETRANSFORMFLAGS] & ~static_cast<DWORD>(D3DTTFF_PROJECTED);
      st.transform = s.textureTransforms[i];
      st.coords = st.sampler.cube ? TexCoords::kCube : TexCoords::k2D;
    }
    p.texStages = sets;
    p.coordStages = sets;
    p.attrCount = TexAttr(sets);
    p.fastCase = -1;
    // Every bit set makes Triangle work out each plane below attrCount.
    p.setupMask = ~0u;
    return true;
  }
  const UINT stages = std::min<UINT>(s.stages, kMaxTexStages);
  for (UINT i = 0; i < stages; ++i) {
    const auto& ts = s.states->stage[i];
    Stage& st = p.stages[i];
    st.colorOp = ts[D3DTSS_COLOROP];
    // The first disabled colour operation ends the chain: later stages are ignored even if
    // enabled, and stageCount counts only those before it.
    if (st.colorOp == D3DTOP_DISABLE) break;
    st.colorArg[0] = ts[D3DTSS_COLORARG0];
    st.colorArg[1] = ts[D3DTSS_COLORARG1];
    st.colorArg[2] = ts[D3DTSS_COLORARG2];
    st.alphaOp = ts[D3DTSS_ALPHAOP];
    st.alphaArg[0] = ts[D3DTSS_ALPHAARG0];
    st.alphaArg[1] = ts[D3DTSS_ALPHAARG1];
    st.alphaArg[2] = ts[D3DTSS_ALPHAARG2];
    st.toTemp = ts[D3DTSS_RESULTARG] == D3DTA_TEMP;
    st.constant = ts[D3DTSS_CONSTANT];
    st.texSlot = -1;
    st.bump = st.colorOp == D3DTOP_BUMPENVMAP || st.colorOp == D3DTOP_BUMPENVMAPLUMINANCE;
    st.bumpLuminance = st.colorOp == D3DTOP_BUMPENVMAPLUMINANCE;
    for (int m = 0; m < 4; ++m) st.bumpMatrix[m] = FloatOf(ts[D3DTSS_BUMPENVMAT00 + m]);
    st.luminanceScale = FloatOf(ts[D3DTSS_BUMPENVLSCALE]);
    st.luminanceOffset = FloatOf(ts[D3DTSS_BUMPENVLOFFSET]);
    // A bump stage reads its own texture whatever its arguments.
    const bool colorReads = st.bump || ReadsTexture(st.colorOp, st.colorArg);
    const bool alphaReads = ReadsTexture(st.alphaOp, st.alphaArg);
    if (colorReads || alphaReads) {
      st.sampler = MakeSampler(s.textures[i], s.states->sampler[i], steps);
      if (st.sampler.valid) {
        // Slots are packed over the stages that have a valid sampler: textures in stages 0 and 2
        // take slots 0 and 1. Vertices then carry coordinates only for textures that are read.
        st.texSlot = p.texStages++;
        // The state holds two things: 0x00020001 means coordinate set 1 in the low bits and
        // generation mode 0x00020000 in the high half.
        stageSets[i] = static_cast<int>(ts[D3DTSS_TEXCOORDINDEX] & 7);
        st.texGen = ts[D3DTSS_TEXCOORDINDEX] & 0xFFFF0000u;
        st.transformFlags = ts[D3DTSS_TEXTURETRANSFORMFLAGS];
        st.transform = s.textureTransforms[i];
        st.coords = st.sampler.cube                           ? TexCoords::kCube
                    : (st.transformFlags & D3DTTFF_PROJECTED) ? TexCoords::kProjected
                                                              : TexCoords::k2D;
      }
    }

    // Marks a channel that wants a texture when the stage got no slot. Colour and alpha are marked
    // apart because one may read the texture while the other does not.
    st.colorPasses = colorReads && st.texSlot < 0;
    st.alphaPasses = alphaReads && st.texSlot < 0;
    ++p.stageCount;
  }
  // TexAttr of a slot is the index of its first coordinate, so TexAttr of the slot count is one
  // past the last attribute in use.
  p.attrCount = TexAttr(p.texStages);
  p.coordStages = p.stageCount;
  // Comes last because the stages, blend and tests it may look at must be final.
  ChooseFastCase(p);
  return true;
}

// Primitives ------------------------------------------------------------------

namespace {

// std::llround of t for |t| below 2^31, without the library call: t less
// its truncation is exact (below 2^23; above, t is whole).
int64_t RoundHalfAway(float t) {
  // The cast truncates toward zero, so part has the sign of t: 2.5 gives 2 and 0.5, hence 3, and
  // -2.5 gives -2 and -0.5, hence -3.
  const int64_t whole = static_cast<int64_t>(t);
  const float part = t - static_cast<float>(whole);
  return whole + (part >= 0.5f ? 1 : 0) - (part <= -0.5f ? 1 : 0);
}

}  // namespace

bool Setup::SnapCorner(float x, float y, int32_t corner[2]) {
  // Written as a negated "less than" so that NaN, which fails every comparison, is rejected along
  // with infinities and far coordinates.
  if (!(std::fabs(x) < 1e7f && std::fabs(y) < 1e7f)) return false;
  // Below 1e7 pixels, sixteenths fit 32 bits.
  corner[0] = static_cast<int32_t>(RoundHalfAway(x * 16.f));
  corner[1] = static_cast<int32_t>(RoundHalfAway(y * 16.f));
  return true;
}

// Works in whole sixteenths, so the sign of the area is exact. Corner differences stay below about
// 3.2e8 and their products near 1e17, well within 64 bits. On success the corners in t always have
// a positive area, with the second and third exchanged if needed.
bool Setup::Snap(const int32_t c0[2], const int32_t c1[2], const int32_t c2[2], Snapped& t) const {
  const int64_t X0 = c0[0], Y0 = c0[1];
  int64_t X1 = c1[0], Y1 = c1[1], X2 = c2[0], Y2 = c2[1];
  const int64_t area = (X1 - X0) * (Y2 - Y0) - (X2 - X0) * (Y1 - Y0);
  if (area == 0) return false;
  // With y pointing down a positive area is clockwise on screen. The sign of m_cull names the
  // winding to drop, and zero keeps both.
  if ((m_cull > 0 && area > 0) || (m_cull < 0 && area < 0)) return false;
  t.swapped = area < 0;
  if (t.swapped) {
    std::swap(X1, X2);
    std::swap(Y1, Y2);
  }
  const int64_t yMinF = std::min({Y0, Y1, Y2}), yMaxF = std::max({Y0, Y1, Y2});
  // Pixels are sampled at whole coordinates, and both row limits are inclusive. Corners spanning
  // 17 to 56 sixteenths (1.0625 to 3.5) cover rows 2 to 3; a triangle lying between two rows
  // covers none and is dropped.
  t.yMin = static_cast<int>(std::max<int64_t>(m_pipe.clipTop, CeilDiv(yMinF, 16)));
  t.yMax = static_cast<int>(std::min<int64_t>(m_pipe.clipBottom - 1, FloorDiv(yMaxF, 16)));
  if (t.yMin > t.yMax) return false;
  const int64_t xMinF = std::min({X0, X1, X2}), xMaxF = std::max({X0, X1, X2});
  if (CeilDiv(xMinF, 16) >= m_pipe.clipRight || FloorDiv(xMaxF, 16) < m_pipe.clipLeft) return false;
  t.X[0] = X0, t.X[1] = X1, t.X[2] = X2;
  t.Y[0] = Y0, t.Y[1] = Y1, t.Y[2] = Y2;
  return true;
}

bool Setup::Triangle(const ScreenVertex& v0, const ScreenVertex& v1, const ScreenVertex& v2, Prim& prim,
                     const float* flat) const {
  int32_t c0[2], c1[2], c2[2];
  if (!SnapCorner(v0.x, v0.y, c0) || !SnapCorner(v1.x, v1.y, c1) || !SnapCorner(v2.x, v2.y, c2)) return false;
  Snapped t;
  if (!Snap(c0, c1, c2, t)) return false;
  const ScreenVertex* v[3] = {&v0, &v1, &v2};
  // The vertices must follow the exchange of the corners, or the attributes would belong to the
  // wrong positions.
  if (t.swapped) std::swap(v[1], v[2]);
  // The snapped corners, the second and third in their turn.
  const int64_t X0 = t.X[0], Y0 = t.Y[0], X1 = t.X[1], Y1 = t.Y[1], X2 = t.X[2], Y2 = t.Y[2];
  prim.line = false;
  prim.yMin = t.yMin;
  prim.yMax = t.yMax;
  const auto edge = [&](int i, int64_t x, int64_t y, int64_t toX, int64_t toY) {
    prim.ex[i] = x;
    prim.ey[i] = y;
    prim.edx[i] = toX - x;
    prim.edy[i] = toY - y;
    // With a positive area, a left edge runs upward and a flat top edge runs to the right. Two
    // triangles sharing an edge walk it in opposite directions, so one gets bias 0 and the other
    // 1, and a pixel exactly on the edge can go to just one of them.
    const bool topLeft = toY - y < 0 || (toY == y && toX - x > 0);
    prim.bias[i] = topLeft ? 0 : 1;
  };
  edge(0, X0, Y0, X1, Y1);
  edge(1, X1, Y1, X2, Y2);
  edge(2, X2, Y2, X0, Y0);
  // Attribute planes from the snapped positions.
  const float x0 = X0 / 16.f, y0 = Y0 / 16.f;
  const float x1 = X1 / 16.f - x0, y1 = Y1 / 16.f - y0;
  const float x2 = X2 / 16.f - x0, y2 = Y2 / 16.f - y0;
  // Solves for the plane through the three values, relative to the first corner. With the others
  // at (4, 0) and (0, 2), inv is 1/8, and a difference d1 of 8 gives dadx 8 * 2 / 8 = 2 per pixel.
  const float inv = 1.f / (x1 * y2 - x2 * y1);
  prim.ox = x0;
  prim.oy = y0;
  for (int k = 0; k < m_pipe.attrCount; ++k) {
    // A skipped plane is left unwritten in prim, so nothing may read an attribute whose mask bit
    // is clear.
    if (!(m_pipe.setupMask >> k & 1)) continue;
    const float a0 = v[0]->a[k];
    if (m_pipe.flat && k >= kR && k <= kSA) {
      // Colours are constant under flat shading: they come from the caller's array, indexed like a
      // vertex's attributes, or from the first vertex when it is null.
      prim.a0[k] = flat ? flat[k] : v0.a[k];
      prim.dadx[k] = prim.dady[k] = 0.f;
      continue;
    }
    const float d1 = v[1]->a[k] - a0, d2 = v[2]->a[k] - a0;
    prim.a0[k] = a0;
    prim.dadx[k] = (d1 * y2 - d2 * y1) * inv;
    prim.dady[k] = (d2 * x1 - d1 * x2) * inv;
  }
  return true;
}

// Steps one pixel at a time along the longer axis, x on a tie. The ends are not snapped to
// sixteenths as a triangle's corners are.
bool Setup::Line(const ScreenVertex& a, const ScreenVertex& b, bool point, Prim& prim) const {
  if (!(std::fabs(a.x) < 1e7f && std::fabs(a.y) < 1e7f && std::fabs(b.x) < 1e7f && std::fabs(b.y) < 1e7f)) return false;
  prim.line = true;
  const float dx = b.x - a.x, dy = b.y - a.y;
  prim.xMajor = std::fabs(dx) >= std::fabs(dy);
  const float major0 = prim.xMajor ? a.x : a.y, major1 = prim.xMajor ? b.x : b.y;
  const float length = major1 - major0;
  const int p0 = static_cast<int>(std::lround(major0)), p1 = static_cast<int>(std::lround(major1));
  prim.start = p0;
  prim.step = p1 >= p0 ? 1 : -1;
  // The end pixel is left out unless asked for, so joined lines do not draw it twice. From 2.2 to
  // 6.7 the ends round to 2 and 7, giving five pixels, 2 to 6. A point has equal ends and needs
  // the extra one to be drawn at all.
  prim.count = std::abs(p1 - p0) + ((m_lastPixel || point) ? 1 : 0);
  if (prim.count == 0) return false;
  prim.lx0 = a.x;
  prim.ly0 = a.y;
  // Length is signed, so the slope holds in either direction. It is zero only when both ends
  // coincide, since this is the longer axis; the slope is then zero.
  prim.slope = length != 0.f ? (prim.xMajor ? dy : dx) / length : 0.f;
  // The pixels lie within the rows of the two ends.
  const float yLo = std::min(a.y, b.y), yHi = std::max(a.y, b.y);
  // One row is added on each side as a margin for rounding, then the range is cut to the clip
  // rectangle.
  prim.yMin = std::max<int>(m_pipe.clipTop, static_cast<int>(std::floor(yLo)) - 1);
  prim.yMax = std::min<int>(m_pipe.clipBottom - 1, static_cast<int>(std::ceil(yHi)) + 1);
  if (prim.yMin > prim.yMax) return false;
  prim.ox = a.x;
  prim.oy = a.y;
  for (int k = 0; k < m_pipe.attrCount; ++k) {
    prim.a0[k] = a.a[k];
    // Attributes change along the major axis only, so the other gradient is zero. Flat colours and
    // lines of no length keep the first end's values throughout.
    const float d = (m_pipe.flat && k >= kR && k <= kSA) || length == 0.f ? 0.f : (b.a[k] - a.a[k]) / length;
    prim.dadx[k] = prim.xMajor ? d : 0.f;
    prim.dady[k] = prim.xMajor ? 0.f : d;
  }
  return true;
}

}  // namespace plD3D9RasterDetail
