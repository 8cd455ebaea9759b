#include "EntityController/entPosingRender.h"

#include <algorithm>
#include <cmath>

#include "D3D9/plD3D9.h"
#include "EntityController/entBase.h"
#include "EntityController/entPosing.h"
#include "GeneralController/genModuleChrono.h"
#include "Graph3D/LowLevel/kgEngineDevice.h"
#include "SceneGraph/sgGraphic.h"

namespace {

constexpr f32 kPulseTurn = 6.2831853f;
// The decal floats this far above the ground.
constexpr f32 kDecalLift = 10.f;

// The colours of the placement states: refused, valid with a bad worker
// count, valid road removal, valid.
constexpr entPosingColour kInvalid{1.f, 0.2f, 0.2f, 0.7f, 0.8f};
constexpr entPosingColour kWorkersBad{1.f, 0.5f, 0.25f, 0.7f, 0.8f};
constexpr entPosingColour kRemoval{0.06f, 0.51f, 0.89f, 0.7f, 0.8f};
constexpr entPosingColour kValid{0.2f, 0.8f, 0.f, 0.7f, 1.f};

u32 Byte(f32 v) {
  if (!(v > 0.f)) return 0;
  if (v >= 1.f) return 255;
  return static_cast<u32>(v * 255.f + 0.5f);
}

typedef std::vector<kmPnt3<float>> Points;

// Keeps the part of the convex polygon on the inner side of the edge a-b
// (the side of the inside point).
void ClipByEdge(const Points& in, const kmPnt2<float>& a, const kmPnt2<float>& b, f32 inside, Points& out) {
  out.clear();
  const auto side = [&](const kmPnt3<float>& p) {
    return ((b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x)) * inside;
  };
  for (size_t k = 0; k < in.size(); ++k) {
    const kmPnt3<float>& p = in[k];
    const kmPnt3<float>& q = in[(k + 1) % in.size()];
    const f32 sp = side(p), sq = side(q);
    if (sp >= 0.f) out.push_back(p);
    if ((sp >= 0.f) != (sq >= 0.f)) {
      const f32 t = sp / (sp - sq);
      out.emplace_back(p.x + t * (q.x - p.x), p.y + t * (q.y - p.y), p.z + t * (q.z - p.z));
    }
  }
}

}  // namespace

entPosingColour entPosingRender::Colour(bool valid, bool workerCountBad, i32 type, f32 phase, bool fixedFunction) {
  if (!valid) return kInvalid;
  if (workerCountBad) return kWorkersBad;
  if (type == entPOSE_DESTRUCTION) return kRemoval;
  entPosingColour c = kValid;
  const f32 pulse = std::cos(kPulseTurn * phase);
  c.wave = fixedFunction ? 0.65f + 0.15f * pulse : 0.5f + 0.3f * pulse;
  return c;
}

u32 entPosingRender::TextureFactor(const entPosingColour& c) {
  return Byte(c.a) << 24 | Byte(c.r * c.wave) << 16 | Byte(c.g * c.wave) << 8 | Byte(c.b * c.wave);
}

void entPosingRender::BuildFootprintDecal(const FootprintRect& footprint, const FootprintTerrain& terrain,
                                          Points& out) {
  out.clear();
  const f32 cell = terrain.CellSize();
  if (!(cell > 0.f)) return;
  f32 bounds[4];
  footprint.GetBounds(bounds, 0.f);
  for (f32 v : bounds) {
    if (!std::isfinite(v)) return;
  }
  const i32 columns = terrain.Columns(), rows = terrain.Rows();
  const i32 i0 = std::max(0, static_cast<i32>(std::floor(bounds[0] / cell)));
  const i32 j0 = std::max(0, static_cast<i32>(std::floor(bounds[1] / cell)));
  const i32 i1 = std::min(columns - 2, static_cast<i32>(std::floor(bounds[2] / cell)));
  const i32 j1 = std::min(rows - 2, static_cast<i32>(std::floor(bounds[3] / cell)));
  kmPnt2<float> corners[4];
  footprint.GetCorners(corners);
  // The corners run one way round; the inside lies on the side of the centre.
  const kmPnt2<float> centre((corners[0].x + corners[2].x) * 0.5f, (corners[0].y + corners[2].y) * 0.5f);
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
      for (const Points& triangle : {Points{a, b, c}, Points{a, c, d}}) {
        polygon = triangle;
        for (u32 k = 0; k < 4 && !polygon.empty(); ++k) {
          ClipByEdge(polygon, corners[k], corners[(k + 1) % 4], inside, clipped);
          polygon.swap(clipped);
        }
        // The points keep the heights of the cell triangle they lie in.
        for (size_t k = 1; k + 1 < polygon.size(); ++k) {
          out.push_back(polygon[0]);
          out.push_back(polygon[k]);
          out.push_back(polygon[k + 1]);
        }
      }
    }
  }
}

