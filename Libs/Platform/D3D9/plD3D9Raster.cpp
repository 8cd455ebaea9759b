#include "D3D9/plD3D9Raster.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <utility>

#include "D3D9/plD3D9Format.h"
#include "D3D9/plD3D9RasterDecode.h"
#include "D3D9/plD3D9RasterPipe.h"
#include "D3D9/plD3D9Surface.h"
#include "D3D9/plD3D9Texture.h"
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
constexpr UINT kParallelVertices = 8192;
constexpr UINT kVertexChunk = 1024;
// Guard band around the viewport, in viewport half-sizes.
constexpr float kGuard = 8.f;

float FloatOf(DWORD bits) {
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

// Vertex fetch -------------------------------------------------------------

struct Element {
  int stream = -1;
  UINT offset = 0;
  DWORD type = D3DDECLTYPE_UNUSED;
};

struct Layout {
  Element position;
  bool pretransformed = false;
  Element normal;
  Element diffuse;
  Element specular;
  std::array<Element, 8> tex;
};

Layout LayoutOfFvf(DWORD fvf) {
  Layout l;
  UINT offset = 0;
  const DWORD position = fvf & D3DFVF_POSITION_MASK;
  if (position == D3DFVF_XYZRHW || position == D3DFVF_XYZW) {
    l.position = {0, 0, D3DDECLTYPE_FLOAT4};
    l.pretransformed = position == D3DFVF_XYZRHW;
    offset = 16;
  } else if (position != 0) {
    l.position = {0, 0, D3DDECLTYPE_FLOAT3};
    offset = 12;
    if (position >= D3DFVF_XYZB1 && position <= D3DFVF_XYZB5) offset += 4 * ((position - D3DFVF_XYZ) / 2);
  }
  if (fvf & D3DFVF_NORMAL) {
    l.normal = {0, offset, D3DDECLTYPE_FLOAT3};
    offset += 12;
  }
  if (fvf & D3DFVF_PSIZE) offset += 4;
  if (fvf & D3DFVF_DIFFUSE) {
    l.diffuse = {0, offset, D3DDECLTYPE_D3DCOLOR};
    offset += 4;
  }
  if (fvf & D3DFVF_SPECULAR) {
    l.specular = {0, offset, D3DDECLTYPE_D3DCOLOR};
    offset += 4;
  }
  const DWORD sets = std::min<DWORD>((fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT, 8);
  static const DWORD kTypes[4] = {D3DDECLTYPE_FLOAT2, D3DDECLTYPE_FLOAT3, D3DDECLTYPE_FLOAT4, D3DDECLTYPE_FLOAT1};
  static const UINT kSizes[4] = {8, 12, 16, 4};
  for (DWORD i = 0; i < sets; ++i) {
    const DWORD code = (fvf >> (16 + 2 * i)) & 3;
    l.tex[i] = {0, offset, kTypes[code]};
    offset += kSizes[code];
  }
  return l;
}

Layout LayoutOfDeclaration(const std::vector<D3DVERTEXELEMENT9>& elements) {
  Layout l;
  for (const D3DVERTEXELEMENT9& e : elements) {
    if (e.Stream == 0xFF || e.Stream >= 16) continue;
    const Element element{e.Stream, e.Offset, e.Type};
    switch (e.Usage) {
      case D3DDECLUSAGE_POSITION:
        if (e.UsageIndex == 0) l.position = element;
        break;
      case D3DDECLUSAGE_POSITIONT:
        l.position = element;
        l.pretransformed = true;
        break;
      case D3DDECLUSAGE_NORMAL:
        if (e.UsageIndex == 0) l.normal = element;
        break;
      case D3DDECLUSAGE_COLOR:
        if (e.UsageIndex == 0) l.diffuse = element;
        if (e.UsageIndex == 1) l.specular = element;
        break;
      case D3DDECLUSAGE_TEXCOORD:
        if (e.UsageIndex < 8) l.tex[e.UsageIndex] = element;
        break;
      default:
        break;
    }
  }
  return l;
}

UINT TypeBytes(DWORD type) {
  switch (type) {
    case D3DDECLTYPE_FLOAT1:
    case D3DDECLTYPE_D3DCOLOR:
    case D3DDECLTYPE_UBYTE4:
    case D3DDECLTYPE_UBYTE4N:
    case D3DDECLTYPE_SHORT2:
    case D3DDECLTYPE_SHORT2N:
    case D3DDECLTYPE_USHORT2N:
      return 4;
    case D3DDECLTYPE_FLOAT2:
    case D3DDECLTYPE_SHORT4:
    case D3DDECLTYPE_SHORT4N:
    case D3DDECLTYPE_USHORT4N:
      return 8;
    case D3DDECLTYPE_FLOAT3:
      return 12;
    case D3DDECLTYPE_FLOAT4:
      return 16;
    default:
      return 0;
  }
}

// Reads an element as four floats (missing components: 0, 0, 0, 1); a
// D3DCOLOR reads as (r, g, b, a) in 0..255. False when the element lies
// outside its stream.
bool ReadElement(const plD3D9RasterState& s, const Element& e, UINT vertex, float out[4]) {
  out[0] = out[1] = out[2] = 0.f;
  out[3] = 1.f;
  const UINT bytes = TypeBytes(e.type);
  if (e.stream < 0 || bytes == 0) return false;
  const plD3D9RasterStream& stream = s.streams[e.stream];
  const size_t at = static_cast<size_t>(vertex) * stream.stride + e.offset;
  if (!stream.data || at + bytes > stream.size) return false;
  const BYTE* p = stream.data + at;
  switch (e.type) {
    case D3DDECLTYPE_FLOAT1:
    case D3DDECLTYPE_FLOAT2:
    case D3DDECLTYPE_FLOAT3:
    case D3DDECLTYPE_FLOAT4:
      std::memcpy(out, p, bytes);
      return true;
    case D3DDECLTYPE_D3DCOLOR: {
      DWORD c;
      std::memcpy(&c, p, 4);
      out[0] = static_cast<float>((c >> 16) & 0xFF);
      out[1] = static_cast<float>((c >> 8) & 0xFF);
      out[2] = static_cast<float>(c & 0xFF);
      out[3] = static_cast<float>(c >> 24);
      return true;
    }
    case D3DDECLTYPE_UBYTE4:
    case D3DDECLTYPE_UBYTE4N:
      for (int i = 0; i < 4; ++i) out[i] = p[i] / (e.type == D3DDECLTYPE_UBYTE4N ? 255.f : 1.f);
      return true;
    default: {
      const int count = bytes / 2;
      for (int i = 0; i < count; ++i) {
        int16_t v;
        std::memcpy(&v, p + 2 * i, 2);
        if (e.type == D3DDECLTYPE_USHORT2N || e.type == D3DDECLTYPE_USHORT4N)
          out[i] = static_cast<uint16_t>(v) / 65535.f;
        else if (e.type == D3DDECLTYPE_SHORT2N || e.type == D3DDECLTYPE_SHORT4N)
          out[i] = std::max(v / 32767.f, -1.f);
        else
          out[i] = v;
      }
      return true;
    }
  }
}

// Vertex processing ---------------------------------------------------------

struct Vec3 {
  float x, y, z;
};
Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
float Dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3 Normalize(Vec3 v) {
  const float l = std::sqrt(Dot(v, v));
  return l > 0.f ? Vec3{v.x / l, v.y / l, v.z / l} : v;
}

D3DMATRIX Multiply(const D3DMATRIX& a, const D3DMATRIX& b) {
  D3DMATRIX r{};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] + a.m[i][3] * b.m[3][j];
  return r;
}

void Transform(const D3DMATRIX& m, const float in[4], float out[4]) {
  for (int j = 0; j < 4; ++j)
    out[j] = in[0] * m.m[0][j] + in[1] * m.m[1][j] + in[2] * m.m[2][j] + in[3] * m.m[3][j];
}

Vec3 TransformPoint(const D3DMATRIX& m, Vec3 p) {
  return {p.x * m._11 + p.y * m._21 + p.z * m._31 + m._41, p.x * m._12 + p.y * m._22 + p.z * m._32 + m._42,
          p.x * m._13 + p.y * m._23 + p.z * m._33 + m._43};
}

Vec3 TransformDirection(const D3DMATRIX& m, Vec3 d) {
  return {d.x * m._11 + d.y * m._21 + d.z * m._31, d.x * m._12 + d.y * m._22 + d.z * m._32,
          d.x * m._13 + d.y * m._23 + d.z * m._33};
}

struct Color4 {
  float r, g, b, a;
};

Color4 ColorOfArgb(DWORD c) {
  return {((c >> 16) & 0xFF) / 255.f, ((c >> 8) & 0xFF) / 255.f, (c & 0xFF) / 255.f, (c >> 24) / 255.f};
}

// A vertex in clip space with its attributes.
struct ClipVertex {
  float p[4];
  float a[kAttrs];
};

// Lights in camera space.
struct EyeLight {
  D3DLIGHT9 light;
  Vec3 position;
  Vec3 direction;
  float cosTheta, cosPhi;
};

float FogFactor(DWORD mode, float d, float start, float end, float density) {
  float f = 1.f;
  switch (mode) {
    case D3DFOG_LINEAR:
      f = end != start ? (end - d) / (end - start) : 1.f;
      break;
    case D3DFOG_EXP:
      f = std::exp(-density * d);
      break;
    case D3DFOG_EXP2:
      f = std::exp(-(density * d) * (density * d));
      break;
    default:
      break;
  }
  return std::clamp(f, 0.f, 1.f);
}

class VertexProcessor {
 public:
  VertexProcessor(const plD3D9RasterState& s, const Pipe& pipe, const std::array<int, kMaxTexStages>& stageSets)
      : m_s(s), m_pipe(pipe), m_stageSets(stageSets) {
    const auto& rs = s.states->render;
    m_layout = s.declaration ? LayoutOfDeclaration(*s.declaration) : LayoutOfFvf(s.fvf);
    m_worldView = Multiply(s.world, s.view);
    m_wvp = Multiply(m_worldView, s.projection);
    m_lighting = rs[D3DRS_LIGHTING] && !m_layout.pretransformed;
    m_specularOn = rs[D3DRS_SPECULARENABLE] != 0;
    m_localViewer = rs[D3DRS_LOCALVIEWER] != 0;
    m_colorVertex = rs[D3DRS_COLORVERTEX] != 0;
    m_ambient = ColorOfArgb(rs[D3DRS_AMBIENT]);
    m_sources = {rs[D3DRS_DIFFUSEMATERIALSOURCE], rs[D3DRS_SPECULARMATERIALSOURCE], rs[D3DRS_AMBIENTMATERIALSOURCE],
                 rs[D3DRS_EMISSIVEMATERIALSOURCE]};
    for (const D3DLIGHT9& l : s.lights) {
      EyeLight e{l, TransformPoint(s.view, {l.Position.x, l.Position.y, l.Position.z}),
                 Normalize(TransformDirection(s.view, {l.Direction.x, l.Direction.y, l.Direction.z})),
                 std::cos(l.Theta * 0.5f), std::cos(l.Phi * 0.5f)};
      m_lights.push_back(e);
    }
    m_fogOn = rs[D3DRS_FOGENABLE] != 0;
    m_fogTable = rs[D3DRS_FOGTABLEMODE];
    m_fogVertex = rs[D3DRS_FOGVERTEXMODE];
    m_rangeFog = rs[D3DRS_RANGEFOGENABLE] != 0;
    m_fogStart = FloatOf(rs[D3DRS_FOGSTART]);
    m_fogEnd = FloatOf(rs[D3DRS_FOGEND]);
    m_fogDensity = FloatOf(rs[D3DRS_FOGDENSITY]);
  }

  bool Pretransformed() const { return m_layout.pretransformed; }

  // False when the vertex cannot be read.
  bool Process(UINT vertex, ClipVertex& out) const {
    float pos[4];
    // Three components read with w = 1.
    if (!ReadElement(m_s, m_layout.position, vertex, pos)) return false;
    // The attributes the draw uses are all written below; depth and 1/w
    // come with the projection.
    out.a[kZ] = out.a[kQ] = 0.f;
    float diffuse[4] = {255.f, 255.f, 255.f, 255.f};
    float specular[4] = {0.f, 0.f, 0.f, 0.f};
    const bool hasDiffuse = ReadElement(m_s, m_layout.diffuse, vertex, diffuse);
    const bool hasSpecular = ReadElement(m_s, m_layout.specular, vertex, specular);
    if (!hasDiffuse) std::fill(diffuse, diffuse + 4, 255.f);
    if (!hasSpecular) std::fill(specular, specular + 4, 0.f);

    Vec3 eye{0.f, 0.f, 0.f};
    if (m_layout.pretransformed) {
      std::copy(pos, pos + 4, out.p);
    } else {
      Transform(m_wvp, pos, out.p);
      eye = TransformPoint(m_worldView, {pos[0], pos[1], pos[2]});
      if (m_lighting) {
        float n[4];
        ReadElement(m_s, m_layout.normal, vertex, n);
        const Vec3 normal = Normalize(TransformDirection(m_worldView, {n[0], n[1], n[2]}));
        Light(eye, normal, hasDiffuse ? diffuse : nullptr, hasSpecular ? specular : nullptr, diffuse, specular);
      }
    }
    out.a[kR] = diffuse[0];
    out.a[kG] = diffuse[1];
    out.a[kB] = diffuse[2];
    out.a[kA] = diffuse[3];
    out.a[kSR] = specular[0];
    out.a[kSG] = specular[1];
    out.a[kSB] = specular[2];
    out.a[kSA] = specular[3];

    float fog = 1.f;
    if (m_fogOn) {
      if (m_fogTable != D3DFOG_NONE) {
        const float d = m_layout.pretransformed ? (pos[3] != 0.f ? 1.f / pos[3] : 0.f) : eye.z;
        fog = FogFactor(m_fogTable, d, m_fogStart, m_fogEnd, m_fogDensity);
      } else if (m_fogVertex != D3DFOG_NONE && !m_layout.pretransformed) {
        const float d = m_rangeFog ? std::sqrt(Dot(eye, eye)) : eye.z;
        fog = FogFactor(m_fogVertex, d, m_fogStart, m_fogEnd, m_fogDensity);
      } else {
        fog = specular[3] / 255.f;
      }
    }
    out.a[kFog] = fog;

    for (int stage = 0; stage < m_pipe.stageCount; ++stage) {
      const int slot = m_pipe.stages[stage].texSlot;
      if (slot < 0) continue;
      float t[4];
      ReadElement(m_s, m_layout.tex[m_stageSets[stage]], vertex, t);
      out.a[kTex0 + 2 * slot] = t[0];
      out.a[kTex0 + 2 * slot + 1] = t[1];
    }
    return true;
  }

 private:
  // Material colour of a source: the vertex colour it names when the
  // vertex has it, else the material's.
  Color4 Source(DWORD source, const D3DCOLORVALUE& material, const float* diffuse, const float* specular) const {
    const float* vertex = !m_colorVertex                ? nullptr
                          : source == D3DMCS_COLOR1 ? diffuse
                          : source == D3DMCS_COLOR2 ? specular
                                                    : nullptr;
    if (vertex) return {vertex[0] / 255.f, vertex[1] / 255.f, vertex[2] / 255.f, vertex[3] / 255.f};
    return {material.r, material.g, material.b, material.a};
  }

  void Light(Vec3 p, Vec3 n, const float* vDiffuse, const float* vSpecular, float diffuse[4],
             float specular[4]) const {
    const D3DMATERIAL9& m = m_s.material;
    const Color4 md = Source(m_sources[0], m.Diffuse, vDiffuse, vSpecular);
    const Color4 ms = Source(m_sources[1], m.Specular, vDiffuse, vSpecular);
    const Color4 ma = Source(m_sources[2], m.Ambient, vDiffuse, vSpecular);
    const Color4 me = Source(m_sources[3], m.Emissive, vDiffuse, vSpecular);
    Color4 amb = m_ambient, dif{0, 0, 0, 0}, spe{0, 0, 0, 0};
    const Vec3 toViewer = m_localViewer ? Normalize(Vec3{-p.x, -p.y, -p.z}) : Vec3{0.f, 0.f, -1.f};
    for (const EyeLight& e : m_lights) {
      const D3DLIGHT9& l = e.light;
      Vec3 toLight;
      float atten = 1.f;
      if (l.Type == D3DLIGHT_DIRECTIONAL) {
        toLight = Vec3{-e.direction.x, -e.direction.y, -e.direction.z};
      } else {
        const Vec3 d = e.position - p;
        const float dist = std::sqrt(Dot(d, d));
        if (dist > l.Range) continue;
        toLight = dist > 0.f ? Vec3{d.x / dist, d.y / dist, d.z / dist} : Vec3{0.f, 0.f, 0.f};
        const float q = l.Attenuation0 + l.Attenuation1 * dist + l.Attenuation2 * dist * dist;
        atten = q > 0.f ? 1.f / q : 1.f;
        if (l.Type == D3DLIGHT_SPOT) {
          const float rho = -Dot(toLight, e.direction);
          if (rho <= e.cosPhi) continue;
          if (rho < e.cosTheta) {
            const float t = (rho - e.cosPhi) / (e.cosTheta - e.cosPhi);
            atten *= l.Falloff == 1.f ? t : std::pow(t, l.Falloff);
          }
        }
      }
      amb.r += l.Ambient.r * atten;
      amb.g += l.Ambient.g * atten;
      amb.b += l.Ambient.b * atten;
      const float nl = std::max(0.f, Dot(n, toLight));
      dif.r += l.Diffuse.r * nl * atten;
      dif.g += l.Diffuse.g * nl * atten;
      dif.b += l.Diffuse.b * nl * atten;
      if (m_specularOn && nl > 0.f) {
        const float nh = std::max(0.f, Dot(n, Normalize(toLight + toViewer)));
        const float sp = m.Power > 0.f ? std::pow(nh, m.Power) * atten : 0.f;
        spe.r += l.Specular.r * sp;
        spe.g += l.Specular.g * sp;
        spe.b += l.Specular.b * sp;
      }
    }
    const auto to255 = [](float v) { return std::clamp(v, 0.f, 1.f) * 255.f; };
    diffuse[0] = to255(me.r + amb.r * ma.r + dif.r * md.r);
    diffuse[1] = to255(me.g + amb.g * ma.g + dif.g * md.g);
    diffuse[2] = to255(me.b + amb.b * ma.b + dif.b * md.b);
    diffuse[3] = to255(md.a);
    specular[0] = to255(spe.r * ms.r);
    specular[1] = to255(spe.g * ms.g);
    specular[2] = to255(spe.b * ms.b);
    specular[3] = to255(ms.a);
  }

  const plD3D9RasterState& m_s;
  const Pipe& m_pipe;
  const std::array<int, kMaxTexStages>& m_stageSets;
  Layout m_layout;
  D3DMATRIX m_worldView, m_wvp;
  bool m_lighting, m_specularOn, m_localViewer, m_colorVertex;
  Color4 m_ambient;
  std::array<DWORD, 4> m_sources;
  std::vector<EyeLight> m_lights;
  bool m_fogOn, m_rangeFog;
  DWORD m_fogTable, m_fogVertex;
  float m_fogStart, m_fogEnd, m_fogDensity;
};

// Pipeline states -------------------------------------------------------------

bool SamplerFormat(D3DFORMAT f) {
  switch (f) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
    case D3DFMT_L8:
    case D3DFMT_A8:
      return true;
    default:
      return false;
  }
}

