/*
 * Turns one function's syntax tree into word code in two passes over the same nodes. TypeCheck
 * resolves names and signatures, reports errors and reserves a frame slot in the compile scope for
 * each local, constant and temporary, leaving types, function indices and scope entries in the
 * nodes. Generate must come after it, because it reads those results to emit calls and jumps.
 * Values pass between nodes through their slots: a child's code runs first, then the parent names
 * the child's slot with EmitOperand. Both passes share the context's depth counter and tooDeep
 * flag.
 */
#include "script/kscSyntaxNode.h"

#include <cstdio>
#include <cstring>

#include "Core/krLogChannelManager.h"
#include "script/kscByteCode.h"
#include "script/kscFunctionCtrl.h"
#include "script/kscGlobalVariableCtrl.h"
#include "script/kscTypeCtrl.h"

namespace {

// Indexed by kscNodeKind, so the order must follow the enum. A missing entry would still compile
// and leave a null at the end. The entry for NODE_RETURN is "OpAssign" because a return stores its
// value in the result slot through the same natives as an assignment.
const char* const kKindNames[kscNODE_KIND_COUNT] = {
    "NODE_ERROR",
    "NODE_EMPTY",
    "NODE_ELEMENT_LIST",
    "NODE_FUNCTION",
    "NODE_STATEMENT_LIST",
    "NODE_DECL_LOCAL_VARIABLE",
    "NODE_DECL_LOCAL_VARIABLE_LIST",
    "NODE_DECL_LOCAL_VARIABLE_NAME",
    "NODE_IF_ELSE",
    "NODE_WHILE",
    "NODE_FOR",
    "OpAssign",
    "NODE_WAIT_TRAME",
    "NODE_PARALLEL",
    "NODE_CALL",
    "NODE_LIST_ARG",
    "NODE_VARIABLE",
    "NODE_CONST_ENTIER",
    "NODE_CONST_FLOAT",
    "NODE_STRING",
    "OpAssign",
    "OpAddAssign",
    "OpSubAssign",
    "OpMulAssign",
    "OpDivAssign",
    "OpAdd",
    "OpSub",
    "OpMul",
    "OpDiv",
    "OpSubUnary",
    "OpAddOneUnary",
    "OpSubOneUnary",
    "OpNotUnary",
    "OpAnd",
    "OpOr",
    "TestEqual",
    "TestNotEqual",
    "TestSupStrict",
    "TestInfStrict",
    "TestSupEqual",
    "TestInfEqual",
    "NODE_NULL",
};

const char kNotImplemented[] = "NODE_ADDONE_UNARY non impl\xe9ment\xe9";

// Nothing more is reported for a function refused as too deep: what its
// unchecked nodes would cause is no fault of the script.
void Error(kscCompileContext& ctx, i32 line, const char* format, const char* text) {
  if (ctx.tooDeep) return;
  char message[256];
  std::snprintf(message, sizeof message, format, text);
  if (ctx.reporter) ctx.reporter->ReportError(message, line);
}

// Relies on the enum order: the unary kinds sit between NODE_DIV and NODE_AND_OP and fall outside
// both ranges.
bool IsBinaryOperator(i32 kind) {
  return (kind >= NODE_ADD && kind <= NODE_DIV) || (kind >= NODE_AND_OP && kind <= NODE_INFEQUAL_TEST);
}

bool IsAssignment(i32 kind) { return kind >= NODE_ASSIGN && kind <= NODE_DIV_ASSIGN; }

// The items of a left-leaning list (statement, argument or declaration
// lists), first item first, without recursing down the list.
std::vector<kscSyntaxNode*> Flatten(kscSyntaxNode* node, i32 kind) {
  // The last item hangs off the top node, so items are collected backwards and then reversed: ((a,
  // b), c) gives c, b, a and returns a, b, c. A node of another kind comes back as a single item;
  // null items are kept, so callers test for them.
  std::vector<kscSyntaxNode*> reversed;
  while (node && node->m_kind == kind) {
    reversed.push_back(node->m_children[1]);
    node = node->m_children[0];
  }
  if (node) reversed.push_back(node);
  return std::vector<kscSyntaxNode*>(reversed.rbegin(), reversed.rend());
}

// Counts the nesting while a node is handled; refuses nodes too deep to
// handle by recursion, reporting it once per function, after which nothing
// more of that function is checked or generated.
class Depth {
 public:
  Depth(kscCompileContext& ctx, i32 line, bool report) : m_ctx(ctx) {
    // The increment stands first so that it happens even when the node is refused, which keeps it
    // in balance with the destructor's decrement.
    m_ok = ++ctx.depth <= kscMAX_NODE_DEPTH && !ctx.tooDeep;
    if (!m_ok && report && !ctx.tooDeep) {
      char text[16];
      std::snprintf(text, sizeof text, "%d", kscMAX_NODE_DEPTH);
      Error(ctx, line, "expression trop complexe (plus de %s niveaux)", text);
      // Set only after the report, because Error drops everything once this flag is up.
      ctx.tooDeep = true;
    }
  }
  ~Depth() { --m_ctx.depth; }
  Depth(const Depth&) = delete;
  Depth& operator=(const Depth&) = delete;
  bool Ok() const { return m_ok; }