void entPosingRender::DrawDecal(IDirect3DDevice9* device, const Points& triangles, u32 textureFactor) {
  if (!device || triangles.size() < 3) return;
  // Every state changed here is given back afterwards, so that the engine's
  // own record of the device's states stays true.
  const D3DRENDERSTATETYPE renderStates[] = {D3DRS_ZENABLE,  D3DRS_ZWRITEENABLE, D3DRS_ALPHABLENDENABLE,
                                             D3DRS_SRCBLEND, D3DRS_DESTBLEND,    D3DRS_CULLMODE,
                                             D3DRS_LIGHTING, D3DRS_TEXTUREFACTOR};
  const DWORD renderValues[] = {TRUE,         FALSE, TRUE,         D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA,
                                D3DCULL_NONE, FALSE, textureFactor};
  const struct {
    DWORD stage;
    D3DTEXTURESTAGESTATETYPE type;
    DWORD value;
  } stageStates[] = {{0, D3DTSS_COLOROP, D3DTOP_SELECTARG1},
                     {0, D3DTSS_COLORARG1, D3DTA_TFACTOR},
                     {0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1},
                     {0, D3DTSS_ALPHAARG1, D3DTA_TFACTOR},
                     {0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE},
                     {1, D3DTSS_COLOROP, D3DTOP_DISABLE}};
  constexpr size_t kRender = sizeof(renderStates) / sizeof(renderStates[0]);
  constexpr size_t kStage = sizeof(stageStates) / sizeof(stageStates[0]);
  DWORD savedRender[kRender] = {}, savedStage[kStage] = {}, savedFvf = 0;
  D3DMATRIX savedWorld{};
  IDirect3DBaseTexture9* savedTexture = nullptr;
  for (size_t k = 0; k < kRender; ++k) device->GetRenderState(renderStates[k], &savedRender[k]);
  for (size_t k = 0; k < kStage; ++k)
    device->GetTextureStageState(stageStates[k].stage, stageStates[k].type, &savedStage[k]);
  device->GetFVF(&savedFvf);
  device->GetTransform(D3DTS_WORLD, &savedWorld);
  device->GetTexture(0, &savedTexture);

  D3DMATRIX lift{};
  lift._11 = lift._22 = lift._33 = lift._44 = 1.f;
  lift._43 = kDecalLift;
  device->SetTransform(D3DTS_WORLD, &lift);
  for (size_t k = 0; k < kRender; ++k) device->SetRenderState(renderStates[k], renderValues[k]);
  for (const auto& state : stageStates) device->SetTextureStageState(state.stage, state.type, state.value);
  device->SetTexture(0, nullptr);
  device->SetFVF(D3DFVF_XYZ);
  device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, static_cast<UINT>(triangles.size() / 3), triangles.data(),
                          sizeof(kmPnt3<float>));

  for (size_t k = 0; k < kRender; ++k) device->SetRenderState(renderStates[k], savedRender[k]);
  for (size_t k = 0; k < kStage; ++k)
    device->SetTextureStageState(stageStates[k].stage, stageStates[k].type, savedStage[k]);
  device->SetFVF(savedFvf);
  device->SetTransform(D3DTS_WORLD, &savedWorld);
  device->SetTexture(0, savedTexture);
  if (savedTexture) savedTexture->Release();
}

void entPosingRender::Advance(f32 seconds) {
  if (!std::isfinite(seconds) || seconds < 0.f) return;
  m_phase += seconds;
  if (m_phase > 1.f) m_phase = 0.f;
}

void entPosing::Render() {
  const genModuleChrono* clock = genModuleChrono::GetInstance();
  if (clock) m_render.Advance(static_cast<f32>(clock->GetFrameTime() * 0.001));
  DrawPreview(kgEngineDevice());
}

void entPosing::DrawPreview(IDirect3DDevice9* device) {
  if (!device || !m_bActive || !m_bMoved || m_bSuspended || !IsReady()) return;
  // Not built yet: the road strips, squares, bridge decks, walls and fields,
  // the influence ribbons and spheres, the price and error texts, the
  // floating prices, the effect files "Posing.fx" and "PosingInfluence.fx"
  // with their shader technique; the fixed-function path draws.
  const bool footprintOnly = m_iType == entPOSE_ENTITY || m_iType == entPOSE_CAMP || m_iType == entPOSE_ENEMY_GROUP ||
                             m_iType == entPOSE_DECOR;
  if (!footprintOnly || !m_pPlacingEntity || !m_pPlacingEntity->GetSceneNode()) return;
  const FootprintTerrain* terrain = m_pTerrain ? m_pTerrain : GetWorldFootprintTerrain();
  if (!terrain) return;
  FootprintRect footprint;
  f32 box[6];
  if (m_pPlacingEntity->GetBoundingBox(box)) {
    footprint.SetFromBox(box, box + 3, m_pPlacingEntity->GetSceneNode()->GetWorldMatrix(), 0.f);
  } else {
    footprint = m_work.footprint;
  }
  std::vector<kmPnt3<float>>& triangles = m_render.Scratch();
  entPosingRender::BuildFootprintDecal(footprint, *terrain, triangles);
  const entPosingColour colour =
      entPosingRender::Colour(IsValid(), m_bWorkerCountBad != 0, m_iType, m_render.GetPhase(), true);
  entPosingRender::DrawDecal(device, triangles, entPosingRender::TextureFactor(colour));
}
