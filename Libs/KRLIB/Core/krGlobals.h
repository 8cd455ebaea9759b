// The core globals: built by static construction before the program's entry
// function and torn down by an exit handler after it returns. They own the
// log-channel manager, the memory manager, the engine singletons, the folder
// lists, the main clock and the chrono manager.
#pragma once

#include "Core/krTypes.h"

class krSingleton;
class krMem;
class krLogChannelManager;
class krClockQpc;
class krChronoManager;
template <class C>
class krStringBasic;
typedef krStringBasic<char> krString;
class krStringArray;

class krGlobals {
 public:
  krGlobals();
  krGlobals(const krGlobals&) = delete;
  krGlobals& operator=(const krGlobals&) = delete;

  // Registers an object destroyed at exit; false (with a report) when the
  // list cannot take it.
  bool AddSingleton(krSingleton* object);
  // Clears the object's slot (a singleton destroyed before exit).
  void RemoveSingleton(krSingleton* object);
  void CreateTimers();

  krStringArray* GetSearchFolders() { return m_pSearchFolders; }
  krString* GetStartFolder() { return m_pStartFolder; }
  krStringArray* GetSecondFolders() { return m_pSecondFolders; }
  krClockQpc* GetMainClock() { return m_pMainClock; }
  krChronoManager* GetChronoManager() { return m_pChronoManager; }
  u32 GetSingletonRoom() const { return m_singletonRoom; }
  u32 GetSingletonCount() const { return m_singletonCount; }

  // The one instance; null before static construction and after shut-down.
  static krGlobals* Instance();

 private:
  friend void ShutdownCoreGlobals();
  bool GrowSingletons();

  krSingleton** m_ppSingletons = nullptr;
  u32 m_singletonRoom = 0;
  u32 m_singletonCount = 0;
  krMem* m_pMem = nullptr;
  krLogChannelManager* m_pLogChannelManager = nullptr;
  krStringArray* m_pSearchFolders = nullptr;
  krString* m_pStartFolder = nullptr;
  krStringArray* m_pSecondFolders = nullptr;
  krClockQpc* m_pMainClock = nullptr;
  krChronoManager* m_pChronoManager = nullptr;
};

// Runs before every ordinary static constructor of the program (priority 101),
// whatever the link order; registers ShutdownCoreGlobals with atexit.
extern "C" __attribute__((constructor(101))) void InitCoreGlobals();
void ShutdownCoreGlobals();
