#include "PrototypeController/proPuppetGraphics.h"

#include "PrototypeController/proPuppetManager.h"

const char* const proPUPPET_ANIM_NAMES[proPUPPET_ANIM_COUNT] = {
    "walk",      "wait",       "attack",       "dead",          "worker",    "attackbelier", "climb",
    "attackbow", "walkbanner", "waitbanner",   "burn",          "applause1", "applause2",    "applause3",
    "applause4", "dance",      "drink",        "action1",       "action2",   "action3",      "action4",
    "action5",   "action6",    "walkcarrybag", "walkcarrywater"};

bool proPuppetGraphics::EnsureLoaded() {
  if (!m_bLoaded)
    if (proPuppetManager* manager = proPuppetManager::GetInstance()) manager->LoadKindGraphics(this);
  return m_bLoaded != 0;
}
