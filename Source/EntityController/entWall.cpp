/*
 * Keeps the state of one wall element: its look, the runs it belongs to with its parameter along
 * each, and its troops. Troops are held in two separate ways: one stationed package, into which
 * later ones are merged, and a lazily made list of packages that man the element with a running
 * unit count. Pointers are saved as keys, so a load takes two steps: Serialize reads the keys, and
 * Link later turns them into live pointers. The key members are empty outside a load, which is how
 * Link knows that there is nothing to replace.
 */
#include "EntityController/entWall.h"

#include <algorithm>
#include <cstdio>

#include "Core/krLogChannelManager.h"
#include "Core/krStreamIO.h"
#include "EntityController/TroopsPackage.h"
#include "EntityController/TroopsPackageManager.h"
#include "EntityController/entClassRegistry.h"
#include "EntityController/entManager.h"
#include "EntityController/entPrototypeData.h"
#include "EntityController/entTroopHooks.h"
#include "EntityController/entWallDefense.h"
#include "FrameworkBase/cLinkTable.h"
#include "Graph3D/LowLevel/kgEngineDx.h"
#include "Graph3D/LowLevel/kgImmediateDraw.h"
#include "SceneGraph/sgGraphic.h"
#include "SimulationController/simCity.h"

namespace {

// Saved-form versions that added fields.
constexpr u32 kWallWaitingVersion = 3;
constexpr u32 kWallTroopListVersion = 2;
constexpr u32 kWallPackageVersion = 1;
constexpr f32 kRangeTextHeight = 20.f;

f32 WallThresholdOfCity(bool destroyed) {
  simCity* city = simCity::GetInstance();
  const simCityParams* p = city ? city->GetParams() : nullptr;
  // The city keeps the thresholds as fractions; without a city the
  // defaults of city.ini hold (50 % damaged, 0 % destroyed).
  if (!p) return destroyed ? 0.f : 0.5f;
  return destroyed ? p->WallSeuilDetruit : p->WallSeuilDelabre;
}

}  // namespace

f32 entWallDamagedFraction() { return WallThresholdOfCity(false); }
f32 entWallDestroyedFraction() { return WallThresholdOfCity(true); }

// ---- the troop list ----------------------------------------------------------------------

void entWallTroopList::Add(TroopsPackage* package) {
  // The package's own link tells whether its units are already counted here, so adding it a second
  // time does not change the count.
  if (!package || package->GetWallLink() == this) return;
  if (std::find(m_packages.begin(), m_packages.end(), package) == m_packages.end()) m_packages.push_back(package);
  m_unitCount += package->GetUnitCount();
  package->SetWallLink(this);
}

void entWallTroopList::Remove(TroopsPackage* package) {
  const auto found = std::find(m_packages.begin(), m_packages.end(), package);
  if (!package || found == m_packages.end()) return;
  m_packages.erase(found);
  const u32 units = package->GetUnitCount();
  // Subtracts the units the package has now, which may differ from the number added. A package
  // that grew from 10 to 15 would wrap the unsigned count, so it stops at 0.
  m_unitCount = m_unitCount > units ? m_unitCount - units : 0;
  // A package that has since been linked to another list keeps that link.
  if (package->GetWallLink() == this) package->SetWallLink(nullptr);
}

void entWallTroopList::Clear() {
  for (TroopsPackage* package : m_packages)
    if (package && package->GetWallLink() == this) package->SetWallLink(nullptr);
  m_packages.clear();
  m_unitCount = 0;
}

void entWallTroopList::DrawRangeCircles() {
  for (TroopsPackage* package : m_packages)
    if (package) package->DrawRangeCircle();
}

