/*
 * Runs one script process on a stack whose words hold the addresses of values, with frames that
 * mark where each call's words begin. Init connects it to the tables, Start lays out the first
 * frame, and Run then goes on from m_codeIndex until the script yields (true) or ends (false). Run
 * has two paths over the same state: a loop that decodes one word at a time, and RunTranslated,
 * which follows instructions prepared for a whole function. Either can take over from the other
 * between instructions, so the translated path must write back m_codeIndex and m_stackIndex before
 * it leaves and must keep frames, live values and step budget as the word loop would.
 */
#include "script/kscScriptDecoder.h"

#include <algorithm>

#include "Core/krLogChannelManager.h"
#include "Core/krMem.h"
#include "script/kscBreakPointsCtrl.h"
#include "script/kscByteCode.h"
#include "script/kscFunctionCtrl.h"
#include "script/kscGlobalVariableCtrl.h"
#include "script/kscProcessCtrl.h"
#include "script/kscTranslation.h"

// A process can be dropped while it waits at a yield, with values still alive on its stack. Their
// Destroy hooks come from the type table, which must therefore outlive the decoder.
kscScriptDecoder::~kscScriptDecoder() { DestroyLiveObjects(0); }

void kscScriptDecoder::Init(kscProcessCtrl* scheduler) {
  m_pScheduler = scheduler;
  m_pTypes = scheduler->GetTypeCtrl();
  m_pGlobals = scheduler->GetGlobals();
  m_pFunctions = scheduler->GetFunctions();
  m_pCode = scheduler->GetByteCode();
  m_pDebugger = m_pCode ? m_pCode->GetDebugger() : nullptr;
  m_currentFrame = 0;
  m_liveAddresses.reserve(256);
  m_liveTypes.reserve(256);
  if (m_frames.empty()) GrowCalls();
}

// Destroys the newest values first until keep of them remain. Return passes the count saved when
// the call began, so only the callee's values go; 0 clears the whole run. A value whose type is no
// longer valid is forgotten without a hook.
void kscScriptDecoder::DestroyLiveObjects(i32 keep) {
  while (static_cast<i32>(m_liveAddresses.size()) > keep) {
    const i32 type = m_liveTypes.back();
    if (m_pTypes && m_pTypes->IsValid(type)) {
      if (kscDestroyHook destroy = m_pTypes->GetType(type).m_pDestroy) destroy(m_liveAddresses.back());
    }
    m_liveAddresses.pop_back();
    m_liveTypes.pop_back();
  }
}

// Prepares a run without executing a word of it. The same decoder can be started again, as the
// synchronous one is for each call.
void kscScriptDecoder::Start(i32 function, kscStackWord w1, kscStackWord w2, kscStackWord w3, kscStackWord w4,
                             kscStackWord w5, kscStackWord w6) {
  // Values a run left behind when it ended early are destroyed here.
  DestroyLiveObjects(0);
  if (m_frames.empty()) GrowCalls();
  // The base lies just above the six argument words, and a return index of -1 marks the outermost
  // frame, whose return ends the run.
  m_frames[0] = {6, -1, 0, 0};
  m_frameCount = 1;
  m_popped = 0;
  m_currentFrame = 0;
  // The arguments go in backwards so that the first is nearest the base: w1 lands in stack word 5,
  // which is slot -1 of base 6, and w6 in word 0, slot -6.
  const kscStackWord words[6] = {w6, w5, w4, w3, w2, w1};
  for (i32 i = 0; i < 6; ++i) m_stack[static_cast<size_t>(i)] = words[i];
  m_stackIndex = 6;
  m_callList[0] = function;
  m_callCount = 1;
  // An unknown function gets -1 here, which Run reports as a code index outside the code.
  m_codeIndex = m_pFunctions && m_pFunctions->IsValid(function) ? m_pFunctions->GetCodeIndex(function) : -1;
}

// Frames and call list grow together, because CallScript checks only the frame capacity before it
// writes to both. The sizes go 32, 64, 128 and so on up to kStackWords, where growth is refused
// and the nesting counts as too deep.
bool kscScriptDecoder::GrowCalls() {
  const size_t size = m_frames.size();
  if (size >= static_cast<size_t>(kStackWords)) return false;
  const size_t grown = size ? std::min(size * 2, static_cast<size_t>(kStackWords)) : 32;
  m_frames.resize(grown);
  m_callList.resize(grown);
  m_frameCapacity = static_cast<i32>(grown);
  return true;
}

bool kscScriptDecoder::RunSync(i32 function, void* result, void* a1, void* a2, void* a3, void* a4, void* a5, void* a6) {
  auto w = [](void* p) { return reinterpret_cast<kscStackWord>(p); };
  Start(function, w(a1), w(a2), w(a3), w(a4), w(a5), w(a6));
  // The result's address goes on top of the arguments and the base moves above it, so here the
  // result is slot -1 and a1 becomes slot -2.
  m_stack[6] = w(result);
  m_stackIndex = 7;
  m_frames[0].m_base = 7;
  // A yield has no later pass to wait for in a synchronous call, so the function is resumed at
  // once.
  while (Run()) {
  }
  return false;
}

