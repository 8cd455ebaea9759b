// Chained hash map with prime bucket counts, the layout of the engine's
// name-keyed tables: a new key goes to the front of its bucket's chain, the
// table grows to the first prime not below the element count when an
// insertion would make that count exceed the bucket count, and iteration runs
// bucket by bucket along each chain. Nodes and buckets come from the memory
// manager in the category given.
//
// Traits give `static u32 Hash(const L&)` and `static bool Equal(const K&,
// const L&)` for every lookup type L the user needs.
#pragma once

#include <utility>

#include "Core/krMemSTL.h"

// The bucket counts: the first prime not below a wanted count.
inline u32 krNextPrime(u32 wanted) {
  static const u32 kPrimes[] = {53u,        97u,        193u,       389u,       769u,        1543u,       3079u,
                                6151u,      12289u,     24593u,     49157u,     98317u,      196613u,     393241u,
                                786433u,    1572869u,   3145739u,   6291469u,   12582917u,   25165843u,   50331653u,
                                100663319u, 201326611u, 402653189u, 805306457u, 1610612741u, 3221225473u, 4294967291u};
  for (u32 p : kPrimes)
    if (p >= wanted) return p;
  return kPrimes[sizeof(kPrimes) / sizeof(kPrimes[0]) - 1];
}

template <class K, class V, class Traits, i32 Category>
class krPrimeHashMap {
 public:
  struct Node {
    Node* m_pNext;
    K m_key;
    V m_value;
  };

  explicit krPrimeHashMap(u32 bucketHint = 100) { Allocate(krNextPrime(bucketHint)); }
  ~krPrimeHashMap() {
    Clear();
    BucketAlloc().deallocate(m_ppBuckets, m_bucketCount);
  }
  krPrimeHashMap(const krPrimeHashMap&) = delete;
  krPrimeHashMap& operator=(const krPrimeHashMap&) = delete;

  u32 GetCount() const { return m_count; }
  u32 GetBucketCount() const { return m_bucketCount; }

  template <class L>
  Node* FindNode(const L& key) const {
    for (Node* n = m_ppBuckets[Traits::Hash(key) % m_bucketCount]; n; n = n->m_pNext)
      if (Traits::Equal(n->m_key, key)) return n;
    return nullptr;
  }

  template <class L>
  V* Find(const L& key) const {
    Node* n = FindNode(key);
    return n ? &n->m_value : nullptr;
  }

  // The node of the key; a new node made from (key, value) when none exists.
  // `inserted` tells which.
  template <class L, class KK, class VV>
  Node* Insert(const L& lookup, KK&& key, VV&& value, bool* inserted) {
    Grow(m_count + 1);
    Node*& head = m_ppBuckets[Traits::Hash(lookup) % m_bucketCount];
    for (Node* n = head; n; n = n->m_pNext) {
      if (Traits::Equal(n->m_key, lookup)) {
        if (inserted) *inserted = false;
        return n;
      }
    }
    Node* n = NodeAlloc().allocate(1);
    new (n) Node{head, std::forward<KK>(key), std::forward<VV>(value)};
    head = n;
    ++m_count;
    if (inserted) *inserted = true;
    return n;
  }

  // Unlinks and destroys the node of the key; false when there is none.
  template <class L>
  bool Erase(const L& key) {
    Node** link = &m_ppBuckets[Traits::Hash(key) % m_bucketCount];
    for (; *link; link = &(*link)->m_pNext) {
      if (Traits::Equal((*link)->m_key, key)) {
        Node* n = *link;
        *link = n->m_pNext;
        Destroy(n);
        --m_count;
        return true;
      }
    }
    return false;
  }

  void Clear() {
    for (u32 b = 0; b < m_bucketCount; ++b) {
      for (Node* n = m_ppBuckets[b]; n;) {
        Node* next = n->m_pNext;
        Destroy(n);
        n = next;
      }
      m_ppBuckets[b] = nullptr;
    }
    m_count = 0;
  }

  // Calls f(key, value) for every element in iteration order.
  template <class F>
  void ForEach(F&& f) const {
    for (u32 b = 0; b < m_bucketCount; ++b)
      for (Node* n = m_ppBuckets[b]; n; n = n->m_pNext) f(n->m_key, n->m_value);
  }

 private:
  typedef krMemSTL<Node, Category> NodeAllocator;
  typedef krMemSTL<Node*, Category> BucketAllocator;
  static NodeAllocator NodeAlloc() { return NodeAllocator(); }
  static BucketAllocator BucketAlloc() { return BucketAllocator(); }

  void Allocate(u32 count) {
    m_ppBuckets = BucketAlloc().allocate(count);
    for (u32 b = 0; b < count; ++b) m_ppBuckets[b] = nullptr;
    m_bucketCount = count;
  }

  void Destroy(Node* n) {
    n->~Node();
    NodeAlloc().deallocate(n, 1);
  }

  // Rehash into the first prime not below the wanted count when it exceeds
  // the bucket count; each old chain is taken from its front.
  void Grow(u32 wanted) {
    if (wanted <= m_bucketCount) return;
    u32 count = krNextPrime(wanted);
    if (count <= m_bucketCount) return;
    Node** old = m_ppBuckets;
    u32 oldCount = m_bucketCount;
    Allocate(count);
    for (u32 b = 0; b < oldCount; ++b) {
      while (Node* n = old[b]) {
        old[b] = n->m_pNext;
        Node*& head = m_ppBuckets[Traits::Hash(n->m_key) % count];
        n->m_pNext = head;
        head = n;
      }
    }
    BucketAlloc().deallocate(old, oldCount);
  }

  Node** m_ppBuckets = nullptr;
  u32 m_bucketCount = 0;
  u32 m_count = 0;
};
