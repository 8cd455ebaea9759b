// The owner of every live puppet; the puppets of a situation are its entry
// "proPuppetManager.situation".
#pragma once

#include "Core/krTypes.h"

class krFileZipDir;

class proPuppetManager {
 public:
  proPuppetManager();
  virtual ~proPuppetManager();
  proPuppetManager(const proPuppetManager&) = delete;
  proPuppetManager& operator=(const proPuppetManager&) = delete;

  // The one instance, set by the constructor.
  static proPuppetManager* GetInstance();

  // Writes the crowd puppets: u32 count, the records, u32 0xFFAABBCC.
  virtual bool SaveSituation(krFileZipDir* archive);
  // Reads them back (situations of version 5 or more).
  virtual bool LoadSituation(krFileZipDir* archive);
  // Re-links every live puppet after a load.
  virtual void PostLoadSituation() {}

  u32 GetCrowdCount() const { return m_crowdCount; }

 private:
  u32 m_crowdCount = 0;
};
