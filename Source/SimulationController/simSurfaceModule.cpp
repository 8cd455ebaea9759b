/*
 * Keeps the process-wide list of field layers, answers point and polygon queries across their
 * fields, and turns clicks on the terrain into new fields. Layers arrive either one by one from an
 * INI or together from the prototype cache, whose layers wait in a pending list until LinkLayers
 * accepts or drops them. The mouse callbacks pick a ground point and hand it to the tool, which
 * grows an outline whose last point follows the cursor until a click near the first point closes
 * it. A reset empties the layers of their fields but keeps the layers.
 */
#include "SimulationController/simSurfaceModule.h"

#include <cmath>

#include "Core/krLogChannelManager.h"
#include "Core/krMem.h"
#include "Core/krStreamIO.h"
#include "GeneralController/genGeneralController.h"
#include "GeneralController/genModuleEvent.h"
#include "Graph3D/LowLevel/kgEngineDx.h"
#include "Graph3D/LowLevel/kgImmediateDraw.h"
#include "Math/kmPolygonFunc.h"
#include "SimulationController/simRecordIO.h"
#include "TERRAINCONTROLLER/tcTerrainController.h"
#include "TERRAINCONTROLLER/tcTerrainModule.h"

namespace {

constexpr i32 SurfacekSurfaceChannel = static_cast<i32>(0x10000004u);
// The most layers a prototype cache may hold; more is a forged block.
constexpr u32 SurfacekMaxLayers = 0x10000;

// Built on the first call, so the list is ready however early a prototype adds its layer.
std::vector<std::unique_ptr<simSurfaceLayer>>& SurfaceLayerList() {
  static std::vector<std::unique_ptr<simSurfaceLayer>> layers;
  return layers;
}

// The layers of a cache being read, until it is accepted or refused.
std::vector<std::unique_ptr<simSurfaceLayer>>& SurfacePendingLayers() {
  static std::vector<std::unique_ptr<simSurfaceLayer>> layers;
  return layers;
}

// Heights are dropped and the order is kept, so a drawn line that ends on its first point gives a
// closed outline.
kmPolygonContour SurfaceFlat(const std::vector<kmPnt3<float>>& points) {
  kmPolygonContour polygon;
  for (const kmPnt3<float>& p : points) polygon.push_back(kmPnt2<float>(p.x, p.y));
  return polygon;
}

// The terrain point under the event, at the drawn points' height; false
// when the event hits no terrain.
bool SurfacePick(const genEventArgs& args, kmPnt3<float>& out) {
  const tcTerrainController* terrain = tcTerrainController::GetInstance();
  const tcTerrainModule* ground = terrain ? terrain->GetTerrainModule() : nullptr;
  if (!args.position || !ground || !ground->PickFromScreen(args.position[0], args.position[1], out)) return false;
  f32 z = 0.f;
  // The picked height is replaced by the queried terrain height plus 35, so the line and cubes are
  // drawn above the ground.
  terrain->QueryHeight(&out.x, &out.y, &z);
  out.z = z + simSurfaceModule::kPointRise;
  return true;
}

}  // namespace

// ---- the layers ------------------------------------------------------------------

const std::vector<std::unique_ptr<simSurfaceLayer>>& simSurfaceModule::GetLayers() { return SurfaceLayerList(); }

// Ignoring null here is what lets every loop over the list use its entries unchecked.
void simSurfaceModule::AddLayer(std::unique_ptr<simSurfaceLayer> layer) {
  if (layer) SurfaceLayerList().push_back(std::move(layer));
}

// Pointers handed out earlier by FindLayer dangle after this call.
void simSurfaceModule::DeleteLayers() {
  SurfaceLayerList().clear();
  SurfacePendingLayers().clear();
}

// The first layer added for a prototype wins. A null prototype matches only a layer whose
// prototype is not set.
simSurfaceLayer* simSurfaceModule::FindLayer(const proPrototype* prototype) {
  for (const auto& layer : SurfaceLayerList())
    if (layer->GetPrototype() == prototype) return layer.get();
  return nullptr;
}

void simSurfaceModule::AddLayerFromIni(const proPrototype* prototype, krINI& ini) {
  auto layer = std::make_unique<simSurfaceLayer>();
  layer->ReadIni(ini);
  layer->SetPrototype(prototype);
  AddLayer(std::move(layer));
}