Sampler MakeSampler(IDirect3DBaseTexture9* base, const std::array<DWORD, D3DSAMP_COUNT>& ss) {
  Sampler s;
  if (!base || base->GetType() != D3DRTYPE_TEXTURE) return s;
  auto* texture = static_cast<plD3D9Texture*>(base);
  const UINT levels = std::min<UINT>(texture->GetLevelCount(), 16);
  for (UINT i = 0; i < levels; ++i) {
    plD3D9Surface* level = texture->Level(i);
    if (!level || !level->HasStorage()) break;
    const D3DSURFACE_DESC& d = level->Desc();
    if (i == 0) s.format = plD3D9RasterDecodes(d.Format) ? D3DFMT_A8R8G8B8 : d.Format;
    const int width = static_cast<int>(d.Width), height = static_cast<int>(d.Height);
    if (plD3D9RasterDecodes(d.Format)) {
      // Compressed levels are read from their decoded copies.
      const BYTE* texels = level->DecodedCopy().Texels(*level);
      if (!texels || s.format != D3DFMT_A8R8G8B8) break;
      s.levels[i] = {texels, d.Width * 4, width, height};
    } else {
      if (d.Format != s.format || !SamplerFormat(d.Format)) break;
      s.levels[i] = {std::as_const(*level).Bits(), level->Pitch(), width, height};
    }
    s.levelCount = static_cast<int>(i) + 1;
  }
  s.valid = s.levelCount > 0;
  s.addressU = ss[D3DSAMP_ADDRESSU];
  s.addressV = ss[D3DSAMP_ADDRESSV];
  s.border = ss[D3DSAMP_BORDERCOLOR];
  s.mag = ss[D3DSAMP_MAGFILTER];
  s.min = ss[D3DSAMP_MINFILTER];
  s.mip = ss[D3DSAMP_MIPFILTER];
  s.lodBias = FloatOf(ss[D3DSAMP_MIPMAPLODBIAS]);
  s.maxMipLevel = std::min<int>(static_cast<int>(ss[D3DSAMP_MAXMIPLEVEL]), std::max(0, s.levelCount - 1));
  return s;
}