bool entWallTroopList::Serialize(krStreamIO* s) {
  const bool loading = s->GetSerializeMode() == krSERIALIZE_LOAD;
  if (loading) {
    if (TroopsPackageManager* manager = TroopsPackageManager::GetInstance()) manager->SetEditorTroopsMode(false);
  }
  u32 version = kVersion;
  if (!krStreamMove(s, &version, 4)) return false;
  // A record of another version leaves the list as it is and still counts as success.
  if (version != kVersion) return true;
  if (!loading) {
    m_savedPackages.clear();
    for (TroopsPackage* package : m_packages) m_savedPackages.push_back(cLinkTable::SaveKeyOf(package));
  }
  if (!krSerializeCountedList(s, m_savedPackages, 4, "entWallTroopList", "saved pointers")) return false;
  // While saving, the keys are only scratch. Left in place, they would make a later Link rebuild
  // the list from them.
  if (!loading) m_savedPackages.clear();
  // The count travels as its own field, and Link does not work it out again from the packages.
  return krStreamMove(s, &m_unitCount, 4);
}

void entWallTroopList::Link() {
  if (m_savedPackages.empty()) return;
  m_packages.clear();
  for (u32 key : m_savedPackages) {
    TroopsPackage* package = g_pLinkTable ? g_pLinkTable->FindNew<TroopsPackage>(key) : nullptr;
    // A key that finds no package is dropped without failing the load.
    if (!package) continue;
    if (std::find(m_packages.begin(), m_packages.end(), package) == m_packages.end()) m_packages.push_back(package);
    package->SetWallLink(this);
  }
  m_savedPackages.clear();
}

// ---- the element -------------------------------------------------------------------------

entWall::~entWall() { KR_DELETE(m_pTroopList); }

kmPnt3<float> entWall::GetWorldPosition() const {
  kmPnt3<float> p(0.f, 0.f, 0.f);
  if (sgGraphic* node = GetSceneNode()) node->GetWorldPosition(&p);
  return p;
}

// Goes by the look last set, not by the hit points. After damage the answer changes only once the
// run's UpdateDamageLOD has switched the look.
bool entWall::IsRuined() const {
  switch (GetStateIndex()) {
    case entWALL_LOOK_DESTROYED:
    case entWALL_LOOK_NEXT_DOWN:
    case entWALL_LOOK_PREVIOUS_DOWN:
    case entWALL_LOOK_BOTH_DOWN:
      return true;
    default:
      return false;
  }
}

void entWall::AddDefence(entWallDefense* defence) {
  if (!defence) return;
  if (std::find(m_defences.begin(), m_defences.end(), defence) == m_defences.end()) m_defences.push_back(defence);
  // The parameters come from the element's world position, so the element must already stand in
  // its place when it joins a run.
  UpdateDefenceParameters();
}

void entWall::RemoveDefence(entWallDefense* defence) {
  m_defences.erase(std::remove(m_defences.begin(), m_defences.end(), defence), m_defences.end());
}

// m_parameters[i] belongs to m_defences[i]. The values are a cache: they go stale if the element
// or the run's segment moves, until this is called again.
void entWall::UpdateDefenceParameters() {
  m_parameters.resize(m_defences.size(), 0.f);
  const kmPnt3<float> p = GetWorldPosition();
  for (size_t i = 0; i < m_defences.size(); ++i)
    if (m_defences[i]) m_parameters[i] = m_defences[i]->ParameterOf(p);
}

// Also answers -1 for a run that is listed but has no parameter yet.
f32 entWall::GetDefenceParameter(const entWallDefense* defence) const {
  for (size_t i = 0; i < m_defences.size(); ++i)
    if (m_defences[i] == defence) return i < m_parameters.size() ? m_parameters[i] : -1.f;
  return -1.f;
}

bool entWall::RepairElement() {
  entBase::Repair(true);
  SetLOD(entWALL_LOOK_INTACT, false);
  return true;
}

