// Two-dimensional array over memory-manager storage, for grids, height maps
// and image rows: element (x, y) lies at data + y x width + x, rows follow one
// another directly. The array frees its data only when it owns it.
#pragma once

#include <cstddef>
#include <cstring>
#include <type_traits>

#include "Core/krMem.h"
#include "Core/krTypes.h"

template <class T>
class kmArray2 {
 public:
  T* m_pData = nullptr;
  u32 m_width = 0;   // elements per row
  u32 m_height = 0;  // rows
  u8 m_ownsData = 1;

  kmArray2() = default;
  kmArray2(const kmArray2&) = delete;
  kmArray2& operator=(const kmArray2&) = delete;
  kmArray2(kmArray2&& o) noexcept { Take(o); }
  kmArray2& operator=(kmArray2&& o) noexcept {
    if (this != &o) {
      Free();
      Take(o);
    }
    return *this;
  }
  ~kmArray2() { Free(); }

  // Takes the new values; the old data is not freed.
  void Set(T* data, u32 width, u32 height, bool owns) {
    m_pData = data;
    m_width = width;
    m_height = height;
    m_ownsData = owns ? 1 : 0;
  }

  // Frees owned data first, then takes the new values.
  void Attach(T* data, u32 width, u32 height, bool owns) {
    ReleaseOwned();
    Set(data, width, height, owns);
  }

  void Free() {
    ReleaseOwned();
    Set(nullptr, 0, 0, true);
  }

  T* GetPtr(u32 x, u32 y) const { return m_pData + static_cast<std::size_t>(y) * m_width + x; }
  T* GetData() const { return m_pData; }
  u32 GetWidth() const { return m_width; }
  u32 GetHeight() const { return m_height; }
  bool OwnsData() const { return m_ownsData != 0; }

  // Byte arrays only: storage for width x height elements, kept or
  // reallocated; a size of 0 frees owned data. True when storage is present.
  bool SetSize(u32 width, u32 height) requires std::is_same_v<T, unsigned char>;

 private:
  void ReleaseOwned() {
    if (m_ownsData && m_pData) krMem::Instance()->Free(m_pData, krMEM_RAW, "kmArray2.h", __LINE__);
  }

  void Take(kmArray2& o) {
    Set(o.m_pData, o.m_width, o.m_height, o.m_ownsData != 0);
    o.Set(nullptr, 0, 0, true);
  }
};

template <class T>
bool kmArray2<T>::SetSize(u32 width, u32 height) requires std::is_same_v<T, unsigned char> {
  const u64 wanted = static_cast<u64>(width) * height;
  if (wanted == 0) {
    Free();
    return true;
  }
  if (wanted > 0xFFFFFFFFu) return false;  // more than a 32-bit count can hold
  const u32 count = static_cast<u32>(wanted);
  if (!m_pData) {
    m_pData = static_cast<T*>(krMem::Instance()->Alloc(count, 1, krMEMCAT_DEFAULT, krMEM_RAW, "kmArray2.h", __LINE__));
    m_ownsData = 1;
  } else if (static_cast<u64>(m_width) * m_height != wanted) {
    if (m_ownsData) {
      void* grown = krMem::Instance()->Realloc(m_pData, count, krMEMCAT_DEFAULT, "kmArray2.h", __LINE__);
      if (!grown) return false;
      m_pData = static_cast<T*>(grown);
    } else {
      // Data the array does not own is copied into a block of its own.
      T* fresh =
          static_cast<T*>(krMem::Instance()->Alloc(count, 1, krMEMCAT_DEFAULT, krMEM_RAW, "kmArray2.h", __LINE__));
      if (!fresh) return false;
      const u64 old = static_cast<u64>(m_width) * m_height;
      std::memcpy(fresh, m_pData, static_cast<std::size_t>(old < wanted ? old : wanted));
      m_pData = fresh;
      m_ownsData = 1;
    }
  }
  m_width = width;
  m_height = height;
  return m_pData != nullptr;
}
