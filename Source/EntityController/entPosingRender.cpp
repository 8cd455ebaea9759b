/*
 * Draws the placement preview and its texts. entPosing::Render ages the fades and prices, draws
 * the ford outlines, then the selected building's influence and the territory label when no
 * placement is shown, and last the preview and the texts. BuildPreview turns the placement's state
 * into triangles and ribbons in scratch lists owned by m_render; DrawPreview passes them to the
 * effect batches, or to draws in plain colours when an effect or texture is lacking. The steps
 * share these lists, so they are emptied before they are filled. Ground shapes are cut against the
 * height grid so that they follow the terrain.
 */
#include "EntityController/entPosingRender.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "Core/krLogChannelManager.h"
#include "D3D9/plD3D9.h"
#include "EntityController/TroopsPackageManager.h"
#include "EntityController/entBase.h"
#include "EntityController/entGameplayHooks.h"
#include "EntityController/entManager.h"
#include "EntityController/entPosing.h"
#include "EntityController/entPosingServices.h"
#include "EntityController/entPrototypeData.h"
#include "EntityController/entWaterFord.h"
#include "EntityController/shdFXPosing.h"
#include "FrameworkBase/cVirtualTable.h"
#include "FrameworkBase/fwkFrameWnd.h"
#include "GeneralController/genGeneralController.h"
#include "GeneralController/genModuleChrono.h"
#include "GeneralController/genModuleEvent.h"
#include "Graph3D/LowLevel/kgDraw2D.h"
#include "Graph3D/LowLevel/kgEngineDevice.h"
#include "Graph3D/LowLevel/kgEngineDx.h"
#include "Graph3D/LowLevel/kgFontDx.h"
#include "Graph3D/LowLevel/kgImmediateDraw.h"
#include "Graph3D/LowLevel/kgTextureCtrl.h"
#include "Graph3D/LowLevel/kgTextureDx.h"
#include "Graph3D/LowLevel/kgVertexCtrl.h"
#include "Graph3D/LowLevel/kgVertexDx.h"
#include "Math/kmMatrix4.h"
#include "Math/kmPolygonFunc.h"
#include "Plateform/PlateformUtil.h"
#include "PrototypeController/proGeneralArmy.h"
#include "PrototypeController/proGeneralManager.h"
#include "PrototypeController/proUnitPrototype.h"
#include "SceneGraph/sgGraphic.h"
#include "SectorController/secCarpetEffects.h"
#include "SectorController/secCarpetLayer.h"
#include "SectorController/secCarpetModule.h"
#include "SectorController/secCarpetPolygon.h"
#include "SimulationController/simCity.h"
#include "SimulationController/simMapManagerModule.h"
#include "SimulationController/simModuleRoadGraph.h"
#include "SimulationController/simSurfaceModule.h"
#include "SimulationController/simTerritory.h"
#include "SimulationController/simTerritoryModule.h"

