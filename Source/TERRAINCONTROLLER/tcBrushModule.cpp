/*
 * Turns input actions into terrain edits made with a brush. Named actions reach the live module
 * through static callbacks: a mouse move casts a ray at the ground and moves the brush to the hit,
 * and a paint applies the active brush and reports the touched cells to the terrain. The brushes
 * are created at ignition in index ranges by kind and initialised from INI data, the tree range
 * from a forest set file of its own. A stroke needs a selected brush and a move that hit the
 * ground. Per frame, m_vProcess refreshes the footprint, m_vPrepareRender fills the outline
 * vertices and m_vRender draws them.
 */
#include "TERRAINCONTROLLER/tcBrushModule.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Core/krINI.h"
#include "Core/krLogChannelManager.h"
#include "FrameworkBase/cVirtualTable.h"
#include "FrameworkBase/wdGlobalIni.h"
#include "FrameworkBase/wdWorldInstanceBase.h"
#include "GeneralController/genCameraModule.h"
#include "GeneralController/genCameraNode.h"
#include "GeneralController/genGeneralController.h"
#include "GeneralController/genModuleChrono.h"
#include "GeneralController/genModuleEvent.h"
#include "Graph3D/Disp/dispDev.h"
#include "Graph3D/LowLevel/kgEngineDevice.h"
#include "Graph3D/LowLevel/kgEngineDx.h"
#include "Graph3D/LowLevel/kgImmediateDraw.h"
#include "Graph3D/LowLevel/kgVertexCtrl.h"
#include "Graph3D/LowLevel/kgVertexDx.h"
#include "TERRAINCONTROLLER/tcTerrainController.h"
#include "TERRAINCONTROLLER/tcTerrainModule.h"
#include "TERRAINCONTROLLER/tcWaterModule.h"

namespace {

// Filled by the entity layer, which keeps the forests and the prototypes.
tcForestServices g_forestServices;
tcBrushModule::TerritoryHeightRefresh g_territoryHeightRefresh = nullptr;

// The engine's vertex format of the outline: position and colour.
constexpr u32 kOutlineFormat = 33;
// Added to the height of each outline point, so that the line does not sink into the ground it
// follows.
constexpr f32 kOutlineLift = 50.f;
// The indicator cube at the brush's centre: large where the brush shows it
// for the shift state, a dot otherwise.
constexpr f32 kIndicatorEdge = 100.f;
constexpr f32 kHiddenIndicatorEdge = 5.f;
constexpr u32 kIndicatorOutline = 0xFF8080FF;
constexpr u32 kIndicatorFill = 0x808080FF;
constexpr f32 kTwoPi = 6.28318530717959f;

// The values index kActionNames and kCallbacks. Entry n of kCallbacks is Callback<n>, which
// switches on the same n, so the names must keep this order, and a new action needs a name and one
// more Callback entry; without the latter its slot would be a null pointer.
enum Action : i32 {
  kIncreaseSize,
  kDecreaseSize,
  kIncreasePrototype,
  kDecreasePrototype,
  kMouseMove,
  kMouseMoveShift,
  kMousePaint,
  kMouseClickLeft,
  kMouseClickLeftShift,
  kMouseClickUpLeft,
  kActionCount
};

constexpr const char* kActionNames[kActionCount] = {"IncreaseBrushSize",
                                                    "DecreaseBrushSize",
                                                    "IncreaseBrushPrototype",
                                                    "DecreaseBrushPrototype",
                                                    "tcBrushModule::MouseMove",
                                                    "tcBrushModule::MouseMove_Shift",
                                                    "tcBrushModule::MousePaint",
                                                    "tcBrushModule::MouseClickLeft",
                                                    "tcBrushModule::MouseClickLeft_Shift",
                                                    "tcBrushModule::MouseClickUpLeft"};

// The live brush module is looked up at each call: the event module keeps
// its callbacks for its whole life, longer than a terrain may live.
template <i32 kWhich>
void Callback(const genEventArgs& args, void*) {
  tcTerrainController* terrain = GetTerrainController();
  tcBrushModule* module = terrain ? terrain->GetBrushModule() : nullptr;
  if (!module) return;
  // An event without a position counts as pixel (0, 0); only the move and click actions use the
  // coordinates.
  const i32 x = args.position ? args.position[0] : 0, y = args.position ? args.position[1] : 0;
  switch (kWhich) {
    case kIncreaseSize:
      module->ChangeSizeLevel(1);
      break;
    case kDecreaseSize:
      module->ChangeSizeLevel(-1);
      break;
    case kIncreasePrototype:
      module->ChangePrototype(true);
      break;
    case kDecreasePrototype:
      module->ChangePrototype(false);
      break;
    case kMouseMove:
      module->MouseMove(x, y, false);
      break;
    case kMouseMoveShift:
      module->MouseMove(x, y, true);
      break;
    case kMousePaint:
      module->MousePaint();
      break;
    case kMouseClickLeft:
      module->MouseClickLeft(x, y, false);
      break;
    case kMouseClickLeftShift:
      module->MouseClickLeft(x, y, true);
      break;
    case kMouseClickUpLeft:
      module->MouseClickUpLeft();
      break;
    default:
      break;
  }
}

constexpr genEventCallback kCallbacks[kActionCount] = {&Callback<0>, &Callback<1>, &Callback<2>, &Callback<3>,
                                                       &Callback<4>, &Callback<5>, &Callback<6>, &Callback<7>,
                                                       &Callback<8>, &Callback<9>};

}  // namespace

