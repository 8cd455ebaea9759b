/*
 * Owns the terrain's size record and five modules (terrain, water, shader, brush and border), and
 * runs them in a set order through reset, process and render. Height and normal queries go from a
 * world position to a cell and one of its two triangles, then interpolate the height map's
 * samples. Edits are reported through the On...Changed methods, which pass the rectangle to the
 * modules concerned. m_vIgnite creates the modules; the calls here test for them, so without a
 * height map heights read as 0. On loading, the size is settled before the modules read their
 * blocks.
 */
#include "TERRAINCONTROLLER/tcTerrainController.h"

#include <algorithm>
#include <cmath>

#include "Core/krFileZipDir.h"
#include "Core/krLogChannelManager.h"
#include "Core/krMem.h"
#include "Core/krStreamBin.h"
#include "FrameworkBase/wdGlobalIni.h"
#include "FrameworkBase/wdLogChannels.h"
#include "FrameworkBase/wdSituationVersion.h"
#include "FrameworkBase/wdWorldInstanceBase.h"
#include "GeneralController/genCameraController.h"
#include "GeneralController/genGeneralController.h"
#include "GeneralController/genModuleOptionGraph.h"
#include "GeneralController/genModuleProfiler.h"
#include "Graph3D/Disp/dispDev.h"
#include "Graph3D/Light/lgtLight.h"
#include "Graph3D/LowLevel/kgEngineDx.h"
#include "Math/kmMatrix4.h"
#include "TERRAINCONTROLLER/TerrainBorderModule.h"
#include "TERRAINCONTROLLER/tcBrushModule.h"
#include "TERRAINCONTROLLER/tcTerrainModule.h"
#include "TERRAINCONTROLLER/tcTerrainShader.h"
#include "TERRAINCONTROLLER/tcTerrainShaderModule.h"
#include "TERRAINCONTROLLER/tcWaterModule.h"

namespace {

// Names and colours are paired by position and read up to kRasterCount, so a new bar needs an
// entry at the same place in both tables.
constexpr const char* kRasterNames[] = {"Process : TerrainController",
                                        "Render : TerrainController",
                                        "HeightmapProcess",
                                        "SplatterProcess",
                                        "WaterProcess",
                                        "TerrainProcess",
                                        "HeightmapRender",
                                        "SplatterRender",
                                        "WaterRender",
                                        "TerrainRender",
                                        "Render QuadTree"};
// Raster bar colours (ARGB): the controller's two in white, the modules' in
// a green and a blue family.
constexpr u32 kRasterColours[] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFF40C040, 0xFF60E060, 0xFF4080FF, 0xFF80A0FF,
                                  0xFF208020, 0xFF40A040, 0xFF2040C0, 0xFF4060E0, 0xFFC0C040};
// Used by ResetTerrainSize: a block of 8 cells at 800 units is 6400 units wide.
constexpr f32 kResetCellSize = 800.f;
constexpr u32 kResetBlockSize = 8;

// The module is killed before it is deleted. Clearing the caller's pointer lets the destructor run
// after m_vKill without destroying anything twice.
template <class T>
void Destroy(T*& module) {
  if (!module) return;
  module->m_vKill();
  KR_DELETE(module);
  module = nullptr;
}

// Weighted sum of three normals brought back to unit length, since a blend of unit vectors is
// shorter than 1. If they cancel out the result points straight up.
kmPnt3<f32> Blend(const kmPnt3<f32>& a, f32 wa, const kmPnt3<f32>& b, f32 wb, const kmPnt3<f32>& c, f32 wc) {
  const kmPnt3<f32> n(a.x * wa + b.x * wb + c.x * wc, a.y * wa + b.y * wb + c.y * wc, a.z * wa + b.z * wb + c.z * wc);
  const f32 length = n.Length();
  return length > 0.f ? n * (1.f / length) : kmPnt3<f32>(0.f, 0.f, 1.f);
}

