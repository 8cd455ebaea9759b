/*
 * Picks the weather of the moment and hands its light, sky, fog, clouds and particles to the
 * renderer. Each frame m_vProcess works out the time of year and calls Step, which blends two
 * neighbouring seasons, lays a running event over the result and points m_pCurrent at the outcome.
 * The later parts of Step, ApplyEnvironment and the callbacks registered with the terrain and
 * scene modules read the weather through m_pCurrent, so it must be valid or null whenever they
 * run. m_vIgnite creates the weathers, light and callbacks and m_vKill takes them down. Loading a
 * situation swaps the weather lists and must re-aim every raw pointer into them.
 */
#include "EnvironmentController/envWeatherModule.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "Core/krINI.h"
#include "Core/krLogChannelManager.h"
#include "Core/krMem.h"
#include "Core/krStreamIO.h"
#include "EnvironmentController/envEnvironmentController.h"
#include "EnvironmentController/envSkyBox.h"
#include "FrameworkBase/cVirtualTable.h"
#include "FrameworkBase/wdGlobalIni.h"
#include "GeneralController/genCameraModule.h"
#include "GeneralController/genCameraNode.h"
#include "GeneralController/genModuleChrono.h"
#include "Graph3D/Disp/dispDev.h"
#include "Graph3D/Light/lgtLight.h"
#include "Graph3D/LowLevel/kgCameraMdl.h"
#include "Graph3D/LowLevel/kgEngineDx.h"
#include "Graph3D/LowLevel/kgTextureCtrl.h"
#include "Graph3D/Particle/sysSystemMdl.h"
#include "Math/kmMatrix4.h"
#include "SceneObject/sgLight.h"
#include "SceneObject/sgParticle.h"
#include "SectorController/secGraphModule.h"
#include "SectorController/secSectorController.h"
#include "TERRAINCONTROLLER/TerrainBorderModule.h"
#include "TERRAINCONTROLLER/tcTerrainController.h"
#include "TERRAINCONTROLLER/tcTerrainShader.h"
#include "Win32/plCrt.h"

namespace {

// Shared by all instances of the module and left in place by m_vKill, so a source set once also
// serves a module ignited again later.
envYearSource g_envYearSource = nullptr;

lgtColour envModuleColour(const envColor& c) {
  lgtColour out;
  out.r = c.r;
  out.g = c.g;
  out.b = c.b;
  out.a = c.a;
  return out;
}

// Rounds to the nearest byte: 0.5 gives 127.5 + 0.5 = 128. A NaN fails both comparisons and
// becomes 0.
u32 envModuleByte(f32 c) {
  if (c >= 1.f) return 255;
  if (c > 0.f) return static_cast<u32>(c * 255.f + 0.5f);
  return 0;
}

// The map border's colour: the current weather's.
bool envModuleBorderColor(f32 rgba[4]) {
  // The controller, module and weather are looked up on each call, so the callback keeps no
  // pointer that a reload could invalidate. On false the output is left untouched.
  envEnvironmentController* environment = envEnvironmentController::GetInstance();
  envWeatherModule* module = environment ? environment->GetWeatherModule() : nullptr;
  const envWeather* weather = module ? module->GetCurrentWeather() : nullptr;
  if (!weather) return false;
  const envColor& c = weather->m_fog.border;
  rgba[0] = c.r, rgba[1] = c.g, rgba[2] = c.b, rgba[3] = c.a;
  return true;
}

// The terrain's light: the weather module's own, as it applies it.
void envModuleApplyLight() {
  envEnvironmentController* environment = envEnvironmentController::GetInstance();
  if (envWeatherModule* module = environment ? environment->GetWeatherModule() : nullptr) module->ApplyWeatherLight();
}

// The shadow pass's sun: the current weather's light direction.
bool envModuleSunDirection(f32 direction[3]) {
  envEnvironmentController* environment = envEnvironmentController::GetInstance();
  envWeatherModule* module = environment ? environment->GetWeatherModule() : nullptr;
  const envWeather* weather = module ? module->GetCurrentWeather() : nullptr;
  if (!weather) return false;
  for (int i = 0; i < 3; ++i) direction[i] = weather->m_lightDir.direction[i];
  return true;
}

// The trees' light: the current weather's diffuse and ambient colours and
// its multiplier.
bool envModuleTreeLight(f32 diffuse[4], f32 ambient[4], f32* scale) {
  envEnvironmentController* environment = envEnvironmentController::GetInstance();
  envWeatherModule* module = environment ? environment->GetWeatherModule() : nullptr;
  const envWeather* weather = module ? module->GetCurrentWeather() : nullptr;
  if (!weather) return false;
  const envWeather::LightSection& light = weather->m_light[0];
  const envColor* colours[2] = {&light.diffuse, &light.ambient};
  f32* out[2] = {diffuse, ambient};
  for (int i = 0; i < 2; ++i) {
    // Alpha is copied here as well, while FillTerrainWeather passes only red, green and blue of
    // the same two colours.
    out[i][0] = colours[i]->r, out[i][1] = colours[i]->g, out[i][2] = colours[i]->b, out[i][3] = colours[i]->a;
  }
  *scale = light.multiplier;
  return true;
}

// The terrain's shader values: the current weather's light, fog and cloud
// shadows, the module's cloud offsets and cloud texture.
void envModuleTerrainWeather(tcTerrainWeather& out) {
  envEnvironmentController* environment = envEnvironmentController::GetInstance();
  envWeatherModule* module = environment ? environment->GetWeatherModule() : nullptr;
  if (module) module->FillTerrainWeather(out);
}

// The unit vector along v; v itself when it has no length.
kmPnt3<float> envModuleUnit(const kmPnt3<float>& v) {
  const f32 len = std::sqrt(kmDot(v, v));
  return len > 0.f ? kmPnt3<float>(v.x / len, v.y / len, v.z / len) : v;
}

}  // namespace