bool simSurfaceModule::SerializeLayers(krStreamIO* stream) {
  const bool loading = stream->GetSerializeMode() == krSERIALIZE_LOAD;
  u32 version = kCacheVersion;
  u32 count = static_cast<u32>(SurfaceLayerList().size());
  if (!krStreamMove(stream, version) || !krStreamMove(stream, count)) return false;
  if (!loading) {
    for (const auto& layer : SurfaceLayerList())
      if (!layer->SerializeCache(stream)) return false;
    return true;
  }
  // The smallest layer record: version, grid size and tree-set count (four
  // words), carpet type, flag byte, prototype key, object count, tile and
  // division sizes (four words), random byte, border limit and an empty
  // outline name. A larger bound refuses what a save of a plain layer wrote.
  constexpr u32 kMinLayerBytes = 4 * 4 + 4 + 1 + 4 + 4 + 16 + 1 + 4 + simMIN_STRING_BYTES;
  std::vector<std::unique_ptr<simSurfaceLayer>>& pending = SurfacePendingLayers();
  // Layers left by an earlier read that was never linked must not mix with this one.
  pending.clear();
  // The fixed fields add up to 50 bytes (16+4+1+4+4+16+1+4) before the outline name, so 100 layers
  // need more than 5000 bytes in the stream. The count is checked before the loop, so a wild value
  // allocates nothing.
  if (count > SurfacekMaxLayers || !krStreamFits(stream, count, kMinLayerBytes)) {
    KR_LOG(krLOG_FAILED, "the prototype cache names %u field layers that it cannot hold", count);
    return false;
  }
  for (u32 i = 0; i < count; ++i) {
    auto layer = std::make_unique<simSurfaceLayer>();
    if (!layer->SerializeCache(stream)) {
      KR_LOG(krLOG_FAILED, "field layer %u of %u of the prototype cache is damaged", i, count);
      pending.clear();
      return false;
    }
    pending.push_back(std::move(layer));
  }
  return true;
}

// With keep, the pending list replaces the live one whole and the former layers are destroyed.
// Pass true only after a load that succeeded: a failed one leaves the pending list empty, and true
// would then leave no layers.
void simSurfaceModule::LinkLayers(bool keep) {
  std::vector<std::unique_ptr<simSurfaceLayer>>& pending = SurfacePendingLayers();
  if (keep) {
    for (auto& layer : pending) layer->LinkPrototype();
    SurfaceLayerList() = std::move(pending);
  }
  pending.clear();
}

// ---- queries ---------------------------------------------------------------------

simSurfaceArea* simSurfaceModule::FindAreaAt(const kmPnt2<float>& point) const {
  // Where fields of two layers cover the same point, the layer added first answers.
  for (const auto& layer : SurfaceLayerList())
    if (simSurfaceArea* area = layer->FindAreaAt(point)) return area;
  return nullptr;
}

bool simSurfaceModule::IsInsideAnyArea(const kmPnt2<float>& point) const {
  for (const auto& layer : SurfaceLayerList())
    for (const simSurfaceArea* area : layer->GetAreas())
      if (kmIsPointInPolygon(area->GetSurfaceOutline(), point, true)) return true;
  return false;
}

// Each field is clipped against the polygon in full, with no bounds test first, so the cost grows
// with the number of fields.
bool simSurfaceModule::OverlapsAnyArea(const kmPolygonContour& polygon) const {
  for (const auto& layer : SurfaceLayerList()) {
    for (const simSurfaceArea* area : layer->GetAreas()) {
      kmPolygon result;
      kmPolygonIntersection(result, polygon, area->GetSurfaceOutline());
      if (!result.empty()) return true;
    }
  }
  return false;
}

simSurfaceArea* simSurfaceModule::CreateAreaForEntity(const proPrototype* prototype,
                                                      const kmPolygonContour& footprint) {
  // Set before the layer is looked up, so the next polygon drawn by mouse uses this prototype even
  // when nothing is made here.
  m_pCurrentPrototype = prototype;
  simSurfaceLayer* layer = FindLayer(prototype);
  if (!layer) {
    KR_LOG(krLOG_FAILED, "a field is placed whose prototype has no field layer; none is made");
    return nullptr;
  }
  kmPolygonContour polygon = footprint;
  // The layer wants a closed outline, so the first corner is repeated: four corners become five
  // points.
  if (!polygon.empty()) polygon.push_back(polygon[0]);
  return layer->CreateArea(polygon, prototype, true);
}

// ---- the module's steps ----------------------------------------------------------

void simSurfaceModule::m_vIgnite(const char* name) {
  wdModuleBase::m_vIgnite(name);
  // The callbacks are static, so this is registered with them and comes back as their object
  // argument.
  if (genModuleEvent* events = genGeneralController::GetModuleEvent()) {
    events->AddActionCallbackKind2("simSurfaceModule::DownLeft", &simSurfaceModule::OnDownLeft, this);
    events->AddActionCallbackKind2("simSurfaceModule::DownRight", &simSurfaceModule::OnDownRight, this);
    events->AddActionCallbackKind3("simSurfaceModule::DragLeft", &simSurfaceModule::OnDragLeft, this);
    events->AddActionCallbackKind2("simSurfaceModule::Move", &simSurfaceModule::OnMove, this);
  }
}

// The layers do not own their fields, so this only forgets them. An outline being drawn is left as
// it is.
void simSurfaceModule::m_vReset() {
  for (const auto& layer : SurfaceLayerList()) layer->ClearAreas();
}

bool simSurfaceModule::m_bLinkSituation() {
  m_vReset();
  return true;
}

