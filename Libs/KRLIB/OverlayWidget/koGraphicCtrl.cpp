/*
 * Reads image and scene entries from a graphics INI and turns image frames into screen quads. Load
 * fills the tables once. A drawing round then runs BeginBatch, any number of DrawImage,
 * DrawImagePart and QueueText calls, EndBatch and Flush. The draw calls work out texture
 * coordinates and pass them to AddQuad, which writes into the locked vertex buffer through
 * m_pWrite. A change of texture or a full buffer makes AddQuad draw what is waiting and lock the
 * buffer again, so the batch state can change within a single draw call.
 */
#include "OverlayWidget/koGraphicCtrl.h"

#include <algorithm>
#include <cmath>

#include "Core/krINI.h"
#include "Core/krLogChannelManager.h"
#include "Core/krMem.h"
#include "Graph3D/LowLevel/kgDrawResources.h"
#include "Graph3D/LowLevel/kgEngineDx.h"
#include "Graph3D/LowLevel/kgFontDx.h"
#include "Graph3D/LowLevel/kgFontManager.h"
#include "Graph3D/LowLevel/kgTextureCtrl.h"
#include "Graph3D/LowLevel/kgVertexDx.h"
#include "Graph3D/Shader/shdBank.h"
#include "Graph3D/Shader/shdPass.h"
#include "Graph3D/Shader/shdShader.h"

namespace {

// x, y, z, rhw, a diffuse colour and one set of two texture coordinates.
constexpr u32 kQuadFormat = 0x10120;
// Two separate triangles without an index buffer, so two of the four corners are written twice.
constexpr u32 kVerticesPerQuad = 6;
// The fonts of the widgets are made as the engine's own: glyphs loaded on
// demand into at most three glyph textures.
constexpr i32 kFontCreationFlag = 1;
constexpr i32 kFontGlyphTextures = 3;
// Parent files of a graphics file are followed this deep at most.
constexpr u32 kMaxParentDepth = 16;

// Folds ASCII letters only, and a null name becomes the empty key. Sections and fonts are stored
// under such keys, which makes the lookups that also call this independent of case.
std::string UpperKey(const char* name) {
  std::string key(name ? name : "");
  for (char& c : key)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return key;
}

}  // namespace

koGraphicCtrl::koGraphicCtrl() = default;

koGraphicCtrl::~koGraphicCtrl() {
  // The buffer must be unlocked before it is released.
  if (m_pWrite) EndBatch();
  kgReleaseDrawBuffer(m_buffer);
}

bool koGraphicCtrl::Load(const char* fileName) {
  krINI ini;
  // A file whose parents failed (reported by the INI) still gives its own
  // images; one that could not be read changes nothing.
  if (!fileName || (!ini.Load(fileName, true) && ini.GetSectionCount() == 0)) {
    KR_LOG(krLOG_WARNING, "koGraphicCtrl::Load () : Cannot load file : %s", fileName ? fileName : "");
    return false;
  }
  // Images are only ever appended, so indexes handed out earlier stay valid when a second file is
  // loaded. The default shader is made once and kept.
  LoadSections(ini, 0);
  if (!m_shader) CreateDefaultShader();
  return true;
}

void koGraphicCtrl::LoadSections(krINI& ini, u32 depth) {
  for (u32 i = 0; i < ini.GetSectionCount(); ++i) {
    const char* section = ini.GetSectionName(i);
    if (!section) continue;
    if (ini.GetInt(section, "SCENEGRAPH", 0) != 0) {
      LoadSceneGraphSection(ini, section);
    } else if (section[0] != '#') {
      LoadImageSection(ini, section);
    }
  }
  // The first file is depth 0, so its own sections and up to sixteen levels of parents are read.
  // The limit also ends a chain of parents that leads back to itself.
  if (depth >= kMaxParentDepth) return;
  for (u32 i = 0; i < ini.GetParentCount(); ++i)
    if (krINI* parent = ini.GetParent(i)) LoadSections(*parent, depth + 1);
}

