/*
 * Runs a troop on the map through its AI chief, its troop package and a waiting flag. A new troop
 * waits; FormTroop, ShowInfo in play or a matching calendar date prepares the chief and clears the
 * flag, while PutOnHold and Arm can set it again. The parameter block comes from the enemy type,
 * may be changed by a script, and supplies the chief's speed. Serialize restores the chief, the
 * package and the name, and Link then lets the package resolve its own links. The chief is owned
 * here; the package belongs to its manager.
 */
#include "EntityController/entEnemy.h"

#include <cstdio>

#include "Core/krLogChannelManager.h"
#include "Core/krStreamIO.h"
#include "EntityController/TroopsPackage.h"
#include "EntityController/TroopsPackageManager.h"
#include "EntityController/entGameplayHooks.h"
#include "EntityController/entManager.h"
#include "EntityController/entPrototypeData.h"
#include "EntityController/entTroopHooks.h"
#include "GeneralController/genModuleChrono.h"
#include "PrototypeController/proEnemy.h"
#include "PrototypeController/proPuppetIA.h"
#include "PrototypeController/proPuppetManager.h"
#include "PrototypeController/proTaskChief.h"
#include "SceneGraph/sgGraphic.h"

namespace {

// Saved-form versions that added fields.
constexpr u32 kEnemyDateVersion = 3;
// A version 2 record has the chief, the package mark and the name but no date block; a version 1
// record has just the name.
constexpr u32 kEnemyChiefVersion = 2;
constexpr u32 kEnemyNameVersion = 1;
constexpr f32 kNameTextHeight = 300.f;
constexpr f32 kNameTextSphere = 0.5f;
constexpr f32 kNameTextOffset = 10.f;
// Turns the parameter block's maxDistance into a drawn radius: 5 gives a circle of 500. The
// bowmen's ranges are drawn unscaled.
constexpr f32 kDistanceScale = 100.f;

}  // namespace

entEnemy::entEnemy() : m_pChief(KR_NEW(krMEMCAT_DEFAULT, proTaskChief)) { m_pChief->SetOwner(this); }

entEnemy::~entEnemy() {
  if (m_pChief) {
    m_pChief->StopCurrentTask();
    KR_DELETE(m_pChief);
  }
  // The package may already point at another troop, so its link is cleared only while it still
  // names this one.
  if (m_pPackage && m_pPackage->GetEnemy() == this) m_pPackage->SetEnemy(nullptr);
}

void entEnemy::SetPrototype(const proPrototype* prototype, bool registerWorkers) {
  entBase::SetPrototype(prototype, registerWorkers);
  CopyParamsFromPrototype();
}

void entEnemy::CopyParamsFromPrototype() {
  const entPrototypeData* data = GetPrototypeData();
  // Without an enemy type the parameters stay as they were, and m_bHasParams with them.
  if (data && data->enemyType) CopyParams(data->enemyType);
}

void entEnemy::CopyParams(const proEnemyType* type) {
  m_params = type->m_params;
  m_bHasParams = 1;
}

// Calls the base version directly, so the prototype's own parameter block is not copied; the block
// of the given type is used instead, and a null type leaves the present one.
void entEnemy::InitFromEnemyType(const proEnemyType* type, const proPrototype* prototype) {
  entBase::SetPrototype(prototype, false);
  if (type) CopyParams(type);
}

// A prototype without an enemy type leaves the chief untouched. A player's chief keeps its own
// position, any other is moved to the scene node; the speed loses its fraction, so 2.7 becomes 2.
void entEnemy::PrepareChief() {
  const entPrototypeData* data = GetPrototypeData();
  if (!m_pChief || !data || !data->enemyType) return;
  if (!IsPlayerTroop()) {
    if (sgGraphic* node = GetSceneNode()) {
      kmPnt3<float> p(0.f, 0.f, 0.f);
      node->GetWorldPosition(&p);
      m_pChief->SetPosition(p);
    }
  }
  m_pChief->SetSpeed(static_cast<i32>(m_params.speed));
}

