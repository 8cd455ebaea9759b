// The script module: binds the game to the script engine. It compiles the
// standard scripts, recompiles the level's scripts after a situation load
// and starts "InitGame", runs the script processes and the timed calls once
// per played frame, queues pause messages, and keeps the script-driven game
// state (objectives, forbidden prototypes, hooks, globals, timed calls) in
// its situation entry. It also lists the script projects of the Script page.
#pragma once

#include <list>
#include <string>
#include <unordered_set>
#include <vector>

#include "Core/krStringArray.h"
#include "Core/krStringBasic.h"
#include "FrameworkBase/wdModuleBase.h"
#include "FrameworkBase/wdServiceSlot.h"
#include "User32/plUser32Types.h"

class koWidget;
class lcTextManager;

// One call of a script function by name, timed in game milliseconds or
// counted in processed frames.
struct genTimedCall {
  i64 DueTime = 0;
  i32 FrameCountdown = 0;
  i64 Period = 0;
  i32 FramePeriod = 0;
  krString FunctionName;
  u8 RunsInBattle = 1;
};

class sgGraphEngine;
class genModuleScript : public wdModuleBase {
 public:
  static constexpr u32 kVersion = 7;
  static constexpr u32 kObjectiveCount = 5;
  static constexpr i32 kPlayState = 18;
  static constexpr i32 kCutsceneState = 14;
  static constexpr i32 kPanelDialog = 705;
  static constexpr const char* kScriptFolder = "..\\Data\\General\\Script\\";

  // What the game screens answer: whether the load screen lists saved games,
  // and whether a big battle is on. Unset, both answer false.
  typedef bool (*GameQuery)();
  static void SetLoadingSavedGameSource(GameQuery source);
  static void SetBigBattleSource(GameQuery source);
  // Whether one of the in-game modal boxes is shown; unset, none is.
  static void SetModalBoxSource(GameQuery source);
  // The scene graph the scene-graph natives work in (the sector graph
  // module's); set by its owner while it lives.
  typedef sgGraphEngine* (*SceneGraphQuery)();
  static void SetSceneGraphSource(SceneGraphQuery source);

  // The construction panel's answer to a forced construction: it puts the
  // player into the placement of the named prototype's building (a name
  // that is no prototype does nothing). Empty, the request is dropped.
  static wdServiceSlot<void(const char* prototype)>& ConstructionForcer();

  // The camera actions a script may wait for once.
  enum CameraHook : u32 { kZoomHook, kRotateHook, kMoveHook, kCameraHookCount };

  explicit genModuleScript(wdControllerBase* controller);
  ~genModuleScript() override;

  void m_vIgnite(const char* name) override;
  void m_vKill() override;
  void m_vReset() override;
  void m_vProcess() override;
  bool m_bSerializeSituation(krStreamIO* stream) override;
  bool m_bSerializeSituationAlt(krStreamIO*) override { return true; }
  void m_vResetTime() override { m_vReset(); }
  const char* GetName() const override { return "genModuleScript"; }

  // The global instance (the general controller's), null outside its life.
  static genModuleScript* GetInstance();

  void PostIgnite();
  void CompileStandardScripts();
  // The new process's id, 0 when refused, -1 when no such function exists.
  i32 StartLatentFunction(const krString& name);
  i32 CallFunctionWithString(const krString& name, krString* argument);
  // Runs the function, declared without arguments, to its end at once;
  // false when no such function is declared.
  bool CallFunctionNow(const krString& name);

  // Pause messages; past this many waiting, further ones are dropped.
  static constexpr u32 kMaxQueuedPauseMessages = 1000;
  void QueuePauseMessage(const krStringBasic<unsigned short>& text);
  // Shows the text at once, without the queue, and waits for its answer.
  void ShowPauseMessage(const krStringBasic<unsigned short>& text);
  // The box found at post-ignite; set directly where no overlay is loaded.
  void SetPauseBox(koWidget* box) { m_pPauseBox = box; }
  size_t GetPauseQueueSize() const { return m_pauseQueue.size(); }
  u32 GetSpeedToRestore() const { return m_speedToRestore; }
  // Set by ShowPauseMessage; the natives and the in-game screen read and
  // answer them.
  u8 IsWaitMessageShown() const { return m_waitMessageShown; }
  u8 IsWaitMessageAnswered() const { return m_waitMessageAnswered; }
  void SetWaitMessageState(u8 shown, u8 answered) {
    m_waitMessageShown = shown;
    m_waitMessageAnswered = answered;
  }
  // The pause box's close button: the game gets back the speed it had
  // before the box and a script waiting for the answer goes on.
  void OnPauseMessageClosed();

