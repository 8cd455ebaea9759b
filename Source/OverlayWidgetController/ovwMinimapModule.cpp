/*
 * Draws the minimap from a widget's callbacks and turns presses on it into camera moves. m_vIgnite
 * hooks the widget and builds the diamond, m_vReset reads the world's size, and m_vProcess polls
 * the terrain for fresh textures. OnDraw leads to Draw, which paints the map, the flashes and the
 * camera footprint in that order. The origin and two axes stored by SF_RebuildVBLayer serve both
 * WorldToMinimap and its inverse, so drawing and pressing agree on where a ground point lies. A
 * flash lasts only while AddFlash is called again between draws.
 */
#include "OverlayWidgetController/ovwMinimapModule.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Core/krINI.h"
#include "Core/krLogChannelManager.h"
#include "FrameworkBase/wdGlobalIni.h"
#include "GeneralController/genCameraModule.h"
#include "GeneralController/genCameraNode.h"
#include "GeneralController/genGeneralController.h"
#include "GeneralController/genModuleChrono.h"
#include "Graph3D/Disp/dispDev.h"
#include "Graph3D/LowLevel/kgDraw2D.h"
#include "Graph3D/LowLevel/kgEngineDevice.h"
#include "Graph3D/LowLevel/kgEngineDx.h"
#include "Graph3D/LowLevel/kgTextureDx.h"
#include "Graph3D/LowLevel/kgVertexCtrl.h"
#include "Graph3D/LowLevel/kgVertexDx.h"
#include "Graph3D/Shader/shdPass.h"
#include "OverlayWidget/koWidget.h"
#include "OverlayWidget/koWidgetManager.h"
#include "TERRAINCONTROLLER/tcMinimapEffects.h"
#include "TERRAINCONTROLLER/tcTerrainController.h"
#include "TERRAINCONTROLLER/tcTerrainShaderModule.h"