void entEnemy::FormTroop() {
  if (!m_pChief) return;
  m_pChief->InitFromObjective(m_params);
  PrepareChief();
  m_bWaiting = 0;
}

void entEnemy::RemoveMembers() {
  proPuppetManager* puppets = proPuppetManager::GetInstance();
  if (!m_pChief || !puppets) return;
  // A copy, because ClearMembers empties the chief's own list before the puppets are removed. The
  // chief thus holds no pointer to a puppet that is going away.
  const std::vector<proPuppetIA*> members = m_pChief->GetMembers();
  m_pChief->ClearMembers();
  for (proPuppetIA* member : members) puppets->RemovePuppet(member);
}

bool entEnemy::IsPlayerTroop() const { return m_pChief && m_pChief->IsPlayer(); }

void entEnemy::GetUnitCounts(u32* units, u32* members) const {
  if (units) *units = m_pChief ? m_pChief->GetUnitCount() : 0;
  if (members) *members = m_pChief ? static_cast<u32>(m_pChief->GetMembers().size()) : 0;
}

void entEnemy::PutOnHold() {
  // The count rises on the change from active to waiting, so two calls in a row count once.
  if (!m_bWaiting) ++m_holdCount;
  m_bWaiting = 1;
  if (m_pChief) m_pChief->StopCurrentTask();
}

void entEnemy::Arm(bool enable) {
  if (enable && !m_bWaiting) ++m_holdCount;
  m_bWaiting = enable ? 1 : 0;
  // In play this clears the flag again at once, so the next Arm(true) counts as a new hold. The
  // chief's current task is not stopped here, unlike in PutOnHold.
  ShowInfo();
}

void entEnemy::SetScriptObjective(i32 kind, const char* target, f32 first, f32 second, i32 soldiers) {
  m_params.objectiveType = kind;
  if (target) m_params.objectiveName.Assign(target);
  m_params.value = second;
  m_params.speed = first;
  m_params.soldierCount = soldiers;
}

namespace {

f32 LifePercent(u32 initial, u32 alive) {
  constexpr f32 kWhole = 100.f;
  // No soldiers to lose: nothing is alive to count (and nothing to divide by).
  if (initial == 0) return 0.f;
  // Signed 64-bit values keep the difference from wrapping when more are alive than at the start.
  // With 20 at first and 15 alive, 5 are lost and the result is 100 - 25 = 75.
  const f32 lost = static_cast<f32>(static_cast<i64>(initial) - static_cast<i64>(alive));
  return kWhole - lost * kWhole / static_cast<f32>(initial);
}

}  // namespace

f32 entEnemy::GetLifePercent() const {
  u32 initial = 0, alive = 0;
  GetUnitCounts(&initial, &alive);
  return LifePercent(initial, alive);
}

// Sums soldiers over the groups rather than averaging percentages: 10 of 10 alive and 0 of 30
// alive give 25, not 50. With no manager or no matching group the result is 0.
f32 entEnemy::GetGlobalLifePercent() {
  const entManager* manager = entManager::GetInstance();
  u32 initial = 0, alive = 0;
  if (manager)
    for (entBase* entity : manager->GetList(entLIST_ENEMIES)) {
      if (entity->GetClassID() != entCLASS_ENEMY) continue;
      const auto* enemy = static_cast<const entEnemy*>(entity);
      if (enemy->IsPlayerTroop() || !enemy->IsWaiting()) continue;
      u32 n = 0, a = 0;
      enemy->GetUnitCounts(&n, &a);
      initial += n, alive += a;
    }
  return LifePercent(initial, alive);
}

// The first match in list order wins. A null name finds the first troop without a name.
entEnemy* entEnemy::FindByName(const char* name) {
  const entManager* manager = entManager::GetInstance();
  if (!manager) return nullptr;
  for (entBase* entity : manager->GetList(entLIST_ENEMIES)) {
    if (entity->GetClassID() != entCLASS_ENEMY) continue;
    entEnemy* enemy = static_cast<entEnemy*>(entity);
    const char* own = enemy->m_name.GetData();
    const bool ownEmpty = !own, wantedEmpty = !name;
    if (ownEmpty || wantedEmpty) {
      if (ownEmpty && wantedEmpty) return enemy;
      continue;
    }
    if (krString::StrICmp(own, name) == 0) return enemy;
  }
  return nullptr;
}