// Returns false so that a caller can log and end the run in one statement. Callers store their
// position first, since the report prints both indexes.
bool kscScriptDecoder::Fail(const char* what) {
  const i32 function = InnermostFunction();
  KR_LOG(krLOG_WARNING, "Script process %d stopped: %s (function %d, PileIdx = %d, CodeIdx = %d)", m_processId, what,
         function, m_stackIndex, m_codeIndex);
  return false;
}

// Slots count from the current frame's base: negative ones are the call's operands, 0 and up its
// locals. A slot outside the used stack gives 0, which callers treat as a value without storage.
kscStackWord kscScriptDecoder::OperandAddress(i32 slot) const {
  const i64 at = static_cast<i64>(m_frames[static_cast<size_t>(m_currentFrame)].m_base) + slot;
  if (at < 0 || at >= m_stackIndex) return 0;
  return m_stack[static_cast<size_t>(at)];
}

kscStackWord kscScriptDecoder::GlobalAddress(i32 index) const {
  if (!m_pGlobals || index < 0 || index >= m_pGlobals->GetCount()) return 0;
  return reinterpret_cast<kscStackWord>(m_pGlobals->GetGlobalAddress(index));
}

// Pushes the addresses named by an operand list and moves past its end marker. A missing address
// is pushed as 0 and is not an error here. Working copies of the two indexes are used, and they
// are stored on each way out.
bool kscScriptDecoder::PushOperands(const i32* code, i32 codeSize, i32& count) {
  count = 0;
  const i64 base = m_frames[static_cast<size_t>(m_currentFrame)].m_base;
  const i32 globalCount = m_pGlobals ? m_pGlobals->GetCount() : 0;
  i32 ci = m_codeIndex;
  i32 si = m_stackIndex;
  kscStackWord* stack = m_stack.data();
  while (ci < codeSize) {
    const i32 w = code[ci++];
    if (w == OP_END_ARGS) {
      count = si - m_stackIndex;
      m_codeIndex = ci;
      m_stackIndex = si;
      return true;
    }
    kscStackWord address = 0;
    if (w == OP_GLOBAL) {
      if (ci >= codeSize) break;
      const i32 g = code[ci++];
      if (g >= 0 && g < globalCount) address = reinterpret_cast<kscStackWord>(m_pGlobals->GetGlobalAddress(g));
    } else {
      const i64 at = base + w;
      // The bound is si, which grows with the list, so an operand may name a word that this same
      // list has already pushed.
      if (at >= 0 && at < si) address = stack[at];
    }
    if (si >= kStackWords) {
      m_codeIndex = ci;
      m_stackIndex = si;
      return Fail("script stack full");
    }
    stack[si++] = address;
  }
  m_codeIndex = ci;
  m_stackIndex = si;
  return Fail("operand list without its end");
}

bool kscScriptDecoder::SkipOperands(const i32* code, i32 codeSize) {
  while (m_codeIndex < codeSize) {
    const i32 w = code[m_codeIndex++];
    if (w == OP_END_ARGS) return true;
    // The index after OP_GLOBAL is skipped with it, since its value could otherwise be taken for a
    // marker.
    if (w == OP_GLOBAL) ++m_codeIndex;
  }
  return Fail("operand list without its end");
}

// Runs a builtin from operands decoded earlier. Each false return comes before the two indexes
// change, so CallNative can then decode the same call from the start.
inline bool kscScriptDecoder::RunCallSite() {
  const kscCallSite* site = m_pCode->FindCallSite(m_codeIndex - 1, *m_pFunctions);
  if (!site) return false;
  const kscBuiltinOp op = site->m_op;
  // The function may have been bound again since the site was decoded.
  if (!m_pFunctions->IsValid(site->m_function) || m_pFunctions->GetFunction(site->m_function).m_builtin != op)
    return false;
  const i32 n = site->m_count;
  const i32 first = m_stackIndex;
  if (first + n > kStackWords) return false;
  const i64 base = m_frames[static_cast<size_t>(m_currentFrame)].m_base;
  // The addresses are written above the used stack without moving m_stackIndex; they matter only
  // until Apply returns.
  kscStackWord* slots = m_stack.data() + first;
  for (i32 k = 0; k < n; ++k) {
    const i64 at = base + site->m_slots[k];
    // An operand that names a word pushed by this same list falls outside this bound and is left
    // to the general call.
    if (at < 0 || at >= first) return false;
    const kscStackWord address = m_stack[static_cast<size_t>(at)];
    if (!address) return false;
    slots[k] = address;
  }
  m_codeIndex = site->m_next;
  kscBuiltin::Apply(op, slots + n);
  return true;
}

