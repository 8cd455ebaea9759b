// Every global variable of the compiled scripts, and every string literal,
// which the compiler turns into a hidden krString global named "kscSTRING"
// and its number. A global is known to the word code by its index.
#pragma once

#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

#include "Core/krStringBasic.h"

class kscTypeCtrl;

class kscGlobalVariableCtrl {
 public:
  explicit kscGlobalVariableCtrl(kscTypeCtrl* types = nullptr) : m_pTypes(types) {}
  ~kscGlobalVariableCtrl() { Reset(); }
  kscGlobalVariableCtrl(const kscGlobalVariableCtrl&) = delete;
  kscGlobalVariableCtrl& operator=(const kscGlobalVariableCtrl&) = delete;

  void SetTypeCtrl(kscTypeCtrl* types) { m_pTypes = types; }

  // A name already declared (without regard to case) is left as it is.
  void DeclareGlobal(const krString& name, const krString& typeName, bool external);
  // A new krString global holding a copy of the text; its name comes back.
  void AddStringLiteral(const krString& text, krString& name);
  i32 FindGlobal(const char* name) const;
  i32 FindGlobal(const krString& name) const { return FindGlobal(name.GetText()); }
  i32 GetGlobalType(i32 index) const { return m_types[static_cast<size_t>(index)]; }
  void* GetGlobalAddress(i32 index) const { return m_storage[static_cast<size_t>(index)]; }
  // Destroys and frees the owned storage; empties the table and the literals.
  void Reset();

  // The parallel arrays, read by listings.
  i32 GetCount() const { return static_cast<i32>(m_names.size()); }
  const krString& GetName(i32 index) const { return m_names[static_cast<size_t>(index)]; }
  bool IsLiteral(i32 index) const { return m_literal[static_cast<size_t>(index)] != 0; }

 private:
  void Append(const krString& name, i32 type, void* storage, u8 literal);

  kscTypeCtrl* m_pTypes;
  std::vector<krString> m_names;
  std::vector<i32> m_types;
  std::vector<void*> m_storage;
  std::vector<u8> m_literal;
  std::deque<krString> m_literals;
  std::unordered_map<std::string, i32>
      m_byName;  // name key -> first index  // elements stay where they are while the list grows
};
