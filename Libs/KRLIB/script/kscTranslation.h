// A script function's word code translated once into instructions that the
// decoder runs without decoding: operands resolved to frame slots, jumps to
// instruction indexes, operator calls on locals bound to their operator.
// The translation stands for the words exactly: each instruction knows the
// code index of its word and how many words it runs, so the decoder can
// leave it for the word-by-word path at any instruction and come back.
#pragma once

#include <memory>
#include <vector>

#include "Core/krStringBasic.h"
#include "script/kscBuiltinOps.h"

class kscByteCode;
class kscFunctionCtrl;
class kscTypeCtrl;

// Instruction kinds. The values below kscBuiltinOp::Count are the operators
// of kscBuiltinOps.h, run on frame slots.
enum kscFastKind : u8 {
  kscFAST_NOP = 0,
  kscFAST_NATIVE = static_cast<u8>(kscBuiltinOp::Count),  // any other native call, through the general path
  kscFAST_CALL,                                           // script call whose operands are all frame slots
  kscFAST_CALL_GENERAL,                                   // any other script call, through the general path
  kscFAST_RETURN,
  kscFAST_JUMP,
  kscFAST_JUMP_IF_FALSE,         // condition on a frame slot
  kscFAST_JUMP_IF_FALSE_GLOBAL,  // condition on a global
  kscFAST_ENTER,                 // the prologue: makes the locals, then checks the frame
  kscFAST_YIELD,
  kscFAST_STOP,
  kscFAST_WORD,  // one word the decoder runs word by word
  kscFAST_EXIT,  // leaves for the word-by-word path at a code index
  // A test operator on frame slots followed by a jump if false on its
  // result: one instruction per test, in the order of KSC_BUILTIN_TESTS.
  kscFAST_TEST_JUMP,
  // An arithmetic operator on frame slots followed by the assignment of its
  // result to a frame slot: one per operator, in the order of
  // KSC_BUILTIN_ARITHMETIC.
  kscFAST_ARITHMETIC_ASSIGN = kscFAST_TEST_JUMP + 14,
  kscFAST_KIND_COUNT = kscFAST_ARITHMETIC_ASSIGN + 8
};

class kscTranslation;

struct kscFastOp {
  u8 m_kind = kscFAST_NOP;
  // Calls: set with m_pCallee when the operands this call passes already
  // satisfy the callee's argument check, so its entry skips the check.
  mutable u8 m_calleeChecked = 0;
  i32 m_weight = 1;  // words of code it runs (for step budgets)
  i32 m_code = 0;    // code index of its first word
  i32 m_next = 0;    // code index after its words
  // Operator operands, nearest the top first: a the result or destination,
  // b the first argument, c the second. Calls: a is the first operand's
  // index in kscTranslation::m_operands, b the operand count. The prologue:
  // a is its first local in kscTranslation::m_locals, b the local count.
  i32 m_a = 0, m_b = 0, m_c = 0;
  i32 m_d = 0;  // an arithmetic operator's fused assignment: its destination
  // Jumps and tests: the target instruction. Calls: the function.
  // Conditions on a global: the global.
  i32 m_target = 0;
  // Calls: bit k set when operand k (k < 32) holds an address the caller
  // has made or checked: one of its locals, or an argument it checks.
  u32 m_known = 0;
  // Calls: the callee's translation once looked up; it lives as long as
  // this instruction's.
  mutable const kscTranslation* m_pCallee = nullptr;
};

// One local the prologue makes: frame slot `slot` receives the address of
// `from` words above the frame base, a value's storage. A value whose type
// has a Construct or Destroy hook also keeps its type.
struct kscFastLocal {
  i32 m_slot = 0;
  i32 m_from = 0;
  i32 m_type = -1;
};

// A constant of the prologue: the address of its copy in the code store.
struct kscFastConstant {
  i32 m_slot = 0;
  const i32* m_pAddress = nullptr;
};

class kscTranslation {
 public:
  // Reads the type table as it stands: the translation holds while the
  // table's revision is unchanged.
  // Null when the function is not a compiled script function or its code
  // is not of the form the translation covers (locals made anywhere but in
  // the prologue, a malformed prologue).
  static std::unique_ptr<kscTranslation> Translate(i32 function, kscByteCode& code, const kscFunctionCtrl& functions,
                                                   const kscTypeCtrl& types);

  // The instruction of the word at `codeIndex` in the body, or -1.
  i32 OpAt(i32 codeIndex) const {
    const i64 at = static_cast<i64>(codeIndex) - m_bodyStart;
    if (at < 0 || at >= static_cast<i64>(m_opAt.size())) return -1;
    return m_opAt[static_cast<size_t>(at)];
  }

  // True when a call passing `count` operands, those of bits set in
  // `known` holding addresses, satisfies this function's argument check.
  bool ArgumentsKnown(i32 count, u32 known) const {
    if (m_minSlot < -count) return false;
    for (const i32 slot : m_argSlots) {
      const i32 k = count + slot;
      if (k < 0 || k >= 32 || !(known >> k & 1u)) return false;
    }
    return true;
  }

  i32 m_function = -1;
  i32 m_depth = 0;      // stack words the prologue makes
  i32 m_minSlot = 0;    // the lowest (negative) slot any operand names
  i32 m_bodyStart = 0;  // code index of the first word after the prologue
  std::vector<kscFastOp> m_ops;
  std::vector<i32> m_operands;  // the slot operands of script calls
  // The prologue's locals: values without hooks, constants, and values
  // with hooks in the order of their words (the order they are destroyed
  // in depends on it); the first two make no difference to anything but
  // their slot.
  std::vector<kscFastLocal> m_plainLocals;
  std::vector<kscFastConstant> m_constants;
  std::vector<kscFastLocal> m_hookedLocals;
  // Argument slots read through by operators and conditions: their
  // addresses must not be null for the body to run translated.
  std::vector<i32> m_argSlots;
  std::vector<i32> m_opAt;  // per body word: its instruction, or -1
};