bool ReadsTexture(DWORD op, const DWORD args[3]) {
  const auto is = [](DWORD arg) { return (arg & D3DTA_SELECTMASK) == D3DTA_TEXTURE; };
  if (op == D3DTOP_DISABLE) return false;
  return op == D3DTOP_BLENDTEXTUREALPHA || op == D3DTOP_BLENDTEXTUREALPHAPM || is(args[1]) ||
         (op != D3DTOP_SELECTARG1 && is(args[2])) ||
         ((op == D3DTOP_MULTIPLYADD || op == D3DTOP_LERP) && is(args[0]));
}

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

// False when nothing can be drawn (no target storage or an empty clip).
bool MakePipe(const plD3D9RasterState& s, Pipe& p, std::array<int, kMaxTexStages>& stageSets) {
  const auto& rs = s.states->render;
  plD3D9Surface* target = s.target;
  if (!target || !target->HasStorage()) return false;
  const D3DSURFACE_DESC& td = target->Desc();
  p.color = target->Bits();
  p.colorPitch = target->Pitch();
  p.colorFormat = td.Format;
  p.colorBytes = plD3D9Format::BytesPerElement(td.Format);
  BYTE probe[16];
  if (p.colorBytes == 0 || p.colorBytes > 16 || !plD3D9Format::EncodeColor(td.Format, 0, probe)) return false;
  p.color8888 = td.Format == D3DFMT_A8R8G8B8 || td.Format == D3DFMT_X8R8G8B8;
  p.writeMask = rs[D3DRS_COLORWRITEENABLE] & 0xF;

  p.clipLeft = static_cast<int>(s.viewport.X);
  p.clipTop = static_cast<int>(s.viewport.Y);
  p.clipRight = static_cast<int>(std::min<ULONGLONG>(static_cast<ULONGLONG>(s.viewport.X) + s.viewport.Width, td.Width));
  p.clipBottom =
      static_cast<int>(std::min<ULONGLONG>(static_cast<ULONGLONG>(s.viewport.Y) + s.viewport.Height, td.Height));
  if (rs[D3DRS_SCISSORTESTENABLE]) {
    p.clipLeft = std::max<int>(p.clipLeft, s.scissor.left);
    p.clipTop = std::max<int>(p.clipTop, s.scissor.top);
    p.clipRight = std::min<int>(p.clipRight, s.scissor.right);
    p.clipBottom = std::min<int>(p.clipBottom, s.scissor.bottom);
  }
  if (p.clipLeft >= p.clipRight || p.clipTop >= p.clipBottom) return false;

  plD3D9Surface* depth = s.depth;
  const bool zEnabled = rs[D3DRS_ZENABLE] != D3DZB_FALSE;
  if (depth && depth->HasStorage() && depth->Desc().Width >= static_cast<UINT>(p.clipRight) &&
      depth->Desc().Height >= static_cast<UINT>(p.clipBottom)) {
    p.depthKind = DepthKindOf(depth->Desc().Format);
    if (p.depthKind != DepthKind::kNone) {
      p.depth = depth->Bits();
      p.depthPitch = depth->Pitch();
      p.depthBytes = plD3D9Format::BytesPerElement(depth->Desc().Format);
      p.zTest = zEnabled;
      p.zWrite = zEnabled && rs[D3DRS_ZWRITEENABLE];
      p.zFunc = rs[D3DRS_ZFUNC];
      const D3DFORMAT df = depth->Desc().Format;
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
  p.alphaTest = rs[D3DRS_ALPHATESTENABLE] && rs[D3DRS_ALPHAFUNC] != D3DCMP_ALWAYS;
  p.alphaFunc = rs[D3DRS_ALPHAFUNC];
  p.alphaRef = rs[D3DRS_ALPHAREF] & 0xFF;
  p.blend = rs[D3DRS_ALPHABLENDENABLE] != 0;
  p.srcBlend = rs[D3DRS_SRCBLEND];
  p.destBlend = rs[D3DRS_DESTBLEND];
  p.blendOp = rs[D3DRS_BLENDOP];
  p.blendFactor = rs[D3DRS_BLENDFACTOR];
  if (p.srcBlend == D3DBLEND_BOTHSRCALPHA || p.srcBlend == D3DBLEND_BOTHINVSRCALPHA) {
    const bool inverse = p.srcBlend == D3DBLEND_BOTHINVSRCALPHA;
    p.srcBlend = inverse ? D3DBLEND_INVSRCALPHA : D3DBLEND_SRCALPHA;
    p.destBlend = inverse ? D3DBLEND_SRCALPHA : D3DBLEND_INVSRCALPHA;
  }
  if (p.blend && p.blendOp == D3DBLENDOP_ADD && p.srcBlend == D3DBLEND_ONE && p.destBlend == D3DBLEND_ZERO)
    p.blend = false;
  p.flat = rs[D3DRS_SHADEMODE] == D3DSHADE_FLAT;

  p.stageCount = 0;
  p.texStages = 0;
  const UINT stages = std::min<UINT>(s.stages, kMaxTexStages);
  for (UINT i = 0; i < stages; ++i) {
    const auto& ts = s.states->stage[i];
    Stage& st = p.stages[i];
    st.colorOp = ts[D3DTSS_COLOROP];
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
    const bool colorReads = ReadsTexture(st.colorOp, st.colorArg);
    const bool alphaReads = ReadsTexture(st.alphaOp, st.alphaArg);
    if (colorReads || alphaReads) {
      st.sampler = MakeSampler(s.textures[i], s.states->sampler[i]);
      if (st.sampler.valid) {
        st.texSlot = p.texStages++;
        stageSets[i] = static_cast<int>(ts[D3DTSS_TEXCOORDINDEX] & 7);
      }
    }
    st.colorPasses = colorReads && st.texSlot < 0;
    st.alphaPasses = alphaReads && st.texSlot < 0;
    ++p.stageCount;
  }
  p.attrCount = kTex0 + 2 * p.texStages;
  ChooseFastCase(p);
  if (p.fastCase >= 0) {
    p.setupMask = 1u << kZ | 1u << kR | 1u << kG | 1u << kB | 1u << kA;
    if (p.texStages) p.setupMask |= 1u << kQ | 3u << kTex0;
  }
  return true;
}

// Clipping and set-up --------------------------------------------------------

// count: the attributes in use.
void Lerp(const ClipVertex& a, const ClipVertex& b, float t, int count, ClipVertex& out) {
  for (int i = 0; i < 4; ++i) out.p[i] = a.p[i] + (b.p[i] - a.p[i]) * t;
  for (int i = 0; i < count; ++i) out.a[i] = a.a[i] + (b.a[i] - a.a[i]) * t;
}

// Plane distances: near (z >= 0), far (z <= w), the guard band and w > 0.
constexpr int kPlanes = 7;
float PlaneDistance(int plane, const float p[4]) {
  switch (plane) {
    case 0:
      return p[2];
    case 1:
      return p[3] - p[2];
    case 2:
      return p[0] + kGuard * p[3];
    case 3:
      return kGuard * p[3] - p[0];
    case 4:
      return p[1] + kGuard * p[3];
    case 5:
      return kGuard * p[3] - p[1];
    default:
      return p[3] - 1e-6f;
  }
}

// Clips a convex polygon (in place); answers the vertex count left.
int ClipPolygon(std::vector<ClipVertex>& poly, std::vector<ClipVertex>& scratch, int count) {
  for (int plane = 0; plane < kPlanes; ++plane) {
    bool allIn = true;
    for (const ClipVertex& v : poly)
      if (PlaneDistance(plane, v.p) < 0.f) allIn = false;
    if (allIn) continue;
    scratch.clear();
    const size_t n = poly.size();
    for (size_t i = 0; i < n; ++i) {
      const ClipVertex& a = poly[i];
      const ClipVertex& b = poly[(i + 1) % n];
      const float da = PlaneDistance(plane, a.p), db = PlaneDistance(plane, b.p);
      if (da >= 0.f) scratch.push_back(a);
      if ((da >= 0.f) != (db >= 0.f)) {
        ClipVertex v;
        Lerp(a, b, da / (da - db), count, v);
        scratch.push_back(v);
      }
    }
    poly.swap(scratch);
    if (poly.size() < 2) return 0;
  }
  return static_cast<int>(poly.size());
}

// Clips a segment; false when nothing of it is left.
bool ClipSegment(const ClipVertex& a, const ClipVertex& b, int count, ClipVertex ends[2]) {
  float t0 = 0.f, t1 = 1.f;
  for (int plane = 0; plane < kPlanes; ++plane) {
    const float da = PlaneDistance(plane, a.p), db = PlaneDistance(plane, b.p);
    if (da < 0.f && db < 0.f) return false;
    if (da < 0.f) t0 = std::max(t0, da / (da - db));
    if (db < 0.f) t1 = std::min(t1, da / (da - db));
  }
  if (t0 > t1) return false;
  Lerp(a, b, t0, count, ends[0]);
  Lerp(a, b, t1, count, ends[1]);
  return true;
}

// A vertex on the screen: position, then attributes with depth in kZ, 1/w in
// kQ and the texture coordinates multiplied by 1/w.
struct ScreenVertex {
  float x, y;
  float a[kAttrs];
};

class Setup {
 public:
  Setup(const plD3D9RasterState& s, const Pipe& pipe) : m_pipe(pipe) {
    const D3DVIEWPORT9& v = s.viewport;
    m_halfW = v.Width * 0.5f;
    m_halfH = v.Height * 0.5f;
    m_cx = v.X + m_halfW;
    m_cy = v.Y + m_halfH;
    m_minZ = v.MinZ;
    m_rangeZ = v.MaxZ - v.MinZ;
    const DWORD cull = s.states->render[D3DRS_CULLMODE];
    m_cull = cull == D3DCULL_CW ? 1 : cull == D3DCULL_CCW ? -1 : 0;
    m_lastPixel = s.states->render[D3DRS_LASTPIXEL] != 0;
  }

  ScreenVertex Project(const ClipVertex& c) const {
    ScreenVertex s;
    const float q = 1.f / c.p[3];
    s.x = m_cx + c.p[0] * q * m_halfW;
    s.y = m_cy - c.p[1] * q * m_halfH;
    std::copy(c.a, c.a + m_pipe.attrCount, s.a);
    s.a[kZ] = m_minZ + c.p[2] * q * m_rangeZ;
    s.a[kQ] = q;
    Perspective(s);
    return s;
  }

  ScreenVertex Pretransformed(const ClipVertex& c) const {
    ScreenVertex s;
    s.x = c.p[0];
    s.y = c.p[1];
    std::copy(c.a, c.a + m_pipe.attrCount, s.a);
    s.a[kZ] = c.p[2];
    s.a[kQ] = c.p[3];
    Perspective(s);
    return s;
  }

  // Sets up a triangle; false when it is culled, empty or outside the clip.
  bool Triangle(const ScreenVertex& v0, const ScreenVertex& v1, const ScreenVertex& v2, Prim& prim) const {
    const ScreenVertex* v[3] = {&v0, &v1, &v2};
    int64_t X[3], Y[3];
    for (int i = 0; i < 3; ++i) {
      if (!(std::fabs(v[i]->x) < 1e7f && std::fabs(v[i]->y) < 1e7f)) return false;
      X[i] = std::llround(v[i]->x * 16.f);
      Y[i] = std::llround(v[i]->y * 16.f);
    }
    int64_t area = (X[1] - X[0]) * (Y[2] - Y[0]) - (X[2] - X[0]) * (Y[1] - Y[0]);
    if (area == 0) return false;
    if ((m_cull > 0 && area > 0) || (m_cull < 0 && area < 0)) return false;
    if (area < 0) {
      std::swap(v[1], v[2]);
      std::swap(X[1], X[2]);
      std::swap(Y[1], Y[2]);
      area = -area;
    }
    const int64_t yMinF = std::min({Y[0], Y[1], Y[2]}), yMaxF = std::max({Y[0], Y[1], Y[2]});
    prim.line = false;
    prim.yMin = std::max<int64_t>(m_pipe.clipTop, CeilDiv(yMinF, 16));
    prim.yMax = std::min<int64_t>(m_pipe.clipBottom - 1, FloorDiv(yMaxF, 16));
    if (prim.yMin > prim.yMax) return false;
    const int64_t xMinF = std::min({X[0], X[1], X[2]}), xMaxF = std::max({X[0], X[1], X[2]});
    if (CeilDiv(xMinF, 16) >= m_pipe.clipRight || FloorDiv(xMaxF, 16) < m_pipe.clipLeft) return false;
    for (int i = 0; i < 3; ++i) {
      const int j = (i + 1) % 3;
      prim.ex[i] = X[i];
      prim.ey[i] = Y[i];
      prim.edx[i] = X[j] - X[i];
      prim.edy[i] = Y[j] - Y[i];
      const bool topLeft = prim.edy[i] < 0 || (prim.edy[i] == 0 && prim.edx[i] > 0);
      prim.bias[i] = topLeft ? 0 : 1;
    }
    // Attribute planes from the snapped positions.
    const float x0 = X[0] / 16.f, y0 = Y[0] / 16.f;
    const float x1 = X[1] / 16.f - x0, y1 = Y[1] / 16.f - y0;
    const float x2 = X[2] / 16.f - x0, y2 = Y[2] / 16.f - y0;
    const float inv = 1.f / (x1 * y2 - x2 * y1);
    prim.ox = x0;
    prim.oy = y0;
    for (int k = 0; k < m_pipe.attrCount; ++k) {
      if (!(m_pipe.setupMask >> k & 1)) continue;
      const float a0 = v[0]->a[k];
      if (m_pipe.flat && k >= kR && k <= kSA) {
        prim.a0[k] = v0.a[k];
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

  // Sets up a line (a point when both ends are the same vertex).
  bool Line(const ScreenVertex& a, const ScreenVertex& b, bool point, Prim& prim) const {
    if (!(std::fabs(a.x) < 1e7f && std::fabs(a.y) < 1e7f && std::fabs(b.x) < 1e7f && std::fabs(b.y) < 1e7f))
      return false;
    prim.line = true;
    const float dx = b.x - a.x, dy = b.y - a.y;
    prim.xMajor = std::fabs(dx) >= std::fabs(dy);
    const float major0 = prim.xMajor ? a.x : a.y, major1 = prim.xMajor ? b.x : b.y;
    const float length = major1 - major0;
    const int p0 = static_cast<int>(std::lround(major0)), p1 = static_cast<int>(std::lround(major1));
    prim.start = p0;
    prim.step = p1 >= p0 ? 1 : -1;
    prim.count = std::abs(p1 - p0) + ((m_lastPixel || point) ? 1 : 0);
    if (prim.count == 0) return false;
    prim.lx0 = a.x;
    prim.ly0 = a.y;
    prim.slope = length != 0.f ? (prim.xMajor ? dy : dx) / length : 0.f;
    // The pixels lie within the rows of the two ends.
    const float yLo = std::min(a.y, b.y), yHi = std::max(a.y, b.y);
    prim.yMin = std::max<int>(m_pipe.clipTop, static_cast<int>(std::floor(yLo)) - 1);
    prim.yMax = std::min<int>(m_pipe.clipBottom - 1, static_cast<int>(std::ceil(yHi)) + 1);
    if (prim.yMin > prim.yMax) return false;
    prim.ox = a.x;
    prim.oy = a.y;
    for (int k = 0; k < m_pipe.attrCount; ++k) {
      prim.a0[k] = a.a[k];
      const float d = (m_pipe.flat && k >= kR && k <= kSA) || length == 0.f ? 0.f : (b.a[k] - a.a[k]) / length;
      prim.dadx[k] = prim.xMajor ? d : 0.f;
      prim.dady[k] = prim.xMajor ? 0.f : d;
    }
    return true;
  }

  static int64_t FloorDiv(int64_t a, int64_t b) {
    const int64_t q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
  }
  static int64_t CeilDiv(int64_t a, int64_t b) { return -FloorDiv(-a, b); }

 private:
  void Perspective(ScreenVertex& s) const {
    for (int k = kTex0; k < m_pipe.attrCount; ++k) s.a[k] *= s.a[kQ];
  }

  const Pipe& m_pipe;
  float m_halfW, m_halfH, m_cx, m_cy, m_minZ, m_rangeZ;
  int m_cull;
  bool m_lastPixel;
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
      if (y < std::max(prim.yMin, rowLo) || y > std::min(prim.yMax, rowHi) || x < pipe.clipLeft ||
          x >= pipe.clipRight)
        continue;
      ShadeSpan(pipe, prim, y, x, x);
    }
    return;
  }
  const int last = std::min(prim.yMax, rowHi);
  for (int y = std::max(prim.yMin, rowLo); y <= last; ++y) {
    int64_t lo = pipe.clipLeft, hi = pipe.clipRight - 1;
    const int64_t Y = static_cast<int64_t>(y) * 16;
    for (int e = 0; e < 3 && lo <= hi; ++e) {
      // Covered where k * x + m >= 0.
      const int64_t k = -prim.edy[e] * 16;
      const int64_t m = prim.edx[e] * (Y - prim.ey[e]) + prim.edy[e] * prim.ex[e] - prim.bias[e];
      if (k > 0)
        lo = std::max(lo, Setup::CeilDiv(-m, k));
      else if (k < 0)
        hi = std::min(hi, Setup::FloorDiv(m, -k));
      else if (m < 0)
        hi = lo - 1;
    }
    if (lo <= hi) ShadeSpan(pipe, prim, y, static_cast<int>(lo), static_cast<int>(hi));
  }
}

long long Coverage(const Prim& prim, const Pipe& pipe) {
  const long long rows = prim.yMax - prim.yMin + 1;
  if (prim.line) return prim.count;
  return rows * (pipe.clipRight - pipe.clipLeft > 256 ? 64 : pipe.clipRight - pipe.clipLeft) / 2 + rows;
}

}  // namespace

// The rasteriser ---------------------------------------------------------------

struct plD3D9Rasterizer::Scratch {
  std::vector<ClipVertex> processed;
  std::vector<char> valid;
  std::vector<Prim> batch;
  std::vector<std::vector<uint32_t>> bands;
  std::vector<ClipVertex> poly;
  std::vector<ClipVertex> clipped;
};

plD3D9Rasterizer::plD3D9Rasterizer(unsigned threads) {
  if (threads == 0) threads = std::clamp(plWin32::UsableCores(), 1u, 8u);
  // The workers the system gives: with none the calling thread fills every band.
  m_workers.reserve(threads);
  for (unsigned i = 1; i < threads; ++i) {
    std::thread worker;
    if (!plWin32::StartThread(worker, [this] { WorkerLoop(); }, "rasteriser")) break;
    m_workers.push_back(std::move(worker));
  }
}

plD3D9Rasterizer::~plD3D9Rasterizer() {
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
    (*job)();
    std::lock_guard<std::mutex> lock(m_mutex);
    if (--m_active == 0) m_done.notify_one();
  }
}

// The job hands out its bands from a shared counter, so when the calling
// thread runs out of bands every band is taken: the call then waits only
// for the workers still filling one, not for those the system has not
// woken yet.
void plD3D9Rasterizer::RunBands(const std::function<void()>& job) {
  if (m_workers.empty()) {
    job();
    return;
  }
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_job = &job;
    ++m_generation;
  }
  m_start.notify_all();
  job();
  std::unique_lock<std::mutex> lock(m_mutex);
  m_job = nullptr;
  m_done.wait(lock, [this] { return m_active == 0; });
}

