/*
 * Runs three modules from one table: each controller call is passed to them in table order, and
 * the process, prepare and render passes are timed per module when a profiler exists. Igniting
 * fills the table and killing empties it, so outside that span the passes reach no module. The
 * same index selects a module and its entry in the three raster arrays. Igniting also registers
 * the placement commit with the posing services, which is how a placed house leads to a new
 * preview.
 */
#include "UnitController/uniUnitController.h"

#include "EntityController/entBase.h"
#include "EntityController/entPosing.h"
#include "EntityController/entPosingServices.h"
#include "EntityController/entPrototypeData.h"
#include "GeneralController/genGeneralController.h"
#include "GeneralController/genModuleProfiler.h"
#include "Graph3D/Disp/dispDev.h"
#include "Graph3D/LowLevel/kgEngineDx.h"
#include "OverlayWidgetController/ovwOverlayWidgetManager.h"
#include "PrototypeController/proPrototypeController.h"
#include "UnitController/uniModulePrototype.h"
#include "UnitController/uniSelectionModule.h"
#include "UnitController/uniShowInfo.h"

namespace {

constexpr u32 kRasterColour = 0xFFFFFFFF;

}  // namespace

uniUnitController::uniUnitController() = default;

uniUnitController::~uniUnitController() {
  // The modules go in table order.
  for (auto& module : m_modules) module.reset();
}

template <class Op>
void uniUnitController::ForEach(Op op) {
  for (auto& module : m_modules)
    if (module) op(*module);
}

// The rasters must be indexed like the module table: entry 1 times the selection module. Begin and
// end use the same profiler pointer, so the pairs stay balanced within a pass.
template <class Op>
void uniUnitController::Timed(const std::array<i32, kModuleCount>& rasters, Op op) {
  genModuleProfiler* profiler = genGeneralController::GetModuleProfiler();
  for (u32 i = 0; i < kModuleCount; ++i) {
    if (!m_modules[i]) continue;
    if (profiler) profiler->BeginRaster(rasters[i]);
    op(*m_modules[i]);
    if (profiler) profiler->EndRaster(rasters[i]);
  }
}

void uniUnitController::m_vIgnite(const char* name) {
  wdControllerBase::m_vIgnite(name);
  // The table is filled before the first module is ignited, which is why the loop below needs no
  // null test.
  m_modules[kPrototype] = std::make_unique<uniModulePrototype>(this);
  m_modules[kSelection] = std::make_unique<uniSelectionModule>(this);
  m_modules[kShowInfo] = std::make_unique<uniShowInfo>(this);
  genModuleProfiler* profiler = genGeneralController::GetModuleProfiler();
  for (u32 i = 0; i < kModuleCount; ++i) {
    m_modules[i]->m_vIgnite(name);
    // Without a profiler the module is still ignited and its rasters keep their initial 0.
    if (!profiler) continue;
    m_processRasters[i] = profiler->CreateModuleRaster("Process", *m_modules[i], kRasterColour);
    m_renderRasters[i] = profiler->CreateModuleRaster("Render", *m_modules[i], kRasterColour);
    m_drawRasters[i] = profiler->CreateModuleRaster("Draw", *m_modules[i], kRasterColour);
  }
  entPosingServices::Get().commitPlacement.Set(ServiceOwner(), &CommitPlacement);
}

void uniUnitController::m_vKill() {
  // Every module is killed before the first is destroyed, so during its kill the others still
  // exist as objects.
  ForEach([](wdModuleBase& m) { m.m_vKill(); });
  for (auto& module : m_modules) module.reset();
  wdControllerBase::m_vKill();
}

void uniUnitController::m_vReset() {
  ForEach([](wdModuleBase& m) { m.m_vReset(); });
}

void uniUnitController::m_vProcess() {
  Timed(m_processRasters, [](wdModuleBase& m) { m.m_vProcess(); });
}

void uniUnitController::m_vPrepareRender() {
  // The "Draw" rasters time this preparing pass; the "Render" ones time m_vRender.
  Timed(m_drawRasters, [](wdModuleBase& m) { m.m_vPrepareRender(); });
}

void uniUnitController::m_vRender() {
  // Set once before the loop, so a module that turns fog on leaves it on for those after it.
  if (dispDev* cache = g_pEngine ? g_pEngine->GetStateCache() : nullptr) cache->SetFog(dispFogParams{});
  Timed(m_renderRasters, [](wdModuleBase& m) { m.m_vRender(); });
}

void uniUnitController::m_vResetTime() {
  ForEach([](wdModuleBase& m) { m.m_vResetTime(); });
}

void uniUnitController::m_vSetPaused(u8 flag) {
  ForEach([flag](wdModuleBase& m) { m.m_vSetPaused(flag); });
}

uniModulePrototype* uniUnitController::GetModulePrototype() { return uniModulePrototype::GetInstance(); }

uniSelectionModule* uniUnitController::GetSelectionModule() { return uniSelectionModule::GetInstance(); }

// Null before igniting and after killing, when the slot is empty.
uniShowInfo* uniUnitController::GetShowInfo() const { return static_cast<uniShowInfo*>(m_modules[kShowInfo].get()); }

entBase* uniUnitController::CommitPlacement() {
  entPosing* posing = entPosing::GetInstance();
  // Read before PlaceEntity, which may change what is being placed.
  const entBase* preview = posing ? posing->GetPlacingEntity() : nullptr;
  const entPrototypeData* previewed = preview ? entPrototypeDataOf(preview->GetPrototype()) : nullptr;
  entBase* placed = posing ? posing->PlaceEntity() : nullptr;
  // Anything but a house keeps its preview, as does a house when the drawn name has no prototype.
  if (!placed || !previewed || !proIsHouseName(previewed->name.GetText())) return placed;
  // A town is not built of one house repeated: the next preview is any of them.
  if (const proPrototype* next = entFindPrototype(proRandomHouseName())) posing->SwapPreview(next);
  return placed;
}

void uniUnitController::ReloadLocalisation() {
  if (ovwOverlayWidgetManager* widgets = ovwOverlayWidgetManager::GetInstance())
    widgets->LoadLanguageTexts(krString(kTextsFolder));
}
