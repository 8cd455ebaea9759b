/*
 * Connects the main menu's buttons to screen states, the load box, the credits video and a web
 * page. Most handlers act at once, but the web page takes two steps: the button sets a flag and
 * minimises the window, and m_vProcess later clears the flag and opens the page. The handlers are
 * static and reach the screen through GetInstance where they need its fields. The credits button
 * reads a replaceable clock so that presses too soon after the last credits are dropped.
 */
#include "GameModeController/gmoMainScreenModule.h"

#include <cstdio>

#include "Core/krClock.h"
#include "Core/krINI.h"
#include "Core/krLogChannelManager.h"
#include "FrameworkBase/fwkDisplaySettings.h"
#include "FrameworkBase/fwkFrameWnd.h"
#include "FrameworkBase/wdGlobalIni.h"
#include "FrameworkBase/wdLogChannels.h"
#include "FrameworkBase/wdWorldInstanceBase.h"
#include "GameModeController/gmoFrontEndServices.h"
#include "GameModeController/gmoGameModeController.h"
#include "GameModeController/gmoInGameScreenModule.h"
#include "GeneralController/genGeneralController.h"
#include "GeneralController/genModuleChrono.h"
#include "GeneralController/genModuleScript.h"
#include "GeneralController/genModuleVideo.h"
#include "Graph3D/LowLevel/kgEngineDx.h"
#include "OverlayWidget/koWidget.h"
#include "OverlayWidgetController/ovwMenuScenes.h"
#include "OverlayWidgetController/ovwOverlayWidgetController.h"
#include "TERRAINCONTROLLER/tcTerrainController.h"
#include "TERRAINCONTROLLER/tcTerrainShaderModule.h"
#include "User32/plUser32.h"

namespace {

// Distances in pixels from the right and bottom screen edges to the version text's position.
constexpr f32 kVersionFromRight = 100.f;
constexpr f32 kVersionFromBottom = 30.f;

// Without an engine or its clock the time is 0, which OnCredits takes as still inside the pause
// while no credits have been played.
u64 EngineClock() {
  krClockQpc* clock = g_pEngine ? g_pEngine->GetClock() : nullptr;
  return clock ? clock->GetTime() : 0;
}

gmoMainScreenModule::Clock g_clock = EngineClock;

// These are the characters a URL may carry unescaped. The explicit ranges keep the test
// independent of the C locale, unlike isalnum.
bool IsUnreserved(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
         c == '.' || c == '~';
}

// Every byte outside the unreserved set becomes %XX.
std::string PercentEncoded(const char* text) {
  std::string out;
  for (const char* p = text ? text : ""; *p; ++p) {
    // The cast to unsigned comes first because a negative char would be widened with its sign and
    // print as eight hex digits. Byte 0xE9 thus gives "%E9", which with its terminator exactly
    // fills the four characters of the buffer.
    const unsigned char c = static_cast<unsigned char>(*p);
    if (IsUnreserved(c)) {
      out += static_cast<char>(c);
      continue;
    }
    char escaped[4];
    std::snprintf(escaped, sizeof escaped, "%%%02X", c);
    out += escaped;
  }
  return out;
}

}  // namespace

// The one shared set of services, made on the first call; OpenMakerPage takes its openUrl from
// here.
gmoFrontEndServices& gmoFrontEndServices::Get() {
  static gmoFrontEndServices services;
  return services;
}

gmoMainScreenModule::gmoMainScreenModule(wdControllerBase* controller)
    : gmoScreenModule(controller), krProcessInstance(this) {}

gmoMainScreenModule::~gmoMainScreenModule() = default;

// A null clock puts the engine's clock back.
void gmoMainScreenModule::SetClock(Clock clock) { g_clock = clock ? clock : EngineClock; }

bool gmoMainScreenModule::BuildWidgets() {
  BindRoot(kRootWidget);
  BindButton("MAINSCREEN_CAMPAIGN", OnRequestState<gmoSCREEN_STATE_CAMPAIGN>);
  BindButton("MAINSCREEN_LOAD", OnLoad);
  BindButton("MAINSCREEN_SCENAR", OnScenario);
  BindButton("MAINSCREEN_FREEGAME", OnFreeGame);
  BindButton("MAINSCREEN_EDITOR", OnEditor);
  BindButton("MAINSCREEN_OPTION", OnRequestState<gmoSCREEN_STATE_OPTIONS>);
  BindButton("MAINSCREEN_CREDITS", OnCredits);
  BindButton("MAINSCREEN_EXIT", OnExit);
  PlaceVersion();
  return true;
}

// The position is worked out once, when the widgets are built, from the display mode of that
// moment. At 1024 x 768 the text goes to 924, 738.
void gmoMainScreenModule::PlaceVersion() {
  koWidget* version = FindNamedWidget("MAINSCREEN_VERSION");
  if (!version) return;
  version->SetText(StringToUnicode(krString(kVersionText)));
  const fwkDisplayMode& screen = g_DisplaySettings.m_current;
  version->SetPosition(static_cast<f32>(screen.m_width) - kVersionFromRight,
                       static_cast<f32>(screen.m_height) - kVersionFromBottom, false);
}

