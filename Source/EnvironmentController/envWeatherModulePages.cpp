// The weather module's editor pages in the "Environment" tab: "Weather
// module" lists the primary weathers, selects the one to edit and imports
// or exports it; "Weather " edits every section of the edited weather.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Core/krLogChannelManager.h"
#include "Core/krPath.h"
#include "EnvironmentController/envEnvironmentController.h"
#include "EnvironmentController/envWeatherModule.h"
#include "FrameworkBase/tbmTabManager.h"
#include "TERRAINCONTROLLER/TerrainBorderModule.h"
#include "TERRAINCONTROLLER/tcTerrainController.h"
#include "User32/plComDlg32.h"
#include "User32/plGdi32.h"
#include "User32/plUser32.h"
#include "Win32/plCrt.h"

namespace {

// Page 202.
enum : i32 {
  // Control numbers are unique within one page and not across both: 2043, 2052 and 2053 also name
  // controls of page 203. A GetDlgItem call must therefore get the page that owns the control.
  kIdcEnvPrimaryList = 2043,
  kIdcEnvExport = 2052,
  kIdcEnvImport = 2053,
};

// Page 203.
enum : i32 {
  kIdcEnvWeathers = 2047,
  kIdcEnvSkyUse = 2048,
  kIdcEnvSkyBrowse = 2005,
  kIdcEnvSkyPath = 2007,
  kIdcEnvSunX = 2012,
  kIdcEnvSunY = 2013,
  kIdcEnvSunZ = 2014,
  kIdcEnvSunSet = 2008,
  kIdcEnvSunUse = 2049,
  kIdcEnvAmbientSwatch = 2040,
  kIdcEnvAmbientButton = 2028,
  kIdcEnvDiffuseSwatch = 2021,
  kIdcEnvDiffuseButton = 2011,
  kIdcEnvSpecularSwatch = 2027,
  kIdcEnvSpecularButton = 2018,
  kIdcEnvMultiplierBar = 2064,
  kIdcEnvMultiplier = 2043,
  kIdcEnvLightUse = 2050,
  kIdcEnvFogSwatch = 2023,
  kIdcEnvFogButton = 2006,
  kIdcEnvBorderSwatch = 2033,
  kIdcEnvBorderButton = 2009,
  kIdcEnvFogNear = 2041,
  kIdcEnvFogFar = 2042,
  kIdcEnvFogSet = 2015,
  kIdcEnvFogUse = 2051,
  kIdcEnvWindX = 2036,
  kIdcEnvWindY = 2037,
  kIdcEnvWindStrength = 2045,
  kIdcEnvWindSet = 2016,
  kIdcEnvWindUse = 2052,
  kIdcEnvCloudUV = 2046,
  kIdcEnvCloudWind = 2053,
  kIdcEnvCloudAlpha = 2056,
  kIdcEnvCloudSet = 2017,
  kIdcEnvCloudUse = 2057,
  kIdcEnvShadowAlpha = 2058,
  kIdcEnvShadowSet = 2019,
  kIdcEnvShadowUse = 2059,
  kIdcEnvFlareAlpha = 2060,
  kIdcEnvFlareSet = 2022,
  kIdcEnvFlareUse = 2061,
  kIdcEnvWaterSwatch = 2025,
  kIdcEnvWaterButton = 2010,
  kIdcEnvWaterAlpha = 2044,
  kIdcEnvWaterSet = 2024,
  kIdcEnvWaterUse = 2062,
  kIdcEnvFade = 2039,
  kIdcEnvFadeSet = 2026,
  kIdcEnvParticleEnable = 2029,
  kIdcEnvParticleBrowse = 2031,
  kIdcEnvParticlePath = 2030,
  kIdcEnvParticleUse = 2063,
  kIdcEnvBillboard = 2054,
  kIdcEnvBillboardSet = 2032,
};

// An automatic check box flips its own mark before it sends BN_CLICKED, so the command handler
// reads the new state and never has to toggle the box.
constexpr DWORD kEnvAutoCheckBox = 0x0003;
// Without this style the list box would not send LBN_SELCHANGE, and picking a weather would do
// nothing.
constexpr DWORD kEnvListNotify = 0x0001;
constexpr i32 kEnvMultiplierSteps = 30;
// Slightly more than the exact inverse of 0.05, which is 20. For a bar position p up to 29 the way
// back gives p * 1.0333, which stays between p and p + 1: position 10 is multiplier 1.0 and comes
// back as 10.33.
constexpr f32 kEnvMultiplierToBar = 20.666666f;
constexpr f32 kEnvBarToMultiplier = 0.05f;
constexpr f32 kEnvMultiplierBase = 0.5f;
constexpr f32 kEnvMetresToUnits = 100.f;
// The size of the file dialog's buffer, with the closing null included.
constexpr u32 kEnvPathChars = 512;
// A dialog filter is a description and a pattern, each ended by a null, and an empty string closes
// the list. The explicit null at the end and the literal's own make up that close.
// envRunFileDialog also takes the default extension from the pattern, so this layout must be kept.
constexpr const char kEnvWeatherFilter[] = "Weather files (*.ini)\0*.ini\0";
constexpr const char kEnvSkyFilter[] = "TGA skybox files (*.tga)\0*.tga\0";
constexpr const char kEnvParticleFilter[] = "Pcloud files (*.pcloud)\0*.pcloud\0";
// The folders are relative, so where a dialog opens depends on the current directory of the
// process.
constexpr const char* kEnvWeatherFolder = "..\\Data";
constexpr const char* kEnvSkyFolder = "..\\Data\\Environment\\Skyboxes";
constexpr const char* kEnvParticleFolder = "..\\Data\\Game_Data\\FX";

// The colour dialog's custom colours, kept while the program runs.
COLORREF g_envCustomColors[16] = {};

// Every control of page 203 that the page enables and disables, the ten
// "Use" boxes apart.
constexpr i32 kEnvWeatherControls[] = {
    kIdcEnvWeathers,       kIdcEnvSkyBrowse,      kIdcEnvSkyPath,        kIdcEnvSunX,          kIdcEnvSunY,
    kIdcEnvSunZ,           kIdcEnvSunSet,         kIdcEnvAmbientSwatch,  kIdcEnvAmbientButton, kIdcEnvDiffuseSwatch,
    kIdcEnvDiffuseButton,  kIdcEnvSpecularSwatch, kIdcEnvSpecularButton, kIdcEnvMultiplierBar, kIdcEnvMultiplier,
    kIdcEnvFogSwatch,      kIdcEnvFogButton,      kIdcEnvBorderSwatch,   kIdcEnvBorderButton,  kIdcEnvFogNear,
    kIdcEnvFogFar,         kIdcEnvFogSet,         kIdcEnvWindX,          kIdcEnvWindY,         kIdcEnvWindStrength,
    kIdcEnvWindSet,        kIdcEnvCloudUV,        kIdcEnvCloudWind,      kIdcEnvCloudAlpha,    kIdcEnvCloudSet,
    kIdcEnvShadowAlpha,    kIdcEnvShadowSet,      kIdcEnvFlareAlpha,     kIdcEnvFlareSet,      kIdcEnvWaterSwatch,
    kIdcEnvWaterButton,    kIdcEnvWaterAlpha,     kIdcEnvWaterSet,       kIdcEnvFade,          kIdcEnvFadeSet,
    kIdcEnvParticleEnable, kIdcEnvParticleBrowse, kIdcEnvParticlePath,   kIdcEnvBillboard,     kIdcEnvBillboardSet,
};

// The use flag of the section a "Use" box stands for (the particles' is a
// byte of its own).
i32* envUseFlag(envWeather& w, i32 id) {
  // Any other control gives null, and OnWeatherCommand relies on that to go on to its own switch.
  // The pointer leads into the weather itself, so writing through it changes the weather at once.
  switch (id) {
    case kIdcEnvSkyUse:
      return &w.m_sky.use;
    case kIdcEnvSunUse:
      return &w.m_lightDir.use;
    case kIdcEnvLightUse:
      return &w.m_light[0].use;
    case kIdcEnvFogUse:
      return &w.m_fog.use;
    case kIdcEnvWindUse:
      return &w.m_wind.use;
    case kIdcEnvCloudUse:
      return &w.m_clouds.use;
    case kIdcEnvShadowUse:
      return &w.m_shadow.use;
    case kIdcEnvFlareUse:
      return &w.m_lensFlare.use;
    case kIdcEnvWaterUse:
      return &w.m_water.use;
    default:
      return nullptr;
  }
}

// These boxes are kept out of kEnvWeatherControls because EnableWeatherPage gives them a stricter
// condition than the other controls.
constexpr i32 kEnvUseBoxes[] = {kIdcEnvSkyUse,   kIdcEnvSunUse,     kIdcEnvLightUse,  kIdcEnvFogUse,
                                kIdcEnvWindUse,  kIdcEnvCloudUse,   kIdcEnvShadowUse, kIdcEnvFlareUse,
                                kIdcEnvWaterUse, kIdcEnvParticleUse};

// The swatches, each with the colour of the edited weather it shows.
struct envSwatch {
  i32 swatch;
  i32 button;
};
// Each swatch here also needs a case in envSwatchColor: FillWeatherPage dereferences that
// function's result for every row without testing for null.
constexpr envSwatch kEnvSwatches[] = {
    {kIdcEnvDiffuseSwatch, kIdcEnvDiffuseButton}, {kIdcEnvSpecularSwatch, kIdcEnvSpecularButton},
    {kIdcEnvAmbientSwatch, kIdcEnvAmbientButton}, {kIdcEnvFogSwatch, kIdcEnvFogButton},
    {kIdcEnvBorderSwatch, kIdcEnvBorderButton},   {kIdcEnvWaterSwatch, kIdcEnvWaterButton}};

// The swatch and its button lead to the same colour, so painting by swatch and editing by button
// cannot drift apart. The result points into the weather and is valid only as long as the weather
// lives.
envColor* envSwatchColor(envWeather& w, i32 id) {
  switch (id) {
    case kIdcEnvDiffuseSwatch:
    case kIdcEnvDiffuseButton:
      return &w.m_light[0].diffuse;
    case kIdcEnvSpecularSwatch:
    case kIdcEnvSpecularButton:
      return &w.m_light[0].specular;
    case kIdcEnvAmbientSwatch:
    case kIdcEnvAmbientButton:
      return &w.m_light[0].ambient;
    case kIdcEnvFogSwatch:
    case kIdcEnvFogButton:
      return &w.m_fog.color;
    case kIdcEnvBorderSwatch:
    case kIdcEnvBorderButton:
      return &w.m_fog.border;
    case kIdcEnvWaterSwatch:
    case kIdcEnvWaterButton:
      return &w.m_water.color;
    default:
      return nullptr;
  }
}

i32 envSwatchOfButton(i32 button) {
  for (const envSwatch& s : kEnvSwatches)
    if (s.button == button) return s.swatch;
  // No control in the table has number 0, so OnWeatherCommand can use 0 as the answer "not a
  // colour button".
  return 0;
}

// One colour component as a byte: 255 at 1 or more, rounded above 0.
BYTE envSwatchByte(f32 c) {
  // Values above 1 would overflow a byte, so they stop here. A NaN fails both comparisons and ends
  // as 0.
  if (c >= 1.f) return 255;
  // Adding a half before the cast rounds to the nearest: 0.5 gives 127.5 + 0.5 = 128. Just below 1
  // the sum stays under 256, so the cast cannot wrap.
  if (c > 0.f) return static_cast<BYTE>(c * 255.f + 0.5f);
  return 0;
}

void envSetReal(HWND page, i32 id, f32 value) {
  char text[64];
  // "%g" keeps six significant digits, so 1234567 is shown as 1.23457e+06. A "Set" button reads
  // the text back, so it stores the rounded number even when the field was not touched.
  std::snprintf(text, sizeof(text), "%g", static_cast<double>(value));
  SetWindowTextA(GetDlgItem(page, id), text);
}

void envSetUnsigned(HWND page, i32 id, u32 value) {
  char text[32];
  std::snprintf(text, sizeof(text), "%u", value);
  SetWindowTextA(GetDlgItem(page, id), text);
}

f32 envReadReal(HWND page, i32 id) {
  char text[64] = {};
  GetWindowTextA(GetDlgItem(page, id), text, sizeof(text));
  // atof reads the leading number and ignores what follows. An empty field or plain words give 0,
  // with no error for the caller.
  return static_cast<f32>(std::atof(text));
}

// An unsigned number as typed; a negative one reads as 0.
u32 envReadUnsigned(HWND page, i32 id) {
  char text[64] = {};
  GetWindowTextA(GetDlgItem(page, id), text, sizeof(text));
  // Reading in 64 bits lets the clamp see the true value before it is narrowed: -5 becomes 0 and
  // 5000000000 becomes 4294967295, where a direct cast would wrap both.
  const long long v = std::strtoll(text, nullptr, 10);
  return static_cast<u32>(std::clamp<long long>(v, 0, 0xFFFFFFFFll));
}

void envSetCheck(HWND page, i32 id, bool on) {
  // BM_SETCHECK does not send BN_CLICKED, so filling the page cannot run the command handler and
  // write back into the weather.
  SendMessageA(GetDlgItem(page, id), BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0);
}

bool envIsChecked(HWND page, i32 id) { return SendMessageA(GetDlgItem(page, id), BM_GETCHECK, 0, 0) == BST_CHECKED; }

// The name of a chosen file without its folder.
krString envFileNameOf(const krString& path) {
  krString name;
  GetFileNameOfPath(name, path);
  return name;
}

// Shows the open or the save dialog and returns true only when the user confirms a file. On cancel
// or failure it returns false and leaves `path` as it was.
bool envRunFileDialog(HWND page, const char* filter, const char* initialFolder, krString& path, bool save) {
  // The dialog reads this buffer for its first file name as well as writing the result to it, so
  // it must start empty.
  char file[kEnvPathChars] = {};
  OPENFILENAMEA ofn{};
  ofn.lStructSize = sizeof(ofn);
  ofn.hwndOwner = page;
  ofn.lpstrFilter = filter;
  // Filter numbers start at 1; this picks the single pair in the filter string.
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = file;
  ofn.nMaxFile = kEnvPathChars;
  ofn.lpstrInitialDir = initialFolder;
  ofn.Flags = OFN_HIDEREADONLY | OFN_NOCHANGEDIR | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST | OFN_NOREADONLYRETURN |
              OFN_NONETWORKBUTTON;
  // A name typed without an extension takes the filter's.
  const char* pattern = filter + std::strlen(filter) + 1;
  // The last dot of the pattern is taken, so "*.pcloud" gives "pcloud". A pattern without a dot
  // leaves no default extension, and the step after the dialog is then skipped too.
  const char* dot = std::strrchr(pattern, '.');
  ofn.lpstrDefExt = dot ? dot + 1 : nullptr;
  const BOOL ok = save ? GetSaveFileNameA(&ofn) : GetOpenFileNameA(&ofn);
  if (!ok) return false;
  path.Assign(file);
  // The dot is looked for in the bare name, since a folder may hold one too: "storm" in a folder
  // called "my.data" must still get its extension.
  krString name = envFileNameOf(path);
  if (ofn.lpstrDefExt && !std::strchr(name.GetText(), '.')) {
    path.Append(".");
    path.Append(ofn.lpstrDefExt);
  }
  return true;
}

// The window procedures are plain callbacks without an object, so they reach the module through
// here. The result is null while there is no controller, and each caller tests for it.
envWeatherModule* envPagesModule() {
  envEnvironmentController* environment = envEnvironmentController::GetInstance();
  return environment ? environment->GetWeatherModule() : nullptr;
}

// A swatch is a plain static that shows the colour over its own painting,
// so the colour stays whenever the control repaints.
WNDPROC g_envStaticProc = nullptr;

// Replaces the window procedure of each swatch. The original runs first for every message; at
// WM_PAINT the colour is then laid over its result, as the reverse order would let the static
// paint over the colour.
LRESULT envSwatchProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // The saved procedure is still null for a message that arrives between the replacement in
  // AddPages and the line that stores the old one; default handling covers that gap.
  const LRESULT r = g_envStaticProc ? CallWindowProcA(g_envStaticProc, hwnd, msg, wParam, lParam)
                                    : DefWindowProcA(hwnd, msg, wParam, lParam);
  // The control's own number selects the colour, so one procedure serves all swatches. Without a
  // module or an edited weather the static keeps its plain look.
  if (msg == WM_PAINT)
    if (envWeatherModule* module = envPagesModule())
      if (envWeather* w = module->GetEditedWeather())
        if (envColor* colour = envSwatchColor(*w, GetDlgCtrlID(hwnd)))
          module->PaintSwatch(GetParent(hwnd), GetDlgCtrlID(hwnd), *colour);
  return r;
}

