/*
 * Turns the vertices of a Direct3D 9 draw into clip-space vertices carrying colours, fog and
 * texture coordinates. The constructor settles what a draw shares: where the elements lie, the
 * combined matrices, the lights moved to camera space and the fog settings. Process then either
 * hands a vertex to the vertex program, or runs Geometry for position and normal and Finish for
 * lighting, fog and coordinates. Geometry depends on the matrices and the position and normal
 * streams but not on colours, and KeyOf gathers those inputs so that equal keys stand for equal
 * geometry. Colours travel in 0..255 between the steps, while lighting itself works in 0..1.
 */
#include "D3D9/plD3D9RasterVertex.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "D3D9/plD3D9VertexElement.h"

namespace plD3D9RasterDetail {
namespace {

// Vertex fetch -------------------------------------------------------------

Layout LayoutOfDeclaration(const std::vector<D3DVERTEXELEMENT9>& elements) {
  Layout l;
  for (const D3DVERTEXELEMENT9& e : elements) {
    // 0xFF is the stream number of a declaration's end marker. The limit of 16 keeps later
    // indexing of the stream table in range.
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

// An FVF is first expanded to declaration elements, so both ways of describing a vertex go through
// the same rules.
Layout LayoutOfFvf(DWORD fvf) { return LayoutOfDeclaration(plD3D9VertexElement::FvfElements(fvf)); }

// The bytes of an element of a vertex, or null when the element lies
// outside its stream.
const BYTE* ElementBytes(const plD3D9RasterState& s, const Element& e, UINT vertex) {
  const UINT bytes = plD3D9VertexElement::Bytes(e.type);
  if (e.stream < 0 || bytes == 0) return nullptr;
  const plD3D9RasterStream& stream = s.streams[e.stream];
  // Widened before multiplying so that a large index times the stride does not wrap at 32 bits
  // where size_t is wider. Vertex 3 with stride 32 and offset 12 starts at byte 108, so a 12-byte
  // element needs a stream of at least 120 bytes. A stride of 0 gives every vertex the same bytes.
  const size_t at = static_cast<size_t>(vertex) * stream.stride + e.offset;
  if (!stream.data || at + bytes > stream.size) return nullptr;
  return stream.data + at;
}

// Reads an element as four floats (missing components: 0, 0, 0, 1; colours
// in 0..1). False when the element lies outside its stream.
bool ReadElement(const plD3D9RasterState& s, const Element& e, UINT vertex, float out[4]) {
  // The defaults go in before the fetch, so an absent element still leaves (0, 0, 0, 1). Callers
  // that ignore the result, such as TexCoordinates, rely on this.
  out[0] = out[1] = out[2] = 0.f;
  out[3] = 1.f;
  const BYTE* p = ElementBytes(s, e, vertex);
  return p && (plD3D9VertexElement::DecodeFloats(e.type, p, out) || plD3D9VertexElement::Decode(e.type, p, out));
}

// A byte of a D3DCOLOR read as a channel in 0..1, then scaled back to
// 0..255: the float each of the 256 values gives, worked out once.
const std::array<float, 256>& ByteChannels() {
  static const std::array<float, 256> channels = [] {
    std::array<float, 256> c{};
    // The division and multiplication stay as two roundings, matching a channel decoded to 0..1
    // and then scaled; storing i directly could differ in the last bit.
    for (int i = 0; i < 256; ++i) c[static_cast<size_t>(i)] = i / 255.f * 255.f;
    return c;
  }();
  return channels;
}

// A vertex colour in 0..255. A D3DCOLOR's channels come from the table of
// what decoding and scaling give.
bool ReadColor(const plD3D9RasterState& s, const Element& e, UINT vertex, float out[4]) {
  if (e.type == D3DDECLTYPE_D3DCOLOR) {
    const BYTE* p = ElementBytes(s, e, vertex);
    // ReadElement meets the same null, so it writes its defaults and returns false, as for the
    // other colour types.
    if (!p) return ReadElement(s, e, vertex, out);
    // Stored as bytes blue, green, red, alpha.
    const std::array<float, 256>& channels = ByteChannels();
    out[0] = channels[p[2]];
    out[1] = channels[p[1]];
    out[2] = channels[p[0]];
    out[3] = channels[p[3]];
    return true;
  }
  if (!ReadElement(s, e, vertex, out)) return false;
  for (int i = 0; i < 4; ++i) out[i] *= 255.f;
  return true;
}

// Vertex processing ---------------------------------------------------------

Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
float Dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// A zero vector comes back unchanged instead of dividing by zero, so a missing normal stays zero
// and receives no diffuse light.
Vec3 Normalize(Vec3 v) {
  const float l = std::sqrt(Dot(v, v));
  return l > 0.f ? Vec3{v.x / l, v.y / l, v.z / l} : v;
}

// Vectors are rows here, so the product applies a first and b second.
D3DMATRIX Multiply(const D3DMATRIX& a, const D3DMATRIX& b) {
  D3DMATRIX r{};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] + a.m[i][3] * b.m[3][j];
  return r;
}

// in and out must be different arrays: every output component reads all of in after earlier ones
// are written.
void Transform(const D3DMATRIX& m, const float in[4], float out[4]) {
  for (int j = 0; j < 4; ++j) out[j] = in[0] * m.m[0][j] + in[1] * m.m[1][j] + in[2] * m.m[2][j] + in[3] * m.m[3][j];
}

Vec3 TransformPoint(const D3DMATRIX& m, Vec3 p) {
  return {p.x * m._11 + p.y * m._21 + p.z * m._31 + m._41, p.x * m._12 + p.y * m._22 + p.z * m._32 + m._42,
          p.x * m._13 + p.y * m._23 + p.z * m._33 + m._43};
}

// The fourth row is left out, so translation does not affect directions or normals.
Vec3 TransformDirection(const D3DMATRIX& m, Vec3 d) {
  return {d.x * m._11 + d.y * m._21 + d.z * m._31, d.x * m._12 + d.y * m._22 + d.z * m._32,
          d.x * m._13 + d.y * m._23 + d.z * m._33};
}

// Alpha sits in the top byte: 0xFF804020 gives about (0.502, 0.251, 0.125, 1).
Color4 ColorOfArgb(DWORD c) {
  return {((c >> 16) & 0xFF) / 255.f, ((c >> 8) & 0xFF) / 255.f, (c & 0xFF) / 255.f, (c >> 24) / 255.f};
}

// A vertex colour in 0..255 as 0..1: the four channels in one division,
// each lane the division by 255 of its channel alone.
Color4 UnitColor(const float* c) {
  using F4 = float __attribute__((vector_size(16)));
  const F4 unit = F4{c[0], c[1], c[2], c[3]} / 255.f;
  return {unit[0], unit[1], unit[2], unit[3]};
}

// The result is the share of the vertex's own colour that remains: 1 is no fog, 0 is full fog.
// Unknown modes give 1.
float FogFactor(DWORD mode, float d, float start, float end, float density) {
  float f = 1.f;
  switch (mode) {
    case D3DFOG_LINEAR:
      // With start 10 and end 50, a distance of 20 gives 30 / 40 = 0.75. Equal start and end would
      // divide by zero, so they give no fog; distances outside the span are handled by the clamp
      // below.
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

}  // namespace

VertexProcessor::VertexProcessor(const plD3D9RasterState& s, const Pipe& pipe,
                                 const std::array<int, kMaxTexStages>& stageSets)
    : m_s(s), m_pipe(pipe), m_stageSets(stageSets) {
  const auto& rs = s.states->render;
  // A declaration takes precedence over the FVF, which is read when there is no declaration.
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
    // Lights are moved to camera space once, the space of the eye position and normal that Light
    // receives. Theta and Phi are full cone angles, hence the half angles in the cosines.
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
  if (s.vertexProgram) {
    const std::vector<D3DVERTEXELEMENT9> elements =
        s.declaration ? *s.declaration : plD3D9VertexElement::FvfElements(s.fvf);
    // The list keeps the order of Inputs(), because RunProgram stores entry i in input register
    // slot i. An input with no matching element still takes a place, so later ones do not shift.
    for (const auto& [usage, index] : s.vertexProgram->Inputs()) {
      Element found;
      // The search runs to the end, so the last matching element wins, as in LayoutOfDeclaration.
      for (const D3DVERTEXELEMENT9& e : elements)
        if (e.Stream < 16 && e.Usage == usage && e.UsageIndex == index) found = Element{e.Stream, e.Offset, e.Type};
      m_programInputs.push_back(found);
    }
    // The program supplies the position itself, so a pre-transformed element in the declaration no
    // longer bypasses the transform. m_lighting was already settled from the earlier value.
    m_layout.pretransformed = false;
  }
  // Coordinate generation from normals needs them even with lighting off. Stages without a texture
  // slot do not count.
  for (int stage = 0; stage < pipe.coordStages; ++stage) {
    const DWORD g = pipe.stages[stage].texGen;
    if (pipe.stages[stage].texSlot >= 0 &&
        (g == D3DTSS_TCI_CAMERASPACENORMAL || g == D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR))
      m_needsNormal = true;
  }
}

bool VertexProcessor::RunProgram(UINT vertex, ClipVertex& out) const {
  plD3D9VertexProgramIO io{};
  io.fog = 1.f;
  // An absent input is tolerated, but a declared one that cannot be read fails the whole vertex.
  for (size_t i = 0; i < m_programInputs.size(); ++i) {
    // An input the vertex does not have reads as (0, 0, 0, 1).
    if (!ReadElement(m_s, m_programInputs[i], vertex, io.input[i]) && m_programInputs[i].stream >= 0) return false;
  }
  m_s.vertexProgram->Native()(io, m_s.vertexConstants);
  std::copy(io.position, io.position + 4, out.p);
  out.a[kZ] = out.a[kQ] = 0.f;
  out.a[kFog] = io.fog;
  // Program colours are scaled to the 0..255 that Finish also writes; no clamp happens here.
  for (int c = 0; c < 4; ++c) {
    out.a[kR + c] = io.color[0][c] * 255.f;
    out.a[kSR + c] = io.color[1][c] * 255.f;
  }
  for (int slot = 0; slot < m_pipe.texStages; ++slot)
    for (int c = 0; c < kTexAttrs; ++c) out.a[TexAttr(slot) + c] = io.texcoord[slot][c];
  return true;
}

// Bitwise comparison can only err towards a mismatch: 0 and -0 differ, which costs a recomputation
// but does not reuse wrong geometry.
bool GeometryKey::operator==(const GeometryKey& o) const {
  // Matrices bit for bit: equal bits give equal results.
  return position == o.position && normal == o.normal && positionElement == o.positionElement &&
         normalElement == o.normalElement && normals == o.normals && first == o.first && count == o.count &&
         std::memcmp(&worldView, &o.worldView, sizeof(D3DMATRIX)) == 0 &&
         std::memcmp(&wvp, &o.wvp, sizeof(D3DMATRIX)) == 0 &&
         std::memcmp(screen.data(), o.screen.data(), sizeof screen) == 0;
}

bool VertexProcessor::KeyOf(UINT first, UINT count, GeometryKey& key) const {
  // A vertex program computes its own outputs: nothing to keep.
  if (m_layout.pretransformed || m_s.vertexProgram) return false;
  // A stream with id 0 has no identity to compare, so no key can be made. An absent element
  // succeeds with an empty source, since its defaults do not depend on stream contents.
  const auto source = [&](const Element& e, GeometryKey::Source& out) {
    if (e.stream < 0) return true;
    const plD3D9RasterStream& stream = m_s.streams[e.stream];
    if (stream.id == 0) return false;
    out = {stream.id, stream.revision, stream.data, stream.size, stream.stride};
    return true;
  };
  key = GeometryKey();
  // Part of the key because Geometry leaves normals at zero when nobody needs them, and such
  // results cannot serve a draw that does. When unneeded, the normal stream stays out of the key
  // and may change freely.
  key.normals = m_lighting || m_needsNormal;
  key.positionElement = m_layout.position;
  if (!source(m_layout.position, key.position)) return false;
  if (key.normals) {
    key.normalElement = m_layout.normal;
    if (!source(m_layout.normal, key.normal)) return false;
  }
  key.worldView = m_worldView;
  key.wvp = m_wvp;
  key.first = first;
  key.count = count;
  return true;
}

// False means the vertex could not be read, and out is then not completely filled.
bool VertexProcessor::Process(UINT vertex, ClipVertex& out) const {
  if (m_s.vertexProgram) return RunProgram(vertex, out);
  GeometryVertex g;
  if (!Geometry(vertex, g)) return false;
  Finish(vertex, g, out);
  return true;
}

bool VertexProcessor::Geometry(UINT vertex, GeometryVertex& g) const {
  float pos[4];
  // Three components read with w = 1.
  if (!ReadElement(m_s, m_layout.position, vertex, pos)) return false;
  g.eye = {0.f, 0.f, 0.f};
  g.normal = {0.f, 0.f, 0.f};
  // The position passes through as given, with its fourth component as 1/w; the camera-space
  // position and normal stay zero.
  if (m_layout.pretransformed) {
    std::copy(pos, pos + 4, g.p);
    return true;
  }
  Transform(m_wvp, pos, g.p);
  g.eye = TransformPoint(m_worldView, {pos[0], pos[1], pos[2]});
  if (m_lighting || m_needsNormal) {
    float n[4];
    // The result is ignored on purpose of the defaults: an absent normal reads as (0, 0, 0) and
    // does not fail the vertex.
    ReadElement(m_s, m_layout.normal, vertex, n);
    g.normal = Normalize(TransformDirection(m_worldView, {n[0], n[1], n[2]}));
  }
  return true;
}

void VertexProcessor::Finish(UINT vertex, const GeometryVertex& g, ClipVertex& out) const {
  std::copy(g.p, g.p + 4, out.p);
  // The attributes the draw uses are all written below; depth and 1/w
  // come with the projection.
  out.a[kZ] = out.a[kQ] = 0.f;
  float diffuse[4] = {255.f, 255.f, 255.f, 255.f};
  float specular[4] = {0.f, 0.f, 0.f, 0.f};
  const bool hasDiffuse = ReadColor(m_s, m_layout.diffuse, vertex, diffuse);
  const bool hasSpecular = ReadColor(m_s, m_layout.specular, vertex, specular);
  // A failed read has overwritten the array with (0, 0, 0, 1), so the defaults are set again:
  // opaque white for diffuse, zero for specular.
  if (!hasDiffuse) std::fill(diffuse, diffuse + 4, 255.f);
  if (!hasSpecular) std::fill(specular, specular + 4, 0.f);

  const Vec3 eye = g.eye;
  const Vec3 normal = g.normal;
  if (m_lighting)
    Light(eye, normal, hasDiffuse ? diffuse : nullptr, hasSpecular ? specular : nullptr, diffuse, specular);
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
    // Table fog takes precedence over vertex fog; both are evaluated per vertex here. With neither
    // usable, the specular alpha serves as the factor, so 128 gives about 0.502. This has to
    // follow lighting, which may rewrite that alpha.
    if (m_fogTable != D3DFOG_NONE) {
      // A pre-transformed vertex has no camera-space position, so depth is recovered from 1/w:
      // 0.05 gives 20.
      const float d = m_layout.pretransformed ? (g.p[3] != 0.f ? 1.f / g.p[3] : 0.f) : eye.z;
      fog = FogFactor(m_fogTable, d, m_fogStart, m_fogEnd, m_fogDensity);
    } else if (m_fogVertex != D3DFOG_NONE && !m_layout.pretransformed) {
      // For an eye position of (3, 0, 4) range fog uses 5 and depth fog 4.
      const float d = m_rangeFog ? std::sqrt(Dot(eye, eye)) : eye.z;
      fog = FogFactor(m_fogVertex, d, m_fogStart, m_fogEnd, m_fogDensity);
    } else {
      fog = specular[3] / 255.f;
    }
  }
  out.a[kFog] = fog;

  for (int stage = 0; stage < m_pipe.coordStages; ++stage) {
    const Stage& st = m_pipe.stages[stage];
    if (st.texSlot >= 0) TexCoordinates(st, vertex, eye, normal, out.a + TexAttr(st.texSlot));
  }
}

// The coordinates of a stage: generated in camera space or read from the
// stage's set, then through the texture transform. A coordinate of n
// components enters the transform with 1 after its last component and 0
// beyond, a generated one as (x, y, z, 1); the flags' count keeps the
// first components of the result. Pre-transformed vertices skip generation
// and the matrix. out: (s, t, r) where r is the third component of a cube
// map's direction or the divisor of projected coordinates.
void VertexProcessor::TexCoordinates(const Stage& st, UINT vertex, Vec3 eye, Vec3 normal, float out[3]) const {
  float t[4] = {0.f, 0.f, 0.f, 1.f};
  int count = 4;
  const bool generated = !m_layout.pretransformed && st.texGen != D3DTSS_TCI_PASSTHRU;
  if (generated) {
    Vec3 g = eye;
    if (st.texGen == D3DTSS_TCI_CAMERASPACENORMAL) {
      g = normal;
    } else if (st.texGen == D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR) {
      // The view direction reflected about the normal.
      const Vec3 i = m_localViewer ? Normalize(eye) : Vec3{0.f, 0.f, 1.f};
      const float d = 2.f * Dot(normal, i);
      g = {i.x - d * normal.x, i.y - d * normal.y, i.z - d * normal.z};
    }
    t[0] = g.x, t[1] = g.y, t[2] = g.z;
    count = 3;
  } else {
    // The stage number comes from the address of st, so st must be an element of m_pipe.stages and
    // not a copy.
    const Element& e = m_layout.tex[m_stageSets[&st - m_pipe.stages.data()]];
    ReadElement(m_s, e, vertex, t);
    count = std::clamp(static_cast<int>(plD3D9VertexElement::Components(e.type)), 1, 4);
    // A two-component (0.25, 0.5) becomes (0.25, 0.5, 1, 0), so the third row of the texture
    // matrix acts as its translation.
    if (count < 4) {
      t[count] = 1.f;
      for (int i = count + 1; i < 4; ++i) t[i] = 0.f;
    }
  }
  // The low three bits hold the component count; the projection flag lies above them. A count of 0
  // leaves the transform off.
  const int kept = static_cast<int>(st.transformFlags & 7);
  if (kept != 0 && !m_layout.pretransformed) {
    float r[4];
    Transform(st.transform, t, r);
    std::copy(r, r + 4, t);
    count = std::min(kept, 4);
  }
  out[0] = t[0];
  out[1] = count > 1 ? t[1] : 0.f;
  // The divisor is the last component in use: t[2] for a count of 3, t[3] for 4. A single
  // component has none, so 1 leaves the coordinate unchanged.
  if (st.coords == TexCoords::kProjected)
    out[2] = count > 1 ? t[count - 1] : 1.f;
  else
    out[2] = st.coords == TexCoords::kCube && count > 2 ? t[2] : 0.f;
}

// Material colour of a source: the vertex colour it names (in 0..1) when
// the vertex has it, else the material's.
Color4 VertexProcessor::Source(DWORD source, const D3DCOLORVALUE& material, const Color4* diffuse,
                               const Color4* specular) const {
  // A vertex colour the vertex lacks is null here, so naming it falls back to the material.
  const Color4* vertex = !m_colorVertex            ? nullptr
                         : source == D3DMCS_COLOR1 ? diffuse
                         : source == D3DMCS_COLOR2 ? specular
                                                   : nullptr;
  if (vertex) return *vertex;
  return {material.r, material.g, material.b, material.a};
}

void VertexProcessor::Light(Vec3 p, Vec3 n, const float* vDiffuse, const float* vSpecular, float diffuse[4],
                            float specular[4]) const {
  const D3DMATERIAL9& m = m_s.material;
  // The vertex colours in 0..1, once for the four sources.
  Color4 unitDiffuse{}, unitSpecular{};
  // Copied before anything is written, because Finish passes the same arrays as input and output.
  if (m_colorVertex && vDiffuse) unitDiffuse = UnitColor(vDiffuse);
  if (m_colorVertex && vSpecular) unitSpecular = UnitColor(vSpecular);
  const Color4* cd = vDiffuse ? &unitDiffuse : nullptr;
  const Color4* cs = vSpecular ? &unitSpecular : nullptr;
  const Color4 md = Source(m_sources[0], m.Diffuse, cd, cs);
  const Color4 ms = Source(m_sources[1], m.Specular, cd, cs);
  const Color4 ma = Source(m_sources[2], m.Ambient, cd, cs);
  const Color4 me = Source(m_sources[3], m.Emissive, cd, cs);
  // The ambient sum starts from the global ambient colour, so a draw without lights still gets
  // that and the emissive colour.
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
      // Out of range skips the light entirely, its ambient part included; the outer spot cone
      // below does the same.
      if (dist > l.Range) continue;
      toLight = dist > 0.f ? Vec3{d.x / dist, d.y / dist, d.z / dist} : Vec3{0.f, 0.f, 0.f};
      // With factors 1, 0.1 and 0, a distance of 10 gives q = 2 and halves the light.
      const float q = l.Attenuation0 + l.Attenuation1 * dist + l.Attenuation2 * dist * dist;
      atten = q > 0.f ? 1.f / q : 1.f;
      if (l.Type == D3DLIGHT_SPOT) {
        const float rho = -Dot(toLight, e.direction);
        if (rho <= e.cosPhi) continue;
        if (rho < e.cosTheta) {
          // Between the cones rho lies strictly between the two cosines, so the divisor is
          // positive. With cosPhi 0.7, cosTheta 0.9 and rho 0.8, t is 0.5, and a falloff of 2
          // makes it 0.25.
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
    // A surface turned away from the light gets no highlight, even where the halfway vector would
    // give one.
    if (m_specularOn && nl > 0.f) {
      const float nh = std::max(0.f, Dot(n, Normalize(toLight + toViewer)));
      const float sp = m.Power > 0.f ? std::pow(nh, m.Power) * atten : 0.f;
      spe.r += l.Specular.r * sp;
      spe.g += l.Specular.g * sp;
      spe.b += l.Specular.b * sp;
    }
  }
  // Clamping comes after all lights are summed, so bright lights saturate at 255 and do not wrap.
  const auto to255 = [](float v) { return std::clamp(v, 0.f, 1.f) * 255.f; };
  diffuse[0] = to255(me.r + amb.r * ma.r + dif.r * md.r);
  diffuse[1] = to255(me.g + amb.g * ma.g + dif.g * md.g);
  diffuse[2] = to255(me.b + amb.b * ma.b + dif.b * md.b);
  // Alpha comes from the diffuse source alone; lights do not change it.
  diffuse[3] = to255(md.a);
  specular[0] = to255(spe.r * ms.r);
  specular[1] = to255(spe.g * ms.g);
  specular[2] = to255(spe.b * ms.b);
  specular[3] = to255(ms.a);
}

}  // namespace plD3D9RasterDetail
