// The table of every function a script can call: natives reached through an
// adapter, and compiled script functions. An entry is known by its index and
// found by its name and exact argument types, so a name may be overloaded.
#pragma once

#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "Core/krStringBasic.h"
#include "script/kscBuiltinOps.h"
#include "script/kscTypeCtrl.h"

// A native's adapter: called with the address just above the call's operand
// words. Word n below it (top[-n]) holds an address: for a native with a
// result, word 1 is the result and word i + 1 argument i; for a "void"
// native and for the assignment operators, word i is argument i.
typedef void (*kscNativeAdapter)(kscStackWord* top);

// Where the tables send compile diagnostics: errors fail the file being
// compiled, messages do not.
class kscReporter {
 public:
  virtual void ReportError(const char* message, i32 line) = 0;
  virtual void ReportMessage(const char* message, i32 line) = 0;

 protected:
  ~kscReporter() = default;
};

enum : i32 {
  kscFUNC_DECLARED = 0,
  kscFUNC_NATIVE = 1,
  kscFUNC_SCRIPT = 2,
};

struct kscFunction {
  krString m_name;
  i32 m_returnType = 0;
  std::vector<i32> m_argTypes;
  std::vector<krString> m_argNames;
  u8 m_operator = 0;
  i32 m_kind = kscFUNC_DECLARED;
  i32 m_codeIndex = 0;
  kscNativeAdapter m_pAdapter = nullptr;
  // Set when the adapter is a built-in operator's, which the decoder may run in line.
  kscBuiltinOp m_builtin = kscBuiltinOp::None;
};

class kscFunctionCtrl {
 public:
  explicit kscFunctionCtrl(kscTypeCtrl* types = nullptr) : m_pTypes(types) {}
  kscFunctionCtrl(const kscFunctionCtrl&) = delete;
  kscFunctionCtrl& operator=(const kscFunctionCtrl&) = delete;

  void SetTypeCtrl(kscTypeCtrl* types) { m_pTypes = types; }
  // Diagnostics go to the compiler when one is set, else to the log.
  void SetReporter(kscReporter* reporter) { m_pReporter = reporter; }

  // A declaration of an existing signature answers the existing function,
  // reported as "déjà déclarée".
  i32 DeclareFunction(const krString& name, const krString& returnType, const std::vector<krString>& argTypes,
                      bool isOperator);
  i32 DeclareFunction(const krString& name, const krString& returnType, const krString& arg1, bool isOperator);
  i32 DeclareFunction(const krString& name, const krString& returnType, const krString& arg1, const krString& arg2,
                      bool isOperator);
  i32 DeclareScriptFunction(const krString& name, const krString& returnType, const std::vector<krString>& argTypes,
                            const std::vector<krString>& argNames, bool isOperator);
  void BindNative(i32 index, kscNativeAdapter adapter, kscBuiltinOp builtin = kscBuiltinOp::None);
  void SetScriptCode(i32 index, i32 codeIndex);

  i32 FindFunction(const char* name, const std::vector<krString>& argTypes) const;
  i32 FindBySignature(const char* name, std::span<const i32> argTypes) const;
  i32 FindBySignature(const krString& name, std::span<const i32> argTypes) const {
    return FindBySignature(name.GetText(), argTypes);
  }

  i32 GetReturnType(i32 index) const { return At(index).m_returnType; }
  i32 GetArgCount(i32 index) const { return static_cast<i32>(At(index).m_argTypes.size()); }
  i32 GetArgType(i32 index, i32 arg) const { return At(index).m_argTypes[static_cast<size_t>(arg)]; }
  const krString& GetArgName(i32 index, i32 arg) const { return At(index).m_argNames[static_cast<size_t>(arg)]; }
  i32 GetCodeIndex(i32 index) const { return At(index).m_codeIndex; }
  const kscFunction& GetFunction(i32 index) const { return At(index); }
  i32 GetCount() const { return static_cast<i32>(m_functions.size()); }
  bool IsValid(i32 index) const { return index >= 0 && index < GetCount(); }

  // Null, with an error to the compiler, for an index outside the table.
  kscNativeAdapter GetNative(i32 index) const;
  bool IsScriptFunction(i32 index) const { return At(index).m_kind != kscFUNC_NATIVE; }
  bool IsCompiledScriptFunction(i32 index) const { return At(index).m_kind == kscFUNC_SCRIPT; }
  void GetDecoratedName(i32 index, krString& out) const;
  // Compiled script functions forget their code; declarations stay.
  void ResetScriptFunctions();
  // Grows whenever an entry's code or binding changes, so what was derived
  // from the table (the decoder's translated code) can tell it is stale.
  u32 GetRevision() const { return m_revision; }

 private:
  const kscFunction& At(i32 index) const { return m_functions[static_cast<size_t>(index)]; }
  void Message(const char* format, const char* text) const;

  kscTypeCtrl* m_pTypes;
  kscReporter* m_pReporter = nullptr;
  std::vector<kscFunction> m_functions;
  std::unordered_map<std::string, std::vector<i32>> m_byName;  // name key -> indexes in order
  u32 m_revision = 0;
};
