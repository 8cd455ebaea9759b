#include "TERRAINCONTROLLER/tcTerrainModule.h"

#include <cmath>
#include <cstring>

#include "Core/krStreamBin.h"
#include "FrameworkBase/wdWorldInstanceBase.h"
#include "TERRAINCONTROLLER/tcBrushModule.h"
#include "TERRAINCONTROLLER/tcTerrainController.h"
#include "TERRAINCONTROLLER/tcTerrainShaderModule.h"

namespace {

// The pick reads heights at the standard scale.
constexpr f32 kPickHeightScale = 0.25f;
// No ground lies above the highest sample.
constexpr f32 kHighestGround = 65535.f * kPickHeightScale;
// A bound on the walk whatever the ray: far more steps than crossing the
// largest map diagonally in coarse steps and refining one cell.
constexpr u32 kMaxPickSteps = 1u << 22;

bool Finite(const kmPnt3<f32>& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

// The world's overlay steps, when a subsystem arbitrates the ground's
// overlay; none otherwise.
const wdWorldHooks* OverlayArbiter() {
  const wdWorldInstanceBase* world = wdWorldInstanceBase::GetInstance();
  if (!world || !world->GetHooks().Has(wdWorldHook::ShowOverlay)) return nullptr;
  return &world->GetHooks();
}

wdHookArgs SoilOverlayArgs(const kgImageClass* image) {
  wdHookArgs args;
  args.m_overlayMode = tcTerrainModule::kSoilOverlayMode;
  args.m_overlayImage = image;
  return args;
}

}  // namespace

tcTerrainModule::tcTerrainModule(tcTerrainController* controller) : wdModuleBase(controller), m_pTerrain(controller) {}

tcTerrainModule::~tcTerrainModule() = default;

void tcTerrainModule::m_vIgnite(const char* name) {
  wdModuleBase::m_vIgnite(name);
  const tcTerrainSize& size = m_pTerrain->GetSize();
  m_pHeights = std::make_unique<tcHeightMap>(&m_pTerrain->GetSize());
  m_pHeights->Resize(size.Width, size.Height, tcHeightMap::kDefaultFill);
  m_pSoils = std::make_unique<tcSoilMap>(&m_pTerrain->GetSize());
  m_pSoils->Reset();
}

void tcTerrainModule::m_vKill() {
  // An arbiter showing the soil image lets it go before it goes.
  if (const wdWorldHooks* arbiter = OverlayArbiter())
    arbiter->Run(wdWorldHook::HideOverlay, SoilOverlayArgs(&m_soilImage));
  wdModuleBase::m_vKill();
  m_pHeights.reset();
  m_pSoils.reset();
}

void tcTerrainModule::m_vReset() {
  const tcTerrainSize& size = m_pTerrain->GetSize();
  if (m_pHeights) m_pHeights->Resize(size.Width, size.Height, tcHeightMap::kDefaultFill);
  if (m_pSoils) m_pSoils->Reset();
}

void tcTerrainModule::m_vProcess() {
  if (!m_pSoils || !m_pSoils->IsDirty() || !IsSoilMapShown()) return;
  m_pSoils->BuildSoilImage();
  if (CopySoilImage()) SendSoilImage();
}

void tcTerrainModule::ShowSoilMap() {
  if (!m_pSoils) return;
  if (m_pSoils->IsDirty()) m_pSoils->BuildSoilImage();
  if (!CopySoilImage()) return;
  if (const wdWorldHooks* arbiter = OverlayArbiter()) {
    arbiter->Run(wdWorldHook::ShowOverlay, SoilOverlayArgs(&m_soilImage));
    return;
  }
  m_bSoilOverlay = 1;
  SendSoilImage();
}

void tcTerrainModule::HideSoilMap() {
  if (const wdWorldHooks* arbiter = OverlayArbiter()) {
    arbiter->Run(wdWorldHook::HideOverlay, SoilOverlayArgs(&m_soilImage));
    return;
  }
  if (!m_bSoilOverlay) return;
  m_bSoilOverlay = 0;
  if (tcTerrainShaderModule* shader = m_pTerrain->GetShaderModule()) shader->SetOverlayVisible(false);
}

bool tcTerrainModule::IsSoilMapShown() const {
  if (const wdWorldHooks* arbiter = OverlayArbiter())
    return arbiter->Run(wdWorldHook::IsOverlayShown, SoilOverlayArgs(nullptr));
  return m_bSoilOverlay != 0;
}

bool tcTerrainModule::CopySoilImage() {
  const u32 w = m_pSoils->Classes().GetWidth();
  const u32 h = m_pSoils->Classes().GetHeight();
  const std::vector<u32>& pixels = m_pSoils->GetSoilImage();
  if (w == 0 || h == 0 || pixels.size() != static_cast<std::size_t>(w) * h) return false;
  const kgImageSize size{static_cast<i32>(w), static_cast<i32>(h)};
  if (m_soilImage.GetColorType() != kgCT_A8R8G8B8 || m_soilImage.GetWidth() != size.width ||
      m_soilImage.GetHeight() != size.height) {
    if (!m_soilImage.Create(size, kgCT_A8R8G8B8)) return false;
  }
  for (u32 j = 0; j < h; ++j)
    std::memcpy(m_soilImage.GetRow(j), pixels.data() + static_cast<std::size_t>(j) * w, w * sizeof(u32));
  return true;
}

void tcTerrainModule::SendSoilImage() {
  if (tcTerrainShaderModule* shader = m_pTerrain->GetShaderModule()) shader->SetOverlayImage(m_soilImage);
}

bool tcTerrainModule::PickFromScreen(i32 x, i32 y, kmPnt3<f32>& out) const {
  kmPnt3<f32> origin, direction;
  return tcBrushModule::PixelRay(x, y, origin, direction) && PickRay(origin, direction, out);
}

bool tcTerrainModule::m_bSerializeSituation(krStreamIO* stream) {
  if (!m_pHeights || !m_pSoils || !stream) return false;
  if (stream->GetSerializeMode() != krSERIALIZE_LOAD)
    return m_pHeights->Serialize(stream) && m_pSoils->Serialize(stream);
  // Both blocks are read into a copy first, so a refused soil block leaves
  // the heights as they were.
  tcHeightMap heights(&m_pTerrain->GetSize());
  if (!heights.Serialize(stream)) return false;
  tcSoilMap soils(&m_pTerrain->GetSize());
  soils.SetSoilColours(m_pSoils->GetSoilColours()[0], m_pSoils->GetSoilColours()[1], m_pSoils->GetSoilColours()[2]);
  soils.ForestFloor() = std::move(m_pSoils->ForestFloor());
  const bool soilRead = soils.Serialize(stream);
  m_pSoils->ForestFloor() = std::move(soils.ForestFloor());
  if (!soilRead) return false;
  // A block of an unknown version reads nothing and changes nothing.
  if (heights.GetWidth() != 0) *m_pHeights = std::move(heights);
  if (soils.Classes().GetWidth() != 0) {
    m_pSoils->Classes() = std::move(soils.Classes());
    m_pSoils->Soils() = std::move(soils.Soils());
    m_pSoils->Variants() = std::move(soils.Variants());
    m_pSoils->SetDirty();
  }
  return true;
}

void tcTerrainModule::OnClassesChanged(i32 minX, i32 minY, i32 maxX, i32 maxY) {
  if (!m_pHeights || !m_pSoils) return;
  m_pSoils->RecomputeClasses(*m_pHeights, m_pTerrain->GetWaterLevelRaw(), minX, minY, maxX, maxY);
}

void tcTerrainModule::OnForestChanged(i32 minX, i32 minY, i32 maxX, i32 maxY) {
  if (m_pSoils) m_pSoils->RecomputeForestFloor(minX, minY, maxX, maxY);
}

bool tcTerrainModule::PickRay(const kmPnt3<f32>& origin, const kmPnt3<f32>& direction, kmPnt3<f32>& out) const {
  if (!m_pHeights) return false;
  if (direction.x == 0.f && direction.y == 0.f && direction.z == 0.f) return false;
  if (!Finite(origin) || !Finite(direction)) return false;
  const f32 c = m_pTerrain->GetSize().CellSize;
  const f32 w = static_cast<f32>(m_pHeights->GetWidth());
  const f32 h = static_cast<f32>(m_pHeights->GetHeight());
  const f32 length = direction.Length();
  if (!(length > 0.f) || !std::isfinite(length)) return false;
  const kmPnt3<f32> unit = direction * (1.f / length);
  kmPnt3<f32> p = origin;
  kmPnt3<f32> d = unit * c;
  bool refined = false;
  for (u32 step = 0; step < kMaxPickSteps; ++step) {
    const f32 fx = p.x / c;
    const f32 fy = p.y / c;
    const f32 t = m_pHeights->SampleBilinear(fx, fy) * kPickHeightScale;
    if (t > p.z) {
      p = kmPnt3<f32>(p.x - d.x, p.y - d.y, p.z - d.z);
      out = p;
      if (fx < 0.f || fx >= w || fy < 0.f || fy >= h) return false;
      if (refined) return true;
      d = unit;
      refined = true;
    }
    const kmPnt3<f32> before = p;
    p = kmPnt3<f32>(p.x + d.x, p.y + d.y, p.z + d.z);
    out = p;
    // A step too small for the coordinates' precision goes nowhere.
    if (p == before) return false;
    if (fx < 0.f && d.x < 0.f) {
      out.x = 0.f;
      out.z = t;
      return false;
    }
    if (fx >= w && d.x > 0.f) {
      out.x = w * c;
      out.z = t;
      return false;
    }
    if (fy < 0.f && d.y < 0.f) {
      out.y = 0.f;
      out.z = t;
      return false;
    }
    if (fy >= h && d.y > 0.f) {
      out.y = h * c;
      out.z = t;
      return false;
    }
    // Above every possible ground and not descending, or beside the map
    // below every possible ground, not climbing and never coming over the
    // map: it never meets it. (A point below 0 that comes over the map is
    // under the ground there: the walk finds it.)
    if (p.z > kHighestGround && d.z >= 0.f) return false;
    const bool neverOverMap = (p.x < 0.f && d.x <= 0.f) || (p.x >= w * c && d.x >= 0.f) || (p.y < 0.f && d.y <= 0.f) ||
                              (p.y >= h * c && d.y >= 0.f);
    if (p.z < 0.f && d.z <= 0.f && neverOverMap) return false;
  }
  return false;
}
