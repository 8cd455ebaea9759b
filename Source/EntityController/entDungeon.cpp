/*
 * Runs a keep on top of the granary: its crown, troop package, generals record and shot timer. The
 * crown byte marks the main keep, which is looked up by scanning the manager's keep list, so
 * moving the crown is what changes the main keep. Troop, banner and icon work goes through the
 * garrison services, while the keep holds just the pointers. Loading takes two steps: Serialize
 * reads keys and flags, then Link turns them into pointers and a crown icon.
 */
#include "EntityController/entDungeon.h"

#include "Core/krLogChannelManager.h"
#include "Core/krStreamIO.h"
#include "EntityController/entDungeonGenerals.h"
#include "EntityController/entGarrisonServices.h"
#include "EntityController/entManager.h"
#include "EntityController/entPlaces.h"
#include "EntityController/entPlayerActionModule.h"
#include "EntityController/entPrototypeData.h"
#include "FrameworkBase/cLinkTable.h"
#include "PrototypeController/proGeneralArmy.h"
#include "PrototypeController/proGeneralManager.h"
#include "PrototypeController/simTransmitter.h"
#include "SceneGraph/sgGraphic.h"
#include "SimulationController/simTerritory.h"
#include "SimulationController/simTerritoryModule.h"

namespace {

bool KeepInBattle() { return proGeneralBattle::IsBattleOn(); }

bool IsKeepTroopAction(u32 action) { return action == entACTION_HIRE_TROOPS || action == entACTION_TAKE_TROOPS; }

}  // namespace

// Deletes the icon directly instead of through RemoveCrown, which would also have the icons
// arranged on a keep that is being destroyed.
entDungeon::~entDungeon() {
  DeleteGenerals();
  const entGarrisonServices& services = entGarrisonServices::Get();
  if (m_pCrownIcon) services.deleteIcon(m_pCrownIcon);
}

// The record lets go of its entities before it is deleted. Clearing the pointer makes a second
// call harmless, as when the destructor follows RemoveFromWorld.
void entDungeon::DeleteGenerals() {
  if (!m_pGenerals) return;
  m_pGenerals->ReleaseEntities();
  KR_DELETE(m_pGenerals);
  m_pGenerals = nullptr;
}

// Takes ownership. Without the first test, passing the record already held would delete it and
// then store the dead pointer.
void entDungeon::SetGenerals(entDungeonGenerals* record) {
  if (record == m_pGenerals) return;
  DeleteGenerals();
  m_pGenerals = record;
}

bool entDungeon::ChangePrototype(const proPrototype* prototype) {
  const bool changed = entGranary::ChangePrototype(prototype);
  RefreshCrown();
  // The old spots must go first: CreatePeopleSpots adds the graphic's dummies just when no list
  // existed before, so a kept list would miss those of the new graphic.
  DeletePeopleSpots();
  CreatePeopleSpots();
  if (m_pTroopPackage) {
    const entGarrisonServices& services = entGarrisonServices::Get();
    services.createBanner(m_pTroopPackage, this);
    services.placeUnits(m_pTroopPackage, this);
  }
  return changed;
}

void entDungeon::CreatePeopleSpots() {
  // Asked before the granary creates its list, since afterwards the answer could no longer tell a
  // new list from an old one, and an old one would receive the dummies twice.
  const bool had = HasPeopleSpots();
  entGranary::CreatePeopleSpots();
  if (entPlaces* places = GetPlaces(); places && !had) places->AddPeopleDummies(*this);
}

void entDungeon::OnPlaced() {
  entGranary::OnPlaced();
  // Stops when some listed keep already wears the crown, so a later keep gets neither crown nor
  // garrison.
  if (GetMainKeep()) return;
  SetMainKeep(this);
  CreateGarrison(this, kFirstGarrisonUnits, 1, kFirstGarrisonType);
}