void entEnemy::ShowInfo() {
  // Outside the landscape editor a waiting troop enters play at once.
  if (!genModuleChrono::IsScreenInPlay() || !m_bWaiting) return;
  PrepareChief();
  m_bWaiting = 0;
}

void entEnemy::DisbandTroops() {
  if (m_pPackage) m_pPackage->Disband();
}

void entEnemy::Destroy() {
  entTroopHooks::Get().clearSelection();
  DisbandTroops();
  entBase::Destroy();
  Show();
}

bool entEnemy::SetEditorField(u32 index, const char* text) {
  if (index != kNameField) return false;
  m_name.Assign(text);
  return true;
}

bool entEnemy::GetEditorField(u32 index, krStringBasic<unsigned short>* text) {
  if (index != kNameField || !text) return false;
  // The name is Windows-1252 text: each byte is its own UTF-16 unit below 0x80
  // and in the Latin-1 range, which the editor's fields show.
  std::vector<unsigned short> wide;
  // The cast to unsigned char matters where char is signed: byte 0xE9 would otherwise widen to
  // 0xFFE9 instead of 0x00E9. A null name yields just the terminator.
  for (const char* c = m_name.GetData(); c && *c; ++c) wide.push_back(static_cast<unsigned char>(*c));
  wide.push_back(0);
  text->Assign(wide.data());
  return true;
}

void entEnemy::CheckAppearanceDate(const entEnemyDate& date) {
  if (!m_bWaiting || m_appearanceMode != kAppearByDate) return;
  // The date must match exactly, not merely be reached: a troop set for 10/6/2000 does not react
  // to 11/6/2000.
  if (date.day != m_date.day || date.month != m_date.month || date.year != m_date.year) return;
  // A fresh chief takes the troop into play.
  proTaskChief* chief = KR_NEW(krMEMCAT_DEFAULT, proTaskChief);
  chief->SetOwner(this);
  // The player flag lives in the chief and must be carried over. Without it IsPlayerTroop would
  // turn false, and PrepareChief would move a player's chief to the scene node.
  if (m_pChief) chief->SetPlayer(m_pChief->IsPlayer());
  KR_DELETE(m_pChief);
  m_pChief = chief;
  // m_pChief already names the new chief here, so neither this call nor PrepareChief can reach the
  // deleted one through the troop.
  if (m_pPackage) m_pPackage->RefreshChief(false);
  PrepareChief();
  m_bWaiting = 0;
}

void entEnemy::CheckAllAppearanceDates(const entEnemyDate& date) {
  const entManager* manager = entManager::GetInstance();
  if (!manager) return;
  // IsKindOf also accepts classes derived from entEnemy, while FindByName and GetGlobalLifePercent
  // compare the class id exactly.
  for (entBase* entity : manager->GetList(entLIST_ENEMIES))
    if (entity->IsKindOf(entCLASS_ENEMY)) static_cast<entEnemy*>(entity)->CheckAppearanceDate(date);
}