namespace {

constexpr const char* kSection = "OVW_MINIMAP";
// Fractions of the widget's own depth, one for each layer. With the widget at depth 0.5 the map
// lies at 0.45, the footprint at 0.425 and the flashes at 0.25.
constexpr f32 kLayerDepthFactor = 0.9f;
constexpr f32 kFootprintDepthFactor = 0.85f;
constexpr f32 kFlashDepthFactor = 0.5f;
// One over kFlashPeriod, so an age within the period becomes a phase from 0 up to 1.
constexpr f32 kFlashPhaseScale = 1.1111112f;
constexpr u32 kFlashRgb = 0x00FF0000u;  // red
// The gentlest downward slope a view ray may have. ComputeFootprint caps the ray's z here so that
// a ray at or above the horizon still meets the ground plane.
constexpr f32 kRayMaxZ = -0.01f;
// The texture coordinates of the diamond's points, in all three sets.
constexpr f32 kLayerUv[ovwMinimapModule::kLayerVertices][2] = {{0.f, 1.f}, {1.f, 1.f}, {0.f, 0.f}, {1.f, 0.f}};

// Must match the declaration SF_RebuildVBLayer fills: four floats and three pairs, 40 bytes.
// BuildLayer compares this size with the buffer's stride before writing, so a field added here
// needs its element there.
struct LayerVertex {
  f32 x, y, z, rhw;
  f32 uv[3][2];
};
// Must match m_flashDeclaration as DrawFlashes builds it: position, colour, one texture pair, 28
// bytes in all.
struct FlashVertex {
  f32 x, y, z, rhw;
  u32 colour;
  f32 u, v;
};

using Point = ovwMinimapModule::Point;

Point Sub(const Point& a, const Point& b) { return {a.x - b.x, a.y - b.y}; }
f32 Dot(const Point& a, const Point& b) { return a.x * b.x + a.y * b.y; }

// A vector of length zero comes back unchanged, which avoids a division by zero.
kmPnt3<float> Normalised(const kmPnt3<float>& v) {
  const f32 length = std::sqrt(kmDot(v, v));
  return length > 0.f ? v * (1.f / length) : v;
}

tcTerrainController* Terrain() { return GetTerrainController(); }
tcTerrainShaderModule* TerrainShader() {
  tcTerrainController* terrain = Terrain();
  return terrain ? terrain->GetShaderModule() : nullptr;
}

genCameraNode* MainCamera() {
  genCameraModule* cameras = genGeneralController::GetCameraModule();
  return cameras ? cameras->GetCurrentCamera() : nullptr;
}

// The polygon clipped to one side of a half plane: inside(p) >= 0 keeps.
template <class Distance>
std::vector<Point> ClipSide(const std::vector<Point>& in, Distance distance) {
  std::vector<Point> out;
  for (size_t i = 0; i < in.size(); ++i) {
    const Point& a = in[i];
    // The index wraps, so the last point is joined to the first and the polygon is closed.
    const Point& b = in[(i + 1) % in.size()];
    const f32 da = distance(a), db = distance(b);
    if (da >= 0.f) out.push_back(a);
    if ((da >= 0.f) != (db >= 0.f)) {
      // The signs differ here, so the divisor cannot be zero. With da = 3 and db = -1, t is 0.75:
      // the crossing lies three quarters of the way from a to b.
      const f32 t = da / (da - db);
      out.push_back({a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t});
    }
  }
  return out;
}

// Sutherland-Hodgman against the rectangle [0, w] x [0, h].
std::vector<Point> ClipToMap(std::vector<Point> polygon, f32 w, f32 h) {
  // Each pass clips what the one before left. A polygon wholly outside one side comes out empty,
  // and the later passes keep it empty.
  polygon = ClipSide(polygon, [](const Point& p) { return p.x; });
  polygon = ClipSide(polygon, [w](const Point& p) { return w - p.x; });
  polygon = ClipSide(polygon, [](const Point& p) { return p.y; });
  return ClipSide(polygon, [h](const Point& p) { return h - p.y; });
}

// Blends one colour byte from the minimum at e = 0 to the maximum at e = 1 and drops the fraction.
// A minimum of 100 and a maximum of 200 give 125 at e = 0.25.
u8 Channel(const ovwMinimapModule::Settings& s, u32 channel, f32 e) {
  const f32 value = (1.f - e) * static_cast<f32>(s.minColour[channel]) + e * static_cast<f32>(s.maxColour[channel]);
  return static_cast<u8>(static_cast<i32>(value));
}

void SetVertexLayout(kgVertexDx& buffer) {
  IDirect3DDevice9* device = kgEngineDevice();
  if (!device) return;
  buffer.SetStreamSource(0);
  // A buffer without an FVF code is described by its vertex declaration instead.
  if (buffer.GetFVF())
    device->SetFVF(buffer.GetFVF());
  else
    device->SetVertexDeclaration(buffer.GetD3DDeclaration());
}

// A null texture empties the stage, which DrawMap relies on when it cleans up.
void SetStageTexture(u32 stage, const std::shared_ptr<kgTextureDx>& texture) {
  if (IDirect3DDevice9* device = kgEngineDevice()) device->SetTexture(stage, texture ? texture->GetTexture() : nullptr);
}

}  // namespace

// ---- settings -------------------------------------------------------------------------

void ovwMinimapModule::Settings::Read() {
  *this = Settings();
  // Without the global INI the defaults assigned just above stay in force.
  if (!wdGlobalIni) return;
  krINI& ini = *wdGlobalIni;
  refreshInterval = ini.GetInt(kSection, "UPDATE_TIME_IF_CHANGE", 5000);
  processing = ini.GetInt(kSection, "PROCESS_ACTIVATE", 1) != 0 ? 1 : 0;
  const auto byte = [&ini](const char* key, i32 fallback) {
    // Only the low byte is kept, so a setting of 256 turns into 0 and one of -1 into 255.
    return static_cast<u8>(ini.GetInt(kSection, key, fallback) & 0xFF);
  };
  // Stored blue, green, red, alpha.
  maxColour[0] = byte("COLOR_CAMERA_B_MAX", 255);
  maxColour[1] = byte("COLOR_CAMERA_G_MAX", 128);
  maxColour[2] = byte("COLOR_CAMERA_R_MAX", 128);
  maxColour[3] = byte("COLOR_CAMERA_ALPHA_MAX", 255);
  minColour[0] = byte("COLOR_CAMERA_B_MIN", 255);
  minColour[1] = byte("COLOR_CAMERA_G_MIN", 128);
  minColour[2] = byte("COLOR_CAMERA_R_MIN", 128);
  minColour[3] = byte("COLOR_CAMERA_ALPHA_MIN", 255);
  borderColour = ini.GetColor(kSection, "COLOR_CAMERA_BORDER");
}