tcBrushModule::tcBrushModule(tcTerrainController* controller) : wdModuleBase(controller), m_pTerrain(controller) {}

tcBrushModule::~tcBrushModule() = default;

// Leaves out as it was when the index has no name.
void tcBrushModule::GetBrushTypeName(u32 index, krString& out) {
  if (const char* name = tcBrushTypeName(index)) out = name;
}

// The class of a brush follows from its index alone, and the chain of tests relies on the range
// constants ascending. LoadTreeLists casts by the same ranges, so a change here must be matched
// there. Earlier brushes are destroyed, so m_pActive must not point at one of them when this runs.
void tcBrushModule::CreateBrushes() {
  m_brushes.clear();
  m_brushes.resize(tcBRUSH_COUNT);
  for (u32 t = 0; t < tcBRUSH_COUNT; ++t) {
    std::unique_ptr<tcBrush>& b = m_brushes[t];
    if (t < tcBRUSH_FIRST_SOIL)
      b = std::make_unique<tcHeightBrush>(this);
    else if (t < tcBRUSH_FIRST_TREE)
      b = std::make_unique<tcSoilBrush>(this);
    else if (t < tcBRUSH_FIRST_TOOL)
      b = std::make_unique<tcTreeBrush>(this);
    else if (t < tcBRUSH_TEXTURE_TYPE)
      b = std::make_unique<tcToolBrush>(this);
    else if (t == tcBRUSH_TEXTURE_TYPE)
      b = std::make_unique<tcTextureBrush>(this);
    else if (t == tcBRUSH_CLEAR_FOREST_TYPE)
      b = std::make_unique<tcClearForestBrush>(this);
    else
      b = std::make_unique<tcPassageBrush>(this);
  }
}

// Both ends are inclusive, and indices past the created brushes are skipped. The brush objects
// stay in place, so a pointer such as m_pActive survives a reload.
void tcBrushModule::InitBrushes(u32 first, u32 last, krINI& ini) {
  for (u32 t = first; t <= last && t < m_brushes.size(); ++t) {
    m_brushes[t]->Clear();
    m_brushes[t]->Init(t, ini);
  }
}

// Goes in two steps: for set 2 the key "Set2" gives a file name, and the virtual table turns that
// name into a path. When either step finds nothing, out is left untouched; the callers ignore the
// result and carry on with an empty INI.
bool tcBrushModule::LoadForestSet(krINI& sets, krINI& out) {
  char key[16];
  // The longest i32 takes 11 characters, so the key needs at most 15 bytes with its terminator.
  std::snprintf(key, sizeof(key), "Set%d", m_forestSet);
  krString name;
  if (sets.GetString("BRUSH_FOREST_SETS", key, "")) name = sets.GetCurrentValue();
  const krString* path = g_pVirtualTable && !name.IsEmpty() ? g_pVirtualTable->Lookup(name.GetText()) : nullptr;
  if (!path) {
    KR_LOG(krLOG_FAILED, "Can't open file <%s>", name.GetText());
    return false;
  }
  return out.Load(path->GetText());
}