  // Texts replaced in the next message: each pair's key is looked up in the
  // localisation (the widget manager's when none is given) and that text is
  // replaced, wherever it stands, by the pair's replacement.
  void AddTextSubstitution(const krString& key, const krStringBasic<unsigned short>& replacement);
  void ClearTextSubstitutions();
  void ApplyTextSubstitutions(krStringBasic<unsigned short>& text, const lcTextManager* texts = nullptr) const;
  size_t GetTextSubstitutionCount() const { return m_substitutionKeys.size(); }
  // The localised text of a key (the widget manager's localisation when
  // none is given); empty for an unknown key.
  static krStringBasic<unsigned short> LocalisedText(const char* key, const lcTextManager* texts = nullptr);
  // A message's text: the key's localised text with the pending
  // replacements applied, cut to the message buffer's length.
  static constexpr u32 kMessageCapacity = 1024;
  krStringBasic<unsigned short> PrepareMessage(const krString& key, const lcTextManager* texts = nullptr) const;

  bool IsForbiddenPrototype(const krString& name) const;
  void AddForbiddenPrototype(const krString& name);
  void ClearForbiddenPrototypes() { m_forbiddenPrototypes.clear(); }
  void OnWidgetClicked(const krString& widgetName);
  void AddWidgetClickHook(const krString& function, const krString& widget);
  void SetCameraHook(CameraHook hook, const krString& function);
  // Called by the camera on the player's action: starts the waiting
  // function once.
  void OnCameraAction(CameraHook hook);
  // Whether the situation file's title is one of the tutorial situations.
  bool IsTutorialSituation(const krString& situationPath) const;
  const krStringArray& GetTutorialList() const { return m_tutorialList; }
  // The blinking pointer on a widget; StopBlink ends it.
  void SetBlinkTarget(koWidget* target);
  // The blinking of the current target starts again from now (it has none
  // until a target is set).
  void RestartBlink();
  void StopBlink();
  void SetBlinkOverlay(koWidget* overlay) { m_pBlinkOverlay = overlay; }
  koWidget* GetBlinkTarget() const { return m_pBlinkTarget; }
  // Objectives 1 to 5: their keys and flags, shown in the objectives box's
  // text lists and validate buttons. A number outside 1 to 5 is logged and
  // changes nothing.
  u32 GetObjectiveCount() const;
  // A key adds its text as a new line of the objective's list (an empty key
  // empties it); the button shows the objective as not achieved.
  void SetObjective(i32 n, const krString& key);
  void SetObjectiveInit(i32 n);
  void SetObjectiveSucceed(i32 n);
  void SetObjectiveFailed(i32 n);
  bool IsObjectiveSucceed(i32 n) const;
  bool IsObjectiveFailed(i32 n) const;
  void ClearObjectives();
  const krString& GetObjectiveKey(u32 index) const { return m_objectiveKeys[index]; }

  // The countdown of the objectives box; never below 0, not saved.
  void SetChrono(i32 value);
  void UpdateChrono();
  void StopChrono();
  i32 GetChrono() const { return m_chrono; }

  // The scripts' text buffer, filled line by line and written to a file; it
  // lives as long as the module and outlasts situation loads.
  krString& GetTextBuffer() { return m_textBuffer; }

  // Timed calls. Each adding rule appends one record at the end of the
  // list, timed from the game clock's now; a count of seconds or frames
  // below 1 is raised to 1 in the caller's variable.
  void AddTimedCall(const genTimedCall& call) { m_timedCalls.push_back(call); }
  // Fires once, seconds from now.
  void AddTimedCallOnce(const krString& function, i32& seconds, u8 runsInBattle);
  // Fires once when the game time reaches the time in seconds; a time below
  // 1 adds nothing.
  void AddTimedCallAtTime(const krString& function, i32 time);
  // Fires every period of seconds, first one period from now.
  void AddTimedCallEvery(const krString& function, i32& seconds, u8 runsInBattle);
  // Fires first after the delay, then every period (both in seconds).
  void AddTimedCallEveryAfterDelay(const krString& function, i32& period, i32& delay);
  // Fires on every frames-th pass.
  void AddTimedCallEveryFrames(const krString& function, i32& frames);
  void StopFunction(const krString& name);
  void StopAllTimedCalls();
  void ProcessTimedCalls();
  // The forced construction goes to the construction panel and is emptied,
  // taken or not (the pass after the timed calls).
  void ApplyForcedConstruction();
  const std::list<genTimedCall>& GetTimedCalls() const { return m_timedCalls; }