void koGraphicCtrl::LoadSceneGraphSection(krINI& ini, const char* section) {
  koSceneGraphEntry entry;
  // The INI hands the text over through GetCurrentValue, so it is fetched right after its
  // GetString and before the next key is looked up.
  if (ini.GetString(section, "FILENAME", "")) entry.m_fileName = ini.GetCurrentValue();
  if (ini.GetString(section, "ANIM", "")) entry.m_anim = ini.GetCurrentValue();
  if (ini.GetString(section, "USERSTRING", "")) entry.m_userString = ini.GetCurrentValue();
  entry.m_speed = ini.GetFloat(section, "SPEED", 1.f);
  entry.m_nvDepthOffset = ini.GetFloat(section, "NV_DEPTH_OFFSET", -0.002f);
  entry.m_atiDepthBias = ini.GetFloat(section, "ATI_DEPTH_BIAS", 1.015f);
  entry.m_shadowDensity = ini.GetFloat(section, "SHADOW_DENSITY", 0.75f);
  m_sceneGraphs[UpperKey(section)] = std::move(entry);
}

void koGraphicCtrl::LoadImageSection(krINI& ini, const char* section) {
  koOverlayPtr<koOverlayImage> image = koMakeOverlay<koOverlayImage>();
  if (!image) return;
  krIntList size;
  // SIZE wins when it holds at least four numbers, in the order x, y, width, height. With fewer,
  // the four single keys are read instead and default to a 1 by 1 rectangle at the origin.
  if (ini.GetIntList(section, "SIZE", size) >= 4) {
    image->m_x = size[0];
    image->m_y = size[1];
    image->m_width = size[2];
    image->m_height = size[3];
  } else {
    image->m_x = ini.GetInt(section, "X", 0);
    image->m_y = ini.GetInt(section, "Y", 0);
    image->m_width = ini.GetInt(section, "WIDTH", 1);
    image->m_height = ini.GetInt(section, "HEIGHT", 1);
  }
  ini.GetString(section, "FILENAME", "NULL");
  image->m_fileName = ini.GetCurrentValue();
  image->m_frameCount = ini.GetInt(section, "NB_OBJECTS", 1);
  krIntList skip;
  ini.GetIntList(section, "SKIP_LIST", skip);
  // One bit per frame number, taken modulo 32 exactly as IsFrameUsed does: a list of 1 and 3 gives
  // the mask 10 (binary 1010), and frame 33 shares the bit of frame 1. The two must change
  // together.
  for (i32 n : skip) image->m_skipMask |= 1u << (static_cast<u32>(n) & 31u);
  m_images.push_back(std::move(image));
  // When a section name occurs again the newer image takes over the name, while the older one
  // stays reachable by its index.
  m_imageNames[UpperKey(section)] = static_cast<i32>(m_images.size() - 1);
}

namespace {

// The states of the overlay's one pass: alpha blending and alpha test, the
// texture's colour alone with its alpha scaled by the vertex alpha, no
// culling, point sampling.
struct koStateValue {
  u32 state, value;
};
// With a reference of 1 the alpha test rejects only pixels whose final alpha is 0; anything from 1
// to 255 goes on to blending.
const koStateValue kRenderStates[] = {
    {D3DRS_ALPHABLENDENABLE, 1},   {D3DRS_SRCBLEND, D3DBLEND_SRCALPHA},    {D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA},
    {D3DRS_ALPHATESTENABLE, 1},    {D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL}, {D3DRS_ALPHAREF, 1},
    {D3DRS_CULLMODE, D3DCULL_NONE}};
const koStateValue kStageStates[] = {{D3DTSS_COLOROP, D3DTOP_SELECTARG1}, {D3DTSS_COLORARG1, D3DTA_TEXTURE},
                                     {D3DTSS_COLORARG2, D3DTA_DIFFUSE},   {D3DTSS_ALPHAOP, D3DTOP_MODULATE},
                                     {D3DTSS_ALPHAARG1, D3DTA_TEXTURE},   {D3DTSS_ALPHAARG2, D3DTA_DIFFUSE}};
const koStateValue kSamplerStates[] = {{D3DSAMP_MINFILTER, D3DTEXF_POINT}, {D3DSAMP_MAGFILTER, D3DTEXF_POINT}};

}  // namespace

