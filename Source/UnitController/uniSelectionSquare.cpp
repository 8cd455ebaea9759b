/*
 * Turns an entity into a closed polygon on the ground, pushes a copy of it outwards and fills the
 * gap with a triangle strip that follows the terrain. Setting an entity runs Rebuild, which stores
 * finished vertices in one of two bands; Render only submits what is stored. A band therefore
 * keeps its place when its entity moves or the ground changes, until an entity is set again. An
 * empty vertex list means nothing to draw.
 */
#include "UnitController/uniSelectionSquare.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "D3D9/plD3D9.h"
#include "EntityController/entBase.h"
#include "EntityController/entBridge.h"
#include "EntityController/entClassIds.h"
#include "EntityController/entField.h"
#include "EntityController/entPosing.h"
#include "EntityController/entPrototypeData.h"
#include "EntityController/entWall.h"
#include "EntityController/entWallDefense.h"
#include "GeneralController/genModuleChrono.h"
#include "Graph3D/LowLevel/kgEngineDevice.h"
#include "Plateform/FootprintRect.h"
#include "Plateform/PlateformUtil.h"
#include "TERRAINCONTROLLER/tcTerrainController.h"

namespace {

// Writes five points, the fifth being the first corner again (4 % 4 is 0). BuildBand walks from
// point to point without joining the last to the first, so without the repeat one side would stay
// open.
void CloseRect(const FootprintRect& rect, kmPolygonContour& out) {
  kmPnt2<float> corners[4];
  rect.GetCorners(corners);
  out.clear();
  for (u32 i = 0; i <= 4; ++i) out.push_back(corners[i % 4]);
}

f32 WidthOf(const entBase* entity) {
  const entPrototypeData* data = entity ? entity->GetPrototypeData() : nullptr;
  return data ? data->linearCollisionWidth : entPrototypeData().linearCollisionWidth;
}

// The render and stage states the band draws with, put back afterwards.
class BandStates {
 public:
  explicit BandStates(IDirect3DDevice9* device) : m_device(device) {
    for (size_t i = 0; i < std::size(kRender); ++i) {
      m_device->GetRenderState(kRender[i].type, &m_oldRender[i]);
      m_device->SetRenderState(kRender[i].type, kRender[i].value);
    }
    for (size_t i = 0; i < std::size(kStage); ++i) {
      m_device->GetTextureStageState(0, kStage[i].type, &m_oldStage[i]);
      m_device->SetTextureStageState(0, kStage[i].type, kStage[i].value);
    }
    m_device->GetFVF(&m_fvf);
    m_device->GetTransform(D3DTS_WORLD, &m_world);
    // GetTexture adds a reference to the texture it returns, which the destructor gives back once
    // the texture is bound again.
    m_device->GetTexture(0, &m_texture);
    D3DMATRIX lifted = {};
    lifted._11 = lifted._22 = lifted._33 = lifted._44 = 1.f;
    // With Direct3D's row vectors the fourth row is the translation, so this raises z by 30. The
    // vertices are already in world coordinates and need no other transform.
    lifted._43 = uniSelectionSquare::kBandLift;
    m_device->SetTransform(D3DTS_WORLD, &lifted);
    m_device->SetFVF(D3DFVF_XYZ);
    m_device->SetTexture(0, nullptr);
  }
  ~BandStates() {
    for (size_t i = 0; i < std::size(kRender); ++i) m_device->SetRenderState(kRender[i].type, m_oldRender[i]);
    for (size_t i = 0; i < std::size(kStage); ++i) m_device->SetTextureStageState(0, kStage[i].type, m_oldStage[i]);
    m_device->SetFVF(m_fvf);
    m_device->SetTransform(D3DTS_WORLD, &m_world);
    m_device->SetTexture(0, m_texture);
    if (m_texture) m_texture->Release();
  }
  BandStates(const BandStates&) = delete;
  BandStates& operator=(const BandStates&) = delete;

