#include "Core/krCriticalSection.h"

#include <cstdlib>
#include <new>

krCriticalSection::krCriticalSection() {
  void* mem = std::malloc(sizeof(CRITICAL_SECTION));
  m_pSection = mem ? new (mem) CRITICAL_SECTION : nullptr;
  if (m_pSection) InitializeCriticalSection(m_pSection);
}

krCriticalSection::~krCriticalSection() {
  if (!m_pSection) return;
  DeleteCriticalSection(m_pSection);
  m_pSection->~CRITICAL_SECTION();
  std::free(m_pSection);
}

void krCriticalSection::Lock() {
  if (m_pSection) EnterCriticalSection(m_pSection);
}

void krCriticalSection::Unlock() {
  if (m_pSection) LeaveCriticalSection(m_pSection);
}