// After the granary's fields: the version, then by version the generals
// record, the general, the crown and under-attack bytes and the troop
// package.
bool entDungeon::Serialize(krStreamIO* stream) {
  if (!stream || !entGranary::Serialize(stream)) return false;
  const bool loading = stream->GetSerializeMode() == krSERIALIZE_LOAD;
  u32 version = kVersion;
  // Saving writes version 4, and loading replaces it with the stored number. Each block below
  // tests that number: a version 2 record, for example, yields the two bytes and the package key
  // but no generals record or general.
  if (!krStreamMove(stream, &version, 4)) return false;
  if (loading && version > kVersion) {
    KR_LOG(krLOG_FAILED, "[entDungeon] keep record of version %u: this program reads up to %u", version, kVersion);
    return false;
  }
  if (version >= 4) {
    // The key also tells whether a record follows: 0 means none, so the loader must not try to
    // read one.
    u32 key = loading ? 0 : cLinkTable::SaveKeyOf(m_pGenerals);
    if (!krStreamMove(stream, &key, 4)) return false;
    if (!loading && m_pGenerals && !m_pGenerals->Serialize(stream)) return false;
    if (loading && key != 0) {
      entDungeonGenerals* record = KR_NEW(krMEMCAT_DEFAULT, entDungeonGenerals);
      // A record that fails to load is deleted here, before the keep owns it; the one the keep
      // held stays in place.
      if (!record->Serialize(stream)) {
        KR_DELETE(record);
        return false;
      }
      SetGenerals(record);
    }
  }
  if (version >= 3) {
    u32 key = loading ? 0 : cLinkTable::SaveKeyOf(m_pGeneral);
    if (!krStreamMove(stream, &key, 4)) return false;
    if (loading) m_savedGeneral = key;
  }
  if (version >= 2) {
    u8 bytes[2] = {m_bCrown, static_cast<u8>(m_underAttack == 1 ? 1 : 0)};
    if (!krStreamMove(stream, bytes, 2)) return false;
    // The crown byte waits in m_savedCrown because m_bCrown would already make this the main keep,
    // before Link has decided whether another keep has the crown.
    if (loading) m_savedCrown = bytes[0], m_underAttack = bytes[1];
  }
  if (version >= 1) {
    u32 key = loading ? 0 : cLinkTable::SaveKeyOf(m_pTroopPackage);
    if (!krStreamMove(stream, &key, 4)) return false;
    if (loading) m_savedPackage = key;
  }
  return true;
}

// Meant to run once per load: the saved keys are zeroed at the end, so a second call would set the
// package and the general to null.
bool entDungeon::Link() {
  const u8 crown = m_savedCrown;
  m_savedCrown = 0;
  const bool linked = entGranary::Link();
  const entGarrisonServices& services = entGarrisonServices::Get();
  m_pTroopPackage = m_savedPackage ? services.linkPackage(m_savedPackage) : nullptr;
  if (m_pTroopPackage) services.createBanner(m_pTroopPackage, this);
  // One crown at a time, whatever the save says.
  const entDungeon* main = GetMainKeep();
  if (crown && (!main || main == this)) CreateCrown();
  if (m_pGenerals) m_pGenerals->Link();
  m_pGeneral = m_savedGeneral ? services.linkGeneral(m_savedGeneral) : nullptr;
  m_savedPackage = m_savedGeneral = 0;
  return linked;
}

void entDungeon::RemoveFromWorld() {
  DeleteGenerals();
  entGranary::RemoveFromWorld();
  // The local copy is needed because ReleaseTroopPackage clears the member.
  if (TroopsPackage* package = m_pTroopPackage) {
    const entGarrisonServices& services = entGarrisonServices::Get();
    services.setHome(package, nullptr);
    services.queueRelease(package);
    ReleaseTroopPackage(package);
  }
  if (m_pTroopList) m_pTroopList->Clear();
  RemoveCrown();
  m_underAttack = 0;
}

