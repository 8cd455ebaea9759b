// The engine's lock object (re-entrant) and its scope guard.
#pragma once

#include <atomic>

#include "Win32/plWin32Kernel.h"

class krCriticalSection {
 public:
  // A lock biased to its creating thread (krCS_BIASED) costs that thread no
  // atomic operation while no other thread wants it: the thread only marks
  // itself inside. Another thread takes the section, asks the owner to step
  // aside and waits until it is out; while the request stands the owner
  // queues on the section like everybody else. Suited to a lock that one
  // thread takes nearly always (the memory manager's).
  enum Bias { krCS_SHARED, krCS_BIASED };

  explicit krCriticalSection(Bias bias = krCS_SHARED);
  ~krCriticalSection();
  krCriticalSection(const krCriticalSection&) = delete;
  krCriticalSection& operator=(const krCriticalSection&) = delete;

  void Lock() {
    if (m_pOwner && m_pOwner == ThreadTag()) {
      const unsigned int depth = m_ownerInside.load(std::memory_order_relaxed);
      if (depth != 0) {
        m_ownerInside.store(depth + 1, std::memory_order_relaxed);
        return;
      }
      m_ownerInside.store(1, std::memory_order_relaxed);
      // The other side's process-wide barrier orders this store before the
      // load below (see LockOther).
      std::atomic_signal_fence(std::memory_order_seq_cst);
      if (m_ownerWanted.load(std::memory_order_acquire) != 0) LockOwnerQueued();
      return;
    }
    LockOther();
  }

  void Unlock() {
    if (m_pOwner && m_pOwner == ThreadTag()) {
      const unsigned int depth = m_ownerInside.load(std::memory_order_relaxed) - 1;
      m_ownerInside.store(depth, std::memory_order_release);
      if (depth == 0 && m_ownerQueued) UnlockOwnerQueued();
      return;
    }
    UnlockOther();
  }

  bool IsBiased() const { return m_pOwner != nullptr; }

 private:
  static const void* ThreadTag() { return __builtin_thread_pointer(); }
  void LockOther();
  void UnlockOther();
  void LockOwnerQueued();
  void UnlockOwnerQueued();

  CRITICAL_SECTION* m_pSection;
  // Biased lock: the owning thread (null when unbiased); its nesting depth,
  // not 0 while it is inside; whether it went in through the section; set
  // while another thread wants it out.
  const void* m_pOwner = nullptr;
  std::atomic<unsigned int> m_ownerInside{0};
  bool m_ownerQueued = false;
  std::atomic<unsigned int> m_ownerWanted{0};
  // Nesting depth of the other thread that holds the section.
  unsigned int m_otherDepth = 0;
};

class krCriticalSectionGuard {
 public:
  explicit krCriticalSectionGuard(krCriticalSection& cs) : m_cs(cs) { m_cs.Lock(); }
  ~krCriticalSectionGuard() { m_cs.Unlock(); }
  krCriticalSectionGuard(const krCriticalSectionGuard&) = delete;
  krCriticalSectionGuard& operator=(const krCriticalSectionGuard&) = delete;

 private:
  krCriticalSection& m_cs;
};
