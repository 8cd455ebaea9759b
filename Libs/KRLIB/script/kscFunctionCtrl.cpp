/*
 * Keeps every callable function in one vector and finds entries through a map from name key to a
 * list of indexes, then by comparing argument types. A declaration creates the entry; BindNative
 * or SetScriptCode then gives it something to run and raises the revision. Entries are not removed
 * here, so an index keeps its meaning for the life of the table, while a reference into the vector
 * may dangle after the next declaration.
 */
#include "script/kscFunctionCtrl.h"

#include <algorithm>
#include <cstdio>

#include "Core/krLogChannelManager.h"

void kscFunctionCtrl::Message(const char* format, const char* text) const {
  char message[256];
  std::snprintf(message, sizeof message, format, text);
  if (m_pReporter)
    m_pReporter->ReportMessage(message, 0);
  else
    KR_LOG(krLOG_WARNING, "%s", message);
}

i32 kscFunctionCtrl::DeclareFunction(const krString& name, const krString& returnType,
                                     const std::vector<krString>& argTypes, bool isOperator) {
  // An unknown type becomes -1 here. Stored argument types are never -1, so such a list cannot
  // match an existing entry and goes on to the error below.
  std::vector<i32> resolved;
  resolved.reserve(argTypes.size());
  for (const krString& t : argTypes) resolved.push_back(m_pTypes ? m_pTypes->FindType(t) : -1);
  const i32 existing = FindBySignature(name, resolved);
  if (existing != -1) {
    // The literal is split because a hex escape takes every hex digit after it: unbroken, the c of
    // "clar" would be read as \xe9c.
    Message(
        "Fonction %s d\xe9j\xe0 d\xe9"
        "clar\xe9"
        "e",
        name.GetText());
    return existing;
  }
  m_functions.emplace_back();
  const i32 index = GetCount() - 1;
  m_byName[kscNameKey(name.GetText())].push_back(index);
  // This reference holds only because nothing more is appended before the return.
  kscFunction& f = m_functions.back();
  f.m_name = name;
  f.m_operator = isOperator ? 1 : 0;
  f.m_returnType = m_pTypes ? m_pTypes->FindType(returnType) : -1;
  if (f.m_returnType == -1) {
    Message("Type %s inconnu", returnType.GetText());
    return -1;
  }
  f.m_argTypes.assign(argTypes.size(), 0);
  for (size_t i = 0; i < argTypes.size(); ++i) {
    if (resolved[i] == -1) {
      Message("Type %s inconnu", argTypes[i].GetText());
      return -1;
    }
    f.m_argTypes[i] = resolved[i];
  }
  return index;
}

i32 kscFunctionCtrl::DeclareFunction(const krString& name, const krString& returnType, const krString& arg1,
                                     bool isOperator) {
  return DeclareFunction(name, returnType, std::vector<krString>{arg1}, isOperator);
}

i32 kscFunctionCtrl::DeclareFunction(const krString& name, const krString& returnType, const krString& arg1,
                                     const krString& arg2, bool isOperator) {
  return DeclareFunction(name, returnType, std::vector<krString>{arg1, arg2}, isOperator);
}

i32 kscFunctionCtrl::DeclareScriptFunction(const krString& name, const krString& returnType,
                                           const std::vector<krString>& argTypes, const std::vector<krString>& argNames,
                                           bool isOperator) {
  const i32 index = DeclareFunction(name, returnType, argTypes, isOperator);
  // Also runs when the signature already existed, so a later declaration replaces the argument
  // names. GetArgName indexes them unchecked, so there must be one name per type.
  if (index != -1) m_functions[static_cast<size_t>(index)].m_argNames = argNames;
  return index;
}

// Binding again replaces both adapter and built-in operator; leaving out the last argument sets
// the operator back to None. An invalid index, such as -1 from a failed declaration, is ignored.
void kscFunctionCtrl::BindNative(i32 index, kscNativeAdapter adapter, kscBuiltinOp builtin) {
  if (!IsValid(index)) return;
  kscFunction& f = m_functions[static_cast<size_t>(index)];
  f.m_kind = kscFUNC_NATIVE;
  f.m_pAdapter = adapter;
  f.m_builtin = builtin;
  ++m_revision;
}

void kscFunctionCtrl::SetScriptCode(i32 index, i32 codeIndex) {
  if (!IsValid(index)) return;
  kscFunction& f = m_functions[static_cast<size_t>(index)];
  f.m_kind = kscFUNC_SCRIPT;
  f.m_codeIndex = codeIndex;
  ++m_revision;
}

i32 kscFunctionCtrl::FindFunction(const char* name, const std::vector<krString>& argTypes) const {
  std::vector<i32> resolved;
  resolved.reserve(argTypes.size());
  for (const krString& t : argTypes) resolved.push_back(m_pTypes ? m_pTypes->FindType(t) : -1);
  return FindBySignature(name, resolved);
}

// The return type takes no part, so two functions differing only in it count as one. Lengths must
// agree too: a call with (s32) does not find f(s32, s32). Indexes are listed in declaration order,
// so the earliest match wins.
i32 kscFunctionCtrl::FindBySignature(const char* name, std::span<const i32> argTypes) const {
  auto it = m_byName.find(kscNameKey(name));
  if (it == m_byName.end()) return -1;
  for (i32 i : it->second) {
    const std::vector<i32>& types = At(i).m_argTypes;
    if (std::equal(types.begin(), types.end(), argTypes.begin(), argTypes.end())) return i;
  }
  return -1;
}

kscNativeAdapter kscFunctionCtrl::GetNative(i32 index) const {
  // As u32, -1 becomes 4294967295, so one comparison rejects negative and too large indexes alike.
  if (static_cast<u32>(index) >= static_cast<u32>(GetCount())) {
    const char* text =
        "Attention! Risque important de mauvaise ex\xe9"
        "cution li\xe9 aux erreurs de compilation!";
    if (m_pReporter)
      m_pReporter->ReportError(text, 1);
    else
      KR_LOG(krLOG_WARNING, "%s", text);
    return nullptr;
  }
  return At(index).m_pAdapter;
}

// For Add taking types named s32 and f32 and returning s32 the result is "Add_R_s32_s32_f32", or
// "Add_R_s32_M_s32_f32" for an operator. An invalid type adds no text, but an argument keeps its
// underscore.
void kscFunctionCtrl::GetDecoratedName(i32 index, krString& out) const {
  const kscFunction& f = At(index);
  krString name;
  name.Append(f.m_name);
  auto appendType = [&](i32 type) {
    if (m_pTypes && m_pTypes->IsValid(type)) name.Append(m_pTypes->GetType(type).m_name);
  };
  name.AppendText("_R_");
  appendType(f.m_returnType);
  if (f.m_operator) name.AppendText("_M");
  for (i32 type : f.m_argTypes) {
    name.AppendText("_");
    appendType(type);
  }
  out = std::move(name);
}

void kscFunctionCtrl::ResetScriptFunctions() {
  ++m_revision;
  for (kscFunction& f : m_functions) {
    if (f.m_kind != kscFUNC_SCRIPT) continue;
    f.m_kind = kscFUNC_DECLARED;
    f.m_codeIndex = 0;
    f.m_pAdapter = nullptr;
    f.m_builtin = kscBuiltinOp::None;
    f.m_operator = 0;
  }
}
