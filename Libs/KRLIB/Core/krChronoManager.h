// Named chrono records timed with the processor's time-stamp counter. The
// timing raster derives from the manager.
#pragma once

#include <vector>

#include "Core/krTypes.h"
#include "Win32/plWin32Kernel.h"

struct krChrono {
  const char* m_pName = nullptr;  // not copied
  u64 m_totalTicks = 0;
  u64 m_startTicks = 0;
  u32 m_count = 0;

  void Start() { m_startTicks = plWin32::ReadTimeStampCounter(); }
  void Stop() {
    m_totalTicks += plWin32::ReadTimeStampCounter() - m_startTicks;
    m_startTicks = 0;
    ++m_count;
  }
};

class krChronoManager {
 public:
  krChronoManager() = default;
  // Frees every record.
  virtual ~krChronoManager();
  krChronoManager(const krChronoManager&) = delete;
  krChronoManager& operator=(const krChronoManager&) = delete;

  // A new zeroed record with the name, appended; answers its index.
  u32 AddChrono(const char* name);

  u32 GetChronoCount() const { return static_cast<u32>(m_chronos.size()); }
  // Null for an index out of range.
  krChrono* GetChrono(u32 index) const { return index < m_chronos.size() ? m_chronos[index] : nullptr; }

 protected:
  std::vector<krChrono*> m_chronos;
};
