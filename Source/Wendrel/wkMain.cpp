#include "Wendrel/wkMain.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Core/krMem.h"
#include "Core/krPath.h"
#include "Core/krStringBasic.h"
#include "D3D9/plD3D9.h"
#include "FrameworkBase/cLevelPackage.h"
#include "FrameworkBase/cLinkTable.h"
#include "FrameworkBase/cVirtualTable.h"
#include "FrameworkBase/fwkDisplaySettings.h"
#include "FrameworkBase/fwkFrameWnd.h"
#include "FrameworkBase/fwkGetOpt.h"
#include "FrameworkBase/tbmTabManager.h"
#include "FrameworkBase/wdLogChannels.h"
#include "FrameworkBase/wdWorldInstanceBase.h"
#include "GameModeController/gmoGameModeController.h"
#include "GameModeController/gmoOptionsScreen.h"
#include "GeneralController/genModuleVideo.h"
#include "Overlay/koWin32Manager.h"
#include "User32/plComDlg32.h"
#include "User32/plHeadless.h"
#include "User32/plUser32.h"
#include "User32/plUser32Dialog.h"
#include "Wendrel/wkEditorFrameWnd.h"
#include "Wendrel/wkResources.h"
#include "Win32/plCrt.h"
#include "Win32/plWin32Kernel.h"

namespace {

// The run-time library's argument count and vector, as the entry reads them.
int g_argc = 0;
char** g_argv = nullptr;

fwkGetOpt g_getOpt;

const char* g_longOptions[] = {"width:", "height:", "situation:", "fullscreen", "ingame", "editor", "novit", ""};

enum : i8 {
  OPTION_WIDTH = -1,
  OPTION_HEIGHT = -2,
  OPTION_SITUATION = -3,
  OPTION_FULLSCREEN = -4,
  OPTION_INGAME = -5,
  OPTION_EDITOR = -6,
  OPTION_NOVIT = -7,
};

constexpr const char* kEditorExecutable = "WENDREL.EXE";

// The size options take a whole number of pixels from 1 to the largest back
// buffer the device makes (its largest surface side).
constexpr u32 kMinScreenSize = 1;
u32 g_nMaxScreenWidth = 0;
u32 g_nMaxScreenHeight = 0;
// A size the command line set is kept over the options' resolution.
bool g_bSizeOnCommandLine = false;

// The largest width and height of the default device's back buffers; 0 x 0
// without a device (every size is then refused, as none can be made).
void FindLargestScreen() {
  g_nMaxScreenWidth = g_nMaxScreenHeight = 0;
  IDirect3D9* direct3D = Direct3DCreate9(D3D_SDK_VERSION);
  if (!direct3D) return;
  D3DCAPS9 caps{};
  if (direct3D->GetDeviceCaps(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, &caps) == D3D_OK) {
    g_nMaxScreenWidth = caps.MaxTextureWidth;
    g_nMaxScreenHeight = caps.MaxTextureHeight;
  }
  direct3D->Release();
}

const krLogChannel kEditorChannels[] = {
    {wdLOG_EDITOR_INFO, "wt", wkEditorLogHandler},
    {wdLOG_EDITOR_ERROR, "w$E", wkEditorLogHandler},
    {wdLOG_EDITOR_WARNING, "w$W", wkEditorLogHandler},
    {wdLOG_EDITOR_TRACE, "w$t", wkEditorLogHandler},
};

const char* const kUserFolders[] = {"..\\save", "..\\scenarios", "..\\users", "..\\users\\scripts",
                                    "..\\users\\localisation"};

void SetSituation(const char* value) {
  g_DisplaySettings.FreePaths();
  g_pSituationPath = KR_NEW(krMEMCAT_DEFAULT, krString, value);
  krString withoutExtension;
  RemoveExtensionOfPath(withoutExtension, krString(value));
  g_pLevelArchivePath = KR_NEW(krMEMCAT_DEFAULT, krString, withoutExtension);
  if (g_pLevelArchivePath) g_pLevelArchivePath->AppendText("_level.zip");
}

// A size option's value; false (the size unchanged) for anything but a whole
// number within the range.
bool ReadScreenSize(const char* value, u32 largest, u32* size) {
  if (!value || !*value) return false;
  u32 n = 0;
  for (const char* p = value; *p; ++p) {
    if (*p < '0' || *p > '9') return false;
    n = n * 10 + static_cast<u32>(*p - '0');
    if (n > largest) return false;
  }
  if (n < kMinScreenSize) return false;
  *size = n;
  return true;
}

// A size option's value, or a report that names the option, its range and
// the size that stays; the program starts either way.
void ApplyScreenSize(const char* option, const char* value, u32 largest, u32* size) {
  if (ReadScreenSize(value, largest, size)) {
    g_bSizeOnCommandLine = true;
    return;
  }
  KR_LOG(wdLOG_EDITOR_WARNING, "[main] -%s \"%s\" refused: a whole number from %u to %u is expected; the %s stays %u",
         option, value ? value : "", kMinScreenSize, largest, option, *size);
}

void ApplyOption(i8 code, const char* value) {
  switch (code) {
    case OPTION_WIDTH:
      ApplyScreenSize("width", value, g_nMaxScreenWidth, &g_nScreenWidth);
      break;
    case OPTION_HEIGHT:
      ApplyScreenSize("height", value, g_nMaxScreenHeight, &g_nScreenHeight);
      break;
    case OPTION_SITUATION:
      SetSituation(value);
      break;
    case OPTION_FULLSCREEN:
      g_bFullScreen = 1;
      break;
    case OPTION_INGAME:
      SetScreenStatePlay();
      g_bDeveloperMode = 1;
      break;
    case OPTION_EDITOR:
      g_bDeveloperMode = 1;
      break;
    default:
      break;  // a free word, or "novit"
  }
}

// The option's character in the error report: the code itself, or the digit
// of a long option; an unrecognised name (code 0) shows '?'.
char OptionChar(i8 code) {
  if (code == 0) return '?';
  return code > 0 ? static_cast<char>(code) : static_cast<char>(48 - code);
}

void ParseCommandLine() {
  i8 code = 0;
  const char* value = nullptr;
  FindLargestScreen();
  i32 result = g_getOpt.Next(&code, &value, 0);
  for (const char* folder : kUserFolders) CreateFolder(krString(folder));
  while (result != fwkGetOpt::RESULT_END) {
    if (result == fwkGetOpt::RESULT_OPTION) {
      ApplyOption(code, value);
    } else {
      KR_LOG(wdLOG_EDITOR_WARNING, "[main] error while decoding command line: optval=%c, optarg=\"%s\"",
             OptionChar(code), value ? value : "");
    }
    result = g_getOpt.Next(&code, &value, 1);
  }
}

// Debugger output, "ErrorLog.txt" and standard output take the report.
void WriteEditorReport(const krLogRecord* record) {
  const char* source = record->m_pSourceFile ? record->m_pSourceFile : "";
  const char* name = record->m_pName ? record->m_pName : "";
  OutputDebugStringA(source);
  char text[1024];
  const int count = std::snprintf(text, sizeof(text), "(%d) : [%s] -> %s\n", record->m_line, name, record->m_message);
  if (count > 0) OutputDebugStringA(text);
  WriteLogFileLine("ErrorLog.txt", FindFileNameInPath(source), record->m_line, count > 0 ? text : "",
                   record->m_message);

  const char* prefix = "";
  switch (record->m_id) {
    case wdLOG_EDITOR_ERROR:
      prefix = "$$ error: ";
      break;
    case wdLOG_EDITOR_WARNING:
      prefix = "$$ warning: ";
      break;
    case wdLOG_EDITOR_TRACE:
      prefix = "$$ todo: ";
      break;
    default:
      break;
  }
  const std::string line = plWin32::Cp1252ToUtf8((std::string(prefix) + record->m_message + "\n").c_str());
  std::fwrite(line.data(), 1, line.size(), stdout);
}

}  // namespace

