// The [PUPPETLINK] section of a prototype: up to five object kinds, and for
// each of the 21 activities the puppet kind that performs it.
#pragma once

#include <vector>

#include "Core/krTypes.h"

class krINI;
class krStreamIO;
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
  // The cache record: version, then per activity a flag and, when set, the
  // kind's name, found again through the puppet manager on reading. The
  // object kinds are not in it: a read record has none.
  bool Serialize(krStreamIO& stream);

  std::vector<proPuppetGraphics*> m_objects;     // not owned
  std::vector<proPuppetGraphics*> m_activities;  // not owned
};
