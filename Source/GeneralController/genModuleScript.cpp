/*
 * Carries a level's scripts from load to play: it compiles the projects in the run list, keeps the
 * functions started by timers, clicks and camera moves, and saves all this with a situation.
 * Loading reads an entry whole, copies it into the module and raises CompilePending and
 * JustLoaded, so the first playing frame goes through LoadBranch instead of the normal step. Later
 * frames show waiting pause messages first, and run the scheduler, the timed calls and the forced
 * construction only while no message is open. Names given by scripts are resolved to functions
 * when they are started, so they can be stored as text. The last part keeps the lists of script
 * projects and owns the script editor window.
 */
#include "GeneralController/genModuleScript.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "Core/krCharClass.h"
#include "Core/krFile.h"
#include "Core/krHDFile.h"
#include "Core/krINI.h"
#include "Core/krInstruction.h"
#include "Core/krLogChannelManager.h"
#include "Core/krPath.h"
#include "Core/krStreamIO.h"
#include "FrameworkBase/cLevelPackage.h"
#include "FrameworkBase/wdGlobalIni.h"
#include "FrameworkBase/wdLogChannels.h"
#include "FrameworkBase/wdUsersPlacement.h"
#include "GeneralController/genModuleChrono.h"
#include "GeneralController/genModuleMacro.h"
#include "GeneralController/genScriptNatives.h"
#include "Overlay/Loc/lcTextManager.h"
#include "OverlayWidget/Objects/koWidgetButton.h"
#include "OverlayWidget/Objects/koWidgetListBox.h"
#include "OverlayWidget/koWidget.h"
#include "OverlayWidget/koWidgetManager.h"
#include "ScriptEditor/kseMain.h"
#include "ScriptEditor/kseProject.h"
#include "ScriptGraph/kscgCtrl.h"
#include "User32/plUser32.h"
#include "script/kscEngine.h"

namespace {

genModuleScript* g_scriptModule = nullptr;
// These sources are set from outside and shared by the whole process. Each use tests the pointer
// first, so a source left null counts as the answer no: no saved game, no battle, no modal box and
// no scene graph.
genModuleScript::GameQuery g_scriptLoadingSavedGame = nullptr;
genModuleScript::GameQuery g_scriptBigBattle = nullptr;
genModuleScript::GameQuery g_scriptModalBox = nullptr;
genModuleScript::SceneGraphQuery g_scriptSceneGraph = nullptr;
constexpr i64 kBlinkPeriodMs = 300;
constexpr i32 kBlinkButtonNormal = 1;
constexpr i32 kBlinkButtonLit = 2;
constexpr u32 kMaxTutorialFiles = 20;
constexpr i32 kPauseLinesWithoutScrollBar = 16;
constexpr i32 kObjectiveButtonNormal = 1;
constexpr i32 kObjectiveButtonAchieved = 2;

kscEngine* ScriptEngine() { return kscEngine::GetInstance(); }

genModuleChrono* ScriptClock() { return genModuleChrono::GetInstance(); }

// Only ASCII letters are folded. Both the insert and the lookup of forbidden prototypes go through
// this key, so "Tank_A" and "tank_a" are one entry, and the saved list holds the lower-case form.
std::string ScriptLowerKey(const krString& name) {
  std::string key(name.GetText());
  for (char& c : key) c = krToLowerAscii(c);
  return key;
}

koWidget* FindScriptWidget(const char* name) { return koWidgetManager::FindNamed(name); }

// ---- the entry's little-endian forms --------------------------------------------

bool MoveScriptU32(krStreamIO* s, u32& value) { return s->Serialize(&value, 4, 1) == 1; }

// The stored count includes the terminator: "abc" is the count 4 followed by four bytes, and an
// empty string is the count 1 and a single zero. A count of 0 or a last byte other than zero
// therefore means damaged data. A zero inside the text ends the resulting string there.
bool ReadEntryString(krStreamIO* s, krString& out, const char* what) {
  u32 count = 0;
  if (!wdModuleBase::SerializeCount(s, &count, 1, what) || count == 0) return false;
  std::string text(count, '\0');
  if (s->Serialize(text.data(), 1, count) != count || text.back() != '\0') return false;
  out = krString(text.c_str());
  return true;
}

// The cast is needed because Serialize moves data both ways through one non-const pointer; here
// the stream is being saved, so the text is only read.
bool WriteEntryString(krStreamIO* s, const krString& text) {
  u32 count = text.GetLength() + 1;
  return MoveScriptU32(s, count) && s->Serialize(const_cast<char*>(text.GetText()), 1, count) == count;
}

// The 5 is the fewest bytes one string takes in the stream: a 4-byte count and the terminator. The
// list is emptied only once the count is accepted, and a failure halfway leaves the strings read
// so far in it, so callers must drop the result on false.
bool ReadScriptStringList(krStreamIO* s, krStringArray& out, const char* what) {
  u32 count = 0;
  if (!wdModuleBase::SerializeCount(s, &count, 5, what)) return false;
  out.clear();
  for (u32 i = 0; i < count; ++i) {
    out.emplace_back();
    if (!ReadEntryString(s, out.back(), what)) return false;
  }
  return true;
}

bool WriteScriptStringList(krStreamIO* s, const krStringArray& list) {
  u32 count = static_cast<u32>(list.size());
  if (!MoveScriptU32(s, count)) return false;
  for (const krString& text : list)
    if (!WriteEntryString(s, text)) return false;
  return true;
}

// Reads a count and then the raw elements in one block, so T must be a plain value whose memory
// form is the stored form; here it is u32 or u8. An empty list ends after its count.
template <class T>
bool ReadScriptValueList(krStreamIO* s, std::vector<T>& out, const char* what) {
  u32 count = 0;
  if (!wdModuleBase::SerializeCount(s, &count, sizeof(T), what)) return false;
  out.assign(count, T{});
  return count == 0 || s->Serialize(out.data(), sizeof(T), count) == count;
}

template <class T>
bool WriteScriptValueList(krStreamIO* s, const T* values, u32 count) {
  return MoveScriptU32(s, count) && (count == 0 || s->Serialize(const_cast<T*>(values), sizeof(T), count) == count);
}

}  // namespace

// Everything an entry holds, read whole before any of it replaces the
// module's state.
struct genModuleScript::Entry {
  // The two click arrays run in parallel: function i belongs to widget i. ReadEntry refuses an
  // entry in which their sizes differ.
  krStringArray clickFunctions, clickWidgets, forbidden;
  krStringArray f32Names, s32Names;
  // The values are kept as raw 32-bit patterns for both types, so the f32 value 1.0 is held as
  // 0x3F800000 and comes back bit for bit.
  std::vector<u32> f32Values, s32Values;
  krString forcedConstruction;
  krStringArray runList, objectiveKeys;
  std::vector<u8> succeeded, failed;
  std::list<genTimedCall> timedCalls;
  // Stays empty for entries below version 7, and ApplyEntry takes that as the sign to leave the
  // battle flags of its records alone.
  std::vector<u8> battleFlags;
  u8 runInitGame = 0;
  bool hasRunList = false;
};

void genModuleScript::SetLoadingSavedGameSource(GameQuery source) { g_scriptLoadingSavedGame = source; }
void genModuleScript::SetBigBattleSource(GameQuery source) { g_scriptBigBattle = source; }
void genModuleScript::SetModalBoxSource(GameQuery source) { g_scriptModalBox = source; }
void genModuleScript::SetSceneGraphSource(SceneGraphQuery source) {
  g_scriptSceneGraph = source;
  // The graph going away takes the natives' scene with it.
  if (!source)
    if (kscgCtrl* natives = kscgCtrl::GetInstance()) natives->SetEngine(nullptr);
}