namespace {

// A full turn in radians. Colour multiplies it by a phase that runs from 0 to 1, so the brightness
// goes through one whole cosine wave per run, and AppendInfluenceCircle spreads a circle's points
// over it.
constexpr f32 kPulseTurn = 6.2831853f;
// The decal floats this far above the ground.
constexpr f32 kDecalLift = 10.f;
// The effect files, the ribbons' texture, the preview texture's repeat.
constexpr const char* kDecalEffect = "Posing.fx";
constexpr const char* kInfluenceEffect = "PosingInfluence.fx";
constexpr const char* kInfluenceTexture = "road_influence.tga";
constexpr u32 kPreviewRepeat = 8;
// The batches' buffers: dynamic and write-only; decal points (position, one
// 2-float texture set) and ribbon points (position, colour, one 2-float
// texture set).
constexpr u32 kBatchUsage = D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY;
constexpr u32 kDecalFormat = 0x10101u, kRibbonFormat = 0x10121u;
constexpr u32 kRibbonStride = 24;
// The ground layers: the roads' when no road prototype is placed, the
// footprints'; a field's ground repeats 4 x 8.
constexpr u32 kRoadCarpet = 4, kFootprintCarpet = 8;
constexpr u32 kSurfaceRepeatWidth = 4, kSurfaceRepeatHeight = 8;
// A road strip's texture: its caps take a fifth at each end, the band
// between repeats every 3000 units.
constexpr f32 kRoadCap = 0.2f, kRoadBandLength = 3000.f;
// Ribbons float this far above the ground.
constexpr f32 kRibbonLift = 30.f;
// The most pieces one ribbon line is cut into.
constexpr f32 kMaxRibbonPieces = 4096.f;
// The error message fades in over this many seconds.
constexpr f32 kErrorFadeTime = 0.3f;
// The territory label fades in over this many seconds.
constexpr f32 kTerritoryFadeTime = 0.7f;
// The fords' outlines in the landscape editor: a little over the ground.
constexpr i32 kLandscapeEditorScreen = 15, kPlayScreen = 18;
constexpr f32 kFordOutlineLift = 10.f;
constexpr u32 kFordOutlineColour = 0xFF00FF00u;
// The label of the player's own territory.
constexpr const char* kYourTerritory = "POSING_YOURTERRITORY";
// Ribbons: lines are cut into pieces of this length; the half-widths of a
// field's outline and of the other lines; their colours.
constexpr f32 kRibbonPiece = 300.f;
constexpr f32 kFieldRibbonHalfWidth = 24.f, kLineRibbonHalfWidth = 35.f;
// Colours are ARGB, with alpha in the top byte. The closing edge has the blue of the open edge at
// alpha 0x64 (100) instead of 0xE6 (230), so it shows fainter.
constexpr u32 kRibbonValid = 0xFF00FF00u, kRibbonOpenValid = 0xE63296FFu, kRibbonClosing = 0x643296FFu;
constexpr u32 kRibbonRefused = 0xE6FF0000u, kRibbonRefusedOpaque = 0xFFFF0000u;
// Texts: the prices and the message, their colours, where they stand.
constexpr u32 kValidPrice = 0xC838C200u, kSecondPrice = 0xC80F84E3u, kThirdPrice = 0xC8E9A00Au;
constexpr u32 kInvalidText = 0xC8EA3509u, kErrorText = 0xE6D2D2D2u;
constexpr f32 kTextRise = 1000.f, kTextDepth = 0.1f, kErrorBelow = 25.f;
// Shadows a pixel behind their texts; the field's workers above the anchor.
constexpr u32 kShadowColour = 0xC80F0F0Fu, kWorkerText = 0xE63296FFu;
constexpr f32 kShadowDepth = 0.11f, kWorkersAbove = 25.f;
// A box reaches this many pixels past its text.
constexpr f32 kBoxMargin = 2.f;
constexpr const char* kFieldWorkers = "POSING_FIELDWORKER";
// Influence circles (a full turn of kPulseTurn): ribbons of pieces of about
// 350 units round the building, their points kept on the map.
constexpr f32 kCirclePiece = 350.f, kInfluenceHalfWidth = 150.f;
// The outline of a brigand camp's land: narrower, in shorter pieces.
constexpr f32 kCampHalfWidth = 100.f, kCampPiece = 150.f;
// The ground circles of a troop order (round its flag, with the number of
// soldiers) and of a resource (its reach).
constexpr f32 kOrderCircleRadius = 500.f, kOrderCircleRise = 5.f;
constexpr f32 kOrderCountAbove = 40.f, kOrderCountDepth = 0.4f;
constexpr f32 kResourceCircleRise = 20.f;
constexpr u32 kCircleValid = 0xFF00FF00u, kCircleRefused = 0xFFFF0000u, kCountColour = 0xFFFFFFFFu;
// Spheres at the influence points and at a field's first point.
constexpr f32 kInfluencePointRadius = 100.f, kFieldStartRadius = 125.f;
constexpr u32 kInfluencePointColour = 0xFF0000FFu, kFieldStartColour = 0xFF00FF00u;

// The colours of the placement states: refused, valid with a bad worker
// count, valid road removal, valid.
constexpr entPosingColour kInvalid{1.f, 0.2f, 0.2f, 0.7f, 0.8f};
constexpr entPosingColour kWorkersBad{1.f, 0.5f, 0.25f, 0.7f, 0.8f};
constexpr entPosingColour kRemoval{0.06f, 0.51f, 0.89f, 0.7f, 0.8f};
constexpr entPosingColour kValid{0.2f, 0.8f, 0.f, 0.7f, 1.f};

// Half the width of a text in the font the placement texts are drawn in,
// to centre it.
f32 HalfTextWidth(const char* text, plfPlacementFont which = plfFONT_TEXT) {
  const kgFontDx* font = GetPlacementFont(which);
  i32 width = 0, height = 0;
  // No font or a failed measurement gives 0, and the text then starts at its point instead of
  // being centred on it.
  if (!font || font->GetTextExtentA(text, &width, &height, -1) < 0) return 0.f;
  return 0.5f * static_cast<f32>(width);
}

// The box under a text on the screen: 2 pixels past it on every side, in
// the shadow colour at half its alpha.
void DrawTextBox(f32 left, f32 top, f32 width, f32 height) {
  kgEngineDx* engine = fwkFrameWnd::GetEngine();
  kgDraw2D* draw = engine ? engine->GetDraw2D() : nullptr;
  if (!draw) return;
  // The alpha is halved apart from the colour bytes: 0xC8 (200) becomes 0x64 (100), which makes
  // the box 0x640F0F0F.
  const u32 box = ((kShadowColour >> 24) / 2) << 24 | (kShadowColour & 0xFFFFFFu);
  draw->DrawRectEx({left - kBoxMargin, top - kBoxMargin, width + 2.f * kBoxMargin, height + 2.f * kBoxMargin},
                   kShadowDepth, nullptr, &box);
}

// The same under a text drawn at a world point moved by the offset.
void DrawTextBoxAt(const kmPnt3<float>& point, const kmPnt2<float>& offset, const char* text) {
  kgEngineDx* engine = fwkFrameWnd::GetEngine();
  const kgFontDx* font = GetPlacementFont(plfFONT_TEXT);
  if (!engine || !font) return;
  const f32 at[4] = {point.x, point.y, point.z, 1.f};
  plfProjectedPoint p;
  ProjectWorldToScreen(p, engine->GetProjectionMatrix(), engine->GetViewMatrix(), at);
  i32 width = 0, height = 0;
  // A point with w at or below zero lies behind the eye and would project to a misleading place,
  // so no box is drawn. The negated test also turns away NaN.
  if (!(p.w > 0.f) || font->GetTextExtentA(text, &width, &height, -1) < 0) return;
  DrawTextBox(p.x + offset.x, p.y + offset.y, static_cast<f32>(width), static_cast<f32>(height));
}

// A text with its shadow one pixel right and down in the shadow colour at
// half the text's alpha, just behind it.
void DrawShadowedText(const kmPnt3<float>& at, const kmPnt2<float>& offset, const krString& text, u32 colour,
                      plfPlacementFont font = plfFONT_TEXT) {
  const u32 alpha = (colour >> 24) / 2;
  // The shadow is drawn first and at depth 0.11, the text at 0.1. A text of alpha 0xC8 (200) gets
  // a shadow of alpha 100.
  DrawWorldPlacementText(at, kmPnt2<float>(offset.x + 1.f, offset.y + 1.f), kShadowDepth, text,
                         alpha << 24 | (kShadowColour & 0xFFFFFFu), font);
  DrawWorldPlacementText(at, offset, kTextDepth, text, colour, font);
}

// A fade grows by the frame's seconds up to its time while its text is
// shown and restarts once it is not; the alpha factor.
f32 AdvanceFade(f32& fade, f32 seconds, bool shown, f32 time) {
  if (!shown) return fade = 0.f;
  // A NaN, infinite or negative frame time leaves the fade as it is. The cap keeps the returned
  // factor at or below 1: with a time of 0.3, frames of 0.1 seconds give about 0.33, 0.67 and 1.
  if (std::isfinite(seconds) && seconds > 0.f) fade = std::min(fade + seconds, time);
  return fade / time;
}

u32 Byte(f32 v) {
  // Written as a negated test so that NaN becomes 0 instead of reaching the cast, where it would
  // be undefined. Below 1 the added 0.5 rounds to the nearest value: 0.5 gives 127.5 + 0.5 = 128.
  if (!(v > 0.f)) return 0;
  if (v >= 1.f) return 255;
  return static_cast<u32>(v * 255.f + 0.5f);
}

typedef std::vector<kmPnt3<float>> Points;

// Keeps the part of the convex polygon on the inner side of the edge a-b
// (the side of the inside point).
void ClipByEdge(const Points& in, const kmPnt2<float>& a, const kmPnt2<float>& b, f32 inside, Points& out) {
  // One step of Sutherland-Hodgman clipping. out is emptied before in is read, so the two must be
  // different lists; AppendConvexDecal keeps a second list and swaps.
  out.clear();
  // The cross product of the edge with the way from a to the point has opposite signs on the two
  // sides. Multiplying by inside, 1 or -1, makes the kept side positive for either winding.
  const auto side = [&](const kmPnt3<float>& p) {
    return ((b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x)) * inside;
  };
  for (size_t k = 0; k < in.size(); ++k) {
    const kmPnt3<float>& p = in[k];
    const kmPnt3<float>& q = in[(k + 1) % in.size()];
    const f32 sp = side(p), sq = side(q);
    if (sp >= 0.f) out.push_back(p);
    if ((sp >= 0.f) != (sq >= 0.f)) {
      // One of sp and sq is at least zero and the other is below it, so the divisor cannot be
      // zero. With sp = 3 and sq = -1, t is 0.75. The height is interpolated with x and y, so the
      // new point stays on the line from p to q.
      const f32 t = sp / (sp - sq);
      out.emplace_back(p.x + t * (q.x - p.x), p.y + t * (q.y - p.y), p.z + t * (q.z - p.z));
    }
  }
}

struct RenderState {
  D3DRENDERSTATETYPE type;
  DWORD value;
};
struct StageState {
  DWORD stage;
  D3DTEXTURESTAGESTATETYPE type;
  DWORD value;
};

// The states of a transparent overlay drawn on the ground without a shader
// (depth test without depth writes, alpha blending, both faces, no lights),
// the draw's own states, its world matrix and vertex format, and no texture
// on stage 0: set while this lives, and every one given back afterwards, so
// that the engine's own record of the device's states stays true.
class OverlayStates {
 public:
  OverlayStates(IDirect3DDevice9* device, std::initializer_list<RenderState> render,
                std::initializer_list<StageState> stages, const D3DMATRIX& world, DWORD fvf)
      : m_device(device) {
    static constexpr RenderState kOverlay[] = {{D3DRS_ZENABLE, TRUE},
                                               {D3DRS_ZWRITEENABLE, FALSE},
                                               {D3DRS_ALPHABLENDENABLE, TRUE},
                                               {D3DRS_SRCBLEND, D3DBLEND_SRCALPHA},
                                               {D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA},
                                               {D3DRS_CULLMODE, D3DCULL_NONE},
                                               {D3DRS_LIGHTING, FALSE}};
    // Each state is saved just before it is set. A state type may appear only once across kOverlay
    // and render, because the destructor restores in the same order and the value saved last would
    // be the one that stays.
    for (const RenderState& state : kOverlay) SetRender(state);
    for (const RenderState& state : render) SetRender(state);
    for (const StageState& state : stages) {
      DWORD old = 0;
      device->GetTextureStageState(state.stage, state.type, &old);
      m_stages.push_back(StageState{state.stage, state.type, old});
      device->SetTextureStageState(state.stage, state.type, state.value);
    }
    device->GetFVF(&m_fvf);
    device->GetTransform(D3DTS_WORLD, &m_world);
    // GetTexture adds a reference to the texture it returns, and m_texture holds it while this
    // object lives. It has to be read before SetTexture clears the stage.
    device->GetTexture(0, &m_texture);
    device->SetTransform(D3DTS_WORLD, &world);
    device->SetFVF(fvf);
    device->SetTexture(0, nullptr);
  }
  ~OverlayStates() {
    for (const RenderState& state : m_render) m_device->SetRenderState(state.type, state.value);
    for (const StageState& state : m_stages) m_device->SetTextureStageState(state.stage, state.type, state.value);
    m_device->SetFVF(m_fvf);
    m_device->SetTransform(D3DTS_WORLD, &m_world);
    m_device->SetTexture(0, m_texture);
    // Gives back the reference taken by GetTexture, after SetTexture has made the device hold its
    // own. Stage 0 may have had no texture, so null is possible.
    if (m_texture) m_texture->Release();
  }
  // A copy would restore the states twice and release the saved texture twice.
  OverlayStates(const OverlayStates&) = delete;
  OverlayStates& operator=(const OverlayStates&) = delete;

 private:
  void SetRender(const RenderState& state) {
    DWORD old = 0;
    m_device->GetRenderState(state.type, &old);
    m_render.push_back(RenderState{state.type, old});
    m_device->SetRenderState(state.type, state.value);
  }

  IDirect3DDevice9* m_device;
  std::vector<RenderState> m_render;
  std::vector<StageState> m_stages;
  DWORD m_fvf = 0;
  D3DMATRIX m_world{};
  IDirect3DBaseTexture9* m_texture = nullptr;
};

// The identity world matrix, raised by lift.
D3DMATRIX Lifted(f32 lift) {
  D3DMATRIX m{};
  m._11 = m._22 = m._33 = m._44 = 1.f;
  // Direct3D multiplies row vectors, so the fourth row holds the translation and _43 is the move
  // along z, the height.
  m._43 = lift;
  return m;
}

// The engine's world matrix for geometry given in world coordinates.
void IdentityWorld() {
  // g_pEngine is used without a test here; DrawDecalBatch and DrawRibbonsWithEffect check it
  // before they call.
  kmMatrix4 identity;
  identity.SetIdentity();
  g_pEngine->SetWorldMatrix(identity, true);
}

}  // namespace

entPosingRender::entPosingRender() = default;

entPosingRender::~entPosingRender() { Release(); }

void entPosingRender::Load(const char* previewTexture) {
  // Loading again starts from nothing, and a call without an engine leaves everything released.
  Release();
  if (!g_pEngine) return;
  // A name that is not found is logged and Init gets a null path. The draws look at GetEffect
  // first and fall back to plain colours when there is none.
  const auto lookup = [](const char* name) -> const char* {
    const krString* path = g_pVirtualTable ? g_pVirtualTable->Lookup(name) : nullptr;
    if (!path) KR_LOG(krLOG_FAILED, "Can't find fx file %s", name);
    return path ? path->GetText() : nullptr;
  };
  m_decal = std::make_unique<shdFXPosing>(g_pEngine->GetStateCache());
  m_decal->Init(lookup(kDecalEffect));
  m_influence = std::make_unique<shdFXPosingInfluence>(g_pEngine->GetStateCache());
  m_influence->Init(lookup(kInfluenceEffect), kInfluenceTexture);
  kgTextureCtrl* textures = g_pEngine->GetTextureCtrl();
  const krString* path = g_pVirtualTable && previewTexture ? g_pVirtualTable->Lookup(previewTexture) : nullptr;
  // m_texture stays null when the path or the texture control is lacking. FootprintLook then has
  // no first texture, DrawDecalBatch returns false and the footprint is drawn in its plain colour.
  if (textures && path) m_texture = textures->Load(*path, 0, false);
}

