/*
 * Fills the building registry from two folders of ini files when the module is ignited. Ignition
 * registers the property list's window class, loads the receptors and then the transmitters, and
 * finally has the registry mark what came from the folders. Files that serve as a base are passed
 * over by name, and a file that can't be loaded is skipped without stopping the rest.
 */
#include "PrototypeController/proModuleBuilding.h"

#include "Core/krINI.h"
#include "Core/krLogChannelManager.h"
#include "Core/krMem.h"
#include "Core/krPath.h"
#include "Core/krStreamIO.h"
#include "PrototypeController/proBuildingPrototype.h"
#include "User32/plSystemLibraries.h"
#include "window/kwPropertyList.h"

namespace {

constexpr const char* kReceptorBaseFiles[] = {"receptor.ini", "receptor_hotel.ini", "receptor_immeuble.ini",
                                              "receptor_maison.ini"};
constexpr const char* kTransmitterBaseFiles[] = {"transmitter.ini",
                                                 "transmitter_cas_def_tower.ini",
                                                 "transmitter_cas_fortress.ini",
                                                 "transmitter_cas_wall.ini",
                                                 "transmitter_cas_wat_tower.ini",
                                                 "transmitter_mun_fireman.ini",
                                                 "transmitter_mun_health.ini",
                                                 "transmitter_mun_police.ini",
                                                 "transmitter_mun_monument.ini",
                                                 "transmitter_res_breeding.ini",
                                                 "transmitter_res_field.ini",
                                                 "transmitter_res_water.ini",
                                                 "transmitter_srv_faith.ini",
                                                 "transmitter_srv_leasure.ini",
                                                 "transmitter_srv_trade.ini"};

// The array length is deduced, so the two tables can differ in size. The folder part is dropped
// and case ignored: a path ending in "/Receptor.INI" matches "receptor.ini".
template <size_t N>
bool IsBaseFile(const krString& path, const char* const (&names)[N]) {
  krString name;
  GetFileNameOfPath(name, path);
  for (const char* base : names)
    if (name.EqualsNoCase(base)) return true;
  return false;
}

}  // namespace

proModuleBuilding::proModuleBuilding(wdControllerBase* controller)
    : wdModuleBase(controller), krProcessInstance(this) {}

proModuleBuilding::~proModuleBuilding() = default;

// The result of the load is not looked at, so an empty folder does not stop the ignition. Marking
// has to follow the load, when the registry holds the prototypes.
void proModuleBuilding::m_vIgnite(const char*) {
  wdModuleBase::m_vIgnite("");
  kwRegisterPropertyList(GetModuleHandleA(nullptr));
  LoadPrototypes();
  m_registry.MarkFolderPrototypes();
}

bool proModuleBuilding::m_bSerializeSituation(krStreamIO* stream) {
  // A writing stream stores this 1; a reading stream puts its own word over it, and a word other
  // than 1 is refused.
  u32 version = 1;
  if (!stream || stream->Serialize(&version, 4, 1) != 1) return false;
  return version == 1;
}

// False means that a folder had no ini file, not that a file failed. When the transmitter folder
// is the empty one, the receptors read before it stay registered.
bool proModuleBuilding::LoadPrototypes() {
  krStringArray files;
  ListFiles(files, kReceptorFolder, "*.ini");
  if (files.empty()) return false;
  for (const krString& path : files) {
    if (IsBaseFile(path, kReceptorBaseFiles)) continue;
    krINI ini;
    if (!ini.Load(path.GetText(), false, true)) continue;
    proBuildingPrototype* prototype = KR_NEW(krMEMCAT_DEFAULT, proBuildingPrototype);
    if (!prototype) continue;
    // A refused receptor never reaches the registry, so it is deleted here, after the log line has
    // used its name.
    if (prototype->ReadIni(ini)) {
      m_registry.Add(prototype);
    } else {
      KR_LOG(krLOG_FAILED, "I Can't load the prototype %s", prototype->GetName().GetText());
      KR_DELETE(prototype);
    }
  }
  // The list serves both folders; emptied, it lets the test and the loop below see the transmitter
  // files alone.
  files.clear();
  ListFiles(files, kTransmitterFolder, "*.ini");
  if (files.empty()) return false;
  for (const krString& path : files) {
    if (IsBaseFile(path, kTransmitterBaseFiles)) continue;
    krINI ini;
    if (!ini.Load(path.GetText(), false, true)) continue;
    proBuildingPrototype* prototype = KR_NEW(krMEMCAT_DEFAULT, proBuildingPrototype);
    if (!prototype) continue;
    // Unlike a receptor, a transmitter is registered whatever ReadIni returns.
    prototype->ReadIni(ini);
    m_registry.Add(prototype);
  }
  return true;
}