// Builds both page templates in memory and registers them under the numbers that AddPages later
// hands to AddRollout, so it has to run before the rollouts are made.
void envRegisterPageResources() {
  using Item = plUser32::DialogItemTemplate;
  const DWORD edit = WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL;
  const DWORD label = WS_VISIBLE | SS_LEFT;
  const DWORD button = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
  const DWORD check = WS_VISIBLE | WS_TABSTOP | kEnvAutoCheckBox;
  const DWORD group = WS_VISIBLE | BS_GROUPBOX;
  const DWORD swatch = WS_VISIBLE | WS_BORDER | SS_LEFT;

  plUser32::DialogTemplate modulePage;
  modulePage.style = WS_CHILD | DS_SETFONT;
  modulePage.cx = 180;
  modulePage.cy = 100;
  modulePage.fontName = "MS Sans Serif";
  modulePage.pointSize = 8;
  // An item lists class, text, control number, style, a zero, then x, y, width and height in
  // dialog units. Number 0xFFFF marks group boxes and labels that the code never looks up.
  modulePage.items = {
      Item{"BUTTON", "Primary weather", 0xFFFF, group, 0, 2, 2, 176, 96},
      Item{"LISTBOX", "", kIdcEnvPrimaryList, WS_VISIBLE | WS_BORDER | WS_TABSTOP | WS_VSCROLL | kEnvListNotify, 0, 8,
           14, 164, 60},
      Item{"BUTTON", "Export", kIdcEnvExport, button, 0, 8, 78, 78, 14},
      Item{"BUTTON", "Import", kIdcEnvImport, button, 0, 94, 78, 78, 14},
  };
  plUser32::RegisterDialogResource(envWeatherModule::kModulePageDialog, modulePage);

  plUser32::DialogTemplate page;
  page.style = WS_CHILD | DS_SETFONT;
  page.cx = 180;
  page.fontName = "MS Sans Serif";
  page.pointSize = 8;
  // The running top edge of the next control. The lambdas below capture it by reference, so the
  // order of the calls is the layout from top to bottom.
  short y = 2;
  page.items.push_back(
      Item{"COMBOBOX", "", kIdcEnvWeathers, WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, 0, 8, y, 164, 80});
  y = static_cast<short>(y + 16);
  // A group box of `rows` rows of 14 units, its title first.
  auto beginGroup = [&](const char* title, int rows) {
    // `rows` must match the number of nextRow calls before endGroup, or the frame will not fit its
    // contents. The skybox group starts at 18 with 2 rows: its height is 12 + 28 = 40, so it ends
    // at 58. Its rows lie at 28 and 42, and the next group starts at 62.
    page.items.push_back(Item{"BUTTON", title, 0xFFFF, group, 0, 2, y, 176, static_cast<short>(12 + rows * 14)});
    // Moves below the title, so the first row does not cover it.
    y = static_cast<short>(y + 10);
  };
  auto nextRow = [&] { y = static_cast<short>(y + 14); };
  auto endGroup = [&] { y = static_cast<short>(y + 6); };

  beginGroup("Skybox", 2);
  page.items.push_back(Item{"BUTTON", "Use", kIdcEnvSkyUse, check, 0, 8, y, 40, 10});
  page.items.push_back(Item{"BUTTON", "...", kIdcEnvSkyBrowse, button, 0, 150, y, 22, 12});
  nextRow();
  page.items.push_back(Item{"STATIC", "Pathname", kIdcEnvSkyPath, label, 0, 8, y, 164, 10});
  nextRow();
  endGroup();

  beginGroup("Sun position", 2);
  page.items.push_back(Item{"EDIT", "", kIdcEnvSunX, edit, 0, 8, y, 50, 12});
  page.items.push_back(Item{"EDIT", "", kIdcEnvSunY, edit, 0, 64, y, 50, 12});
  page.items.push_back(Item{"EDIT", "", kIdcEnvSunZ, edit, 0, 120, y, 52, 12});
  nextRow();
  page.items.push_back(Item{"BUTTON", "Set", kIdcEnvSunSet, button, 0, 8, y, 40, 12});
  page.items.push_back(Item{"BUTTON", "Use", kIdcEnvSunUse, check, 0, 120, y, 40, 10});
  nextRow();
  endGroup();

  beginGroup("Lighting Properties", 5);
  for (const auto& [swatchId, buttonId, text] :
       {std::tuple<i32, i32, const char*>{kIdcEnvAmbientSwatch, kIdcEnvAmbientButton, "Ambient Color"},
        {kIdcEnvDiffuseSwatch, kIdcEnvDiffuseButton, "Diffuse Color"},
        {kIdcEnvSpecularSwatch, kIdcEnvSpecularButton, "Specular Color"}}) {
    // The numbers come from loop variables here and are no longer constants, so brace
    // initialization needs the cast to WORD. The items with a literal control name do without it.
    page.items.push_back(Item{"STATIC", "", static_cast<WORD>(swatchId), swatch, 0, 8, y, 24, 12});
    page.items.push_back(Item{"BUTTON", text, static_cast<WORD>(buttonId), button, 0, 40, y, 80, 12});
    nextRow();
  }
  // The trackbar is a common control: its window class must be registered before the dialog is
  // created. Its range is not part of the template; FillWeatherPage sets it.
  page.items.push_back(Item{"msctls_trackbar32", "", kIdcEnvMultiplierBar, WS_VISIBLE | WS_TABSTOP, 0, 8, y, 110, 14});
  page.items.push_back(Item{"EDIT", "", kIdcEnvMultiplier, edit, 0, 124, y, 48, 12});
  nextRow();
  page.items.push_back(Item{"STATIC", "Multiplier", 0xFFFF, label, 0, 8, y, 60, 10});
  page.items.push_back(Item{"BUTTON", "Use", kIdcEnvLightUse, check, 0, 124, y, 40, 10});
  nextRow();
  endGroup();

  beginGroup("Fog", 4);
  page.items.push_back(Item{"STATIC", "", kIdcEnvFogSwatch, swatch, 0, 8, y, 24, 12});
  page.items.push_back(Item{"BUTTON", "Color", kIdcEnvFogButton, button, 0, 36, y, 34, 12});
  page.items.push_back(Item{"STATIC", "", kIdcEnvBorderSwatch, swatch, 0, 76, y, 24, 12});
  page.items.push_back(Item{"BUTTON", "Border color", kIdcEnvBorderButton, button, 0, 104, y, 68, 12});
  nextRow();
  page.items.push_back(Item{"STATIC", "Near", 0xFFFF, label, 0, 8, y, 30, 10});
  page.items.push_back(Item{"EDIT", "", kIdcEnvFogNear, edit, 0, 40, y, 50, 12});
  nextRow();
  page.items.push_back(Item{"STATIC", "Far", 0xFFFF, label, 0, 8, y, 30, 10});
  page.items.push_back(Item{"EDIT", "", kIdcEnvFogFar, edit, 0, 40, y, 50, 12});
  nextRow();
  page.items.push_back(Item{"BUTTON", "Set", kIdcEnvFogSet, button, 0, 8, y, 40, 12});
  page.items.push_back(Item{"BUTTON", "Use", kIdcEnvFogUse, check, 0, 124, y, 40, 10});
  nextRow();
  endGroup();

  beginGroup("Wind", 2);
  page.items.push_back(Item{"EDIT", "", kIdcEnvWindX, edit, 0, 8, y, 50, 12});
  page.items.push_back(Item{"EDIT", "", kIdcEnvWindY, edit, 0, 64, y, 50, 12});
  nextRow();
  page.items.push_back(Item{"STATIC", "Strength", 0xFFFF, label, 0, 8, y, 40, 10});
  page.items.push_back(Item{"EDIT", "", kIdcEnvWindStrength, edit, 0, 50, y, 40, 12});
  page.items.push_back(Item{"BUTTON", "Set", kIdcEnvWindSet, button, 0, 96, y, 24, 12});
  page.items.push_back(Item{"BUTTON", "Use", kIdcEnvWindUse, check, 0, 124, y, 40, 10});
  nextRow();
  endGroup();

  beginGroup("Terrain clouds", 4);
  for (const auto& [id, text] : {std::pair<i32, const char*>{kIdcEnvCloudUV, "UV Multiplier"},
                                 {kIdcEnvCloudWind, "Wind Multiplier"},
                                 {kIdcEnvCloudAlpha, "Alpha"}}) {
    page.items.push_back(Item{"STATIC", text, 0xFFFF, label, 0, 8, y, 70, 10});
    page.items.push_back(Item{"EDIT", "", static_cast<WORD>(id), edit, 0, 80, y, 50, 12});
    nextRow();
  }
  page.items.push_back(Item{"BUTTON", "Set", kIdcEnvCloudSet, button, 0, 8, y, 40, 12});
  page.items.push_back(Item{"BUTTON", "Use", kIdcEnvCloudUse, check, 0, 124, y, 40, 10});
  nextRow();
  endGroup();

  // Shadow and lens flare have the same layout, one alpha with "Set" and "Use", so one loop body
  // makes both groups.
  for (const auto& [title, alpha, set, use] :
       {std::tuple<const char*, i32, i32, i32>{"Shadow", kIdcEnvShadowAlpha, kIdcEnvShadowSet, kIdcEnvShadowUse},
        {"Lens flare", kIdcEnvFlareAlpha, kIdcEnvFlareSet, kIdcEnvFlareUse}}) {
    beginGroup(title, 1);
    page.items.push_back(Item{"STATIC", "Alpha", 0xFFFF, label, 0, 8, y, 30, 10});
    page.items.push_back(Item{"EDIT", "", static_cast<WORD>(alpha), edit, 0, 40, y, 50, 12});
    page.items.push_back(Item{"BUTTON", "Set", static_cast<WORD>(set), button, 0, 96, y, 24, 12});
    page.items.push_back(Item{"BUTTON", "Use", static_cast<WORD>(use), check, 0, 124, y, 40, 10});
    nextRow();
    endGroup();
  }

  beginGroup("Water", 2);
  page.items.push_back(Item{"STATIC", "", kIdcEnvWaterSwatch, swatch, 0, 8, y, 24, 12});
  page.items.push_back(Item{"BUTTON", "Color", kIdcEnvWaterButton, button, 0, 40, y, 50, 12});
  nextRow();
  page.items.push_back(Item{"EDIT", "", kIdcEnvWaterAlpha, edit, 0, 8, y, 50, 12});
  page.items.push_back(Item{"BUTTON", "Set", kIdcEnvWaterSet, button, 0, 64, y, 24, 12});
  page.items.push_back(Item{"BUTTON", "Use", kIdcEnvWaterUse, check, 0, 124, y, 40, 10});
  nextRow();
  endGroup();

  beginGroup("Time fading", 1);
  page.items.push_back(Item{"STATIC", "En sec :", 0xFFFF, label, 0, 8, y, 30, 10});
  page.items.push_back(Item{"EDIT", "", kIdcEnvFade, edit, 0, 40, y, 50, 12});
  page.items.push_back(Item{"BUTTON", "Set", kIdcEnvFadeSet, button, 0, 96, y, 24, 12});
  nextRow();
  endGroup();

  beginGroup("Particle Effect", 2);
  // "Enable" and "Use" are separate states of the particle section: the first goes through
  // SetParticleEnable, the second is written straight to the section's use byte.
  page.items.push_back(Item{"BUTTON", "Enable", kIdcEnvParticleEnable, check, 0, 8, y, 50, 10});
  page.items.push_back(Item{"BUTTON", "...", kIdcEnvParticleBrowse, button, 0, 64, y, 22, 12});
  page.items.push_back(Item{"BUTTON", "Use", kIdcEnvParticleUse, check, 0, 124, y, 40, 10});
  nextRow();
  page.items.push_back(Item{"STATIC", "Path Cloud", kIdcEnvParticlePath, label, 0, 8, y, 164, 10});
  nextRow();
  endGroup();

  beginGroup("Tree", 2);
  page.items.push_back(Item{"STATIC", "Billboarding distance (in meters)", 0xFFFF, label, 0, 8, y, 164, 10});
  nextRow();
  page.items.push_back(Item{"EDIT", "", kIdcEnvBillboard, edit, 0, 8, y, 50, 12});
  page.items.push_back(Item{"BUTTON", "Set", kIdcEnvBillboardSet, button, 0, 64, y, 24, 12});
  nextRow();
  endGroup();
  // The height is known only after the last group. Twelve groups with 28 rows give 18 + 12 * 16 +
  // 28 * 14 = 602 units, and a new group or row is counted by itself.
  page.cy = y;
  plUser32::RegisterDialogResource(envWeatherModule::kWeatherPageDialog, page);
}

}  // namespace