envWeatherModule::envWeatherModule(wdControllerBase* controller) : wdModuleBase(controller) {}

// The blend weathers only point at particle clouds that listed weathers own, so they are made to
// forget them before the members are destroyed.
envWeatherModule::~envWeatherModule() {
  ReleaseLightNode();
  if (m_seasonBlend) m_seasonBlend->Clear();
  if (m_eventBlend) m_eventBlend->Clear();
}

// Can be called repeatedly, because a null node returns at once. The graph module's pointer is
// reset first, and only if it still refers to this node, so that it neither dangles after the
// delete nor loses a node set by someone else.
void envWeatherModule::ReleaseLightNode() {
  if (!m_pLightNode) return;
  if (secGraphModule* graph = GetSecGraphModule(); graph && graph->GetWeatherLightNode() == m_pLightNode)
    graph->SetWeatherLightNode(nullptr);
  KR_DELETE(m_pLightNode);
  m_pLightNode = nullptr;
}

void envWeatherModule::SetYearSource(envYearSource source) { g_envYearSource = source; }

// A cache set through SetStateCache wins over the engine's. The result is null when neither
// exists, so callers must test it.
dispDev* envWeatherModule::Cache() const {
  if (m_pCache) return m_pCache;
  return g_pEngine ? g_pEngine->GetStateCache() : nullptr;
}

// The layout is alpha, red, green, blue from the top byte down: red 1, green 0.5, blue 0, alpha 1
// packs to 0xFFFF8000.
u32 envWeatherModule::PackColor(const envColor& c) {
  return envModuleByte(c.a) << 24 | envModuleByte(c.r) << 16 | envModuleByte(c.g) << 8 | envModuleByte(c.b);
}