void koGraphicCtrl::CreateDefaultShader() {
  shdBank* bank = g_pEngine ? g_pEngine->GetShaderBank() : nullptr;
  // Without an engine m_shader stays null, the next Load tries again, and FlushQuads meanwhile
  // draws with the states already set on the device.
  if (!bank) return;
  m_shader = kgMakeDrawShader(bank, krString("DefaultShaderObject"));
  if (!m_shader) return;
  shdPass* raw = KR_NEW(krMEMCAT_OVERLAY, shdPass, bank->GetStateCache());
  if (!raw) return;
  // The pass comes from KR_NEW, so the shared pointer must give it back through KR_DELETE and not
  // through plain delete.
  std::shared_ptr<shdPass> pass(raw, [](shdPass* p) { KR_DELETE(p); });
  for (const koStateValue& s : kRenderStates) pass->SetRenderState(s.state, s.value);
  for (const koStateValue& s : kStageStates) pass->SetTextureStageState(0, s.state, s.value);
  for (const koStateValue& s : kSamplerStates) pass->SetSamplerState(0, s.state, s.value);
  m_shader->AddPass(pass);
}

// The -1 for an unknown name may be passed straight on: GetImage answers it with null, and the
// draw calls then do nothing.
i32 koGraphicCtrl::GetImageIndex(const char* name) const {
  if (m_images.empty() || !name || !name[0]) return -1;
  auto it = m_imageNames.find(UpperKey(name));
  return it == m_imageNames.end() ? -1 : it->second;
}

koOverlayImage* koGraphicCtrl::GetImage(i32 index) const {
  return index >= 0 && static_cast<size_t>(index) < m_images.size() ? m_images[static_cast<size_t>(index)].get()
                                                                    : nullptr;
}

bool koGraphicCtrl::IsFrameUsed(i32 image, i32 frame) const {
  const koOverlayImage* entry = GetImage(image);
  return entry && entry->IsFrameUsed(frame);
}

const kgTexturePtr& koGraphicCtrl::ImageTexture(koOverlayImage& image) {
  // A texture that could not be loaded leaves the member null, so each later call tries to load it
  // again.
  if (image.m_texture) return image.m_texture;
  kgTextureCtrl* textures = g_pEngine ? g_pEngine->GetTextureCtrl() : nullptr;
  if (!textures) return image.m_texture;
  // The loader's settings are shared, so they are changed only between push and pop. Leaving early
  // in between would pass them on to unrelated loads.
  textures->PushSettings();
  textures->SetSizeScale(1.f);
  textures->SetFormatMode(2);
  image.m_texture = textures->Load(image.m_fileName, 1, false);
  textures->PopSettings();
  return image.m_texture;
}

// Walks from the first frame to the wanted one, one step right for each used frame before it;
// skipped frames take no room in the texture. With 32 by 32 frames from (0, 0) in a texture 64
// wide, frame 1 is at (32, 0) and frame 2 at (0, 32). If frame 1 is skipped, frame 2 is at (32,
// 0).
koTexelRect koGraphicCtrl::GetFrameRect(i32 image, i32 frame) {
  koOverlayImage* entry = GetImage(image);
  if (!entry) return {};
  koTexelRect r{entry->m_x, entry->m_y, entry->m_width, entry->m_height};
  const kgTexturePtr& texture = ImageTexture(*entry);
  const i32 textureWidth = texture ? static_cast<i32>(texture->GetSize().width) : 0;
  for (i32 i = 0; i < frame; ++i) {
    if (!entry->IsFrameUsed(i)) continue;
    r.x += r.w;
    // A row starts again at texel 0, not at the image's m_x. Without a texture the width is 0, so
    // every step wraps.
    if (r.x + r.w > textureWidth) {
      r.x = 0;
      r.y += r.h;
    }
  }
  return r;
}