// The cameras' questions about the ground, answered by the live terrain.
class TerrainGround : public genCameraGround {
 public:
  void GetExtent(f32& x, f32& y) const override {
    const tcTerrainController* terrain = GetTerrainController();
    const tcTerrainSize size = terrain ? terrain->GetSize() : tcTerrainSize();
    // The extent counts the cells of whole blocks, not samples: 8 blocks of 8 cells at 800 units
    // give 51200. Without a terrain a default size record answers.
    x = static_cast<f32>(size.BlocksX * size.BlockSize) * size.CellSize;
    y = static_cast<f32>(size.BlocksY * size.BlockSize) * size.CellSize;
  }
  f32 GetHeight(f32 x, f32 y) const override {
    const tcTerrainController* terrain = GetTerrainController();
    return terrain ? terrain->GetHeight(x, y) : 0.f;
  }
  f32 GetDefaultGroundHeight() const override {
    const tcTerrainController* terrain = GetTerrainController();
    return terrain ? terrain->GetDefaultGroundHeight() : 0.f;
  }
  f32 GetWaterLevel() const override {
    const tcTerrainController* terrain = GetTerrainController();
    return terrain ? terrain->GetWaterLevel() : 0.f;
  }
  bool PickRay(const kmPnt3<float>& origin, const kmPnt3<float>& direction, kmPnt3<float>& out) const override {
    const tcTerrainController* terrain = GetTerrainController();
    const tcTerrainModule* module = terrain ? terrain->GetTerrainModule() : nullptr;
    return module && module->PickRay(origin, direction, out);
  }
};

// Holds no state and looks the controller up on every call, so one static object can serve
// whichever controller is live.
TerrainGround g_ground;

}  // namespace

tcTerrainController* GetTerrainController() { return tcTerrainController::GetInstance(); }

bool TerrainHeightCallback(f32* x, f32* y, f32* out) {
  tcTerrainController* terrain = GetTerrainController();
  // On false the output is left untouched.
  if (!terrain || !x || !y || !out) return false;
  *out = terrain->GetHeight(*x, *y);
  return true;
}

tcTerrainController::tcTerrainController() : krProcessInstance<tcTerrainController>(this) {
  genCameraGround::Set(&g_ground);
}

tcTerrainController::~tcTerrainController() {
  // The cameras lose their ground before the modules behind it go. A controller that is not the
  // live instance leaves the registration alone.
  if (GetInstance() == this) genCameraGround::Set(nullptr);
  Destroy(m_pTerrainModule);
  Destroy(m_pWaterModule);
  Destroy(m_pShaderModule);
  Destroy(m_pBrushModule);
  Destroy(m_pBorderModule);
}

void tcTerrainController::m_vIgnite(const char* name) {
  wdControllerBase::m_vIgnite(name);
  m_pTerrainModule = KR_NEW(krMEMCAT_DEFAULT, tcTerrainModule, this);
  if (m_pTerrainModule) m_pTerrainModule->m_vIgnite("");
  m_pWaterModule = KR_NEW(krMEMCAT_DEFAULT, tcWaterModule, this);
  if (m_pWaterModule) m_pWaterModule->m_vIgnite("");
  // The ground's textures load at the landscape texture quality.
  genModuleOptionGraph* options = genGeneralController::GetModuleOptionGraph();
  // The quality is pushed around the shader module alone and popped from the same options object;
  // the two calls must stay paired, or the landscape quality would apply to textures loaded later.
  if (options) options->PushTextureQuality(options->GetLandscapeTextureQuality());
  m_pShaderModule = KR_NEW(krMEMCAT_DEFAULT, tcTerrainShaderModule, this);
  if (m_pShaderModule) m_pShaderModule->m_vIgnite("");
  if (options) options->PopTextureQuality();
  m_pBrushModule = KR_NEW(krMEMCAT_DEFAULT, tcBrushModule, this);
  if (m_pBrushModule) m_pBrushModule->m_vIgnite("");
  m_pBorderModule = KR_NEW(krMEMCAT_DEFAULT, TerrainBorderModule, this);
  if (m_pBorderModule) m_pBorderModule->m_vIgnite("");
  if (genModuleProfiler* profiler = genGeneralController::GetModuleProfiler()) {
    for (u32 i = 0; i < kRasterCount; ++i) m_rasters[i] = profiler->CreateRaster(kRasterNames[i], kRasterColours[i]);
  }
  // On unless the ini says otherwise. The flag also stops m_vProcess and the shadow pass, not just
  // the drawing.
  m_bRender = !wdGlobalIni || wdGlobalIni->GetBool("GRAPHICS", "TerrainRender", true) ? 1 : 0;
}