// Sets up everything Step needs: both blend weathers and at least one primary weather. The
// callbacks are registered near the end, when the light and the current weather they read already
// exist.
void envWeatherModule::m_vIgnite(const char* name) {
  wdModuleBase::m_vIgnite(name);
  m_pSkyBox = std::make_unique<envSkyBox>();
  m_pSkyBox->Create();
  m_seasonBlend = std::make_unique<envWeather>();
  m_eventBlend = std::make_unique<envWeather>();
  auto saison = std::make_unique<envWeather>();
  saison->SetId(0);
  saison->SetName("Saison");
  // The program's global INI once the frame window has loaded it, else the
  // file itself; a missing file gives every default.
  krINI own;
  krINI& global = wdGlobalIni && wdGlobalIni->IsLoaded() ? *wdGlobalIni : own;
  if (&global == &own) own.Load(kGlobalIni);
  saison->ReadIni(global);
  m_primary.clear();
  m_events.clear();
  // The raw pointer is taken before the move. Moving a unique_ptr does not move the weather
  // itself, so the pointer stays good, also when the vector grows later.
  m_pCurrent = saison.get();
  m_primary.push_back(std::move(saison));
  m_eventId = kDefaultEventId;
  // A duration of 0 means that no event is running; Step tests exactly this.
  m_eventDuration = 0.f;

  m_light = std::make_shared<lgtLight>();
  m_light->SetType(0);
  m_light->SetAttenuation(false);
  // The light's own ambient stays black because ApplyWeatherLight sends the weather's ambient as a
  // render state. Putting it in both places would add it twice.
  m_light->SetAmbient(envModuleColour({0.f, 0.f, 0.f, 1.f}));
  m_light->SetDiffuse(envModuleColour({1.f, 1.f, 1.f, 1.f}));
  m_light->SetSpecular(envModuleColour({1.f, 1.f, 1.f, 1.f}));
  // The node stands for the light with the scene's meshes; the light's place
  // and direction come from the weather, so the node is not hung in the
  // scene, where its own place would be written into the light.
  ReleaseLightNode();
  m_pLightNode = KR_NEW(krMEMCAT_GRAPH, sgLight);
  if (m_pLightNode) m_pLightNode->ShareLight(m_light);
  if (secGraphModule* graph = GetSecGraphModule()) graph->SetWeatherLightNode(m_pLightNode);

  // GetString leaves its result in the INI object, so GetCurrentValue has to follow before another
  // key is read.
  global.GetString("WEATHER_CLOUD_TEX", "Texture", "Default.tga");
  m_cloudTextureName.AssignString(global.GetCurrentValue());
  kgTextureCtrl* textures = g_pEngine ? g_pEngine->GetTextureCtrl() : nullptr;
  // The name is resolved to a path through the virtual file table. Without the table, the name or
  // an entry for it, m_cloudTexture is not loaded here, and FillTerrainWeather passes null while
  // it is empty.
  const krString* path = (g_pVirtualTable && m_cloudTextureName.GetData())
                             ? g_pVirtualTable->Lookup(m_cloudTextureName.GetData())
                             : nullptr;
  if (textures && path) m_cloudTexture = textures->Load(*path, 0, false);
  m_pSelectedPrimary = m_primary.front().get();
  TerrainBorderModule::SetBorderColorSource(envModuleBorderColor);
  tcTerrainController::SetWeatherLightSource(envModuleApplyLight);
  secGraphModule::SetSunDirectionSource(envModuleSunDirection);
  secGraphModule::SetTreeLightSource(envModuleTreeLight);
  tcSetWeatherQuery(envModuleTerrainWeather);
  AddPages();
}

// Undoes m_vIgnite from the outside in. The callbacks are unregistered first, then the raw
// pointers are nulled, and only then are the weathers they referred to destroyed.
void envWeatherModule::m_vKill() {
  m_hModulePage = m_hWeatherPage = nullptr;
  TerrainBorderModule::SetBorderColorSource(nullptr);
  tcTerrainController::SetWeatherLightSource(nullptr);
  secGraphModule::SetSunDirectionSource(nullptr);
  secGraphModule::SetTreeLightSource(nullptr);
  tcSetWeatherQuery(nullptr);
  ReleaseLightNode();
  m_light.reset();
  if (secGraphModule* graph = GetSecGraphModule()) graph->DeleteLight();
  m_pCurrent = nullptr;
  m_pSelectedPrimary = m_pSelectedEvent = nullptr;
  m_primary.clear();
  m_events.clear();
  if (m_seasonBlend) m_seasonBlend->Clear();
  if (m_eventBlend) m_eventBlend->Clear();
  m_seasonBlend.reset();
  m_eventBlend.reset();
  m_cloudTexture.reset();
  m_pSkyBox.reset();
  wdModuleBase::m_vKill();
}

// Converts the clock's milliseconds to seconds and finds the position in the year. Without a clock
// all times stay 0, yet Step still runs and selects a weather.
void envWeatherModule::m_vProcess() {
  f32 gameDt = 0.f, appDt = 0.f;
  f32 gameSeconds = 0.f;
  if (genModuleChrono* chrono = genModuleChrono::GetInstance()) {
    gameDt = static_cast<f32>(chrono->GetGameFrameTime()) * 0.001f;
    appDt = static_cast<f32>(chrono->GetApplicationFrameTime()) * 0.001f;
    gameSeconds = static_cast<f32>(chrono->GetGameTime()) * 0.001f;
  }
  f32 length = kDefaultYearLength, seconds = 0.f;
  // The source may have written its outputs before failing, so both are set again here. The
  // fallback wraps game time into a 720 second year: 1000 s of game time is second 280.
  if (!g_envYearSource || !g_envYearSource(&length, &seconds) || !(length > 0.f)) {
    length = kDefaultYearLength;
    seconds = std::fmod(gameSeconds, length);
  }
  Step(gameDt, appDt, length, seconds);
}

