/*
 * Registers a controller with the world, shuts down its modules, and moves their situation data to
 * and from an archive. Saving and loading both walk the module list, with one archive entry per
 * module that starts with a 4-byte version. The global wdSituationVersion is set before each
 * m_bSerializeSituation call, so a serialiser can tell which layout it is handling. A failing
 * module makes the answer false but does not stop the ones after it.
 */
#include "FrameworkBase/wdControllerBase.h"

#include <cstdio>

#include "Core/krClock.h"
#include "Core/krFileZipDir.h"
#include "Core/krLogChannelManager.h"
#include "Core/krStreamBin.h"
#include "FrameworkBase/wdLogChannels.h"
#include "FrameworkBase/wdMemberList.h"
#include "FrameworkBase/wdModuleBase.h"
#include "FrameworkBase/wdServiceSlot.h"
#include "FrameworkBase/wdSituationVersion.h"
#include "FrameworkBase/wdWorldInstanceBase.h"

namespace {

constexpr u32 kNameSize = wdControllerBase::kEntryNameSize;

// The time of the previous loading-time line.
u64 g_lastLoadingTime = 0;

// Missing leads to the fallback name or to m_vNoSituationData; Broken makes the load answer false.
enum class Entry { Missing, Found, Broken };

// The archive is asked whether it has the name only after extraction fails, which separates an
// absent entry from an unreadable one. A null archive counts as Missing.
Entry ExtractEntry(krFileZipDir* archive, const char* name, krStreamBin& stream) {
  if (!archive) return Entry::Missing;
  if (archive->ExtractFile(name, &stream)) return Entry::Found;
  if (!archive->HasFile(name)) return Entry::Missing;
  KR_LOG(krLOG_FILE, "situation entry <%s> cannot be read", name);
  return Entry::Broken;
}

// Logs the time since the previous line: 5200 after 5000 gives 200 ms. The first line has no
// predecessor and shows the clock's own reading, cut to 32 bits.
void LogLoadingTime(const char* entryName) {
  krClockQpc clock;
  const u64 now = clock.GetTime();
  KR_LOG(wdLOG_EDITOR_INFO, "%u ms : Situation %s : ", static_cast<u32>(now - g_lastLoadingTime), entryName);
  g_lastLoadingTime = now;
}

}  // namespace

void wdSaveReport::Add(const wdSaveReport& other) {
  m_entriesWritten += other.m_entriesWritten;
  m_modulesWithoutData += other.m_modulesWithoutData;
  m_serializerFailures += other.m_serializerFailures;
  m_writeFailures += other.m_writeFailures;
}

wdControllerBase::wdControllerBase() = default;

wdControllerBase::~wdControllerBase() {
  wdEmptyServicesOf(ServiceOwner());
  // m_vKill clears the flag, so a controller already killed is not unregistered twice.
  if (m_bRegistered) UnregisterFromWorld();
}

void wdControllerBase::UnregisterFromWorld() {
  if (wdWorldInstanceBase* world = wdWorldInstanceBase::GetInstance()) {
    world->m_bUnregisterController(this);
  } else {
    KR_LOG(wdLOG_EDITOR_WARNING, "[~wdControllerBase] cannot unregister self: world instance is NULL");
  }
}

void wdControllerBase::m_vIgnite(const char* name) {
  (void)name;
  wdWorldInstanceBase* world = wdWorldInstanceBase::GetInstance();
  m_bRegistered = world && world->m_bRegisterController(this) ? 1 : 0;
  // Set even when registration failed; only IsRegistered tells the two cases apart.
  m_bIgnited = 1;
}

void wdControllerBase::m_vKill() {
  wdEmptyServicesOf(ServiceOwner());
  if (m_bRegistered) {
    UnregisterFromWorld();
    m_bRegistered = 0;
  }
  if (!m_modules.empty()) {
    const u32 count = static_cast<u32>(m_modules.size());
    KR_LOG(wdLOG_EDITOR_WARNING, "[wdControllerBase] modules list not empty (%d module%sleft)", static_cast<i32>(count),
           count == 1 ? " " : "s ");
    // The front is fetched anew on each pass because m_vKill may take the module out of this list,
    // which would invalidate an iterator held across the call.
    while (!m_modules.empty()) {
      wdModuleBase* first = m_modules.front();
      first->m_vKill();
      // A member that did not leave the list (it was not marked registered)
      // is taken out here, so the loop ends.
      if (!m_modules.empty() && m_modules.front() == first) m_modules.pop_front();
    }
  }
  m_bIgnited = 0;
  m_bKilled = 1;
}

