// A registry of one template instance per 32-bit class id, from which new
// objects of the class are made. T answers GetClassID(), GetClassName(out)
// and CreateInstance(). With owned instances the registry destroys them;
// a second instance for a registered id is destroyed when duplicates are
// discarded, else left with its caller.
#pragma once

#include <unordered_map>

#include "Core/krMem.h"
#include "Core/krStringBasic.h"
#include "Core/krTypes.h"

template <class T>
class ClassRegisterByID {
 public:
  static constexpr u32 kBucketHint = 100;

  ClassRegisterByID(bool ownsInstances, bool discardDuplicates)
      : m_ownsInstances(ownsInstances ? 1 : 0), m_discardDuplicates(discardDuplicates ? 1 : 0) {
    m_map.reserve(kBucketHint);
  }
  ~ClassRegisterByID() { Clear(); }
  ClassRegisterByID(const ClassRegisterByID&) = delete;
  ClassRegisterByID& operator=(const ClassRegisterByID&) = delete;

  // True when the instance was stored (it then belongs to the registry).
  bool Register(T* instance) {
    if (!instance) return false;
    T*& slot = m_map[instance->GetClassID()];
    if (!slot) {
      slot = instance;
      return true;
    }
    if (m_discardDuplicates) KR_DELETE(instance);
    return false;
  }

  T* Find(u32 id) const {
    const auto found = m_map.find(id);
    return found == m_map.end() ? nullptr : found->second;
  }

  // The id whose class name equals the name without regard to case; 0 for
  // a null or empty name or no match.
  u32 FindIDByName(const char* name) const {
    if (!name || !*name) return 0;
    krStringBasic<char> className;
    for (const auto& entry : m_map) {
      if (!entry.second) continue;
      entry.second->GetClassName(&className);
      if (krStringBasic<char>::StrICmp(className.GetText(), name) == 0) return entry.second->GetClassID();
    }
    return 0;
  }

  u32 GetCount() const {
    u32 n = 0;
    for (const auto& entry : m_map) n += entry.second ? 1 : 0;
    return n;
  }

  void Clear() {
    if (m_ownsInstances) {
      for (auto& entry : m_map) KR_DELETE(entry.second);
    }
    m_map.clear();
  }

 private:
  u8 m_ownsInstances;
  u8 m_discardDuplicates;
  std::unordered_map<u32, T*> m_map;
};
