#include "PrototypeController/proPuppetLinks.h"

#include <cstdio>

#include "Core/krINI.h"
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