bool tcTerrainController::m_bPostIgnite() {
  if (m_pBorderModule) m_pBorderModule->Invalidate();
  // The result is the shader module's; without one there is nothing to wait for.
  return m_pShaderModule ? m_pShaderModule->FinishIgnite() : true;
}

void tcTerrainController::m_vKill() {
  // The modules go before the base class shuts down, and their pointers are null when the
  // destructor comes to them.
  Destroy(m_pTerrainModule);
  Destroy(m_pWaterModule);
  Destroy(m_pShaderModule);
  Destroy(m_pBrushModule);
  Destroy(m_pBorderModule);
  wdControllerBase::m_vKill();
}

void tcTerrainController::m_vPrepareRender() {
  if (m_pWaterModule) m_pWaterModule->m_vPrepareRender();
  if (m_pBrushModule) m_pBrushModule->m_vPrepareRender();
}

void tcTerrainController::m_vReset() {
  // The block counts are derived first, so the modules, which are given this controller, reset
  // against an up-to-date record.
  m_size.ComputeBlocks();
  if (m_pTerrainModule) m_pTerrainModule->m_vReset();
  if (m_pBrushModule) m_pBrushModule->m_vReset();
  if (m_pShaderModule) m_pShaderModule->OnReset(0);
  if (m_pWaterModule) m_pWaterModule->m_vReset();
  if (m_pBorderModule) m_pBorderModule->m_vReset();
}

void tcTerrainController::m_vProcess() {
  // Leaving before BeginRaster keeps the profiler's begin and end calls paired.
  if (!m_bRender) return;
  genModuleProfiler* profiler = genGeneralController::GetModuleProfiler();
  if (profiler) profiler->BeginRaster(m_rasters[kRasterProcess]);
  if (m_pBrushModule) m_pBrushModule->m_vProcess();
  if (m_pWaterModule) m_pWaterModule->m_vProcess();
  if (m_pTerrainModule) m_pTerrainModule->m_vProcess();
  if (m_pShaderModule) m_pShaderModule->m_vProcess();
  if (profiler) profiler->EndRaster(m_rasters[kRasterProcess]);
}

void tcTerrainController::m_vRender() {
  if (!m_bRender) return;
  genModuleProfiler* profiler = genGeneralController::GetModuleProfiler();
  if (profiler) profiler->BeginRaster(m_rasters[kRasterRender]);
  if (g_pEngine) {
    kmMatrix4 identity;
    identity.SetIdentity();
    // Clears whatever world transform an earlier draw left on the device.
    g_pEngine->SetWorldMatrix(identity, true);
  }
  ApplyWeatherLight();
  if (m_pBrushModule) m_pBrushModule->m_vRender();
  if (m_pShaderModule) m_pShaderModule->m_vRender();
  if (m_pTerrainModule) m_pTerrainModule->m_vRender();
  if (m_pShaderModule) m_pShaderModule->RenderOverlay();
  RenderWaterAndBorder();
  // Set a second time so that later drawing starts from the weather light, whatever lights the
  // modules used.
  ApplyWeatherLight();
  if (profiler) profiler->EndRaster(m_rasters[kRasterRender]);
}

namespace {
// Shared by all controllers; null selects the built-in sun of ApplyWeatherLight.
tcTerrainController::WeatherLightSource g_tcWeatherLightSource = nullptr;
}  // namespace