void entPosingRender::Release() {
  m_decal.reset();
  m_influence.reset();
  m_texture.reset();
  // The buffers go back while the engine that made them lives.
  for (PosingDecalBatch* batch : {&m_footprintBatch, &m_roadBatch, &m_ribbonBatch, &m_campBatch}) batch->Release();
}

PosingDecalBatch::~PosingDecalBatch() { Release(); }

void PosingDecalBatch::Release() {
  // A buffer goes back through the engine's vertex control. Once the engine is gone only the
  // pointer is dropped. The capacity goes to zero in both cases, so the next Upload creates a new
  // buffer.
  if (m_buffer && g_pEngine && g_pEngine->GetVertexCtrl()) g_pEngine->GetVertexCtrl()->Release(m_buffer);
  m_buffer.reset();
  m_capacity = m_count = 0;
}

bool PosingDecalBatch::Upload(u32 count, const std::function<void(void* data)>& fill) {
  // Cleared first, so that after a failure below Draw has nothing to draw instead of last frame's
  // points.
  m_count = 0;
  if (count < 3) return false;
  kgVertexCtrl* buffers = g_pEngine ? g_pEngine->GetVertexCtrl() : nullptr;
  if (!buffers) return false;
  // The buffer is kept while it is large enough: after 600 points, a frame of 300 reuses it and
  // one of 900 replaces it.
  if (!m_buffer || m_capacity < count) {
    Release();
    // m_kind chooses the layout, and fill has to write vertices of that layout:
    // entPosingDecalVertex for the footprint and road batches, the 24-byte Vertex for the two
    // ribbon batches.
    m_buffer = buffers->CreateFVF(count, kBatchUsage, m_kind ? kRibbonFormat : kDecalFormat, D3DPT_TRIANGLELIST);
    if (!m_buffer) return false;
    m_buffer->Unlock();
    m_capacity = count;
  }
  m_buffer->SetDiscard();
  void* data = m_buffer->LockRange(0, count);
  if (!data) return false;
  fill(data);
  m_buffer->Unlock();
  // Points that do not fill a whole triangle are left out of the draw: 8 points count as 6, two
  // triangles.
  m_count = count - count % 3;
  return true;
}

void PosingDecalBatch::Draw(IDirect3DDevice9* device) {
  if (!device || !m_buffer || m_count == 0) return;
  m_buffer->SetStreamSource(0);
  device->SetFVF(m_buffer->GetFVF());
  device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, m_count / 3);
}

bool entPosingRender::DrawDecalBatch(IDirect3DDevice9* device, const std::vector<entPosingDecalVertex>& vertices,
                                     const entPosingDecalLook& look, bool roads) {
  // False asks the caller to draw the same points in a plain colour. Of the two textures only the
  // first is required.
  if (!device || !g_pEngine || !m_decal || !m_decal->GetEffect() || !look.first) return false;
  // Roads and footprints can both be drawn in one frame, so each has its own buffer.
  PosingDecalBatch& batch = roads ? m_roadBatch : m_footprintBatch;
  const auto fill = [&](void* data) {
    std::memcpy(data, vertices.data(), vertices.size() * sizeof(entPosingDecalVertex));
  };
  // True although nothing was drawn: with fewer than three points, or no buffer to write to, the
  // caller skips the plain draw as well.
  if (!batch.Upload(static_cast<u32>(vertices.size()), fill)) return true;
  IdentityWorld();
  m_decal->SetTextureSize(look.repeatWidth, look.repeatHeight);
  m_decal->BeginDefault();
  m_decal->SetTextures(look.first, look.second);
  m_decal->ActivatePass(0);
  batch.Draw(device);
  m_decal->End();
  return true;
}

entPosingDecalLook entPosingRender::LayerLook(const secCarpetLayer* layer) {
  entPosingDecalLook look;
  const shdFXCarpet* effect = layer ? layer->GetEffect() : nullptr;
  if (!effect) return look;
  // found tells a missing ground layer from a layer without textures. DrawPreview logs the first
  // and draws no decal for it; the second leaves look.first null and is drawn in a plain colour.
  look.found = true;
  const auto& textures = effect->GetTextures();
  if (!textures.empty()) look.first = textures[0];
  if (textures.size() > 1) look.second = textures[1];
  if (const auto* road = dynamic_cast<const shdFXRoadBump*>(effect)) {
    // Limited to 1 before the cast, since a negative value would turn into a huge unsigned repeat.
    look.repeatWidth = static_cast<u32>(std::max(road->GetMagnification(0), 1));
    look.repeatHeight = static_cast<u32>(std::max(road->GetMagnification(1), 1));
  }
  return look;
}

entPosingDecalLook entPosingRender::RoadLook(const proPrototype* prototype) {
  const secCarpetLayer* layer = nullptr;
  // A placed road takes the layer of its own type only. If the type is unknown, the layer stays
  // null and the look is not found; the general road layer is used only without a prototype.
  if (prototype) {
    const simModuleRoadGraph* roads = simModuleRoadGraph::GetInstance();
    const simRoadType* type = roads ? roads->GetRoadType(prototype->m_userID) : nullptr;
    layer = type ? type->layer : nullptr;
  } else if (const secCarpetModule* carpets = GetSecCarpetModule()) {
    layer = carpets->GetLayer(kRoadCarpet);
  }
  return LayerLook(layer);
}

entPosingDecalLook entPosingRender::FootprintLook() const {
  entPosingDecalLook look;
  // Found whatever the footprint layer holds, because that layer gives only the second texture.
  // The first is the preview texture that Load fetched.
  look.found = true;
  look.first = m_texture;
  const secCarpetModule* carpets = GetSecCarpetModule();
  const entPosingDecalLook layer = LayerLook(carpets ? carpets->GetLayer(kFootprintCarpet) : nullptr);
  look.second = layer.second;
  look.repeatWidth = look.repeatHeight = kPreviewRepeat;
  return look;
}

entPosingDecalLook entPosingRender::SurfaceLook(const proPrototype* prototype) {
  const simSurfaceLayer* surface = prototype ? simSurfaceModule::FindLayer(prototype) : nullptr;
  entPosingDecalLook look = LayerLook(surface ? surface->GetCarpetLayer() : nullptr);
  look.repeatWidth = kSurfaceRepeatWidth;
  look.repeatHeight = kSurfaceRepeatHeight;
  return look;
}

void entPosingRender::ReportMissingGround(entPosingDecalMode mode, const proPrototype* prototype) {
  // The preview is drawn again each frame, so the prototype and mode last reported are remembered,
  // and the same pair is not logged again until another one has come between.
  if (m_missingReported == prototype && m_missingMode == mode) return;
  m_missingReported = prototype;
  m_missingMode = mode;
  KR_LOG(krLOG_FAILED, "entPosingRender: no %s for %s, its preview is not drawn",
         mode == entDECAL_ROAD ? "road layer" : "ground surface", prototype ? prototype->GetName().GetText() : "roads");
}

void entPosingRender::FootprintVertices(const FootprintTerrain& terrain, std::vector<entPosingDecalVertex>& out) const {
  out.clear();
  out.reserve(m_triangles.size());
  const f32 width = static_cast<f32>(terrain.Columns()) * terrain.CellSize();
  const f32 height = static_cast<f32>(terrain.Rows()) * terrain.CellSize();
  // A field's texture is stretched over the whole map: on a map 10000 wide, x = 2500 gives u =
  // 0.25, so points keep their place in the texture while the field changes shape. Other
  // footprints use the middle of the texture at every point. A terrain without size would divide
  // by zero, so it is handled like them.
  const bool surface = m_footprintMode == entDECAL_SURFACE && width > 0.f && height > 0.f;
  for (const kmPnt3<float>& p : m_triangles)
    out.push_back(surface ? entPosingDecalVertex{p.x, p.y, p.z, p.x / width, p.y / height}
                          : entPosingDecalVertex{p.x, p.y, p.z, 0.5f, 0.5f});
}

void entPosingRender::RoadStripUV(const kmPnt2<float>& a, const kmPnt2<float>& b, f32 w, const kmPnt2<float>& p, f32& u,
                                  f32& v) {
  const f32 dx = b.x - a.x, dy = b.y - a.y;
  const f32 length = std::sqrt(dx * dx + dy * dy);
  // With no direction or no width there is nothing to measure against, and the middle of the
  // texture is used.
  if (!(length > 0.f) || !(w > 0.f)) {
    u = v = 0.5f;
    return;
  }
  const f32 t = ((p.x - a.x) * dx + (p.y - a.y) * dy) / (length * length);
  const f32 side = ((p.x - a.x) * dy - (p.y - a.y) * dx) / length;
  // Here t is 0 at a and 1 at b. For a line of 1000 with w = 100, a point 100 before a gives u = 0
  // and a itself 0.2; the middle gives 500 / 3000 * 0.6 + 0.2 = 0.3; a point 100 past b gives 1.
  // The caps are scaled by w, so they keep their shape at any road length.
  if (t < 0.f)
    u = (t * length / w + 1.f) * kRoadCap;
  else if (t > 1.f)
    u = (t - 1.f) * length / w * kRoadCap + 1.f - kRoadCap;
  else
    u = std::fmod(t * length, kRoadBandLength) / kRoadBandLength * (1.f - 2.f * kRoadCap) + kRoadCap;
  // The two edges, at side -w and w, give v = 0 and v = 1, and the centre line gives 0.5.
  v = side / (2.f * w) + 0.5f;
}

