/*
 * Turns the queued entries into textured quads that face the camera. Load reads the database, adds
 * one pool page per page name and only then builds the sprite batcher, which sizes its batches by
 * the pool's page count. Render works out the view angles of an entry, lets the database choose
 * the frame for them and hands that frame to AddSprite, which files it under its texture page.
 * Flush then fills one shared vertex buffer page by page and draws it. A frame's page number, the
 * batch index and the pool index are the same number throughout, so the order of pages must not
 * change.
 */
#include "PrototypeController/crwRender.h"

#include <cmath>
#include <cstring>
#include <string>

#include "Core/krLogChannelManager.h"
#include "Core/krPath.h"
#include "Core/krStreamBin.h"
#include "Graph3D/LowLevel/kgEngineDevice.h"
#include "Graph3D/LowLevel/kgEngineDx.h"
#include "Graph3D/LowLevel/kgVertexCtrl.h"
#include "Graph3D/LowLevel/kgVertexDx.h"
#include "Graph3D/Shader/shdPass.h"
#include "Graph3D/Shader/shdShader.h"

namespace {

constexpr u32 kSpriteUsage = 0x208;  // dynamic, write-only
constexpr u32 kSpriteStride = 20;    // position, one texture coordinate
constexpr u32 kSpriteVertices = 6;
constexpr u32 kAlphaReference = 8;

struct Vec3 {
  f32 x = 0.f, y = 0.f, z = 0.f;
  f32 Dot(const Vec3& o) const { return x * o.x + y * o.y + z * o.z; }
  f32 Length() const { return std::sqrt(Dot(*this)); }
  // A zero vector stays zero.
  Vec3 Normalised() const {
    const f32 l = Length();
    return l > 0.f ? Vec3{x / l, y / l, z / l} : *this;
  }
};

// Matrices are stored row by row: rows 0 to 2 are the axes and row 3, elements 12 to 14, is the
// position.
Vec3 Row(const kmMatrix4& m, int row) { return {m.m[row * 4], m.m[row * 4 + 1], m.m[row * 4 + 2]}; }

// The inverse of the engine's view matrix: the camera in world space.
kmMatrix4 InverseView() {
  kmMatrix4 inverse;
  if (g_pEngine) inverse.SetInverse(g_pEngine->GetViewMatrix());
  return inverse;
}

// The vertex is p moved by across along r and by up along u. The five floats take 20 bytes, which
// has to agree with kSpriteStride and with the declaration built in the constructor.
void WriteVertex(u8* out, const f32 p[3], const Vec3& r, f32 across, const Vec3& u, f32 up, f32 tu, f32 tv) {
  const f32 v[5] = {p[0] + across * r.x + up * u.x, p[1] + across * r.y + up * u.y, p[2] + across * r.z + up * u.z, tu,
                    tv};
  std::memcpy(out, v, sizeof(v));
}

// A page name stays inside the crowd file's folder: no absolute path, no
// drive, no ".." segment.
bool PageNameStaysInside(const char* name) {
  if (!*name || name[0] == '/' || name[0] == '\\' || std::strchr(name, ':')) return false;
  for (const char* segment = name; *segment;) {
    const char* end = segment;
    while (*end && *end != '/' && *end != '\\') ++end;
    // Only a segment of exactly two dots is refused: "a/../b" fails, while "..a/b" passes.
    if (end - segment == 2 && segment[0] == '.' && segment[1] == '.') return false;
    segment = *end ? end + 1 : end;
  }
  return true;
}

}  // namespace

// ---- the sprite batcher -------------------------------------------------------

crwSpriteRender::crwSpriteRender(std::shared_ptr<crwTexturePool> pages) : m_pages(std::move(pages)) {
  // The number of batches is fixed here; AddSprite drops sprites of pages added to the pool later.
  m_batches.resize(m_pages ? m_pages->GetPageCount() : 0);
  m_declaration.Add(0, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0);
  m_declaration.Add(0, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, 0);
  kgVertexCtrl* vertices = g_pEngine ? g_pEngine->GetVertexCtrl() : nullptr;
  m_buffer =
      vertices ? vertices->CreateStream(kVertexCount, kSpriteUsage, m_declaration, 0, D3DPT_TRIANGLELIST) : nullptr;
  if (m_buffer) m_buffer->Unlock();
  dispDev* cache = g_pEngine ? g_pEngine->GetStateCache() : nullptr;
  m_shader = std::make_shared<shdShader>(cache);
  auto pass = std::make_shared<shdPass>(cache);
  // The quad's two triangles wind in opposite directions (top left, top right, bottom left, then
  // top right, bottom left, bottom right), so with culling on one of them would vanish.
  pass->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  // Texture times factor times four: the default colour's 0x40 is 64 of 255, and 4 * 64 / 255 is
  // about 1, which leaves the texture's colours nearly unchanged.
  pass->SetColorOp(0, D3DTA_TEXTURE, D3DTOP_MODULATE4X, D3DTA_TFACTOR, 0);
  pass->SetRenderState(D3DRS_ALPHATESTENABLE, 1);
  // Texels pass with an alpha of 9 or more; 8 itself is rejected.
  pass->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
  pass->SetRenderState(D3DRS_ALPHAREF, kAlphaReference);
  pass->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
  pass->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
  m_shader->AddPass(pass);
  SetColour(kDefaultColour);
}