// Position of the frame among the used ones, which is how the page vectors are indexed. If only
// frame 1 is skipped, frame 3 has slot 2. An invalid or skipped frame gets slot 0, the same answer
// as the first used frame.
i32 koGraphicCtrl::GetFrameSlot(i32 image, i32 frame) const {
  const koOverlayImage* entry = GetImage(image);
  if (!entry || frame < 0 || frame >= entry->m_frameCount || !entry->IsFrameUsed(frame)) return 0;
  i32 slot = 0;
  for (i32 i = 0; i < frame; ++i)
    if (entry->IsFrameUsed(i)) ++slot;
  return slot;
}

bool koGraphicCtrl::HasPage(i32 image, i32 frame) const {
  const koOverlayImage* entry = GetImage(image);
  if (!entry || !entry->IsPacked()) return false;
  const size_t slot = static_cast<size_t>(GetFrameSlot(image, frame));
  // Only m_pageTextures is checked for length here, yet the draw calls index m_pageRects with the
  // same slot, so whoever fills them must keep both equally long.
  return slot < entry->m_pageTextures.size() && entry->m_pageTextures[slot] != nullptr;
}

const koSceneGraphEntry* koGraphicCtrl::FindSceneGraph(const char* name) const {
  // Keys were stored in upper case and the name is compared as it comes, so callers must pass it
  // in upper case. The result points into the map.
  auto it = m_sceneGraphs.find(name ? name : "");
  return it == m_sceneGraphs.end() ? nullptr : &it->second;
}

void koGraphicCtrl::DrawImage(const koRect& rect, f32 z, i32 image, bool mosaic, u32 colour, i32 frame) {
  (void)mosaic;  // stored by the widgets, not used by the drawing
  koOverlayImage* entry = GetImage(image);
  if (!entry) return;
  if (HasPage(image, frame)) {
    const size_t slot = static_cast<size_t>(GetFrameSlot(image, frame));
    const std::array<f32, 4>& p = entry->m_pageRects[slot];
    // Page rectangles already are texture coordinates and go through unchanged, unlike the texel
    // rectangles below.
    AddQuad({p[0], p[1], p[2], p[3]}, rect, z, entry->m_pageTextures[slot], colour);
    return;
  }
  const koTexelRect f = GetFrameRect(image, frame);
  const kgTexturePtr& texture = ImageTexture(*entry);
  f32 tw = 1.f, th = 1.f;
  if (texture && texture->GetSize().width && texture->GetSize().height) {
    tw = static_cast<f32>(texture->GetSize().width);
    th = static_cast<f32>(texture->GetSize().height);
  }
  // Direct3D 9 puts pixel centres of pre-transformed vertices on whole coordinates but texel
  // centres on halves, so the start moves by half a texel. Texel 32 of a 64 wide texture gives
  // 32.5 / 64 = 0.5078, and a width of 32 gives 0.5.
  const koRect uv{static_cast<f32>(f.x) / tw + 0.5f / tw, static_cast<f32>(f.y) / th + 0.5f / th,
                  static_cast<f32>(f.w) / tw, static_cast<f32>(f.h) / th};
  AddQuad(uv, rect, z, texture, colour);
}

