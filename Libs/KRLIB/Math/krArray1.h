// One-dimensional array over memory-manager storage. The array frees its
// data only when it owns it.
#pragma once

#include <utility>

#include "Core/krMem.h"
#include "Core/krTypes.h"

template <class T>
class krArray1 {
 public:
  T* m_pData = nullptr;
  u32 m_count = 0;
  u8 m_ownsData = 1;

  krArray1() = default;
  krArray1(const krArray1&) = delete;
  krArray1& operator=(const krArray1&) = delete;
  krArray1(krArray1&& o) noexcept { Take(o); }
  krArray1& operator=(krArray1&& o) noexcept {
    if (this != &o) {
      Free();
      Take(o);
    }
    return *this;
  }
  ~krArray1() { Free(); }

  // Takes the new values; the old data is not freed.
  void Set(T* data, u32 count, bool owns) {
    m_pData = data;
    m_count = count;
    m_ownsData = owns ? 1 : 0;
  }

  // Frees owned data first, then takes the new values.
  void Attach(T* data, u32 count, bool owns) {
    ReleaseOwned();
    Set(data, count, owns);
  }

  void Free() {
    ReleaseOwned();
    Set(nullptr, 0, true);
  }

  T* GetData() const { return m_pData; }
  u32 GetCount() const { return m_count; }
  bool OwnsData() const { return m_ownsData != 0; }
  T& operator[](u32 i) { return m_pData[i]; }
  const T& operator[](u32 i) const { return m_pData[i]; }

 private:
  void ReleaseOwned() {
    if (m_ownsData && m_pData) krMem::Instance()->Free(m_pData, krMEM_RAW, "krArray1.h", __LINE__);
  }

  void Take(krArray1& o) {
    Set(o.m_pData, o.m_count, o.m_ownsData != 0);
    o.Set(nullptr, 0, true);
  }
};