// Decodes exactly as many operands as the builtin takes, followed by the end marker. A list that
// is shorter, longer or has a null address returns false with m_codeIndex untouched.
bool kscScriptDecoder::RunBuiltin(kscBuiltinOp op, const i32* code, i32 codeSize) {
  // The operand words go where the general call puts them, with the same
  // values; any case it would treat otherwise is left to it.
  const i32 n = kscBuiltin::OperandCount(op);
  const i32 first = m_stackIndex;
  if (first + n > kStackWords) return false;
  const i64 base = m_frames[static_cast<size_t>(m_currentFrame)].m_base;
  kscStackWord* slots = m_stack.data() + first;
  i32 ci = m_codeIndex;
  for (i32 k = 0; k < n; ++k) {
    if (ci >= codeSize) return false;
    const i32 w = code[ci++];
    kscStackWord address = 0;
    if (w == OP_GLOBAL) {
      if (ci >= codeSize) return false;
      address = GlobalAddress(code[ci++]);
    } else if (w != OP_END_ARGS) {
      const i64 at = base + w;
      if (at >= 0 && at < first) address = m_stack[static_cast<size_t>(at)];
    }
    if (!address) return false;
    slots[k] = address;
  }
  if (ci >= codeSize || code[ci] != OP_END_ARGS) return false;
  m_codeIndex = ci + 1;
  // Apply gets the address one past the last operand, the same convention by which adapters are
  // called.
  kscBuiltin::Apply(op, slots + n);
  return true;
}

// Expects m_codeIndex just after the call word, on the function number. False ends the run; a call
// that is merely skipped returns true, with m_codeIndex past its operand list.
bool kscScriptDecoder::CallNative(const i32* code, i32 codeSize) {
  if (m_codeIndex >= codeSize) return Fail("call without its function");
  const i32 function = code[m_codeIndex++];
  if (m_pFunctions->IsValid(function)) {
    const kscBuiltinOp builtin = m_pFunctions->GetFunction(function).m_builtin;
    if (builtin != kscBuiltinOp::None && RunBuiltin(builtin, code, codeSize)) return true;
  }
  // A number that is not valid in the function table is still tried as a native's own number.
  const kscNativeAdapter adapter = m_pFunctions->IsValid(function) ? m_pFunctions->GetFunction(function).m_pAdapter
                                                                   : m_pFunctions->GetNative(function);
  if (!adapter) {
    // The call is skipped with its operand list, so no operand is run as a word.
    KR_LOG(krLOG_WARNING, "Script call of function %d skipped: it has no native adapter", function);
    return SkipOperands(code, codeSize);
  }
  // The operand list, pushed as PushOperands does, noting a null address.
  const i32 first = m_stackIndex;
  const i64 base = m_frames[static_cast<size_t>(m_currentFrame)].m_base;
  kscStackWord* stack = m_stack.data();
  i32 ci = m_codeIndex;
  i32 si = first;
  bool complete = true;
  for (;;) {
    if (ci >= codeSize) {
      m_codeIndex = ci;
      return Fail("operand list without its end");
    }
    const i32 w = code[ci++];
    if (w == OP_END_ARGS) break;
    kscStackWord address = 0;
    if (w == OP_GLOBAL) {
      if (ci < codeSize) address = GlobalAddress(code[ci++]);
    } else {
      const i64 at = base + w;
      if (at >= 0 && at < si) address = stack[at];
    }
    if (si >= kStackWords) {
      m_codeIndex = ci;
      m_stackIndex = si;
      return Fail("script stack full");
    }
    complete &= address != 0;
    stack[si++] = address;
  }
  m_codeIndex = ci;
  if (complete) {
    // The operands count as used stack while the adapter runs; the index goes back to first once
    // the call is over, whether it was made or skipped.
    m_stackIndex = si;
    adapter(stack + si);
  } else {
    krString name;
    m_pFunctions->GetDecoratedName(function, name);
    KR_LOG(krLOG_WARNING, "Script call of %s skipped: a value has no storage", name.GetText());
  }
  m_stackIndex = first;
  return true;
}

// Enters a script function by adding a frame; its words are then run by the caller's loop and not
// from here.
bool kscScriptDecoder::CallScript(const i32* code, i32 codeSize) {
  if (m_codeIndex >= codeSize) return Fail("call without its function");
  const i32 function = code[m_codeIndex++];
  if (!m_pFunctions->IsValid(function)) return Fail("call of an unknown function");
  // Room for the frame is made before the operands are pushed, so that nothing below can fail once
  // they are on the stack.
  if (m_frameCount >= m_frameCapacity && !GrowCalls()) return Fail("calls nested too deep");
  i32 count = 0;
  if (!PushOperands(code, codeSize, count)) return false;
  // The base lies above the operands and the return index after their list. With the stack index
  // at 20 and three operands, the frame holds base 23 and count 3. No translation is stored in it,
  // so a translated return has to look the caller up.
  m_frames[static_cast<size_t>(m_frameCount)] = {m_stackIndex, m_codeIndex, count,
                                                 static_cast<i32>(m_liveAddresses.size())};
  m_currentFrame = m_frameCount++;
  m_callList[static_cast<size_t>(m_callCount++)] = function;
  m_codeIndex = m_pFunctions->GetCodeIndex(function);
  return true;
}