void tcTerrainController::SetWeatherLightSource(WeatherLightSource source) { g_tcWeatherLightSource = source; }

void tcTerrainController::ApplyWeatherLight() {
  // A registered source takes over completely, and the sun below is then neither created nor
  // updated.
  if (g_tcWeatherLightSource) {
    g_tcWeatherLightSource();
    return;
  }
  // Without a weather module: the plain sun of tcGetWeather, alone in the
  // display device's light group.
  dispDev* cache = g_pEngine ? g_pEngine->GetStateCache() : nullptr;
  if (!cache) return;
  const tcTerrainWeather w = tcGetWeather();
  // The light is created once and kept; its colour, intensity and direction are refreshed on each
  // call.
  if (!m_pSun) {
    m_pSun = std::make_shared<lgtLight>();
    m_pSun->SetType(lgtKIND_DIRECTIONAL);
    m_pSun->SetHardwareLight(true);
  }
  m_pSun->SetDiffuse({w.diffuse[0], w.diffuse[1], w.diffuse[2], 1.f});
  m_pSun->SetIntensity(w.lightMultiplier);
  m_pSun->SetDirection(kmPnt3<f32>(w.lightDirection[0], w.lightDirection[1], w.lightDirection[2]));
  // m_vRender comes here twice a frame, so the old lights must go first or the sun would be added
  // again each time.
  cache->RemoveLights(true);
  cache->AddLight(m_pSun, true);
}

void tcTerrainController::DrawShadowPass() {
  if (m_bRender && m_pShaderModule) m_pShaderModule->RenderShadowPass();
}

void tcTerrainController::RenderWaterAndBorder() {
  if (m_pWaterModule) m_pWaterModule->m_vRender();
  if (m_pBorderModule) m_pBorderModule->m_vRender();
}

void tcTerrainController::SetSize(const tcTerrainSizeParams& params) {
  // Starts from the current record so that fields not in the parameters, such as the height scale,
  // carry over. The copy is checked before it replaces m_size, so a refused size changes nothing
  // and resets nothing.
  tcTerrainSize wanted = m_size;
  wanted.Width = params.Width;
  wanted.Height = params.Height;
  wanted.CellSize = params.CellSize;
  wanted.BlockSize = params.BlockSize;
  wanted.ComputeBlocks();
  if (const char* problem = wanted.Problem()) {
    KR_LOG(wdLOG_EDITOR_WARNING, "[tcTerrainController] size %u x %u refused: %s", params.Width, params.Height,
           problem);
    return;
  }
  m_size = wanted;
  m_vReset();
}

// Makes the map square, n x n samples, with the default cell and block size, then resets the whole
// world and not just the terrain. A refused n returns before either happens.
void tcTerrainController::ResetTerrainSize(u32 n) {
  tcTerrainSize wanted = m_size;
  wanted.Width = wanted.Height = n;
  wanted.CellSize = kResetCellSize;
  wanted.BlockSize = kResetBlockSize;
  wanted.ComputeBlocks();
  if (const char* problem = wanted.Problem()) {
    KR_LOG(wdLOG_EDITOR_WARNING, "[tcTerrainController] terrain size %u refused: %s", n, problem);
    return;
  }
  m_size = wanted;
  if (wdWorldInstanceBase* world = wdWorldInstanceBase::GetInstance()) {
    world->m_vReset();
  }
  // A world that does not hold this controller resets it here.
  if (!IsRegistered()) m_vReset();
  // Comes last, once the reset has been through the modules at the new size.
  if (m_pShaderModule) m_pShaderModule->ResetTerrain(nullptr);
}