bool simSurfaceModule::m_bSerializeSituation(krStreamIO* stream) {
  const bool loading = stream->GetSerializeMode() == krSERIALIZE_LOAD;
  u32 version = kVersion;
  if (!krStreamMove(stream, version)) return false;
  if (loading && version != kVersion) {
    KR_LOG(SurfacekSurfaceChannel, "Erreur de version dans simSurfaceModule::m_bSerializeSituation");
    return false;
  }
  // The entry carries no count of layers: a save made with another set of
  // field prototypes does not read whole, and is refused.
  bool whole = true;
  // Saved blocks match layers by order alone. After one failure && skips the rest, since the
  // stream position no longer means anything.
  for (const auto& layer : SurfaceLayerList()) whole = whole && layer->m_bSerializeSituation(stream);
  // Leftover bytes reveal a save with more layers: with five saved and four here, all four may
  // read well while the fifth block remains.
  if (loading && (!whole || krStreamBytesLeft(*stream) != 0)) {
    KR_LOG(SurfacekSurfaceChannel,
           "the surface areas were saved with other field prototypes (%u here); the entry is refused",
           static_cast<u32>(SurfaceLayerList().size()));
    m_vReset();
    return false;
  }
  return true;
}

// ---- the mouse tool --------------------------------------------------------------

bool simSurfaceModule::Near(const kmPnt3<float>& a, const kmPnt3<float>& b) {
  // The test is a square, not a circle: 400 off on both axes is near, 500 off on one axis is not.
  return std::fabs(a.x - b.x) < kCloseDistance && std::fabs(a.y - b.y) < kCloseDistance;
}

void simSurfaceModule::DownLeftAt(const kmPnt3<float>& ground) {
  if (IsInsideAnyArea(kmPnt2<float>(ground.x, ground.y))) return;
  if (m_drawn.empty()) {
    // The point goes in twice: once as the fixed start and once as the loose end that MoveAt
    // drags.
    m_drawn.push_back(ground);
    m_drawn.push_back(ground);
  } else if (!Near(ground, m_drawn.front())) {
    // The loose end is fixed at the click and a new one starts on the first point. Clicking A, B
    // and C gives A A, then A B A, then A B C A.
    m_drawn.back() = ground;
    m_drawn.push_back(m_drawn.front());
  } else {
    ClosePolygon();
  }
  m_bDrawing = !m_drawn.empty();
}

void simSurfaceModule::ClosePolygon() {
  const kmPolygonContour polygon = SurfaceFlat(m_drawn);
  // The points are cleared before the checks, so a refused polygon also leaves the tool ready for
  // a new start.
  m_drawn.clear();
  if (OverlapsAnyArea(polygon)) return;
  // Before any field prototype is chosen, the first one draws.
  const proPrototype* prototype = m_pCurrentPrototype;
  if (!prototype && !SurfaceLayerList().empty()) prototype = SurfaceLayerList().front()->GetPrototype();
  simSurfaceLayer* layer = FindLayer(prototype);
  if (!layer) {
    KR_LOG(krLOG_FAILED, "a field polygon is closed with no field prototype that has a layer; it is dropped");
    return;
  }
  layer->CreateArea(polygon, prototype, true);
  simSurfaceServices::Get().clearPlacingEntity();
}

void simSurfaceModule::MoveAt(const kmPnt3<float>& ground) {
  if (!m_bDrawing || m_drawn.empty()) return;
  kmPnt3<float> at = ground;
  // Within closing distance the loose end takes the exact x and y of the first point, which makes
  // the outline closed.
  if (Near(at, m_drawn.front())) {
    at.x = m_drawn.front().x;
    at.y = m_drawn.front().y;
  }
  m_drawn.back() = at;
}

// With an outline under way this only discards it; with nothing drawn it gives the mouse back its
// default bindings.
void simSurfaceModule::DownRight() {
  if (m_drawn.empty()) {
    if (genModuleEvent* events = genGeneralController::GetModuleEvent()) events->RestoreDefaultBindings();
  }
  m_drawn.clear();
  m_bDrawing = false;
}

void simSurfaceModule::OnDownLeft(const genEventArgs& args, void* object) {
  kmPnt3<float> ground;
  if (object && SurfacePick(args, ground)) static_cast<simSurfaceModule*>(object)->DownLeftAt(ground);
}

void simSurfaceModule::OnDownRight(const genEventArgs& args, void* object) {
  (void)args;
  if (object) static_cast<simSurfaceModule*>(object)->DownRight();
}

void simSurfaceModule::OnDragLeft(const genEventArgs& args, void* object) { (void)args, (void)object; }

void simSurfaceModule::OnMove(const genEventArgs& args, void* object) {
  auto* module = static_cast<simSurfaceModule*>(object);
  kmPnt3<float> ground;
  // Testing m_bDrawing first avoids a terrain pick on every mouse move while the tool is idle.
  if (module && module->m_bDrawing && SurfacePick(args, ground)) module->MoveAt(ground);
}

void simSurfaceModule::m_vRender() {
  kgImmediateDraw* draw = g_pEngine ? g_pEngine->GetImmediateDraw() : nullptr;
  if (!draw || m_drawn.empty()) return;
  if (m_drawn.size() >= 2) draw->DrawLineStrip(m_drawn, kLineColour);
  for (const kmPnt3<float>& p : m_drawn) draw->DrawCube(p, kCubeEdge, kCubeOutline, kCubeFill);
}
