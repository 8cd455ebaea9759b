/*
 * Reads a prototype's settings from an INI, moves them to and from a binary cache, and answers
 * questions about its technology conditions, display text and upgrades. ReadIni and Serialize fill
 * largely the same fields by two routes and create the parts the prototype owns: transmitter,
 * animation and puppet links. The technology checks take their conditions from the transmitter,
 * find the required prototypes by name and count those in operation through the entity hooks.
 * Script locks are asked before the conditions.
 */
#include "PrototypeController/proPrototype.h"

#include <cstdio>

#include "Core/krINI.h"
#include "Core/krIniEditable.h"
#include "Core/krMem.h"
#include "Core/krStreamIO.h"
#include "FrameworkBase/cLinkTable.h"
#include "GeneralController/genGeneralController.h"
#include "GeneralController/genModuleScript.h"
#include "Overlay/Loc/lcTextManager.h"
#include "OverlayWidget/koWidgetManager.h"
#include "PrototypeController/proAnimation.h"
#include "PrototypeController/proCacheIO.h"
#include "PrototypeController/proCityHooks.h"
#include "PrototypeController/proConstructionMenu.h"
#include "PrototypeController/proEnemy.h"
#include "PrototypeController/proEntityClass.h"
#include "PrototypeController/proPrototypeController.h"
#include "PrototypeController/proPuppetLinks.h"
#include "PrototypeController/proUnitPrototype.h"
#include "PrototypeController/simTransmitter.h"

namespace {

constexpr u32 kNamesVersion = 2;
constexpr u32 kUpgradeKeys = 5;
// The technology check looks at this many conditions at most.
constexpr u32 kMaxTechnologyConditions = 10;
constexpr i32 kMillisecondsPerSecond = 1000;

// Takes the pointer by reference so that the member itself becomes null; a null pointer is
// accepted.
template <class T>
void Destroy(T*& p) {
  if (p) KR_DELETE(p);
  p = nullptr;
}

}  // namespace

proPrototype::proPrototype() : m_name("No Name"), m_thumbnail("No Texture") {}

proPrototype::~proPrototype() {
  cForgetLinked(this);
  Destroy(m_pTransmitter);
  Destroy(m_pPuppetLinks);
  Destroy(m_pAnimation);
}

