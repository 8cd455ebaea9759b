/*
 * Translates one compiled script function from word code into a list of kscFastOp. Run reads the
 * prologue first, because the frame depth it adds up decides which slots the body may name
 * directly, and then lets Body take one word after another until the function ends or a word stops
 * it. Jumps are kept with their code index in m_jumps and turned into instruction indexes once the
 * whole body has its instructions. MarkKnownOperands and Fuse come last, since they rely on the
 * complete argument list and on resolved jump targets. The steps share the translation under
 * construction, m_t, and the scratch operand list m_list.
 */
#include "script/kscTranslation.h"

#include <algorithm>
#include <iterator>
#include <memory>

#include "script/kscByteCode.h"
#include "script/kscFunctionCtrl.h"
#include "script/kscTypeCtrl.h"

namespace {

// The value is a global's number when an OP_GLOBAL word stood before it, otherwise a frame slot:
// zero and up for locals, negative for arguments.
struct Operand {
  bool global;
  i32 value;
};

// The operand list starting at `at`, up to its end word; false when the code
// ends first. `next` receives the index after the end word.
bool ReadOperands(const std::vector<i32>& code, i32 at, std::vector<Operand>& out, i32& next) {
  // On failure `out` may hold part of a list, but `next` is untouched; Body counts on that and
  // keeps its own `at + 1`.
  out.clear();
  const i32 size = static_cast<i32>(code.size());
  while (at < size) {
    const i32 w = code[static_cast<size_t>(at++)];
    if (w == OP_END_ARGS) {
      next = at;
      return true;
    }
    if (w == OP_GLOBAL) {
      // The marker needs a value word after it, so a marker as the last word of the code is a
      // cut-off list.
      if (at >= size) return false;
      out.push_back({true, code[static_cast<size_t>(at++)]});
    } else {
      out.push_back({false, w});
    }
  }
  return false;
}

// Good for one Run: m_jumps is not cleared between runs, and m_t is handed to the caller at the
// end.
class Translator {
 public:
  Translator(kscByteCode& store, const kscFunctionCtrl& functions, const kscTypeCtrl& types)
      : m_store(store), m_code(store.Words()), m_size(store.Size()), m_functions(functions), m_types(types) {}

  std::unique_ptr<kscTranslation> Run(i32 function);

 private:
  // There is no range check here, so callers compare the index with m_size first.
  i32 Word(i32 at) const { return m_code[static_cast<size_t>(at)]; }
  // A slot the body may read through without checks once the frame's
  // arguments were checked.
  bool FrameSlot(i32 slot) const { return slot < m_t->m_depth; }
  // Notes what a slot operand demands of the caller: how many arguments must exist, and which of
  // them must hold an address.
  void UseSlot(i32 slot, bool throughAddress);
  kscFastOp& Add(u8 kind, i32 code, i32 next, u8 weight = 1);
  // One body word; false when translation of the body stops there.
  bool Body(i32& at);
  bool NativeCall(i32 at, i32& next);
  void ScriptCall(i32 at, i32& next);
  void Condition(i32 at, i32& next);
  // A test followed by a jump if false on its result becomes one
  // instruction, and so does an arithmetic operator followed by the
  // assignment of its result; the second instruction stays after the first
  // for jumps that land on it.
  void Fuse();
  // Notes, per script call on frame slots, which operands hold addresses
  // whenever the body runs: the prologue's locals and the checked arguments.
  void MarkKnownOperands();