// Leaves the current frame and returns false when it was the outermost one, which ends the run.
bool kscScriptDecoder::Return() {
  if (m_callCount) --m_callCount;
  const kscCallFrame frame = m_frames[static_cast<size_t>(m_currentFrame)];
  // The callee's values must be destroyed while their storage is still part of the used stack.
  DestroyLiveObjects(frame.m_liveCount);
  if (frame.m_returnIndex == -1) return false;
  // Drops the callee's locals and its operands together: base 23 with 3 operand words puts the
  // index back to 20, where it stood before the call.
  m_stackIndex = frame.m_base - frame.m_wordCount;
  m_codeIndex = frame.m_returnIndex;
  m_currentFrame = --m_frameCount - 1;
  return true;
}

bool kscScriptDecoder::Run() {
  // A decoder that has not been started has no frame, and its run ends at once.
  if (!m_pCode || !m_pFunctions || !m_frameCount) return false;
  // The code store may grow during a native call (a native that compiles):
  // the code is read again after each one.
  const i32* code = m_pCode->GetCode(0);
  i32 codeSize = m_pCode->Size();
  // Set when the translated path left at the current word: that word is
  // run here before the translated path is tried again.
  bool wordByWord = false;
  for (;;) {
    // Under the debugger every word goes through its checks here.
    const bool debugging = m_pDebugger && m_pDebugger->m_breakHook;
    // A budget of 0 skips the translated path, so that the check below reports it.
    if (!wordByWord && !debugging && m_stepBudget != 0) {
      i32 at = 0;
      if (const kscTranslation* t = TranslationHere(at)) {
        const FastResult r = m_stepBudget < 0 ? RunTranslated<false>(t, at) : RunTranslated<true>(t, at);
        if (r != kFastLeft) return r == kFastYielded;
        // Natives may have run on the translated path, so the code pointer and size may be out of
        // date.
        code = m_pCode->GetCode(0);
        codeSize = m_pCode->Size();
        // One word is then run by the loop, which guarantees progress: without it the translated
        // path could leave at the same word again and again.
        wordByWord = true;
        continue;
      }
    }
    wordByWord = false;
    if (debugging) {
      m_pDebugger->SetCurrentFrame(m_callCount ? InnermostFunction() : 0);
      // Words beyond the location table are run without a check. A false answer from the debugger
      // ends the run.
      if (m_codeIndex >= 0 && static_cast<u32>(m_codeIndex) < m_pDebugger->GetLocationCount() &&
          !m_pDebugger->CheckLocation(m_pDebugger->GetLocation(static_cast<u32>(m_codeIndex))))
        return false;
    }
    // A budget of 2 lets two words run and stops at the third. A negative budget is not counted at
    // all.
    if (m_stepBudget >= 0 && m_stepBudget-- == 0) return Fail("step budget spent");
    if (m_codeIndex < 0 || m_codeIndex >= codeSize) return Fail("code index outside the code");
    const i32 word = code[m_codeIndex++];
    switch (word) {
      case OP_STOP:
        return false;
      case OP_NAME_END:
        break;
      case OP_RETURN: {
        // Read before Return, which takes the function off the call list.
        const i32 returning = InnermostFunction();
        if (!Return()) return false;
        if (m_callCount && m_pDebugger) m_pDebugger->OnFrameReturn(returning, InnermostFunction());
        break;
      }
      case OP_CONSTRUCT_LOCAL:
      case OP_CONSTRUCT_TEMP: {
        if (m_codeIndex >= codeSize) return Fail("construction without its type");
        const i32 type = code[m_codeIndex++];
        if (!m_pTypes || !m_pTypes->IsValid(type)) return Fail("construction of an unknown type");
        const kscType& t = m_pTypes->GetType(type);
        // A type with m_size 12 takes 3 words of storage and one more for its address. From stack
        // index 10 the storage begins at word 10, the address goes to word 13 and the index
        // becomes 14. Operands name the address word, not the storage.
        const i32 size = static_cast<i32>(t.m_size / 4);
        if (m_stackIndex + size + 1 > kStackWords) return Fail("script stack full");
        void* storage = &m_stack[static_cast<size_t>(m_stackIndex)];
        if (t.m_pConstruct) t.m_pConstruct(storage);
        m_stack[static_cast<size_t>(m_stackIndex + size)] = reinterpret_cast<kscStackWord>(storage);
        // Only a value with a Destroy hook needs to be remembered.
        if (t.m_pDestroy) {
          m_liveAddresses.push_back(storage);
          m_liveTypes.push_back(type);
        }
        m_stackIndex += size + 1;
        break;
      }
      case OP_PUSH_INLINE:
        if (m_codeIndex >= codeSize) return Fail("constant outside the code");
        if (m_stackIndex >= kStackWords) return Fail("script stack full");
        // The constant lies in the code itself; its address is pushed, and the index then steps
        // over it so that it is not run as a word.
        m_stack[static_cast<size_t>(m_stackIndex++)] =
            reinterpret_cast<kscStackWord>(m_pCode->ConstantAddress(m_codeIndex));
        ++m_codeIndex;
        break;
      case OP_FREE_SLOT: {
        if (m_codeIndex >= codeSize) return Fail("slot outside the code");
        const kscStackWord address = OperandAddress(code[m_codeIndex++]);
        if (address)
          krMemFree(reinterpret_cast<void*>(address), krMEM_OBJECT, "Libs/KRLIB/script/kscScriptDecoder", 398);
        break;
      }
      case OP_POP:
        if (m_stackIndex > 0) --m_stackIndex;
        // From here the frame may be shallower than its translation expects, so TranslationHere
        // refuses the translated path until the next Start.
        m_popped = 1;
        break;
      case OP_CALL_SCRIPT:
        if (!CallScript(code, codeSize)) return false;
        break;
      case OP_CALL_NATIVE:
        // A builtin run from its call site cannot change the code, so the pointers are read again
        // only after CallNative.
        if (RunCallSite()) break;
        if (!CallNative(code, codeSize)) return false;
        code = m_pCode->GetCode(0);
        codeSize = m_pCode->Size();
        break;
      case OP_JUMP:
        if (m_codeIndex >= codeSize) return Fail("jump outside the code");
        // The operand of this jump is the target's index in the code; the relative jumps give a
        // distance instead.
        m_codeIndex = code[m_codeIndex];
        break;
      case OP_JUMP_IF_FALSE:
      case OP_JUMP_REL_IF_FALSE: {
        if (m_codeIndex >= codeSize) return Fail("condition outside the code");
        i32 operand = code[m_codeIndex++];
        kscStackWord address;
        if (operand == OP_GLOBAL) {
          if (m_codeIndex >= codeSize) return Fail("condition outside the code");
          address = GlobalAddress(code[m_codeIndex++]);
        } else {
          address = OperandAddress(operand);
        }
        if (m_codeIndex >= codeSize) return Fail("jump outside the code");
        // Only the first byte of the condition is tested. When it is true the jump operand still
        // has to be stepped over.
        if (address && *reinterpret_cast<const u8*>(address) != 0) {
          ++m_codeIndex;
        } else if (word == OP_JUMP_IF_FALSE) {
          if (!address) KR_LOG(krLOG_WARNING, "Script condition without storage taken as false");
          m_codeIndex = code[m_codeIndex];
        } else {
          if (!address) KR_LOG(krLOG_WARNING, "Script condition without storage taken as false");
          // The distance counts from the word after the operand: with the jump word's own operand
          // at 11 and a distance of 3, the target is 11 + 3 + 1 = 15.
          m_codeIndex = m_codeIndex + code[m_codeIndex] + 1;
        }
        break;
      }
      case OP_JUMP_REL:
        if (m_codeIndex >= codeSize) return Fail("jump outside the code");
        m_codeIndex = m_codeIndex + code[m_codeIndex] + 1;
        break;
      // The index is already past the yield word, so the next Run goes on after it.
      case OP_YIELD:
      case OP_YIELD2:
        return true;
      default:
        krLogReport(krLOG_WARNING, "Libs/KRLIB/script/kscScriptDecoder", 163,
                    "ByteCode inconnu = %d, PileIdx = %d, CodeIdx = %d", word, m_stackIndex, m_codeIndex);
        return false;
    }
  }
}