bool tcTerrainController::m_bSaveSituation(krFileZipDir* archive) {
  KR_LOG(wdLOG_EDITOR_INFO, "[tcTerrainController] Saving...");
  krStreamBin stream;
  stream.SetSerializeMode(krSERIALIZE_SAVE);
  tcTerrainSize record = m_size;
  const bool written = stream.Write(&record, sizeof(record), 1) == 1;
  // Rewound and switched to load mode, because the archive now reads from the stream that was just
  // written.
  stream.Seek(0, 0);
  stream.SetSerializeMode(krSERIALIZE_LOAD);
  const bool stored = written && archive && archive->AddFileUndated(kSizeEntry, &stream, stream.GetSize(), false);
  if (!stored) KR_LOG(wdLOG_EDITOR_WARNING, "situation entry <%s> cannot be written", kSizeEntry);
  wdControllerBase::m_bSaveSituation(archive);
  // The size entry counts in the same report as the modules' entries, so a failure to write it
  // makes the save incomplete.
  ++(stored ? m_saveReport.m_entriesWritten : m_saveReport.m_writeFailures);
  // Modules that keep nothing in a situation are no failure.
  return m_saveReport.IsComplete();
}

// Checks that a size record is backed by data before grids of that size are allocated. A 1024 x
// 1024 map needs a declared size of at least 16 + 2097152 bytes. Small maps pass without a look at
// the archive.
bool tcTerrainController::HeightBlockHolds(krFileZipDir* archive, const tcTerrainSize& record) const {
  const u64 samples = static_cast<u64>(record.Width) * record.Height;
  if (samples <= kLargestUnbackedSamples) return true;
  // The module's entry: the situation version, the block's version, its two
  // sample counts, then two bytes a sample at least. Its declared size
  // bounds what it can hold.
  constexpr u64 kHeightBlockHead = 4 + 4 + 4 + 4;
  char name[kEntryNameSize];
  FormatEntryName(name, kEntryNameSize, m_pTerrainModule);
  u64 declared = archive->GetDeclaredSize(name);
  // When the formatted entry name yields nothing, the module's plain name is tried. If that is 0
  // as well, a large map is refused.
  if (declared == 0 && m_pTerrainModule) declared = archive->GetDeclaredSize(m_pTerrainModule->GetName());
  return declared >= kHeightBlockHead + samples * 2;
}

// The size comes first because the modules' blocks are compared with it; the soil map, for one,
// refuses a block of another size. A bad record returns false before any module loads, while an
// archive without the entry keeps the current size and goes on.
bool tcTerrainController::m_bLoadSituation(krFileZipDir* archive) {
  if (archive && archive->HasFile(kSizeEntry)) {
    krStreamBin stream;
    tcTerrainSize record;
    // The record is stored as a raw image of the struct, so a change to the layout of
    // tcTerrainSize makes existing entries unreadable.
    if (!archive->ExtractFile(kSizeEntry, &stream) || stream.GetSize() != sizeof(record)) {
      KR_LOG(wdLOG_EDITOR_WARNING, "[tcTerrainController] <%s> is not a %u-byte size record: the size is kept",
             kSizeEntry, static_cast<u32>(sizeof(record)));
      return false;
    }
    stream.Seek(0, 0);
    stream.SetSerializeMode(krSERIALIZE_LOAD);
    stream.Read(&record, sizeof(record), 1);
    const char* problem = record.Problem();
    // Asked only of a record that is sound in itself, as the sample count comes from its fields.
    if (!problem && !HeightBlockHolds(archive, record)) problem = "more samples than the level's height block holds";
    if (problem) {
      KR_LOG(wdLOG_EDITOR_WARNING, "[tcTerrainController] <%s> refused (%s): the size is kept", kSizeEntry, problem);
      return false;
    }
    m_size = record;
    // The maps follow the new size at once, so a height block that is then
    // refused leaves a fresh map of the right size, never a stale one.
    const tcHeightMap* map = m_pTerrainModule ? m_pTerrainModule->GetHeightMap() : nullptr;
    if (map && (map->GetWidth() != m_size.Width || map->GetHeight() != m_size.Height)) m_pTerrainModule->m_vReset();
  }
  return wdControllerBase::m_bLoadSituation(archive);
}