void gmoMainScreenModule::Show() {
  gmoScreenModule::Show();
  if (ovwMenuScenes* scenes = GetCurrentMenuScenes()) scenes->LoadMainScreenScene();
}

void gmoMainScreenModule::Hide() {
  gmoScreenModule::Hide();
  if (ovwMenuScenes* scenes = GetCurrentMenuScenes()) scenes->UnloadMainScreenScene();
}

// The same load box serves this button and the scenario button. Only the listing flag differs, and
// it is set before the box opens.
bool gmoMainScreenModule::OnLoad(koWidget*, i32, const koMouseState*) {
  gmoInGameScreenModule::SetListingScenarios(false);
  gmoInGameScreenModule::OpenLoadBox();
  return true;
}

bool gmoMainScreenModule::OnScenario(koWidget*, i32, const koMouseState*) {
  gmoInGameScreenModule::SetListingScenarios(true);
  gmoInGameScreenModule::OpenLoadBox();
  return true;
}

// The page is not opened here: the flag leaves that to m_vProcess, and OpenMakerPage brings the
// window back if the page cannot be opened.
bool gmoMainScreenModule::OnFreeGame(koWidget*, i32, const koMouseState*) {
  if (GetInstance()) GetInstance()->m_bBrowserRequest = 1;
  if (HWND window = fwkFrameWnd::GetMainWindow()) ShowWindow(window, SW_SHOWMINIMIZED);
  return true;
}

// Forbidden prototypes and modal widgets are cleared only outside developer mode. The terrain is
// rebuilt before the editor state is requested, and the clock is then paused.
bool gmoMainScreenModule::OnEditor(koWidget*, i32, const koMouseState*) {
  if (!g_bDeveloperMode) {
    if (genModuleScript* script = genGeneralController::GetModuleScript()) script->ClearForbiddenPrototypes();
    if (ovwOverlayWidgetController* overlay = GetOverlayWidgetController()) overlay->ClearModalWidgets();
  }
  gmoRepairAnytimeFlag = 1;
  if (tcTerrainController* terrain = GetTerrainController())
    if (tcTerrainShaderModule* shader = terrain->GetShaderModule()) shader->RebuildTerrain(nullptr);
  RequestState(gmoSCREEN_STATE_LANDSCAPE_EDITOR);
  if (genModuleChrono* clock = genModuleChrono::GetInstance()) clock->SetSpeed(genModuleChrono::kPause, 1);
  return true;
}

bool gmoMainScreenModule::OnCredits(koWidget*, i32, const koMouseState*) {
  // With credits ended at 50000 ms, a press at 50600 is dropped because 600 is below 1000, while
  // one at 51000 plays them. The dropped press still answers true.
  if (!GetInstance() || g_clock() - GetInstance()->m_creditsEnded < kCreditsPause) return true;
  if (genModuleVideo* video = genModuleVideo::GetInstance()) video->PlayCredits();
  // The clock is read again after PlayCredits returns, so the pause does not count from the press.
  GetInstance()->m_creditsEnded = g_clock();
  return true;
}

bool gmoMainScreenModule::OnExit(koWidget*, i32, const koMouseState*) {
  RequestState(gmoSCREEN_STATE_EXIT);
  fwkFrameWnd::PostFrameMessage(fwkMSG_EXIT, fwkMSG_TYPE_QUEUED, nullptr);
  return true;
}

// Only the language is encoded, since the other parts are constants. A language of "a&b" becomes
// "a%26b" and so stays one parameter.
std::string gmoMainScreenModule::WebAddress(const char* language) {
  return std::string(kWebAddress) + "?id_jeu=1&id_pays=" + PercentEncoded(language) + "&num_ver=" + kWebVersion;
}

void gmoMainScreenModule::m_vProcess() {
  if (!m_bBrowserRequest) return;
  // Cleared before the page is opened, so one press opens it once and not on every pass.
  m_bBrowserRequest = 0;
  OpenMakerPage();
}

// The page goes to the program's "open URL" service; the language is
// percent-encoded, so the global INI cannot change the address's shape.
// When nobody opens it, the window comes back.
void gmoMainScreenModule::OpenMakerPage() {
  // "uk" serves both when there is no global INI and when the INI has no LANGUAGE key.
  krString language("uk");
  if (wdGlobalIni && wdGlobalIni->GetString("DISPLAY_PARAM", "LANGUAGE", "uk"))
    language = wdGlobalIni->GetCurrentValue();
  language.ToLower();
  m_lastWebAddress = WebAddress(language.GetText());
  if (gmoFrontEndServices::Get().openUrl(m_lastWebAddress.c_str())) return;
  if (HWND window = fwkFrameWnd::GetMainWindow()) ShowWindow(window, SW_SHOWMAXIMIZED);
}