bool entWall::ReplacePrototype(const proPrototype* prototype) {
  // An element already on this prototype is left alone: it is not rebuilt, and its hit points are
  // not restored.
  if (!entBase::GetPrototype() || !prototype || prototype == entBase::GetPrototype()) return false;
  const entPrototypeData* data = entPrototypeDataOf(prototype);
  // The placement is read before ReleaseGraphic and put back once the new graphic is built.
  // Without a scene node it is the identity.
  kmMatrix4 matrix;
  matrix.SetIdentity();
  if (sgGraphic* node = GetSceneNode()) matrix = node->GetLocalMatrix();
  ReleaseGraphic();
  entBase::SetPrototype(prototype, false);
  SetHitPoints(data ? data->damagePoints : 0.f);
  BuildGraphic();
  SetLocalMatrix(matrix);
  ApplyLighting();
  DeletePeopleSpots();
  CreatePeopleSpots();
  // The flag takes its place from a dummy's world position, so this must come after the new
  // graphic has its matrix.
  PlaceTroopFlag();
  InvalidateWallFeeling();
  return RepairElement();
}

bool entWall::IsBelowDestroyedThreshold() const {
  // The limit itself counts as destroyed: with a fraction of 0.25 and 200 damage points, 50 hit
  // points are down and 51 are not. UpdateDamageLOD draws the line at the same point.
  return GetHitPoints() <= GetDamagePoints() * entWallDestroyedFraction();
}

bool entWall::IsChainEnd() const {
  const entWallDefense* defence = GetWallDefense();
  if (!defence || defence->GetElements().empty()) return false;
  return defence->GetElements().front() == this || defence->GetElements().back() == this;
}

void entWall::RemoveFromWorld() {
  entBase::RemoveFromWorld();
  // The stationed package goes with the element: it loses its home, is queued with the manager for
  // release, and gives up its banner and places. The packages in the troop list only lose their
  // link.
  if (m_pTroopPackage) {
    TroopsPackage* package = m_pTroopPackage;
    package->SetHome(nullptr);
    if (TroopsPackageManager* manager = TroopsPackageManager::GetInstance()) manager->QueueRelease(package);
    ReleaseTroopPackage(package);
  }
  if (m_pTroopList) m_pTroopList->Clear();
}

bool entWall::CanDoAction(u32 action) {
  // With a package stationed here, the troop manager decides on hiring and taking; other actions
  // follow the base rules.
  if (m_pTroopPackage && (action == entTROOP_ACTION_HIRE || action == entTROOP_ACTION_TAKE))
    return TroopsPackageManager::IsTroopActionOffered(this, action);
  return entBase::CanDoAction(action);
}

bool entWall::IsActionEnabled(u32 action) {
  if (m_pTroopPackage && (action == entTROOP_ACTION_HIRE || action == entTROOP_ACTION_TAKE))
    return TroopsPackageManager::IsTroopActionOffered(this, action);
  return entBase::IsActionEnabled(action);
}

bool entWall::DoAction(u32 action) {
  // With a package stationed here, each action goes to the troop manager and counts as done, even
  // if there is no manager. Without one, hiring and taking are refused and the rest goes to the
  // base class.
  if (m_pTroopPackage) {
    if (TroopsPackageManager* manager = TroopsPackageManager::GetInstance()) manager->DoTroopAction(this, action);
    return true;
  }
  if (action == entTROOP_ACTION_HIRE || action == entTROOP_ACTION_TAKE) return false;
  return entBase::DoAction(action);
}

void entWall::DrawSpotList() {
  entBase::DrawSpotList();
  DrawBoundingBox();
  if (!m_pTroopList) return;
  m_pTroopList->DrawRangeCircles();
  const entTroopHooks& hooks = entTroopHooks::Get();
  char text[32];
  // "R:" and the ten digits of the largest u32 fit easily in the 32 characters.
  std::snprintf(text, sizeof(text), "R:%u", m_pTroopList->GetUnitCount());
  kmPnt3<float> p = GetWorldPosition();
  p.z += kRangeTextHeight;
  hooks.floatingText(p, text, entCOLOUR_OPAQUE_WHITE);
}