bool tcTerrainController::m_bLinkSituation() {
  wdControllerBase::m_bLinkSituation();
  // For situation version 0 the forest floor is worked out again from the forest query. The patch
  // layers follow, since humus is drawn where the floor is set; the rectangle is inclusive, hence
  // the - 1.
  if (wdSituationVersion == 0 && m_pTerrainModule && m_pTerrainModule->GetSoilMap()) {
    m_pTerrainModule->GetSoilMap()->RecomputeForestFloor();
    if (m_pShaderModule)
      m_pShaderModule->RefreshPatchLayersIn(0, 0, static_cast<i32>(m_size.Width) - 1,
                                            static_cast<i32>(m_size.Height) - 1);
  }
  return true;
}

// Raw sample in world units. The indices are not checked here; callers pass those that Locate has
// bounded.
f32 tcTerrainController::Sample(u32 i, u32 j) const {
  const tcHeightMap* map = m_pTerrainModule ? m_pTerrainModule->GetHeightMap() : nullptr;
  return map ? static_cast<f32>(map->GetRaw(i, j)) * m_size.HeightScale : 0.f;
}

// Finds the cell under a point and which of its two triangles holds it. With 800-unit cells,
// (1000, 2300) is column 1, row 2, with offsets 200 and 700; their sum of 900 is not below 800, so
// the upper triangle is meant. False means there is no map to sample.
bool tcTerrainController::Locate(f32 x, f32 y, Cell& cell) const {
  const tcHeightMap* map = m_pTerrainModule ? m_pTerrainModule->GetHeightMap() : nullptr;
  if (!map || map->GetWidth() == 0 || map->GetHeight() == 0) return false;
  const f32 c = m_size.CellSize;
  const u32 w = map->GetWidth();
  const u32 h = map->GetHeight();
  // The last sample stands at Width - 1 cells, so points outside take the height of the border.
  const f32 maxX = static_cast<f32>(m_size.Width - 1) * c;
  const f32 maxY = static_cast<f32>(m_size.Height - 1) * c;
  // NaN lands on 0 like a negative coordinate.
  cell.x = x > 0.f ? std::min(x, maxX) : 0.f;
  cell.y = y > 0.f ? std::min(y, maxY) : 0.f;
  // Bounded by the map's own size as well, in case it differs from the record.
  cell.col = std::min(static_cast<u32>(cell.x / c), w - 1);
  cell.row = std::min(static_cast<u32>(cell.y / c), h - 1);
  // On the last column the neighbour wraps to 0. With map and record the same size, x has been
  // clamped onto x0 there, so the wrapped sample gets weight 0.
  cell.col1 = (cell.col + 1) % w;
  cell.row1 = (cell.row + 1) % h;
  cell.x0 = static_cast<f32>(cell.col) * c;
  cell.y0 = static_cast<f32>(cell.row) * c;
  cell.x1 = static_cast<f32>(cell.col1) * c;
  cell.y1 = static_cast<f32>(cell.row1) * c;
  // The cell is split from (x1, y0) to (x0, y1); points on that diagonal count as upper.
  // BuildCellTriangles cuts cells the same way and must change with it.
  cell.upper = !((cell.x - cell.x0) + (cell.y - cell.y0) < c);
  return true;
}

f32 tcTerrainController::GetHeight(f32 x, f32 y) const {
  Cell k;
  if (!Locate(x, y, k)) return 0.f;
  if (!k.upper) {
    const f32 h00 = Sample(k.col, k.row);
    const f32 h10 = Sample(k.col1, k.row);
    const f32 h01 = Sample(k.col, k.row1);
    // The plane through three corners. With corner heights 100, 180 along x and 140 along y, a
    // point a quarter across and half way up gives 100 + 0.25 x 80 + 0.5 x 40 = 140.
    return h00 + (k.x - k.x0) / (k.x1 - k.x0) * (h10 - h00) + (k.y - k.y0) / (k.y1 - k.y0) * (h01 - h00);
  }
  const f32 h11 = Sample(k.col1, k.row1);
  const f32 h01 = Sample(k.col, k.row1);
  const f32 h10 = Sample(k.col1, k.row);
  // The same plane measured from the opposite corner. Both differences in each quotient are zero
  // or negative, so the weights still run from 0 to 1.
  return h11 + (k.x - k.x1) / (k.x0 - k.x1) * (h01 - h11) + (k.y - k.y1) / (k.y0 - k.y1) * (h10 - h11);
}