 private:
  kscCompileContext& m_ctx;
  bool m_ok;
};

}  // namespace

const char* kscOperatorName(i32 kind) { return kind >= 0 && kind < kscNODE_KIND_COUNT ? kKindNames[kind] : ""; }

// ---------------------------------------------------------------------------
// The compile scope.

void kscCompileScope::Clear() {
  m_entries.clear();
  m_byName.clear();
  m_parameters = 0;
  m_frameWords = 0;
  m_results = 0;
}

i32 kscCompileScope::Append(const char* name, i32 type, i32 slot, i32 kind, i32 value) {
  const i32 index = GetCount();
  kscScopeEntry entry;
  entry.m_name = name;
  entry.m_type = type;
  entry.m_slot = slot;
  entry.m_kind = kind;
  entry.m_value = value;
  m_entries.push_back(std::move(entry));
  if (name && *name) m_byName.emplace(kscNameKey(name), index);  // the first declaration stays
  return index;
}

// The storage words plus one address word: a 4-byte type takes 1 + 4 / 4 = 2. An invalid type
// still gets its address word, so the entry has a slot of its own.
i32 kscCompileScope::FrameWords(i32 type) const {
  if (!m_pTypes || !m_pTypes->IsValid(type)) return 1;
  return 1 + static_cast<i32>(m_pTypes->GetType(type).m_size / 4);
}

i32 kscCompileScope::SetResult(i32 type) {
  // Clearing here means SetResult has to come before any parameter or local. It also makes the
  // result entry 0, which NODE_RETURN counts on.
  Clear();
  m_results = 1;
  return Append("", type, -1, kscSCOPE_RESULT, 0);
}

i32 kscCompileScope::AddParameter(const krString& name, i32 type) {
  ++m_parameters;
  // With a result set, the first parameter gets -(1 + 1) = -2 and the second -3; without one they
  // would start at -1.
  return Append(name.GetText(), type, -(m_parameters + m_results), kscSCOPE_PARAMETER, 0);
}

i32 kscCompileScope::AddLocal(const char* name, i32 type) {
  m_frameWords += FrameWords(type);
  // The slot is the last word reserved, after the storage. In an empty frame a 4-byte local uses
  // word 0 for storage and has slot 1; the next one has slot 3.
  return Append(name, type, m_frameWords - 1, kscSCOPE_LOCAL, 0);
}

i32 kscCompileScope::AddTemporary(i32 type) {
  m_frameWords += FrameWords(type);
  return Append("", type, m_frameWords - 1, kscSCOPE_TEMPORARY, 0);
}