// The order matters: templates are registered, then the tab and its rollouts are made, then the
// swatches get their procedure, and the pages are filled last, when both handles are stored.
void envWeatherModule::AddPages() {
  envRegisterPageResources();
  tbmTabManager::AddTab("Environment");
  // The handle is stored only when AddRollout returns. Messages sent while the page is being
  // created therefore cannot count on m_hModulePage.
  m_hModulePage = tbmTabManager::AddRollout("Environment", "Weather module", kModulePageDialog,
                                            &envWeatherModule::WeatherModulePageProc, reinterpret_cast<LONG_PTR>(this));
  m_hWeatherPage = tbmTabManager::AddRollout("Environment", "Weather ", kWeatherPageDialog,
                                             &envWeatherModule::WeatherPageProc, reinterpret_cast<LONG_PTR>(this));
  if (m_hWeatherPage)
    for (const envSwatch& s : kEnvSwatches) {
      // The swatches exist only once the page does, so their procedure cannot be replaced any
      // earlier.
      HWND swatch = GetDlgItem(m_hWeatherPage, s.swatch);
      if (!swatch) continue;
      const auto previous = reinterpret_cast<WNDPROC>(
          SetWindowLongPtrA(swatch, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&envSwatchProc)));
      // If this runs again on the same control, the previous procedure is envSwatchProc itself.
      // Storing that would make it call itself without end. One variable is enough for all
      // swatches because they share the STATIC class.
      if (previous != &envSwatchProc) g_envStaticProc = previous;
    }
  RefillPages();
}