void entPosingRender::AppendRoadStrip(const kmPnt3<float>& a, const kmPnt3<float>& b, f32 halfWidth,
                                      const FootprintTerrain& terrain, std::vector<entPosingDecalVertex>& out) {
  const kmPnt2<float> a2(a.x, a.y), b2(b.x, b.y);
  FootprintRect strip;
  // The first of the two extents is zero for a bridge deck or a ford and the half-width here,
  // which matches the caps that RoadStripUV maps for one half-width past each end.
  strip.SetFromSegment(a2, b2, halfWidth, halfWidth);
  Points points;
  AppendFootprintDecal(strip, terrain, points);
  // Clipping to the terrain cells makes new points inside the strip, so the texture positions are
  // worked out for each point afterwards and not carried over from the corners.
  for (const kmPnt3<float>& p : points) {
    entPosingDecalVertex vertex{p.x, p.y, p.z, 0.f, 0.f};
    RoadStripUV(a2, b2, halfWidth, kmPnt2<float>(p.x, p.y), vertex.u, vertex.v);
    out.push_back(vertex);
  }
}

bool entPosingRender::DrawRibbonsWithEffect(IDirect3DDevice9* device, const std::vector<entPosingRibbonVertex>& ribbons,
                                            bool camp) {
  // As in DrawDecalBatch, false sends the caller to the draw without an effect. The ribbon texture
  // is required here as well as the effect.
  if (!device || !g_pEngine || !m_influence || !m_influence->GetEffect() || !m_influence->GetTexture()) return false;
  struct Vertex {
    f32 x, y, z;
    u32 colour;
    f32 u, v;
  };
  static_assert(sizeof(Vertex) == kRibbonStride);
  // Each piece's two triangles: (A+, B+, A-) and (A-, B+, B-).
  static const f32 kCorners[6][2] = {{0.f, 0.f}, {1.f, 0.f}, {0.f, 1.f}, {0.f, 1.f}, {1.f, 0.f}, {1.f, 1.f}};
  // The corner is found from the index alone, so ribbons has to hold whole pieces of six points in
  // the order AppendRibbon pushes them. u runs from 0 at a piece's start to 1 at its end and v
  // runs across it, so each piece shows the texture once.
  const auto fill = [&](void* data) {
    auto* out = static_cast<Vertex*>(data);
    for (size_t k = 0; k < ribbons.size(); ++k) {
      const entPosingRibbonVertex& r = ribbons[k];
      out[k] = Vertex{r.x, r.y, r.z, r.colour, kCorners[k % 6][0], kCorners[k % 6][1]};
    }
  };
  // DrawPreview draws the camp outline right after the other ribbons. With a buffer of its own,
  // the second upload does not overwrite the first.
  PosingDecalBatch& batch = camp ? m_campBatch : m_ribbonBatch;
  if (!batch.Upload(static_cast<u32>(ribbons.size()), fill)) return true;
  IdentityWorld();
  m_influence->Begin(nullptr);
  m_influence->ActivatePass(0);
  batch.Draw(device);
  m_influence->End();
  return true;
}

entPosingColour entPosingRender::Colour(bool valid, bool workerCountBad, i32 type, f32 phase, bool fixedFunction) {
  // The order of the tests ranks the states: a refusal hides a bad worker count, and that hides
  // the removal colour. Only the valid colour pulses.
  if (!valid) return kInvalid;
  if (workerCountBad) return kWorkersBad;
  if (type == entPOSE_DESTRUCTION) return kRemoval;
  entPosingColour c = kValid;
  const f32 pulse = std::cos(kPulseTurn * phase);
  // With fixedFunction the wave swings between 0.5 and 0.8, without it between 0.2 and 0.8. At
  // phase 0 the cosine is 1 and both give 0.8; at phase 0.5 they give 0.5 and 0.2.
  c.wave = fixedFunction ? 0.65f + 0.15f * pulse : 0.5f + 0.3f * pulse;
  return c;
}

u32 entPosingRender::TextureFactor(const entPosingColour& c) {
  // wave darkens the three colours but not the alpha, so the pulse changes brightness and not
  // transparency. A red of 1 with a wave of 0.8 gives 204, or 0xCC.
  return Byte(c.a) << 24 | Byte(c.r * c.wave) << 16 | Byte(c.g * c.wave) << 8 | Byte(c.b * c.wave);
}

void entPosingRender::BuildFootprintDecal(const FootprintRect& footprint, const FootprintTerrain& terrain,
                                          Points& out) {
  out.clear();
  AppendFootprintDecal(footprint, terrain, out);
}

void entPosingRender::AppendFootprintDecal(const FootprintRect& footprint, const FootprintTerrain& terrain,
                                           Points& out) {
  kmPnt2<float> corners[4];
  footprint.GetCorners(corners);
  AppendConvexDecal(corners, 4, terrain, out);
}

void entPosingRender::AppendConvexDecal(const kmPnt2<float>* corners, u32 count, const FootprintTerrain& terrain,
                                        Points& out) {
  // Drapes a convex polygon over the height grid: each cell under its bounds is split into two
  // triangles, each triangle is cut by the polygon's edges in turn, and what is left is appended.
  // The corners must run in order round the polygon, in either direction. Nothing is appended for
  // fewer than three corners or a cell size that is not positive.
  const f32 cell = terrain.CellSize();
  if (!(cell > 0.f) || count < 3) return;
  f32 bounds[4] = {corners[0].x, corners[0].y, corners[0].x, corners[0].y};
  for (u32 k = 0; k < count; ++k) {
    // A NaN or infinite corner ends the work before anything is appended, since the bounds are
    // cast to integers below.
    if (!std::isfinite(corners[k].x) || !std::isfinite(corners[k].y)) return;
    bounds[0] = std::min(bounds[0], corners[k].x);
    bounds[1] = std::min(bounds[1], corners[k].y);
    bounds[2] = std::max(bounds[2], corners[k].x);
    bounds[3] = std::max(bounds[3], corners[k].y);
  }
  const i32 columns = terrain.Columns(), rows = terrain.Rows();
  // Cell i uses columns i and i + 1, so the last cell is columns - 2. With cells of 100 and 64
  // columns, bounds from 250 to 430 give cells 2 to 4. A polygon left of the map ends at -1 and
  // one to its right starts past 62, so the loops below do not run.
  const i32 i0 = static_cast<i32>(std::clamp(std::floor(bounds[0] / cell), 0.f, static_cast<f32>(columns)));
  const i32 j0 = static_cast<i32>(std::clamp(std::floor(bounds[1] / cell), 0.f, static_cast<f32>(rows)));
  const i32 i1 = static_cast<i32>(std::clamp(std::floor(bounds[2] / cell), -1.f, static_cast<f32>(columns - 2)));
  const i32 j1 = static_cast<i32>(std::clamp(std::floor(bounds[3] / cell), -1.f, static_cast<f32>(rows - 2)));
  // The points run one way round; the inside lies on the side of their mean.
  kmPnt2<float> centre(0.f, 0.f);
  for (u32 k = 0; k < count; ++k) centre = kmPnt2<float>(centre.x + corners[k].x, centre.y + corners[k].y);
  centre = kmPnt2<float>(centre.x / static_cast<f32>(count), centre.y / static_cast<f32>(count));
  // The sign of this cross product tells on which side of the first edge the mean of the corners
  // lies. For a convex polygon that side is the same for every edge.
  const f32 turn = (corners[1].x - corners[0].x) * (centre.y - corners[0].y) -
                   (corners[1].y - corners[0].y) * (centre.x - corners[0].x);
  const f32 inside = turn >= 0.f ? 1.f : -1.f;
  const f32 scale = terrain.HeightScale();
  const auto at = [&](i32 i, i32 j) {
    return kmPnt3<float>(static_cast<f32>(i) * cell, static_cast<f32>(j) * cell,
                         static_cast<f32>(terrain.Height(i, j)) * scale);
  };
  Points polygon, clipped;
  for (i32 j = j0; j <= j1; ++j) {
    for (i32 i = i0; i <= i1; ++i) {
      const kmPnt3<float> a = at(i, j), b = at(i + 1, j), c = at(i + 1, j + 1), d = at(i, j + 1);
      // Each cell is split along the diagonal from a to c. A triangle is flat, so interpolated
      // heights are exact on it, which they would not be on a four-cornered cell.
      for (const Points& triangle : {Points{a, b, c}, Points{a, c, d}}) {
        polygon = triangle;
        for (u32 k = 0; k < count && !polygon.empty(); ++k) {
          ClipByEdge(polygon, corners[k], corners[(k + 1) % count], inside, clipped);
          polygon.swap(clipped);
        }
        // The points keep the heights of the cell triangle they lie in.
        for (size_t k = 1; k + 1 < polygon.size(); ++k) {
          // A fan from the first point: a triangle cut to five corners gives three triangles.
          // Writing the bound as k + 1 < size also copes with an empty polygon, where size - 1
          // would wrap.
          out.push_back(polygon[0]);
          out.push_back(polygon[k]);
          out.push_back(polygon[k + 1]);
        }
      }
    }
  }
}

void entPosingRender::AppendPolygonDecal(const std::vector<kmPnt2<float>>& polygon, const FootprintTerrain& terrain,
                                         Points& out) {
  size_t count = polygon.size();
  // A closed polygon repeats its first point at the end. The repeat is dropped, as it would give
  // the triangulation an edge without length. Four corners plus the repeat count as 4; two plus
  // the repeat leave 2, and nothing is drawn.
  if (count > 1 && polygon[0].x == polygon[count - 1].x && polygon[0].y == polygon[count - 1].y) --count;
  if (count < 3) return;
  kmPolygonContour contour;
  for (size_t k = 0; k < count; ++k) contour.push_back(polygon[k]);
  kmPolygonContour triangles;
  kmPolygonTriangulate(triangles, contour);
  // The polygon may be concave while AppendConvexDecal takes convex shapes only, so each triangle
  // is draped by itself.
  for (size_t k = 0; k + 2 < triangles.size(); k += 3) AppendConvexDecal(&triangles[k], 3, terrain, out);
}