// Fills three lists of equal length from the debugger's description of the innermost function.
// Without a debugger, an active call or such a description they stay empty.
void kscScriptDecoder::CollectLocals(std::vector<void*>& addresses, std::vector<i32>& types,
                                     std::vector<krString>& names) const {
  addresses.clear();
  types.clear();
  names.clear();
  if (!m_callCount || !m_frameCount || !m_pDebugger) return;
  const std::vector<kscLocalVariableInfo>* locals = m_pDebugger->FindLocalVariables(InnermostFunction());
  if (!locals) return;
  for (const kscLocalVariableInfo& info : *locals) {
    // The address is null while the local's slot lies beyond the used stack, for instance before
    // it has been constructed.
    addresses.push_back(reinterpret_cast<void*>(OperandAddress(info.m_slot)));
    types.push_back(info.m_type);
    names.push_back(info.m_name);
  }
}

// Tells whether the translated path may enter in the middle of a function. The prologue must be
// complete and nothing may lie above it: with base 23 and m_depth 9 the stack index must be
// exactly 32.
bool kscScriptDecoder::FrameFits(const kscTranslation& t, i32 base, i32 stackIndex) const {
  // Operators run in line need no room above the frame, but the call the
  // word-by-word path makes of them does: a frame too near the top of the
  // stack is left to that path, which stops the run where it always did.
  return stackIndex == base + t.m_depth && stackIndex + 3 <= kStackWords && ArgumentsFit(t, base);
}

// The translated instructions read through argument slots without testing for null, so each listed
// slot must hold an address before they run.
bool kscScriptDecoder::ArgumentsFit(const kscTranslation& t, i32 base) const {
  if (base + t.m_minSlot < 0) return false;
  for (const i32 slot : t.m_argSlots) {
    if (!m_stack[static_cast<size_t>(base + slot)]) return false;
  }
  return true;
}

