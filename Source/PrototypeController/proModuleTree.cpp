/*
 * Fills the tree registry from the ini files of the tree folder when the module is ignited, and
 * marks them once they are all in. The situation it saves is a single version word, which must be
 * 1.
 */
#include "PrototypeController/proModuleTree.h"

#include "Core/krINI.h"
#include "Core/krMem.h"
#include "Core/krPath.h"
#include "Core/krStreamIO.h"
#include "PrototypeController/proTreePrototype.h"

proModuleTree::proModuleTree(wdControllerBase* controller) : wdModuleBase(controller), krProcessInstance(this) {}

proModuleTree::~proModuleTree() = default;

void proModuleTree::m_vIgnite(const char*) {
  wdModuleBase::m_vIgnite("");
  LoadPrototypes();
  m_registry.MarkFolderPrototypes();
}

bool proModuleTree::m_bSerializeSituation(krStreamIO* stream) {
  u32 version = 1;
  if (!stream || stream->Serialize(&version, 4, 1) != 1) return false;
  return version == 1;
}

bool proModuleTree::LoadPrototypes() {
  krStringArray files;
  FindFilesOnly(files, kFolder, "*.ini", true);
  if (files.empty()) return false;
  krString name;
  for (const krString& path : files) {
    GetFileNameOfPath(name, path);
    // The bare file name is compared, so a base file in a sub-folder is skipped as well.
    if (name.EqualsNoCase(kBaseFile)) continue;
    krINI ini;
    if (!ini.Load(path.GetText(), false, true)) continue;
    proTreePrototype* prototype = KR_NEW(krMEMCAT_DEFAULT, proTreePrototype);
    if (!prototype) continue;
    // The prototype is registered whatever ReadIni returns.
    prototype->ReadIni(ini);
    m_registry.Add(prototype);
  }
  return true;
}