// Advances the whole module by one frame. The current weather is chosen first because the
// particle, cloud and sky updates below read it. Events and fades run on game time, particles and
// clouds on application time. The negated test on L also turns away a NaN.
void envWeatherModule::Step(f32 gameDt, f32 appDt, f32 L, f32 s) {
  if (m_primary.empty() || !m_seasonBlend || !m_eventBlend || !(L > 0.f)) return;
  const u32 n = static_cast<u32>(m_primary.size());
  // The year is shifted by an eighth, which is half a season when there are four. With L = 720, n
  // = 4 and s = 100 the phase is 190 and i is 1, so the blend goes from weather 0 to weather 1 and
  // is 10 seconds into its 180 second slot.
  const f32 phase = std::fmod(s + L * 0.125f, L);
  u32 i = plCrt::ClampToInteger<u32>(phase / L * static_cast<f32>(n));  // a phase below 0 counts as 0
  if (i >= n) i = n - 1;                                                // a phase a rounding step below L
  // The first slot blends from the last weather, which closes the year into a ring. With a single
  // weather both ends are the same object.
  envWeather* from = m_primary[i == 0 ? n - 1 : i - 1].get();
  envWeather* to = m_primary[i].get();

  if (m_bEditing) {
    // While editing, the selected weather is shown unblended, a primary one before an event one.
    // The event clock stands still, since it advances only in the other branch.
    m_pCurrent = m_pSelectedPrimary ? m_pSelectedPrimary : m_pSelectedEvent ? m_pSelectedEvent : to;
    m_fadeState = kFadeIdle;
    m_fadeTimer = 0.f;
    m_fadeFactor = 0.f;
  } else {
    from->Blend(*to, *m_seasonBlend, phase - static_cast<f32>(i) / static_cast<f32>(n) * L, 0.f);
    m_pCurrent = m_seasonBlend.get();
    // The event is blended over the season blend, not over a plain season, so the year keeps
    // moving underneath. An id without a weather shows nothing, but its time still runs out.
    if (m_eventDuration != 0.f) {
      if (envWeather* event = FindEventWeather(m_eventId)) {
        m_seasonBlend->Blend(*event, *m_eventBlend, m_eventElapsed, m_eventDuration);
        m_pCurrent = m_eventBlend.get();
      }
      m_eventElapsed += gameDt;
      // Clearing the duration ends the event. The event blend chosen above remains current for
      // this step, and the next step returns to the season blend.
      if (m_eventElapsed >= m_eventDuration) m_eventElapsed = m_eventDuration = 0.f;
    }
    // Asked for on each step of the second slot; StartEventFadeOut ignores the call when a fall is
    // under way or the factor is already 0.
    if (i == 1) StartEventFadeOut();
  }
  TryRandomEvent(s, L);
  UpdateEventFade(gameDt);
  UpdateWeatherParticles(appDt);
  UpdateCloudOffsets(appDt);
  UpdateSkyLayers();
  UpdateSeasonFactor(s, L);
  if (secGraphModule* graph = GetSecGraphModule()) graph->SetBillboardDistance(m_billboardDistance);
}

// Rolls for a random event during the first slot of the year, counted here without the eighth-year
// shift used in Step. The first and last 5 seconds of the slot are left out: with L = 720 and four
// weathers, s must lie between 5 and 175. Step has already advanced the event clock by now, so a
// nonzero elapsed time marks a running event and blocks another.
void envWeatherModule::TryRandomEvent(f32 s, f32 L) {
  const u32 n = static_cast<u32>(m_primary.size());
  if (n == 0 || !(L > 0.f)) return;
  const u32 i = plCrt::ClampToInteger<u32>(s / L * static_cast<f32>(n));
  const f32 t = s - L * (static_cast<f32>(i) / static_cast<f32>(n));
  if (t < 5.f || t > L / static_cast<f32>(n) - 5.f || m_eventElapsed != 0.f || m_bEditing || i != 0) return;
  // The roll is made once per step, so the chance over a season depends on the frame rate as well.
  // A draw above 0.95 succeeds, about one in twenty when rand reaches up to 32767.
  if (static_cast<f32>(std::rand()) / 32767.f > 0.95f) {
    StartEvent(kRandomEventId, kRandomEventSeconds);
    StartEventFadeIn();
  }
}

// Does nothing when the fade is already rising or complete, so repeated calls do not restart the
// timer.
void envWeatherModule::StartEventFadeIn() {
  if (m_fadeState == kFadeRising || m_fadeFactor >= 1.f) return;
  m_fadeState = kFadeRising;
  m_fadeTimer = 0.f;
}