// The age is folded into one period and scaled to a phase; the radius grows with the phase while
// the alpha falls with the square root of what remains. At 0.45 s the phase is 0.5, the radius
// 30000 and the alpha 180. The lower bound on the phase makes a new flash start at radius 6000,
// and keeps the radius above zero for the divisions in DrawFlashes.
ovwMinimapModule::FlashLook ovwMinimapModule::LookOfFlash(f32 age) {
  const f32 phase = std::max(std::fmod(age, kFlashPeriod) * kFlashPhaseScale, kFlashMinPhase);
  const f32 fade = std::max(1.f - phase, 0.f);
  return {phase * kFlashRadius, static_cast<u32>(std::sqrt(fade) * 255.f)};
}

// ---- life -------------------------------------------------------------------------------

ovwMinimapModule::ovwMinimapModule(wdControllerBase* controller) : wdModuleBase(controller), krProcessInstance(this) {
  // The settings are read once, here; m_vIgnite already needs the refresh interval.
  m_settings.Read();
}

// Does nothing after m_vKill, which has cleared the widget pointer. Without a kill first, the
// widget must still exist at this point.
ovwMinimapModule::~ovwMinimapModule() { Unhook(); }

void ovwMinimapModule::Unhook() {
  if (m_pWidget)
    if (koWidgetCallbacks* callbacks = m_pWidget->GetCallbacks())
      if (callbacks->userData == reinterpret_cast<std::intptr_t>(this)) {
        // The handlers are cleared only while the table still carries this module's address, so
        // handlers another owner has put there since are left alone.
        callbacks->OnProcessData = nullptr;
        callbacks->OnMouseDown = nullptr;
        callbacks->userData = 0;
      }
  // With the pointer null, a second call does nothing and Draw returns at once.
  m_pWidget = nullptr;
}

void ovwMinimapModule::m_vIgnite(const char* name) {
  wdModuleBase::m_vIgnite(name);
  const koWidgetManager* widgets = koWidgetManager::GetInstance();
  m_pWidget = widgets ? widgets->FindWidget(kWidgetName, nullptr) : nullptr;
  if (!m_pWidget) {
    // The warning is given only when there is a widget manager that could have held the widget.
    if (widgets) KR_LOG(krLOG_WARNING, "[ovwMinimapModule] the interface defines no \"%s\"", kWidgetName);
  } else if (koWidgetCallbacks* callbacks = m_pWidget->CreateCallbackTable()) {
    callbacks->OnMouseDown = &ovwMinimapModule::OnMouseDown;
    callbacks->OnProcessData = &ovwMinimapModule::OnDraw;
    // The static handlers find their module through this value: OnDraw gets it as an argument,
    // OnMouseDown reads it from the table.
    callbacks->userData = reinterpret_cast<std::intptr_t>(this);
  }
  // Needs the widget found above, since the diamond is taken from its rectangle. The world's size
  // plays no part here and stays 0 until RefreshWorldExtent has found a terrain.
  BuildLayer();
  // The first process checks the terrain's textures at once.
  m_refreshStamp = genModuleChrono::GetApplicationTime() - m_settings.refreshInterval;
  dispDev* cache = g_pEngine ? g_pEngine->GetStateCache() : nullptr;
  m_pMapEffect = std::make_unique<shdFXMinimap>(cache);
  m_pMapEffect->Load(kMapEffect);
  if (!m_pMapEffect->GetEffect())
    KR_LOG(krLOG_WARNING, "[ovwMinimapModule] %s cannot be read: the map is drawn plain", kMapEffect);
  m_pFlashEffect = std::make_unique<shdFXMinimapFlash>(cache);
  m_pFlashEffect->Create(kFlashEffect, kFlashTexture);
}