// The slot is a local static, so it is built on first use and does not depend on the order in
// which the program's global objects are set up.
wdServiceSlot<void(const char* prototype)>& genModuleScript::ConstructionForcer() {
  static wdServiceSlot<void(const char* prototype)> forcer;
  return forcer;
}

// Hands over the requested prototype name once and then empties it. m_vProcess calls this after
// the scheduler and the timed calls, so a name set by either of them is acted on in the same
// frame.
void genModuleScript::ApplyForcedConstruction() {
  if (ForcedConstruction.GetLength() != 0) ConstructionForcer()(ForcedConstruction.GetText());
  ForcedConstruction = krString();
}

genModuleScript* genModuleScript::GetInstance() { return g_scriptModule; }

// The newest module becomes the one GetInstance returns. The projects are scanned first, because
// the script list is read through the titles that the scan collects.
genModuleScript::genModuleScript(wdControllerBase* controller) : wdModuleBase(controller) {
  g_scriptModule = this;
  ScanProjects();
  LoadProjectScripts();
}

genModuleScript::~genModuleScript() {
  DestroyEditor();
  // A later module may have taken over the global pointer already; clearing it without the test
  // would hide that live one.
  if (g_scriptModule == this) g_scriptModule = nullptr;
}

void genModuleScript::m_vIgnite(const char* name) {
  wdModuleBase::m_vIgnite(name);
  RegisterScriptPanel();
  // Comes before the uses of the engine below. CreateEditor calls it as well, since the editor can
  // also be created later on its own.
  kscInit();
  CreateEditor();
  if (kscEngine* engine = ScriptEngine()) engine->m_debugger.m_refusedCallHook = nullptr;
  if (krInstruction* decoder = krInstruction::Instance()) {
    krInstructionUserDesc desc{};
    std::snprintf(desc.m_name, sizeof(desc.m_name), "X");
    desc.m_pHandler = ConsoleScriptInstruction;
    desc.m_minimum = 0;
    // No upper limit, because a line of code may arrive split into many words, which
    // ConsoleScriptInstruction joins again. The minimum of 0 lets the bare command through, and
    // the handler then returns without doing anything.
    desc.m_maximum = krINSTRUCTION_NO_MAXIMUM;
    desc.m_pUserData = this;
    std::snprintf(desc.m_help, sizeof(desc.m_help), "runs one line of script code");
    decoder->RegisterWithUserData(desc);
  }
  m_pPauseBox = nullptr;
  ForcedConstruction = krString();
  if (kscEngine* engine = ScriptEngine()) {
    genScriptNatives::RegisterAll(engine->m_functions);
    // The sink captures nothing and so does not depend on this module's lifetime. A null file or
    // message is logged as an empty text.
    engine->m_compiler.m_errorSink = [](const char* file, i32 line, const char* message) {
      KR_LOG(wdLOG_EDITOR_ERROR, "! ERROR SCRIPT: %s", file ? file : "");
      KR_LOG(wdLOG_EDITOR_ERROR, "line  %d", line);
      KR_LOG(wdLOG_EDITOR_ERROR, "    %s", message ? message : "");
      // The designer sees it where the script is edited, and on the
      // standard output, too.
      kseScriptEditor::OnCompileError(file, line, message);
    };
  }
  // A macro recorded earlier, or one just recorded, compiles here.
  genModuleMacro::SetCompiler([](const char* path) {
    kscEngine* engine = ScriptEngine();
    return engine && path && engine->m_compiler.CompileFile(krString(path));
  });
}

void genModuleScript::m_vKill() {
  ClearPanelState();
  wdModuleBase::m_vKill();
  DestroyEditor();
}

void genModuleScript::m_vReset() {
  ScanProjects();
  LoadProjectScripts();
}

// Looks up what exists only once the interface is loaded. Until m_pPauseBox is found here,
// m_vProcess runs neither the scheduler nor the timed calls outside LoadBranch.
void genModuleScript::PostIgnite() {
  m_pPauseBox = FindScriptWidget("BOX_USERMESSAGE_PAUSE_BLACK");
  // Without the box no script runs; the editor loads no game interface, so
  // its absence is no fault worth a line.
  // The scene-graph natives, declared once in the process's function table;
  // a later world's start points them at its own scene graph.
  if (kscEngine* engine = ScriptEngine()) {
    sgGraphEngine* graph = g_scriptSceneGraph ? g_scriptSceneGraph() : nullptr;
    if (kscgCtrl* natives = kscgCtrl::GetInstance())
      natives->SetEngine(graph);
    else
      kscgCtrl::Create(&engine->m_compiler, graph);
  }
  m_pBlinkOverlay = FindScriptWidget("TUTORIAL_BLINK");
  m_tutorialList.clear();
  // Reads FILE0, FILE1 and so on up to FILE19 and stops at the first empty value, so a gap in the
  // numbering hides the entries after it. Without the global ini the list stays empty.
  for (u32 n = 0; n < kMaxTutorialFiles && wdGlobalIni; ++n) {
    char key[16];
    std::snprintf(key, sizeof(key), "FILE%u", n);
    wdGlobalIni->GetString("TUTORIAL", key, "");
    const krString value = wdGlobalIni->GetCurrentValue();
    if (value.GetLength() == 0) break;
    m_tutorialList.push_back(value);
  }
}

// Missing files are skipped without a log line. LoadBranch calls this ahead of the run list, so
// the standard functions are compiled before the projects of the level.
void genModuleScript::CompileStandardScripts() {
  kscEngine* engine = ScriptEngine();
  if (!engine) return;
  for (const char* path :
       {"..\\Data\\General\\Script\\Standard\\StandardBase.scp", "..\\Data\\General\\Script\\Standard\\Standard.scp"})
    if (FileExists(krString(path), true)) engine->m_compiler.CompileFile(krString(path));
}

// Starts a function without parameters as a process of the scheduler, which then advances in the
// scheduler's Run passes. The empty list is the signature looked for, so a function of the same
// name that takes arguments is not meant. Returns -1 when there is no engine or no such function.
i32 genModuleScript::StartLatentFunction(const krString& name) {
  kscEngine* engine = ScriptEngine();
  if (!engine) return -1;
  const i32 function = engine->m_scheduler.FindFunction(name.GetText(), {});
  if (function == -1) return -1;
  return engine->m_scheduler.StartLatent(function, 0, 0, 0, 0, 0, 0);
}

// Finds the function whose only parameter is a krString and calls it directly, not as a process.
// The -1 for a missing function cannot be told apart from a script that itself returns -1.
i32 genModuleScript::CallFunctionWithString(const krString& name, krString* argument) {
  kscEngine* engine = ScriptEngine();
  if (!engine) return -1;
  const i32 function = engine->m_scheduler.FindFunction(name.GetText(), {krString("krString")});
  if (function == -1) return -1;
  i32 result = 0;
  engine->m_scheduler.CallFunction(function, &result, argument, nullptr, nullptr, nullptr, nullptr, nullptr);
  return result;
}

