// The engine's lock object (re-entrant) and its scope guard.
#pragma once

#include "Win32/plWin32Kernel.h"

class krCriticalSection {
 public:
  krCriticalSection();
  ~krCriticalSection();
  krCriticalSection(const krCriticalSection&) = delete;
  krCriticalSection& operator=(const krCriticalSection&) = delete;

  void Lock() { EnterCriticalSection(m_pSection); }
  void Unlock() { LeaveCriticalSection(m_pSection); }

 private:
  CRITICAL_SECTION* m_pSection;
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
