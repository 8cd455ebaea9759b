// The macro recorder: while a recording runs, what the editor does becomes
// statements of one script function, separated by waits that reproduce the
// pauses between them. At the end the function is written to "Macro.scp"
// and compiled, so it can be called like any script function. Statements
// come from the module's samplers (the camera's path among them) and from
// the console's lines.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "Core/krStringArray.h"
#include "Core/krStringBasic.h"
#include "FrameworkBase/wdModuleBase.h"

class genModuleMacro;

// A recorder of the macro module: called every period while a recording
// runs, or on demand with a list of parameter words.
struct genMacroSampler {
  typedef void (*Callback)(genModuleMacro& module, const krStringArray* parameters);
  krString m_name;
  genModuleMacro* m_pOwner = nullptr;
  Callback m_callback = nullptr;
  i64 m_period = 0;  // milliseconds
  u8 m_bActivated = 0;
};

class genModuleMacro : public wdModuleBase {
 public:
  static constexpr const char* kMacroFile = "../Data/General/Script/Console/Macro.scp";
  static constexpr f32 kDefaultSpeedFactor = 0.2f;
  static constexpr i64 kDefaultMaximum = 100000;
  static constexpr i64 kSamplerPeriod = 4000;

  // Compiles a script file, true when it compiled; given by the script
  // module. Without one the macro is written but not compiled.
  typedef bool (*Compiler)(const char* path);
  static void SetCompiler(Compiler compiler);
  // Hides the script editor window; given by the script module.
  typedef void (*EditorHider)();
  static void SetEditorHider(EditorHider hider);
  // Whether a script process still runs; given by the script module.
  typedef bool (*ProcessQuery)(i32 process);
  static void SetProcessQuery(ProcessQuery query);
  // The application time in milliseconds; none: the game clock's.
  typedef i64 (*TimeSource)();
  static void SetTimeSource(TimeSource source);

  explicit genModuleMacro(wdControllerBase* controller);
  ~genModuleMacro() override;

  void m_vIgnite(const char* name) override;
  void m_vKill() override;
  void m_vReset() override;
  void m_vProcess() override;
  // The module keeps nothing in a situation.
  bool m_bSerializeSituation(krStreamIO*) override { return false; }
  void m_vResetTime() override;
  void m_vSetPaused(u8 paused) override;
  const char* GetName() const override { return "genModuleMacro"; }

  // Compiles the macro recorded earlier, when there is one.
  void PostIgnite();
  void AddCategory(const char* name);
  void AddSampler(const char* name, genMacroSampler::Callback callback, genModuleMacro* owner, i64 period,
                  u8 activated);
  bool IsCategoryActive(const char* name) const;
  void SetCategoryActive(const char* name, u8 active);
  void StampLineTime();
  i32 GetRecordingDelay() const;
  void AppendSleepLine();
  void FinishRecording();
  void WriteMacro(const krString& name, const krString& body);

  // Starts a recording of the named function, at most maximum milliseconds.
  void StartRecording(const char* name, i64 maximum);
  // A sampler called on demand with its parameter words; false when there
  // is no such sampler.
  bool CallSampler(const char* name, const krStringArray& parameters);
  void SetSamplerActivated(const char* name, u8 activated);
  // One line typed in the console while recording.
  void RecordConsoleLine(const char* line);
  // Appends one statement (its leading blanks and ending included).
  void AppendStatement(const std::string& text);
  void SetMacroProcess(i32 process) { m_macroProcess = process; }
  void SetSpeedFactor(f32 factor) { m_speedFactor = factor; }

  bool IsRecording() const { return m_bRecording != 0; }
  bool IsSuspended() const { return m_bSuspended != 0; }
  i64 GetElapsed() const { return m_elapsed; }
  i64 GetMaximum() const { return m_maximum; }
  f32 GetSpeedFactor() const { return m_speedFactor; }
  const krString& GetBody() const { return m_body; }
  const krString& GetMacroName() const { return m_name; }
  i32 GetMacroProcess() const { return m_macroProcess; }
  bool NeedsRefresh() const { return m_bRefresh != 0; }
  const std::vector<krString>& GetSamplerNames() const { return m_samplerOrder; }
  const std::vector<krString>& GetCategoryNames() const { return m_categoryOrder; }

  static i64 Now();

 private:
  void ResetRecording();

  f32 m_speedFactor = kDefaultSpeedFactor;
  std::unordered_map<std::string, u8> m_categories;
  std::vector<krString> m_categoryOrder;
  std::unordered_map<std::string, genMacroSampler> m_samplers;
  std::vector<krString> m_samplerOrder;
  std::vector<i64> m_samplerLastCall;
  i64 m_elapsed = 0;
  i64 m_maximum = kDefaultMaximum;
  i64 m_start = 0;
  u8 m_bSuspended = 0;
  u8 m_bRecording = 0;
  krString m_body;
  krString m_name;
  i64 m_lastLineTime = 0;
  i32 m_macroProcess = -1;
  u8 m_bRefresh = 0;
};