bool proPrototype::ReadIni(krINI& ini) {
  m_cursor = 1;
  m_userID = 0;
  // A missing or empty class name leaves the class ID as it was. The value is copied because it is
  // lower-cased for the lookup.
  if (ini.GetString("ENTITY", "ClassName", "") && !ini.GetCurrentValue().IsEmpty()) {
    krString className = ini.GetCurrentValue();
    className.ToLower();
    m_classID = proFindClassIDByName(className.GetText());
  }
  if (ini.GetString("IDENTITY", "Thumbnail", "") && !ini.GetCurrentValue().IsEmpty())
    m_thumbnail = ini.GetCurrentValue();
  // On a re-read the transmitter is kept and reads over itself, while the puppet links and the
  // animation are freed and made anew.
  if (!m_pTransmitter) m_pTransmitter = KR_NEW(krMEMCAT_DEFAULT, simTransmitter);
  if (m_pTransmitter) m_pTransmitter->ReadIni(ini);
  m_cursor = ini.GetInt("IDENTITY", "Curseur", 1);
  m_userID = ini.GetInt("IDENTITY", "UserID", 0);
  m_userID2 = ini.GetInt("IDENTITY", "UserID2", 0);
  m_bCloneShader = ini.GetBool("GRAPHIC", "CloneShader", false) ? 1 : 0;
  if (ini.HasSection("PUPPETLINK")) {
    // A re-read replaces the record: the earlier one is freed first.
    Destroy(m_pPuppetLinks);
    m_pPuppetLinks = KR_NEW(krMEMCAT_DEFAULT, proPuppetLinks);
    if (m_pPuppetLinks) m_pPuppetLinks->ReadIni(ini);
  }
  // The key's presence counts, not its value. Nothing here clears the flag, so it survives a
  // re-read without the key.
  if (ini.HasKey("DUMMY", "people")) m_bPeople = 1;
  if (ini.GetString("SIM", "LinkEnemy", nullptr)) {
    krString enemy = ini.GetCurrentValue();
    enemy.ToUpper();
    // The module folders are read before the enemy table exists: no type then.
    const proEnemy* enemies = proEnemy::GetInstance();
    m_pEnemyType = enemies ? enemies->FindEnemyType(enemy.GetText()) : nullptr;
  }
  m_bActor = ini.GetBool("IDENTITY", "SgActor", false) ? 1 : 0;
  // Must follow the SgActor read: an animation makes the prototype an actor even where that key
  // says false.
  if (ini.HasSection("Animation")) {
    Destroy(m_pAnimation);
    m_pAnimation = KR_NEW(krMEMCAT_DEFAULT, proAnimation);
    if (m_pAnimation) m_pAnimation->ReadIni(ini);
    m_bActor = 1;
  }
  m_bClosable = ini.GetBool("SIM", "CloseAble", false) ? 1 : 0;
  m_bBonusBuilding = ini.GetBool("SIM", "BonusBuilding", false) ? 1 : 0;
  m_bonusWorkers = ini.GetInt("SIM", "BonusBuildingMaxWorker", 0);
  // The file gives seconds and the field holds milliseconds: 30 becomes 30000.
  m_bonusTime = ini.GetInt("SIM", "BonusBuildingTime", 0) * kMillisecondsPerSecond;
  m_bonusCost = ini.GetInt("SIM", "BonusBuildingCost", 0);
  m_coefPoorGround = ini.GetFloat("FOOD", "CoefFoodProdOnPoorGround", 1.f);
  m_coefRichGround = ini.GetFloat("FOOD", "CoefFoodProdOnRichGround", 1.f);
  // A re-read reads the upgrades anew rather than appending them twice.
  m_upgradeNames.clear();
  char key[32];
  // Tries UpgradeNextLevel0 to UpgradeNextLevel4. A gap does not end the search, and the names are
  // packed: keys 0 and 2 alone give a list of two.
  for (u32 i = 0; i < kUpgradeKeys; ++i) {
    std::snprintf(key, sizeof(key), "UpgradeNextLevel%u", i);
    if (ini.GetString("SIM", key, nullptr)) m_upgradeNames.push_back(ini.GetCurrentValue());
  }
  return true;
}

void proPrototype::WriteIni(krIniEditable& ini) {
  // Nothing but the transmitter's settings goes back to the file.
  if (m_pTransmitter) m_pTransmitter->WriteIni(ini);
}

void proPrototype::GetTransmitterLists(krVector<u32>& first, krVector<u32>& second, krVector<u32>& third,
                                       proStringList& names) {
  // Cleared first, so that a prototype without a transmitter gives empty lists, not the caller's
  // old content.
  first.clear();
  second.clear();
  third.clear();
  names.clear();
  if (m_pTransmitter) m_pTransmitter->GetImpactLists(first, second, third, names);
}

bool proPrototype::SerializeNames(krStreamIO& stream) {
  u32 version = kNamesVersion;
  // A stream that ends before the version leaves the names as they are and still counts as
  // success.
  if (stream.Serialize(&version, 4, 1) != 1) return true;
  // Writing goes through case 2, since the version starts at the current one. Older versions hold
  // fewer strings, and the && chains stop at the first string that fails. An unknown version reads
  // no names.
  switch (version) {
    case 2:
      m_thumbnail.Serialize(stream) && m_secondName.Serialize(stream) && m_name.Serialize(stream);
      break;
    case 1:
      m_secondName.Serialize(stream) && m_name.Serialize(stream);
      break;
    case 0:
      m_name.Serialize(stream);
      break;
    default:
      break;
  }
  return true;
}

void proPrototype::SetSecondName(const char* text) {
  // Assigning the string's own buffer to itself could read memory the assignment has already
  // released.
  if (!text || text == m_secondName.GetData()) return;
  m_secondName = text;
}