void entWall::DrawBoundingBox() {
  kgImmediateDraw* draw = g_pEngine ? g_pEngine->GetImmediateDraw() : nullptr;
  f32 box[6];
  if (!draw || !GetSceneNode() || !GetBoundingBox(box)) return;
  draw->DrawMeshBox(GetSceneNode()->GetWorldMatrix(), kmPnt3<float>(box[0], box[1], box[2]),
                    kmPnt3<float>(box[3], box[4], box[5]), entCOLOUR_OPAQUE_WHITE);
}

void entWall::SetTroopPackage(TroopsPackage* package) {
  if (!package) return;
  // The first package to arrive becomes the holder and gets the banner; a later one is merged into
  // it, so the element holds one package at a time. Setting the holder again only renews its home.
  if (!m_pTroopPackage) {
    m_pTroopPackage = package;
    package->CreateBanner(this);
  }
  // Comes before the merge, because Remove subtracts the units the package has at that moment.
  if (m_pTroopList) m_pTroopList->Remove(package);
  if (m_pTroopPackage != package) m_pTroopPackage->Merge(package);
  m_pTroopPackage->SetHome(this);
}

void entWall::ReleaseTroopPackage(TroopsPackage* package) {
  if (package) {
    package->RemoveBanner();
    package->FreeUnitPlaces();
  }
  // The slot is emptied whichever package was passed, null included.
  m_pTroopPackage = nullptr;
  const entPrototypeData* data = GetPrototypeData();
  // An element whose prototype has waitingTower set is handed to the manager for removal as soon
  // as its troops leave, so a caller must expect that here.
  if (data && data->waitingTower)
    if (entManager* manager = entManager::GetInstance()) manager->RemoveEntity(this);
}

void entWall::PlaceTroopFlag() {
  if (!m_pTroopPackage) return;
  sgNode* dummy = FindDummy("dummy_flag1");
  if (!dummy) dummy = FindDummy("Dummy_road1");
  if (dummy && m_pTroopPackage->GetBanner()) {
    kmPnt3<float> p(0.f, 0.f, 0.f);
    dummy->GetWorldPosition(&p);
    m_pTroopPackage->GetBanner()->SetLocalPosition(p);
  }
  // Runs even when no dummy or banner was found, so the troop enters its home in any case.
  m_pTroopPackage->EnterHome();
}

bool entWall::IsReadyToShoot() {
  if (HasConstruction() || GetHitPoints() < kMinOperatingHitPoints) return false;
  // Building work on one run is enough to silence the element, even if its other runs are
  // finished.
  for (entWallDefense* defence : m_defences)
    if (defence && defence->HasConstruction()) return false;
  const entPrototypeData* data = GetPrototypeData();
  const f32 delay = data ? data->delayToShoot : 0.f;
  // The timer counts up from the last reset: with a delay of 2 seconds, 1.5 is too early and 2 is
  // enough. Without prototype data the delay is 0.
  return delay <= m_shootTimer;
}

u32 entWall::GetTroopUnitCount() { return m_pTroopPackage ? m_pTroopPackage->GetUnitCount() : 0; }

void entWall::AddToTroopList(TroopsPackage* package) {
  // The list is made on first use, so elements that are never manned carry none.
  if (!m_pTroopList) m_pTroopList = KR_NEW(krMEMCAT_DEFAULT, entWallTroopList);
  m_pTroopList->Add(package);
}

void entWall::RemoveFromTroopList(TroopsPackage* package) {
  if (m_pTroopList) m_pTroopList->Remove(package);
}

// ---- the record --------------------------------------------------------------------------

bool entWall::Serialize(krStreamIO* stream) {
  if (!entBase::Serialize(stream)) return false;
  return SerializeWall(stream);
}