// Without a global INI an empty one stands in, and the defaults given here apply. The default size
// is read before any brush is initialised, so that GetDefaultSize already answers correctly during
// Init. Tree lists are not loaded here; ReloadTreeLists does that once the prototypes exist.
void tcBrushModule::m_vIgnite(const char* name) {
  wdModuleBase::m_vIgnite(name);
  krINI empty;
  krINI& global = wdGlobalIni ? *wdGlobalIni : empty;
  m_defaultSize = global.GetFloat("BRUSH_MODULE", "DefaultBrushSize", kDefaultBrushSize);
  CreateBrushes();
  InitBrushes(0, tcBRUSH_FIRST_TREE - 1, global);
  m_forestSet = global.GetInt("BRUSH_FOREST_SETS", "DefaultSet", 0);
  krINI forests;
  LoadForestSet(global, forests);
  InitBrushes(tcBRUSH_FIRST_TREE, tcBRUSH_FIRST_TOOL - 1, forests);
  InitBrushes(tcBRUSH_FIRST_TOOL, tcBRUSH_COUNT - 1, global);
  if (kgVertexCtrl* vertices = g_pEngine ? g_pEngine->GetVertexCtrl() : nullptr) {
    m_outlineBuffer =
        vertices->CreateFVF(kOutlinePoints, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, kOutlineFormat, D3DPT_LINESTRIP);
    // m_vPrepareRender takes its own lock each frame, so the buffer must not stay locked from
    // here.
    if (m_outlineBuffer) m_outlineBuffer->Unlock();
  }
  RegisterActions();
}

void tcBrushModule::RegisterActions() {
  genModuleEvent* events = genGeneralController::GetModuleEvent();
  if (!events) return;
  // The reset captures this module, so it is set anew at each ignition and taken back in m_vKill.
  events->SetBrushReset([this] { ResetBrush(); });
  // The named callbacks stay registered after m_vKill, so a later ignition finds them and must not
  // add them twice. They hold no module pointer and therefore remain valid for the next module.
  for (i32 a = 0; a < kActionCount; ++a)
    if (events->FindCallback(kActionNames[a]) < 0) events->AddActionCallback(kActionNames[a], kCallbacks[a], nullptr);
}

void tcBrushModule::m_vKill() {
  wdModuleBase::m_vKill();
  if (genModuleEvent* events = genGeneralController::GetModuleEvent()) events->SetBrushReset(nullptr);
  // Points into m_brushes, so it is dropped before they are destroyed.
  m_pActive = nullptr;
  m_brushes.clear();
  m_outlineBuffer.reset();
}

// Reads the brush file again and re-initialises the existing brushes, so the selection is kept.
// With takeDefaultSet false the current m_forestSet stays, which SetForestSet relies on; otherwise
// the file's default would overwrite the set just chosen.
void tcBrushModule::ReloadBrushes(bool takeDefaultSet) {
  krINI brushes;
  const krString* path = g_pVirtualTable ? g_pVirtualTable->Lookup(kBrushFile) : nullptr;
  if (path) brushes.Load(path->GetText());
  InitBrushes(0, tcBRUSH_FIRST_TREE - 1, brushes);
  if (takeDefaultSet) m_forestSet = brushes.GetInt("BRUSH_FOREST_SETS", "DefaultSet", 0);
  krINI forests;
  LoadForestSet(brushes, forests);
  InitBrushes(tcBRUSH_FIRST_TREE, tcBRUSH_FIRST_TOOL - 1, forests);
  InitBrushes(tcBRUSH_FIRST_TOOL, tcBRUSH_COUNT - 1, brushes);
  LoadTreeLists(forests);
  // The active brush keeps the size of the current level.
  if (m_pActive) m_pActive->SetSizeScale(static_cast<f32>(m_sizeLevel) * 5.f / 12.f + 0.5f);
}

// Loads only the lists and leaves the brushes' other settings alone. The set's file name comes
// from the global INI here, while ReloadBrushes takes it from the brush file.
void tcBrushModule::ReloadTreeLists() {
  krINI empty;
  krINI forests;
  LoadForestSet(wdGlobalIni ? *wdGlobalIni : empty, forests);
  LoadTreeLists(forests);
}

void tcBrushModule::LoadTreeLists(krINI& forests) {
  // The cast holds because CreateBrushes puts nothing but tcTreeBrush in this range.
  for (u32 t = tcBRUSH_FIRST_TREE; t < tcBRUSH_FIRST_TOOL && t < m_brushes.size(); ++t)
    static_cast<tcTreeBrush*>(m_brushes[t].get())->LoadTreeList(forests);
}