i32 kscCompileScope::AddIntConstant(const char* name, i32 value) {
  // The post-increment makes the slot the constant's single word itself, with no separate address
  // word.
  return Append(name, kscTYPE_S32, m_frameWords++, kscSCOPE_INT_CONSTANT, value);
}

i32 kscCompileScope::AddFloatConstant(const char* name, i32 bits) {
  return Append(name, kscTYPE_F32, m_frameWords++, kscSCOPE_FLOAT_CONSTANT, bits);
}

i32 kscCompileScope::Find(const char* name) const {
  if (!name || !*name) return -1;
  auto it = m_byName.find(kscNameKey(name));
  return it == m_byName.end() ? -1 : it->second;
}

i32 kscCompileScope::GetSlot(i32 index) const {
  return index >= 0 && index < GetCount() ? m_entries[static_cast<size_t>(index)].m_slot : -1;
}

// ---------------------------------------------------------------------------
// Nodes and type checking.

kscSyntaxNode::kscSyntaxNode(i32 kind, i32 line, kscSyntaxNode* a, kscSyntaxNode* b, kscSyntaxNode* c, kscSyntaxNode* d,
                             i32 count)
    : m_kind(kind), m_children{a, b, c, d}, m_childCount(count), m_line(line) {}

void kscSyntaxNode::CheckChildren(kscCompileContext& ctx) {
  for (i32 i = 0; i < m_childCount; ++i)
    if (m_children[i]) m_children[i]->TypeCheck(ctx);
  m_type = kscTYPE_VOID;
}

void kscSyntaxNode::CheckDeclaration(kscCompileContext& ctx) {
  m_value = ctx.types->FindType(m_name);
  if (m_value == -1) {
    Error(ctx, m_line, "type %s inconnu", m_name);
    return;
  }
  if (m_value == kscTYPE_VOID) {
    // The literal is split because a hex escape takes in every hex digit that follows, and the c
    // of "clarer" would become part of it.
    Error(ctx, m_line,
          "on ne peut d\xe9"
          "clarer une variable de type void",
          "");
    return;
  }
  for (kscSyntaxNode* name : Flatten(m_children[0], NODE_DECL_LOCAL_VARIABLE_LIST)) {
    if (!name) continue;
    name->m_value = m_value;
    name->m_localIndex = ctx.scope->AddLocal(name->m_name, m_value);
  }
}

void kscSyntaxNode::CheckName(kscCompileContext& ctx) {
  const i32 local = ctx.scope->Find(m_name);
  // The scope is searched before the globals, so a local or parameter hides a global of the same
  // name.
  if (local != -1) {
    m_isLocal = 1;
    m_localIndex = local;
    m_type = ctx.scope->GetEntry(local).m_type;
    return;
  }
  const i32 global = ctx.globals->FindGlobal(m_name);
  if (global != -1) {
    m_isLocal = 0;
    m_globalIndex = global;
    m_type = ctx.globals->GetGlobalType(global);
    return;
  }
  Error(ctx, m_line, "Variable %s inconnue", m_name);
  m_type = kscTYPE_VOID;
}

void kscSyntaxNode::CheckCall(kscCompileContext& ctx) {
  m_argTypes.clear();
  if (kscSyntaxNode* args = m_childCount > 0 ? m_children[0] : nullptr) {
    for (kscSyntaxNode* arg : Flatten(args, NODE_LIST_ARG)) {
      // Types are gathered first argument first, the order FindBySignature gets again in
      // GenerateCall.
      if (!arg) continue;
      arg->TypeCheck(ctx);
      m_argTypes.push_back(arg->m_type);
    }
    if (args->m_kind == NODE_LIST_ARG) args->m_argTypes = m_argTypes;
  }
  const i32 index = ctx.functions->FindBySignature(m_name, m_argTypes);
  if (index == -1) {
    Error(ctx, m_line, "fonction %s inconnue", m_name);
    return;
  }
  m_value = index;
  m_type = ctx.functions->GetReturnType(index);
  if (m_type != kscTYPE_VOID)
    m_localIndex = ctx.scope->AddTemporary(m_type);
  else if (ctx.functions->IsScriptFunction(index))
    m_localIndex = ctx.scope->AddTemporary(kscTYPE_VOID);
}