void plD3D9Rasterizer::Draw(const plD3D9RasterState& state, D3DPRIMITIVETYPE type, UINT primitiveCount,
                            const plD3D9RasterVertices& vertices) {
  if (!state.states || primitiveCount == 0 || vertices.count == 0) return;
  Pipe pipe;
  std::array<int, kMaxTexStages> stageSets{};
  if (!MakePipe(state, pipe, stageSets)) return;

  // Every vertex of the range, processed once.
  const VertexProcessor processor(state, pipe, stageSets);
  // The buffers of the last draws, kept for the next ones.
  if (!m_scratch) m_scratch = std::make_unique<Scratch>();
  std::vector<ClipVertex>& processed = m_scratch->processed;
  std::vector<char>& valid = m_scratch->valid;
  if (processed.size() < vertices.count) processed.resize(vertices.count);
  valid.assign(vertices.count, 0);
  const auto process = [&](UINT begin, UINT end) {
    for (UINT i = begin; i < end; ++i) valid[i] = processor.Process(vertices.first + i, processed[i]) ? 1 : 0;
  };
  if (vertices.count < kParallelVertices || Threads() == 1) {
    process(0, vertices.count);
  } else {
    // A large range by every thread, a chunk at a time.
    std::atomic<UINT> next{0};
    RunBands([&] {
      for (UINT begin = next.fetch_add(kVertexChunk); begin < vertices.count; begin = next.fetch_add(kVertexChunk))
        process(begin, std::min(vertices.count, begin + kVertexChunk));
    });
  }
  const bool pretransformed = processor.Pretransformed();
  const Setup setup(state, pipe);

  // Vertex i of the call as an index into the processed range; -1 when it
  // falls outside.
  const auto local = [&](UINT i) -> long long {
    long long v;
    if (vertices.indices) {
      DWORD index;
      if (vertices.indexSize == 4)
        std::memcpy(&index, vertices.indices + 4 * static_cast<size_t>(i), 4);
      else {
        uint16_t small;
        std::memcpy(&small, vertices.indices + 2 * static_cast<size_t>(i), 2);
        index = small;
      }
      v = static_cast<long long>(vertices.baseVertex) + index - vertices.first;
    } else {
      v = i;
    }
    return (v >= 0 && v < vertices.count && valid[static_cast<size_t>(v)]) ? v : -1;
  };

  std::vector<Prim>& batch = m_scratch->batch;
  batch.clear();
  long long batchPixels = 0;
  // The primitives of each band, in call order.
  const int bandCount = (pipe.clipBottom - pipe.clipTop + kBandRows - 1) / kBandRows;
  std::vector<std::vector<uint32_t>>& bands = m_scratch->bands;
  const auto flush = [&] {
    if (batch.empty()) return;
    if (batchPixels < kParallelPixels || Threads() == 1) {
      for (const Prim& prim : batch) FillPrim(pipe, prim, pipe.clipTop, pipe.clipBottom - 1);
    } else {
      bands.resize(static_cast<size_t>(bandCount));
      for (auto& band : bands) band.clear();
      for (uint32_t i = 0; i < batch.size(); ++i) {
        const int first = (batch[i].yMin - pipe.clipTop) / kBandRows, last = (batch[i].yMax - pipe.clipTop) / kBandRows;
        for (int b = first; b <= last; ++b) bands[static_cast<size_t>(b)].push_back(i);
      }
      std::atomic<int> next{0};
      RunBands([&] {
        for (int b = next.fetch_add(1); b < bandCount; b = next.fetch_add(1)) {
          const int top = pipe.clipTop + b * kBandRows;
          for (uint32_t i : bands[static_cast<size_t>(b)]) FillPrim(pipe, batch[i], top, top + kBandRows - 1);
        }
      });
    }
    batch.clear();
    batchPixels = 0;
  };
  const auto add = [&](Prim& prim) {
    batchPixels += Coverage(prim, pipe);
    if (batch.size() + 1 >= kBatch) {
      batch.push_back(prim);
      flush();
    } else {
      batch.push_back(prim);
    }
  };

  std::vector<ClipVertex>& poly = m_scratch->poly;
  std::vector<ClipVertex>& scratch = m_scratch->clipped;
  Prim prim{};
  const auto line = [&](long long a, long long b, bool point) {
    if (a < 0 || b < 0) return;
    if (pretransformed) {
      if (setup.Line(setup.Pretransformed(processed[a]), setup.Pretransformed(processed[b]), point, prim)) add(prim);
      return;
    }
    ClipVertex ends[2];
    if (!ClipSegment(processed[a], processed[b], pipe.attrCount, ends)) return;
    if (setup.Line(setup.Project(ends[0]), setup.Project(ends[1]), point, prim)) add(prim);
  };

  // Wireframe and point fill draw the edges or the corners (without culling).
  const DWORD fill = state.states->render[D3DRS_FILLMODE];
  const auto triangle = [&](long long a, long long b, long long c) {
    if (a < 0 || b < 0 || c < 0) return;
    if (fill == D3DFILL_WIREFRAME || fill == D3DFILL_POINT) {
      const bool point = fill == D3DFILL_POINT;
      line(a, point ? a : b, point);
      line(b, point ? b : c, point);
      line(c, point ? c : a, point);
      return;
    }
    if (pretransformed) {
      if (setup.Triangle(setup.Pretransformed(processed[a]), setup.Pretransformed(processed[b]),
                         setup.Pretransformed(processed[c]), prim))
        add(prim);
      return;
    }
    poly.assign({processed[a], processed[b], processed[c]});
    const int n = ClipPolygon(poly, scratch, pipe.attrCount);
    if (n < 3) return;
    const ScreenVertex s0 = setup.Project(poly[0]);
    ScreenVertex s1 = setup.Project(poly[1]);
    for (int i = 2; i < n; ++i) {
      const ScreenVertex s2 = setup.Project(poly[i]);
      if (setup.Triangle(s0, s1, s2, prim)) add(prim);
      s1 = s2;
    }
  };
  for (UINT p = 0; p < primitiveCount; ++p) {
    switch (type) {
      case D3DPT_TRIANGLELIST:
        triangle(local(3 * p), local(3 * p + 1), local(3 * p + 2));
        break;
      case D3DPT_TRIANGLESTRIP:
        if (p & 1)
          triangle(local(p + 1), local(p), local(p + 2));
        else
          triangle(local(p), local(p + 1), local(p + 2));
        break;
      case D3DPT_TRIANGLEFAN:
        triangle(local(0), local(p + 1), local(p + 2));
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
  flush();
}