void tcBrushModule::SetForestServices(const tcForestServices& services) { g_forestServices = services; }

const tcForestServices& tcBrushModule::GetForestServices() { return g_forestServices; }

void tcBrushModule::SetTerritoryHeightRefresh(TerritoryHeightRefresh refresh) { g_territoryHeightRefresh = refresh; }

// Before the brushes exist only the number is stored; afterwards the brushes are reloaded at once
// with the new set.
void tcBrushModule::SetForestSet(i32 set) {
  m_forestSet = set;
  if (!m_brushes.empty()) ReloadBrushes(false);
}

// Compares without regard to case and returns the first match in the group's range. Any other
// group, an empty name or no match gives null.
tcBrush* tcBrushModule::FindBrushByName(const char* name, i32 group) const {
  u32 first = 0, last = 0;
  if (group == 0)
    first = 0, last = tcBRUSH_FIRST_SOIL - 1;
  else if (group == 1)
    first = tcBRUSH_FIRST_SOIL, last = tcBRUSH_FIRST_TREE - 1;
  else
    return nullptr;
  if (!name || !*name) return nullptr;
  for (u32 t = first; t <= last && t < m_brushes.size(); ++t)
    if (strcasecmp(m_brushes[t]->GetName().GetText(), name) == 0) return m_brushes[t].get();
  return nullptr;
}

// An index out of range clears the selection. The size level belongs to the module, so a newly
// chosen brush takes over the level in use, and its footprint is marked stale until the next frame
// or paint. Whether the tool is active is set apart, through SetActive.
void tcBrushModule::SelectBrush(u32 index) {
  m_pActive = GetBrush(index);
  if (!m_pActive) return;
  m_pActive->ResetFootprint();
  m_pActive->SetSizeScale(static_cast<f32>(m_sizeLevel) * 5.f / 12.f + 0.5f);
  m_footprintCurrent = false;
}

// Only drops the selection and the stroke; the size level, position, shift state and forest set
// stay for the next brush.
void tcBrushModule::ResetBrush() {
  m_pActive = nullptr;
  m_active = false;
  m_painting = false;
}

// Keeps the old position so that the footprint update receives both ends of the move. The
// footprint itself is not computed here, only marked stale.
void tcBrushModule::SetPosition(f32 x, f32 y) {
  m_previous = m_position;
  m_position = kmPnt2<f32>(x, y);
  m_footprintCurrent = false;
}

void tcBrushModule::UpdateFootprint() {
  if (m_pActive) m_pActive->UpdateFootprint(m_position, m_previous, 0.f);
  m_footprintCurrent = true;
}

f32 tcBrushModule::GetFrameTime() const {
  const genModuleChrono* chrono = genGeneralController::GetModuleChrono();
  return chrono ? static_cast<f32>(chrono->GetFrameTime()) : 0.f;
}

// The whole back buffer serves as the viewport, so x and y must be back buffer pixels. An empty
// back buffer is refused, since no pixel can be mapped onto it. On false, origin and direction are
// not written.
bool tcBrushModule::PixelRay(i32 x, i32 y, kmPnt3<f32>& origin, kmPnt3<f32>& direction) {
  genCameraModule* cameras = genGeneralController::GetCameraModule();
  const genCameraNode* camera = cameras ? cameras->GetCurrentCamera() : nullptr;
  if (!camera || !g_pEngine || !g_pEngine->GetDevice()) return false;
  const D3DSURFACE_DESC& screen = g_pEngine->GetBackBufferDesc();
  if (screen.Width == 0 || screen.Height == 0) return false;
  const f32 point[2] = {static_cast<f32>(x), static_cast<f32>(y)};
  const f32 viewport[4] = {0.f, 0.f, static_cast<f32>(screen.Width), static_cast<f32>(screen.Height)};
  kgRay ray;
  camera->ScreenToRay(ray, point, viewport);
  origin = ray.m_origin;
  direction = ray.m_direction;
  return true;
}

bool tcBrushModule::Pick(i32 x, i32 y, kmPnt3<f32>& point) const {
  kmPnt3<f32> origin, direction;
  const tcTerrainModule* ground = m_pTerrain->GetTerrainModule();
  // The order matters: PickRay reads the ray only after PixelRay has filled it.
  return ground && PixelRay(x, y, origin, direction) && ground->PickRay(origin, direction, point);
}

