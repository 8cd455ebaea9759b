#include "Core/krCriticalSection.h"

#include <linux/membarrier.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <new>

namespace {

#if defined(__SANITIZE_THREAD__)
#define KR_CS_NO_BIAS 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define KR_CS_NO_BIAS 1
#endif
#endif

// The process-wide barrier that biased locks rely on: every running thread of
// the process passes a full memory barrier before the call returns.
bool krCSBarrierRegistered() {
#ifdef KR_CS_NO_BIAS
  return false;  // the thread checker cannot see the barrier: plain sections
#else
  static const bool ready = [] {
    const long commands = syscall(SYS_membarrier, MEMBARRIER_CMD_QUERY, 0, 0);
    if (commands < 0 || !(commands & MEMBARRIER_CMD_PRIVATE_EXPEDITED)) return false;
    return syscall(SYS_membarrier, MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED, 0, 0) == 0;
  }();
  return ready;
#endif
}

void krCSProcessBarrier() { syscall(SYS_membarrier, MEMBARRIER_CMD_PRIVATE_EXPEDITED, 0, 0); }

void krCSPause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

}  // namespace

krCriticalSection::krCriticalSection(Bias bias) {
  void* mem = std::malloc(sizeof(CRITICAL_SECTION));
  if (!mem) throw std::bad_alloc();
  m_pSection = new (mem) CRITICAL_SECTION;
  InitializeCriticalSection(m_pSection);
  if (bias == krCS_BIASED && krCSBarrierRegistered()) m_pOwner = ThreadTag();
}

krCriticalSection::~krCriticalSection() {
  if (!m_pSection) return;
  DeleteCriticalSection(m_pSection);
  m_pSection->~CRITICAL_SECTION();
  std::free(m_pSection);
}

void krCriticalSection::LockOther() {
  EnterCriticalSection(m_pSection);
  if (!m_pOwner || m_otherDepth++ != 0) return;
  m_ownerWanted.store(1, std::memory_order_relaxed);
  // After the barrier either the owner sees the request before it goes in by
  // the fast way, or its mark is visible here and it is waited out.
  krCSProcessBarrier();
  for (unsigned int spins = 0; m_ownerInside.load(std::memory_order_acquire) != 0; ++spins) {
    if (spins < 64) {
      krCSPause();
    } else {
      sched_yield();
    }
  }
}

// The owner met a request: it steps out and queues on the section. Holding
// the section, it is alone inside, so it marks itself again for its nesting.
void krCriticalSection::LockOwnerQueued() {
  m_ownerInside.store(0, std::memory_order_release);
  EnterCriticalSection(m_pSection);
  m_ownerInside.store(1, std::memory_order_relaxed);
  m_ownerQueued = true;
}

void krCriticalSection::UnlockOwnerQueued() {
  m_ownerQueued = false;
  LeaveCriticalSection(m_pSection);
}

void krCriticalSection::UnlockOther() {
  if (m_pOwner && --m_otherDepth == 0) m_ownerWanted.store(0, std::memory_order_release);
  LeaveCriticalSection(m_pSection);
}