void entPosingRender::AppendRibbon(std::vector<entPosingRibbonVertex>& out, const kmPnt3<float>& a,
                                   const kmPnt3<float>& b, f32 halfWidth, u32 startColour, u32 endColour,
                                   const FootprintTerrain* terrain, f32 pieceLength) {
  const f32 dx = b.x - a.x, dy = b.y - a.y;
  const f32 length = std::sqrt(dx * dx + dy * dy);
  // Points that coincide give no direction to offset the sides by, so nothing is appended. This
  // also covers circle points that fall together when AppendInfluenceCircle keeps them on the map.
  if (!std::isfinite(length) || !(length > 0.f) || !(pieceLength > 0.f)) return;
  // Rounded down, so pieces can be longer than asked: a line of 1000 with pieces of 300 is cut
  // into 3 of about 333. A shorter line is one piece, and the upper limit bounds the number of
  // points for a very long one.
  const u32 pieces = static_cast<u32>(std::clamp(std::floor(length / pieceLength), 1.f, kMaxRibbonPieces));
  // The line's direction turned by a quarter and scaled to halfWidth: a line along +x gets the
  // offset (0, halfWidth).
  const f32 sx = -dy / length * halfWidth, sy = dx / length * halfWidth;
  const auto ground = [&](kmPnt3<float> p) {
    // With a terrain the given height is replaced by that of the nearest grid point, or by the
    // water level where that is higher, so a ribbon runs over water instead of along the bed.
    // Callers that pass a terrain can therefore give a height of 0. Without one, the height
    // between a and b is used.
    if (terrain && terrain->CellSize() > 0.f) {
      const f32 cell = terrain->CellSize();
      const i32 i = std::clamp(static_cast<i32>(std::lround(p.x / cell)), 0, terrain->Columns() - 1);
      const i32 j = std::clamp(static_cast<i32>(std::lround(p.y / cell)), 0, terrain->Rows() - 1);
      p.z = static_cast<f32>(std::max(terrain->Height(i, j), terrain->WaterLevel())) * terrain->HeightScale();
    }
    p.z += kRibbonLift;
    return p;
  };
  const auto channel = [](u32 c0, u32 c1, u32 shift, f32 t) {
    // The channels are blended one at a time, as blending the whole number would carry from one
    // byte into the next. From 255 to 0 at t = 0.5 gives 128.
    const f32 v0 = static_cast<f32>(c0 >> shift & 255u), v1 = static_cast<f32>(c1 >> shift & 255u);
    return static_cast<u32>(std::lround(v0 + (v1 - v0) * t)) << shift;
  };
  const auto colourAt = [&](f32 t) {
    return channel(startColour, endColour, 24, t) | channel(startColour, endColour, 16, t) |
           channel(startColour, endColour, 8, t) | channel(startColour, endColour, 0, t);
  };
  for (u32 k = 0; k < pieces; ++k) {
    const f32 t0 = static_cast<f32>(k) / static_cast<f32>(pieces),
              t1 = static_cast<f32>(k + 1) / static_cast<f32>(pieces);
    const kmPnt3<float> p0 = ground(kmPnt3<float>(a.x + dx * t0, a.y + dy * t0, a.z + (b.z - a.z) * t0));
    const kmPnt3<float> p1 = ground(kmPnt3<float>(a.x + dx * t1, a.y + dy * t1, a.z + (b.z - a.z) * t1));
    const u32 c0 = colourAt(t0), c1 = colourAt(t1);
    // Both sides take the height of the centre line, so a ribbon does not tilt with a slope across
    // it.
    const entPosingRibbonVertex a0{p0.x + sx, p0.y + sy, p0.z, c0}, a1{p0.x - sx, p0.y - sy, p0.z, c0};
    const entPosingRibbonVertex b0{p1.x + sx, p1.y + sy, p1.z, c1}, b1{p1.x - sx, p1.y - sy, p1.z, c1};
    // Two triangles in the order that DrawRibbonsWithEffect counts on to give each point its
    // texture corner.
    for (const entPosingRibbonVertex& v : {a0, b0, a1, a1, b0, b1}) out.push_back(v);
  }
}

void entPosingRender::AppendInfluenceCircle(std::vector<entPosingRibbonVertex>& out, const kmPnt3<float>& centre,
                                            f32 radius, u32 colour, const FootprintTerrain& terrain) {
  if (!std::isfinite(radius) || !(radius > 0.f) || !std::isfinite(centre.x) || !std::isfinite(centre.y)) return;
  // The circumference divided by 350 and rounded down: a radius of 1000 gives 6283 / 350, so 17
  // pieces. Below a radius of about 56 this is zero and no circle is drawn.
  const f32 count = std::min(std::floor(kPulseTurn / (kCirclePiece / radius)), kMaxRibbonPieces);
  if (!(count >= 1.f)) return;
  const u32 n = static_cast<u32>(count);
  // The last grid point in each direction. Points past the map are pulled back to it, so a circle
  // that crosses the border runs along the border there.
  const f32 maxX = static_cast<f32>(std::max(terrain.Columns() - 1, 0)) * terrain.CellSize();
  const f32 maxY = static_cast<f32>(std::max(terrain.Rows() - 1, 0)) * terrain.CellSize();
  const auto point = [&](u32 i) {
    const f32 angle = static_cast<f32>(i) * kPulseTurn / static_cast<f32>(n);
    return kmPnt3<float>(std::clamp(centre.x + radius * std::cos(angle), 0.f, maxX),
                         std::clamp(centre.y + radius * std::sin(angle), 0.f, maxY), 0.f);
  };
  kmPnt3<float> previous = point(0);
  // Runs to n inclusive, where the angle is a full turn again, and so closes the circle.
  for (u32 i = 1; i <= n; ++i) {
    const kmPnt3<float> next = point(i);
    AppendRibbon(out, previous, next, kInfluenceHalfWidth, colour, colour, &terrain, kRibbonPiece);
    previous = next;
  }
}

void entPosingRender::DrawRibbons(IDirect3DDevice9* device, const std::vector<entPosingRibbonVertex>& ribbons) {
  if (!device || ribbons.size() < 3) return;
  // Stage 0 passes the vertex colour and alpha through and stage 1 is switched off. The points
  // already carry their lift from AppendRibbon, so the world matrix adds none.
  // entPosingRibbonVertex has to stay three floats followed by the colour, as the vertex format
  // says.
  const OverlayStates states(device, {},
                             {{0, D3DTSS_COLOROP, D3DTOP_SELECTARG1},
                              {0, D3DTSS_COLORARG1, D3DTA_DIFFUSE},
                              {0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1},
                              {0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE},
                              {1, D3DTSS_COLOROP, D3DTOP_DISABLE}},
                             Lifted(0.f), D3DFVF_XYZ | D3DFVF_DIFFUSE);
  device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, static_cast<UINT>(ribbons.size() / 3), ribbons.data(),
                          sizeof(entPosingRibbonVertex));
}

void entPosingRender::AddFloatingPrice(f32 amount, const kmPnt3<float>& where) {
  // Zero, negative and NaN amounts add no price.
  if (!(amount > 0.f)) return;
  m_prices.push_back(entPosingFloatingPrice{amount, where, 0.f});
}

void entPosingRender::AgePrices(f32 seconds, f32 lifetime) {
  // A bad frame time counts as zero. A NaN age would never compare greater than lifetime, and its
  // price would stay for good.
  if (!std::isfinite(seconds) || seconds < 0.f) seconds = 0.f;
  for (entPosingFloatingPrice& price : m_prices) price.age += seconds;
  m_prices.erase(std::remove_if(m_prices.begin(), m_prices.end(),
                                [&](const entPosingFloatingPrice& price) { return price.age > lifetime; }),
                 m_prices.end());
}

f32 entPosingRender::AdvanceErrorFade(f32 seconds, bool shown) {
  return AdvanceFade(m_errorFade, seconds, shown, kErrorFadeTime);
}

f32 entPosingRender::AdvanceTerritoryFade(f32 seconds, bool shown) {
  return AdvanceFade(m_territoryFade, seconds, shown, kTerritoryFadeTime);
}

void entPosingRender::DrawDecal(IDirect3DDevice9* device, const Points& triangles, u32 textureFactor) {
  if (!device || triangles.size() < 3) return;
  // All points share one colour and alpha, both from the texture factor. Draped triangles lie
  // exactly at terrain height, so the world matrix lifts them by kDecalLift to keep them from
  // flickering against the ground. The points are handed over as they are, which needs kmPnt3 to
  // be three packed floats.
  const OverlayStates states(device, {{D3DRS_TEXTUREFACTOR, textureFactor}},
                             {{0, D3DTSS_COLOROP, D3DTOP_SELECTARG1},
                              {0, D3DTSS_COLORARG1, D3DTA_TFACTOR},
                              {0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1},
                              {0, D3DTSS_ALPHAARG1, D3DTA_TFACTOR},
                              {0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE},
                              {1, D3DTSS_COLOROP, D3DTOP_DISABLE}},
                             Lifted(kDecalLift), D3DFVF_XYZ);
  device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, static_cast<UINT>(triangles.size() / 3), triangles.data(),
                          sizeof(kmPnt3<float>));
}

void entPosingRender::Advance(f32 seconds) {
  if (!std::isfinite(seconds) || seconds < 0.f) return;
  m_phase += seconds;
  // Starts again at 0 instead of keeping the rest, so 0.98 plus 0.05 gives 0. The phase stays
  // between 0 and 1, and one pulse lasts about a second.
  if (m_phase > 1.f) m_phase = 0.f;
}