// The kind test is what makes the cast to tcTreeBrush valid.
const void* tcBrushModule::ShiftPreviewPrototype() const {
  if (!m_shift || !m_pActive || m_pActive->GetKind() != tcBRUSH_TREE) return nullptr;
  return static_cast<const tcTreeBrush*>(m_pActive)->GetCurrentPrototype();
}

// Acts only when the state changes. Pressing shift sends the current prototype to the preview
// service; releasing it makes ShiftPreviewPrototype return null, and that null is sent on. m_shift
// is stored first because ShiftPreviewPrototype reads it.
void tcBrushModule::ApplyShift(bool shift) {
  if (shift == m_shift) return;
  m_shift = shift;
  if (!m_pActive || m_pActive->GetKind() != tcBRUSH_TREE || !g_forestServices.preview) return;
  const void* prototype = ShiftPreviewPrototype();
  if (shift && !prototype) return;
  // MouseMove calls this before its pick, so the preview starts at the previous hit point;
  // m_vPrepareRender moves it afterwards.
  g_forestServices.preview(prototype, m_hitPoint.x, m_hitPoint.y, m_hitPoint.z);
}

void tcBrushModule::MouseMove(i32 x, i32 y, bool shift) {
  if (!m_pActive) return;
  ApplyShift(shift);
  if (!g_pEngine || !g_pEngine->GetDevice()) return;
  // A height brush held on one pixel keeps its position, so it does not wander as its own strokes
  // change the ground under the cursor. Other kinds pick again on each call.
  if (m_pActive->GetKind() == tcBRUSH_HEIGHT && x == m_lastMouse[0] && y == m_lastMouse[1]) return;
  m_lastMouse[0] = x, m_lastMouse[1] = y;
  kmPnt3<f32> point;
  // A miss leaves the position and hit point as they were, but m_hit then keeps MousePaint from
  // painting.
  m_hit = Pick(x, y, point);
  if (m_hit) {
    m_hitPoint = point;
    SetPosition(point.x, point.y);
  }
}

// Applies the active brush once at its footprint, then tells those who depend on the changed
// cells, chosen by the kind of brush.
void tcBrushModule::MousePaint() {
  if (!m_pActive || !m_hit || !g_pEngine || !g_pEngine->GetDevice()) return;
  // The move that starts a stroke comes just before its first paint, with
  // no frame between: the footprint follows it first.
  if (!m_footprintCurrent) UpdateFootprint();
  m_pActive->Apply();
  const i32* lo = m_pActive->GetCellMin();
  const i32* hi = m_pActive->GetCellMax();
  switch (m_pActive->GetKind()) {
    case tcBRUSH_HEIGHT:
    case tcBRUSH_TOOL:
      // The service takes unsigned cells, while a footprint near the map's edge may start below
      // zero: a bound of -3 becomes 0 here instead of wrapping to 4294967293. The other receivers
      // get the signed bounds.
      if (g_forestServices.removeForests)
        g_forestServices.removeForests(static_cast<u32>(std::max(lo[0], 0)), static_cast<u32>(std::max(lo[1], 0)),
                                       static_cast<u32>(std::max(hi[0], 0)), static_cast<u32>(std::max(hi[1], 0)));
      if (g_territoryHeightRefresh) g_territoryHeightRefresh(lo[0], lo[1], hi[0], hi[1]);
      m_pTerrain->OnHeightsChanged(lo[0], lo[1], hi[0], hi[1]);
      break;
    case tcBRUSH_SOIL:
      m_pTerrain->OnSoilChanged(lo[0], lo[1], hi[0], hi[1]);
      break;
    case tcBRUSH_TREE:
    case tcBRUSH_CLEAR_FOREST:
      m_pTerrain->OnForestChanged(lo[0], lo[1], hi[0], hi[1]);
      break;
    case tcBRUSH_TEXTURE:
      m_pTerrain->OnTextureChanged(lo[0], lo[1], hi[0], hi[1]);
      break;
    // A passage brush ends up here and sends no notice; RefreshWallFeeling picks up its changes
    // through the height map's stamp.
    default:
      break;
  }
  // Set after Apply, so the brush still sees the state from before this paint; m_vProcess clears
  // it.
  m_painting = true;
}