void ovwMinimapModule::m_vKill() {
  wdModuleBase::m_vKill();
  // Comes before the effects and buffers go, so the widget can no longer call a draw that would
  // use them.
  Unhook();
  m_pMapEffect.reset();
  m_pFlashEffect.reset();
  kgVertexCtrl* buffers = g_pEngine ? g_pEngine->GetVertexCtrl() : nullptr;
  for (std::shared_ptr<kgVertexDx>* buffer : {&m_layer, &m_flashBuffer}) {
    // The vertex control is told of each buffer while it exists; the module's own reference is
    // dropped either way.
    if (*buffer && buffers) buffers->Release(*buffer);
    buffer->reset();
  }
}

// Takes the world's size and the widget's rectangle afresh and forgets the flashes, whose
// positions belong to the world before the reset.
void ovwMinimapModule::m_vReset() {
  RefreshWorldExtent();
  BuildLayer();
  m_flashes.clear();
}

// The terrain keeps no stamp of its own: the first process after a reset
// checks the textures at once.
void ovwMinimapModule::RefreshWorldExtent() {
  const tcTerrainController* terrain = Terrain();
  // Without a terrain the former size stays. Otherwise the extent is the number of cells times the
  // size of a cell.
  if (terrain) {
    const tcTerrainSize& size = terrain->GetSize();
    m_worldWidth = static_cast<f32>(size.Width) * size.CellSize;
    m_worldHeight = static_cast<f32>(size.Height) * size.CellSize;
  }
  // Dates the last check back by one whole interval. At time 12000 with an interval of 5000 the
  // stamp is 7000, so the test in m_vProcess passes at once.
  m_refreshStamp = genModuleChrono::GetApplicationTime() - m_settings.refreshInterval;
}

void ovwMinimapModule::m_vProcess() {
  const i32 screen = genModuleChrono::GetScreenState();
  // Runs only on the play and editor screens and only while the widget is visible; the stamp
  // stands still meanwhile, so an overdue check happens as soon as the minimap shows again.
  if (!m_settings.processing || (screen != kScreenPlay && screen != kScreenEditor) || !m_pWidget ||
      !m_pWidget->IsVisible())
    return;
  const i64 now = genModuleChrono::GetApplicationTime();
  if (now < m_refreshStamp + m_settings.refreshInterval) return;
  if (tcTerrainShaderModule* shader = TerrainShader()) {
    // Both refreshes run before their answers are combined. Calling them inside the || would skip
    // the second whenever the first reported a change.
    const bool base = shader->RefreshSoilMinimap();
    const bool layer = shader->RefreshEntityMinimap();
    if (base || layer) RefreshWorldExtent();
  }
  // Must follow RefreshWorldExtent, which dates the stamp back; in the other order each change
  // would bring another check on the very next process.
  m_refreshStamp = now;
}

// ---- geometry ---------------------------------------------------------------------------

u32 ovwMinimapModule::SF_RebuildVBLayer(f32 z, kmPnt3<float> points[kLayerVertices], kgVBDeclaration& declaration) {
  const koRect r = m_pWidget ? m_pWidget->GetRect() : koRect{};
  const f32 cx = r.x + r.w * 0.5f, cy = r.y + r.h * 0.5f;
  // Left, top, bottom, right is the order a triangle strip needs: the two triangles share the edge
  // from top to bottom.
  points[0] = {r.x, cy, z};
  points[1] = {cx, r.y, z};
  points[2] = {cx, r.y + r.h, z};
  points[3] = {r.x + r.w, cy, z};
  // The bottom corner is the world's origin, the world's x runs to the right corner and its y to
  // the left one. A widget at (0, 0) of 200 by 100 gives the origin (100, 100) and the axes (100,
  // -50) and (-100, -50).
  m_origin = {points[2].x, points[2].y};
  m_axisX = {points[3].x - points[2].x, points[3].y - points[2].y};
  m_axisY = {points[0].x - points[2].x, points[0].y - points[2].y};
  // The elements go in the order of LayerVertex's fields. They are added to what the declaration
  // holds, so BuildLayer clears it first.
  declaration.Add(D3DDECLTYPE_FLOAT4, D3DDECLUSAGE_POSITIONT);
  for (u32 set = 0; set < 3; ++set) declaration.AddUsageIndex(D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, set);
  return kLayerVertices;
}