std::string wkProgramFolder(const char* argv0) {
  auto absolute = [](const std::string& folder) -> std::string {
    char resolved[PATH_MAX];
    return realpath(folder.c_str(), resolved) ? std::string(resolved) : std::string();
  };
  const std::string name = argv0 ? argv0 : "";
  const size_t slash = name.find_last_of("/\\");
  if (slash != std::string::npos) {
    std::string folder = name.substr(0, slash == 0 ? 1 : slash);
    for (char& c : folder)
      if (c == '\\') c = '/';
    return absolute(folder);
  }
  if (!name.empty()) {
    const char* path = std::getenv("PATH");
    std::string rest = path ? path : "";
    while (!rest.empty()) {
      const size_t colon = rest.find(':');
      const std::string folder = rest.substr(0, colon);
      rest = colon == std::string::npos ? std::string() : rest.substr(colon + 1);
      const std::string candidate = (folder.empty() ? std::string(".") : folder) + "/" + name;
      struct stat info {};
      if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(candidate.c_str(), X_OK) == 0)
        return absolute(folder.empty() ? std::string(".") : folder);
    }
  }
  char image[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", image, sizeof(image) - 1);
  if (length <= 0) return std::string();
  image[length] = 0;
  char* last = std::strrchr(image, '/');
  if (!last) return std::string();
  *(last == image ? last + 1 : last) = 0;
  return image;
}

namespace {

// Set once the process has entered its executable's folder.
bool g_bInProgramFolder = false;

}  // namespace

void wkEnterProgramFolder(const char* argv0) {
  g_bInProgramFolder = true;
  const std::string folder = wkProgramFolder(argv0);
  if (!folder.empty() && chdir(folder.c_str()) != 0) {
    // The current folder stays: the runtime tree is then looked for there.
  }
}

void wkOpenFileTables(bool rebuild) {
  SF_InitVirtualTablePointer();
  cVirtualTable::Build(rebuild);
  // What a run that was killed left extracted goes before anything is read.
  if (g_pLevelPackage) g_pLevelPackage->DeleteTempFolder();
  g_pLinkTable = KR_NEW(krMEMCAT_DEFAULT, cLinkTable);
}