void envWeatherModule::RefillPages() {
  // Either page may be missing when its rollout was not made; the other one is still filled.
  if (m_hModulePage) FillModulePage(m_hModulePage);
  if (m_hWeatherPage) FillWeatherPage(m_hWeatherPage);
}

// ---- page 202 ----------------------------------------------------------------------

void envWeatherModule::FillModulePage(HWND page) {
  if (!page) return;
  HWND list = GetDlgItem(page, kIdcEnvPrimaryList);
  // Emptying the list first keeps a refill from adding every name twice.
  SendMessageA(list, LB_RESETCONTENT, 0, 0);
  // The list has no sorting style, so a row number equals the index in m_primary.
  // SelectPrimaryWeather depends on that to turn the row back into a weather.
  for (const auto& w : m_primary) SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(w->GetName()));
  // An index of -1 clears the selection. LB_SETCURSEL sends no LBN_SELCHANGE, so
  // SelectPrimaryWeather can call this method without being started again by it.
  SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(IndexOfWeather(m_pSelectedPrimary)), 0);
  EnableModuleButtons(page);
}

void envWeatherModule::EnableModuleButtons(HWND page) {
  // Both buttons act on the edited weather, so without one they are greyed out.
  const BOOL enable = GetEditedWeather() ? TRUE : FALSE;
  EnableWindow(GetDlgItem(page, kIdcEnvExport), enable);
  EnableWindow(GetDlgItem(page, kIdcEnvImport), enable);
}

