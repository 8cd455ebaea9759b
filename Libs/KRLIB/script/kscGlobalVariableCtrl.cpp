/*
 * Stores each global across four parallel arrays sharing one index, with a map from name key to
 * that index. Storage is made by the type's hook, points into the literal list, or is null for an
 * external global; Reset frees only the first kind.
 */
#include "script/kscGlobalVariableCtrl.h"

#include <cstdio>

#include "Core/krMem.h"
#include "script/kscTypeCtrl.h"

void kscGlobalVariableCtrl::Append(const krString& name, i32 type, void* storage, u8 literal) {
  // Must precede the pushes, while the size is still the new index. emplace leaves an existing key
  // alone.
  m_byName.emplace(kscNameKey(name.GetText()), static_cast<i32>(m_names.size()));
  m_names.push_back(name);
  m_types.push_back(type);
  m_storage.push_back(storage);
  m_literal.push_back(literal);
}

void kscGlobalVariableCtrl::DeclareGlobal(const krString& name, const krString& typeName, bool external) {
  if (FindGlobal(name) != -1) return;
  const i32 type = m_pTypes ? m_pTypes->FindType(typeName) : -1;
  void* storage = nullptr;
  if (!external && m_pTypes && m_pTypes->IsValid(type)) {
    if (kscNewHook make = m_pTypes->GetType(type).m_pNew) storage = make();
  }
  Append(name, type, storage, 0);
}

void kscGlobalVariableCtrl::AddStringLiteral(const krString& text, krString& name) {
  char number[32];
  // Numbers follow the literal count, so the first is "kscSTRING0", and again after Reset.
  std::snprintf(number, sizeof number, "kscSTRING%u", static_cast<u32>(m_literals.size()));
  m_literals.emplace_back(text);
  name = number;
  Append(name, m_pTypes ? m_pTypes->FindType("krString") : -1, &m_literals.back(), 1);
}

i32 kscGlobalVariableCtrl::FindGlobal(const char* name) const {
  auto it = m_byName.find(kscNameKey(name));
  return it == m_byName.end() ? -1 : it->second;
}

void kscGlobalVariableCtrl::Reset() {
  for (size_t i = 0; i < m_names.size(); ++i) {
    void* storage = m_storage[i];
    // A literal's string belongs to m_literals, which is cleared below, so freeing it here would
    // release it twice.
    if (m_literal[i] || !storage) continue;
    if (m_pTypes && m_pTypes->IsValid(m_types[i])) {
      if (kscDestroyHook destroy = m_pTypes->GetType(m_types[i]).m_pDestroy) destroy(storage);
    }
    krMemFree(storage, krMEM_OBJECT, __FILE__, __LINE__);
  }
  m_names.clear();
  m_types.clear();
  m_storage.clear();
  m_literal.clear();
  m_literals.clear();
  m_byName.clear();
}