// Finds the instruction that matches m_codeIndex and puts its position in at. Null means the word
// has to be run by the loop, because there is no translation, no instruction begins at this word,
// or the frame has another shape.
const kscTranslation* kscScriptDecoder::TranslationHere(i32& at) {
  if (!m_pTypes || m_popped || !m_callCount || !m_frameCount) return nullptr;
  const kscTranslation* t = m_pCode->FindTranslation(InnermostFunction(), *m_pFunctions, *m_pTypes);
  if (!t) return nullptr;
  const i32 base = m_frames[static_cast<size_t>(m_currentFrame)].m_base;
  // The function's first word, its frame still empty.
  if (m_codeIndex == t->m_ops.front().m_code && m_stackIndex == base) {
    at = 0;
    return t;
  }
  at = t->OpAt(m_codeIndex);
  if (at < 0 || !FrameFits(*t, base, m_stackIndex)) return nullptr;
  return t;
}

// Position is kept in the locals t, pc, fp and si, and the members are brought up to date only
// before a call that needs them or on the way out. kFastLeft asks Run to continue word by word,
// kFastYielded and kFastEnded give its result. With kBudget false the budget checks are not
// compiled in.
template <bool kBudget>
kscScriptDecoder::FastResult kscScriptDecoder::RunTranslated(const kscTranslation* t, i32 at) {
#define KSC_LABEL(name) &&op_##name,
#define KSC_TEST_LABEL(name) &&test_##name,
#define KSC_ARITHMETIC_LABEL(name, assign) &&assign_##name,
  // Indexed by an instruction's kind, so the order must follow the enumeration of kinds. The
  // assertion below catches a missing or extra entry but not two that are swapped.
  static void* const kLabels[] = {
      &&op_Nop,         KSC_BUILTIN_OPS(KSC_LABEL) && op_Native,
      &&op_Call,        &&op_CallGeneral,
      &&op_Return,      &&op_Jump,
      &&op_JumpIfFalse, &&op_JumpIfFalseGlobal,
      &&op_Enter,       &&op_Yield,
      &&op_Stop,        &&op_Leave,
      &&op_Leave,       KSC_BUILTIN_TESTS(KSC_TEST_LABEL) KSC_BUILTIN_ARITHMETIC(KSC_ARITHMETIC_LABEL)};
#undef KSC_ARITHMETIC_LABEL
#undef KSC_LABEL
#undef KSC_TEST_LABEL
  static_assert(sizeof kLabels / sizeof kLabels[0] == kscFAST_KIND_COUNT);

  kscStackWord* const stack = m_stack.data();
  // These three numbers are compared again after each native call, to learn whether the
  // translation in use still holds.
  const u32 generation = m_pCode->GetTranslationGeneration();
  const u32 revision = m_pFunctions->GetRevision();
  const u32 typeRevision = m_pTypes->GetRevision();
  const kscFastOp* ops = t->m_ops.data();
  const kscFastOp* pc = ops + at;
  kscStackWord* fp = stack + m_frames[static_cast<size_t>(m_currentFrame)].m_base;
  i32 si = m_stackIndex;
  // Set by a call whose operands already satisfy the callee's argument check.
  bool argumentsKnown = false;
  // Operand n of the current operator instruction, and of its fused
  // assignment (destination, then the operator's result).
  const auto operand = [&](int n) { return n == 1 ? fp[pc->m_a] : n == 2 ? fp[pc->m_b] : fp[pc->m_c]; };
  const auto assigned = [&](int n) { return n == 1 ? fp[pc->m_d] : fp[pc->m_a]; };

  // Each instruction first takes its words from the step budget; one that
  // leaves for the word-by-word path gives them back, since that path takes
  // them again.
#define KSC_NEXT()                                    \
  do {                                                \
    if constexpr (kBudget) {                          \
      if (m_stepBudget < pc->m_weight) goto op_Leave; \
      m_stepBudget -= pc->m_weight;                   \
    }                                                 \
    goto* kLabels[pc->m_kind];                        \
  } while (0)

  // An instruction may stand for several words. With 3 words left and a weight of 5 it is not
  // started; the word loop takes over at its first word and stops after the third, just where a
  // run without translations would.
  KSC_NEXT();

op_Nop:
  ++pc;
  KSC_NEXT();

#define KSC_OPERATOR(name)                            \
  op_##name : {                                       \
    kscBuiltin::ApplyTo(kscBuiltinOp::name, operand); \
    ++pc;                                             \
    KSC_NEXT();                                       \
  }
  // Each operator becomes one label that works on the addresses in its frame slots. The two fused
  // groups after it also do the work of the following instruction, so they move pc by 2 where a
  // plain operator moves it by 1.
  KSC_BUILTIN_OPS(KSC_OPERATOR)
#undef KSC_OPERATOR

  // The test's result is stored as the operator stores it, then branched on.