void wkCloseFileTables() {
  KR_DELETE(g_pVirtualTable);
  g_pVirtualTable = nullptr;
  KR_DELETE(g_pLevelPackage);
  g_pLevelPackage = nullptr;
  KR_DELETE(g_pLinkTable);
  g_pLinkTable = nullptr;
}

const char* GetVersionString() { return "1.01"; }

bool wkEditorLogHandler(krLogRecord* record) {
  if (!record) return true;
  krLogChannelManager* manager = krLogChannelManager::Instance();
  if (manager) manager->Lock();
  WriteEditorReport(record);
  if (manager) manager->Unlock();
  return true;
}

int WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int showCommand) {
  if (krMem* mem = krMem::Instance()) mem->SetupCategory(krMEMCAT_PUPPET, "Puppet", 256, 64, 0);
  g_hMainWnd = nullptr;
  fwkFrameWnd::SetMainWindow(nullptr);
  ShowCursor(FALSE);
  // With a display, message boxes and file dialogs are shown and wait for
  // the user; headless they keep answering at once.
  plUser32::ShowMessageBoxesOnDisplay();
  plUser32::ShowFileDialogsOnDisplay();
  if (g_argc != 0 && !g_bInProgramFolder) wkEnterProgramFolder(g_argv[0]);
  if (krLogChannelManager* manager = krLogChannelManager::Instance()) {
    for (const krLogChannel& channel : kEditorChannels) manager->RegisterChannel(channel);
  }
  KR_LOG(wdLOG_EDITOR_INFO, "[VERSION] %s - %s", GetVersionString(), __DATE__);

  g_nScreenWidth = 1024;
  g_nScreenHeight = 768;
  plCrt::Srand(static_cast<unsigned int>(plWin32::CurrentCalendarTime()));
  g_getOpt.Init(g_argc, g_argv, nullptr, "", g_longOptions);

  bool rebuild = !FileExists(krString("vit"), true);
  krString executable;
  GetFileNameOfPath(executable, krString(g_argc != 0 ? g_argv[0] : ""));
  executable.ToUpper();
  const bool editor = executable.EqualsNoCase(kEditorExecutable);
  if (!editor) {
    g_nScreenWidth = 1024;
    g_nScreenHeight = 768;
    g_bFullScreen = 1;
    rebuild = false;
  }

  wkOpenFileTables(rebuild);

  ParseCommandLine();
  // The editor's face opens on its tools, not on the player's menus; the
  // command line's "ingame" still starts it in play.
  if (editor) {
    g_bDeveloperMode = 1;
    if (GetScreenState() == gmoSCREEN_STATE_MAIN_MENU) SetScreenState(gmoSCREEN_STATE_NOTHING);
  }
  executable.Release();

  // The options screen lists the resolutions it offers and starts at the
  // option file's, unless the command line asked for a size.
  fwkFrameWnd::SetDisplayModeChooser([](u32* width, u32* height) {
    return gmoOptionsScreen::ChooseStartMode(width, height) && !g_bSizeOnCommandLine;
  });
  // A start that failed (no device) has told the user it ends: the program
  // shuts down without its frame and says so in its exit code.
  const i32 ignited = fwkFrameWnd::StaticIgnite(instance, previous, commandLine, showCommand);
  wkEditorFrameWnd* frame = nullptr;
  i32 ran = 0;
  // The intro and credits movies: the intro plays before the world exists.
  genModuleVideo video;
  genModuleVideo::SetInstance(&video);
  if (ignited == 0) {
    video.Init();
    video.PlayIntro();
    tbmTabManager::Create();
    tbmTabManager::Show(0);
    frame = KR_NEW(krMEMCAT_DEFAULT, wkEditorFrameWnd);
    if (frame) ran = fwkFrameWnd::RunFrame(frame);
  }

  KR_DELETE(frame);
  genModuleVideo::SetInstance(nullptr);
  wkCloseFileTables();

  fwkFrameWnd::StaticShutdown();
  tbmTabManager::Destroy();
  std::fflush(stdout);
  std::exit(ignited != 0 ? ignited : ran);
}

int wkRunProgram(int argc, char** argv) {
  // Interrupt, termination and hang-up end the program through its normal
  // shut-down, whatever the mode.
  plUser32::CatchEndRequests();
  wkRegisterResources();
  std::string program = argc > 0 && argv[0] ? argv[0] : "";
  for (char& c : program)
    if (c == '/') c = '\\';
  if (argc > 0) argv[0] = program.data();
  g_argc = argc;
  g_argv = argv;
  std::string commandLine;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) commandLine.push_back(' ');
    commandLine.append(argv[i]);
  }
  HINSTANCE instance = reinterpret_cast<HINSTANCE>(0x400000);
  return WinMain(instance, nullptr, commandLine.data(), SW_SHOWDEFAULT);
}