bool entDungeon::CanDoAction(u32 action) {
  // Comes before the attack test, so a keep under attack still offers its troop actions while it
  // holds a package.
  if (m_pTroopPackage && IsKeepTroopAction(action)) return true;
  if (IsUnderAttack() && (action == entACTION_DESTROY || action == entACTION_CHANGE_MAIN_KEEP)) return false;
  if (entGranary::CanDoAction(action)) return true;
  if (!IsAvailable() || action != entACTION_CHANGE_MAIN_KEEP) return false;
  const entDungeon* main = GetMainKeep();
  return main && main != this && !main->IsDestroyed();
}

bool entDungeon::IsActionEnabled(u32 action) {
  if (m_pTroopPackage && IsKeepTroopAction(action)) return true;
  if (entGranary::IsActionEnabled(action)) return true;
  if (!IsAvailable() || KeepInBattle()) return false;
  return action == entACTION_CHANGE_MAIN_KEEP && GetMainKeep() != this;
}

bool entDungeon::DoAction(u32 action) {
  // While a package is held, a destroy request disbands it and ends here without reaching the
  // granary; the keep itself is destroyed only by a request made once the package is gone.
  if (m_pTroopPackage && (action == entACTION_DESTROY || IsKeepTroopAction(action))) {
    // The troop actions of the package: disband it, or take it out.
    const entGarrisonServices& services = entGarrisonServices::Get();
    TroopsPackage* package = m_pTroopPackage;
    if (action == entACTION_TAKE_TROOPS) {
      services.beginPlacement(package, this);
    } else {
      // The banner and unit places are given up before the package is disbanded, while it can
      // still be passed to the services.
      ReleaseTroopPackage(package);
      services.disband(package);
    }
    return true;
  }
  if (action != entACTION_CHANGE_MAIN_KEEP && entGranary::DoAction(action)) return true;
  if (action != entACTION_CHANGE_MAIN_KEEP || !IsAvailable() || KeepInBattle() || GetMainKeep() == this) return false;
  SetMainKeep(this);
  return true;
}

// The granary's marker comes first; the crown icon fills in only for type 2 when the granary has
// none, and is null on a keep without a crown.
void* entDungeon::GetShortageMarker(u32 type) {
  void* marker = entGranary::GetShortageMarker(type);
  if (marker || type != kCrownMarkerType) return marker;
  return m_pCrownIcon;
}

// The first package is adopted and gets a banner. A different one is merged into it, so the held
// pointer stays the same; null is ignored and does not empty the keep.
void entDungeon::SetTroopPackage(TroopsPackage* package) {
  if (!package) return;
  const entGarrisonServices& services = entGarrisonServices::Get();
  if (!m_pTroopPackage) {
    m_pTroopPackage = package;
    services.createBanner(package, this);
  }
  if (package != m_pTroopPackage) services.merge(m_pTroopPackage, package);
  services.setHome(m_pTroopPackage, this);
}

// The member is cleared whichever package is passed, null included.
void entDungeon::ReleaseTroopPackage(TroopsPackage* package) {
  if (package) {
    const entGarrisonServices& services = entGarrisonServices::Get();
    services.removeBanner(package);
    services.freeUnitPlaces(package);
  }
  m_pTroopPackage = nullptr;
}

bool entDungeon::IsReadyToShoot() {
  const entPrototypeData* data = GetPrototypeData();
  // A missing prototype or transmitter gives a delay of 0. With a delay of 3, a timer reset to 0
  // and advanced twice by 1.5 reaches 3 and is ready, since equality counts.
  const f32 delay = data && data->transmitter ? data->transmitter->GetReal("DelayToShoot") : 0.f;
  return !HasConstruction() && GetHitPoints() >= kMinOperatingHitPoints && delay <= m_shootTimer;
}

u32 entDungeon::GetTroopUnitCount() {
  const entGarrisonServices& services = entGarrisonServices::Get();
  return m_pTroopPackage ? services.unitCount(m_pTroopPackage) : 0;
}