  // The console's script line.
  static void ConsoleScriptInstruction(krStringArray& words, void* userData);
  void RunConsoleCode(const krString& text);

  // Script projects and the script editor window.
  void ScanProjects();
  void SelectProject(i32 index);
  void LoadProjectScripts();
  void SetRunProject();
  void CompileAndEditProject();
  void NewProject();
  void AddScript();
  void RemoveScript();
  void EditScript();
  void SelectScript(i32 index) { m_selectedScript = index; }
  bool IsEditorShown() const;
  void ShowEditor(bool show);
  HWND GetEditorWindow() const;
  // The editor frame's names of the same operations.
  bool IsEditorVisible() const { return IsEditorShown(); }
  void SetEditorVisible(bool visible) { ShowEditor(visible); }

  const krStringArray& GetProjectTitles() const { return m_projectTitles; }
  const krStringArray& GetScriptTitles() const { return m_scriptTitles; }
  const krStringArray& GetScriptPaths() const { return m_scriptPaths; }
  i32 GetSelectedProject() const { return m_selectedProject; }
  HWND GetPanel() const { return m_hPanel; }

  // Read and set by the game, the panel and the tests.
  krStringArray RunList;
  u8 RunInitGame = 0;
  u8 CompilePending = 0;
  u8 JustLoaded = 0;
  krString ForcedConstruction;
  // Started when the player validates the free-player validation box.
  krString FreePlayerFunction;
  u8 ProjectsChanged = 0;
  u8 ScriptsChanged = 0;

 private:
  struct Entry;
  bool ReadEntry(krStreamIO* stream, Entry& entry, u32 version);
  bool WriteEntry(krStreamIO* stream);
  void ApplyEntry(Entry& entry);
  void AddLevelProject();
  void CaptureGlobals();
  void RestoreGlobals();
  void LoadBranch();
  void CompileRunList();
  void ProcessPauseMessages();
  void BlinkStep();
  void ShowPauseText(const krStringBasic<unsigned short>& text);
  static bool ValidObjective(i32 n, const char* what);
  void ShowObjectiveButton(i32 n, bool achieved) const;
  void ClearPanelState();
  void RegisterScriptPanel();
  static INT_PTR ScriptPanelProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
  void RefreshScriptPanel(HWND dialog);
  bool HasSelectedProject() const;
  krString SelectedProjectPath() const;
  void WriteSelectedProject();
  void CreateEditor();
  void DestroyEditor();

  std::list<krStringBasic<unsigned short>> m_pauseQueue;
  koWidget* m_pPauseBox = nullptr;
  bool m_bPauseQueueFullSaid = false;
  u32 m_speedToRestore = 0;
  u8 m_waitMessageShown = 0;
  u8 m_waitMessageAnswered = 0;
  krStringArray m_substitutionKeys;
  std::vector<krStringBasic<unsigned short>> m_substitutionTexts;

  krString m_objectiveKeys[kObjectiveCount];
  krString m_textBuffer;
  u8 m_objectiveSucceeded[kObjectiveCount] = {};
  u8 m_objectiveFailed[kObjectiveCount] = {};
  i32 m_chrono = 0;
  std::unordered_set<std::string> m_forbiddenPrototypes;
  krStringArray m_clickFunctions;
  krStringArray m_clickWidgets;
  krString m_cameraHooks[kCameraHookCount];

  krStringArray m_tutorialList;
  koWidget* m_pBlinkOverlay = nullptr;
  koWidget* m_pBlinkTarget = nullptr;
  i64 m_blinkLastToggle = 0;
  u8 m_blinkPhase = 1;

  krStringArray m_savedF32Names;
  std::vector<u32> m_savedF32Values;
  krStringArray m_savedS32Names;
  std::vector<u32> m_savedS32Values;

  std::list<genTimedCall> m_timedCalls;
  // Grows each time the whole list is freed, so a pass can tell its place
  // in the list is gone.
  u32 m_timedCallsGeneration = 0;

  krStringArray m_projectTitles;
  krStringArray m_scriptTitles;
  krStringArray m_scriptPaths;
  i32 m_selectedProject = -1;
  i32 m_selectedScript = -1;

  HWND m_hPanel = nullptr;
  bool m_bOwnsEditor = false;
};