void envWeatherModule::SelectPrimaryWeather(HWND dialog) {
  const LRESULT at = SendMessageA(GetDlgItem(dialog, kIdcEnvPrimaryList), LB_GETCURSEL, 0, 0);
  // LB_GETCURSEL gives -1 when no row is selected. The sign is tested before the cast, which would
  // turn -1 into a huge index. In this case a selected event weather stays selected.
  if (at < 0 || static_cast<size_t>(at) >= m_primary.size()) {
    m_pSelectedPrimary = nullptr;
  } else {
    // The pointer is borrowed from m_primary, which keeps ownership, so it must not outlive the
    // entry.
    m_pSelectedPrimary = m_primary[static_cast<size_t>(at)].get();
    // Choosing a primary weather drops the event selection, so that the two are not both set;
    // SelectWeather keeps the same rule.
    m_pSelectedEvent = nullptr;
  }
  if (m_hWeatherPage && IsWindowVisible(m_hWeatherPage)) FillWeatherPage(m_hWeatherPage);
  FillModulePage(dialog);
}

void envWeatherModule::ExportEditedWeather(HWND dialog) {
  envWeather* weather = GetEditedWeather();
  // With no edited weather, or after a cancelled dialog, nothing is written. A failed write is
  // reported in the log and not on the page.
  if (!weather) return;
  krString path;
  if (!ChooseFileToSave(dialog, kEnvWeatherFilter, kEnvWeatherFolder, path)) return;
  if (!weather->Export(path.GetText()))
    KR_LOG(krLOG_WARNING, "[envWeatherModule] the weather could not be written to <%s>", path.GetText());
}

