// Not built yet: the behaviour of this kind beyond its two lists; it is an
// entity of its class with the base behaviour.
#pragma once

#include "Core/krMem.h"
#include "Core/krMemSTL.h"
#include "EntityController/entBuilding.h"

class entGranaryLink;

class entGranary : public entBuilding {
 public:
  u32 GetClassID() const override { return entCLASS_GRANARY; }
  void GetClassName(krStringBasic<char>* out) const override { out->Assign(entClassName(entCLASS_GRANARY)); }
  entBase* CreateInstance() const override { return KR_NEW(krMEMCAT_DEFAULT, entGranary); }
  bool IsKindOf(u32 classId) const override { return classId == entCLASS_GRANARY || entBuilding::IsKindOf(classId); }

  // The producers' records that list this granary; with the flag the record
  // is told as well.
  void AddLink(entGranaryLink* link, bool mutual);
  void RemoveLink(entGranaryLink* link, bool mutual);
  // The producers this granary serves.
  void AddClient(entBase* owner);
  void RemoveClient(entBase* owner);
  const krList<entGranaryLink*>& GetLinks() const { return m_links; }
  const krList<entBase*>& GetClients() const { return m_clients; }

 private:
  krList<entGranaryLink*> m_links;
  krList<entBase*> m_clients;
};