void entEnemy::DrawSpotList() {
  sgGraphic* node = GetSceneNode();
  if (!node) return;
  entBase::DrawSpotList();
  const entTroopHooks& hooks = entTroopHooks::Get();
  kmPnt3<float> p(0.f, 0.f, 0.f);
  node->GetWorldPosition(&p);
  const kmPnt3<float> above(p.x, p.y, p.z + kNameTextHeight);
  if (hooks.sphereInView(above, kNameTextSphere)) {
    char text[256];
    const char* general = m_pChief ? m_pChief->GetGeneralName() : nullptr;
    // Text beyond 255 characters is cut off, and a missing name, general or chief has a
    // substitute, so no null reaches the format.
    std::snprintf(text, sizeof(text), "%s - %s -%s ", m_name.GetData() ? m_name.GetData() : "",
                  general ? general : "No General", m_pChief ? m_pChief->GetStateText() : "");
    hooks.worldText(above, kNameTextOffset, kNameTextOffset, 1.f, text, entCOLOUR_OPAQUE_WHITE);
  }
  hooks.groundCircle(p, m_params.maxDistance * kDistanceScale, entCIRCLE_OFFSET, entCOLOUR_OPAQUE_YELLOW);
  // The range circles are centred on the chief, which may stand away from the scene node that
  // carries the yellow circle.
  if (m_params.hasBowmen && m_pChief) {
    hooks.groundCircle(m_pChief->GetPosition(), m_params.rangeMin, entCIRCLE_OFFSET, entCOLOUR_OPAQUE_RED);
    hooks.groundCircle(m_pChief->GetPosition(), m_params.rangeMax, entCIRCLE_OFFSET, entCOLOUR_OPAQUE_GREEN);
  }
}

// Saving uses the current version and so writes all blocks. On loading, blocks absent from an
// older record leave their members as they were, such as the default date.
bool entEnemy::Serialize(krStreamIO* s) {
  if (!entBase::Serialize(s)) return false;
  const bool loading = s->GetSerializeMode() == krSERIALIZE_LOAD;
  u32 version = kVersion;
  if (!krStreamMove(s, &version, 4)) return false;
  if (loading && version > kVersion) return true;
  if (version >= kEnemyDateVersion) {
    if (!krStreamMove(s, &m_appearanceMode, 4) || s->Serialize(m_values, 8, 2) != 2 ||
        !krStreamMove(s, &m_date.day, 4) || !krStreamMove(s, &m_date.month, 4) || !krStreamMove(s, &m_date.year, 4) ||
        !krStreamMove(s, &m_bWaiting, 1) || !krStreamMove(s, &m_holdCount, 4))
      return false;
  }
  if (version >= kEnemyChiefVersion) {
    if (!m_pChief->Serialize(s)) return false;
    if (loading) m_pChief->SetOwner(this);
    u8 present = m_pPackage ? 1 : 0;
    if (!krStreamMove(s, &present, 1)) return false;
    // The mark is written as 0 or 1, so a larger value means the stream is not at the expected
    // place.
    if (present > 1) {
      KR_LOG(krLOG_FAILED, "entEnemy: package mark %u refused", present);
      return false;
    }
    if (present) {
      if (loading) {
        if (!TroopsPackageManager::GetInstance()) {
          KR_LOG(krLOG_FAILED, "entEnemy: no troop package manager for the saved troop");
          return false;
        }
        // The old package must stop pointing at this troop before the member is replaced.
        if (m_pPackage && m_pPackage->GetEnemy() == this) m_pPackage->SetEnemy(nullptr);
        // The manager owns the package from its construction on.
        m_pPackage = KR_NEW(krMEMCAT_DEFAULT, TroopsPackage);
        m_pPackage->SetEnemy(this);
      }
      if (!m_pPackage->Serialize(s)) {
        KR_LOG(krLOG_FAILED, "entEnemy: its troop package could not be read");
        if (loading) {
          // The half-read package is cut loose from the troop, then queued with the manager, which
          // owns it; deleting it here would free it behind the manager's back.
          m_pPackage->SetEnemy(nullptr);
          TroopsPackageManager::GetInstance()->QueueRelease(m_pPackage);
          m_pPackage = nullptr;
        }
        return false;
      }
    }
  }
  if (version >= kEnemyNameVersion && !m_name.Serialize(*s)) {
    KR_LOG(krLOG_FAILED, "entEnemy: the name does not fit in the record");
    return false;
  }
  // The parameter block is not written by this method, so it is taken from the prototype again;
  // values set by SetScriptObjective are replaced.
  if (loading) CopyParamsFromPrototype();
  return true;
}

bool entEnemy::Link() {
  entBase::Link();
  if (m_pPackage) m_pPackage->Link(this);
  return true;
}
