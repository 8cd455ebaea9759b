// The [PUPPETLINK] section of a prototype: up to five object kinds, and for
// each of the 21 activities the puppet kind that performs it.
#pragma once

#include <vector>

#include "Core/krTypes.h"

class krINI;
class proPuppetGraphics;

class proPuppetLinks {
 public:
  static constexpr u32 kObjectCount = 5;
  static constexpr u32 kActivityCount = 21;
  // The activity keys in list order.
  static const char* const kActivities[kActivityCount];

  virtual ~proPuppetLinks() = default;
  // Object kinds by exact name; each activity's kind by name with the
  // manager's fallback, null where the key is empty. Without a puppet
  // manager (prototypes read before it exists) every activity is null.
  void ReadIni(krINI& ini);
  void ReadActivity(krINI& ini, const char* key);

  std::vector<proPuppetGraphics*> m_objects;     // not owned
  std::vector<proPuppetGraphics*> m_activities;  // not owned
};