void tcTerrainController::GetPositionHeight(kmPnt3<f32>& p) const { p.z = GetHeight(p.x, p.y); }

bool tcTerrainController::QueryHeight(const f32* x, const f32* y, f32* out) const {
  if (!x || !y || !out) return false;
  *out = GetHeight(*x, *y);
  return true;
}

// Overwrites p.z with the ground height and blends the corner normals by the weights GetHeight
// uses. Without a map the height is 0 and the normal points up; the result is true in either case.
bool tcTerrainController::GetHeightAndNormal(kmPnt3<f32>& p, kmPnt3<f32>& n) const {
  Cell k;
  p.z = GetHeight(p.x, p.y);
  if (!Locate(p.x, p.y, k)) {
    n = kmPnt3<f32>(0.f, 0.f, 1.f);
    return true;
  }
  // No test is needed here: Locate succeeds only when the module and its map exist.
  const tcHeightMap* map = m_pTerrainModule->GetHeightMap();
  const f32 c = m_size.CellSize;
  const f32 s = m_size.HeightScale;
  if (!k.upper) {
    const f32 u = (k.x - k.x0) / (k.x1 - k.x0);
    const f32 v = (k.y - k.y0) / (k.y1 - k.y0);
    // The weights add up to 1: at u = 0.25 and v = 0.5 the corner at (col, row) keeps 0.25.
    n = Blend(map->GetVertexNormal(c, s, k.col1, k.row), u, map->GetVertexNormal(c, s, k.col, k.row1), v,
              map->GetVertexNormal(c, s, k.col, k.row), 1.f - u - v);
  } else {
    const f32 u = (k.x - k.x1) / (k.x0 - k.x1);
    const f32 v = (k.y - k.y1) / (k.y0 - k.y1);
    n = Blend(map->GetVertexNormal(c, s, k.col, k.row1), u, map->GetVertexNormal(c, s, k.col1, k.row), v,
              map->GetVertexNormal(c, s, k.col1, k.row1), 1.f - u - v);
  }
  return true;
}

f32 tcTerrainController::GetDefaultGroundHeight() const {
  const tcHeightMap* map = m_pTerrainModule ? m_pTerrainModule->GetHeightMap() : nullptr;
  // A fixed quarter of the raw value, independent of HeightScale: the default fill 0x4000 is 16384
  // and gives 4096.
  return (map ? map->GetFillHeight() : static_cast<f32>(tcHeightMap::kDefaultFill)) * 0.25f;
}

u16 tcTerrainController::GetWaterLevelRaw() const {
  return m_pWaterModule ? m_pWaterModule->GetWaterLevel() : tcWaterModule::kDefaultWaterLevel;
}

// Scaled by the same quarter as the default ground height. Comparisons with raw samples take
// GetWaterLevelRaw instead.
f32 tcTerrainController::GetWaterLevel() const { return static_cast<f32>(GetWaterLevelRaw()) * 0.25f; }

