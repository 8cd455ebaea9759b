// A slot of a service table: a service that a higher layer answers for a
// lower one, which cannot include it. The slot records the owner that filled
// it, and the answer it gives while empty is written once, where the table
// declares it:
//
//   struct simCityServices {
//     wdServiceSlot<bool()> freePriceCheat{false};
//     wdServiceSlot<void(std::vector<simCityHouse*>&)> houses;  // none
//   };
//   services.houses.Set(this, [](std::vector<simCityHouse*>& out) { ... });
//   services.houses(list);  // the owner's answer, or the empty one
//
// Every slot of the process is listed, so an owner's leaving empties exactly
// the slots it filled (wdEmptyServicesOf): a controller's slots are emptied
// when it is killed, unregistered or destroyed, whatever table they sit in.
#pragma once

#include <functional>
#include <type_traits>
#include <utility>

// What every slot shares: its owner and its place in the process's list.
class wdServiceSlotBase {
 public:
  wdServiceSlotBase(const wdServiceSlotBase&) = delete;
  wdServiceSlotBase& operator=(const wdServiceSlotBase&) = delete;

  // The owner that filled the slot, null while it is empty.
  const void* Owner() const { return m_owner; }

 protected:
  wdServiceSlotBase();
  ~wdServiceSlotBase();
  virtual void Empty() = 0;

  const void* m_owner = nullptr;

 private:
  friend void wdEmptyServicesOf(const void* owner);
  wdServiceSlotBase* m_previous = nullptr;
  wdServiceSlotBase* m_next = nullptr;
};

// Empties every slot the owner filled, in every table; a null owner empties
// nothing.
void wdEmptyServicesOf(const void* owner);

template <class Signature>
class wdServiceSlot;

template <class R, class... Args>
class wdServiceSlot<R(Args...)> final : public wdServiceSlotBase {
  struct NoAnswer {};
  using Answer = std::conditional_t<std::is_void_v<R>, NoAnswer, R>;

 public:
  using Function = std::function<R(Args...)>;

  // An empty slot answers R's default (0, false, null, an empty string),
  // or does nothing when R is void.
  wdServiceSlot() = default;
  // An empty slot answers `empty`.
  explicit wdServiceSlot(Answer empty) requires(!std::is_void_v<R>) : m_empty(std::move(empty)) {}
  // An empty slot answers what `empty` makes of the question (the key
  // itself for a text that nobody translates, the caller's own height).
  template <class F>
  requires(!std::is_void_v<R> && std::is_convertible_v<F, R (*)(Args...)>) explicit wdServiceSlot(F empty)
      : m_emptyAnswer(empty) {}
  ~wdServiceSlot() = default;

  // Fills the slot for the owner; an empty function empties it.
  void Set(const void* owner, Function function) {
    m_function = std::move(function);
    m_owner = m_function ? owner : nullptr;
  }
  // Fills the slot only while it is empty; true when it was filled.
  bool SetIfEmpty(const void* owner, Function function) {
    if (m_function) return false;
    Set(owner, std::move(function));
    return true;
  }
  void Clear() { Empty(); }

  explicit operator bool() const { return static_cast<bool>(m_function); }

  // The owner's answer, or the empty answer while nobody fills the slot.
  R operator()(Args... args) const {
    if constexpr (std::is_void_v<R>) {
      if (m_function) m_function(std::forward<Args>(args)...);
    } else {
      if (m_function) return m_function(std::forward<Args>(args)...);
      if (m_emptyAnswer) return m_emptyAnswer(std::forward<Args>(args)...);
      return m_empty;
    }
  }

 private:
  void Empty() override {
    m_function = nullptr;
    m_owner = nullptr;
  }

  Function m_function;
  [[no_unique_address]] Answer m_empty{};
  R (*m_emptyAnswer)(Args...) = nullptr;
};

// An owner that empties its slots when it goes: a short-lived filler (a test,
// a panel) holds one and fills with its address.
class wdServiceOwner {
 public:
  wdServiceOwner() = default;
  wdServiceOwner(const wdServiceOwner&) = delete;
  wdServiceOwner& operator=(const wdServiceOwner&) = delete;
  ~wdServiceOwner() { wdEmptyServicesOf(this); }
};