void entPosing::Render() {
  const genModuleChrono* clock = genModuleChrono::GetInstance();
  // The clock's frame time is scaled by 0.001, so 40 becomes 0.04 seconds. Without a clock nothing
  // ages in this frame.
  const f32 seconds = clock ? static_cast<f32>(clock->GetFrameTime() * 0.001) : 0.f;
  m_render.Advance(seconds);
  m_render.AgePrices(seconds, m_priceLifetime);
  DrawFordOutlines();
  // This uses the same ribbon list that DrawPreview empties and refills, so it has to finish
  // drawing before the preview is built.
  if (!m_bActive || !m_bMoved || m_bSuspended) DrawOutsidePlacement(seconds);
  DrawPreview(kgEngineDevice());
  DrawTexts(seconds);
}

void entPosingRender::BuildFordOutline(const f32 segment[6], f32 halfWidth,
                                       const std::function<f32(f32 x, f32 y)>& groundHeight,
                                       std::vector<kmPnt3<float>>& out) {
  out.clear();
  FootprintRect footprint;
  // The segment holds two points of three values each, so x and y are at 0, 1 and 3, 4. The
  // heights at 2 and 5 are not used, because each corner takes the ground's height at its own
  // place.
  footprint.SetFromSegment(kmPnt2<float>(segment[0], segment[1]), kmPnt2<float>(segment[3], segment[4]), 0.f,
                           halfWidth);
  kmPnt2<float> corners[4];
  footprint.GetCorners(corners);
  // Runs to 4 inclusive and wraps, so the first corner comes again at the end and the line strip
  // closes.
  for (u32 k = 0; k <= 4; ++k) {
    const kmPnt2<float>& c = corners[k % 4];
    out.emplace_back(c.x, c.y, groundHeight(c.x, c.y) + kFordOutlineLift);
  }
}

void entPosingRender::ShowFordsForScreen(i32 screen) {
  const entManager* manager = entManager::GetInstance();
  // The editor shows the fords' nodes and the play screen hides them; on other screens they are
  // left as they are.
  if (!manager || (screen != kLandscapeEditorScreen && screen != kPlayScreen)) return;
  for (entBase* ford : manager->GetList(entLIST_FORDS))
    if (sgGraphic* node = ford->GetSceneNode()) node->SetHidden(screen != kLandscapeEditorScreen);
}

void entPosing::DrawFordOutlines() const {
  const i32 screen = genModuleChrono::GetScreenState();
  const entManager* manager = entManager::GetInstance();
  kgEngineDx* engine = fwkFrameWnd::GetEngine();
  kgImmediateDraw* draw = engine ? engine->GetImmediateDraw() : nullptr;
  if (screen != kLandscapeEditorScreen || !manager || !draw) return;
  entManager::EntityList fords;
  manager->CollectAll(entLIST_FORDS, fords);
  std::vector<kmPnt3<float>> outline;
  for (const entBase* entity : fords) {
    const entPrototypeData* data = entity->GetPrototypeData();
    // The kind is tested before the static_cast below, which checks nothing itself.
    if (!data || !entity->IsKindOf(entCLASS_WATER_FORD)) continue;
    entPosingRender::BuildFordOutline(
        static_cast<const entWaterFord*>(entity)->GetSegment(), data->linearCollisionWidth,
        [this](f32 x, f32 y) { return GroundHeight(x, y); }, outline);
    draw->DrawLineStrip(outline, kFordOutlineColour);
  }
}

bool entPosingRender::TerritoryLabel(const kmPnt3<float>& ground, f32 waterHeight, krStringBasic<unsigned short>& text,
                                     u32& colour) {
  // text is emptied at once, so a false return leaves no old label. colour is written only when a
  // territory is found.
  text.Truncate(0);
  const simTerritoryModule* territories = simTerritoryModule::GetInstance();
  const simTerritory* territory =
      territories && ground.z >= waterHeight ? territories->GetTerritoryAt(ground) : nullptr;
  if (!territory || !territory->enabled) return false;
  colour = territory->colour;
  const proGeneralManager* generals = proGeneralManager::GetInstance();
  const proGeneralArmy* general = generals ? generals->FindGeneralByTerritory(territory) : nullptr;
  // The player's territory gets a looked-up text, or the key itself when the lookup gives nothing,
  // so the label is not blank. Another territory shows the name of its general, or its own name
  // when no general is found for it.
  if (territory->IsPlayer()) {
    entPosingServices::Get().lookupText(kYourTerritory, text);
    if (text.IsEmpty()) text = StringToUnicode(krString(kYourTerritory));
  } else {
    text = StringToUnicode(general ? general->GetName() : territory->name);
  }
  return true;
}

void entPosing::DrawOutsidePlacement(f32 seconds) {
  // The selected building's influence, when it spreads by radius.
  std::vector<entPosingRibbonVertex>& ribbons = m_render.RibbonScratch();
  ribbons.clear();
  const entBase* entity = entPosingServices::Get().selectedEntity();
  const entPrototypeData* data = entity ? entPrototypeDataOf(entity->GetPrototype()) : nullptr;
  const FootprintTerrain* terrain = m_pTerrain ? m_pTerrain : GetWorldFootprintTerrain();
  // The circles are centred on the building's scene node, so a building without one gets none. The
  // second radius is optional and skipped when it is not above zero.
  if (data && terrain && entity->GetSceneNode() && data->influenceType == proINFLUENCE_BY_RADIUS) {
    kmPnt3<float> centre;
    entity->GetSceneNode()->GetWorldMatrix().GetTranslation(&centre);
    entPosingRender::AppendInfluenceCircle(ribbons, centre, data->influenceRange, data->influenceColor, *terrain);
    if (data->influenceRange2 > 0.f)
      entPosingRender::AppendInfluenceCircle(ribbons, centre, data->influenceRange2, data->influenceColor2, *terrain);
    // A missing effect or texture makes the first draw return false, and the same ribbons are then
    // drawn in their vertex colours. Without a device neither is tried.
    if (IDirect3DDevice9* device = kgEngineDevice(); device && !m_render.DrawRibbonsWithEffect(device, ribbons))
      entPosingRender::DrawRibbons(device, ribbons);
  }

  // The territory under the mouse, on the territory overlay.
  const simMapManagerModule* maps = simMapManagerModule::GetInstance();
  const genModuleEvent* events = genGeneralController::GetModuleEvent();
  kmPnt3<float> ground;
  krStringBasic<unsigned short> text;
  u32 colour = 0;
  // The tests run left to right and each guards the next: the ground is picked only on the
  // territory overlay, and TerritoryLabel reads ground only after a pick that succeeded.
  const bool shown = maps && maps->IsOverlayMode(simOVERLAY_TERRITORIES) && events && m_pick &&
                     m_pick(events->GetCursorX(), events->GetCursorY(), ground) &&
                     entPosingRender::TerritoryLabel(ground, WaterHeight(), text, colour);
  // Called before the early return, so a hidden label sets its fade back to 0 and the next one
  // fades in from the start.
  const f32 fade = m_render.AdvanceTerritoryFade(seconds, shown);
  kgFontDx* font = GetPlacementFont(plfFONT_LARGE);
  if (!shown || !font || text.IsEmpty()) return;
  i32 width = 0, height = 0;
  font->GetTextExtent(text.GetText(), &width, &height, -1);
  // The fade scales the territory colour's own alpha: 200 at half the fade time gives 100.
  const u32 alpha = static_cast<u32>(static_cast<f32>(colour >> 24) * std::min(fade, 1.f));
  // Centred on the mouse, its lower edge on the mouse, on a box.
  const f32 left = static_cast<f32>(events->GetCursorX()) - 0.5f * static_cast<f32>(width);
  const f32 top = static_cast<f32>(events->GetCursorY() - height);
  DrawTextBox(left, top, static_cast<f32>(width), static_cast<f32>(height));
  font->DrawStringW(left, top, kTextDepth, (alpha << 24) | (colour & 0xFFFFFFu), text.GetText(), -1);
}

namespace {

// The ground strip of the road a removal takes, as its layer holds it;
// a strip of the default width when the layer holds none.
void RoadRemovalDecal(const simRoadLink& link, f32 half, const FootprintTerrain& terrain,
                      std::vector<entPosingDecalVertex>& out) {
  const simModuleRoadGraph* roads = simModuleRoadGraph::GetInstance();
  const simRoadType* type = roads ? roads->GetRoadType(link.type) : nullptr;
  // A negative stripKey gives no strip. The loop below reads points and texture positions in
  // pairs, so their counts have to match; if they do not, or there is no strip, a new one is laid
  // between the link's two ends.
  const secCarpetPolygon* strip =
      type && type->layer && link.stripKey >= 0 ? type->layer->FindPolygon(static_cast<u32>(link.stripKey)) : nullptr;
  if (!strip || strip->GetTexCoords().size() != strip->GetPositions().size()) {
    if (half > 0.f && link.a && link.b)
      entPosingRender::AppendRoadStrip(link.a->position, link.b->position, half, terrain, out);
    return;
  }
  for (size_t k = 0; k < strip->GetPositions().size(); ++k) {
    const kmPnt3<float>& p = strip->GetPositions()[k];
    const kmPnt2<float>& uv = strip->GetTexCoords()[k];
    out.push_back(entPosingDecalVertex{p.x, p.y, p.z, uv.x, uv.y});
  }
}

}  // namespace