crwSpriteRender::~crwSpriteRender() {
  if (m_buffer && g_pEngine && g_pEngine->GetVertexCtrl()) g_pEngine->GetVertexCtrl()->Release(m_buffer);
}

// The colour is a state of the pass, read when drawing, so it also applies to sprites already
// waiting for Flush.
void crwSpriteRender::SetColour(u32 argb) {
  m_colour = argb;
  if (m_shader && m_shader->GetPassCount()) m_shader->GetPass(0)->SetRenderState(D3DRS_TEXTUREFACTOR, argb);
}

// Keeps the frame's address and not a copy, so the frame has to live until the next Flush. Sprites
// without a valid page, or whose page has no path, are dropped.
void crwSpriteRender::AddSprite(const crwFrame& frame, const f32 position[3], const f32 offset[3], f32 scale) {
  if (frame.m_page < 0 || static_cast<u32>(frame.m_page) >= m_batches.size()) return;
  const u32 page = static_cast<u32>(frame.m_page);
  const crwCacheEntry* entry = m_pages->GetPage(page);
  if (!entry || !entry->HasPath()) return;
  m_batches[page].push_back(
      {&frame, {position[0] + offset[0], position[1] + offset[1], position[2] + offset[2]}, scale});
  // Loads the page now if needed and marks it in use, which keeps StartFrame in Flush from
  // unloading it before it is drawn.
  m_pages->SetUsed(page);
}

void crwSpriteRender::Flush() {
  if (!m_pages) return;
  m_pages->StartFrame();
  const u32 capacity = kVertexCount / kSpriteVertices;
  m_written = 0;
  const kmMatrix4 camera = InverseView();
  const Vec3 r = Row(camera, 0), u = Row(camera, 1);
  for (u32 page = 0; page < m_batches.size(); ++page) {
    if (m_batches[page].empty()) continue;
    // Leaves the loop rather than the function, so that the batches are still emptied and the
    // pages released below.
    if (!m_buffer) break;
    m_buffer->SetDiscard();
    m_pLocked = static_cast<u8*>(m_buffer->LockRange(0, 0));
    for (Sprite& sprite : m_batches[page]) {
      if (!m_pLocked) break;
      const crwFrame& f = *sprite.m_pFrame;
      const f32 s = sprite.m_scale;
      // The bottom edge keeps its height whatever the scale.
      sprite.m_anchor[2] += std::fabs(f.m_bottom) * s - std::fabs(f.m_bottom);
      // With m_bottom -50 and scale 2 the anchor has just risen by 50 and d is -100, so under an
      // upright camera the lower edge stays 50 below the given position, as at scale 1.
      const f32 a = s * f.m_left, b = s * f.m_right, c = s * f.m_top, d = s * f.m_bottom;
      u8* out = m_pLocked + m_written * kSpriteVertices * kSpriteStride;
      WriteVertex(out, sprite.m_anchor, r, a, u, c, f.m_leftU, f.m_topV);
      WriteVertex(out + kSpriteStride, sprite.m_anchor, r, b, u, c, f.m_rightU, f.m_topV);
      WriteVertex(out + 2 * kSpriteStride, sprite.m_anchor, r, a, u, d, f.m_leftU, f.m_bottomV);
      std::memcpy(out + 3 * kSpriteStride, out + kSpriteStride, kSpriteStride);
      std::memcpy(out + 4 * kSpriteStride, out + 2 * kSpriteStride, kSpriteStride);
      WriteVertex(out + 5 * kSpriteStride, sprite.m_anchor, r, b, u, d, f.m_rightU, f.m_bottomV);
      // A full buffer is drawn in the middle of a batch: 1200 sprites go out as 500, 500 and,
      // after the loop, 200.
      if (++m_written == capacity) {
        DrawPage(page);
        m_buffer->SetDiscard();
        m_pLocked = static_cast<u8*>(m_buffer->LockRange(0, 0));
      }
    }
    // Also needed when nothing is left to draw, because DrawPage is what unlocks the buffer.
    DrawPage(page);
  }
  for (auto& batch : m_batches) batch.clear();
  m_pages->EndFrame();
}

void crwSpriteRender::DrawPage(u32 page) {
  if (m_pLocked) m_buffer->Unlock();
  m_pLocked = nullptr;
  IDirect3DDevice9* device = kgEngineDevice();
  if (m_written == 0 || !device) return;
  kmMatrix4 identity;
  // The vertices already hold world positions, so no object transform may be applied to them.
  g_pEngine->SetWorldMatrix(identity, true);
  const u32 passes = m_shader->Begin(nullptr);
  if (passes) m_shader->ActivatePass(0);
  m_pages->Bind(page, 0);
  m_buffer->SetStreamSource(0);
  device->SetVertexDeclaration(m_declaration.GetD3DDeclaration());
  device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, m_written * 2);
  m_shader->End();
  m_written = 0;
}