// Shows a share of the image by cutting source and destination alike, so nothing is stretched. The
// sign picks the edge that stays put: positive keeps left or top, negative keeps right or bottom.
// For x 10, width 100 and -25 percent, the destination is 25 wide at x 85 and shows the last
// quarter of the source. Shares above 100 are not clamped.
void koGraphicCtrl::DrawImagePart(const koRect& rect, f32 percentX, f32 percentY, f32 z, i32 image, i32 frame,
                                  u32 colour) {
  if (percentX == 0.f || percentY == 0.f) return;
  koOverlayImage* entry = GetImage(image);
  if (!entry) return;
  const f32 ax = std::fabs(percentX) / 100.f, ay = std::fabs(percentY) / 100.f;
  const bool packed = HasPage(image, frame);
  koRect source;
  kgTexturePtr texture;
  if (packed) {
    const size_t slot = static_cast<size_t>(GetFrameSlot(image, frame));
    const std::array<f32, 4>& p = entry->m_pageRects[slot];
    source = {p[0], p[1], p[2], p[3]};
    texture = entry->m_pageTextures[slot];
  } else {
    const koTexelRect f = GetFrameRect(image, frame);
    source = {static_cast<f32>(f.x), static_cast<f32>(f.y), static_cast<f32>(f.w), static_cast<f32>(f.h)};
    texture = ImageTexture(*entry);
  }
  const f32 sw = source.w * ax, sh = source.h * ay;
  koRect dest{rect.x, rect.y, rect.w * ax, rect.h * ay};
  if (percentX < 0.f) {
    source.x += source.w - sw;
    const f32 shift = rect.w - dest.w;
    // For an image's own texture the shift is cut to whole pixels, so 37.5 becomes 37; page frames
    // keep the fraction.
    dest.x += packed ? shift : std::trunc(shift);
  }
  if (percentY < 0.f) {
    source.y += source.h - sh;
    const f32 shift = rect.h - dest.h;
    dest.y += packed ? shift : std::trunc(shift);
  }
  source.w = sw;
  source.h = sh;
  if (!packed) {
    f32 tw = 1.f, th = 1.f;
    if (texture && texture->GetSize().width && texture->GetSize().height) {
      tw = static_cast<f32>(texture->GetSize().width);
      th = static_cast<f32>(texture->GetSize().height);
    }
    // Done last because the cutting above works in texels for this case, while page rectangles are
    // in texture coordinates from the start.
    source = {source.x / tw + 0.5f / tw, source.y / th + 0.5f / th, source.w / tw, source.h / th};
  }
  AddQuad(source, dest, z, texture, colour);
}

void koGraphicCtrl::QueueText(f32 x, f32 y, f32 z, u32 colour, const krWString* text, i32 height, kgFontDx* font) {
  // Only the pointer is kept, so the string must live until the queue is drawn, which happens at
  // the next texture change, full batch or Flush.
  m_texts.push_back({x, y, z, colour, height, text, font});
}

void koGraphicCtrl::AddQuad(const koRect& uv, const koRect& s, f32 z, const kgTexturePtr& texture, u32 colour) {
  if (!m_pWrite) return;  // no batch open
  if (texture != m_current && m_current) FlushBatch();
  // Set after the flush above, because FlushBatch draws the waiting quads with the old m_current.
  m_current = texture;
  // A batch that is full is drawn before it takes more.
  if (m_quadCount >= m_capacity) FlushBatch();
  // FlushBatch locks the buffer anew, and that can fail, so the pointer and the room are checked
  // once more before writing.
  if (!m_pWrite || m_quadCount >= m_capacity) return;
  koQuadVertex* v = m_pWrite + m_quadCount * kVerticesPerQuad;
  const f32 x1 = s.x + s.w, y1 = s.y + s.h, u1 = uv.x + uv.w, v1 = uv.y + uv.h;
  // Bottom left, top left, top right, then bottom left, top right, bottom right: both triangles
  // run clockwise on screen. An rhw of 1 goes with positions already in pixels.
  v[0] = {s.x, y1, z, 1.f, colour, uv.x, v1};
  v[1] = {s.x, s.y, z, 1.f, colour, uv.x, uv.y};
  v[2] = {x1, s.y, z, 1.f, colour, u1, uv.y};
  v[3] = {s.x, y1, z, 1.f, colour, uv.x, v1};
  v[4] = {x1, s.y, z, 1.f, colour, u1, uv.y};
  v[5] = {x1, y1, z, 1.f, colour, u1, v1};
  ++m_quadCount;
}

void koGraphicCtrl::FlushBatch() {
  // The order matters: the buffer is unlocked before it is drawn, the texts land on top of these
  // quads but below later ones, and BeginBatch then resets the count.
  EndBatch();
  FlushQuads(m_current);
  DrawTexts();
  BeginBatch();
}