#define KSC_TEST(name)                                                            \
  test_##name : {                                                                 \
    kscBuiltin::ApplyTo(kscBuiltinOp::name, operand);                             \
    pc = *reinterpret_cast<const u8*>(fp[pc->m_a]) ? pc + 2 : ops + pc->m_target; \
    KSC_NEXT();                                                                   \
  }
  KSC_BUILTIN_TESTS(KSC_TEST)
#undef KSC_TEST

  // The operator, then its result copied as the assignment copies it.
#define KSC_ARITHMETIC(name, assign)                     \
  assign_##name : {                                      \
    kscBuiltin::ApplyTo(kscBuiltinOp::name, operand);    \
    kscBuiltin::ApplyTo(kscBuiltinOp::assign, assigned); \
    pc += 2;                                             \
    KSC_NEXT();                                          \
  }
  KSC_BUILTIN_ARITHMETIC(KSC_ARITHMETIC)
#undef KSC_ARITHMETIC

op_Native : {
  // CallNative expects the index on the function number, one past the call word, and pushes its
  // operands at m_stackIndex.
  m_codeIndex = pc->m_code + 1;
  m_stackIndex = si;
  if (!CallNative(m_pCode->GetCode(0), m_pCode->Size())) return kFastEnded;
  si = m_stackIndex;
  // A native may compile, bind or install the debugger's hook: the
  // translation is left when anything it rests on changed.
  if (m_pCode->GetTranslationGeneration() != generation || m_pFunctions->GetRevision() != revision ||
      m_pTypes->GetRevision() != typeRevision || (m_pDebugger && m_pDebugger->m_breakHook) || m_codeIndex != pc->m_next)
    return kFastLeft;
  // When the checks above return instead, m_codeIndex is already past the call, so the word loop
  // does not make it a second time.
  ++pc;
  KSC_NEXT();
}

// A script call made without decoding its operand list: the slots come from the translation, and
// the callee's translation is entered directly when there is one.
op_Call : {
  const i32 count = pc->m_b;
  // Nothing has been changed yet, so the word loop can repeat the call and report the full stack
  // or the nesting itself.
  if (si + count > kStackWords || (m_frameCount >= m_frameCapacity && !GrowCalls())) goto refund;
  const i32* operands = t->m_operands.data() + pc->m_a;
  if (count == 2) {
    stack[si] = fp[operands[0]];
    stack[si + 1] = fp[operands[1]];
  } else {
    for (i32 k = 0; k < count; ++k) stack[si + k] = fp[operands[k]];
  }
  si += count;
  const i32 function = pc->m_target;
  // Besides what CallScript stores, the frame keeps the translation, the instruction after this
  // one and the generation, so that op_Return can resume the caller without a search.
  m_frames[static_cast<size_t>(m_frameCount)] = {
      si, pc->m_next, count, static_cast<i32>(m_liveAddresses.size()), t, static_cast<i32>(pc + 1 - ops), generation};
  m_currentFrame = m_frameCount++;
  m_callList[static_cast<size_t>(m_callCount++)] = function;
  const kscTranslation* callee = pc->m_pCallee;
  if (!callee) {
    // The callee is searched for once and then kept in the instruction, together with whether
    // these operands already meet its argument check. A failed search is not kept and is tried
    // again at the next call.
    callee = pc->m_pCallee = m_pCode->FindTranslation(function, *m_pFunctions, *m_pTypes);
    if (!callee) {
      // The frame is already in place, so the word loop starts inside the callee.
      m_codeIndex = m_pFunctions->GetCodeIndex(function);
      m_stackIndex = si;
      return kFastLeft;
    }
    pc->m_calleeChecked = callee->ArgumentsKnown(count, pc->m_known);
  }
  const bool checked = pc->m_calleeChecked;
  t = callee;
  ops = pc = t->m_ops.data();
  fp = stack + si;
  if (!checked) KSC_NEXT();
  // The callee's entry, without its argument check.
  if constexpr (kBudget) {
    if (m_stepBudget < pc->m_weight) goto op_Leave;
    m_stepBudget -= pc->m_weight;
  }
  argumentsKnown = true;
  goto enter;
}

op_CallGeneral : {
  m_codeIndex = pc->m_code + 1;
  m_stackIndex = si;
  // CallScript makes the frame and sets m_codeIndex to the callee's first word, so leaving here
  // starts the callee word by word.
  if (!CallScript(m_pCode->GetCode(0), m_pCode->Size())) return kFastEnded;
  si = m_stackIndex;
  const kscTranslation* callee = m_pCode->FindTranslation(InnermostFunction(), *m_pFunctions, *m_pTypes);
  if (!callee || m_codeIndex != callee->m_ops.front().m_code) return kFastLeft;
  t = callee;
  ops = pc = t->m_ops.data();
  fp = stack + si;
  KSC_NEXT();
}

