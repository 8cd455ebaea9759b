/*
 * Fills a prototype's lists of puppet kinds from its INI section, or the activity list alone from
 * a cache record. The pointers are borrowed from the puppet manager, so a record holds names,
 * which are looked up again on reading. An activity is known only by its place in the list:
 * ReadActivity therefore appends one entry per call, null included, and ReadIni expects empty
 * lists.
 */
#include "PrototypeController/proPuppetLinks.h"

#include <cstdio>

#include "Core/krINI.h"
#include "Core/krStreamIO.h"
#include "PrototypeController/proCacheIO.h"
#include "PrototypeController/proPuppetGraphics.h"
#include "PrototypeController/proPuppetManager.h"

namespace {
constexpr const char* kLinkSection = "PUPPETLINK";
}

const char* const proPuppetLinks::kActivities[kActivityCount] = {
    "walk",      "wait",       "attack",     "die",     "worker",    "attackbelier", "climb",
    "attackbow", "walkbanner", "waitbanner", "burn",    "applause1", "applause2",    "applause3",
    "applause4", "dance",      "drink",      "action1", "action2",   "action3",      "action4"};

void proPuppetLinks::ReadIni(krINI& ini) {
  proPuppetManager* manager = proPuppetManager::GetInstance();
  for (u32 i = 0; i < kObjectCount; ++i) {
    char key[16];
    std::snprintf(key, sizeof(key), "object%u", i);
    ini.GetString(kLinkSection, key, "");
    krString name(ini.GetCurrentValue());
    // The first empty key ends the list: with object0 and object2 set but no object1, only object0
    // is read.
    if (name.IsEmpty()) break;
    name.ToLower();
    if (proPuppetGraphics* kind = manager ? manager->FindKindExact(name.GetText()) : nullptr) m_objects.push_back(kind);
  }
  for (const char* activity : kActivities) ReadActivity(ini, activity);
}

void proPuppetLinks::ReadActivity(krINI& ini, const char* key) {
  ini.GetString(kLinkSection, key, "");
  krString name(ini.GetCurrentValue());
  proPuppetManager* manager = proPuppetManager::GetInstance();
  if (name.IsEmpty() || !manager) {
    m_activities.push_back(nullptr);
    return;
  }
  name.ToLower();
  m_activities.push_back(manager->FindKind(name.GetText(), true));
}

bool proPuppetLinks::Serialize(krStreamIO& stream) {
  proCacheIO io(stream);
  io.Version();
  u32 count = static_cast<u32>(m_activities.size());
  if (!io.U32(count)) return false;
  if (io.IsReading()) {
    // Every activity holds at least its flag byte.
    if (count > krStreamBytesLeft(stream)) return io.Fail();
    // Stale object kinds must go here, since the record brings none to replace them.
    m_objects.clear();
    m_activities.assign(count, nullptr);
  }
  proPuppetManager* manager = proPuppetManager::GetInstance();
  for (proPuppetGraphics*& kind : m_activities) {
    u8 present = kind ? 1 : 0;
    if (!io.Flag(present)) return false;
    if (!present) continue;
    krString name;
    if (!io.IsReading()) name = kind->m_name;
    if (!io.Str(name)) return false;
    // An unknown name gets the manager's fallback kind; without a manager the entry becomes null
    // but the reading goes on.
    if (io.IsReading()) kind = manager && !name.IsEmpty() ? manager->FindKind(name.GetText(), true) : nullptr;
  }
  return io.Ok();
}