  kscByteCode& m_store;
  const std::vector<i32>& m_code;
  i32 m_size;
  const kscFunctionCtrl& m_functions;
  const kscTypeCtrl& m_types;
  std::unique_ptr<kscTranslation> m_t;
  std::vector<Operand> m_list;
  std::vector<std::pair<size_t, i32>> m_jumps;  // instruction, target code index
};

void Translator::UseSlot(i32 slot, bool throughAddress) {
  // Locals start at slot 0 and are made by the prologue, so only negative slots, the arguments,
  // put a demand on the call. With m_minSlot at -3, a call must pass at least three operands.
  if (slot >= 0) return;
  m_t->m_minSlot = std::min(m_t->m_minSlot, slot);
  if (throughAddress && std::find(m_t->m_argSlots.begin(), m_t->m_argSlots.end(), slot) == m_t->m_argSlots.end())
    m_t->m_argSlots.push_back(slot);
}

void Translator::Fuse() {
  static constexpr kscBuiltinOp kTests[] = {
#define KSC_TEST(name) kscBuiltinOp::name,
      KSC_BUILTIN_TESTS(KSC_TEST)
#undef KSC_TEST
  };
  // The fused kind is a base plus the position in this table, so the table's length must equal the
  // gap between the two bases; otherwise test kinds would run into the arithmetic kinds.
  static_assert(std::size(kTests) == kscFAST_ARITHMETIC_ASSIGN - kscFAST_TEST_JUMP);
  static constexpr kscBuiltinOp kArithmetic[][2] = {
#define KSC_ARITHMETIC(name, assign) {kscBuiltinOp::name, kscBuiltinOp::assign},
      KSC_BUILTIN_ARITHMETIC(KSC_ARITHMETIC)
#undef KSC_ARITHMETIC
  };
  static_assert(std::size(kArithmetic) == kscFAST_KIND_COUNT - kscFAST_ARITHMETIC_ASSIGN);
  std::vector<kscFastOp>& ops = m_t->m_ops;
  for (size_t i = 0; i + 1 < ops.size(); ++i) {
    kscFastOp& first = ops[i];
    const kscFastOp& second = ops[i + 1];
    // Neighbours in the list need not be neighbours in the code, as with the exits appended for
    // jump targets.
    if (second.m_code != first.m_next) continue;
    // The jump must read the very slot the test writes. If the test puts its result in slot 7 and
    // the jump reads slot 5, both stay separate.
    if (second.m_kind == kscFAST_JUMP_IF_FALSE && second.m_a == first.m_a) {
      for (size_t k = 0; k < std::size(kTests); ++k) {
        if (first.m_kind != static_cast<u8>(kTests[k])) continue;
        first.m_kind = static_cast<u8>(kscFAST_TEST_JUMP + k);
        first.m_weight = 2;
        // This is already an instruction index, because Run resolves the jumps before it calls
        // Fuse.
        first.m_target = second.m_target;
        break;
      }
      continue;
    }
    for (size_t k = 0; k < std::size(kArithmetic); ++k) {
      // The assignment's source must be the operator's result. With a sum into slot 6 and slot 6
      // assigned to slot 1, m_a stays 6 and m_d becomes 1.
      if (first.m_kind != static_cast<u8>(kArithmetic[k][0]) || second.m_kind != static_cast<u8>(kArithmetic[k][1]) ||
          second.m_b != first.m_a)
        continue;
      first.m_kind = static_cast<u8>(kscFAST_ARITHMETIC_ASSIGN + k);
      first.m_weight = 2;
      first.m_d = second.m_a;
      break;
    }
  }
}

void Translator::MarkKnownOperands() {
  const kscTranslation& t = *m_t;
  const auto known = [&t](i32 slot) {
    const auto has = [slot](const auto& list) {
      return std::any_of(list.begin(), list.end(), [slot](const auto& local) { return local.m_slot == slot; });
    };
    // An argument counts as known if any instruction of the body reads through it, even a later
    // one, so this must run after the whole body is translated.
    if (slot < 0) return std::find(t.m_argSlots.begin(), t.m_argSlots.end(), slot) != t.m_argSlots.end();
    // Only the slot holding a local's address matches; the storage slots below it do not.
    return has(t.m_plainLocals) || has(t.m_constants) || has(t.m_hookedLocals);
  };
  for (kscFastOp& op : m_t->m_ops) {
    if (op.m_kind != kscFAST_CALL) continue;
    // m_known has 32 bits. Operands past the 32nd stay unknown, and ArgumentsKnown answers false
    // if the callee reads through one of them.
    for (i32 k = 0; k < op.m_b && k < 32; ++k) {
      if (known(t.m_operands[static_cast<size_t>(op.m_a + k)])) op.m_known |= 1u << k;
    }
  }
}

// The reference points into m_ops, so fill in the fields before the next Add, which may move the
// vector.
kscFastOp& Translator::Add(u8 kind, i32 code, i32 next, u8 weight) {
  kscFastOp& op = m_t->m_ops.emplace_back();
  op.m_kind = kind;
  // What leaves for the word-by-word path leaves its words to it.
  op.m_weight = kind == kscFAST_WORD || kind == kscFAST_EXIT ? 0 : weight;
  op.m_code = code;
  op.m_next = next;
  return op;
}

bool Translator::NativeCall(i32 at, i32& next) {
  // False means the function word or the end of the operand list is missing, and nothing has been
  // added yet.
  if (at + 1 >= m_size || !ReadOperands(m_code, at + 2, m_list, next)) return false;
  const i32 function = Word(at + 1);
  kscBuiltinOp op = kscBuiltinOp::None;
  if (m_functions.IsValid(function)) op = m_functions.GetFunction(function).m_builtin;
  const i32 n = kscBuiltin::OperandCount(op);
  bool local = n > 0 && static_cast<i32>(m_list.size()) == n;
  // One global or one slot beyond the prologue's depth is enough to send the whole call down the
  // general path.
  for (const Operand& o : m_list) local = local && !o.global && FrameSlot(o.value);
  if (!local) {
    Add(kscFAST_NATIVE, at, next);
    return true;
  }
  for (const Operand& o : m_list) UseSlot(o.value, true);
  kscFastOp& f = Add(static_cast<u8>(op), at, next);
  // The list holds the last argument first and the result last.
  f.m_a = m_list[static_cast<size_t>(n - 1)].value;
  // For two arguments and a result, the list {5, 4, 7} gives a = 7, b = 4 and c = 5. With a single
  // argument, c repeats b.
  f.m_b = m_list[static_cast<size_t>(n - 2)].value;
  f.m_c = n == 3 ? m_list[0].value : f.m_b;
  return true;
}

// Expects Body to have filled m_list and set `next`. A call without operands to a valid function
// still becomes kscFAST_CALL, with a count of 0.
void Translator::ScriptCall(i32 at, i32& next) {
  const i32 function = Word(at + 1);
  bool local = m_functions.IsValid(function);
  for (const Operand& o : m_list) local = local && !o.global && FrameSlot(o.value);
  if (!local) {
    kscFastOp& f = Add(kscFAST_CALL_GENERAL, at, next);
    f.m_target = function;
    return;
  }
  kscFastOp& f = Add(kscFAST_CALL, at, next);
  f.m_target = function;
  // Taken before the loop appends, so it is the index of this call's first operand in the list all
  // calls share.
  f.m_a = static_cast<i32>(m_t->m_operands.size());
  f.m_b = static_cast<i32>(m_list.size());
  for (const Operand& o : m_list) {
    // The call only passes the slot on and does not read through it, so the slot lowers m_minSlot
    // without joining m_argSlots.
    UseSlot(o.value, false);
    m_t->m_operands.push_back(o.value);
  }
}

void Translator::Condition(i32 at, i32& next) {
  const i32 word = Word(at);
  const i32 operand = Word(at + 1);
  const bool global = operand == OP_GLOBAL;
  const i32 targetAt = global ? at + 3 : at + 2;
  next = targetAt + 1;
  // A relative offset counts from the word after it: an offset of 5 stored at index 12 leads to 12
  // + 5 + 1 = 18.
  const i32 target = word == OP_JUMP_IF_FALSE ? Word(targetAt) : targetAt + Word(targetAt) + 1;
  // A slot beyond the prologue's depth is left to the word-by-word path, but translation goes on
  // after it.
  if (!global && !FrameSlot(operand)) {
    Add(kscFAST_WORD, at, next);
    return;
  }
  kscFastOp& f = Add(global ? kscFAST_JUMP_IF_FALSE_GLOBAL : kscFAST_JUMP_IF_FALSE, at, next);
  if (global) {
    // The global's number goes into m_a, because m_target is needed for the jump.
    f.m_a = Word(at + 2);
  } else {
    f.m_a = operand;
    UseSlot(operand, true);
  }
  // A forward target has no instruction yet, so its code index waits here until Run has the whole
  // body.
  m_jumps.emplace_back(m_t->m_ops.size() - 1, target);
}

// `at` moves on only when true is returned; on false it still points at the word that stopped the
// translation.
bool Translator::Body(i32& at) {
  const i32 word = Word(at);
  i32 next = at + 1;
  switch (word) {
    case OP_STOP:
      Add(kscFAST_STOP, at, next);
      break;
    case OP_NAME_END:
      Add(kscFAST_NOP, at, next);
      break;
    case OP_RETURN:
      Add(kscFAST_RETURN, at, next);
      break;
    case OP_YIELD:
    case OP_YIELD2:
      Add(kscFAST_YIELD, at, next);
      break;
    case OP_CALL_NATIVE:
      if (!NativeCall(at, next)) {
        Add(kscFAST_WORD, at, next);
        return false;
      }
      break;
    case OP_CALL_SCRIPT:
      if (at + 1 >= m_size || !ReadOperands(m_code, at + 2, m_list, next)) {
        Add(kscFAST_WORD, at, next);
        return false;
      }
      ScriptCall(at, next);
      break;
    case OP_JUMP:
    case OP_JUMP_REL: {
      if (at + 1 >= m_size) {
        Add(kscFAST_WORD, at, next);
        return false;
      }
      next = at + 2;
      Add(kscFAST_JUMP, at, next);
      const i32 target = word == OP_JUMP ? Word(at + 1) : at + 1 + Word(at + 1) + 1;
      m_jumps.emplace_back(m_t->m_ops.size() - 1, target);
      break;
    }
    case OP_JUMP_IF_FALSE:
    case OP_JUMP_REL_IF_FALSE: {
      // A condition takes three words (opcode, slot, target), or four when OP_GLOBAL precedes the
      // operand.
      const i32 need = at + 1 < m_size && Word(at + 1) == OP_GLOBAL ? 4 : 3;
      if (at + need > m_size) {
        Add(kscFAST_WORD, at, next);
        return false;
      }
      Condition(at, next);
      break;
    }
    case OP_FREE_SLOT:
      if (at + 1 >= m_size) {
        Add(kscFAST_WORD, at, next);
        return false;
      }
      next = at + 2;
      Add(kscFAST_WORD, at, next);
      break;
    default:
      // A word that changes the stack, the next function's header or a word
      // the decoder does not know: the word-by-word path takes it.
      Add(kscFAST_WORD, at, next);
      return false;
  }
  at = next;
  return true;
}

std::unique_ptr<kscTranslation> Translator::Run(i32 function) {
  if (!m_functions.IsValid(function) || !m_functions.IsCompiledScriptFunction(function)) return nullptr;
  const i32 start = m_functions.GetCodeIndex(function);
  if (start < 0 || start >= m_size) return nullptr;
  m_t = std::make_unique<kscTranslation>();
  m_t->m_function = function;
  i32 at = start;
  i32 locals = 0;
  // The prologue: the frame's locals, one after the other.
  for (;;) {
    if (at >= m_size) return nullptr;
    const i32 word = Word(at);
    if (word != OP_CONSTRUCT_LOCAL && word != OP_CONSTRUCT_TEMP && word != OP_PUSH_INLINE) break;
    if (at + 1 >= m_size) return nullptr;
    const i32 depth = m_t->m_depth;
    // The constant is not copied: its slot receives the address of the inline word in the code
    // store, and takes one stack word.
    if (word == OP_PUSH_INLINE) {
      m_t->m_constants.push_back({depth, m_store.ConstantAddress(at + 1)});
      m_t->m_depth += 1;
    } else {
      const i32 type = Word(at + 1);
      if (!m_types.IsValid(type)) return nullptr;
      const kscType& t = m_types.GetType(type);
      // A value takes its storage slots plus one for its address. A krString of size 12 at depth 0
      // has storage in slots 0 to 2 and its address in slot 3, so the depth becomes 4.
      const i32 size = static_cast<i32>(t.m_size / 4);
      if (t.m_pConstruct || t.m_pDestroy)
        m_t->m_hookedLocals.push_back({depth + size, depth, type});
      else
        m_t->m_plainLocals.push_back({depth + size, depth, type});
      m_t->m_depth += size + 1;
    }
    ++locals;
    // Testing after each local also keeps the sum from building up towards overflow.
    if (m_t->m_depth >= (1 << 20)) return nullptr;
    at += 2;
  }
  m_t->m_bodyStart = at;
  kscFastOp& enter = Add(kscFAST_ENTER, start, at, 0);
  // One step for each prologue word, so a function without locals enters at weight 0.
  enter.m_weight = locals;
  const size_t bodyOp = m_t->m_ops.size();
  while (at < m_size && Word(at) != OP_NAME_BEGIN) {
    // Words that would change the frame's layout leave the function to the
    // word-by-word path altogether.
    const i32 word = Word(at);
    if (word == OP_CONSTRUCT_LOCAL || word == OP_CONSTRUCT_TEMP || word == OP_PUSH_INLINE || word == OP_POP)
      return nullptr;
    if (!Body(at)) break;
  }
  // When Body stopped at word 40, `at` is still 40 but the last instruction ends at 41, so the
  // stopping word gets an entry in m_opAt too.
  const i32 end = std::max(at, m_t->m_ops.back().m_next);
  // Falling off the translated words leaves for the word-by-word path.
  Add(kscFAST_EXIT, end, end, 0);
  m_t->m_opAt.assign(static_cast<size_t>(end - m_t->m_bodyStart), -1);
  // Starts after the prologue instruction, whose code index may lie before m_bodyStart, and leaves
  // out the final exit, which lies one past the table.
  for (size_t i = bodyOp; i + 1 < m_t->m_ops.size(); ++i)
    m_t->m_opAt[static_cast<size_t>(m_t->m_ops[i].m_code - m_t->m_bodyStart)] = static_cast<i32>(i);
  for (const auto& [op, target] : m_jumps) {
    i32 to = m_t->OpAt(target);
    // The target is outside the translated words or in the middle of an instruction, so the jump
    // leads to an exit that carries its code index.
    if (to < 0) {
      to = static_cast<i32>(m_t->m_ops.size());
      Add(kscFAST_EXIT, target, target, 0);
    }
    m_t->m_ops[op].m_target = to;
  }
  MarkKnownOperands();
  Fuse();
  return std::move(m_t);
}

}  // namespace

std::unique_ptr<kscTranslation> kscTranslation::Translate(i32 function, kscByteCode& code,
                                                          const kscFunctionCtrl& functions, const kscTypeCtrl& types) {
  return Translator(code, functions, types).Run(function);
}