Point ovwMinimapModule::WorldToMinimap(f32 x, f32 y) const {
  // A world size of 0 gives the fraction 0 instead of a division by zero. On the 200 by 100 widget
  // a point at half the width and a quarter of the height lands on (125, 62.5).
  const f32 u = m_worldWidth != 0.f ? x / m_worldWidth : 0.f;
  const f32 v = m_worldHeight != 0.f ? y / m_worldHeight : 0.f;
  return {m_origin.x + u * m_axisX.x + v * m_axisY.x, m_origin.y + u * m_axisX.y + v * m_axisY.y};
}

// d = u X + v Y solved for u and v: the axes are at right angles only on a
// square widget, so the projections alone would be exact only there.
kmPnt3<float> ovwMinimapModule::MinimapToWorld(const Point& screen) const {
  const Point d = Sub(screen, m_origin);
  const f32 det = m_axisX.x * m_axisY.y - m_axisX.y * m_axisY.x;
  // The determinant is zero when the axes span no area, as with an empty rectangle or before the
  // diamond was ever built.
  if (det == 0.f) return {};
  const f32 u = (d.x * m_axisY.y - d.y * m_axisY.x) / det;
  const f32 v = (m_axisX.x * d.y - m_axisX.y * d.x) / det;
  return {u * m_worldWidth, v * m_worldHeight, 0.f};
}

void ovwMinimapModule::BuildLayer() {
  kgVertexCtrl* buffers = g_pEngine ? g_pEngine->GetVertexCtrl() : nullptr;
  if (m_layer && buffers) buffers->Release(m_layer);
  m_layer.reset();
  m_layerDeclaration.Clear();
  kmPnt3<float> points[kLayerVertices];
  // Called before the early return because it also sets the origin and axes, which the conversions
  // need even when no vertex buffer can be made.
  const u32 count =
      SF_RebuildVBLayer(m_pWidget ? m_pWidget->GetZ() * kLayerDepthFactor : 0.f, points, m_layerDeclaration);
  if (!buffers || !m_pWidget) return;
  m_layer = buffers->Create(count, D3DUSAGE_WRITEONLY, m_layerDeclaration, D3DPT_TRIANGLESTRIP);
  auto* out = m_layer ? static_cast<LayerVertex*>(m_layer->GetData()) : nullptr;
  // A buffer with another stride is left unfilled, as writing LayerVertex records into it would
  // misplace the fields.
  if (out && m_layer->GetStride() == sizeof(LayerVertex)) {
    for (u32 i = 0; i < count; ++i) {
      out[i] = {points[i].x, points[i].y, points[i].z, 1.f, {}};
      // The three sets are equal, and each corner's pair is its fraction of the world's width and
      // height: bottom (0, 0), right (1, 0), left (0, 1), top (1, 1).
      for (auto& uv : out[i].uv) std::memcpy(uv, kLayerUv[i], sizeof(uv));
    }
  }
  if (m_layer) m_layer->Unlock();
}

// ---- flashes ----------------------------------------------------------------------------

void ovwMinimapModule::AddFlash(const kmPnt3<float>& position, i32 id) {
  // A flash already known by its id is only marked alive: it keeps its first position and its age,
  // so the pulse runs on without a jump.
  for (MinimapFlash& flash : m_flashes) {
    if (flash.id != id) continue;
    flash.alive = 1;
    return;
  }
  // The buffer draws no more: a further flash waits for a free place.
  if (m_flashes.size() >= kMaxFlashes) return;
  MinimapFlash flash;
  flash.position = position;
  flash.id = id;
  flash.alive = 1;
  m_flashes.push_back(flash);
}

