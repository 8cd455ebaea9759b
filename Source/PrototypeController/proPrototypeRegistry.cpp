/*
 * Owns a list of prototypes and carries them to and from the cache. List order matters: Find
 * returns the first match, and the first m_folderCount entries are the ones a save skips, so new
 * prototypes go on at the end.
 */
#include "PrototypeController/proPrototypeRegistry.h"

#include "Core/krMem.h"
#include "Core/krStreamIO.h"
#include "FrameworkBase/wdModuleBase.h"
#include "PrototypeController/proPrototype.h"

proPrototypeRegistry::~proPrototypeRegistry() {
  for (proPrototype* prototype : m_prototypes) KR_DELETE(prototype);
  m_prototypes.clear();
}

void proPrototypeRegistry::Add(proPrototype* prototype) {
  if (!prototype) return;
  prototype->m_editorItem = 0;
  m_prototypes.push_back(prototype);
}

proPrototype* proPrototypeRegistry::Find(const char* name) const {
  if (!name) name = "";
  // Names equal without regard to case have the same length: the length
  // rules most of them out before their letters are compared.
  const u32 length = krString::StrLen(name);
  for (proPrototype* prototype : m_prototypes) {
    const krString& own = prototype->GetName();
    if (own.GetLength() == length && krString::StrICmp(own.GetText(), name) == 0) return prototype;
  }
  return nullptr;
}

proPrototype* proPrototypeRegistry::Find(const krString& name) const { return Find(name.GetText()); }

bool proPrototypeRegistry::Serialize(krStreamIO& stream) {
  u32 version = 0;
  if (stream.Serialize(&version, 4, 1) != 1) return false;
  if (stream.GetSerializeMode() == krSERIALIZE_SAVE) {
    // With ten prototypes of which three came from the folder, 7 is written here and the records
    // at positions 3 to 9 follow.
    u32 count = GetCount() - m_folderCount;
    stream.Serialize(&count, 4, 1);
    u32 at = 0;
    for (proPrototype* prototype : m_prototypes)
      if (at++ >= m_folderCount) SerializeRecord(prototype, stream);
    return true;
  }
  u32 count = 0;
  if (!wdModuleBase::SerializeCount(&stream, &count, GetMinRecordBytes(), "prototypes")) return false;
  for (u32 i = 0; i < count; ++i) {
    proPrototype* prototype = CreatePrototype();
    if (!prototype) return false;
    if (!SerializeRecord(prototype, stream)) {
      // The refused prototype is not in the list yet, so it is freed here; those read before it
      // stay registered.
      KR_DELETE(prototype);
      return false;
    }
    Add(prototype);
  }
  return true;
}

void proPrototypeRegistry::TakeAll(proPrototypeRegistry& from) {
  m_prototypes.splice(m_prototypes.end(), from.m_prototypes);
  // The mark counted entries of a list that is now empty; if it stayed, the count Serialize writes
  // would wrap below zero.
  from.m_folderCount = 0;
}