// Reads a file into the edited weather object itself, so pointers to that weather stay valid.
void envWeatherModule::ImportEditedWeather(HWND dialog) {
  envWeather* weather = GetEditedWeather();
  if (!weather) return;
  krString path;
  if (!ChooseFileToOpen(dialog, kEnvWeatherFilter, kEnvWeatherFolder, path)) return;
  // Import gets the file name, extension included, apart from the full path it reads from.
  const krString name = envFileNameOf(path);
  if (!weather->Import(name.GetText(), path.GetText()))
    KR_LOG(krLOG_WARNING, "[envWeatherModule] the weather <%s> could not be read", path.GetText());
  // The page is refilled after a failed import as well, so its controls show what the weather now
  // holds.
  if (m_hWeatherPage && IsWindowVisible(m_hWeatherPage)) FillWeatherPage(m_hWeatherPage);
}

// Serves the page that lists the primary weathers. The module comes from the window's user data,
// which AddPages supplies as `this`; until that is set, commands are declined.
INT_PTR envWeatherModule::WeatherModulePageProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* module = reinterpret_cast<envWeatherModule*>(GetWindowLongPtrA(dialog, GWLP_USERDATA));
  switch (msg) {
    case WM_INITDIALOG:
      // The page's user data is set once it exists.
      if (lParam == kModulePageDialog)
        if (envWeatherModule* m = envPagesModule()) m->FillModulePage(dialog);
      return TRUE;
    case WM_COMMAND: {
      if (!module) return FALSE;
      // The low word carries the control number and the high word the notification code. Both are
      // tested below, because a control can send several codes.
      const i32 id = LOWORD(wParam);
      const WORD code = HIWORD(wParam);
      if (id == kIdcEnvPrimaryList && code == LBN_SELCHANGE)
        module->SelectPrimaryWeather(dialog);
      else if (id == kIdcEnvExport && code == BN_CLICKED)
        module->ExportEditedWeather(dialog);
      else if (id == kIdcEnvImport && code == BN_CLICKED)
        module->ImportEditedWeather(dialog);
      else
        return FALSE;
      return TRUE;
    }
    default:
      return FALSE;
  }
}

// ---- page 203 ----------------------------------------------------------------------

void envWeatherModule::EnableWeatherPage(HWND page, bool enable, bool primary) {
  // Controls are only greyed out, not emptied, so the last values stay readable when no weather is
  // edited.
  for (i32 id : kEnvWeatherControls) EnableWindow(GetDlgItem(page, id), enable ? TRUE : FALSE);
  // A primary weather always uses all its sections.
  for (i32 id : kEnvUseBoxes) EnableWindow(GetDlgItem(page, id), enable && !primary ? TRUE : FALSE);
}

// Copies the edited weather into the controls and changes nothing in the weather. The commands
// call it after a change, so the page shows the stored values and not the typed ones.
void envWeatherModule::FillWeatherPage(HWND page) {
  if (!page) return;
  envWeather* w = GetEditedWeather();
  if (!w) {
    EnableWeatherPage(page, false, false);
    return;
  }
  EnableWeatherPage(page, true, w == m_pSelectedPrimary);
  HWND combo = GetDlgItem(page, kIdcEnvWeathers);
  SendMessageA(combo, CB_RESETCONTENT, 0, 0);
  // Primary weathers come first and events follow, in one running count. SelectWeather undoes this
  // numbering, so the order of the two loops must match its tests.
  i32 selected = -1, index = 0;
  for (const auto& p : m_primary) {
    SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(p->GetName()));
    if (p.get() == w) selected = index;
    ++index;
  }
  for (const auto& e : m_events) {
    SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(e->GetName()));
    if (e.get() == w) selected = index;
    ++index;
  }
  // Setting the selection by message sends no CBN_SELCHANGE. Otherwise SelectWeather, which
  // refills the pages, would be entered again from here.
  SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(selected), 0);

  envSetCheck(page, kIdcEnvSkyUse, w->m_sky.use != 0);
  SetWindowTextA(GetDlgItem(page, kIdcEnvSkyPath), w->m_sky.textureName.GetText());
  envSetCheck(page, kIdcEnvSunUse, w->m_lightDir.use != 0);
  envSetReal(page, kIdcEnvSunX, w->m_lightDir.sun[0]);
  envSetReal(page, kIdcEnvSunY, w->m_lightDir.sun[1]);
  envSetReal(page, kIdcEnvSunZ, w->m_lightDir.sun[2]);
  // The page shows and edits the first light entry alone.
  const envWeather::LightSection& light = w->m_light[0];
  envSetCheck(page, kIdcEnvLightUse, light.use != 0);
  for (const envSwatch& s : kEnvSwatches) {
    // Painting directly shows the new colour at once; the repaint requested next goes through
    // envSwatchProc, which reads the same colour again.
    PaintSwatch(page, s.swatch, *envSwatchColor(*w, s.swatch));
    InvalidateRect(GetDlgItem(page, s.swatch), nullptr, TRUE);
  }
  envSetReal(page, kIdcEnvMultiplier, light.multiplier);
  HWND bar = GetDlgItem(page, kIdcEnvMultiplierBar);
  // The range is set before the position because the bar keeps its position within the range. A
  // multiplier of 3 gives 2.5 * 20.67 = 51.67 and is shown at 30, while the weather and the number
  // field keep the 3.
  SendMessageA(bar, TBM_SETRANGE, TRUE, MAKELPARAM(0, kEnvMultiplierSteps));
  SendMessageA(
      bar, TBM_SETPOS, TRUE,
      static_cast<LPARAM>(plCrt::ClampToInteger<i32>((light.multiplier - kEnvMultiplierBase) * kEnvMultiplierToBar)));
  envSetCheck(page, kIdcEnvFogUse, w->m_fog.use != 0);
  envSetReal(page, kIdcEnvFogNear, w->m_fog.nearPlane);
  envSetReal(page, kIdcEnvFogFar, w->m_fog.farPlane);
  envSetCheck(page, kIdcEnvWindUse, w->m_wind.use != 0);
  envSetReal(page, kIdcEnvWindX, w->m_wind.direction[0]);
  envSetReal(page, kIdcEnvWindY, w->m_wind.direction[1]);
  envSetReal(page, kIdcEnvWindStrength, w->m_wind.strength);
  envSetCheck(page, kIdcEnvCloudUse, w->m_clouds.use != 0);
  envSetReal(page, kIdcEnvCloudUV, w->m_clouds.uvScale);
  envSetReal(page, kIdcEnvCloudWind, w->m_clouds.windMultiplier);
  envSetReal(page, kIdcEnvCloudAlpha, w->m_clouds.alpha);
  envSetCheck(page, kIdcEnvShadowUse, w->m_shadow.use != 0);
  envSetReal(page, kIdcEnvShadowAlpha, w->m_shadow.alpha);
  envSetCheck(page, kIdcEnvFlareUse, w->m_lensFlare.use != 0);
  envSetReal(page, kIdcEnvFlareAlpha, w->m_lensFlare.alpha);
  envSetCheck(page, kIdcEnvWaterUse, w->m_water.use != 0);
  // Water alpha is stored from 0 to 1 but shown on a scale of 0 to 255, unlike the cloud, shadow
  // and flare alphas, which are shown as stored.
  envSetUnsigned(page, kIdcEnvWaterAlpha, plCrt::ClampToInteger<u32>(w->m_water.color.a * 255.f));
  envSetReal(page, kIdcEnvFade, w->GetFadeTime());
  envSetCheck(page, kIdcEnvParticleUse, w->m_particles.use != 0);
  envSetCheck(page, kIdcEnvParticleEnable, w->m_particles.enable != 0);
  SetWindowTextA(GetDlgItem(page, kIdcEnvParticlePath), w->m_particles.fileName.GetText());
}

