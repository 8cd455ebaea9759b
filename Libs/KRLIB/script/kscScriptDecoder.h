// One script process's execution state: its evaluation stack, its call
// frames, the values constructed on its stack and its place in the code.
// Run executes word code until the code yields or the process ends, so a
// process can stop in the middle of a function and go on at the next pass.
#pragma once

#include <array>
#include <span>
#include <vector>

#include "Core/krStringBasic.h"
#include "script/kscBuiltinOps.h"
#include "script/kscTypeCtrl.h"

class kscProcessCtrl;
class kscGlobalVariableCtrl;
class kscFunctionCtrl;
class kscByteCode;
class kscBreakPointsCtrl;
class kscTranslation;

struct kscCallFrame {
  i32 m_base = 0;          // stack index right after the call's operand words
  i32 m_returnIndex = -1;  // -1: the bottom frame of a run
  i32 m_wordCount = 0;     // how many operand words the call pushed
  i32 m_liveCount = 0;     // live objects at entry
  // Set by a call from translated code: the caller's translation and the
  // instruction to go on with, valid while the translations are those of
  // m_resumeGeneration.
  const kscTranslation* m_pResume = nullptr;
  i32 m_resumeOp = 0;
  u32 m_resumeGeneration = 0;
};

class kscScriptDecoder {
 public:
  // The stack counts words as the word code does; each word is a
  // kscStackWord (pointer-sized, see kscTypeCtrl.h).
  static constexpr i32 kStackWords = 2048;

  explicit kscScriptDecoder(i32 processId = 0) : m_processId(processId) {}
  ~kscScriptDecoder();
  kscScriptDecoder(const kscScriptDecoder&) = delete;
  kscScriptDecoder& operator=(const kscScriptDecoder&) = delete;

  void Init(kscProcessCtrl* scheduler);
  void Start(i32 function, kscStackWord w1, kscStackWord w2, kscStackWord w3, kscStackWord w4, kscStackWord w5,
             kscStackWord w6);
  // True when the code yielded; false when the run ended (end of its
  // function, stop word, unrecognised word, error, or the debugger).
  bool Run();
  bool RunSync(i32 function, void* result, void* a1, void* a2, void* a3, void* a4, void* a5, void* a6);
  void CollectLocals(std::vector<void*>& addresses, std::vector<i32>& types, std::vector<krString>& names) const;

  i32 GetProcessId() const { return m_processId; }
  std::span<const i32> GetCallList() const { return {m_callList.data(), static_cast<size_t>(m_callCount)}; }
  i32 GetStackIndex() const { return m_stackIndex; }
  i32 GetCodeIndex() const { return m_codeIndex; }
  i32 GetLiveCount() const { return static_cast<i32>(m_liveAddresses.size()); }

  // Words left to run before the run is stopped with a report; negative:
  // no limit. For hosts that run untrusted code under a budget.
  i64 m_stepBudget = -1;
  // Set by the scheduler when the process was stopped during its own turn.
  u8 m_stopRequested = 0;

 private:
  void DestroyLiveObjects(i32 keep);
  bool Return();
  bool CallScript(const i32* code, i32 codeSize);
  bool CallNative(const i32* code, i32 codeSize);
  // Runs a built-in operator's call in line; false, with nothing changed
  // that the general call would not change the same way, when the call
  // must go through the general path.
  bool RunBuiltin(kscBuiltinOp op, const i32* code, i32 codeSize);
  // The same from the code store's decoded call at the current word.
  [[gnu::always_inline]] inline bool RunCallSite();
  // Pushes a call's operand words up to the end word; false on a bad list.
  bool PushOperands(const i32* code, i32 codeSize, i32& count);
  bool SkipOperands(const i32* code, i32 codeSize);
  kscStackWord OperandAddress(i32 slot) const;
  kscStackWord GlobalAddress(i32 index) const;
  bool Fail(const char* what);
  // Makes room for one more frame and call; false at the depth limit.
  [[gnu::cold, gnu::noinline]] bool GrowCalls();
  i32 InnermostFunction() const { return m_callCount ? m_callList[static_cast<size_t>(m_callCount - 1)] : -1; }

  // The translated path. RunTranslated runs instructions of `t` from `at`
  // until the code yields, the run ends, or a word needs the word-by-word
  // path; the decoder's state is then as the word-by-word path leaves it.
  enum FastResult { kFastEnded, kFastYielded, kFastLeft };
  template <bool kBudget>
  FastResult RunTranslated(const kscTranslation* t, i32 at);
  // The translation and instruction the run can go on with, or null.
  const kscTranslation* TranslationHere(i32& at);
  // True when the current frame is laid out as the translation's body
  // expects: its locals made, every argument it reads through present.
  bool FrameFits(const kscTranslation& t, i32 base, i32 stackIndex) const;
  bool ArgumentsFit(const kscTranslation& t, i32 base) const;

  i32 m_processId;
  // The call list and the frames live in arrays that grow only when a call
  // goes deeper than ever before in this decoder; the counts say how many
  // entries are in use. The call list never holds more entries than the
  // frames.
  std::vector<i32> m_callList;
  i32 m_callCount = 0;
  kscProcessCtrl* m_pScheduler = nullptr;
  const kscTypeCtrl* m_pTypes = nullptr;
  kscGlobalVariableCtrl* m_pGlobals = nullptr;
  kscFunctionCtrl* m_pFunctions = nullptr;
  kscByteCode* m_pCode = nullptr;
  kscBreakPointsCtrl* m_pDebugger = nullptr;
  i32 m_codeIndex = 0;
  i32 m_stackIndex = 0;
  std::vector<void*> m_liveAddresses;
  std::vector<i32> m_liveTypes;
  std::vector<kscCallFrame> m_frames;
  i32 m_frameCount = 0;
  i32 m_frameCapacity = 0;  // entries of m_frames and m_callList
  i32 m_currentFrame = 0;
  // Set when the run popped a stack word: the words below a frame's top
  // may then have changed, so the run goes on word by word.
  u8 m_popped = 0;
  std::array<kscStackWord, kStackWords> m_stack{};
};