// Appends two flat triangles, six points at z 0, for each cell the rectangle touches, and keeps
// what out already holds. With 800-unit cells, x from 900 to 1700 and y from 0 to 700 touch cells
// 1 and 2 of row 0, so 12 points are added.
void tcTerrainController::BuildCellTriangles(std::vector<kmPnt3<f32>>& out, f32 x0, f32 y0, f32 x1, f32 y1) const {
  const f32 c = m_size.CellSize;
  // Cell indices in 64 bits, so no coordinate overflows them.
  const auto first = [c](f32 v) {
    // Clamped before the cast, since converting a float outside the integer's range is undefined.
    // A value that is not finite starts at cell 0.
    return std::max<i64>(0, std::isfinite(v) ? static_cast<i64>(std::clamp(v / c, -1e9f, 1e9f)) : 0);
  };
  const auto last = [c](f32 v, u32 size) {
    // An upper bound that is not finite gives -1, so the loops run over nothing.
    const i64 cell = std::isfinite(v) ? static_cast<i64>(std::clamp(v / c, -1e9f, 1e9f)) : -1;
    return std::min<i64>(size, cell + 1) - 1;
  };
  const i64 i0 = first(x0), i1 = last(x1, m_size.Width);
  const i64 j0 = first(y0), j1 = last(y1, m_size.Height);
  for (i64 i = i0; i <= i1; ++i)
    for (i64 j = j0; j <= j1; ++j) {
      const f32 xa = static_cast<f32>(i) * c;
      const f32 xb = static_cast<f32>(i + 1) * c;
      const f32 ya = static_cast<f32>(j) * c;
      const f32 yb = static_cast<f32>(j + 1) * c;
      const kmPnt3<f32> a(xa, yb, 0.f), b(xa, ya, 0.f), cc(xb, yb, 0.f), d(xb, ya, 0.f);
      // Both triangles share the edge from a to d, the diagonal on which Locate divides a cell.
      out.insert(out.end(), {a, d, b, a, cc, d});
    }
}

void tcTerrainController::OnHeightStrokeEnded() {
  // The shore is rebuilt at once here; while heights are still changing, OnHeightsChanged just
  // schedules it.
  if (m_pWaterModule) m_pWaterModule->RebuildShore();
}

void tcTerrainController::OnHeightsChanged(i32 minX, i32 minY, i32 maxX, i32 maxY) {
  // The terrain module hears of the change before the patches in the rectangle are rebuilt.
  if (m_pTerrainModule) m_pTerrainModule->OnClassesChanged(minX, minY, maxX, maxY);
  if (m_pShaderModule) m_pShaderModule->RebuildPatchesIn(minX, minY, maxX, maxY);
  if (m_pWaterModule) m_pWaterModule->ScheduleShoreUpdate();
  // The border takes unsigned indices, where -1 would become 4294967295, so a rectangle with a
  // negative bound is not passed on.
  if (m_pBorderModule && minX >= 0 && minY >= 0 && maxX >= 0 && maxY >= 0)
    m_pBorderModule->OnHeightsChanged(static_cast<u32>(minX), static_cast<u32>(minY), static_cast<u32>(maxX),
                                      static_cast<u32>(maxY));
}

void tcTerrainController::OnSoilChanged(i32 minX, i32 minY, i32 maxX, i32 maxY) {
  // Painting leaves the classes alone, so it is enough to mark the soil image for rebuilding and
  // refresh the layers.
  if (tcSoilMap* soils = m_pTerrainModule ? m_pTerrainModule->GetSoilMap() : nullptr) soils->SetDirty();
  if (m_pShaderModule) m_pShaderModule->RefreshPatchLayersIn(minX, minY, maxX, maxY);
}

void tcTerrainController::OnForestChanged(i32 minX, i32 minY, i32 maxX, i32 maxY) {
  // The terrain module comes before the layers, because the kind drawn at a sample depends on its
  // forest floor.
  if (m_pTerrainModule) m_pTerrainModule->OnForestChanged(minX, minY, maxX, maxY);
  if (m_pShaderModule) m_pShaderModule->RefreshPatchLayersIn(minX, minY, maxX, maxY);
}

void tcTerrainController::OnTextureChanged(i32 minX, i32 minY, i32 maxX, i32 maxY) {
  // A new variant changes neither heights nor ground kinds, so the patches keep their shape and
  // layers.
  if (m_pShaderModule) m_pShaderModule->RefreshPatchVariantsIn(minX, minY, maxX, maxY);
}