void envWeatherModule::SelectWeather(i32 index) {
  // CB_GETCURSEL gives -1 when nothing is selected; the current choice then stays.
  if (index < 0) return;
  const u32 at = static_cast<u32>(index);
  if (at < m_primary.size()) {
    m_pSelectedPrimary = m_primary[at].get();
    m_pSelectedEvent = nullptr;
  } else if (at - m_primary.size() < m_events.size()) {
    // The subtraction is unsigned and cannot wrap, since this branch is reached only when `at` is
    // not below the number of primary weathers. With 3 primary weathers and 2 events, entry 4 is
    // event 1, the second one.
    m_pSelectedEvent = m_events[at - m_primary.size()].get();
    m_pSelectedPrimary = nullptr;
  } else {
    return;
  }
  // Both pages depend on the choice: this one for its values, the module page for its highlighted
  // row and its buttons.
  RefillPages();
}

// Fills a swatch with a colour, using red, green and blue but not alpha. It draws through GetDC
// and not BeginPaint, so it works outside WM_PAINT as well as after the static's own painting.
void envWeatherModule::PaintSwatch(HWND page, i32 swatchId, const envColor& colour) {
  HWND control = GetDlgItem(page, swatchId);
  if (!control || !GetEditedWeather()) return;
  RECT rc{};
  GetClientRect(control, &rc);
  // One pixel is left free on every side, so the static's own background stays visible as a rim
  // around the colour.
  rc.left += 1;
  rc.top += 1;
  rc.right -= 1;
  rc.bottom -= 1;
  // Taking off the rim can leave nothing of a very small control, and there is then nothing to
  // fill.
  if (rc.right <= rc.left || rc.bottom <= rc.top) return;
  HDC dc = GetDC(control);
  if (!dc) return;
  HBRUSH brush = CreateSolidBrush(RGB(envSwatchByte(colour.r), envSwatchByte(colour.g), envSwatchByte(colour.b)));
  FillRect(dc, &rc, brush);
  // The brush and the device context belong to this method; both must be given back on each call,
  // or every repaint would use up more GDI objects.
  DeleteObject(brush);
  ReleaseDC(control, dc);
}

// Lets the user pick a colour and writes it straight through the reference. It returns false and
// changes nothing when the dialog is cancelled.
bool envWeatherModule::ChooseColor(HWND page, i32 swatchId, envColor& colour) {
  CHOOSECOLORA cc{};
  cc.lStructSize = sizeof(cc);
  cc.hwndOwner = page;
  // The dialog opens on the present colour, which CC_RGBINIT asks for.
  cc.rgbResult = RGB(envSwatchByte(colour.r), envSwatchByte(colour.g), envSwatchByte(colour.b));
  // The dialog reads the custom colours from this array and writes them back to it, so the array
  // has to outlast the call.
  cc.lpCustColors = g_envCustomColors;
  cc.Flags = CC_FULLOPEN | CC_RGBINIT;
  if (!ChooseColorA(&cc)) return false;
  // Confirming brings each component into 0 to 1 in steps of 1/255: 0.5 goes in as 128 and comes
  // back as about 0.502. Alpha is not touched, so water keeps its own.
  colour.r = static_cast<f32>(GetRValue(cc.rgbResult)) / 255.f;
  colour.g = static_cast<f32>(GetGValue(cc.rgbResult)) / 255.f;
  colour.b = static_cast<f32>(GetBValue(cc.rgbResult)) / 255.f;
  PaintSwatch(page, swatchId, colour);
  InvalidateRect(GetDlgItem(page, swatchId), nullptr, TRUE);
  return true;
}

bool envWeatherModule::ChooseFileToOpen(HWND page, const char* filter, const char* initialFolder, krString& path) {
  return envRunFileDialog(page, filter, initialFolder, path, false);
}

bool envWeatherModule::ChooseFileToSave(HWND page, const char* filter, const char* initialFolder, krString& path) {
  return envRunFileDialog(page, filter, initialFolder, path, true);
}

void envWeatherModule::OnColorButton(HWND page, i32 id) {
  envWeather* w = GetEditedWeather();
  envColor* colour = w ? envSwatchColor(*w, id) : nullptr;
  // The colour is looked up by the button, while painting needs the swatch beside it, hence the
  // second lookup.
  if (!colour || !ChooseColor(page, envSwatchOfButton(id), *colour)) return;
  // The border colour is also of concern to the terrain's border module, so that one is
  // invalidated when it exists. The other colours need no such call here.
  if (id == kIdcEnvBorderButton)
    if (tcTerrainController* terrain = tcTerrainController::GetInstance())
      if (TerrainBorderModule* border = terrain->GetBorderModule()) border->Invalidate();
}