void envWeatherModule::StartEventFadeOut() {
  if (m_fadeState == kFadeFalling || !(m_fadeFactor > 0.f)) return;
  m_fadeState = kFadeFalling;
  m_fadeTimer = 0.f;
}

// The factor is computed from the timer before this frame's time is added, so a fade starts
// exactly at 0 or 1. The 0.2 is one over kFadeSeconds and must change with it: at 2.5 s the factor
// is 0.5. Once the timer passes 5 s the factor is set to its exact end value, which removes any
// overshoot from a long frame.
void envWeatherModule::UpdateEventFade(f32 gameDt) {
  if (m_fadeState == kFadeIdle) return;
  const bool rising = m_fadeState == kFadeRising;
  m_fadeFactor = rising ? m_fadeTimer * 0.2f : 1.f - m_fadeTimer * 0.2f;
  m_fadeTimer += gameDt;
  if (m_fadeTimer > kFadeSeconds) {
    m_fadeState = kFadeIdle;
    m_fadeTimer = 0.f;
    m_fadeFactor = rising ? 1.f : 0.f;
  }
}

void envWeatherModule::UpdateWeatherParticles(f32 dt) {
  // Hiding every listed weather's cloud first means that a cloud left over from the previous
  // current weather disappears. The blends need no pass of their own, as they borrow clouds from
  // these lists.
  for (const auto* list : {&m_primary, &m_events})
    for (const auto& w : *list)
      if (sgPCloud* node = w->GetParticleNode()) node->SetHidden(true);
  sgPCloud* node = m_pCurrent ? m_pCurrent->GetParticleNode() : nullptr;
  if (!node || !m_pCurrent->m_particles.enable) return;
  // A weather under edit is shown at full strength, since its factor is meant for blending.
  const f32 factor = m_bEditing ? 1.f : m_pCurrent->m_particles.factor;
  if (factor == 0.f) return;
  node->SetHidden(false);
  node->UpdateForceNodes();
  // The system takes milliseconds, hence the factor of 1000. It is advanced with the cloud's
  // present matrix, before the new placement below is set.
  if (const std::shared_ptr<sysSystemMdl>& system = node->GetSystem())
    system->Update(dt * 1000.f, node->GetWorldMatrix());
  const genCameraModule* cameras = genCameraModule::GetInstance();
  const genCameraNode* camera = cameras ? cameras->GetCurrentCamera() : nullptr;
  // Without a camera the cloud still shows and advances, but stays where it was.
  if (!camera) return;
  node->SetLocalMatrix(ParticlePlacement(camera->GetEngineCamera()));
}

// Builds a view basis from the camera and goes forward along d and upward along up. For a level
// view with a 90 degree field of view, k is 1 and lift is 1.5, so with a near distance below 1000
// the cloud stands 1000 units ahead and 1500 up. Looking straight down lowers lift to 0.5. Looking
// upward counts as level, because down is held at 0 or more.
kmMatrix4 envWeatherModule::ParticlePlacement(const kgCameraMdl& camera) {
  const kmPnt3<float> d = envModuleUnit(camera.m_target - camera.m_position);
  const f32 down = std::max(-d.z, 0.f);
  const f32 distance = std::max(camera.m_near, kParticleMinDistance);
  const f32 k = std::tan(camera.m_fov * 0.5f);
  const kmPnt3<float> right = envModuleUnit(kmCross(camera.m_up, d));
  const kmPnt3<float> up = kmCross(d, right);
  const f32 lift = (1.5f - down) * k;
  const kmPnt3<float> p(camera.m_position.x + (d.x + up.x * lift) * distance,
                        camera.m_position.y + (d.y + up.y * lift) * distance,
                        camera.m_position.z + (d.z + up.z * lift) * distance);
  kmMatrix4 placement;
  placement.SetScaling(kmPnt3<float>(kParticleScaleXY, kParticleScaleXY, 1.f));
  placement.SetTranslation(p);
  return placement;
}

// Adds up wind drift as a texture offset. An offset that leaves the range -1 to 1 starts again at
// 0 and drops the excess, which keeps the values small however long the game runs.
void envWeatherModule::UpdateCloudOffsets(f32 dt) {
  if (!m_pCurrent) return;
  const f32 k = m_pCurrent->m_clouds.windMultiplier * m_pCurrent->m_wind.strength * dt;
  m_cloudU += k * m_pCurrent->m_wind.direction[0];
  m_cloudV += k * m_pCurrent->m_wind.direction[1];
  if (m_cloudU < -1.f || m_cloudU > 1.f) m_cloudU = 0.f;
  if (m_cloudV < -1.f || m_cloudV > 1.f) m_cloudV = 0.f;
}

