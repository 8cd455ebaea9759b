#include "Core/krGlobals.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "Core/Base/krMemSlabPool.h"
#include "Core/krChronoManager.h"
#include "Core/krClock.h"
#include "Core/krCrashReport.h"
#include "Core/krLogChannelManager.h"
#include "Core/krMem.h"
#include "Core/krSingleton.h"
#include "Core/krStringArray.h"
#include "Core/krStringBasic.h"
#include "Win32/plWin32Kernel.h"

#ifdef KR_MEM_SLAB_POISON
#include <sanitizer/lsan_interface.h>
#endif

namespace {

constexpr const char* kLogFileName = "ErrorLog.txt";
constexpr long kLogFileMaxBytes = 204800;
constexpr u32 kSingletonStartRoom = 32;

alignas(krGlobals) unsigned char g_globalsStorage[sizeof(krGlobals)];
krGlobals* g_pGlobals = nullptr;

void DeleteOversizedLogFile() {
  struct stat st;
  if (stat(kLogFileName, &st) == 0 && st.st_size > kLogFileMaxBytes) {
    std::remove(kLogFileName);
  }
}

std::string CurrentFolder() {
  char buffer[4096];
  return getcwd(buffer, sizeof(buffer)) ? std::string(buffer) : std::string();
}

}  // namespace

krGlobals* krGlobals::Instance() { return g_pGlobals; }

krGlobals::krGlobals() {
  InstallCrashReporter(nullptr, 0);
  m_pMainClock = nullptr;
  m_pChronoManager = nullptr;

  // The log-channel manager and the memory manager live until the very end
  // of the process; they come from the process heap, not from krMem.
  m_pLogChannelManager = new krLogChannelManager;
  RegisterStandardLogChannels(m_pLogChannelManager);
  m_pMem = new krMem;

  SYSTEMTIME now;
  GetLocalTime(&now);
  m_ppSingletons = static_cast<krSingleton**>(std::calloc(kSingletonStartRoom, sizeof(krSingleton*)));
  m_singletonRoom = m_ppSingletons ? kSingletonStartRoom : 0;
  m_singletonCount = 0;
  if (!m_ppSingletons)
    KR_LOG(krLOG_MEM_OUT_OF_MEMORY, "Singleton list : can't allocate %u entries", kSingletonStartRoom);

  DeleteOversizedLogFile();
  KR_LOG(krLOG_WARNING_FILE,
         "\n\n**************************************************\nStart : %s version %s , %02d/%02d "
         "%02d:%02d:%02d\n**************************************************",
         "RELEASE", "21Fev2002", now.wDay, now.wMonth, now.wHour, now.wMinute, now.wSecond);

  m_pSearchFolders = KR_NEW(krMEMCAT_DEFAULT, krStringArray);
  m_pStartFolder = KR_NEW(krMEMCAT_DEFAULT, krString, CurrentFolder().c_str());
  m_pSecondFolders = KR_NEW(krMEMCAT_DEFAULT, krStringArray);
}

// Doubles the list; on failure the old list stays as it was.
bool krGlobals::GrowSingletons() {
  const u64 room = u64(m_singletonRoom ? m_singletonRoom : kSingletonStartRoom / 2) * 2;
  void* grown = room <= 0xFFFFFFFFu ? std::realloc(m_ppSingletons, room * sizeof(krSingleton*)) : nullptr;
  if (!grown) {
    KR_LOG(krLOG_MEM_OUT_OF_MEMORY, "Singleton list : can't grow to %llu entries",
           static_cast<unsigned long long>(room));
    return false;
  }
  m_ppSingletons = static_cast<krSingleton**>(grown);
  for (u64 i = m_singletonRoom; i < room; ++i) m_ppSingletons[i] = nullptr;
  m_singletonRoom = static_cast<u32>(room);
  return true;
}

bool krGlobals::AddSingleton(krSingleton* object) {
  // A full list (an earlier growth failed) must grow before it takes more.
  if (m_singletonCount == m_singletonRoom && !GrowSingletons()) {
    KR_LOG(krLOG_WARNING, "Singleton list full : object %p is not destroyed at exit", static_cast<void*>(object));
    return false;
  }
  m_ppSingletons[m_singletonCount++] = object;
  // The list doubles when one slot is left; when it cannot, that slot still
  // takes the next one.
  if (m_singletonRoom - m_singletonCount == 1) GrowSingletons();
  return true;
}

void krGlobals::RemoveSingleton(krSingleton* object) {
  for (u32 i = 0; i < m_singletonCount; ++i) {
    if (m_ppSingletons[i] == object) m_ppSingletons[i] = nullptr;
  }
}

krSingleton::~krSingleton() {
  if (krGlobals* g = krGlobals::Instance()) g->RemoveSingleton(this);
}

void krGlobals::CreateTimers() {
  if (!m_pMainClock) m_pMainClock = KR_NEW(krMEMCAT_DEFAULT, krClockQpc);
  if (!m_pChronoManager) m_pChronoManager = KR_NEW(krMEMCAT_DEFAULT, krChronoManager);
}

void InitCoreGlobals() {
  if (g_pGlobals) return;
  g_pGlobals = new (g_globalsStorage) krGlobals;
  std::atexit(ShutdownCoreGlobals);
}

void ShutdownCoreGlobals() {
  krGlobals* g = g_pGlobals;
  if (!g) return;

  for (u32 i = g->m_singletonCount; i > 0; --i) {
    krSingleton* object = g->m_ppSingletons[i - 1];
    if (!object) continue;
    g->m_ppSingletons[i - 1] = nullptr;
    KR_DELETE(object);
  }

  if (g->m_pSearchFolders) {
    g->m_pSearchFolders->clear();
    KR_DELETE(g->m_pSearchFolders);
    g->m_pSearchFolders = nullptr;
  }
  KR_DELETE(g->m_pStartFolder);
  g->m_pStartFolder = nullptr;
  KR_DELETE(g->m_pSecondFolders);
  g->m_pSecondFolders = nullptr;

  KR_DELETE(g->m_pMainClock);
  g->m_pMainClock = nullptr;
  KR_DELETE(g->m_pChronoManager);
  g->m_pChronoManager = nullptr;

  std::free(g->m_ppSingletons);
  g->m_ppSingletons = nullptr;
  g->m_singletonRoom = g->m_singletonCount = 0;

#ifdef KR_MEM_SLAB_POISON
  // Under the leak checker its end-of-process check runs now, while the
  // memory manager's regions it scans are still mapped (a block of the C
  // heap may be held only from a block of ours); it does not run again at
  // exit.
  __lsan_do_leak_check();
#endif
  delete g->m_pMem;
  g->m_pMem = nullptr;
  delete g->m_pLogChannelManager;
  g->m_pLogChannelManager = nullptr;

  RemoveCrashReporter();
  g->~krGlobals();
  g_pGlobals = nullptr;
}