bool proPrototype::Serialize(krStreamIO& stream) {
  proCacheIO io(stream);
  io.Version();
  // The prototype's own key, through which saved pointers to it are re-linked.
  if (g_pLinkTable && (!io.IsReading() || g_pLinkTable->HasMaps())) {
    if (!g_pLinkTable->SerializeObjectAddress(&stream, this)) return false;
  } else {
    // Without a link table, or when reading without its maps, a zero is written or the read key is
    // dropped, so the fields after it keep their place.
    u32 key = 0;
    io.U32(key);
  }
  // When writing, the flag tells whether the part exists; when reading, it is replaced by the
  // saved one. A saved 0 leaves a part that is already here in place.
  u8 hasTransmitter = m_pTransmitter ? 1 : 0;
  io.Flag(hasTransmitter);
  if (hasTransmitter) {
    if (io.IsReading() && !m_pTransmitter) m_pTransmitter = KR_NEW(krMEMCAT_DEFAULT, simTransmitter);
    // The state is tested before the part takes over the raw stream, so a failed flag read does
    // not lead into its data.
    if (!io.Ok() || !m_pTransmitter || !m_pTransmitter->Serialize(stream)) return false;
  }
  u8 hasAnimation = m_pAnimation ? 1 : 0;
  io.Flag(hasAnimation);
  if (hasAnimation) {
    if (io.IsReading() && !m_pAnimation) m_pAnimation = KR_NEW(krMEMCAT_DEFAULT, proAnimation);
    if (!io.Ok() || !m_pAnimation || !m_pAnimation->Serialize(stream)) return false;
  }
  u8 hasLinks = m_pPuppetLinks ? 1 : 0;
  io.Flag(hasLinks);
  if (hasLinks) {
    if (io.IsReading() && !m_pPuppetLinks) m_pPuppetLinks = KR_NEW(krMEMCAT_DEFAULT, proPuppetLinks);
    if (!io.Ok() || !m_pPuppetLinks || !m_pPuppetLinks->Serialize(stream)) return io.Fail();
  }
  // The enemy type by its name; a name read finds its type in the table
  // (none when the table lacks it).
  u8 hasEnemy = m_pEnemyType ? 1 : 0;
  io.Flag(hasEnemy);
  if (hasEnemy) {
    // Writing supplies the type's name; reading starts from an empty string that io.Str fills.
    krString enemy(m_pEnemyType && !io.IsReading() ? m_pEnemyType->m_params.typeName.GetText() : "");
    io.Str(enemy);
    const proEnemy* enemies = proEnemy::GetInstance();
    m_pEnemyType = enemies ? enemies->FindEnemyType(enemy.GetText()) : nullptr;
  }
  // From here the order of the calls is the cache layout, shared by reading and writing. Their
  // outcome is collected by io.Ok() at the end.
  io.Str(m_name);
  io.U32(m_editorItem);
  io.Str(m_secondName);
  io.Str(m_thumbnail);
  io.I32(m_classID);
  io.Flag(m_bActor);
  io.I32(m_menuOrder);
  io.Flag(m_bPeople);
  io.I32(m_cursor);
  io.I32(m_userID);
  io.I32(m_userID2);
  io.Flag(m_bClosable);
  io.Flag(m_bCloneShader);
  io.F32(m_coefPoorGround);
  io.F32(m_coefRichGround);
  io.Strings(m_upgradeNames);
  io.Flag(m_bBonusBuilding);
  io.I32(m_bonusWorkers);
  io.I32(m_bonusTime);
  io.I32(m_bonusCost);
  return io.Ok();
}

