// The base of every controller. A controller is created and destroyed by the
// world, registers itself with the process-wide world instance when ignited,
// owns its modules and writes and reads their situation entries.
#pragma once

#include <cstdint>

#include "Core/krMemSTL.h"
#include "Core/krTypes.h"

class krFileZipDir;
class wdModuleBase;

// What one save did, beside its answer. The answer of a save is false as
// soon as one module has nothing to save (the base serialiser answers false
// and writes no entry), so a save screen tells a broken archive from such
// modules here: a save is complete when no serialiser failed after writing
// data and the archive took every entry offered.
struct wdSaveReport {
  u32 m_entriesWritten = 0;
  u32 m_modulesWithoutData = 0;  // the serialiser answered false and wrote nothing
  u32 m_serializerFailures = 0;  // the serialiser answered false after writing data
  u32 m_writeFailures = 0;       // the archive refused an entry

  void Add(const wdSaveReport& other);
  bool IsComplete() const { return m_serializerFailures == 0 && m_writeFailures == 0; }
};

class wdControllerBase {
 public:
  typedef krList<wdModuleBase*> ModuleList;

  wdControllerBase();
  virtual ~wdControllerBase();
  wdControllerBase(const wdControllerBase&) = delete;
  wdControllerBase& operator=(const wdControllerBase&) = delete;

  virtual void m_vIgnite(const char* name);
  virtual bool m_bPostIgnite() { return true; }
  virtual void m_vKill();
  virtual void m_vReset() {}
  virtual void m_vProcess() {}
  virtual void m_vPrepareRender() {}
  virtual void m_vRender() {}
  // Queries without a use in the framework (m_bQuery1, m_bQuery2): they keep
  // the order of the virtual table.
  virtual bool m_bQuery1(u32 value) {
    (void)value;
    return false;
  }
  virtual bool m_bQuery2(u32 value) {
    (void)value;
    return false;
  }
  virtual bool m_bLoadSituation(krFileZipDir* archive);
  virtual bool m_bSaveSituation(krFileZipDir* archive);
  virtual bool m_bLinkSituation();
  virtual bool m_bPostLinkSituation();
  virtual bool m_bLoadSituationAlt(krFileZipDir* archive);
  virtual void m_vOnMessage(u32 id, std::intptr_t param1, std::intptr_t param2) {
    (void)id;
    (void)param1;
    (void)param2;
  }
  virtual void m_vResetTime() {}
  virtual void m_vSetPaused(u8 flag) { (void)flag; }

  bool m_bRegisterModule(wdModuleBase* module);
  bool m_bUnregisterModule(wdModuleBase* module);

  const ModuleList& GetModules() const { return m_modules; }
  bool IsRegistered() const { return m_bRegistered != 0; }
  bool IsIgnited() const { return m_bIgnited != 0; }
  bool IsKilled() const { return m_bKilled != 0; }
  // What the last m_bSaveSituation did.
  const wdSaveReport& GetSaveReport() const { return m_saveReport; }
  // The owner the controller fills service slots with (wdServiceSlot.h):
  // they are emptied when it is killed or destroyed.
  const void* ServiceOwner() const { return this; }

  // The entry name of a module: "%s.situation.auto" with its class name,
  // cut to the buffer (kEntryNameSize holds every module's).
  static constexpr u32 kEntryNameSize = 256;
  static void FormatEntryName(char* buffer, u32 size, const wdModuleBase* module);

 protected:
  // Controllers that add entries of their own count them here.
  wdSaveReport m_saveReport;

 private:
  bool LoadModuleEntries(krFileZipDir* archive, bool alternate);
  void UnregisterFromWorld();

  u8 m_bRegistered = 0;
  u8 m_bIgnited = 0;
  u8 m_bKilled = 0;
  ModuleList m_modules;
};