// ---- the renderer -------------------------------------------------------------------

crwRender::~crwRender() = default;

// The pool and the batcher are built even when reading fails, so the other methods still have
// objects to work on. A pool passed in has to be empty, because frames count their pages from 0
// and names are appended.
bool crwRender::Load(const char* path, std::shared_ptr<crwTexturePool> pages) {
  m_database = std::make_shared<crwPageContent>();
  krStreamBin stream;
  bool read = false;
  if (!path || !FileExists(krString(path), false) || !stream.LoadFile(path)) {
    KR_LOG(krLOG_FILE, "failed to open file <%s>", path ? path : "");
  } else {
    stream.Seek(0, 0);
    stream.SetSerializeMode(krSERIALIZE_LOAD);
    read = m_database->Serialize(stream, path);
  }
  // The pages lie in the crowd file's folder, named with backslashes.
  std::string folder(path ? path : "");
  // "data/crowd/crowd.bboard" gives the folder "data\crowd\"; a bare file name gives an empty one,
  // and page names are then used as they stand.
  const std::size_t cut = folder.find_last_of("/\\");
  folder.resize(cut == std::string::npos ? 0 : cut);
  for (char& c : folder)
    if (c == '/') c = '\\';
  if (!folder.empty()) folder += '\\';
  m_pages = pages ? std::move(pages) : std::make_shared<crwTexturePool>();
  for (const krString& name : m_database->GetPages()) {
    if (!PageNameStaysInside(name.GetText())) {
      KR_LOG(krLOG_FILE, "%s : page <%s> leaves the data folder and is not loaded", path, name.GetText());
      // The empty entry holds the refused page's place; without it later pages would shift down by
      // one and frames would show the wrong texture.
      m_pages->Add(krString(""));
      continue;
    }
    m_pages->Add(krString((folder + name.GetText()).c_str()));
  }
  m_sprites = std::make_shared<crwSpriteRender>(m_pages);
  return read;
}

i32 crwRender::FindMotion(const char* scenePath, const char* motionPath) {
  return m_database ? m_database->FindMotion(scenePath, motionPath) : -1;
}

void crwRender::SetColour(u32 argb) {
  if (m_sprites) m_sprites->SetColour(argb);
}

u32 crwRender::GetColour() const { return m_sprites ? m_sprites->GetColour() : crwSpriteRender::kDefaultColour; }

void crwRender::ViewAngles(const kmMatrix4& world, const f32 camera[3], f32* elevation, f32* azimuth) {
  const Vec3 y = Row(world, 1).Normalised(), x = Row(world, 0).Normalised(), p = Row(world, 3);
  // Stays zero when the camera is straight above or below the object; the azimuth then comes out
  // as 0.25.
  const Vec3 h = Vec3{camera[0] - p.x, camera[1] - p.y, 0.f}.Normalised();
  // t runs from 0 to 0.5 with the cosine to the x axis, and the side of the y axis picks the half
  // circle. A camera towards +x gives azimuth 0, +y 0.25, -x 0.5 and -y 0.75. Between these it
  // follows the cosine and not the angle: halfway from +x to +y is about 0.073, not 0.125.
  const f32 t = (h.Dot(x) + 1.f) * 0.25f;
  const f32 value = h.Dot(y) >= 0.f ? 1.f - t : t;
  *azimuth = std::fmod(value + 0.5f, 1.f);
  // The elevation is the sine of the angle above the horizon, so 30 degrees gives 0.5.
  const Vec3 v = Vec3{camera[0] - p.x, camera[1] - p.y, camera[2] - p.z}.Normalised();
  *elevation = v.z < 0.f ? 0.f : (v.z > 1.f ? 1.f : v.z);
}

void crwRender::Render() {
  if (m_database && m_sprites) {
    const kmMatrix4 camera = InverseView();
    const f32 c[3] = {camera.m[12], camera.m[13], camera.m[14]};
    for (crwRenderEntry* entry : m_queue) {
      // The angles must be written first, since the database search reads them from the entry.
      ViewAngles(entry->m_world, c, &entry->m_elevation, &entry->m_azimuth);
      m_database->FindFrame(*entry);
      if (!entry->m_pFrame) continue;
      const f32 scale = Row(entry->m_world, 1).Length();
      const f32 p[3] = {entry->m_world.m[12], entry->m_world.m[13], entry->m_world.m[14]};
      m_sprites->AddSprite(*entry->m_pFrame, p, entry->m_offset, scale);
    }
    m_sprites->Flush();
  }
  // Done even without a database, so that no entry pointer outlives the frame; the entries belong
  // to the callers.
  m_queue.clear();
}
