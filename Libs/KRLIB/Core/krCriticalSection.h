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
      if (m_ownerDepth != 0) {
        ++m_ownerDepth;
        return;
      }
      m_ownerInside.store(1, std::memory_order_relaxed);
      // The other side's process-wide barrier orders this store before the
      // load below (see RequestOwnerOut).
      std::atomic_signal_fence(std::memory_order_seq_cst);
      if (m_ownerWanted.load(std::memory_order_acquire) == 0) {
        m_ownerDepth = 1;
        m_ownerQueued = false;
        return;
      }
      m_ownerInside.store(0, std::memory_order_release);
      EnterCriticalSection(m_pSection);
      m_ownerDepth = 1;
      m_ownerQueued = true;
      return;
    }
    LockOther();
  }

  void Unlock() {
    if (m_pOwner && m_pOwner == ThreadTag()) {
      if (--m_ownerDepth != 0) return;
      if (m_ownerQueued) {
        LeaveCriticalSection(m_pSection);
      } else {
        m_ownerInside.store(0, std::memory_order_release);
      }
      return;
    }
    UnlockOther();
  }

  bool IsBiased() const { return m_pOwner != nullptr; }

 private:
  static const void* ThreadTag() { return __builtin_thread_pointer(); }
  void LockOther();
  void UnlockOther();

  CRITICAL_SECTION* m_pSection;
  // Biased lock: the owning thread (null when unbiased), its nesting depth
  // and whether it went through the section; set while it is inside by the
  // fast way, and while another thread wants it out.
  const void* m_pOwner = nullptr;
  unsigned int m_ownerDepth = 0;
  bool m_ownerQueued = false;
  std::atomic<unsigned int> m_ownerInside{0};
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
