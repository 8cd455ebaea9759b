/*
 * Owns chrono records allocated one by one, so a pointer to a record stays good while the vector
 * of pointers grows.
 */
#include "Core/krChronoManager.h"

#include "Core/krMem.h"

krChronoManager::~krChronoManager() {
  for (krChrono* chrono : m_chronos) KR_DELETE(chrono);
  m_chronos.clear();
}

u32 krChronoManager::AddChrono(const char* name) {
  krChrono* chrono = KR_NEW(krMEMCAT_DEFAULT, krChrono);
  if (!chrono) return static_cast<u32>(-1);
  chrono->m_pName = name;
  m_chronos.push_back(chrono);
  return static_cast<u32>(m_chronos.size() - 1);
}
