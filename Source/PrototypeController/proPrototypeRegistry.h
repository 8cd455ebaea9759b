// What the tree and building registries share: a list of owned prototypes in
// registration order, found by name without regard to case, and the
// registry's block of the prototype cache.
#pragma once

#include "Core/krMemSTL.h"
#include "Core/krStringBasic.h"
#include "Core/krTypes.h"

class krStreamIO;
class proPrototype;

class proPrototypeRegistry {
 public:
  typedef krList<proPrototype*> PrototypeList;

  proPrototypeRegistry() = default;
  virtual ~proPrototypeRegistry();
  proPrototypeRegistry(const proPrototypeRegistry&) = delete;
  proPrototypeRegistry& operator=(const proPrototypeRegistry&) = delete;

  // Clears the prototype's editor item and appends it; the registry owns it.
  void Add(proPrototype* prototype);
  // The first registered prototype whose name equals the text ignoring case.
  proPrototype* Find(const krString& name) const;
  proPrototype* Find(const char* name) const;
  // The block: u32 0; writing, the count and each record in list order
  // (those of the module's folder left out);
  // reading, the count and that many records, each into a new prototype of
  // the registry's class appended to the list. False when the block or one
  // of its records is cut short or refused.
  bool Serialize(krStreamIO& stream);
  // Appends the other registry's prototypes, which it no longer holds.
  void TakeAll(proPrototypeRegistry& from);

  // The prototypes registered so far came from the module's own folder: the
  // cache leaves them out, as every start reads that folder again.
  void MarkFolderPrototypes() { m_folderCount = GetCount(); }
  u32 GetFolderCount() const { return m_folderCount; }

  const PrototypeList& GetPrototypes() const { return m_prototypes; }
  u32 GetCount() const { return static_cast<u32>(m_prototypes.size()); }

 protected:
  // A new prototype of the registry's class, empty.
  virtual proPrototype* CreatePrototype() const = 0;
  virtual bool SerializeRecord(proPrototype* prototype, krStreamIO& stream) const = 0;
  // The least size of one record, against which a count read is checked.
  virtual u32 GetMinRecordBytes() const = 0;

 private:
  PrototypeList m_prototypes;
  u32 m_folderCount = 0;  // the first ones of the list
};