void kscSyntaxNode::CheckOperator(kscCompileContext& ctx, bool unary) {
  i32 operands[2] = {kscTYPE_VOID, kscTYPE_VOID};
  const size_t count = unary ? 1 : 2;
  for (size_t i = 0; i < count; ++i) {
    kscSyntaxNode* child = m_children[i];
    if (child) child->TypeCheck(ctx);
    if (child) operands[i] = child->m_type;
  }
  const char* name = kscOperatorName(m_kind);
  // Operators are ordinary functions looked up by operand types, so there is no implicit
  // conversion here: without a native for exactly what FindBySignature accepts, the script gets an
  // error. The index stays in m_value, where -1 makes Generate skip the call.
  m_value = ctx.functions->FindBySignature(name, std::span<const i32>(operands, count));
  if (m_value == -1) {
    Error(ctx, m_line, "param\xe8tres de %s non valides (v\xe9rifier si types identiques)", name);
    m_type = kscTYPE_VOID;
    return;
  }
  m_type = ctx.functions->GetReturnType(m_value);
  m_localIndex = ctx.scope->AddTemporary(m_type);
}

void kscSyntaxNode::TypeCheck(kscCompileContext& ctx) {
  Depth depth(ctx, m_line, true);
  if (!depth.Ok()) return;
  switch (m_kind) {
    case NODE_ERROR:
    case NODE_FUNCTION:
    case NODE_IF_ELSE:
    case NODE_WHILE:
    case NODE_FOR:
    case NODE_WAIT_TRAME:
    case NODE_PARALLEL:
      CheckChildren(ctx);
      break;
    case NODE_STATEMENT_LIST:
      // Walking the flattened list keeps a long function body from using up the depth limit, one
      // level per statement.
      for (kscSyntaxNode* s : Flatten(this, NODE_STATEMENT_LIST))
        if (s) s->TypeCheck(ctx);
      m_type = kscTYPE_VOID;
      break;
    case NODE_DECL_LOCAL_VARIABLE:
      CheckDeclaration(ctx);
      break;
    case NODE_VARIABLE:
      CheckName(ctx);
      break;
    case NODE_ASSIGN:
    case NODE_ADD_ASSIGN:
    case NODE_SUB_ASSIGN:
    case NODE_MUL_ASSIGN:
    case NODE_DIV_ASSIGN:
      if (m_children[0]) m_children[0]->TypeCheck(ctx);
      // The assignment node stands for its own target: CheckName gives it the variable's type and
      // index, so EmitOperand on this node later names the variable.
      CheckName(ctx);
      break;
    case NODE_CONST_ENTIER:
      m_type = kscTYPE_S32;
      m_localIndex = ctx.scope->AddIntConstant(m_name, m_value);
      break;
    case NODE_CONST_FLOAT: {
      m_type = kscTYPE_F32;
      i32 bits;
      // Copies the bit pattern without converting the value: 1.0f is kept as 0x3F800000, not as 1.
      std::memcpy(&bits, &m_floatValue, sizeof bits);
      m_localIndex = ctx.scope->AddFloatConstant(m_name, bits);
      break;
    }
    case NODE_LIST_ARG:
      m_argTypes.clear();
      for (kscSyntaxNode* arg : Flatten(this, NODE_LIST_ARG)) {
        if (!arg) continue;
        arg->TypeCheck(ctx);
        m_argTypes.push_back(arg->m_type);
      }
      m_type = kscTYPE_VOID;
      break;
    case NODE_CALL:
      CheckCall(ctx);
      break;
    case NODE_RETURN:
      if (m_childCount > 0 && m_children[0]) m_children[0]->TypeCheck(ctx);
      // Entry 0 is the function's result. With m_isLocal at its default of 1, EmitOperand on the
      // return node yields slot -1.
      m_localIndex = 0;
      if (m_childCount > 0 && m_children[0]) m_type = ctx.scope->GetEntry(0).m_type;
      break;
    case NODE_SUB_UNARYOP:
    case NODE_NOT_UNARYOP:
      CheckOperator(ctx, true);
      break;
    case NODE_ADDONE_UNARYOP:
    case NODE_SUBONE_UNARYOP:
      KR_LOG(krLOG_WARNING, "%s", kNotImplemented);
      break;
    default:
      if (IsBinaryOperator(m_kind)) CheckOperator(ctx, false);
      break;
  }
}

