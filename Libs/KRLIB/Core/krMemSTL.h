// Allocator adapter through which the engine's containers take their storage
// from the memory manager (category "STL"; the INI classes use "Ini").
#pragma once

#include <list>
#include <map>
#include <new>
#include <unordered_map>
#include <vector>

#include "Core/krMem.h"

// Holds no state: the category is part of the type, so a block taken through one instance may be
// freed through another. Blocks are requested and released in the same raw mode.
template <class T, i32 Category = krMEMCAT_STL>
class krMemSTL {
 public:
  typedef T value_type;
  typedef std::size_t size_type;
  typedef std::ptrdiff_t difference_type;
  typedef std::true_type is_always_equal;

  // std::allocator_traits can rebind by itself only templates whose parameters are all types; the
  // integer Category needs this member, which also keeps a container's nodes in its category.
  template <class U>
  struct rebind {
    typedef krMemSTL<U, Category> other;
  };

  // The source name and lines under which container blocks are recorded.
  static constexpr const char* kSourceName = "Core/krMemSTL.h";
  static constexpr i32 kAllocateLine = 31;
  static constexpr i32 kDeallocateLine = 58;

  krMemSTL() noexcept = default;
  template <class U>
  krMemSTL(const krMemSTL<U, Category>&) noexcept {}

  // Keeps the byte count within u32: for a 12-byte T the limit is 357913941 elements, so the
  // product in allocate cannot wrap.
  size_type max_size() const noexcept { return 0xFFFFFFFFu / sizeof(T); }

  T* allocate(size_type n) {
    if (n > max_size()) throw std::bad_array_new_length();
    const u32 bytes = static_cast<u32>((n ? n : 1) * sizeof(T));
    // Works like operator new: an installed handler may free memory, so the request is repeated
    // after each call to it; without a handler std::bad_alloc ends the loop.
    for (;;) {
      void* p = krMemAlloc(bytes, 1, Category, krMEM_RAW, kSourceName, kAllocateLine);
      if (p) return static_cast<T*>(p);
      std::new_handler handler = std::get_new_handler();
      if (!handler) throw std::bad_alloc();
      handler();
    }
  }

  void deallocate(T* p, size_type) noexcept {
    if (p) krMemFree(p, krMEM_RAW, kSourceName, kDeallocateLine);
  }

  template <class U>
  bool operator==(const krMemSTL<U, Category>&) const noexcept {
    return true;
  }
};

// Containers over the memory manager.
template <class T, i32 Category = krMEMCAT_STL>
using krVector = std::vector<T, krMemSTL<T, Category>>;
template <class T, i32 Category = krMEMCAT_STL>
using krList = std::list<T, krMemSTL<T, Category>>;
template <class K, class V, class Less = std::less<K>, i32 Category = krMEMCAT_STL>
using krMap = std::map<K, V, Less, krMemSTL<std::pair<const K, V>, Category>>;
template <class K, class V, class Hash = std::hash<K>, class Eq = std::equal_to<K>, i32 Category = krMEMCAT_STL>
using krHashMap = std::unordered_map<K, V, Hash, Eq, krMemSTL<std::pair<const K, V>, Category>>;