void ovwMinimapModule::DrawFlashes(f32 dt) {
  // Drops each flash that no AddFlash call has renewed since the last draw; the marks are cleared
  // again further down. Whoever shows a flash must therefore add it before every draw.
  m_flashes.erase(std::remove_if(m_flashes.begin(), m_flashes.end(), [](const MinimapFlash& f) { return !f.alive; }),
                  m_flashes.end());
  std::vector<FlashVertex> vertices;
  const f32 z = m_pWidget->GetZ() * kFlashDepthFactor;
  const f32 w = m_worldWidth, h = m_worldHeight;
  for (MinimapFlash& flash : m_flashes) {
    const FlashLook look = LookOfFlash(flash.age);
    const f32 r = look.radius, x = flash.position.x, y = flash.position.y;
    // The square around the flash is cut at the map's edges and the texture coordinates are cut in
    // proportion, so the picture is cropped and not squeezed. With x = 20000 and r = 60000, x0 is
    // 0 and u0 is 0.5 - 20000 / 120000, about 0.33.
    const f32 x0 = std::max(x - r, 0.f), x1 = std::min(x + r, w);
    const f32 y0 = std::max(y - r, 0.f), y1 = std::min(y + r, h);
    const f32 u0 = 0.5f - (x - x0) / (2.f * r), u1 = 0.5f + (x1 - x) / (2.f * r);
    // v runs against the world's y: an uncut square has v = 1 at its low edge and 0 at its high
    // one.
    const f32 v0 = 0.5f + (y - y0) / (2.f * r), v1 = 0.5f - (y1 - y) / (2.f * r);
    const u32 colour = look.alpha << 24 | kFlashRgb;
    const auto corner = [&](f32 wx, f32 wy, f32 u, f32 v) {
      const Point p = WorldToMinimap(wx, wy);
      return FlashVertex{p.x, p.y, z, 1.f, colour, u, v};
    };
    const FlashVertex a = corner(x0, y0, u0, v0), b = corner(x1, y0, u1, v0);
    const FlashVertex c = corner(x1, y1, u1, v1), d = corner(x0, y1, u0, v1);
    for (const FlashVertex& vertex : {a, b, c, a, c, d}) vertices.push_back(vertex);
    // The age grows after the look was taken, so a new flash is first drawn at age 0.
    flash.age += dt;
  }
  for (MinimapFlash& flash : m_flashes) flash.alive = 0;
  m_flashVertexCount = static_cast<i32>(vertices.size());
  m_lastFlashVertices = static_cast<u32>(vertices.size());
  if (vertices.empty()) return;
  kgVertexCtrl* buffers = g_pEngine ? g_pEngine->GetVertexCtrl() : nullptr;
  // The buffer is made when the first flash needs it and kept until m_vKill.
  if (!m_flashBuffer && buffers) {
    m_flashDeclaration.Clear();
    m_flashDeclaration.Add(D3DDECLTYPE_FLOAT4, D3DDECLUSAGE_POSITIONT);
    m_flashDeclaration.Add(D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR);
    m_flashDeclaration.AddUsageIndex(D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, 0);
    m_flashBuffer = buffers->Create(kFlashBufferVertices, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, m_flashDeclaration,
                                    D3DPT_TRIANGLELIST);
    if (m_flashBuffer) m_flashBuffer->Unlock();
  }
  if (!m_flashBuffer || m_flashBuffer->GetStride() != sizeof(FlashVertex)) return;
  // The vertices fit, as AddFlash admits at most 16 flashes and these fill 96 of the buffer's 100
  // places.
  void* data = m_flashBuffer->Lock(0, static_cast<u32>(vertices.size()), 0);
  if (!data) return;
  std::memcpy(data, vertices.data(), vertices.size() * sizeof(FlashVertex));
  m_flashBuffer->Unlock();
  // An effect that offers no pass draws nothing, and End is then left out as well.
  const u32 passes = m_pFlashEffect ? m_pFlashEffect->Begin(nullptr) : 0;
  for (u32 i = 0; i < passes; ++i) {
    m_pFlashEffect->ActivatePass(i);
    SetVertexLayout(*m_flashBuffer);
    m_flashBuffer->Draw(0, static_cast<u32>(vertices.size()) / 3);
  }
  if (passes) m_pFlashEffect->End();
  m_flashVertexCount = 0;
}

// ---- the camera footprint ------------------------------------------------------------