void envWeatherModule::UpdateSkyLayers() {
  if (!m_pSkyBox || !m_pCurrent) return;
  m_pSkyBox->ClearTextures();
  const envWeather::SkySection& sky = m_pCurrent->m_sky;
  // The layer count is limited to the three slots that the arrays hold, so a bad count cannot
  // index past them.
  const u32 count = static_cast<u32>(std::clamp(sky.layerCount, 0, 3));
  for (u32 k = 0; k < count; ++k) {
    m_pSkyBox->SetTexture(k, sky.layers[k]);
    m_pSkyBox->SetWeight(k, sky.weights[k]);
  }
  // Unused slots repeat the first layer's texture so that none stays empty; their weights are not
  // set here. With no layers at all, the slots stay as ClearTextures left them.
  if (count > 0)
    for (u32 k = count; k < envWeather::kMaxLayers; ++k) m_pSkyBox->SetTexture(k, sky.layers[0]);
}

void envWeatherModule::UpdateSeasonFactor(f32 s, f32 L) {
  const f32 f = static_cast<f32>(std::fmod(static_cast<double>(s) / static_cast<double>(L), 1.0));
  if (f < 0.165f || f > 0.835f)
    m_seasonFactor = 0.f;
  else if (f < 0.33f)
    m_seasonFactor = (f - 0.165f) * 6.060606f * 0.5f;
  else if (f < 0.5f)
    m_seasonFactor = 0.5f;
  else if (f < 0.66f)
    m_seasonFactor = (f - 0.5f) * 2.f + 0.5f;
  else
    m_seasonFactor = f + 0.165f;
  if (secGraphModule* graph = GetSecGraphModule()) graph->SetSeasonFactor(m_seasonFactor);
}

// Ids below kFirstEventId are refused and leave a running event alone. An accepted call replaces
// the running event and restarts its clock.
void envWeatherModule::StartEvent(i32 id, f32 duration) {
  if (id < envWeather::kFirstEventId) return;
  m_eventId = id;
  m_eventDuration = duration;
  m_eventElapsed = 0.f;
}

envWeather* envWeatherModule::GetEditedWeather() const {
  return m_pSelectedPrimary ? m_pSelectedPrimary : m_pSelectedEvent;
}

// Compares addresses, not ids or names. Null, an event weather or a blend therefore gives -1.
i32 envWeatherModule::IndexOfWeather(const envWeather* weather) const {
  for (size_t k = 0; k < m_primary.size(); ++k)
    if (m_primary[k].get() == weather) return static_cast<i32>(k);
  return -1;
}

// Returns the first match, so of two events sharing an id only the earlier one in the list is ever
// found. The list keeps ownership.
envWeather* envWeatherModule::FindEventWeather(i32 id) const {
  for (const auto& w : m_events)
    if (w->GetId() == id) return w.get();
  return nullptr;
}

// Takes ownership and ignores null. The new weather becomes current only when there was none. A
// longer list also shortens each season's slot in Step, since the year is divided evenly.
void envWeatherModule::AddPrimaryWeather(std::unique_ptr<envWeather> weather) {
  if (!weather) return;
  if (!m_pCurrent) m_pCurrent = weather.get();
  m_primary.push_back(std::move(weather));
  RefillPages();
}

void envWeatherModule::AddEventWeather(std::unique_ptr<envWeather> weather) {
  if (!weather) return;
  m_events.push_back(std::move(weather));
  RefillPages();
}

void envWeatherModule::FillTerrainWeather(tcTerrainWeather& out) const {
  // Without a current weather the light, fog and cloud scale fields keep the caller's values,
  // while the cloud offsets and texture below are still written.
  if (m_pCurrent) {
    const envWeather& w = *m_pCurrent;
    const envWeather::LightSection& light = w.m_light[0];
    const envColor* colours[] = {&light.diffuse, &light.ambient};
    f32* targets[] = {out.diffuse, out.ambient};
    for (int k = 0; k < 2; ++k) {
      targets[k][0] = colours[k]->r;
      targets[k][1] = colours[k]->g;
      targets[k][2] = colours[k]->b;
    }
    out.lightMultiplier = light.multiplier;
    for (int i = 0; i < 3; ++i) out.lightDirection[i] = w.m_lightDir.direction[i];
    // GetCloudUVScale already multiplies by 1 / 102400, so a stored scale of 1024 arrives as 0.01.
    out.cloudUVScale = w.GetCloudUVScale();
    out.terrainCloudAlpha = w.m_clouds.alpha;
    out.fogNear = w.m_fog.nearPlane;
    out.fogFar = w.m_fog.farPlane;
    const envColor& fog = w.m_fog.color;
    const envColor& border = w.m_fog.border;
    const f32 fogColour[4] = {fog.r, fog.g, fog.b, fog.a};
    const f32 borderColour[4] = {border.r, border.g, border.b, border.a};
    for (int i = 0; i < 4; ++i) {
      out.fogColour[i] = fogColour[i];
      out.fogBorderColour[i] = borderColour[i];
    }
  }
  out.cloudOffset[0] = m_cloudU;
  out.cloudOffset[1] = m_cloudV;
  out.cloudTexture = m_cloudTexture ? m_cloudTexture->GetDeviceTexture() : nullptr;
}

