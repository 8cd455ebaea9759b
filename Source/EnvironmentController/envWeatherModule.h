// The weather module: the seasonal weathers that follow one another through
// the year, blended each into the next; event weathers laid over them for a
// while; the weather light, the fog and the sky the world is drawn with.
#pragma once

#include <memory>
#include <vector>

#include "Core/krTypes.h"
#include "EnvironmentController/envWeather.h"
#include "FrameworkBase/wdModuleBase.h"
#include "User32/plUser32Dialog.h"

class kgCameraMdl;
class kmMatrix4;
class lgtLight;
class sgLight;
class dispDev;
class envSkyBox;
struct tcTerrainWeather;

// Where the module reads the year: its length and the seconds elapsed in it
// (game time). False when no calendar runs.
typedef bool (*envYearSource)(f32* length, f32* secondsInYear);

class envWeatherModule : public wdModuleBase {
 public:
  static constexpr u32 kVersion = 3;
  static constexpr i32 kDefaultEventId = 101;
  static constexpr i32 kRandomEventId = 100;
  static constexpr f32 kRandomEventSeconds = 10.f;
  static constexpr f32 kFadeSeconds = 5.f;
  static constexpr f32 kDefaultBillboardDistance = 8000.f;
  // The weather particles stand in front of the camera, at least this far.
  static constexpr f32 kParticleMinDistance = 1000.f;
  static constexpr f32 kParticleScaleXY = 2.f;
  // The year without a calendar: twelve months of sixty seconds.
  static constexpr f32 kDefaultYearLength = 720.f;
  // The smallest weather record a count may stand for.
  static constexpr u32 kMinRecordBytes = 222;
  static constexpr const char* kGlobalIni = "../Data/DefaultGlobal.INI";

  enum FadeState : i32 { kFadeIdle = 0, kFadeRising = 1, kFadeFalling = 2 };
  // The editor's pages: the list of primary weathers, and the edited weather.
  static constexpr i32 kModulePageDialog = 202;
  static constexpr i32 kWeatherPageDialog = 203;

  explicit envWeatherModule(wdControllerBase* controller);
  ~envWeatherModule() override;

  void m_vIgnite(const char* name) override;
  void m_vKill() override;
  void m_vProcess() override;
  bool m_bSerializeSituation(krStreamIO* stream) override;
  bool m_bSerializeSituationAlt(krStreamIO*) override { return true; }
  const char* GetName() const override { return "envWeatherModule"; }

  // One process step with its times given: game and application frame
  // times (seconds), the year's length and the seconds elapsed in it.
  void Step(f32 gameDt, f32 appDt, f32 yearLength, f32 secondsInYear);

  void ApplyEnvironment();
  void EndEnvironment();
  void ApplyWeatherLight();
  // What the terrain's shaders read of the weather, for its weather query.
  void FillTerrainWeather(tcTerrainWeather& out) const;
  u32 GetAmbientColor() const;
  f32 GetLightMultiplier() const;
  void GetCloudOffset(f32* u, f32* v) const {
    *u = m_cloudU;
    *v = m_cloudV;
  }
  void StartEvent(i32 id, f32 duration);
  envWeather* GetEditedWeather() const;
  envWeather* GetWeatherAt(u32 index) const { return index < m_primary.size() ? m_primary[index].get() : nullptr; }
  i32 IndexOfWeather(const envWeather* weather) const;
  envWeather* FindEventWeather(i32 id) const;
  u32 GetPrimaryCount() const { return static_cast<u32>(m_primary.size()); }
  u32 GetEventCount() const { return static_cast<u32>(m_events.size()); }
  // Lists edited by the weather pages; the primary list is never left empty.
  void AddPrimaryWeather(std::unique_ptr<envWeather> weather);
  void AddEventWeather(std::unique_ptr<envWeather> weather);