// Direct call of a function without parameters. The script's own result is dropped; the return
// value only tells whether the function was found.
bool genModuleScript::CallFunctionNow(const krString& name) {
  kscEngine* engine = ScriptEngine();
  if (!engine) return false;
  const i32 function = engine->m_scheduler.FindFunction(name.GetText(), {});
  if (function == -1) return false;
  i32 result = 0;
  engine->m_scheduler.CallFunction(function, &result, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  return true;
}

// ---- the frame step --------------------------------------------------------------

void genModuleScript::m_vProcess() {
  // The scripts run only in the play and cutscene states. JustLoaded is cleared at the end of such
  // a frame and not on the early return, so a load finished in another state keeps its LoadBranch
  // for the first playing frame.
  const i32 state = genModuleChrono::GetScreenState();
  if (state != kPlayState && state != kCutsceneState) {
    // Outside play no pass runs the scripts, so a stop asked for (the
    // script editor's compile in WaitProcess mode) would wait for ever: a
    // pass with the stop set drops the processes and runs no script code.
    kscEngine* engine = ScriptEngine();
    if (engine && engine->m_scheduler.m_stopAll) engine->m_scheduler.Run(kscProcessCtrl::kClockTime);
    return;
  }
  // Both flags are needed. The load step takes the place of the normal one, so pause messages,
  // timed calls and forced construction wait for the next frame.
  if (CompilePending && JustLoaded) {
    LoadBranch();
  } else {
    ProcessPauseMessages();
    // Showing the last message empties the queue but leaves the box visible, so both tests are
    // needed to hold the scripts until the player has closed every message.
    if (m_pauseQueue.empty() && m_pPauseBox && !m_pPauseBox->IsVisible()) {
      if (kscEngine* engine = ScriptEngine()) engine->m_scheduler.Run(kscProcessCtrl::kClockTime);
      ProcessTimedCalls();
      ApplyForcedConstruction();
    }
  }
  // Outside the branch, so the tutorial blink goes on while a pause message stops the scripts.
  BlinkStep();
  JustLoaded = 0;
}

// Replaces the running script code after a load. The order matters: the old processes are dropped
// before their code is compiled anew, the saved globals are written once compiling has created the
// variables, and InitGame starts last, so it sees the restored values.
void genModuleScript::LoadBranch() {
  kscEngine* engine = ScriptEngine();
  if (engine) {
    engine->m_scheduler.m_stopAll = 1;
    engine->m_scheduler.Run(kscProcessCtrl::kClockTime);
    engine->m_scheduler.Reset();
  }
  CompileStandardScripts();
  CompileRunList();
  RestoreGlobals();
  const bool savedGame = g_scriptLoadingSavedGame && g_scriptLoadingSavedGame();
  // InitGame belongs to a fresh start. When a saved game is loaded it is skipped and RunInitGame
  // keeps its value, so the flag is still set when the game is saved again.
  if (RunInitGame && !savedGame) {
    StartLatentFunction(krString("InitGame"));
    // This frame has no other scheduler pass, so without this one InitGame would not begin until
    // the next frame.
    if (engine) engine->m_scheduler.Run(kscProcessCtrl::kClockTime);
    RunInitGame = 0;
  }
  CompilePending = 0;
}

void genModuleScript::CompileRunList() {
  kscEngine* engine = ScriptEngine();
  if (!engine) return;
  // Projects may name scripts anywhere in the game's folders, never above.
  kseProjectOptions options;
  kscBreakPointsCtrl::MakeFullPath(krString(".."), options.m_rootFolder);
  CanonicalizePath(options.m_rootFolder);
  for (const krString& name : RunList) {
    if (!cLevelPackage::IsPlainFileName(name)) {
      KR_LOG(wdLOG_EDITOR_ERROR,
             "[genModuleScript] script project name %s refused: it must name a file of the script folder",
             name.GetText());
      continue;
    }
    // The script folder is tried first and then the level package's folder. If both hold a file of
    // that name both are compiled, and if neither does the name is passed over without a log line.
    krString path(kScriptFolder);
    path.Append(name);
    if (FileExists(path, true)) kseCompileProject(*engine, path, options);
    krString levelPath(cLevelPackage::kTempFolder);
    levelPath.AppendChar('\\');
    levelPath.Append(name);
    if (FileExists(levelPath, true)) kseCompileProject(*engine, levelPath, options);
  }
}

// Notes every f32 and s32 global by name with its four raw bytes; globals of other types are left
// out. The old lists are emptied first, so without an engine nothing is kept. WriteEntry calls
// this just before it writes the lists.
void genModuleScript::CaptureGlobals() {
  m_savedF32Names.clear();
  m_savedF32Values.clear();
  m_savedS32Names.clear();
  m_savedS32Values.clear();
  kscEngine* engine = ScriptEngine();
  if (!engine) return;
  const i32 f32Type = engine->m_types.FindType("f32");
  const i32 s32Type = engine->m_types.FindType("s32");
  for (i32 i = 0; i < engine->m_globals.GetCount(); ++i) {
    const i32 type = engine->m_globals.GetGlobalType(i);
    if (type != f32Type && type != s32Type) continue;
    u32 value = 0;
    std::memcpy(&value, engine->m_globals.GetGlobalAddress(i), 4);
    (type == f32Type ? m_savedF32Names : m_savedS32Names).push_back(engine->m_globals.GetName(i));
    (type == f32Type ? m_savedF32Values : m_savedS32Values).push_back(value);
  }
}

// Values are matched by name, because the index of a global may differ after a new compile. A
// saved name that no longer exists is ignored. The lists are emptied at the end, so a later
// compile does not write these old values a second time.
void genModuleScript::RestoreGlobals() {
  if (kscEngine* engine = ScriptEngine()) {
    auto restore = [engine](const krStringArray& names, const std::vector<u32>& values) {
      for (size_t i = 0; i < names.size() && i < values.size(); ++i) {
        const i32 index = engine->m_globals.FindGlobal(names[i]);
        if (index != -1) std::memcpy(engine->m_globals.GetGlobalAddress(index), &values[i], 4);
      }
    };
    restore(m_savedF32Names, m_savedF32Values);
    restore(m_savedS32Names, m_savedS32Values);
  }
  m_savedF32Names.clear();
  m_savedF32Values.clear();
  m_savedS32Names.clear();
  m_savedS32Values.clear();
}

// ---- pause messages -------------------------------------------------------------

void genModuleScript::QueuePauseMessage(const krStringBasic<unsigned short>& text) {
  if (m_pauseQueue.size() < kMaxQueuedPauseMessages) {
    m_pauseQueue.push_back(text);
    // A message that found room ends the burst, so the next overflow is logged again.
    m_bPauseQueueFullSaid = false;
    return;
  }
  // A script that queues without end would keep the player closing boxes
  // for ever: past the bound messages are dropped, said once a burst.
  if (!m_bPauseQueueFullSaid)
    KR_LOG(wdLOG_EDITOR_ERROR, "[genModuleScript] %u pause messages wait already: further ones are dropped",
           kMaxQueuedPauseMessages);
  m_bPauseQueueFullSaid = true;
}

// Shows the text at once, past the queue, and marks it as shown but not answered.
// OnPauseMessageClosed later reports the answer through SetWaitMessageState(0, 1), so a script can
// wait for the player.
void genModuleScript::ShowPauseMessage(const krStringBasic<unsigned short>& text) {
  ShowPauseText(text);
  m_waitMessageShown = 1;
  m_waitMessageAnswered = 0;
}

void genModuleScript::ProcessPauseMessages() {
  if (m_pauseQueue.empty() || (m_pPauseBox && m_pPauseBox->IsVisible())) return;
  // Copied, not referenced, since pop_front destroys the element before the text is shown. One
  // message is taken per call, and the next waits until the box is closed.
  const krStringBasic<unsigned short> text = m_pauseQueue.front();
  m_pauseQueue.pop_front();
  ShowPauseText(text);
}

void genModuleScript::ShowPauseText(const krStringBasic<unsigned short>& text) {
  if (genModuleChrono* clock = ScriptClock()) {
    // The speed is noted before the pause, for OnPauseMessageClosed to set again. If the game was
    // paused already, the pause speed is what is noted, and closing the box leaves it paused.
    m_speedToRestore = clock->GetSpeed();
    if (m_speedToRestore != genModuleChrono::kPause) clock->SetSpeed(genModuleChrono::kPause, 0);
  }
  if (m_pPauseBox) m_pPauseBox->Show(true);
  if (koWidgetListBox* list = koWidgetListBox::From(FindScriptWidget("USERMESSAGE_PAUSE_LISTBOX1")))
    list->ShowText(text, kPauseLinesWithoutScrollBar);
}

void genModuleScript::OnPauseMessageClosed() {
  if (m_pPauseBox) m_pPauseBox->Show(false);
  if (genModuleChrono* clock = ScriptClock()) clock->SetSpeed(m_speedToRestore, 0);
  SetWaitMessageState(0, 1);
}

void genModuleScript::AddTextSubstitution(const krString& key, const krStringBasic<unsigned short>& replacement) {
  m_substitutionKeys.push_back(key);
  m_substitutionTexts.push_back(replacement);
}

void genModuleScript::ClearTextSubstitutions() {
  m_substitutionKeys.clear();
  m_substitutionTexts.clear();
}

namespace {

// The table given by the caller wins; otherwise the widget manager's is used. The result is null
// when there is neither, and the callers then return an empty text or leave theirs unchanged.
const lcTextManager* Localisation(const lcTextManager* texts) {
  if (texts) return texts;
  koWidgetManager* manager = koWidgetManager::GetInstance();
  return manager ? manager->GetLocalisation() : nullptr;
}

}  // namespace

krStringBasic<unsigned short> genModuleScript::LocalisedText(const char* key, const lcTextManager* texts) {
  texts = Localisation(texts);
  if (!texts || !key) return {};
  return texts->GetText(key);
}

krStringBasic<unsigned short> genModuleScript::PrepareMessage(const krString& key, const lcTextManager* texts) const {
  krStringBasic<unsigned short> text = LocalisedText(key.GetText(), texts);
  ApplyTextSubstitutions(text, texts);
  // Cut only after the substitutions, since a replacement may be longer than its key. The result
  // has at most kMessageCapacity - 1 units.
  if (text.GetLength() >= kMessageCapacity) text.Truncate(kMessageCapacity - 1);
  return text;
}

// Each key is itself looked up in the text table, and its localised wording is what gets replaced.
// The pairs are applied in the order they were added, so a later one also acts on text that an
// earlier one put in.
void genModuleScript::ApplyTextSubstitutions(krStringBasic<unsigned short>& text, const lcTextManager* texts) const {
  texts = Localisation(texts);
  if (!texts) return;
  typedef std::basic_string<unsigned short> Units;
  for (size_t i = 0; i < m_substitutionKeys.size() && i < m_substitutionTexts.size(); ++i) {
    const krStringBasic<unsigned short>& keyText = texts->GetText(m_substitutionKeys[i].GetText());
    // An empty search text matches at every position, so with an empty replacement the loop below
    // would never move on.
    if (keyText.GetLength() == 0) continue;
    const Units key(keyText.GetText(), keyText.GetLength());
    const Units replacement(m_substitutionTexts[i].GetText(), m_substitutionTexts[i].GetLength());
    Units units(text.GetText(), text.GetLength());
    // The search goes on behind the inserted text. Replacing "a" by "aa" in "ba" gives "baa" and
    // stops; starting again at the same place would find the new "a" for ever.
    for (size_t at = units.find(key); at != Units::npos; at = units.find(key, at + replacement.size()))
      units.replace(at, key.size(), replacement);
    krStringBasic<unsigned short> out;
    out.AssignRange(krStringBasic<unsigned short>(units.c_str()), 0, static_cast<u32>(units.size()));
    if (units.empty()) out.Release();
    text = std::move(out);
  }
}

// ---- objectives, prototypes, hooks ---------------------------------------------

bool genModuleScript::IsForbiddenPrototype(const krString& name) const {
  return m_forbiddenPrototypes.count(ScriptLowerKey(name)) != 0;
}

void genModuleScript::AddForbiddenPrototype(const krString& name) {
  m_forbiddenPrototypes.insert(ScriptLowerKey(name));
}

void genModuleScript::AddWidgetClickHook(const krString& function, const krString& widget) {
  m_clickFunctions.push_back(function);
  m_clickWidgets.push_back(widget);
}

// A hook works once, and one click uses up only the first match, compared without regard to case.
// The name is copied and the pair removed before the start, so the function may register the same
// widget again.
void genModuleScript::OnWidgetClicked(const krString& widgetName) {
  for (size_t i = 0; i < m_clickWidgets.size(); ++i) {
    if (!m_clickWidgets[i].EqualsNoCase(widgetName.GetText())) continue;
    const krString function = m_clickFunctions[i];
    m_clickWidgets.erase(m_clickWidgets.begin() + static_cast<std::ptrdiff_t>(i));
    m_clickFunctions.erase(m_clickFunctions.begin() + static_cast<std::ptrdiff_t>(i));
    StartLatentFunction(function);
    return;
  }
}

void genModuleScript::SetCameraHook(CameraHook hook, const krString& function) {
  if (hook < kCameraHookCount) m_cameraHooks[hook] = krString(function.GetText());
}

// Also works once: the stored name is copied and released before the function starts, so that
// function can set the same hook again without its new value being wiped.
void genModuleScript::OnCameraAction(CameraHook hook) {
  if (hook >= kCameraHookCount || m_cameraHooks[hook].GetLength() == 0) return;
  const krString function(m_cameraHooks[hook].GetText());
  m_cameraHooks[hook].Release();
  StartLatentFunction(function);
}

bool genModuleScript::IsTutorialSituation(const krString& situationPath) const {
  krString title;
  GetFileTitleOfPath(title, situationPath);
  for (const krString& tutorial : m_tutorialList)
    if (tutorial.EqualsNoCase(title.GetText())) return true;
  return false;
}

namespace {

// The type number is compared before the cast, so a null pointer or another kind of widget gives
// null, and the blink then falls back to the overlay.
koWidgetButton* AsButton(koWidget* widget) {
  return widget && widget->GetType() == koWidgetManager::GetTypeNumber("BUTTON") ? static_cast<koWidgetButton*>(widget)
                                                                                 : nullptr;
}

}  // namespace

// Stops the old target first, which puts its look back and sets the phase to 1. The first change
// thus goes to phase 0, which lights a button and hides the overlay. A null target simply ends the
// blinking.
void genModuleScript::SetBlinkTarget(koWidget* target) {
  StopBlink();
  m_pBlinkTarget = target;
  m_blinkLastToggle = genModuleChrono::GetApplicationTime();
}

void genModuleScript::RestartBlink() {
  m_blinkLastToggle = genModuleChrono::GetApplicationTime();
  m_blinkPhase = 0;
}

// The look has to be restored before the pointer is dropped. A button goes back to its normal
// state; for any other widget the shared overlay is hidden.
void genModuleScript::StopBlink() {
  m_blinkLastToggle = 0;
  m_blinkPhase = 1;
  if (m_pBlinkTarget) {
    if (koWidgetButton* button = AsButton(m_pBlinkTarget))
      button->SetState(kBlinkButtonNormal);
    else if (m_pBlinkOverlay)
      m_pBlinkOverlay->Show(false);
  }
  m_pBlinkTarget = nullptr;
}

void genModuleScript::BlinkStep() {
  if (!m_pBlinkTarget || m_blinkLastToggle <= 0) return;
  const i64 now = genModuleChrono::GetApplicationTime();
  // The change comes only when more than 300 ms have passed: at 300 nothing happens, at 301 the
  // phase flips. The time restarts from now, so a long frame causes one flip and not several.
  if (now - m_blinkLastToggle <= kBlinkPeriodMs) return;
  m_blinkLastToggle = now;
  m_blinkPhase = m_blinkPhase ? 0 : 1;
  koWidgetButton* button = AsButton(m_pBlinkTarget);
  // While a modal box is open the phase keeps flipping, but nothing is lit: a lit button is set
  // back to normal and a visible overlay is hidden. Once the box is gone, the next flip shows the
  // blink again.
  if (!(g_scriptModalBox && g_scriptModalBox())) {
    if (button) {
      button->SetState(m_blinkPhase ? kBlinkButtonNormal : kBlinkButtonLit);
    } else if (m_pBlinkOverlay) {
      if (m_blinkPhase) {
        // The overlay is laid over the target again each time it is shown, so it follows a target
        // that has moved or changed size.
        m_pBlinkOverlay->MoveTo(m_pBlinkTarget->GetX(), m_pBlinkTarget->GetY(), false);
        m_pBlinkOverlay->SetSize(m_pBlinkTarget->GetWidth(), m_pBlinkTarget->GetHeight());
      }
      m_pBlinkOverlay->Show(m_blinkPhase != 0);
    }
  } else if (button) {
    if (button->GetState() == kBlinkButtonLit) button->SetState(kBlinkButtonNormal);
  } else if (m_pBlinkOverlay && m_pBlinkOverlay->IsVisible()) {
    m_pBlinkOverlay->Show(false);
  }
}

// Counts up to the first empty key. With objectives 1, 2 and 4 set the result is 2.
u32 genModuleScript::GetObjectiveCount() const {
  u32 n = 0;
  while (n < kObjectiveCount && m_objectiveKeys[n].GetLength() != 0) ++n;
  return n;
}

namespace {

krString ObjectiveWidgetName(const char* format, i32 n) {
  krString name;
  name.Sprintf(format, n);
  return name;
}

koWidgetListBox* ObjectiveList(i32 n) {
  return koWidgetListBox::From(FindScriptWidget(ObjectiveWidgetName("BOX_OBJECTIVES_TEXT_IMPACT%d", n).GetText()));
}

}  // namespace

// Objectives are numbered from 1 while the arrays start at 0. The setters call this before they
// index with n - 1, so a wrong number from a script is logged and changes nothing.
bool genModuleScript::ValidObjective(i32 n, const char* what) {
  if (n >= 1 && n <= static_cast<i32>(kObjectiveCount)) return true;
  KR_LOG(wdLOG_EDITOR_ERROR, "[genModuleScript] %s: objective %d refused, objectives are numbered 1 to %u", what, n,
         kObjectiveCount);
  return false;
}

void genModuleScript::ShowObjectiveButton(i32 n, bool achieved) const {
  koWidget* widget = FindScriptWidget(ObjectiveWidgetName("BOX_OBJECTIVES_VALIDATE_%d", n).GetText());
  if (koWidgetButton* button = AsButton(widget))
    button->SetState(achieved ? kObjectiveButtonAchieved : kObjectiveButtonNormal);
}

// A key adds its localised text to the objective's list, and an empty key clears the list. The
// succeeded and failed flags are not touched although the button goes back to normal, which is why
// ApplyEntry sets the flags after the key.
void genModuleScript::SetObjective(i32 n, const krString& key) {
  if (!ValidObjective(n, "SetObjective")) return;
  if (koWidgetListBox* list = ObjectiveList(n)) {
    if (key.GetLength() != 0)
      list->AddText(LocalisedText(key.GetText()), 0);
    else
      list->ClearLines();
  }
  m_objectiveKeys[n - 1] = krString(key.GetText());
  if (key.GetLength() == 0) m_objectiveKeys[n - 1].Release();
  ShowObjectiveButton(n, false);
}

void genModuleScript::SetObjectiveInit(i32 n) {
  if (!ValidObjective(n, "SetObjectiveInit")) return;
  m_objectiveSucceeded[n - 1] = 0;
  m_objectiveFailed[n - 1] = 0;
  ShowObjectiveButton(n, false);
}

void genModuleScript::SetObjectiveSucceed(i32 n) {
  if (!ValidObjective(n, "SetObjectiveSucceed")) return;
  m_objectiveSucceeded[n - 1] = 1;
  m_objectiveFailed[n - 1] = 0;
  ShowObjectiveButton(n, true);
}

void genModuleScript::SetObjectiveFailed(i32 n) {
  if (!ValidObjective(n, "SetObjectiveFailed")) return;
  m_objectiveSucceeded[n - 1] = 0;
  m_objectiveFailed[n - 1] = 1;
  ShowObjectiveButton(n, false);
}

// A number out of range answers false without a log line. An objective that is still open answers
// false here and in IsObjectiveFailed, as SetObjectiveInit clears both flags.
bool genModuleScript::IsObjectiveSucceed(i32 n) const {
  return n >= 1 && n <= static_cast<i32>(kObjectiveCount) && m_objectiveSucceeded[n - 1] != 0;
}

bool genModuleScript::IsObjectiveFailed(i32 n) const {
  return n >= 1 && n <= static_cast<i32>(kObjectiveCount) && m_objectiveFailed[n - 1] != 0;
}

void genModuleScript::ClearObjectives() {
  for (u32 i = 0; i < kObjectiveCount; ++i) {
    const i32 n = static_cast<i32>(i + 1);
    if (koWidgetListBox* list = ObjectiveList(n)) list->ClearLines();
    ShowObjectiveButton(n, false);
    m_objectiveKeys[i] = krString();
    m_objectiveKeys[i].Release();
    m_objectiveSucceeded[i] = 0;
    m_objectiveFailed[i] = 0;
  }
}

// ---- the countdown --------------------------------------------------------------

namespace {

constexpr const char* kChronoWidget = "BOX_OBJECTIVES_CHRONO";

}  // namespace

// Negative values become 0. Only the widget is shown here; its digits are written by UpdateChrono.
void genModuleScript::SetChrono(i32 value) {
  m_chrono = value < 0 ? 0 : value;
  if (koWidget* chrono = FindScriptWidget(kChronoWidget)) chrono->Show(true);
}

// Counts down before it writes, so the first update after SetChrono(10) shows 9, and the value
// stays at 0 once it gets there. The decimal digits are plain ASCII, so each can be widened to a
// 16-bit unit as it is.
void genModuleScript::UpdateChrono() {
  m_chrono = m_chrono > 0 ? m_chrono - 1 : 0;
  if (koWidget* chrono = FindScriptWidget(kChronoWidget)) {
    krString digits;
    digits.Sprintf("%d", m_chrono);
    krStringBasic<unsigned short> text;
    for (const char* p = digits.GetText(); *p; ++p) text.AppendChar(static_cast<unsigned short>(*p));
    chrono->SetText(text);
  }
}

void genModuleScript::StopChrono() {
  if (koWidget* chrono = FindScriptWidget(kChronoWidget)) {
    chrono->Show(false);
    chrono->ClearText();
  }
}

// ---- timed calls ----------------------------------------------------------------

namespace {

i64 TimedCallNow() {
  genModuleChrono* clock = genModuleChrono::GetInstance();
  return clock ? clock->GetGameTime() : 0;
}

constexpr i64 kMillisecondsPerSecond = 1000;

// The count raised to 1, written back; in milliseconds when it counts seconds.
i32 AtLeastOne(i32& count) {
  if (count < 1) count = 1;
  return count;
}
// Widened before the multiplication: 3,000,000 seconds are 3,000,000,000 ms, which does not fit in
// 32 bits. The raised count is also written back to the caller's variable through the reference.
i64 AtLeastOneSecond(i32& seconds) { return static_cast<i64>(AtLeastOne(seconds)) * kMillisecondsPerSecond; }

genTimedCall TimedCall(const krString& function, i64 dueTime, i64 period, u8 runsInBattle) {
  genTimedCall call;
  call.FunctionName = krString(function.GetText());
  call.DueTime = dueTime;
  call.Period = period;
  call.RunsInBattle = runsInBattle;
  return call;
}

}  // namespace

void genModuleScript::AddTimedCallOnce(const krString& function, i32& seconds, u8 runsInBattle) {
  AddTimedCall(TimedCall(function, TimedCallNow() + AtLeastOneSecond(seconds), 0, runsInBattle));
}

// The time is absolute game time in seconds, so 90 means due at 90,000 ms. A time already past
// runs at the next pass. Values below 1 are ignored, since ProcessTimedCalls takes a due time of 0
// as a dead record.
void genModuleScript::AddTimedCallAtTime(const krString& function, i32 time) {
  if (time >= 1) AddTimedCall(TimedCall(function, static_cast<i64>(time) * kMillisecondsPerSecond, 0, 1));
}

void genModuleScript::AddTimedCallEvery(const krString& function, i32& seconds, u8 runsInBattle) {
  const i64 period = AtLeastOneSecond(seconds);
  AddTimedCall(TimedCall(function, TimedCallNow() + period, period, runsInBattle));
}

// The first run follows the delay and the later ones follow the period: with period 5 and delay 20
// at game time 0 the calls are due at 20, 25 and 30 seconds.
void genModuleScript::AddTimedCallEveryAfterDelay(const krString& function, i32& period, i32& delay) {
  const i64 every = AtLeastOneSecond(period);
  AddTimedCall(TimedCall(function, TimedCallNow() + AtLeastOneSecond(delay), every, 1));
}

// Counts passes of ProcessTimedCalls instead of time. The due time stays 0, and it is FramePeriod
// above 0 that marks this kind. With 3 frames the function starts in the third pass and in every
// third one after it.
void genModuleScript::AddTimedCallEveryFrames(const krString& function, i32& frames) {
  genTimedCall call = TimedCall(function, 0, 0, 1);
  call.FrameCountdown = call.FramePeriod = AtLeastOne(frames);
  AddTimedCall(call);
}

// Blanks each matching record instead of erasing it, because the call may come from a function
// that ProcessTimedCalls has just started and whose record it still refers to. The next pass over
// the list removes the blank ones.
void genModuleScript::StopFunction(const krString& name) {
  for (genTimedCall& call : m_timedCalls) {
    if (!call.FunctionName.EqualsNoCase(name.GetText())) continue;
    call.DueTime = 0;
    call.Period = 0;
    call.FrameCountdown = 0;
    call.FramePeriod = 0;
    call.FunctionName.Release();
    call.RunsInBattle = 1;
  }
}

void genModuleScript::StopAllTimedCalls() {
  m_timedCalls.clear();
  // Tells a pass in progress that its iterator is gone. An empty list alone would not show it, as
  // the same function may add new calls after the clear.
  ++m_timedCallsGeneration;
}

void genModuleScript::ProcessTimedCalls() {
  const bool inBattle = g_scriptBigBattle && g_scriptBigBattle();
  genModuleChrono* clock = ScriptClock();
  const i64 gameTime = clock ? clock->GetGameTime() : 0;
  const i64 frameTime = clock ? clock->GetGameFrameTime() : 0;
  const u32 generation = m_timedCallsGeneration;
  // A started function may append records (reached in this pass), cancel
  // records in place, or free the whole list, which ends the pass.
  auto start = [&](const krString& name) {
    // The name lives in the record, which the started function may blank or free, so the call
    // works on a copy of its own.
    const krString copy = name;
    StartLatentFunction(copy);
    return !m_timedCalls.empty() && generation == m_timedCallsGeneration;
  };
  for (auto it = m_timedCalls.begin(); it != m_timedCalls.end();) {
    genTimedCall& r = *it;
    if (r.FunctionName.GetLength() == 0) {
      it = m_timedCalls.erase(it);
      continue;
    }
    if (r.FramePeriod > 0) {
      // StopFunction may have blanked the record during the start, so the name is tested again
      // both before the countdown is reloaded and before the record is kept.
      if (--r.FrameCountdown <= 0) {
        if (!start(r.FunctionName)) return;
        if (r.FunctionName.GetLength() != 0) r.FrameCountdown = r.FramePeriod;
      }
      it = r.FunctionName.GetLength() != 0 ? std::next(it) : m_timedCalls.erase(it);
      continue;
    }
    // Only records without a frame period get this far, and for them a due time of 0 or less means
    // that nothing is left to run.
    if (r.DueTime <= 0) {
      it = m_timedCalls.erase(it);
      continue;
    }
    // Moves the due time along with the clock during a battle, so the remaining wait stands still.
    // A call with 4 seconds left when the battle begins still has about 4 seconds left when it
    // ends.
    if (!r.RunsInBattle && inBattle) r.DueTime += frameTime;
    if (gameTime < r.DueTime) {
      ++it;
      continue;
    }
    if (!start(r.FunctionName)) return;
    if (r.FunctionName.GetLength() != 0 && r.Period != 0) {
      // The period is added to the due time and not to the present time, so missed runs are made
      // up, one per pass. Due at 5000 with a period of 1000 and the clock at 7500, the call runs
      // in three passes and then waits for 8000.
      r.DueTime += r.Period;
      ++it;
    } else {
      it = m_timedCalls.erase(it);
    }
  }
}

// ---- the console's script line --------------------------------------------------

void genModuleScript::ConsoleScriptInstruction(krStringArray& words, void* userData) {
  auto* module = static_cast<genModuleScript*>(userData);
  if (!module || words.size() < 2) return;
  std::string text;
  // The words after the command are joined with nothing between them, and the quotes at both ends
  // are cut off: "Foo(1)" in quotes becomes Foo(1). A remainder of fewer than two characters is
  // not run.
  for (size_t i = 1; i < words.size(); ++i) text += words[i].GetText();
  size_t first = text.find_first_not_of('"');
  text = first == std::string::npos ? std::string() : text.substr(first);
  while (!text.empty() && text.back() == '"') text.pop_back();
  if (text.size() > 1) module->RunConsoleCode(krString(text.c_str()));
}

// Wraps the line in a function of its own, writes it to a script file, compiles that and starts
// it. For the first line Foo(1) the source is s32 Console1() with the body Foo(1);. The counter
// gives every line a new name, so the lookup does not find the function of an earlier line.
void genModuleScript::RunConsoleCode(const krString& text) {
  static u32 s_consoleCounter = 0;
  ++s_consoleCounter;
  krString name;
  name.Sprintf("Console%u", s_consoleCounter);
  std::string source = "s32 ";
  source += name.GetText();
  source += "()\n{\n    ";
  source += text.GetText();
  source += ";\n}";
  const krString folder("..\\Data\\General\\Script\\Console");
  const krString path("..\\Data\\General\\Script\\Console\\Console.scp");
  if (!IsFolder(folder)) CreateFolder(folder);
  {
    // The inner block closes the file before the compiler opens the same path.
    krHDFile file;
    if (!file.Open(path.GetText(), "wt")) {
      KR_LOG(wdLOG_EDITOR_ERROR, "[genModuleScript] %s cannot be written", path.GetText());
      return;
    }
    file.Write(source.data(), 1, static_cast<u32>(source.size()));
  }
  kscEngine* engine = ScriptEngine();
  if (!engine) return;
  engine->m_compiler.CompileFile(path);
  engine->m_scheduler.StartLatent(engine->m_scheduler.FindFunction(name.GetText(), {}), 0, 0, 0, 0, 0, 0);
}

// ---- the situation entry --------------------------------------------------------

bool genModuleScript::m_bSerializeSituation(krStreamIO* stream) {
  // Loading follows three steps: read the whole entry, reset what the old level left behind, then
  // apply. On saving, the level's own project is queued only after the entry has been written.
  if (!stream) return false;
  if (stream->GetSerializeMode() != krSERIALIZE_LOAD) {
    if (!WriteEntry(stream)) return false;
    // With a level package this asks for a new compile after the save. The global values that
    // WriteEntry has just captured are still in the lists, so RestoreGlobals puts them back
    // afterwards.
    AddLevelProject();
    return true;
  }
  u32 version = 0;
  if (!MoveScriptU32(stream, version)) return false;
  Entry entry;
  // A damaged entry leaves the module's state as it was, apart from the level project. A version
  // outside 1 to kVersion is not read at all: the hooks and messages are still reset, nothing is
  // applied, and the load counts as successful.
  if (version >= 1 && version <= kVersion && !ReadEntry(stream, entry, version)) {
    KR_LOG(wdLOG_EDITOR_ERROR, "[genModuleScript] the script entry (version %u) is damaged: ignored", version);
    // The level's own scripts still run.
    AddLevelProject();
    return false;
  }
  m_forbiddenPrototypes.clear();
  m_clickFunctions.clear();
  m_clickWidgets.clear();
  // Camera hooks, the blink and waiting messages are not part of the entry, so they have to be
  // cleared here or they would carry over into the loaded level.
  for (krString& hook : m_cameraHooks) hook.Release();
  StopBlink();
  m_pauseQueue.clear();
  if (m_pPauseBox) m_pPauseBox->Show(false);
  if (version >= 1 && version <= kVersion) ApplyEntry(entry);
  AddLevelProject();
  return true;
}

// The fields must be read in exactly the order WriteEntry writes them, each behind the version
// that has it. A version 4 entry, for instance, has no click lists and no forbidden prototypes and
// begins with the globals. A new field needs a higher kVersion and a test of its own here.
bool genModuleScript::ReadEntry(krStreamIO* s, Entry& e, u32 version) {
  if (version >= 6 && (!ReadScriptStringList(s, e.clickFunctions, "widget-click functions") ||
                       !ReadScriptStringList(s, e.clickWidgets, "widget-click widgets")))
    return false;
  if (e.clickFunctions.size() != e.clickWidgets.size()) {
    KR_LOG(wdLOG_EDITOR_ERROR, "[genModuleScript] %u widget-click functions for %u widgets",
           static_cast<u32>(e.clickFunctions.size()), static_cast<u32>(e.clickWidgets.size()));
    return false;
  }
  if (version >= 5 && !ReadScriptStringList(s, e.forbidden, "forbidden prototypes")) return false;
  if (version >= 3) {
    if (!ReadScriptStringList(s, e.f32Names, "f32 globals") || !ReadScriptValueList(s, e.f32Values, "f32 values") ||
        !ReadScriptStringList(s, e.s32Names, "s32 globals") || !ReadScriptValueList(s, e.s32Values, "s32 values"))
      return false;
    if (e.f32Names.size() != e.f32Values.size() || e.s32Names.size() != e.s32Values.size()) {
      KR_LOG(wdLOG_EDITOR_ERROR, "[genModuleScript] saved globals: names and values differ in number");
      return false;
    }
    // Version 3 holds two more string lists at this place. Their content is not used, but they
    // must be read to bring the stream to the next field.
    if (version == 3) {
      krStringArray dropped;
      if (!ReadScriptStringList(s, dropped, "old globals") || !ReadScriptStringList(s, dropped, "old globals"))
        return false;
    }
  }
  if (version >= 2 && !ReadEntryString(s, e.forcedConstruction, "forced construction")) return false;
  if (!ReadScriptStringList(s, e.runList, "run list") || !ReadScriptValueList(s, e.succeeded, "objective flags") ||
      !ReadScriptValueList(s, e.failed, "objective flags") || !ReadScriptStringList(s, e.objectiveKeys, "objectives"))
    return false;
  // ApplyEntry indexes all three lists up to kObjectiveCount without further checks, so any other
  // size is refused here.
  if (e.succeeded.size() != kObjectiveCount || e.failed.size() != kObjectiveCount ||
      e.objectiveKeys.size() != kObjectiveCount) {
    KR_LOG(wdLOG_EDITOR_ERROR, "[genModuleScript] the entry must hold exactly %u objectives", kObjectiveCount);
    return false;
  }
  u32 count = 0;
  // The 29 is the smallest size of one record: two 8-byte times, two 4-byte frame counts, a 4-byte
  // string count and the terminator, so 16 + 8 + 4 + 1.
  if (!wdModuleBase::SerializeCount(s, &count, 29, "timed calls")) return false;
  for (u32 i = 0; i < count; ++i) {
    genTimedCall call;
    if (s->Serialize(&call.DueTime, 8, 1) != 1 || s->Serialize(&call.Period, 8, 1) != 1 ||
        s->Serialize(&call.FrameCountdown, 4, 1) != 1 || s->Serialize(&call.FramePeriod, 4, 1) != 1 ||
        !ReadEntryString(s, call.FunctionName, "timed call"))
      return false;
    e.timedCalls.push_back(std::move(call));
  }
  if (s->Serialize(&e.runInitGame, 1, 1) != 1) return false;
  if (version >= 7) {
    // The battle flags are not part of the records but follow RunInitGame as one block, with one
    // byte per timed call in the same order.
    e.battleFlags.assign(e.timedCalls.size(), 1);
    if (count != 0 && s->Serialize(e.battleFlags.data(), 1, count) != count) return false;
  }
  e.hasRunList = true;
  return true;
}

// Takes over an entry that ReadEntry has accepted and moves its lists out, so the entry is spent
// afterwards. Nothing is compiled here; the flags leave that to the next playing frame.
void genModuleScript::ApplyEntry(Entry& e) {
  m_clickFunctions = std::move(e.clickFunctions);
  m_clickWidgets = std::move(e.clickWidgets);
  for (const krString& name : e.forbidden) AddForbiddenPrototype(name);
  // Only parked for now: the variables they belong to exist once LoadBranch has compiled the
  // scripts.
  m_savedF32Names = std::move(e.f32Names);
  m_savedF32Values = std::move(e.f32Values);
  m_savedS32Names = std::move(e.s32Names);
  m_savedS32Values = std::move(e.s32Values);
  ForcedConstruction = e.forcedConstruction;
  if (e.forcedConstruction.GetLength() == 0) ForcedConstruction.Release();
  RunList = std::move(e.runList);
  CompilePending = RunList.empty() ? 0 : 1;
  JustLoaded = 1;
  // The lists show the loaded objectives alone.
  ClearObjectives();
  for (u32 i = 0; i < kObjectiveCount; ++i) {
    const i32 n = static_cast<i32>(i + 1);
    // The key comes first because it resets the button, and the flags then set it to the right
    // state. If an entry marks an objective both succeeded and failed, the later call wins and it
    // counts as failed.
    SetObjective(n, e.objectiveKeys[i]);
    if (e.succeeded[i]) SetObjectiveSucceed(n);
    if (e.failed[i]) SetObjectiveFailed(n);
  }
  // The list keeps its records, resized to the saved count, so a record
  // not in a version-7 entry keeps its battle flag.
  while (m_timedCalls.size() > e.timedCalls.size()) m_timedCalls.pop_back();
  while (m_timedCalls.size() < e.timedCalls.size()) m_timedCalls.emplace_back();
  size_t i = 0;
  auto savedIt = e.timedCalls.begin();
  for (genTimedCall& call : m_timedCalls) {
    // Both lists have the same length after the resize above, so the second iterator cannot run
    // past its end.
    const genTimedCall& saved = *savedIt++;
    call.DueTime = saved.DueTime;
    call.Period = saved.Period;
    call.FrameCountdown = saved.FrameCountdown;
    call.FramePeriod = saved.FramePeriod;
    call.FunctionName = krString(saved.FunctionName.GetText());
    if (saved.FunctionName.GetLength() == 0) call.FunctionName.Release();
    if (!e.battleFlags.empty()) call.RunsInBattle = e.battleFlags[i];
    ++i;
  }
  RunInitGame = e.runInitGame;
}

// Writes the newest version only, so every field is present without a condition. The order is the
// one ReadEntry expects, and the two must be changed together.
bool genModuleScript::WriteEntry(krStreamIO* s) {
  u32 version = kVersion;
  if (!MoveScriptU32(s, version)) return false;
  if (!WriteScriptStringList(s, m_clickFunctions) || !WriteScriptStringList(s, m_clickWidgets)) return false;
  krStringArray forbidden;
  for (const std::string& name : m_forbiddenPrototypes) forbidden.emplace_back(name.c_str());
  if (!WriteScriptStringList(s, forbidden)) return false;
  CaptureGlobals();
  if (!WriteScriptStringList(s, m_savedF32Names) ||
      !WriteScriptValueList(s, m_savedF32Values.data(), static_cast<u32>(m_savedF32Values.size())) ||
      !WriteScriptStringList(s, m_savedS32Names) ||
      !WriteScriptValueList(s, m_savedS32Values.data(), static_cast<u32>(m_savedS32Values.size())))
    return false;
  if (!WriteEntryString(s, ForcedConstruction) || !WriteScriptStringList(s, RunList) ||
      !WriteScriptValueList(s, m_objectiveSucceeded, kObjectiveCount) ||
      !WriteScriptValueList(s, m_objectiveFailed, kObjectiveCount))
    return false;
  // The keys sit in a fixed array, so the count is written by hand to give the layout that
  // ReadScriptStringList reads. All keys are written, the empty ones too, because the reader
  // demands exactly this number.
  u32 keys = kObjectiveCount;
  if (!MoveScriptU32(s, keys)) return false;
  for (const krString& key : m_objectiveKeys)
    if (!WriteEntryString(s, key)) return false;
  u32 count = static_cast<u32>(m_timedCalls.size());
  if (!MoveScriptU32(s, count)) return false;
  for (genTimedCall& call : m_timedCalls)
    if (s->Serialize(&call.DueTime, 8, 1) != 1 || s->Serialize(&call.Period, 8, 1) != 1 ||
        s->Serialize(&call.FrameCountdown, 4, 1) != 1 || s->Serialize(&call.FramePeriod, 4, 1) != 1 ||
        !WriteEntryString(s, call.FunctionName))
      return false;
  if (s->Serialize(&RunInitGame, 1, 1) != 1) return false;
  for (genTimedCall& call : m_timedCalls)
    if (s->Serialize(&call.RunsInBattle, 1, 1) != 1) return false;
  return true;
}

// Adds the project of a level that brings its own scripts and asks for a compile, even when the
// saved entry was damaged. Without an open package archive nothing changes.
void genModuleScript::AddLevelProject() {
  if (!g_pLevelPackage || !g_pLevelPackage->GetArchive()) return;
  RunList.emplace_back("level.spj");
  JustLoaded = 1;
  CompilePending = RunList.empty() ? 0 : 1;
}

// ---- script projects ------------------------------------------------------------

void genModuleScript::ScanProjects() {
  krStringArray files;
  ListFiles(files, krString(kScriptFolder), krString("*.spj"));
  m_projectTitles.clear();
  for (const krString& file : files) {
    krString title;
    GetFileNameOfPath(title, file);
    // Cuts off the four characters of ".spj": "base.spj" has 8 and keeps 4, giving "base".
    // SetRunProject puts the ending back.
    if (title.GetLength() > 3) title.Truncate(title.GetLength() - 4);
    m_projectTitles.push_back(title);
  }
  ProjectsChanged = 1;
}

void genModuleScript::SelectProject(i32 index) {
  // Choosing the same project again does not read its file a second time.
  if (index == m_selectedProject) return;
  m_selectedProject = index;
  LoadProjectScripts();
}

// Fills the script titles and paths of the selected project, one path per line of the project
// file. Both lists are emptied first, so they stay empty when no project is selected or its file
// cannot be opened.
void genModuleScript::LoadProjectScripts() {
  m_scriptTitles.clear();
  m_scriptPaths.clear();
  ScriptsChanged = 1;
  if (!HasSelectedProject()) return;
  const krString path = SelectedProjectPath();
  krFile file;
  if (!file.Open(path.GetText(), "rt")) return;
  const u32 size = file.GetLength();
  std::string text(size, '\0');
  // Cut to the number of characters really read, as a text-mode read can deliver fewer than the
  // file's length in bytes.
  text.resize(size ? file.Read(text.data(), 1, size) : 0);
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    // Lines of up to two characters are skipped, and so are lines with a zero inside, which would
    // be cut short when turned into a krString below.
    if (line.size() <= 2 || line.find('\0') != std::string::npos) continue;
    const krString scriptPath(line.c_str());
    krString title;
    GetFileNameOfPath(title, scriptPath);
    if (title.GetLength() > 4) title.Truncate(title.GetLength() - 4);
    // Path and title are added together, so the same index fits both lists. For "intro.scp" the
    // title is "intro".
    m_scriptPaths.push_back(scriptPath);
    m_scriptTitles.push_back(title);
  }
}

