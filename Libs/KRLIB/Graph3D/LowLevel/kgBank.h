// A named resource bank: a map from a name to a shared pointer, so that every
// user asks the bank by name and the bank keeps one copy. Names hash byte by
// byte (h = 2h XOR c, bytes as signed characters) into prime bucket counts
// and compare without regard to case; callers upper-case their keys, since
// the hash depends on case. The element count is what the statistics display
// prints after the bank's label.
#pragma once

#include <memory>
#include <vector>

#include "Core/krPrimeHashMap.h"
#include "Core/krStringBasic.h"

struct kgBankNameTraits {
  static u32 Hash(const krString& name) {
    u32 h = 0;
    for (u32 i = 0; i < name.GetLength(); ++i) h = 2 * h ^ static_cast<u32>(static_cast<i32>(static_cast<i8>(name[i])));
    return h;
  }
  static bool Equal(const krString& a, const krString& b) { return krString::StrICmp(a.GetText(), b.GetText()) == 0; }
};

// Rewrites a key as "%s<%d>%s": the key without its extension (cut at the
// last dot after the last folder separator), the number, and the extension
// without its dot; a key without extension gets an empty tail.
void kgFormatUniqueKey(krString& key, i32 number);

template <class T>
class kgBank {
 public:
  explicit kgBank(const char* statLabel) : m_statLabel(statLabel) {}
  virtual ~kgBank() = default;
  kgBank(const kgBank&) = delete;
  kgBank& operator=(const kgBank&) = delete;

  // The entry of a name, inserted empty on first use; the caller assigns the
  // resource to it.
  std::shared_ptr<T>& FindOrAdd(const krString& name) {
    return m_map.Insert(name, name, std::shared_ptr<T>(), nullptr)->m_value;
  }
  // The resource of a name, empty when there is none.
  std::shared_ptr<T> Find(const krString& name) const {
    const std::shared_ptr<T>* entry = m_map.Find(name);
    return entry ? *entry : std::shared_ptr<T>();
  }
  bool Remove(const krString& name) { return m_map.Erase(name); }
  u32 GetCount() const { return m_map.GetCount(); }
  const char* GetStatLabel() const { return m_statLabel; }

  // Calls f(name, shared pointer) for every entry.
  template <class F>
  void ForEach(F&& f) const {
    m_map.ForEach(f);
  }
  // Calls f(resource) for every entry that holds one.
  template <class F>
  void ForEachResource(F&& f) const {
    m_map.ForEach([&](const krString&, const std::shared_ptr<T>& p) {
      if (p) f(*p);
    });
  }

  // Removes every entry whose resource nobody else holds (the bank's
  // reference is the only one), destroying the resource. Answers the number
  // removed.
  u32 ReleaseUnused() {
    std::vector<krString> unused;
    m_map.ForEach([&](const krString& name, const std::shared_ptr<T>& p) {
      if (p.use_count() == 1) unused.push_back(name);
    });
    for (const krString& name : unused) m_map.Erase(name);
    return static_cast<u32>(unused.size());
  }

  void Clear() { m_map.Clear(); }

 private:
  typedef krPrimeHashMap<krString, std::shared_ptr<T>, kgBankNameTraits, krMEMCAT_STL> Map;

  const char* m_statLabel;
  Map m_map;
};