void entDungeon::AddToTroopList(TroopsPackage* entry) {
  if (!m_pTroopList) m_pTroopList = std::make_unique<entWallTroopList>();
  m_pTroopList->Add(entry);
}

void entDungeon::RemoveFromTroopList(TroopsPackage* entry) {
  if (m_pTroopList) m_pTroopList->Remove(entry);
}

void entDungeon::CreateCrown() {
  const entGarrisonServices& services = entGarrisonServices::Get();
  // Drops an earlier icon, so calling this on a crowned keep leaves one icon, not two.
  if (m_pCrownIcon) services.deleteIcon(m_pCrownIcon);
  m_pCrownIcon = services.addIcon(this, kCrownScene);
  m_bCrown = 1;
  services.arrangeIcons(this);
}

void entDungeon::RemoveCrown() {
  if (!m_bCrown) return;
  const entGarrisonServices& services = entGarrisonServices::Get();
  if (m_pCrownIcon) services.deleteIcon(m_pCrownIcon);
  m_pCrownIcon = nullptr;
  m_bCrown = 0;
  services.arrangeIcons(this);
}

void entDungeon::RefreshCrown() {
  if (!m_bCrown) return;
  RemoveCrown();
  CreateCrown();
}

entDungeon* entDungeon::GetMainKeep() {
  const entManager* manager = entManager::GetInstance();
  if (!manager) return nullptr;
  for (entBase* entity : manager->GetList(entLIST_KEEPS)) {
    auto* keep = static_cast<entDungeon*>(entity);
    if (keep->HasCrown()) return keep;
  }
  return nullptr;
}

void entDungeon::SetMainKeep(entDungeon* keep) {
  // Every crown comes off, so that one keep alone carries it.
  if (const entManager* manager = entManager::GetInstance())
    for (entBase* entity : manager->GetList(entLIST_KEEPS))
      if (entity != keep) static_cast<entDungeon*>(entity)->RemoveCrown();
  // A keep that already has the crown keeps its icon; the loop above skipped it.
  if (keep && !keep->HasCrown()) keep->CreateCrown();
}

bool entDungeon::CreateGarrison(entBase* entity, u32 count, u8 playerTroop, const char* troopType) {
  const entGarrisonServices& services = entGarrisonServices::Get();
  // Tested before the package is created, so a null entity leaves no package without a holder.
  if (!entity) return false;
  TroopsPackage* package = services.create(nullptr, troopType, playerTroop);
  if (!package) return false;
  for (u32 i = 0; i < count; ++i) services.addUnit(package, nullptr, false);
  services.refreshChief(package);
  entity->SetTroopPackage(package);
  services.placeUnits(package, entity);
  return true;
}

void entDungeon::InitGeneralsToDungeons() {
  const entManager* manager = entManager::GetInstance();
  if (!manager) return;
  // The AI generals take the keeps of their territories first.
  const proGeneralManager* generals = proGeneralManager::GetInstance();
  const simTerritoryModule* territories = simTerritoryModule::GetInstance();
  for (entBase* entity : manager->GetList(entLIST_KEEPS)) {
    auto* keep = static_cast<entDungeon*>(entity);
    kmPnt3<float> at(0.f, 0.f, 0.f);
    if (sgGraphic* node = keep->GetSceneNode()) node->GetWorldPosition(&at);
    const simTerritoryCell* cell = territories ? territories->GetCellAt(at.x, at.y) : nullptr;
    proGeneral* general = generals && cell ? generals->FindGeneralByTerritory(cell->owner) : nullptr;
    // The general may be null, when no cell or owner matches; the keep still gets a record.
    // SetGenerals deletes the former record, so Init works on the new one.
    keep->SetGeneral(general);
    keep->SetGenerals(KR_NEW(krMEMCAT_DEFAULT, entDungeonGenerals));
    keep->GetGenerals()->Init(keep);
  }
}