 private:
  struct RenderState {
    D3DRENDERSTATETYPE type;
    DWORD value;
  };
  struct StageState {
    D3DTEXTURESTAGESTATETYPE type;
    DWORD value;
  };
  // Yellow at alpha 200 from the texture factor, blended, never fogged nor lit.
  static constexpr RenderState kRender[] = {
      {D3DRS_ZENABLE, TRUE},
      {D3DRS_ZWRITEENABLE, FALSE},
      {D3DRS_ALPHABLENDENABLE, TRUE},
      {D3DRS_SRCBLEND, D3DBLEND_SRCALPHA},
      {D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA},
      {D3DRS_SPECULARENABLE, FALSE},
      {D3DRS_FOGENABLE, FALSE},
      {D3DRS_FILLMODE, D3DFILL_SOLID},
      {D3DRS_COLORVERTEX, TRUE},
      {D3DRS_CULLMODE, D3DCULL_NONE},
      {D3DRS_LIGHTING, FALSE},
      {D3DRS_TEXTUREFACTOR, uniSelectionSquare::kTextureFactor},
  };
  static constexpr StageState kStage[] = {
      {D3DTSS_COLOROP, D3DTOP_SELECTARG1},
      {D3DTSS_COLORARG1, D3DTA_TFACTOR},
      {D3DTSS_ALPHAOP, D3DTOP_SELECTARG1},
      {D3DTSS_ALPHAARG1, D3DTA_TFACTOR},
  };
  IDirect3DDevice9* m_device;
  DWORD m_oldRender[std::size(kRender)] = {};
  DWORD m_oldStage[std::size(kStage)] = {};
  DWORD m_fvf = 0;
  D3DMATRIX m_world = {};
  IDirect3DBaseTexture9* m_texture = nullptr;
};

}  // namespace

f32 uniSelectionSquare::TerrainGround(f32 x, f32 y) {
  const tcTerrainController* terrain = tcTerrainController::GetInstance();
  if (!terrain) return 0.f;
  return std::max(terrain->GetHeight(x, y), terrain->GetWaterLevel());
}

// Inner and outer points are paired by index; what one contour has beyond the other is ignored. A
// closed rectangle of 1000 by 200 with five outer points gives 3 + 1 + 3 + 1 pairs and a closing
// one: 18 vertices.
void uniSelectionSquare::BuildBand(Band& band, const Ground& ground) {
  band.vertices.clear();
  const kmPolygonContour& p = band.inner;
  const kmPolygonContour& q = band.outer;
  const size_t n = std::min(p.size(), q.size());
  const auto at = [&](f32 x, f32 y) { return kmPnt3<float>(x, y, ground(x, y)); };
  // A pair more would overrun the buffer: the band is cut there.
  const auto room = [&] { return band.vertices.size() + 2 <= kMaxVertices; };
  for (size_t i = 0; n >= 2 && i + 1 < n && room(); ++i) {
    const f32 dx = p[i + 1].x - p[i].x, dy = p[i + 1].y - p[i].y;
    const f32 length = std::sqrt(dx * dx + dy * dy);
    // An edge of 1000 gives 3.33, cut to 3 segments of about 333; one of 200 gives 0.67, cut to 0
    // and raised to 1, which also keeps the next division off zero.
    const i32 segments = std::max(static_cast<i32>(length * kSegmentsPerUnit), 1);
    const f32 step = length / static_cast<f32>(segments);
    // Two equal points in a row have no direction, so zero is used instead of dividing by a zero
    // length.
    const f32 ux = length > 0.f ? dx / length : 0.f, uy = length > 0.f ? dy / length : 0.f;
    kmPnt3<float> a = at(p[i].x, p[i].y), b = at(q[i].x, q[i].y);
    for (i32 s = 0; s < segments && room(); ++s) {
      band.vertices.push_back(b);
      band.vertices.push_back(a);
      // The outer point takes the inner edge's step too. The pair reached after the last step is
      // not stored: the next edge starts from its exact corners, so differences in length and
      // rounding end there.
      a = at(a.x + ux * step, a.y + uy * step);
      b = at(b.x + ux * step, b.y + uy * step);
    }
  }
  if (n >= 1 && room()) {
    band.vertices.push_back(at(q[n - 1].x, q[n - 1].y));
    band.vertices.push_back(at(p[n - 1].x, p[n - 1].y));
  }
}