void koGraphicCtrl::CreateVertexBuffer(u32 quadCapacity) {
  if (m_pWrite) EndBatch();
  kgReleaseDrawBuffer(m_buffer);
  // Stays 0 until a usable buffer exists, which keeps BeginBatch from opening a batch after a
  // refusal or failure. The caller has to call BeginBatch again in any case.
  m_capacity = 0;
  const u32 quads = std::max(quadCapacity, kMinQuads);
  // Far beyond any screen: refused rather than sized.
  if (quads > (1u << 20)) {
    KR_LOG(krLOG_FAILED, "koGraphicCtrl::CreateVertexBuffer: %u quads refused", quads);
    return;
  }
  m_buffer = kgMakeDrawBuffer(quads * kVerticesPerQuad, kQuadFormat, D3DPT_TRIANGLELIST);
  // AddQuad writes koQuadVertex records of 28 bytes directly, so a buffer with another stride is
  // left at capacity 0 and never written.
  if (m_buffer && m_buffer->GetStride() == sizeof(koQuadVertex)) m_capacity = quads;
}

void koGraphicCtrl::BeginBatch() {
  // Quads that were not flushed before this call are dropped.
  m_quadCount = 0;
  m_pWrite = nullptr;
  if (!m_buffer) CreateVertexBuffer(kMinQuads);
  if (!m_buffer || m_capacity == 0) return;
  m_buffer->SetDiscard();
  // A failed lock leaves m_pWrite null, and AddQuad then ignores its quads.
  m_pWrite = static_cast<koQuadVertex*>(m_buffer->LockRange(0, m_capacity * kVerticesPerQuad));
}

void koGraphicCtrl::EndBatch() {
  if (m_pWrite && m_buffer) m_buffer->Unlock();
  // m_quadCount is kept on purpose, since FlushQuads needs it after the unlock. A second call does
  // nothing.
  m_pWrite = nullptr;
}

void koGraphicCtrl::FlushQuads(const kgTexturePtr& texture) {
  if (m_quadCount == 0 || !m_buffer) return;
  IDirect3DDevice9* device = kgEngineDevice();
  if (!device) return;
  m_buffer->SetStreamSource(0);
  if (m_shader) m_shader->ActivatePass(0);
  device->SetTexture(0, texture ? texture->GetDeviceTexture() : nullptr);
  device->SetFVF(m_buffer->GetFVF());
  // The count is in triangles, two per quad: 10 quads make 20.
  m_buffer->Draw(0, m_quadCount * 2);
  m_quadCount = 0;
}

void koGraphicCtrl::DrawTexts() {
  for (const koTextRecord& t : m_texts)
    if (t.font && t.text) t.font->DrawStringW(t.x, t.y, t.z, t.colour, t.text->GetText(), t.height);
  m_texts.clear();
}

void koGraphicCtrl::Flush() {
  // Expects EndBatch to have run, since nothing here unlocks the buffer.
  FlushQuads(m_current);
  DrawTexts();
}

i32 koFontList::GetFontIndex(const char* fileName, u32 glyphTextureSize) {
  const std::string key = UpperKey(fileName);
  auto it = m_names.find(key);
  // The key is the name alone, so a later request with another glyph texture size gets the font
  // made first. Failures are not stored and are tried again on the next call.
  if (it != m_names.end()) return it->second;
  kgFontManager* fonts = g_pEngine ? g_pEngine->GetFontManager() : nullptr;
  kgFontDx* font = fonts && fileName
                       ? fonts->CreateFont(fileName, glyphTextureSize, kFontCreationFlag, kFontGlyphTextures)
                       : nullptr;
  if (!font) return -1;
  m_fonts.push_back(font);
  const i32 index = static_cast<i32>(m_fonts.size() - 1);
  m_names[key] = index;
  return index;
}

kgFontDx* koFontList::GetFont(i32 index) const {
  return index >= 0 && static_cast<size_t>(index) < m_fonts.size() ? m_fonts[static_cast<size_t>(index)] : nullptr;
}