u32 envWeatherModule::GetAmbientColor() const {
  if (!m_light) return 0;
  const lgtColour& a = m_light->GetAmbient();
  return PackColor({a.r, a.g, a.b, a.a});
}

// Reads the shared light, not the weather, so it answers with the multiplier that the last
// ApplyEnvironment stored.
f32 envWeatherModule::GetLightMultiplier() const { return m_light ? m_light->GetIntensity() : 0.f; }

// Replaces the lights in the state cache with the weather light and sets the ambient render state.
// Position, direction and colours are not refreshed here; they are the ones ApplyEnvironment last
// wrote into m_light.
void envWeatherModule::ApplyWeatherLight() {
  dispDev* cache = Cache();
  if (!cache || !m_pCurrent || !m_light) return;
  const u32 ambient = PackColor(m_pCurrent->m_light[0].ambient);
  cache->SetRenderState(D3DRS_AMBIENT, ambient);
  cache->RemoveLights(true);
  m_light->SetAttenuation(false);
  m_light->SetType(m_light->GetType());  // raises the changed flag
  cache->AddLight(m_light, true);
}

// Copies the current weather into the shared light, draws the sky box, restores the camera's far
// distance and then turns the fog on. The light is only filled in here; ApplyWeatherLight is what
// adds it to the cache.
void envWeatherModule::ApplyEnvironment() {
  if (!m_pCurrent || !m_light) return;
  const envWeather& w = *m_pCurrent;
  m_light->SetType(0);
  m_light->SetPosition(kmPnt3<float>(w.m_lightDir.sun[0], w.m_lightDir.sun[1], w.m_lightDir.sun[2]));
  m_light->SetDirection(kmPnt3<float>(w.m_lightDir.direction[0], w.m_lightDir.direction[1], w.m_lightDir.direction[2]));
  m_light->SetAttenuation(false);
  m_light->SetAmbient(envModuleColour({0.f, 0.f, 0.f, 1.f}));
  m_light->SetDiffuse(envModuleColour(w.m_light[0].diffuse));
  m_light->SetSpecular(envModuleColour(w.m_light[0].specular));
  m_light->SetIntensity(w.m_light[0].multiplier);
  // Drawn before the weather's fog is handed to the cache below.
  if (m_pSkyBox) m_pSkyBox->Draw();
  // The camera's far clipping distance back to its stored far value. The
  // stored value is read directly: GetParam answers 0 for it, which would
  // leave a far plane of 0 and a projection that flattens every depth.
  if (const genCameraModule* cameras = genCameraModule::GetInstance())
    if (genCameraNode* camera = cameras->GetCurrentCamera())
      camera->SetParam(genCameraNode::kFar, camera->GetStoredFar());
  if (dispDev* cache = Cache()) {
    dispFogParams fog;
    fog.enabled = 1;
    fog.r = w.m_fog.color.r;
    fog.g = w.m_fog.color.g;
    fog.b = w.m_fog.color.b;
    fog.a = w.m_fog.color.a;
    fog.start = w.m_fog.nearPlane;
    fog.end = w.m_fog.farPlane;
    cache->SetFog(fog);
  }
}

void envWeatherModule::EndEnvironment() {
  dispDev* cache = Cache();
  if (!cache) return;
  cache->RemoveLights(true);
  // The current fog values are read back and only the switch is changed, so colour and distances
  // survive for whoever reads them next.
  dispFogParams fog = cache->GetFog();
  fog.enabled = 0;
  cache->SetFog(fog);
}

// The primary list must not be empty, as front() is taken unchecked. The current and selected
// pointers may still refer to weathers that the load has just destroyed, so they are re-aimed
// before the pages are refilled.
void envWeatherModule::ResetAfterLoad() {
  m_pCurrent = m_primary.front().get();
  m_pSelectedPrimary = m_pCurrent;
  m_pSelectedEvent = nullptr;
  m_eventId = kDefaultEventId;
  m_eventDuration = m_eventElapsed = 0.f;
  m_cloudU = m_cloudV = 0.f;
  m_fadeState = kFadeIdle;
  m_fadeTimer = m_fadeFactor = 0.f;
  m_bEditing = 0;
  RefillPages();
}