void ovwMinimapModule::ComputeFootprint(std::vector<Point>& world, std::vector<u32>& colours) const {
  world.clear();
  colours.clear();
  const genCameraNode* node = MainCamera();
  const tcTerrainController* terrain = Terrain();
  // Both lists are already empty here, which DrawFootprint takes as nothing to draw.
  if (!node || !terrain) return;
  const kgCamera& camera = node->GetEngineCamera();
  const kmPnt3<float> f = Normalised(camera.m_target - camera.m_position);
  // Builds the view's right and up vectors from the forward one, so a camera whose up vector is
  // not square to its view still gives a right-angled frame.
  const kmPnt3<float> r = Normalised(kmCross(camera.m_up, f));
  const kmPnt3<float> u = kmCross(f, r);
  const f32 s = std::tan(camera.m_fov * 0.5f), a = camera.m_aspect;
  // The view's corners in the order far right, far left, near left, near right for a camera
  // looking down at the ground. The depth direction below relies on this order.
  const kmPnt3<float> rays[4] = {f + u * s + r * (a * s), f + u * s - r * (a * s), f - u * s - r * (a * s),
                                 f - u * s + r * (a * s)};
  const f32 z0 = kFootprintSteps * terrain->GetSize().HeightScale;
  kmPnt3<float> eye = camera.m_position;
  // Lifts the eye when the camera is too low, so that z0 - eye.z stays negative and the rays below
  // meet the plane in front of the camera.
  eye.z = std::max(eye.z, z0 + kFootprintEyeClearance);
  std::vector<Point> corners;
  for (kmPnt3<float> ray : rays) {
    ray.z = std::min(ray.z, kRayMaxZ);
    // The distance along the ray to the plane z0. An eye 800 above it and a ray capped at -0.01
    // give t = 80000, far out but finite.
    const f32 t = (z0 - eye.z) / ray.z;
    corners.push_back({eye.x + t * ray.x, eye.y + t * ray.y});
  }
  world = ClipToMap(corners, m_worldWidth, m_worldHeight);
  // The depth direction: the mean of the footprint's two sides.
  const Point depth = {((corners[0].x - corners[3].x) + (corners[1].x - corners[2].x)) * 0.5f,
                       ((corners[0].y - corners[3].y) + (corners[1].y - corners[2].y)) * 0.5f};
  const f32 length2 = Dot(depth, depth);
  for (const Point& p : world) {
    // How far the point lies along the depth direction: 0 at the near left corner, 1 where the far
    // side lies on average. It is measured from the unclipped corners, so clipping at the map's
    // edge does not shift the colours. A footprint without depth gets the minimum colour
    // throughout.
    const f32 e = length2 > 0.f ? Dot(Sub(p, corners[2]), depth) / length2 : 0.f;
    const u32 b = Channel(m_settings, 0, e), g = Channel(m_settings, 1, e);
    const u32 red = Channel(m_settings, 2, e), alpha = Channel(m_settings, 3, e);
    colours.push_back(alpha << 24 | red << 16 | g << 8 | b);
  }
}

void ovwMinimapModule::DrawFootprint() {
  kgDraw2D* draw = g_pEngine ? g_pEngine->GetDraw2D() : nullptr;
  if (!draw) return;
  std::vector<Point> points;
  std::vector<u32> colours;
  ComputeFootprint(points, colours);
  // Fewer than three points enclose no area, as when the view misses the map altogether.
  if (points.size() < 3) return;
  // The points were clipped in world units, where the map is an upright rectangle; after this they
  // lie within the diamond.
  for (Point& p : points) p = WorldToMinimap(p.x, p.y);
  const f32 z = m_pWidget->GetZ() * kFootprintDepthFactor;
  draw->DrawPolygonColours(points, z, colours);
  // Repeats the first point to close the border line. It follows the filled polygon, which needs
  // exactly one colour for each point.
  points.push_back(points.front());
  draw->DrawLineStrip(points, z, m_settings.borderColour);
}

// ---- drawing ------------------------------------------------------------------------------

void ovwMinimapModule::OnDraw(koWidget*, std::intptr_t module) {
  if (module) reinterpret_cast<ovwMinimapModule*>(module)->Draw();
}

void ovwMinimapModule::Draw() {
  const tcTerrainShaderModule* shader = TerrainShader();
  // DrawFlashes and DrawFootprint use the widget without testing it and depend on this check. When
  // it fails, the flashes neither age nor expire.
  if (!m_pWidget || !g_pEngine || !shader || !shader->GetSoilMinimap() || !shader->GetEntityMinimap()) return;
  g_pEngine->SetWorldMatrix(kmMatrix4(), true);
  DrawMap();
  const genModuleChrono* clock = genGeneralController::GetModuleChrono();
  // Frame time goes from milliseconds to seconds. Without a clock the flashes are drawn but do not
  // age.
  DrawFlashes(clock ? static_cast<f32>(clock->GetFrameTime()) * 0.001f : 0.f);
  DrawFootprint();
}

