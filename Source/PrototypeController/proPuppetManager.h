// Not built yet: the owner of every live puppet, without puppets; it writes
// and checks the situation entry "proPuppetManager.situation" of a crowd of
// none.
#pragma once

#include "Core/krProcessInstance.h"
#include "Core/krTypes.h"

class krFileZipDir;

class proPuppetManager : public krProcessInstance<proPuppetManager> {
 public:
  proPuppetManager();
  virtual ~proPuppetManager();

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
