#include "Core/krCriticalSection.h"

#include <cstdlib>
#include <new>

krCriticalSection::krCriticalSection() {
  void* mem = std::malloc(sizeof(CRITICAL_SECTION));
  if (!mem) throw std::bad_alloc();
  m_pSection = new (mem) CRITICAL_SECTION;
  InitializeCriticalSection(m_pSection);
}

krCriticalSection::~krCriticalSection() {
  if (!m_pSection) return;
  DeleteCriticalSection(m_pSection);
  m_pSection->~CRITICAL_SECTION();
  std::free(m_pSection);
}