// Only a height brush, or a tree brush with shift held, reacts to a click. The height under the
// cursor becomes the level target, and a miss keeps the former target. The brush does not move:
// the footprint is that of the last position.
void tcBrushModule::MouseClickLeft(i32 x, i32 y, bool shift) {
  if (!m_pActive) return;
  ApplyShift(shift);
  if (!g_pEngine || !g_pEngine->GetDevice()) return;
  const i32 kind = m_pActive->GetKind();
  if (kind != tcBRUSH_HEIGHT && !(kind == tcBRUSH_TREE && shift)) return;
  kmPnt3<f32> point;
  if (Pick(x, y, point)) m_levelTarget = point.z;
  if (!m_footprintCurrent) UpdateFootprint();
  m_pActive->Click();
  const i32* lo = m_pActive->GetCellMin();
  const i32* hi = m_pActive->GetCellMax();
  m_pTerrain->OnForestChanged(lo[0], lo[1], hi[0], hi[1]);
}

void tcBrushModule::MouseClickUpLeft() {
  if (m_pActive && m_pActive->GetKind() == tcBRUSH_HEIGHT) m_pTerrain->OnHeightStrokeEnded();
}

// Levels run from 0 to 6 and map linearly to scales from 0.5 to 3. From level 2, scale 1.33, one
// step up gives 3 x 5 / 12 + 0.5 = 1.75; steps past either end have no effect.
void tcBrushModule::ChangeSizeLevel(i32 step) {
  if (!m_active || !m_pActive) return;
  m_sizeLevel = std::clamp(m_sizeLevel + step, 0, kMaxSizeLevel);
  m_pActive->SetSizeScale(static_cast<f32>(m_sizeLevel) * 5.f / 12.f + 0.5f);
}

void tcBrushModule::ChangePrototype(bool forward) {
  if (!m_active || !m_pActive || m_pActive->GetKind() != tcBRUSH_TREE) return;
  static_cast<tcTreeBrush*>(m_pActive)->NextPrototype(forward);
  // ApplyShift ignores an unchanged state, so switching off and on makes it send the new
  // prototype. Shift counts as held afterwards, even if it was not, until the next move or click
  // reports the real state.
  ApplyShift(false);
  ApplyShift(true);
}

void tcBrushModule::m_vProcess() {
  // Runs before m_painting is cleared, so the brush can still tell that a paint came since the
  // last frame.
  if (m_active && m_pActive) UpdateFootprint();
  m_painting = false;
  RefreshWallFeeling();
}

void tcBrushModule::RefreshWallFeeling() {
  constexpr i64 kWallRefreshMs = 1000;
  if (!m_pActive || m_pActive->GetKind() != tcBRUSH_PASSAGE) return;
  const i64 now = genModuleChrono::GetApplicationTime();
  // The first call only starts the interval: begun at 5000 ms, the first comparison comes after
  // 6000 ms.
  if (!m_bWallCheckStarted) {
    m_bWallCheckStarted = true;
    m_wallCheckTime = now;
  }
  if (now - m_wallCheckTime <= kWallRefreshMs) return;
  m_wallCheckTime = now;
  const tcTerrainModule* ground = m_pTerrain->GetTerrainModule();
  const tcHeightMap* heights = ground ? ground->GetHeightMap() : nullptr;
  // The time was already renewed above, so an unchanged map is also looked at only once per
  // interval.
  if (!heights || heights->GetChangeStamp() == m_wallStamp) return;
  m_wallStamp = heights->GetChangeStamp();
  if (const wdWorldInstanceBase* world = wdWorldInstanceBase::GetInstance())
    world->GetHooks().Run(wdWorldHook::WallFeelingChanged);
}

