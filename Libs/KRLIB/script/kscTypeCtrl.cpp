/*
 * Keeps one name index for types and their aliases, so that either spelling leads to the same
 * entry of the type list, whose position is the type's index.
 */
#include "script/kscTypeCtrl.h"

#include "Core/krCharClass.h"
#include "Core/krLogChannelManager.h"

std::string kscNameKey(const char* name) {
  std::string key(name ? name : "");
  for (char& c : key) c = krToLowerAscii(c);
  return key;
}

u32 kscNameNoCaseTraits::Hash(const char* text) {
  u32 h = 0;
  if (!text) return 0;
  for (; *text; ++text) {
    const char c = krToLowerAscii(*text);
    // Sign extension is spelled out so that the hash does not depend on whether plain char is
    // signed: byte 0xE9 enters as 0xFFFFFFE9.
    h = (h << 1) ^ static_cast<u32>(static_cast<i32>(static_cast<signed char>(c)));
  }
  return h;
}

i32 kscTypeCtrl::RegisterType(const krString& name, kscToStringHook toString) {
  const i32* found = m_names.Find(name.GetText());
  if (found && *found != -1) {
    krLogReport(krLOG_WARNING, "Libs/KRLIB/script/kscTypeCtrl", 117,
                "Vous tentez de cr\xe9"
                "er deux fois le type %s",
                name.GetText());
    // The first type registered also has index 0, so the result alone does not reveal a refusal.
    return 0;
  }
  const i32 index = GetTypeCount();
  m_types.emplace_back();
  ++m_revision;
  m_types.back().m_name = name;
  m_types.back().m_pToString = toString;
  bool inserted = false;
  m_names.Insert(name.GetText(), name, index, &inserted)->m_value = index;
  return index;
}

void kscTypeCtrl::AddAlias(const krString& typeName, const krString& alias) {
  const i32 index = FindType(typeName);
  if (!IsValid(index)) return;  // a caller's error; nothing to attach the alias to
  bool inserted = false;
  m_names.Insert(alias.GetText(), alias, index, &inserted)->m_value = index;
  EditType(index).m_aliases.push_back(alias);
}

i32 kscTypeCtrl::FindType(const char* name) const {
  const i32* found = m_names.Find(name ? name : "");
  return found ? *found : -1;
}

void kscTypeCtrl::GetTypeName(i32 index, krString& out) const {
  // The index must be valid; an empty name leaves `out` as it was.
  const kscType& type = GetType(index);
  if (!type.m_name.IsEmpty()) out = type.m_name;
}