// ---------------------------------------------------------------------------
// Code generation.

void kscSyntaxNode::EmitOperand(kscCompileContext& ctx) const {
  // Arguments are emitted last to first, and callers add the result operand after them. For f(a,
  // b) the words are b, a, result, so counting back from the frame base the callee finds the
  // result at -1, a at -2 and b at -3. Only the list is walked here; each argument's code must
  // already have been generated.
  const kscSyntaxNode* node = this;
  while (node && node->m_kind == NODE_LIST_ARG) {
    if (node->m_children[1]) node->m_children[1]->EmitOperand(ctx);
    node = node->m_children[0];
  }
  if (!node) return;
  kscByteCode& code = *ctx.code;
  if (node->m_isLocal) {
    code.m_namedOperand = 1;
    code.Emit(ctx.scope->GetSlot(node->m_localIndex), node);
    code.m_namedOperand = 0;
  } else {
    code.Emit(OP_GLOBAL, nullptr);
    code.Emit(node->m_globalIndex, nullptr);
  }
}

void kscSyntaxNode::GenerateChildren(kscCompileContext& ctx) {
  for (i32 i = 0; i < m_childCount; ++i)
    if (m_children[i]) m_children[i]->Generate(ctx);
}

void kscSyntaxNode::GenerateAssignment(kscCompileContext& ctx) {
  kscSyntaxNode* value = m_children[0];
  if (!value) return;
  value->Generate(ctx);
  // The signature is target then value, so the operands go out as value then target. The target is
  // itself an argument, and no result operand follows. This serves returns too, where the target
  // is the result slot.
  const i32 types[2] = {m_type, value->m_type};
  const i32 index = ctx.functions->FindBySignature(kscOperatorName(m_kind), types);
  if (index == -1) return;
  kscByteCode& code = *ctx.code;
  code.Emit(OP_CALL_NATIVE, this);
  code.Emit(index, this);
  value->EmitOperand(ctx);
  EmitOperand(ctx);
  code.Emit(OP_END_ARGS, this);
}

void kscSyntaxNode::GenerateCall(kscCompileContext& ctx) {
  kscSyntaxNode* args = m_childCount > 0 ? m_children[0] : nullptr;
  // The arguments' code must be complete before the call word, as nested calls cannot be emitted
  // inside an operand list.
  if (args) args->Generate(ctx);
  const i32 index = ctx.functions->FindBySignature(m_name, m_argTypes);
  if (index == -1) {
    KR_LOG(krLOG_WARNING, "Fonction %s inconnue", m_name);
    return;
  }
  const bool script = ctx.functions->IsScriptFunction(index);
  kscByteCode& code = *ctx.code;
  code.Emit(script ? OP_CALL_SCRIPT : OP_CALL_NATIVE, this);
  code.Emit(index, this);
  if (args) args->EmitOperand(ctx);
  if (script || ctx.functions->GetReturnType(index) != kscTYPE_VOID) EmitOperand(ctx);
  code.Emit(OP_END_ARGS, this);
}

