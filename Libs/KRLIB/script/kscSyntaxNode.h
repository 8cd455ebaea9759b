// The syntax tree of one function definition, the frame of the function
// being compiled, type checking and code generation.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "Core/krStringBasic.h"

class kscTypeCtrl;
class kscGlobalVariableCtrl;
class kscFunctionCtrl;
class kscByteCode;
class kscReporter;

enum kscNodeKind : i32 {
  NODE_ERROR = 0,
  NODE_EMPTY,
  NODE_ELEMENT_LIST,
  NODE_FUNCTION,
  NODE_STATEMENT_LIST,
  NODE_DECL_LOCAL_VARIABLE,
  NODE_DECL_LOCAL_VARIABLE_LIST,
  NODE_DECL_LOCAL_VARIABLE_NAME,
  NODE_IF_ELSE,
  NODE_WHILE,
  NODE_FOR,
  NODE_RETURN,
  NODE_WAIT_TRAME,
  NODE_PARALLEL,
  NODE_CALL,
  NODE_LIST_ARG,
  NODE_VARIABLE,
  NODE_CONST_ENTIER,
  NODE_CONST_FLOAT,
  NODE_STRING,
  NODE_ASSIGN,
  NODE_ADD_ASSIGN,
  NODE_SUB_ASSIGN,
  NODE_MUL_ASSIGN,
  NODE_DIV_ASSIGN,
  NODE_ADD,
  NODE_SUB,
  NODE_MUL,
  NODE_DIV,
  NODE_SUB_UNARYOP,
  NODE_ADDONE_UNARYOP,
  NODE_SUBONE_UNARYOP,
  NODE_NOT_UNARYOP,
  NODE_AND_OP,
  NODE_OR_OP,
  NODE_EQUAL_TEST,
  NODE_NOTEQUAL_TEST,
  NODE_SUP_TEST,
  NODE_INF_TEST,
  NODE_SUPEQUAL_TEST,
  NODE_INFEQUAL_TEST,
  NODE_NULL,
  kscNODE_KIND_COUNT
};

// The kind's name, or for an operator kind the name of its natives.
const char* kscOperatorName(i32 kind);

enum : i32 {
  kscSCOPE_PARAMETER = 0,
  kscSCOPE_RESULT = 1,
  kscSCOPE_LOCAL = 2,
  kscSCOPE_TEMPORARY = 3,
  kscSCOPE_INT_CONSTANT = 4,
  kscSCOPE_FLOAT_CONSTANT = 5,
};

struct kscScopeEntry {
  krString m_name;  // empty for the result, temporaries and constants
  i32 m_type = 0;
  i32 m_slot = 0;
  i32 m_kind = 0;
  i32 m_value = 0;  // a constant, or a float constant's bit pattern
};

// The frame of the function being compiled: result at slot -1, parameters
// at -2, -3, ...; locals and temporaries take size / 4 storage words and an
// address word (their slot); a constant takes one word.
class kscCompileScope {
 public:
  void SetTypeCtrl(const kscTypeCtrl* types) { m_pTypes = types; }
  void Clear();
  i32 SetResult(i32 type);
  i32 AddParameter(const krString& name, i32 type);
  i32 AddLocal(const char* name, i32 type);
  i32 AddTemporary(i32 type);
  i32 AddIntConstant(const char* name, i32 value);
  i32 AddFloatConstant(const char* name, i32 bits);
  i32 Find(const char* name) const;
  i32 GetSlot(i32 index) const;
  i32 GetCount() const { return static_cast<i32>(m_entries.size()); }
  const kscScopeEntry& GetEntry(i32 index) const { return m_entries[static_cast<size_t>(index)]; }
  i32 GetFrameWordCount() const { return m_frameWords; }

 private:
  i32 Append(const char* name, i32 type, i32 slot, i32 kind, i32 value);
  i32 FrameWords(i32 type) const;

  const kscTypeCtrl* m_pTypes = nullptr;
  std::vector<kscScopeEntry> m_entries;
  std::unordered_map<std::string, i32> m_byName;  // lower-cased name -> first entry
  i32 m_parameters = 0;
  i32 m_frameWords = 0;
  i32 m_results = 0;
};

// What type checking and code generation work on.
struct kscCompileContext {
  kscCompileScope* scope;
  kscTypeCtrl* types;
  kscFunctionCtrl* functions;
  kscGlobalVariableCtrl* globals;
  kscByteCode* code;
  kscReporter* reporter;
  i32 depth = 0;         // nesting of the node being handled
  bool tooDeep = false;  // the nesting limit was reported for this function
};

struct kscSyntaxNode {
  kscSyntaxNode(i32 kind, i32 line, kscSyntaxNode* a = nullptr, kscSyntaxNode* b = nullptr, kscSyntaxNode* c = nullptr,
                kscSyntaxNode* d = nullptr, i32 count = 0);

  void TypeCheck(kscCompileContext& ctx);
  void Generate(kscCompileContext& ctx);
  void EmitOperand(kscCompileContext& ctx) const;
  bool IsLocalReference() const { return m_isLocal != 0; }

  i32 m_kind;
  kscSyntaxNode* m_children[4];
  i32 m_childCount;
  i32 m_type = 0;
  u8 m_isLocal = 1;
  i32 m_localIndex = -1;
  i32 m_globalIndex = -1;
  const char* m_name = "";  // kept by the compiler with the tree
  f32 m_floatValue = 0.0f;
  i32 m_value = 0;
  std::vector<i32> m_argTypes;
  i32 m_line;

 private:
  void CheckChildren(kscCompileContext& ctx);
  void CheckDeclaration(kscCompileContext& ctx);
  void CheckName(kscCompileContext& ctx);
  void CheckCall(kscCompileContext& ctx);
  void CheckOperator(kscCompileContext& ctx, bool unary);
  void GenerateCall(kscCompileContext& ctx);
  void GenerateAssignment(kscCompileContext& ctx);
  void GenerateChildren(kscCompileContext& ctx);
};

// Deeper trees than this are refused with an error instead of recursing on.
constexpr i32 kscMAX_NODE_DEPTH = 3000;