// Builds the outline on the CPU and copies it to the vertex buffer. m_outline is filled even when
// the buffer is absent or cannot be locked, so GetOutline still has the points.
void tcBrushModule::m_vPrepareRender() {
  if (!m_active || !m_pActive) return;
  const tcTerrainSize& size = m_pTerrain->GetSize();
  m_outlineColour = m_pActive->GetOutlineColour(m_shift);
  // Holds the full width of the brush; the loop below halves it.
  f32 radius = m_pActive->GetSize();
  // The shift preview of a tree brush: the kind's footprint, on the water
  // for a floating kind, with the placed entity at the hit point.
  const f32 waterZ = m_pTerrain->GetWaterLevel();
  bool floats = false;
  if (const void* prototype = ShiftPreviewPrototype()) {
    if (g_forestServices.footprintSize) radius = g_forestServices.footprintSize(prototype);
    floats = g_forestServices.floats && g_forestServices.floats(prototype);
    if (g_forestServices.movePreview)
      g_forestServices.movePreview(m_hitPoint.x, m_hitPoint.y, floats ? waterZ : m_hitPoint.z);
  }
  // Coordinate of the last sample: 257 samples 100 apart end at 25600.
  const f32 maxX = static_cast<f32>(size.Width - 1) * size.CellSize;
  const f32 maxY = static_cast<f32>(size.Height - 1) * size.CellSize;
  m_outline.resize(kOutlinePoints * 3);
  for (u32 i = 0; i < kOutlinePoints; ++i) {
    // Dividing by 199 rather than 200 brings the last point round to the first, which closes the
    // line strip.
    const f32 angle = static_cast<f32>(i) * kTwoPi / static_cast<f32>(kOutlinePoints - 1);
    // Points beyond the terrain are pulled to its edge, so the circle flattens there and the
    // height is asked for only within the map.
    const f32 x = std::clamp(std::cos(angle) * radius * 0.5f + m_position.x, 0.f, maxX);
    const f32 y = std::clamp(std::sin(angle) * radius * 0.5f + m_position.y, 0.f, maxY);
    m_outline[i * 3] = x;
    m_outline[i * 3 + 1] = y;
    const f32 ground = m_pTerrain->GetHeight(x, y);
    // For a floating kind the line rides on the water wherever the ground is lower: ground 120 and
    // water 200 give 250.
    m_outline[i * 3 + 2] = (floats ? std::max(ground, waterZ) : ground) + kOutlineLift;
  }
  if (!m_outlineBuffer || !m_outlineBuffer->LockRange(0, 0)) return;
  for (u32 i = 0; i < kOutlinePoints; ++i) {
    m_outlineBuffer->SetPosition(i, m_outline[i * 3], m_outline[i * 3 + 1], m_outline[i * 3 + 2]);
    m_outlineBuffer->SetDiffuse(i, m_outlineColour);
  }
  m_outlineBuffer->Unlock();
}

// Draws what m_vPrepareRender left in the buffer, so that must run first in the frame.
void tcBrushModule::m_vRender() {
  IDirect3DDevice9* device = kgEngineDevice();
  if (!m_active || !m_pActive || !device || !m_outlineBuffer) return;
  if (kgImmediateDraw* draw = g_pEngine->GetImmediateDraw()) {
    f32 z = 0.f;
    m_pTerrain->QueryHeight(&m_position.x, &m_position.y, &z);
    const f32 edge = m_pActive->ShowIndicator(m_shift) ? kIndicatorEdge : kHiddenIndicatorEdge;
    draw->DrawCube(kmPnt3<f32>(m_position.x, m_position.y, z), edge, kIndicatorOutline, kIndicatorFill);
  }
  dispDev* cache = g_pEngine->GetStateCache();
  if (!cache) return;
  cache->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  cache->SetRenderState(D3DRS_FILLMODE, D3DFILL_WIREFRAME);
  cache->SetRenderState(D3DRS_LIGHTING, FALSE);
  cache->SetRenderState(D3DRS_COLORVERTEX, TRUE);
  cache->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1);
  cache->SetRenderState(D3DRS_SPECULARMATERIALSOURCE, D3DMCS_COLOR1);
  cache->SetRenderState(D3DRS_EMISSIVEMATERIALSOURCE, D3DMCS_COLOR1);
  cache->SetRenderState(D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_COLOR1);
  cache->SetRenderState(D3DRS_ANTIALIASEDLINEENABLE, TRUE);
  // One and zero pass the source colour unchanged, so the line is opaque whether or not blending
  // is enabled.
  cache->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
  cache->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ZERO);
  // Stage 0 hands the vertex colour straight through; with lighting off, the outline shows exactly
  // the colour written by m_vPrepareRender.
  cache->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  cache->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
  device->SetTexture(0, nullptr);
  device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
  device->SetFVF(m_outlineBuffer->GetFVF());
  m_outlineBuffer->SetStreamSource(0);
  // A strip of 200 points has 199 segments.
  m_outlineBuffer->Draw(0, kOutlinePoints - 1);
}