void entPosing::BuildPreview() {
  std::vector<kmPnt3<float>>& triangles = m_render.Scratch();
  std::vector<entPosingRibbonVertex>& ribbons = m_render.RibbonScratch();
  std::vector<entPosingDecalVertex>& roads = m_render.RoadScratch();
  // The lists are emptied before the returns below. DrawPreview draws whatever they hold, so the
  // preview of a placement that has ended would otherwise stay on the screen.
  triangles.clear();
  ribbons.clear();
  roads.clear();
  m_render.SetFootprintMode(m_iType == entPOSE_FIELD ? entDECAL_SURFACE : entDECAL_FOOTPRINT);
  std::vector<entPosingRibbonVertex>& camp = m_render.CampScratch();
  camp.clear();
  if (!m_bActive || !m_bMoved || m_bSuspended) return;
  const FootprintTerrain* terrain = m_pTerrain ? m_pTerrain : GetWorldFootprintTerrain();
  if (!terrain) return;
  // The land of the brigands whose camp refused the spot, ready or not.
  const auto& campOutline = entPosingServices::Get().campOutline;
  if (!m_bValid && m_iError == entPOSERR_NEARBRIGANDCAMP && m_work.testWord && campOutline) {
    std::vector<kmPolygonContour> contours;
    // Starting value, for an outline service that sets no colour of its own.
    u32 colour = kRibbonRefused;
    campOutline(m_work.testWord, contours, colour);
    for (const kmPolygonContour& contour : contours)
      for (size_t k = 0; k < contour.size(); ++k) {
        const kmPnt2<float>& a = contour[k];
        // The modulo joins the last point to the first. The height of 0 is replaced by the
        // ground's in AppendRibbon.
        const kmPnt2<float>& b = contour[(k + 1) % contour.size()];
        entPosingRender::AppendRibbon(camp, kmPnt3<float>(a.x, a.y, 0.f), kmPnt3<float>(b.x, b.y, 0.f), kCampHalfWidth,
                                      colour, colour, terrain, kCampPiece);
      }
  }
  if (!IsReady()) return;
  const entPrototypeData* data = entPrototypeDataOf(m_pPrototype);
  const f32 width = data ? data->linearCollisionWidth : 0.f;
  const bool hasPoint = m_nPoints > 0;
  const kmPnt3<float>& first = m_aPoints[0];
  const auto strips = [&] {
    const f32 half = GetHalfRoadWidth();
    if (!(half > 0.f)) return;
    for (const PosingWork::RoadSegment& segment : m_work.roadSegments)
      entPosingRender::AppendRoadStrip(segment.from, segment.to, half, *terrain, roads);
  };
  const auto entityFootprint = [&] {
    FootprintRect footprint;
    if (m_pPlacingEntity && GetEntityFootprint(m_pPlacingEntity, 0.f, footprint))
      entPosingRender::AppendFootprintDecal(footprint, *terrain, triangles);
  };
  const auto outline = [&](f32 halfWidth) {
    const std::vector<kmPnt2<float>>& polygon = m_work.polygon;
    // With no edge to show yet, the line from the first point to the cursor stands for the
    // outline, and its colour tells whether the spot is accepted.
    if (polygon.size() < 2) {
      if (hasPoint)
        entPosingRender::AppendRibbon(ribbons, first, m_vCursor, halfWidth,
                                      m_bValid ? kRibbonOpenValid : kRibbonRefused,
                                      m_bValid ? kRibbonOpenValid : kRibbonRefused, terrain, kRibbonPiece);
      return;
    }
    for (size_t k = 0; k + 1 < polygon.size(); ++k) {
      // The polygon is taken as closed, its last point repeating the first. With 5 points there
      // are 4 edges: 0 and 1 are green, 2 has the open colour and 3 is the faint closing edge.
      // last is tested first, so a single edge counts as the closing one.
      const bool last = k + 2 == polygon.size(), beforeLast = k + 3 == polygon.size();
      const u32 colour = last ? kRibbonClosing : beforeLast ? kRibbonOpenValid : kRibbonValid;
      entPosingRender::AppendRibbon(ribbons, kmPnt3<float>(polygon[k].x, polygon[k].y, 0.f),
                                    kmPnt3<float>(polygon[k + 1].x, polygon[k + 1].y, 0.f), halfWidth, colour, colour,
                                    terrain, kRibbonPiece);
    }
  };
  switch (m_iType) {
    case entPOSE_ROAD:
      strips();
      break;
    case entPOSE_SQUARE:
      // Worked out here and stored in m_work.footprint, so building the preview changes the
      // placement's work data.
      m_work.footprint.SetFromDiagonal(Flat(first), Flat(m_vCursor));
      entPosingRender::AppendFootprintDecal(m_work.footprint, *terrain, triangles);
      break;
    case entPOSE_ENTITY:
      strips();
      entityFootprint();
      // The influence is shown only for an accepted spot; a refused one shows just the strips and
      // the footprint.
      if (m_bValid && data && data->influenceType == proINFLUENCE_BY_RADIUS && m_pPlacingEntity &&
          m_pPlacingEntity->GetSceneNode()) {
        kmPnt3<float> centre;
        m_pPlacingEntity->GetSceneNode()->GetWorldMatrix().GetTranslation(&centre);
        entPosingRender::AppendInfluenceCircle(ribbons, centre, data->influenceRange, data->influenceColor, *terrain);
        if (data->influenceRange2 > 0.f)
          entPosingRender::AppendInfluenceCircle(ribbons, centre, data->influenceRange2, data->influenceColor2,
                                                 *terrain);
      }
      if (m_bValid && data && data->influenceType == proINFLUENCE_BY_ROAD) RoadReachRibbons(*data, *terrain, ribbons);
      break;
    case entPOSE_TROOP_ORDER:
      if (!m_aSnaps[0].active) entPosingRender::AppendFootprintDecal(m_work.footprint, *terrain, triangles);
      break;
    case entPOSE_BRIDGE:
      strips();
      if (hasPoint) {
        FootprintRect deck;
        deck.SetFromSegment(Flat(first), Flat(m_vCursor), 0.f, width);
        entPosingRender::AppendFootprintDecal(deck, *terrain, triangles);
      }
      break;
    case entPOSE_WALL: {
      // The wall counts as drawn out once the cursor is more than kWallExtendDelta from the first
      // point along x or along y. Until then only the first end piece is shown; after that the
      // wall between and both ends are.
      const bool extended = hasPoint && (std::fabs(m_vCursor.x - first.x) > kWallExtendDelta ||
                                         std::fabs(m_vCursor.y - first.y) > kWallExtendDelta);
      if (extended) entPosingRender::AppendFootprintDecal(m_work.footprint, *terrain, triangles);
      if (m_pEndPrototype) {
        for (u32 k = 0; k < (extended ? 2u : 1u); ++k)
          entPosingRender::AppendFootprintDecal(m_work.chainEnds[k], *terrain, triangles);
      }
      break;
    }
    case entPOSE_FIELD:
      strips();
      entPosingRender::AppendPolygonDecal(m_work.polygon, *terrain, triangles);
      if (hasPoint) outline(kFieldRibbonHalfWidth);
      break;
    case entPOSE_POLYGON:
      if (hasPoint) outline(kLineRibbonHalfWidth);
      break;
    case entPOSE_CAMP:
    case entPOSE_ENEMY_GROUP:
    case entPOSE_DECOR:
      entityFootprint();
      break;
    case entPOSE_BORDER:
      if (m_nPoints == 1) {
        const u32 colour = m_bValid ? kRibbonValid : kRibbonRefusedOpaque;
        entPosingRender::AppendRibbon(ribbons, first, m_vCursor, kLineRibbonHalfWidth, colour, colour, terrain,
                                      kRibbonPiece);
      }
      break;
    case entPOSE_FORD:
      if (hasPoint) entPosingRender::AppendFootprintDecal(m_work.footprint, *terrain, triangles);
      break;
    case entPOSE_DESTRUCTION:
      if (const simRoadLink* link = m_work.destroyTarget) RoadRemovalDecal(*link, GetHalfRoadWidth(), *terrain, roads);
      break;
    default:
      break;
  }
}

void entPosing::RoadReachRibbons(const entPrototypeData& data, const FootprintTerrain& terrain,
                                 std::vector<entPosingRibbonVertex>& ribbons) const {
  // A link's end that no other reached link shares fades out.
  const auto shared = [&](const simRoadLink* link, const simRoadPoint* end) {
    // Ends are compared by address, so two links count as joined only where they use the same road
    // point.
    for (const simRoadLink* other : m_aReachedRoadLinks)
      if (other != link && (other->a == end || other->b == end)) return true;
    return false;
  };
  // The faded colour keeps its red, green and blue and takes alpha 0, so the blend in AppendRibbon
  // changes only the transparency. With links A-B and B-C reached, the ribbons fade out towards A
  // and C and stay full at B.
  const u32 colour = data.influenceColor, faded = colour & 0x00FFFFFFu;
  for (const simRoadLink* link : m_aReachedRoadLinks)
    entPosingRender::AppendRibbon(ribbons, link->a->position, link->b->position, kInfluenceHalfWidth,
                                  shared(link, link->a) ? colour : faded, shared(link, link->b) ? colour : faded,
                                  &terrain, kRibbonPiece);
  // The way from the building to the roads.
  const Path& access = m_aRoadTests[0];
  for (size_t k = 0; k + 1 < access.size(); ++k)
    entPosingRender::AppendRibbon(ribbons, access[k], access[k + 1], kInfluenceHalfWidth, colour, colour, &terrain,
                                  kRibbonPiece);
}