// The newest fields come first in the record, each group behind its own version test. A version 1
// record therefore skips the waiting fields and the troop list and goes straight to the package
// key. What a record lacks keeps its present value. A change to the order or the tests would
// misread existing records.
bool entWall::SerializeWall(krStreamIO* s) {
  const bool loading = s->GetSerializeMode() == krSERIALIZE_LOAD;
  u32 version = kVersion;
  if (!krStreamMove(s, &version, 4)) return false;
  if (loading && version > kVersion) return true;
  if (version >= kWallWaitingVersion && !(krStreamMove(s, &m_waitingKind, 4) && krStreamMove(s, &m_expectedUnits, 4)))
    return false;
  if (version >= kWallTroopListVersion) {
    // On loading, this key is only tested against zero, to tell whether a troop list record
    // follows; it is not looked up.
    u32 present = loading ? 0 : cLinkTable::SaveKeyOf(m_pTroopList);
    if (!krStreamMove(s, &present, 4)) return false;
    if (present) {
      if (loading && !m_pTroopList) m_pTroopList = KR_NEW(krMEMCAT_DEFAULT, entWallTroopList);
      if (!m_pTroopList->Serialize(s)) return false;
    }
  }
  if (version >= kWallPackageVersion) {
    u32 key = loading ? 0 : cLinkTable::SaveKeyOf(m_pTroopPackage);
    if (!krStreamMove(s, &key, 4)) return false;
    // The key waits here until LinkTroops, since the package itself may not be loaded yet.
    if (loading) m_savedPackage = key;
  }
  if (!loading) {
    m_savedDefences.clear();
    for (entWallDefense* defence : m_defences) m_savedDefences.push_back(cLinkTable::SaveKeyOf(defence));
  }
  if (!krSerializeCountedList(s, m_savedDefences, 4, "entWall", "saved pointers")) return false;
  if (!loading) {
    m_savedDefences.clear();
    // Brings the parameters to one for each run before they are counted, so both lists go into the
    // record with the same length.
    m_parameters.resize(m_defences.size(), 0.f);
  }
  u32 count = static_cast<u32>(m_parameters.size());
  if (!krStreamMove(s, &count, 4)) return false;
  if (loading) {
    // The count is checked against the stream before memory is set aside for it, so a damaged
    // record cannot ask for a huge block.
    if (!krStreamFits(s, count, 4)) {
      KR_LOG(krLOG_FAILED, "entWall: %u parameters do not fit in the record", count);
      return false;
    }
    m_parameters.assign(count, 0.f);
  }
  return count == 0 || s->Serialize(m_parameters.data(), 4, count) == count;
}

bool entWall::Link() {
  entBase::Link();
  // Nothing saved: the element keeps its runs (a link without a load). A
  // saved defence that is not a run is dropped with its parameter, so that
  // each parameter stays beside its own run.
  if (m_savedDefences.empty()) return LinkTroops();
  std::vector<f32> parameters;
  m_defences.clear();
  // The index i runs over the saved keys, not over the runs kept. If the second of three keys is
  // dropped, runs 0 and 2 are kept with parameters 0 and 2.
  for (size_t i = 0; i < m_savedDefences.size(); ++i) {
    entBase* found = entFindLinked(m_savedDefences[i], entCLASS_WALL_DEFENSE);
    if (!found) continue;
    m_defences.push_back(static_cast<entWallDefense*>(found));
    parameters.push_back(i < m_parameters.size() ? m_parameters[i] : 0.f);
  }
  m_parameters.swap(parameters);
  m_savedDefences.clear();
  return LinkTroops();
}

bool entWall::LinkTroops() {
  if (m_savedPackage) {
    m_pTroopPackage = g_pLinkTable ? g_pLinkTable->FindNew<TroopsPackage>(m_savedPackage) : nullptr;
    if (m_pTroopPackage) m_pTroopPackage->CreateBanner(this);
  }
  // Cleared so that a second Link does not look the package up and make its banner again.
  m_savedPackage = 0;
  if (m_pTroopList) m_pTroopList->Link();
  return true;
}