bool proPrototype::CheckTechnology() const {
  // The script module's locks first, then the construction menu's
  // free-technology cheat.
  if (IsLockedByScript()) return false;
  if (proConstructionMenuHooks::Get().freeTechno()) return true;
  // An empty first name means that there are no conditions at all.
  if (!m_pTransmitter || m_pTransmitter->m_conditionNames.empty() || m_pTransmitter->m_conditionNames[0].IsEmpty())
    return true;
  const simTransmitter& t = *m_pTransmitter;
  struct Kept {
    const proPrototype* m_pRequired;
    i32 m_count;
    i32 m_level;
  };
  Kept kept[kMaxTechnologyConditions];
  u32 keptCount = 0;
  // Collects the conditions before counting. An empty name ends the list, and a name without a
  // prototype is skipped, so it does not block. Where the count or level list is shorter than the
  // names, 0 stands in, and a count of 0 is met by any number found.
  for (u32 i = 0; i < t.m_conditionNames.size() && i < kMaxTechnologyConditions; ++i) {
    if (t.m_conditionNames[i].IsEmpty()) break;
    const proPrototype* required = FindPrototype(t.m_conditionNames[i]);
    if (!required) continue;
    kept[keptCount++] = {required, i < t.m_conditionCounts.size() ? t.m_conditionCounts[i] : 0,
                         i < t.m_conditionLevels.size() ? t.m_conditionLevels[i] : 0};
  }
  if (keptCount == 0) return true;
  const proEntityHooks& hooks = proGetEntityHooks();
  for (u32 i = 0; i < keptCount; ++i) {
    const bool houseRule = kept[i].m_pRequired->GetClassID() == proCLASS_STANDING;
    // Without the hook nothing counts as operating, so a condition asking for one or more fails.
    const u32 found =
        hooks.m_pCountOperating ? hooks.m_pCountOperating(kept[i].m_pRequired, houseRule, kept[i].m_level) : 0;
    // Widened to i64 because the found number is unsigned and the required one signed; compared as
    // u32, a required -1 would become 4294967295. Two found against three required gives false.
    if (static_cast<i64>(found) < kept[i].m_count) return false;
  }
  return true;
}

void proPrototype::GetMissingTechnologyName(krWString& out) const {
  // The early returns leave out untouched, so the caller should pass an empty string to recognise
  // that no name was given.
  if (IsLockedByScript()) return;
  if (!m_pTransmitter || m_pTransmitter->m_conditionNames.empty()) return;
  const krString& first = m_pTransmitter->m_conditionNames[0];
  if (first.IsEmpty()) return;
  const proPrototype* required = FindPrototype(first);
  if (!required) return;
  const proEntityHooks& hooks = proGetEntityHooks();
  // One operating at level 0 is enough here, whatever count the condition asks for.
  if (hooks.m_pCountOperating && hooks.m_pCountOperating(required, false, 0) > 0) return;
  required->GetDisplayName(out);
}

// The script module's names are its forbidden prototypes, kept lower-cased.
bool proPrototype::IsLockedByScript() const {
  const genModuleScript* script = genGeneralController::GetModuleScript();
  // Without a script module nothing is locked.
  return script && script->IsForbiddenPrototype(GetName());
}

namespace {

// The interface's text of a key; empty without one.
const krWString* PrototypeText(const krString& key) {
  const koWidgetManager* widgets = koWidgetManager::GetInstance();
  const lcTextManager* texts = widgets ? widgets->GetLocalisation() : nullptr;
  // An empty key, an absent text manager and an empty text end alike in null, which makes
  // PrototypeDisplayText fall back to the name itself.
  const krWString* text = texts && !key.IsEmpty() ? &texts->GetText(key.GetText()) : nullptr;
  return text && !text->IsEmpty() ? text : nullptr;
}

// The localised text of a name, or the name itself widened.
void PrototypeDisplayText(const krString& name, krWString& out) {
  if (const krWString* text = PrototypeText(name)) {
    out = *text;
  } else {
    StringToUnicodeInto(name, out);
  }
}

}  // namespace

void proPrototype::GetDisplayName(krWString& out) const { PrototypeDisplayText(m_name, out); }

f32 proPrototype::GetFoodProdOnPoorGround() const {
  // The city's factor and the prototype's own multiply: a factor of 1.5 with a coefficient of 0.5
  // gives 0.75.
  return proCityHooks::Get().Factor(proCityFactor::kPoorLandProduction) * m_coefPoorGround;
}

void proPrototype::GetUpgradeChoices(proStringList& names, krVector<krWString>& texts, krVector<i32>& costs) const {
  // The names are replaced but the texts and costs are appended, so the caller must pass those two
  // empty for the three lists to match by index.
  names = m_upgradeNames;
  for (const krString& name : m_upgradeNames) {
    krWString text;
    PrototypeDisplayText(name, text);
    texts.push_back(text);
    // The cast gives null for an unknown name and for a prototype that is not a unit. Such an
    // upgrade keeps its place in the lists with cost 0.
    const proUnitPrototype* upgrade = dynamic_cast<const proUnitPrototype*>(FindPrototype(name));
    costs.push_back(upgrade ? static_cast<i32>(upgrade->m_constructionCost) : 0);
  }
}