// Replaces the whole run list by the selected project and asks for InitGame. With no project
// selected the list is left empty. It does not raise CompilePending itself, so this call alone
// compiles nothing.
void genModuleScript::SetRunProject() {
  RunList.clear();
  if (!HasSelectedProject()) return;
  krString entry = m_projectTitles[static_cast<size_t>(m_selectedProject)];
  entry.AppendText(".spj");
  RunList.push_back(entry);
  RunInitGame = 1;
}

void genModuleScript::CompileAndEditProject() {
  if (!HasSelectedProject()) return;
  if (!m_bOwnsEditor || !kseScriptEditor::GetInstance()) CreateEditor();
  if (kseScriptEditor* editor = kseScriptEditor::GetInstance()) editor->OpenProject(SelectedProjectPath());
  if (!IsEditorShown()) ShowEditor(true);
}

void genModuleScript::ClearPanelState() {
  m_selectedProject = -1;
  m_selectedScript = -1;
  ProjectsChanged = 0;
  ScriptsChanged = 0;
  m_projectTitles.clear();
  m_scriptTitles.clear();
  m_scriptPaths.clear();
}

// ---- the script editor window ---------------------------------------------------

void genModuleScript::CreateEditor() {
  // Uses an editor that exists already and creates one otherwise. In both cases this module then
  // counts as its owner, and DestroyEditor will close it.
  kscInit();
  if (!kseScriptEditor::GetInstance()) kseScriptEditor::Create(nullptr, nullptr);
  m_bOwnsEditor = true;
}