bool uniSelectionSquare::ShowsOutline(const entBase& entity) {
  if (genModuleChrono::GetScreenState() == genModuleChrono::kScreenLandscapeEditor) return true;
  const entPrototypeData* data = entity.GetPrototypeData();
  return !data || data->showOutline;
}

bool uniSelectionSquare::FootprintPolygon(entBase& entity, kmPolygonContour& out) {
  FootprintRect rect;
  if (!entPosing::GetEntityFootprint(&entity, 0.f, rect)) return false;
  CloseRect(rect, out);
  return true;
}

// The first kind that matches decides, and anything else falls back to the plain footprint. False
// means there is nothing to outline.
bool uniSelectionSquare::KindPolygon(entBase& entity, kmPolygonContour& out) {
  if (entity.IsKindOf(entCLASS_FIELD)) {
    out = static_cast<entField&>(entity).GetSurfaceOutline();
    return true;
  }
  if (entity.IsKindOf(entCLASS_WALL_DEFENSE)) {
    const auto& chain = static_cast<entWallDefense&>(entity);
    // The width comes from the first element, so an empty chain has to leave before front() is
    // called.
    if (chain.GetElements().empty()) return false;
    const f32 w = WidthOf(chain.GetElements().front());
    FootprintRect rect;
    rect.SetFromSegment(kmPnt2<float>(chain.GetBegin().x, chain.GetBegin().y),
                        kmPnt2<float>(chain.GetEnd().x, chain.GetEnd().y), w, w);
    CloseRect(rect, out);
    return true;
  }
  if (entity.IsKindOf(entCLASS_BRIDGE)) {
    // Indices 0, 1 and 3, 4 are the x and y of the two ends; heights come later, from BuildBand.
    const f32* segment = static_cast<entBridge&>(entity).GetSegment();
    FootprintRect rect;
    rect.SetFromSegment(kmPnt2<float>(segment[0], segment[1]), kmPnt2<float>(segment[3], segment[4]), 0.f,
                        WidthOf(&entity));
    CloseRect(rect, out);
    return true;
  }
  return FootprintPolygon(entity, out);
}

// Everything is emptied first, so each early return leaves a band that is not drawn.
void uniSelectionSquare::Rebuild(Band& band, entBase* entity, bool byKind) {
  band.vertices.clear();
  band.inner.clear();
  band.outer.clear();
  if (!entity || !ShowsOutline(*entity)) return;
  if (!(byKind ? KindPolygon(*entity, band.inner) : FootprintPolygon(*entity, band.inner))) return;
  OffsetPolygon2D(band.inner, kBandWidth, band.outer);
  BuildBand(band, &TerrainGround);
}

void uniSelectionSquare::SetSelected(entBase* entity) { Rebuild(m_a, entity, true); }

void uniSelectionSquare::SetSecond(entBase* entity) { Rebuild(m_b, entity, false); }

void uniSelectionSquare::Draw(const Band& band) {
  IDirect3DDevice9* device = kgEngineDevice();
  // A strip of v vertices makes v - 2 triangles. Under three there is none, and with zero the
  // unsigned subtraction would wrap round to a huge count.
  if (!device || band.vertices.size() < 3) return;
  device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, static_cast<UINT>(band.vertices.size() - 2), band.vertices.data(),
                          sizeof(kmPnt3<float>));
}

void uniSelectionSquare::Render() const {
  IDirect3DDevice9* device = kgEngineDevice();
  if (!device || (m_a.vertices.empty() && m_b.vertices.empty())) return;
  // The object has to be named: it lives until Render ends, so both bands are drawn before its
  // destructor puts the states back.
  const BandStates states(device);
  Draw(m_a);
  Draw(m_b);
}
