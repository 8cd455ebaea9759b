// Polymorphic holder of one vector: a virtual destructor that frees the
// storage, then the vector itself. Storage comes from the memory manager
// through the container allocator.
#pragma once

#include "Core/krMemSTL.h"

template <class T, i32 Category = krMEMCAT_STL>
class VectorObject {
 public:
  typedef krVector<T, Category> Vector;
  typedef typename Vector::iterator iterator;
  typedef typename Vector::const_iterator const_iterator;

  VectorObject() = default;
  VectorObject(const VectorObject&) = default;
  VectorObject(VectorObject&&) noexcept = default;
  VectorObject(std::initializer_list<T> values) : m_vector(values) {}
  VectorObject& operator=(const VectorObject&) = default;
  VectorObject& operator=(VectorObject&&) noexcept = default;
  virtual ~VectorObject() = default;

  std::size_t size() const { return m_vector.size(); }
  bool empty() const { return m_vector.empty(); }
  // New elements are copies of the given value.
  void resize(std::size_t n, const T& value = T()) { m_vector.resize(n, value); }
  // Empties the vector and keeps its storage.
  void clear() { m_vector.clear(); }
  void push_back(const T& value) { m_vector.push_back(value); }

  T& operator[](std::size_t i) { return m_vector[i]; }
  const T& operator[](std::size_t i) const { return m_vector[i]; }
  T* data() { return m_vector.data(); }
  const T* data() const { return m_vector.data(); }
  iterator begin() { return m_vector.begin(); }
  iterator end() { return m_vector.end(); }
  const_iterator begin() const { return m_vector.begin(); }
  const_iterator end() const { return m_vector.end(); }

  Vector& GetVector() { return m_vector; }
  const Vector& GetVector() const { return m_vector; }

 private:
  Vector m_vector;
};