  const envWeather* GetCurrentWeather() const { return m_pCurrent; }
  f32 GetSeasonFactor() const { return m_seasonFactor; }
  i32 GetEventId() const { return m_eventId; }
  f32 GetEventDuration() const { return m_eventDuration; }
  f32 GetEventElapsed() const { return m_eventElapsed; }
  i32 GetFadeState() const { return m_fadeState; }
  f32 GetFadeFactor() const { return m_fadeFactor; }
  f32 GetBillboardDistance() const { return m_billboardDistance; }
  void SetBillboardDistance(f32 d) { m_billboardDistance = d; }
  void SetSelectedPrimary(envWeather* w) { m_pSelectedPrimary = w; }
  void SetSelectedEvent(envWeather* w) { m_pSelectedEvent = w; }
  void SetEditing(u8 flag) { m_bEditing = flag; }
  const std::shared_ptr<lgtLight>& GetWeatherLight() const { return m_light; }
  // The node of the weather light that the scene's meshes are lit by.
  sgLight* GetWeatherLightNode() const { return m_pLightNode; }
  envSkyBox* GetSkyBox() const { return m_pSkyBox.get(); }
  // The state cache the light and fog go to; the engine's when none is set.
  void SetStateCache(dispDev* cache) { m_pCache = cache; }
  static void SetYearSource(envYearSource source);
  // The ambient packing: each component 255 at 1 or more, trunc(c * 255 +
  // 0.5) above 0, else 0; alpha in the top byte.
  static u32 PackColor(const envColor& c);

  // The editor pages. Every edit acts on the edited weather; with none
  // selected the pages are disabled and change nothing.
  static INT_PTR WeatherModulePageProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
  static INT_PTR WeatherPageProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
  void FillModulePage(HWND page);
  void EnableModuleButtons(HWND page);
  void FillWeatherPage(HWND page);
  void EnableWeatherPage(HWND page, bool enable, bool primary);
  void SelectWeather(i32 index);
  void SelectPrimaryWeather(HWND dialog);
  void ExportEditedWeather(HWND dialog);
  void ImportEditedWeather(HWND dialog);
  // The colour dialog from `colour`; on OK its red, green and blue become
  // the chosen ones (alpha kept). False when cancelled.
  bool ChooseColor(HWND page, i32 swatchId, envColor& colour);
  void PaintSwatch(HWND page, i32 swatchId, const envColor& colour);
  // The common dialogs; false when cancelled.
  static bool ChooseFileToOpen(HWND page, const char* filter, const char* initialFolder, krString& path);
  static bool ChooseFileToSave(HWND page, const char* filter, const char* initialFolder, krString& path);
  HWND GetModulePage() const { return m_hModulePage; }
  HWND GetWeatherPage() const { return m_hWeatherPage; }
  bool IsEditing() const { return m_bEditing != 0; }

  void TryRandomEvent(f32 secondsInYear, f32 yearLength);
  void StartEventFadeIn();
  void StartEventFadeOut();
  void UpdateEventFade(f32 gameDt);
  void UpdateSeasonFactor(f32 secondsInYear, f32 yearLength);
  // Only the current weather's particles show, while they are on and its
  // blend shows them: advanced by the frame time (seconds) and kept in
  // front of the current camera.
  void UpdateWeatherParticles(f32 dt);
  // Where the particles stand for a camera: scaled (2, 2, 1), then moved
  // in front of the camera by its near distance (at least 1000), lifted
  // in the view the less it looks down.
  static kmMatrix4 ParticlePlacement(const kgCameraMdl& camera);

 private:
  void ReleaseLightNode();

  dispDev* Cache() const;
  void UpdateCloudOffsets(f32 appDt);
  void UpdateSkyLayers();
  void ResetAfterLoad();
  void AddPages();
  void RefillPages();
  void OnWeatherCommand(HWND page, i32 id, WORD code);
  void OnColorButton(HWND page, i32 id);

  std::vector<std::unique_ptr<envWeather>> m_primary;
  std::vector<std::unique_ptr<envWeather>> m_events;
  std::unique_ptr<envWeather> m_seasonBlend;
  std::unique_ptr<envWeather> m_eventBlend;
  envWeather* m_pCurrent = nullptr;
  i32 m_eventId = kDefaultEventId;
  f32 m_eventDuration = 0.f;
  f32 m_eventElapsed = 0.f;
  envWeather* m_pSelectedPrimary = nullptr;
  envWeather* m_pSelectedEvent = nullptr;
  u8 m_bEditing = 0;
  std::shared_ptr<lgtLight> m_light;
  sgLight* m_pLightNode = nullptr;  // owned; shares m_light
  krString m_cloudTextureName;
  std::shared_ptr<kgTextureDx> m_cloudTexture;
  f32 m_cloudU = 0.f;
  f32 m_cloudV = 0.f;
  f32 m_seasonFactor = 0.f;
  f32 m_billboardDistance = kDefaultBillboardDistance;
  std::unique_ptr<envSkyBox> m_pSkyBox;
  i32 m_fadeState = kFadeIdle;
  f32 m_fadeTimer = 0.f;
  f32 m_fadeFactor = 0.f;
  dispDev* m_pCache = nullptr;
  HWND m_hModulePage = nullptr;
  HWND m_hWeatherPage = nullptr;
};