// Does the work of Return and the loop's report to the debugger, then tries to go on in the
// caller's translation.
op_Return : {
  const kscCallFrame& frame = m_frames[static_cast<size_t>(m_currentFrame)];
  const i32 calls = m_callCount;
  const i32 returning = calls ? m_callList[static_cast<size_t>(calls - 1)] : -1;
  if (calls) m_callCount = calls - 1;
  if (static_cast<i32>(m_liveAddresses.size()) > frame.m_liveCount) DestroyLiveObjects(frame.m_liveCount);
  if (frame.m_returnIndex == -1) {
    m_codeIndex = pc->m_next;
    m_stackIndex = si;
    return kFastEnded;
  }
  // The frame's entry stays readable until a later call reuses it.
  si = frame.m_base - frame.m_wordCount;
  const i32 current = --m_frameCount - 1;
  m_currentFrame = current;
  if (calls <= 1) goto returned_left;
  {
    const i32 callerFunction = m_callList[static_cast<size_t>(calls - 2)];
    if (m_pDebugger) m_pDebugger->OnFrameReturn(returning, callerFunction);
    // The stored place is valid only for the generation it was made in. Otherwise, and for frames
    // made by CallScript, the return index is looked up and the caller's frame is checked. A frame
    // made by op_Call needs no such check, since its caller was running translated with that
    // frame.
    const kscTranslation* caller = frame.m_pResume;
    i32 back = frame.m_resumeOp;
    const i32 base = m_frames[static_cast<size_t>(current)].m_base;
    if (!caller || frame.m_resumeGeneration != generation || m_popped) {
      caller = m_pCode->FindTranslation(callerFunction, *m_pFunctions, *m_pTypes);
      if (!caller) goto returned_left;
      back = caller->OpAt(frame.m_returnIndex);
      if (back < 0 || !FrameFits(*caller, base, si)) goto returned_left;
    }
    t = caller;
    ops = t->m_ops.data();
    pc = ops + back;
    fp = stack + base;
    KSC_NEXT();
  }
returned_left:
  // The callee is gone and the caller's indexes are set, so the word loop picks up right after the
  // call.
  m_codeIndex = frame.m_returnIndex;
  m_stackIndex = si;
  return kFastLeft;
}

op_Jump:
  pc = ops + pc->m_target;
  KSC_NEXT();

op_JumpIfFalse:
  pc = *reinterpret_cast<const u8*>(fp[pc->m_a]) ? pc + 1 : ops + pc->m_target;
  KSC_NEXT();

// Here m_a is the index of a global and not a slot. The address is fetched and tested each time,
// and a missing one counts as false, as in the word loop.
op_JumpIfFalseGlobal : {
  const kscStackWord address = GlobalAddress(pc->m_a);
  if (address && *reinterpret_cast<const u8*>(address) != 0) {
    ++pc;
  } else {
    if (!address) KR_LOG(krLOG_WARNING, "Script condition without storage taken as false");
    pc = ops + pc->m_target;
  }
  KSC_NEXT();
}

op_Enter:
  // The flag may still be set from an earlier call that skipped the check.
  argumentsKnown = false;
enter : {
  // The prologue's locals, each as its word makes it; a frame that would
  // not fit on the stack is made word by word, which stops the run.
  if (si + t->m_depth + 3 > kStackWords) goto refund;
  // Storage and address are both places in the frame: with m_from 0 and m_slot 3, slot 3 receives
  // the address of the frame's first word.
  for (const kscFastLocal& local : t->m_plainLocals)
    fp[local.m_slot] = reinterpret_cast<kscStackWord>(fp + local.m_from);
  for (const kscFastConstant& local : t->m_constants)
    fp[local.m_slot] = reinterpret_cast<kscStackWord>(local.m_pAddress);
  for (const kscFastLocal& local : t->m_hookedLocals) {
    const kscType& ty = m_pTypes->GetType(local.m_type);
    kscStackWord* const storage = fp + local.m_from;
    if (ty.m_pConstruct) ty.m_pConstruct(storage);
    fp[local.m_slot] = reinterpret_cast<kscStackWord>(storage);
    // Recorded in construction order, so that the return destroys these values in reverse.
    if (ty.m_pDestroy) {
      m_liveAddresses.push_back(storage);
      m_liveTypes.push_back(local.m_type);
    }
  }
  si += t->m_depth;
  if (!argumentsKnown && !ArgumentsFit(*t, static_cast<i32>(fp - stack))) {
    // The prologue is complete, so the run leaves after it and not at its first word.
    // TranslationHere makes the same argument check, which keeps the function on the word loop
    // while an address is missing.
    m_codeIndex = pc->m_next;
    m_stackIndex = si;
    return kFastLeft;
  }
  ++pc;
  KSC_NEXT();
}

op_Yield:
  // The next Run starts after the yield and can enter the translation there again.
  m_codeIndex = pc->m_next;
  m_stackIndex = si;
  return kFastYielded;

op_Stop:
  m_codeIndex = pc->m_next;
  m_stackIndex = si;
  return kFastEnded;

refund:
  // Reached by instructions whose words were already taken; a failed budget check jumps past this,
  // having taken none.
  if constexpr (kBudget) m_stepBudget += pc->m_weight;
op_Leave:
  // Points back at the instruction's own first word, since none of its work has been done.
  m_codeIndex = pc->m_code;
  m_stackIndex = si;
  return kFastLeft;
#undef KSC_NEXT
}