// Saves or loads the weather lists, the fade and the billboard distance. An unreadable entry is
// logged and answered with true, leaving the module's weathers as they were; false is returned for
// a null stream or when the version cannot be written.
bool envWeatherModule::m_bSerializeSituation(krStreamIO* stream) {
  if (!stream) return false;
  u32 version = kVersion;
  const bool reading = stream->GetSerializeMode() == krSERIALIZE_LOAD;
  if (stream->Serialize(&version, 4, 1) != 1) {
    if (reading) KR_LOG(krLOG_FILE, "envWeatherModule : situation entry truncated");
    return reading;
  }
  if (!reading) {
    // The order written here is the order read below: primary count and records, event count and
    // records, three fade values, distance. A change to it needs a new kVersion.
    u32 count = static_cast<u32>(m_primary.size());
    stream->Serialize(&count, 4, 1);
    for (auto& w : m_primary) w->Serialize(stream);
    count = static_cast<u32>(m_events.size());
    stream->Serialize(&count, 4, 1);
    for (auto& w : m_events) w->Serialize(stream);
    stream->Serialize(&m_fadeState, 4, 1);
    stream->Serialize(&m_fadeTimer, 4, 1);
    stream->Serialize(&m_fadeFactor, 4, 1);
    stream->Serialize(&m_billboardDistance, 4, 1);
    return true;
  }

  // Reading: the weathers are read aside and take the place of the lists
  // only when the whole entry is sound.
  if (version > kVersion) {
    KR_LOG(krLOG_FILE, "envWeatherModule : situation version %u unknown", version);
    return true;
  }
  std::vector<std::unique_ptr<envWeather>> primary, events;
  for (auto* list : {&primary, &events}) {
    u32 count = 0;
    // The count is checked with the least size of a record before the loop creates any weather
    // from it.
    if (!SerializeCount(stream, &count, kMinRecordBytes, "envWeatherModule weathers")) return true;
    for (u32 k = 0; k < count; ++k) {
      auto w = std::make_unique<envWeather>();
      if (!w->Serialize(stream)) {
        KR_LOG(krLOG_FILE, "envWeatherModule : weather record %u unreadable, situation weather ignored", k);
        return true;
      }
      list->push_back(std::move(w));
    }
  }
  i32 fadeState = kFadeIdle;
  // These defaults stand in for what older entries lack: version 1 has no fade values, and version
  // 2 has no distance, so the present distance is kept.
  f32 fadeTimer = 0.f, fadeFactor = 0.f, distance = m_billboardDistance;
  if (version >= 2 && (stream->Serialize(&fadeState, 4, 1) != 1 || stream->Serialize(&fadeTimer, 4, 1) != 1 ||
                       stream->Serialize(&fadeFactor, 4, 1) != 1)) {
    KR_LOG(krLOG_FILE, "envWeatherModule : situation entry truncated");
    return true;
  }
  if (version >= 3 && stream->Serialize(&distance, 4, 1) != 1) {
    KR_LOG(krLOG_FILE, "envWeatherModule : situation entry truncated");
    return true;
  }
  // Every stored season comes back, in its order in the year, so a level
  // saved with its seasons loads with them. An entry without one keeps the
  // weathers the module has, so the season step always has a weather.
  if (primary.empty()) {
    KR_LOG(krLOG_FILE, "envWeatherModule : situation stores no primary weather, current one kept");
    // This return comes before anything is changed and guarantees that ResetAfterLoad finds a
    // first weather.
    if (m_primary.empty()) return true;
    primary = std::move(m_primary);
  }
  // The blends must forget their borrowed particle clouds before the assignments below destroy the
  // old weathers that own them.
  if (m_seasonBlend) m_seasonBlend->Clear();
  if (m_eventBlend) m_eventBlend->Clear();
  m_primary = std::move(primary);
  m_events = std::move(events);
  ResetAfterLoad();
  // The stored fade is put in after ResetAfterLoad, which would otherwise wipe it. A running event
  // is not stored, so none is active after a load.
  if (version >= 2) {
    m_fadeState = fadeState;
    m_fadeTimer = fadeTimer;
    m_fadeFactor = fadeFactor;
  }
  if (version >= 3) m_billboardDistance = distance;
  return true;
}