void envWeatherModule::OnWeatherCommand(HWND page, i32 id, WORD code) {
  // The combo box is handled before the other tests because it reports CBN_SELCHANGE and not
  // BN_CLICKED, and because choosing a weather must work while none is edited.
  if (id == kIdcEnvWeathers) {
    if (code == CBN_SELCHANGE)
      SelectWeather(static_cast<i32>(SendMessageA(GetDlgItem(page, kIdcEnvWeathers), CB_GETCURSEL, 0, 0)));
    return;
  }
  // This also drops the notifications of the edit fields, so typed values take effect only when a
  // "Set" button is pressed.
  if (code != BN_CLICKED) return;
  envWeather* w = GetEditedWeather();
  if (!w) return;
  // A use box already shows its new state, so the flag is stored and the page is not refilled.
  if (i32* flag = envUseFlag(*w, id)) {
    *flag = envIsChecked(page, id) ? 1 : 0;
    return;
  }
  switch (id) {
    case kIdcEnvParticleUse:
      w->m_particles.use = envIsChecked(page, id) ? 1 : 0;
      return;
    case kIdcEnvParticleEnable:
      w->SetParticleEnable(envIsChecked(page, id) ? 1 : 0);
      return;
    case kIdcEnvSunSet:
      w->SetSunPosition(envReadReal(page, kIdcEnvSunX), envReadReal(page, kIdcEnvSunY), envReadReal(page, kIdcEnvSunZ));
      break;
    case kIdcEnvFogSet:
      w->m_fog.nearPlane = envReadReal(page, kIdcEnvFogNear);
      w->m_fog.farPlane = envReadReal(page, kIdcEnvFogFar);
      break;
    case kIdcEnvWindSet: {
      f32 x = envReadReal(page, kIdcEnvWindX), y = envReadReal(page, kIdcEnvWindY);
      // The direction is stored with length 1: typing 3 and 4 gives length 5 and stores 0.6 and
      // 0.8. A direction of 0, 0 is stored unchanged, since dividing by its length would give NaN.
      // Strength is kept apart and is not scaled.
      const f32 length = std::sqrt(x * x + y * y);
      if (length != 0.f) x /= length, y /= length;
      w->m_wind.direction[0] = x;
      w->m_wind.direction[1] = y;
      w->m_wind.strength = envReadReal(page, kIdcEnvWindStrength);
      break;
    }
    case kIdcEnvCloudSet:
      w->m_clouds.uvScale = envReadReal(page, kIdcEnvCloudUV);
      w->m_clouds.windMultiplier = envReadReal(page, kIdcEnvCloudWind);
      // The alpha is capped at 1, so 1.5 is stored as 1, and the refill at the end puts that into
      // the field.
      w->m_clouds.alpha = std::min(envReadReal(page, kIdcEnvCloudAlpha), 1.f);
      break;
    case kIdcEnvShadowSet:
      w->m_shadow.alpha = envReadReal(page, kIdcEnvShadowAlpha);
      break;
    case kIdcEnvFlareSet:
      w->m_lensFlare.alpha = envReadReal(page, kIdcEnvFlareAlpha);
      break;
    case kIdcEnvWaterSet:
      // The typed number is limited to 0 to 255 before it is scaled: 300 is stored as 1.0, 128 as
      // about 0.502 and -5 as 0.
      w->m_water.color.a = static_cast<f32>(std::min<u32>(envReadUnsigned(page, kIdcEnvWaterAlpha), 255)) / 255.f;
      break;
    case kIdcEnvFadeSet:
      w->SetFadeTime(envReadReal(page, kIdcEnvFade));
      break;
    case kIdcEnvBillboardSet:
      // Entered in metres and stored in units, so 50 becomes 5000. The value belongs to the module
      // and not to the edited weather, so it stays when another weather is chosen, and no weather
      // field needs a refill.
      m_billboardDistance = envReadReal(page, kIdcEnvBillboard) * kEnvMetresToUnits;
      return;
    case kIdcEnvSkyBrowse: {
      krString path;
      if (!ChooseFileToOpen(page, kEnvSkyFilter, kEnvSkyFolder, path)) return;
      // Only the file name is kept, not the folder. Files with the same name in different folders
      // cannot be told apart afterwards.
      w->SetSkyTexture(envFileNameOf(path).GetText());
      break;
    }
    case kIdcEnvParticleBrowse: {
      krString path;
      if (!ChooseFileToOpen(page, kEnvParticleFilter, kEnvParticleFolder, path)) return;
      w->SetParticleName(envFileNameOf(path).GetText());
      break;
    }
    default:
      // Colour buttons have no case of their own and are recognised through the swatch table.
      // ChooseColor repaints the swatch itself, so the method returns without a refill.
      if (envSwatchOfButton(id)) OnColorButton(page, id);
      return;
  }
  // Reached by the cases that end in `break`: the fields now show what was stored, such as the
  // scaled wind direction or a capped alpha.
  FillWeatherPage(page);
}

INT_PTR envWeatherModule::WeatherPageProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  // The module is fetched for every message through the controller and not from the window's user
  // data, so it can be found even before that data is set.
  envWeatherModule* module = envPagesModule();
  switch (msg) {
    case WM_INITDIALOG:
      return TRUE;
    case WM_SHOWWINDOW:
      // The edited weather is drawn unblended while its page shows.
      if (module) module->SetEditing(wParam ? 1 : 0);
      // FALSE leaves the message to default handling as well; the page only takes note of being
      // shown or hidden.
      return FALSE;
    case WM_COMMAND:
      if (!module) return FALSE;
      module->OnWeatherCommand(dialog, LOWORD(wParam), HIWORD(wParam));
      return TRUE;
    case WM_HSCROLL: {
      // For a trackbar, lParam holds the control's window. Scrolling from any other source is left
      // alone.
      if (!module || reinterpret_cast<HWND>(lParam) != GetDlgItem(dialog, kIdcEnvMultiplierBar)) return FALSE;
      envWeather* w = module->GetEditedWeather();
      // The value is taken once the movement ends. While the thumb is dragged the weather keeps
      // its old multiplier and the page is not refilled.
      if (!w || LOWORD(wParam) != TB_ENDTRACK) return TRUE;
      const LRESULT pos = SendMessageA(reinterpret_cast<HWND>(lParam), TBM_GETPOS, 0, 0);
      // Position 0 gives 0.5, position 10 gives 1.0 and position 30 gives 2.0. The refill then
      // writes the new number into the field beside the bar.
      w->m_light[0].multiplier = static_cast<f32>(pos) * kEnvBarToMultiplier + kEnvMultiplierBase;
      module->FillWeatherPage(dialog);
      return TRUE;
    }
    default:
      return FALSE;
  }
}
