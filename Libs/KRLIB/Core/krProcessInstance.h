// The one live object of a class in the process: a class T that derives from
// krProcessInstance<T> (constructed with `this`) is reached through
// T::GetInstance() from its construction to its destruction; a newer object
// takes the place of an older one, and the place is emptied only by the
// object that holds it.
#pragma once

template <class T>
class krProcessInstance {
 public:
  static T* GetInstance() { return s_pInstance; }

 protected:
  explicit krProcessInstance(T* self) {
    s_pInstance = self;
    s_pHolder = this;
  }
  ~krProcessInstance() {
    if (s_pHolder != this) return;
    s_pInstance = nullptr;
    s_pHolder = nullptr;
  }
  krProcessInstance(const krProcessInstance&) = delete;
  krProcessInstance& operator=(const krProcessInstance&) = delete;

 private:
  static inline T* s_pInstance = nullptr;
  static inline const krProcessInstance* s_pHolder = nullptr;
};