void kscSyntaxNode::Generate(kscCompileContext& ctx) {
  // Also stops generation after a refusal in TypeCheck. Unchecked nodes still hold m_value 0,
  // which would otherwise pass for a valid function index.
  Depth depth(ctx, m_line, false);
  if (!depth.Ok()) return;
  kscByteCode& code = *ctx.code;
  // Emits the test and returns the position of its jump target, a placeholder that the caller must
  // patch once the end of the guarded code is known.
  auto condition = [&](kscSyntaxNode* c) {
    if (c) c->Generate(ctx);
    code.Emit(OP_JUMP_IF_FALSE, this);
    if (c) c->EmitOperand(ctx);
    const i32 target = code.Size();
    code.Emit(kscJUMP_PLACEHOLDER, this);
    return target;
  };
  auto generate = [&](kscSyntaxNode* n) {
    if (n) n->Generate(ctx);
  };
  switch (m_kind) {
    case NODE_STATEMENT_LIST:
      for (kscSyntaxNode* s : Flatten(this, NODE_STATEMENT_LIST)) generate(s);
      break;
    case NODE_LIST_ARG:
      for (kscSyntaxNode* a : Flatten(this, NODE_LIST_ARG)) generate(a);
      break;
    case NODE_IF_ELSE: {
      const i32 target = condition(m_children[0]);
      generate(m_children[1]);
      if (m_childCount < 3) {
        code.Patch(target, code.Size());
        break;
      }
      code.Emit(OP_JUMP, this);
      const i32 end = code.Size();
      code.Emit(kscJUMP_PLACEHOLDER, this);
      // The false jump lands after the unconditional jump, at the start of the else branch; the
      // jump that ends the first branch is patched past the else.
      code.Patch(target, code.Size());
      generate(m_children[2]);
      code.Patch(end, code.Size());
      break;
    }
    case NODE_WHILE: {
      // Taken before the condition's code, so that each turn computes the condition again.
      const i32 start = code.Size();
      const i32 target = condition(m_children[0]);
      generate(m_children[1]);
      code.Emit(OP_JUMP, this);
      code.Emit(start, this);
      code.Patch(target, code.Size());
      break;
    }
    case NODE_FOR: {
      generate(m_children[0]);
      const i32 start = code.Size();
      const i32 target = condition(m_children[1]);
      // Child 3 is the body and child 2 the step, so the step runs after the body and before the
      // jump back to the condition.
      generate(m_children[3]);
      generate(m_children[2]);
      code.Emit(OP_JUMP, this);
      code.Emit(start, this);
      code.Patch(target, code.Size());
      break;
    }
    case NODE_RETURN:
      if (m_childCount > 0) GenerateAssignment(ctx);
      code.Emit(OP_RETURN, this);
      break;
    case NODE_WAIT_TRAME:
    case NODE_PARALLEL:
      code.Emit(OP_YIELD, this);
      break;
    case NODE_CALL:
      GenerateCall(ctx);
      break;
    case NODE_SUB_UNARYOP:
    case NODE_NOT_UNARYOP:
      generate(m_children[0]);
      if (m_value == -1 || !m_children[0]) break;
      code.Emit(OP_CALL_NATIVE, this);
      code.Emit(m_value, this);
      m_children[0]->EmitOperand(ctx);
      EmitOperand(ctx);
      code.Emit(OP_END_ARGS, this);
      break;
    case NODE_ADDONE_UNARYOP:
    case NODE_SUBONE_UNARYOP:
      KR_LOG(krLOG_WARNING, "%s", kNotImplemented);
      break;
    default:
      if (IsAssignment(m_kind)) {
        GenerateAssignment(ctx);
      } else if (IsBinaryOperator(m_kind)) {
        // Both operands are evaluated before the call, for OpAnd and OpOr too, so there is no
        // short-circuit. Variables and constants reach this default case as well and emit nothing;
        // they exist only as operands.
        generate(m_children[0]);
        generate(m_children[1]);
        if (m_value == -1 || !m_children[0] || !m_children[1]) break;
        code.Emit(OP_CALL_NATIVE, this);
        code.Emit(m_value, this);
        m_children[1]->EmitOperand(ctx);
        m_children[0]->EmitOperand(ctx);
        EmitOperand(ctx);
        code.Emit(OP_END_ARGS, this);
      }
      break;
  }
}
