// Process instances of the log-channel manager and the memory manager for
// the core tests, built before any other static object and destroyed after
// them, as the core globals do.
#include "Core/krLogChannelManager.h"
#include "Core/krMem.h"

namespace {

class CoreTestEnvironment {
 public:
  CoreTestEnvironment() {
    if (!krLogChannelManager::Instance()) {
      m_pLog = new krLogChannelManager;
      RegisterStandardLogChannels(m_pLog);
    }
    if (!krMem::Instance()) m_pMem = new krMem;
  }
  ~CoreTestEnvironment() {
    if (m_pMem && krMem::Instance() == m_pMem) delete m_pMem;
    if (m_pLog && krLogChannelManager::Instance() == m_pLog) delete m_pLog;
  }

 private:
  krLogChannelManager* m_pLog = nullptr;
  krMem* m_pMem = nullptr;
};

__attribute__((init_priority(101))) CoreTestEnvironment g_coreTestEnvironment;

}  // namespace
