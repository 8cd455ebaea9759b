// The table of the value types scripts can name: each type has an index (its
// registration order), a name, aliases, a stack size and the hooks through
// which the engine makes, builds, destroys and prints its values.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Core/krMem.h"
#include "Core/krPrimeHashMap.h"
#include "Core/krStringBasic.h"

// One word of the script stack. Sizes, slots and frame indexes count in
// 32-bit units as the word code writes them, but a stack word also holds
// the address of a value, so here it is pointer-sized: every value keeps
// its slot count (void 0; f32, s32, krBool 1; krString 3 storage slots and
// one address slot) and each slot is 64 bits wide. Code words stay 32-bit.
typedef std::uintptr_t kscStackWord;

typedef void* (*kscNewHook)();
typedef void (*kscConstructHook)(void* value);
typedef void (*kscDestroyHook)(void* value);
typedef void (*kscToStringHook)(const void* value, krString& out);

struct kscType {
  krString m_name;
  std::vector<krString> m_aliases;
  kscNewHook m_pNew = nullptr;
  kscConstructHook m_pConstruct = nullptr;
  kscDestroyHook m_pDestroy = nullptr;
  u32 m_size = 0;  // in 32-bit units of 4 bytes: size / 4 stack slots
  kscToStringHook m_pToString = nullptr;
};

// Names are matched without regard to ASCII case; the hash is taken over the
// lower-cased bytes so that every spelling of a name finds its bucket.
struct kscNameNoCaseTraits {
  static u32 Hash(const char* text);
  static u32 Hash(const krString& key) { return Hash(key.GetData()); }
  static bool Equal(const krString& a, const char* b) { return krString::StrICmp(a.GetText(), b ? b : "") == 0; }
  static bool Equal(const krString& a, const krString& b) { return Equal(a, b.GetText()); }
};

// A name's key in the tables' indexes: its ASCII letters lower-cased.
std::string kscNameKey(const char* name);

enum : i32 {
  kscTYPE_VOID = 0,
  kscTYPE_F32 = 1,
  kscTYPE_S32 = 2,
  kscTYPE_KRBOOL = 3,
  kscTYPE_KRSTRING = 4,
};

class kscTypeCtrl {
 public:
  kscTypeCtrl() : m_names(100) {}
  ~kscTypeCtrl() = default;
  kscTypeCtrl(const kscTypeCtrl&) = delete;
  kscTypeCtrl& operator=(const kscTypeCtrl&) = delete;

  // The new type's index; 0 (with a warning) when the name is already a
  // type or an alias.
  i32 RegisterType(const krString& name, kscToStringHook toString);
  // The type name must be registered (alias names count).
  void AddAlias(const krString& typeName, const krString& alias);
  i32 FindType(const char* name) const;
  i32 FindType(const krString& name) const { return FindType(name.GetText()); }
  const kscType& GetType(i32 index) const { return m_types[static_cast<size_t>(index)]; }
  // A type's entry to change (its size and hooks, at registration).
  kscType& EditType(i32 index) {
    ++m_revision;
    return m_types[static_cast<size_t>(index)];
  }
  // Grows whenever a type is registered or changed.
  u32 GetRevision() const { return m_revision; }
  void GetTypeName(i32 index, krString& out) const;
  kscToStringHook GetToString(i32 index) const { return GetType(index).m_pToString; }
  i32 GetTypeCount() const { return static_cast<i32>(m_types.size()); }
  bool IsValid(i32 index) const { return index >= 0 && index < GetTypeCount(); }

 private:
  krPrimeHashMap<krString, i32, kscNameNoCaseTraits, krMEMCAT_SCRIPT> m_names;
  std::vector<kscType> m_types;
  u32 m_revision = 0;
};