void entPosing::DrawPreview(IDirect3DDevice9* device) {
  // Runs even without a device, so the lists and the work data it writes do not depend on whether
  // anything can be drawn.
  BuildPreview();
  if (!device) return;
  // Only the draws without an effect use this colour, so it is asked for with fixedFunction set.
  const entPosingColour colour =
      entPosingRender::Colour(IsValid(), m_bWorkerCountBad != 0, m_iType, m_render.GetPhase(), true);
  const u32 factor = entPosingRender::TextureFactor(colour);
  // Without the effect or a texture the decals are drawn in their colour.
  const auto plain = [&](const std::vector<entPosingDecalVertex>& vertices) {
    std::vector<kmPnt3<float>> points;
    points.reserve(vertices.size());
    for (const entPosingDecalVertex& v : vertices) points.emplace_back(v.x, v.y, v.z);
    entPosingRender::DrawDecal(device, points, factor);
  };
  const std::vector<entPosingDecalVertex>& roads = m_render.GetRoads();
  if (!roads.empty()) {
    const entPosingDecalLook look = entPosingRender::RoadLook(m_pPrototype);
    // There are three outcomes: a missing layer is logged and nothing is drawn, a layer whose
    // effect and texture are ready is drawn textured, and otherwise the strips appear in the plain
    // colour.
    if (!look.found)
      m_render.ReportMissingGround(entDECAL_ROAD, m_pPrototype);
    else if (!m_render.DrawDecalBatch(device, roads, look, true))
      plain(roads);
  }
  const FootprintTerrain* terrain = m_pTerrain ? m_pTerrain : GetWorldFootprintTerrain();
  if (terrain && !m_render.GetTriangles().empty()) {
    std::vector<entPosingDecalVertex>& footprint = m_render.VertexScratch();
    // The draped triangles hold positions only. The texture positions are added here, by the mode
    // that BuildPreview set.
    m_render.FootprintVertices(*terrain, footprint);
    const bool surface = m_render.GetFootprintMode() == entDECAL_SURFACE;
    const entPosingDecalLook look = surface ? entPosingRender::SurfaceLook(m_pPrototype) : m_render.FootprintLook();
    if (!look.found)
      m_render.ReportMissingGround(entDECAL_SURFACE, m_pPrototype);
    else if (!m_render.DrawDecalBatch(device, footprint, look))
      plain(footprint);
  }
  // An empty list needs no test here: Upload and DrawRibbons both turn away fewer than three
  // points.
  if (!m_render.DrawRibbonsWithEffect(device, m_render.RibbonScratch()))
    entPosingRender::DrawRibbons(device, m_render.RibbonScratch());
  if (!m_render.DrawRibbonsWithEffect(device, m_render.CampScratch(), true))
    entPosingRender::DrawRibbons(device, m_render.CampScratch());
  DrawMarks();
}

void entPosing::DrawMarks() {
  if (!m_bActive || !m_bMoved || m_bSuspended || !IsReady()) return;
  const u32 colour = m_bValid ? kCircleValid : kCircleRefused;
  const auto position = [](const entBase* entity, kmPnt3<float>& out) {
    if (!entity || !entity->GetSceneNode()) return false;
    entity->GetSceneNode()->GetWorldMatrix().GetTranslation(&out);
    return true;
  };
  kmPnt3<float> at;
  // position fills at and reports whether there is a scene node, so neither branch draws at a
  // place that was not set.
  if (m_iType == entPOSE_TROOP_ORDER && position(m_work.orderFlag, at)) {
    DrawGroundCircle(at, kOrderCircleRadius, colour, false, kOrderCircleRise, false);
    const TroopsPackageManager* troops = TroopsPackageManager::GetInstance();
    char number[32];
    std::snprintf(number, sizeof(number), "%d", simCity::DisplayedPeople(troops ? troops->CountPlacementUnits() : 0));
    DrawWorldPlacementText(at, kmPnt2<float>(0.f, -kOrderCountAbove), kOrderCountDepth, krStringBasic<char>(number),
                           kCountColour);
  } else if (m_iType == entPOSE_RESOURCE && position(m_pPlacingEntity, at)) {
    const entPrototypeData* data = entPrototypeDataOf(m_pPrototype);
    if (data) DrawGroundCircle(at, data->resourceRange, colour, false, kResourceCircleRise, true);
  }
  kgEngineDx* engine = fwkFrameWnd::GetEngine();
  kgImmediateDraw* draw = engine ? engine->GetImmediateDraw() : nullptr;
  if (!draw) return;
  if ((m_iType == entPOSE_ENTITY || m_iType == entPOSE_WALL) && m_bValid)
    for (const kmPnt3<float>& point : m_work.testPoints)
      draw->DrawSphere(point, kInfluencePointRadius, kInfluencePointColour, false);
  // Marks where the field's outline starts until the outline is closed. The height is that of the
  // ground at the spot, not the one stored with the point.
  if (m_iType == entPOSE_FIELD && m_nPoints > 0 && !m_work.fieldClosed) {
    const kmPnt3<float>& first = m_aPoints[0];
    draw->DrawSphere(kmPnt3<float>(first.x, first.y, GroundHeight(first.x, first.y)), kFieldStartRadius,
                     kFieldStartColour, false);
  }
}

void entPosing::DrawTexts(f32 seconds) {
  const bool shown = m_bActive && m_bMoved && !m_bSuspended && IsReady();
  // Removals and troop orders have texts without a prototype, and a field has none before its
  // second point.
  const bool priced = shown && (m_pPrototype || m_iType == entPOSE_DESTRUCTION || m_iType == entPOSE_TROOP_ORDER) &&
                      (m_iType != entPOSE_FIELD || m_nPoints >= 2);
  // The message also shows for a valid placement with a bad worker count. The call is made even
  // when nothing is shown, since that is what sets the fade back to 0.
  const f32 fade = m_render.AdvanceErrorFade(seconds, priced && (!m_bValid || m_bWorkerCountBad));
  char number[32];
  // Starts above the cursor and moves to each price as it is drawn. The error message and the
  // workers' text below therefore hang on the last one: the main cost if it is shown, else the
  // last extra cost.
  kmPnt3<float> anchor(m_vCursor.x, m_vCursor.y, m_vCursor.z + kTextRise);
  if (priced && !m_bFree) {
    const auto price = [&](const PosingExtraCost& extra, u32 colour) {
      std::snprintf(number, sizeof(number), "%d", static_cast<i32>(extra.amount));
      DrawShadowedText(extra.where, kmPnt2<float>(0.f, 0.f), krString(number), colour);
      anchor = extra.where;
    };
    for (const PosingExtraCost& extra : m_work.extraCosts2) price(extra, m_bValid ? kSecondPrice : kInvalidText);
    for (const PosingExtraCost& extra : m_work.extraCosts1) price(extra, m_bValid ? kThirdPrice : kInvalidText);
    // Tested after cutting to a whole number, as it is printed: a cost of 0.6 shows nothing
    // instead of a 0.
    if (static_cast<i32>(m_work.cost) != 0) {
      const u32 colour = !m_bValid ? kInvalidText : m_iType == entPOSE_DESTRUCTION ? kSecondPrice : kValidPrice;
      std::snprintf(number, sizeof(number), "%d -", static_cast<i32>(m_work.cost));
      DrawShadowedText(m_work.costTextPos, kmPnt2<float>(-HalfTextWidth(number, plfFONT_LARGE), 0.f), krString(number),
                       colour, plfFONT_LARGE);
      anchor = m_work.costTextPos;
    }
  }
  if (fade > 0.f) {
    krStringBasic<unsigned short> wide;
    GetErrorText(wide);
    const krString text = UnicodeToString(wide);
    // Only the alpha follows the fade: 0xE6 (230) at a factor of 0.5 gives 115.
    const u32 alpha = static_cast<u32>(static_cast<f32>(kErrorText >> 24) * std::min(fade, 1.f));
    const kmPnt2<float> offset(-HalfTextWidth(text.GetText()), kErrorBelow);
    if (!text.IsEmpty()) {
      DrawTextBoxAt(anchor, offset, text.GetText());
      DrawWorldPlacementText(anchor, offset, kTextDepth, text, (alpha << 24) | (kErrorText & 0xFFFFFFu));
    }
  }
  // The workers a field being drawn would take.
  if (priced && m_work.fieldWorkers != 0.f) {
    std::snprintf(number, sizeof(number), "%d ",
                  simCity::DisplayedPeople(static_cast<i32>(std::lround(m_work.fieldWorkers))));
    krStringBasic<unsigned short> label;
    entPosingServices::Get().lookupText(kFieldWorkers, label);
    krString text(number);
    text.Append(label.IsEmpty() ? krString(kFieldWorkers) : UnicodeToString(label));
    // Moved up from the anchor by 25 while the error message is moved down by 25, so both can
    // stand at one anchor.
    DrawShadowedText(anchor, kmPnt2<float>(-HalfTextWidth(text.GetText(), plfFONT_LARGE), -kWorkersAbove), text,
                     m_bValid ? kWorkerText : kInvalidText, plfFONT_LARGE);
  }
  // Drawn whether or not a placement is shown, so a price goes on rising after the placement has
  // ended, until AgePrices removes it.
  for (const entPosingFloatingPrice& floating : m_render.GetFloatingPrices()) {
    // t runs from 0 to 1 over the price's life. With a lifetime of 2 and an age of 0.5 it is 0.25:
    // the alpha is 191 and the text has risen by a quarter of m_priceRise. A lifetime of zero
    // gives 1, fully transparent, and avoids the division.
    const f32 t = m_priceLifetime > 0.f ? floating.age / m_priceLifetime : 1.f;
    const u32 alpha = static_cast<u32>(std::clamp(255.f - t * 255.f, 0.f, 255.f));
    std::snprintf(number, sizeof(number), "%d -", static_cast<i32>(floating.amount));
    DrawWorldPlacementText(floating.where, kmPnt2<float>(-HalfTextWidth(number, plfFONT_LARGE), -t * m_priceRise),
                           kTextDepth, krStringBasic<char>(number), (alpha << 24) | (kValidPrice & 0xFFFFFFu),
                           plfFONT_LARGE);
  }
}