// With pixel shaders one pass blends the three textures; without, the
// first pass lays the extra texture over the base and the next ones the
// layer. A map effect that could not be read draws with the passes' own
// states.
void ovwMinimapModule::DrawMap() {
  const tcTerrainShaderModule* shader = TerrainShader();
  if (!m_layer || !m_pMapEffect || !shader) return;
  const std::shared_ptr<kgTextureDx>& base = shader->GetSoilMinimap();
  const std::shared_ptr<kgTextureDx>& layer = shader->GetEntityMinimap();
  // Without a visible overlay the base texture takes its place, so the stage is never left without
  // a picture.
  const std::shared_ptr<kgTextureDx>& extra =
      shader->IsOverlayVisible() && shader->GetOverlayTexture() ? shader->GetOverlayTexture() : base;
  const bool multipass = !kgHasPixelShaders();
  u32 passes = m_pMapEffect->Begin(nullptr);
  // Begin answers 0 when the effect cannot run; the passes are then counted and applied one by
  // one, and End must not be called.
  const bool withEffect = passes != 0;
  if (!withEffect) passes = m_pMapEffect->GetPassCount();
  for (u32 i = 0; i < passes; ++i) {
    if (withEffect)
      m_pMapEffect->ActivatePass(i);
    else if (const std::shared_ptr<shdPass>& pass = m_pMapEffect->GetPass(i))
      pass->ApplyStates();
    if (!multipass) {
      SetStageTexture(0, base);
      SetStageTexture(1, extra);
      SetStageTexture(2, layer);
    } else if (i == 0) {
      SetStageTexture(0, base);
      SetStageTexture(1, extra);
    } else {
      SetStageTexture(0, layer);
      SetStageTexture(1, nullptr);
    }
    SetVertexLayout(*m_layer);
    m_layer->Draw(0, 2);
  }
  if (withEffect) m_pMapEffect->End();
  // Empties the stages and the pixel shader so that later drawing does not inherit the map's
  // textures.
  for (u32 stage = 0; stage < 3; ++stage) SetStageTexture(stage, nullptr);
  if (IDirect3DDevice9* device = kgEngineDevice()) device->SetPixelShader(nullptr);
}

// ---- the press ------------------------------------------------------------------------------

bool ovwMinimapModule::OnMouseDown(koWidget* widget, i32, const koMouseState* mouse) {
  koWidgetCallbacks* callbacks = widget ? widget->GetCallbacks() : nullptr;
  auto* module = callbacks ? reinterpret_cast<ovwMinimapModule*>(callbacks->userData) : nullptr;
  if (module && mouse) module->MoveCameraTo({static_cast<f32>(mouse->x), static_cast<f32>(mouse->y)});
  // The answer is true even when no module was reached or the point lies off the map.
  return true;
}

bool ovwMinimapModule::MoveCameraTo(const Point& screen) {
  kmPnt3<float> point = MinimapToWorld(screen);
  // The rectangle's corners lie outside the diamond and fail here: on the 200 by 100 widget the
  // screen point (0, 0) gives the fractions 0.5 and 1.5.
  if (point.x < 0.f || point.x > m_worldWidth || point.y < 0.f || point.y > m_worldHeight) return false;
  genCameraNode* camera = MainCamera();
  if (!camera) return false;
  // Without a terrain the height stays at the 0 MinimapToWorld gave it.
  if (const tcTerrainController* terrain = Terrain()) point.z = terrain->GetHeight(point.x, point.y);
  const kgCamera& current = camera->GetEngineCamera();
  // Taken before the camera is moved, because both moves below need the old view vector.
  const kmPnt3<float> d = current.m_target - current.m_position;
  // The pressed point comes to lie a tenth of the way along the view, which keeps its direction
  // and length. With a view 1000 long the camera stands 100 before the point and looks at a target
  // 900 beyond it.
  camera->SetPosition(point - d * 0.1f, 1);
  camera->SetTarget(point + d * 0.9f, 1);
  if (genCameraModule* cameras = genGeneralController::GetCameraModule()) cameras->RecomputeAltitudeFactor();
  return true;
}