bool wdControllerBase::m_bRegisterModule(wdModuleBase* module) {
  return wdRegisterMember(m_modules, module, "[wdControllerBase] module already registered");
}

bool wdControllerBase::m_bUnregisterModule(wdModuleBase* module) { return wdUnregisterMember(m_modules, module); }

// A module named "Foo" gives "Foo.situation.auto", and a null module gives ".situation.auto".
void wdControllerBase::FormatEntryName(char* buffer, u32 size, const wdModuleBase* module) {
  std::snprintf(buffer, size, "%s.situation.auto", module ? module->GetName() : "");
}

bool wdControllerBase::m_bSaveSituation(krFileZipDir* archive) {
  m_saveReport = wdSaveReport();
  bool result = true;
  char name[kNameSize];
  for (wdModuleBase* module : m_modules) {
    krStreamBin stream;
    stream.Allocate(1);
    stream.SetSerializeMode(krSERIALIZE_SAVE);
    // Set again for each module, since a load leaves the version of the entry it read in this
    // global.
    wdSituationVersion = wdCURRENT_SITUATION_VERSION;
    const bool versionWritten = stream.Serialize(&wdSituationVersion, 4, 1) == 1;
    if (!module->m_bSerializeSituation(&stream)) {
      // The version alone takes 4 bytes, so a size of 4 means the module wrote nothing, while 40
      // means it failed after writing 36.
      if (stream.GetSize() > 4) {
        ++m_saveReport.m_serializerFailures;
      } else {
        ++m_saveReport.m_modulesWithoutData;
      }
      result = false;
      continue;
    }
    FormatEntryName(name, kNameSize, module);
    // The archive takes its data from this stream, so it is rewound and switched to reading first.
    stream.Seek(0, 0);
    stream.SetSerializeMode(krSERIALIZE_LOAD);
    // With a null archive, every module that serialised counts as a write failure.
    if (!versionWritten || !archive || !archive->AddFileUndated(name, &stream, stream.GetSize(), false)) {
      KR_LOG(krLOG_FILE, "situation entry <%s> cannot be written", name);
      ++m_saveReport.m_writeFailures;
      result = false;
      continue;
    }
    ++m_saveReport.m_entriesWritten;
  }
  return result;
}

bool wdControllerBase::LoadModuleEntries(krFileZipDir* archive, bool alternate) {
  bool result = true;
  char name[kNameSize];
  for (wdModuleBase* module : m_modules) {
    FormatEntryName(name, kNameSize, module);
    const char* found = name;
    krStreamBin autoStream;
    krStreamBin bareStream;
    krStreamBin* stream = &autoStream;
    Entry entry = ExtractEntry(archive, name, autoStream);
    // Only a missing entry falls back to the bare module name; a broken one does not.
    if (entry == Entry::Missing) {
      found = module->GetName();
      stream = &bareStream;
      entry = ExtractEntry(archive, found, bareStream);
    }
    if (entry == Entry::Missing) {
      module->m_vNoSituationData();
    } else if (entry == Entry::Broken) {
      result = false;
    } else if (stream->GetSize() > 0) {
      stream->Seek(0, 0);
      stream->SetSerializeMode(krSERIALIZE_LOAD);
      if (alternate) {
        // The call stands left of && so that it runs even after an earlier module failed. This
        // path reads no version and leaves wdSituationVersion alone.
        result = module->m_bSerializeSituationAlt(stream) && result;
      } else {
        u32 version = 0;
        if (stream->Serialize(&version, 4, 1) != 1) {
          // Nothing of a truncated entry reaches the module.
          KR_LOG(krLOG_FILE, "situation entry <%s> is shorter than its version", found);
          result = false;
        } else {
          // Set only once the version was read in full; the module then continues from byte 4.
          wdSituationVersion = version;
          result = module->m_bSerializeSituation(stream) && result;
        }
      }
    }
    if (!alternate && wdWorldInstanceBase::GetShowLoadingTime()) LogLoadingTime(found);
  }
  return result;
}

bool wdControllerBase::m_bLoadSituation(krFileZipDir* archive) { return LoadModuleEntries(archive, false); }

bool wdControllerBase::m_bLoadSituationAlt(krFileZipDir* archive) { return LoadModuleEntries(archive, true); }

// The modules' answers are not used, so the result is true for any list, even an empty one.
bool wdControllerBase::m_bLinkSituation() {
  for (wdModuleBase* module : m_modules) module->m_bLinkSituation();
  return true;
}

bool wdControllerBase::m_bPostLinkSituation() {
  for (wdModuleBase* module : m_modules) module->m_bPostLinkSituation();
  return true;
}