// Called from m_vKill and again from the destructor. The ownership flag is cleared on the first
// call, so the second does nothing.
void genModuleScript::DestroyEditor() {
  if (!m_bOwnsEditor) return;
  m_bOwnsEditor = false;
  kseScriptEditor::Destroy();
}

HWND genModuleScript::GetEditorWindow() const {
  kseScriptEditor* editor = kseScriptEditor::GetInstance();
  return editor ? editor->GetMainWindow() : nullptr;
}

bool genModuleScript::IsEditorShown() const { return m_bOwnsEditor && kseScriptEditor::IsShown(); }

void genModuleScript::ShowEditor(bool show) {
  // Hiding an editor that does not exist is no work, while showing one creates it first.
  if (!m_bOwnsEditor || !kseScriptEditor::GetInstance()) {
    if (!show) return;
    CreateEditor();
  }
  constexpr char kPlacementSection[] = "SCRIPT_EDITOR";
  if (show) {
    kseScriptEditor::Show(true);
    kseScriptEditor::ConfigurePanels(false, true, true, true, false, false, false);
    RECT r{};
    // The stored rectangle holds edges but SetWindowPos wants a size: left 100 and right 900 make
    // a width of 800. With no stored placement the window stays where it is.
    if (wdReadUsersPlacement(kPlacementSection, r, "genModuleScript"))
      SetWindowPos(GetEditorWindow(), nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER);
  } else {
    RECT r{};
    // The placement is stored each time the editor is hidden through this method, and the next
    // show picks it up. If there is no window GetWindowRect fails, and the stored placement stays
    // as it was.
    if (GetWindowRect(GetEditorWindow(), &r)) wdSaveUsersPlacement(kPlacementSection, r);
    kseScriptEditor::Show(false);
  }
}
