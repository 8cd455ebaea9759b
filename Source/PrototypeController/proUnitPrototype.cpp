/*
 * Fills a unit's settings from an ini file or from a binary cache record, and answers questions
 * about costs, state models and food bonuses from them. ReadIni runs one reader per group of keys
 * and converts on the way in: angles to radians, some road limits to squares, words to enum
 * values. Serialize moves the converted values, so a cache load repeats none of that. Both paths
 * can end in RegisterInConstructionPanel, which ties the unit to the construction menu. The
 * prototype owns its scene and its state model strings, and both paths free the old strings before
 * refilling the slots.
 */
#include "PrototypeController/proUnitPrototype.h"

#include <algorithm>
#include <cstdio>

#include "Core/krINI.h"
#include "Core/krIniEditable.h"
#include "Core/krLogChannelManager.h"
#include "Core/krMem.h"
#include "Core/krPath.h"
#include "FrameworkBase/cVirtualTable.h"
#include "FrameworkBase/wdGlobalIni.h"
#include "PrototypeController/proCacheIO.h"
#include "PrototypeController/proCityHooks.h"
#include "PrototypeController/proConstructionMenu.h"
#include "PrototypeController/proEvolutionTable.h"
#include "PrototypeController/proSceneDef.h"

namespace {

constexpr f32 kDegreesToRadians = 0.017453292f;
// Applied in degrees, before the conversion to radians.
constexpr f32 kMaxSlopeDegrees = 90.f;
constexpr i32 kFoodBonusEmitters = 20;
// Ranges in the file are multiplied by this: 3 becomes 300.
constexpr i32 kFoodBonusRangeScale = 100;
constexpr u32 kReceiverLevels = 5;

// One accepted spelling of an ini word and the enum value it stands for.
struct Word {
  const char* m_pText;
  i32 m_value;
};

constexpr Word kPosingTypes[] = {{"middle", proPOSING_MIDDLE},
                                 {"mincorner", proPOSING_MIN_CORNER},
                                 {"sea", proPOSING_SEA},
                                 {"flatten", proPOSING_FLATTEN}};
constexpr Word kSoils[] = {{"river", proSOIL_RIVER}, {"swamp", proSOIL_SWAMP}, {"rock", proSOIL_ROCK},
                           {"dry", proSOIL_DRY},     {"poor", proSOIL_POOR},   {"rich", proSOIL_RICH}};
// Two words share proSPECIFIC_FARM, so the value alone cannot tell which one the file used.
constexpr Word kSpecifics[] = {{"None", proSPECIFIC_NONE},
                               {"Fish", proSPECIFIC_FISH},
                               {"Hunt", proSPECIFIC_HUNT},
                               {"PoultryFarm", proSPECIFIC_FARM},
                               {"KitchenGarden", proSPECIFIC_FARM}};
constexpr Word kInfluences[] = {
    {"None", proINFLUENCE_NONE}, {"ByRadius", proINFLUENCE_BY_RADIUS}, {"ByRoad", proINFLUENCE_BY_ROAD}};
constexpr Word kResources[] = {{"fishing", proRESOURCE_FISHING}, {"hunting", proRESOURCE_HUNTING}};

// The value of a word of the table ignoring case, else the fallback.
template <size_t N>
i32 WordValue(const Word (&table)[N], const char* text, i32 fallback) {
  // The first match wins, so a spelling listed twice would only ever give its first value.
  for (const Word& word : table)
    if (krString::StrICmp(word.m_pText, text) == 0) return word.m_value;
  return fallback;
}

// Gives exactly 1 or 0 for the u8 flag fields, whose addresses Serialize passes to the cache's
// Flag.
u8 Bool(krINI& ini, const char* section, const char* key, bool defaultValue) {
  return ini.GetBool(section, key, defaultValue) ? 1 : 0;
}

// A text key copied as it is found (the empty default when missing).
void Text(krINI& ini, const char* section, const char* key, krString& out) {
  // GetCurrentValue answers for the latest lookup, so the value has to be copied out before
  // another key is asked for.
  ini.GetString(section, key, "");
  out = ini.GetCurrentValue();
}

// A text key copied only when found and not empty.
void TextIfSet(krINI& ini, const char* section, const char* key, krString& out) {
  if (ini.GetString(section, key, "") && !ini.GetCurrentValue().IsEmpty()) out = ini.GetCurrentValue();
}

u32 Color(krINI& ini, const char* section, const char* key, u32 defaultColor) {
  // The color is parsed only when the key exists; otherwise the caller's default is returned
  // untouched.
  return ini.GetString(section, key, nullptr) ? ini.GetColor(section, key) : defaultColor;
}

}  // namespace

proUnitPrototype::proUnitPrototype() = default;

// The state model strings and the scene are owned here. The panel entry comes from the menu's
// attach and is not deleted.
proUnitPrototype::~proUnitPrototype() {
  ClearStateModels();
  if (m_pScene) KR_DELETE(m_pScene);
}

// Frees the strings but keeps the number of slots, each now null. It must run before m_stateModels
// is reassigned, because the vector holds raw pointers and would drop them without freeing the
// strings.
void proUnitPrototype::ClearStateModels() {
  for (krString*& path : m_stateModels) {
    if (path) KR_DELETE(path);
    path = nullptr;
  }
}

// May be called again on the same object: the lists are rebuilt, and an old scene is deleted
// before a new one replaces it. The result is true whatever the file holds, since missing keys
// fall back to defaults.
bool proUnitPrototype::ReadIni(krINI& ini) {
  proPrototype::ReadIni(ini);
  ReadPosing(ini);
  m_bUseFlock = Bool(ini, "FLOCK", "UseFlock", false);
  // With the flag off the flock fields are not read and keep their earlier values; Serialize
  // stores them either way.
  if (m_bUseFlock) {
    TextIfSet(ini, "FLOCK", "Animal", m_flockAnimal);
    m_flockDensity = ini.GetInt("FLOCK", "Density", 1);
    m_flockSpeed = ini.GetFloat("FLOCK", "Speed", 1.f);
    m_flockRadiusCollision = ini.GetFloat("FLOCK", "RadiusCollision", 200.f);
  }
  m_bUseFishHuntAnim = Bool(ini, "FISHHUNTANIM", "UseFishHuntAnim", false);
  if (m_bUseFishHuntAnim) TextIfSet(ini, "FISHHUNTANIM", "FishHuntAnim", m_fishHuntAnim);
  ReadSim(ini);
  ReadFood(ini);
  ReadGraphic(ini);
  ReadMenu(ini);
  ReadStates(ini);
  Text(ini, "DEFENSE", "DefenseTower", m_defenseTower);
  Text(ini, "DEFENSE", "DefenseDoor", m_defenseDoor);
  m_bWalkable = Bool(ini, "DEFENSE", "Walkable", false);
  ReadSounds(ini);
  Text(ini, "PARTICLE", "name", m_particleName);
  Text(ini, "PARTICLE", "dummy", m_particleDummy);
  // An emitter needs both a particle name and a dummy to attach to; either one alone leaves the
  // flag 0.
  m_bParticle = !m_particleName.IsEmpty() && !m_particleDummy.IsEmpty() ? 1 : 0;
  if (ini.HasSection("SCENE")) {
    if (m_pScene) KR_DELETE(m_pScene);
    m_pScene = KR_NEW(krMEMCAT_DEFAULT, proSceneDef);
    if (m_pScene) m_pScene->ReadIni(ini);
  }
  return true;
}

void proUnitPrototype::ReadPosing(krINI& ini) {
  m_bRandomOrientation = Bool(ini, "POSING", "RandomOrientation", false);
  m_bCanBeOnSquare = Bool(ini, "POSING", "CanBeOnSquare", false);
  m_bRoadToDoor = Bool(ini, "POSING", "CreateRoadToDoor", false);
  if (ini.CheckTypedKey("POSING", "PosingType")) {
    // The current type is its own fallback, so an unknown word leaves it unchanged, as does the
    // failed check below.
    m_posingType = WordValue(kPosingTypes, ini.GetCurrentValue().GetText(), m_posingType);
  } else {
    KR_LOG(krLOG_WARNING_FILE, "%s : [POSING] PosingType \"%s\" is not a value of its type",
           ini.GetFileName().GetText(), ini.GetCurrentValue().GetText());
  }
  // A re-read lists the soils anew.
  m_invalidSoils.clear();
  if (ini.GetString("POSING", "InvalidSoilType", nullptr)) {
    // Copied, because the loop walks this string with its own cursor, at, until no word is left.
    const krString value = ini.GetCurrentValue();
    krString word;
    u32 at = 0;
    while (word.ReadWord(value, at)) {
      // Here 0 means no match, so an unknown word is skipped and the words after it still count.
      const i32 soil = WordValue(kSoils, word.GetText(), 0);
      if (soil) m_invalidSoils.push_back(soil);
    }
  }
  // The cap comes before the conversion: 120 in the file becomes 90 and is stored as about 1.5708,
  // while 45 is stored as about 0.7854.
  m_slopeTolerance =
      std::min(ini.GetFloat("POSING", "SlopeTolerance", kMaxSlopeDegrees), kMaxSlopeDegrees) * kDegreesToRadians;
  m_bLargeFlatten = Bool(ini, "POSING", "LargeFlatten", false);
  m_bBorderWater = Bool(ini, "POSING", "BorderWater", false);
  m_minLinearLength = ini.GetFloat("POSING", "MinLinearLength", 2000.f);
  m_maxLinearLength = ini.GetFloat("POSING", "MaxLinearLength", 5000.f);
  m_maxLinearAltitude = ini.GetFloat("POSING", "MaxLinearAltitude", 8000.f);
  m_maxDistanceToRoads = ini.GetFloat("POSING", "MaxDistanceToRoads", -1.f);
  m_linearCollisionWidth = ini.GetFloat("POSING", "LinearCollisionWidth", 350.f);
  // The result is not needed: when the key is missing, the default "None" is the current value
  // that the next line looks up.
  ini.GetString("POSING", "TypePosingSpecific", "None");
  m_posingSpecific = WordValue(kSpecifics, ini.GetCurrentValue().GetText(), proSPECIFIC_NONE);
  m_specificDistance = ini.GetFloat("POSING", "DistancePosingSpecific", 0.f);
  ini.GetString("POSING", "InfluenceType", "None");
  m_influenceType = WordValue(kInfluences, ini.GetCurrentValue().GetText(), proINFLUENCE_NONE);
  m_influenceRange = ini.GetFloat("POSING", "InfluenceRange", 5000.f);
  m_influenceColor = Color(ini, "POSING", "InfluenceColor", proARGB_OPAQUE_BLUE);
  m_influenceRange2 = ini.GetFloat("POSING", "InfluenceRange2", -1.f);
  m_influenceColor2 = Color(ini, "POSING", "InfluenceColor2", proARGB_OPAQUE_BLUE);
  m_bPosingAboveWater = Bool(ini, "POSING", "PosingAboveWater", false);
  m_bUseRoadRules = Bool(ini, "POSING", "UsePosingRules", false);
  // With the rules off, the road fields keep whatever they held before.
  if (m_bUseRoadRules) ReadRoadRules(ini);
}

void proUnitPrototype::ReadRoadRules(krINI& ini) {
  // The global defaults of [ROAD_DEFAULT], each overridden by [POSING].
  krINI* global = wdGlobalIni;
  // RoadWidth is 400 when neither file names it, 500 when only [ROAD_DEFAULT] says 500, and 600
  // when [POSING] says 600. Without a global ini the built-in value takes the middle step.
  auto real = [&](const char* key, f32 builtIn) {
    const f32 byDefault = global ? global->GetFloat("ROAD_DEFAULT", key, builtIn) : builtIn;
    return ini.GetFloat("POSING", key, byDefault);
  };
  m_roadWidth = real("RoadWidth", 400.f);
  const f32 distMax = real("DistMax", 2000.f);
  // The fields ending in 2 hold squares: a DistMax of 2000 is stored as 4000000, and the SlopeMax
  // default of 0.7 as about 0.49. Compare them with squared quantities only.
  m_roadDistMax2 = distMax * distMax;
  const f32 distMin = real("DistMin", 400.f);
  m_roadDistMin2 = distMin * distMin;
  m_pointMagnetism = real("PointMagnetism", 300.f);
  m_segmentMagnetism = real("SegmentMagnetism", 200.f);
  const f32 slopeMax = real("SlopeMax", 0.7f);
  m_slopeMax2 = slopeMax * slopeMax;
  m_drawInLineAngle = real("DrawInLineAngle", 0.f) * kDegreesToRadians;
  m_drawInLineStartingLength = real("DrawInLineStartingLength", 1.f);
  m_drawInLineScale = real("DrawInLineScale", 1.f);
  // A boolean cannot go through real, so the same three layers are spelled out here.
  const bool zByDefault = global ? global->GetBool("ROAD_DEFAULT", "ZParTroncon", true) : true;
  m_bZPerSection = Bool(ini, "POSING", "ZParTroncon", zByDefault);
  m_decalZ = real("DecalZ", 0.f);
}

void proUnitPrototype::ReadSim(krINI& ini) {
  m_constructionCost = ini.GetFloat("SIM", "ConstructionCost", 1000.f);
  m_destructionCost = ini.GetFloat("SIM", "DestructionCost", 1000.f);
  m_constructionDuration = ini.GetFloat("SIM", "ConstructionDuration", 10.f);
  m_destructionDuration = ini.GetFloat("SIM", "DestructionDuration", 5.f);
  m_erosionRatio = ini.GetFloat("SIM", "ErosionRatio", 5.f);
  m_damagePoints = ini.GetFloat("SIM", "DamagePoints", 0.f);
  m_bVisualDead = Bool(ini, "GRAPHIC", "VisualDead", false);
  // Read as a float and cut toward zero, so 12.9 gives 12.
  m_maxPopulation = static_cast<i32>(ini.GetFloat("SIM", "MaxPopulation", 0.f));
  // The same key feeds two fields with different defaults. A file with 7.8 gives 7.8 in
  // m_destructionDuration and 7 here; a file without the key gives 5 there and 0 here.
  m_destructionDurationWhole = static_cast<i32>(ini.GetFloat("SIM", "DestructionDuration", 0.f));
  m_maxWorkers = ini.GetInt("SIM", "MaxWorker", 0);
  m_workerPriority = ini.GetInt("SIM", "PriorityWorker", -1);
  m_specificType = ini.GetInt("SIM", "SpecificType", 0);
  m_workerArea = ini.GetFloat("SIM", "WorkerArea", 0.f);
  // A re-read takes the skill as the file now says.
  if (ini.GetBool("SIM", "Skills_WaitingTower", false))
    m_skills |= proSKILL_WAITING_TOWER;
  else
    m_skills &= ~proSKILL_WAITING_TOWER;
  ini.GetString("SIM", "ResourceType", "");
  // A missing key looks up the empty text, matches no word and so ends as proRESOURCE_OTHER, like
  // an unknown one.
  m_resourceType = WordValue(kResources, ini.GetCurrentValue().GetText(), proRESOURCE_OTHER);
  m_resourceRange = ini.GetFloat("SIM", "ResourceRangeInfluence", 2000.f);
  m_bFlyingResource = Bool(ini, "SIM", "FlyingResource", false);
  m_coefGranaryStanding = ini.GetFloat("SIM", "CoefDistance_Granary_Standing", 1.f);
  m_coefGranaryMarket = ini.GetFloat("SIM", "CoefDistance_Granary_Market", 1.f);
  m_coefStandingMarket = ini.GetFloat("SIM", "CoefDistance_Standing_Market", 1.f);
  m_coefGranaryFood = ini.GetFloat("SIM", "CoefDistance_Granary_Food", 1.f);
  m_soldiersMaxShoot = ini.GetInt("SIM", "SoldiersMaxShoot", 2);
  m_bCannotBeDemolished = Bool(ini, "SIM", "CannotBeDemolished", false);
  m_minFoodWaterToEvolve = ini.GetFloat("SIM", "MinFoodWaterToEvoluate", 0.25f);
}

void proUnitPrototype::ReadFood(krINI& ini) {
  // The longest key built here, such as "FoodBonus19EmitterTarget", has 24 characters and fits
  // with its terminator.
  char key[48];
  for (u32 i = 0; i < kReceiverLevels; ++i) {
    std::snprintf(key, sizeof(key), "FoodBonusReceiverLevel%u", i);
    m_foodBonusReceiverLevels[i] = ini.GetInt("FOOD", key, 0);
  }
  // A re-read lists the emitters anew.
  m_foodBonusTargets.clear();
  m_foodBonusRanges.clear();
  m_foodBonusLevels.clear();
  // The emitters must be numbered from 0 without a gap. With entries 0, 1 and 3 in the file, the
  // loop stops at 2 and entry 3 is never looked at.
  for (i32 i = 0; i < kFoodBonusEmitters; ++i) {
    std::snprintf(key, sizeof(key), "FoodBonus%dEmitterTarget", i);
    ini.GetString("FOOD", key, "");
    // Copied, since the range and level lookups that follow replace the current value.
    const krString target = ini.GetCurrentValue();
    std::snprintf(key, sizeof(key), "FoodBonus%dEmitterRange", i);
    // Multiplied in 64 bits because a signed overflow in 32 bits would be undefined; the product
    // is then narrowed back to i32.
    const i32 range = static_cast<i32>(static_cast<i64>(ini.GetInt("FOOD", key, 0)) * kFoodBonusRangeScale);
    std::snprintf(key, sizeof(key), "FoodBonus%dEmitterLevel", i);
    const i32 level = ini.GetInt("FOOD", key, 0);
    // An empty target or a range of 0 ends the whole list, not just this entry.
    if (target.IsEmpty() || range == 0) break;
    // The three lists grow together, so one index names the same emitter in each.
    // GetFoodBonusRange depends on that.
    m_foodBonusTargets.push_back(target);
    m_foodBonusRanges.push_back(range);
    m_foodBonusLevels.push_back(level);
  }
}

void proUnitPrototype::ReadGraphic(krINI& ini) {
  m_bCastShadow = Bool(ini, "GRAPHIC", "CastShadow", true);
  m_bReceiveShadow = Bool(ini, "GRAPHIC", "ReceiveShadow", false);
  m_bAuthorizeRecalcZ = Bool(ini, "GRAPHIC", "AuthorizeRecalcZ", true);
  m_wallLength = ini.GetFloat("GRAPHIC", "LengthWall", 0.f);
  m_bDoChangeZ = Bool(ini, "GRAPHIC", "DoChangeZ", false);
  m_bBatchHighLod = Bool(ini, "GRAPHIC", "BatchHighLod", false);
  krFloatList distances;
  ini.GetFloatList("GRAPHIC", "LodDistance", distances);
  // Replaces the earlier distances, so a re-read does not append to them.
  m_lodDistances.assign(distances.begin(), distances.end());
  m_bUseBillboard = Bool(ini, "GRAPHIC", "UseBillboard", false);
  // Given in degrees and kept in radians: 90 becomes about 1.5708.
  m_rotZ = ini.GetFloat("GRAPHIC", "RotZ", 0.f) * kDegreesToRadians;
  m_gabaritWidth = ini.GetFloat("GRAPHIC", "GabaritWidth", 2000.f);
  m_gabaritHeight = ini.GetFloat("GRAPHIC", "GabaritHeight", 2000.f);
  m_forcedLOD = ini.GetInt("GRAPHIC", "ForcedLOD", -1);
  m_bHasHumus = Bool(ini, "GRAPHIC", "HasHumus", true);
  m_bShowGabarit = Bool(ini, "GRAPHIC", "ShowGabarit", true);
  m_bShowInfo = Bool(ini, "GRAPHIC", "ShowInfo", true);
  m_treeHeight = ini.GetFloat("GRAPHIC", "SpeedTreeHeight", 1000.f);
  m_treeSeed = ini.GetInt("GRAPHIC", "SpeedTreeSeed", 52000);
  m_scale = ini.GetFloat("GRAPHIC", "Scale", 1.f);
}

void proUnitPrototype::ReadMenu(krINI& ini) {
  ini.GetString("MENU", "Order", "");
  const krString order = ini.GetCurrentValue();
  // Only an order without an underscore is read as a number: "12" gives 12, while "1_2" or a
  // missing key gives 0.
  if (!order.IsEmpty() && !krString::StrChr(order.GetText(), '_'))
    m_menuOrder = ini.GetInt("MENU", "Order", 0);
  else
    m_menuOrder = 0;
  ini.GetString("MENU", "PanelID", "");
  const krString panelID = ini.GetCurrentValue();
  // A unit that already has its entry is not attached again by a re-read.
  if (!m_pPanelEntry) RegisterInConstructionPanel(panelID);
}

// Turns the evolution table's entries into model paths. Each entry's name is a key in [STATES],
// its value is looked up in the virtual table, and the path found goes into the slot of the
// entry's index. A state without a usable path keeps a null slot, which GetStateModel passes on.
void proUnitPrototype::ReadStates(krINI& ini) {
  ClearStateModels();
  // Every slot starts null, and the strings were freed just above, so the assignment loses
  // nothing.
  m_stateModels.assign(proSTATE_MODEL_COUNT, nullptr);
  for (const proEvolutionEntry& entry : proGetEvolutionTable().GetEntries()) {
    if (!ini.GetString("STATES", entry.m_name.GetText(), "") || ini.GetCurrentValue().IsEmpty()) continue;
    const krString* path = g_pVirtualTable ? g_pVirtualTable->Lookup(ini.GetCurrentValue().GetText()) : nullptr;
    // The index is tested for being negative before the cast, so only 0 to proSTATE_MODEL_COUNT -
    // 1 reaches the slots.
    if (!path || entry.m_index < 0 || static_cast<u32>(entry.m_index) >= proSTATE_MODEL_COUNT) continue;
    krString*& slot = m_stateModels[static_cast<u32>(entry.m_index)];
    // Several entries may share an index. The first path found keeps the slot, unless a later
    // entry has a wall name: that one replaces it.
    if (slot && !proEvolutionTable::IsWallName(entry.m_name.GetText())) continue;
    if (slot) KR_DELETE(slot);
    // The prototype takes its own copy, because ClearStateModels deletes what the slots hold and
    // the path found belongs to the virtual table.
    slot = KR_NEW(krMEMCAT_STRINGS, krString, *path);
  }
}

// Reads two sounds with the same four settings; the keys ending in _sup fill the fields ending in
// 2. Missing keys give an empty name and zeros.
void proUnitPrototype::ReadSounds(krINI& ini) {
  Text(ini, "SOUND", "EmitSoundKeyName", m_soundKey);
  m_soundCategory = ini.GetInt("SOUND", "EmitSoundCategoryId", 0);
  m_silenceMin = ini.GetInt("SOUND", "IntervalSilenceMin", 0);
  m_silenceMax = ini.GetInt("SOUND", "IntervalSilenceMax", 0);
  Text(ini, "SOUND", "EmitSoundKeyName_sup", m_soundKey2);
  m_soundCategory2 = ini.GetInt("SOUND", "EmitSoundCategoryId_sup", 0);
  m_silenceMin2 = ini.GetInt("SOUND", "IntervalSilenceMin_sup", 0);
  m_silenceMax2 = ini.GetInt("SOUND", "IntervalSilenceMax_sup", 0);
}

// Writes back a chosen part of the settings, not all that ReadIni reads. Angles and squared road
// limits are not among them, so no value here has to be converted back.
void proUnitPrototype::WriteIni(krIniEditable& ini) {
  proPrototype::WriteIni(ini);
  ini.SetBool("POSING", "RandomOrientation", m_bRandomOrientation != 0);
  ini.SetBool("POSING", "CreateRoadToDoor", m_bRoadToDoor != 0);
  ini.SetFloat("SIM", "ConstructionCost", m_constructionCost);
  ini.SetFloat("SIM", "DestructionCost", m_destructionCost);
  // The durations go back as they were read (seconds), so that a save and
  // a re-read keep them.
  ini.SetFloat("SIM", "ConstructionDuration", m_constructionDuration);
  ini.SetFloat("SIM", "DestructionDuration", m_destructionDuration);
  ini.SetInt("SIM", "MaxPopulation", m_maxPopulation);
  ini.SetInt("SIM", "DestructionDuration", m_destructionDurationWhole);
  ini.SetInt("SIM", "MaxWorker", m_maxWorkers);
  ini.SetInt("SIM", "PriorityWorker", m_workerPriority);
  ini.SetInt("SIM", "SpecificType", m_specificType);
  ini.SetBool("GRAPHIC", "CastShadow", m_bCastShadow != 0);
  ini.SetBool("GRAPHIC", "ReceiveShadow", m_bReceiveShadow != 0);
  ini.SetBool("GRAPHIC", "AuthorizeRecalcZ", m_bAuthorizeRecalcZ != 0);
  ini.SetBool("GRAPHIC", "DoChangeZ", m_bDoChangeZ != 0);
}

// A plain unit has no names record, so the stream is not touched; proTreePrototype overrides this
// to move one word.
bool proUnitPrototype::SerializeNames(krStreamIO&) { return true; }

// One sequence serves both saving and loading, so the order and width of the calls are the record
// format: moving, adding or dropping one makes existing records unreadable. The first part checks
// as it goes because it allocates and calls other objects. The plain fields after it are moved
// without checks, and io.Ok() at the end answers for all of them.
bool proUnitPrototype::Serialize(krStreamIO& stream) {
  if (!proPrototype::Serialize(stream)) return false;
  proCacheIO io(stream);
  io.Version();
  u32 slots = static_cast<u32>(m_stateModels.size());
  if (!io.U32(slots)) return false;
  if (io.IsReading()) {
    // Frees the strings of an earlier read while the old slots still point to them.
    ClearStateModels();
    // A slot takes a flag byte at least.
    const u32 left = stream.GetSize() > stream.Tell() ? stream.GetSize() - stream.Tell() : 0;
    // Refused before the slots are allocated: with 10 bytes left, a count of 11 cannot be real.
    if (slots > left) return false;
    m_stateModels.assign(slots, nullptr);
  }
  for (krString*& path : m_stateModels) {
    // On a save this tells whether the slot has a path; on a load the stream overwrites it, and an
    // absent path leaves the slot null.
    u8 present = path ? 1 : 0;
    if (!io.Flag(present)) return false;
    if (!present) continue;
    if (io.IsReading()) path = KR_NEW(krMEMCAT_STRINGS, krString);
    // The null test catches a failed allocation before the string is dereferenced.
    if (!path || !io.Str(*path)) return false;
  }
  // On a load this first value does not matter, since the flag read next replaces it.
  u8 hasEntry = m_panelID.IsEmpty() ? 0 : 1;
  io.Flag(hasEntry);
  if (hasEntry) {
    // Moved through a copy, so a failed read cannot spoil m_panelID.
    krString panelID(m_panelID);
    io.Str(panelID);
    // A bonus building keeps its panel name but gets its one button below.
    if (io.IsReading() && io.Ok() && m_bBonusBuilding) m_panelID = panelID;
    if (io.IsReading() && io.Ok() && !m_bBonusBuilding && !m_pPanelEntry) RegisterInConstructionPanel(panelID);
  }
  // The empty name leaves the m_panelID just read as it is, because registration stores only a
  // name that is not empty. The button is added even when the record held no panel name.
  if (io.IsReading() && io.Ok() && m_bBonusBuilding) RegisterInConstructionPanel(krString());
  u8 hasScene = m_pScene ? 1 : 0;
  io.Flag(hasScene);
  if (hasScene) {
    // A scene that already exists is reused and read into, not replaced.
    if (io.IsReading() && !m_pScene) m_pScene = KR_NEW(krMEMCAT_DEFAULT, proSceneDef);
    // io.Ok() comes first, as a failed flag read would make hasScene meaningless. The scene works
    // on the stream directly, so its failure has to be reported to io by hand.
    if (!io.Ok() || !m_pScene || !m_pScene->Serialize(stream)) return io.Fail();
  }
  io.Flag(m_bShowGabarit);
  io.Flag(m_bShowInfo);
  // None of the ini readers sets this count; it still takes its place in the record.
  io.I32(m_spareCount);
  io.Flag(m_bRandomOrientation);
  io.Flag(m_bCanBeOnSquare);
  io.Flag(m_bRoadToDoor);
  io.Flag(m_bLargeFlatten);
  io.Flag(m_bBorderWater);
  io.I32(m_posingType);
  io.I32(m_posingSpecific);
  io.F32(m_specificDistance);
  io.I32s(m_invalidSoils);
  // The order inside the braces is the order in the record. The slope tolerance goes out in
  // radians, as ReadPosing left it.
  for (f32* v : {&m_slopeTolerance, &m_minLinearLength, &m_maxLinearLength, &m_maxLinearAltitude,
                 &m_linearCollisionWidth, &m_maxDistanceToRoads})
    io.F32(*v);
  io.I32(m_influenceType);
  io.F32(m_influenceRange);
  io.U32(m_influenceColor);
  io.F32(m_influenceRange2);
  io.U32(m_influenceColor2);
  io.Flag(m_bUseRoadRules);
  // The squared limits and the angle in radians are stored as they are, so a load must not square
  // or convert them again.
  for (f32* v : {&m_roadDistMax2, &m_roadDistMin2, &m_pointMagnetism, &m_segmentMagnetism, &m_slopeMax2, &m_roadWidth,
                 &m_drawInLineAngle, &m_drawInLineStartingLength, &m_drawInLineScale})
    io.F32(*v);
  io.Flag(m_bZPerSection);
  io.F32(m_decalZ);
  io.Flag(m_bUseFlock);
  io.Str(m_flockAnimal);
  io.I32(m_flockDensity);
  io.F32(m_flockSpeed);
  io.F32(m_flockRadiusCollision);
  for (f32* v : {&m_constructionCost, &m_destructionCost, &m_constructionDuration, &m_destructionDuration,
                 &m_erosionRatio, &m_wallLength})
    io.F32(*v);
  io.Flag(m_bVisualDead);
  for (i32* v : {&m_soldiersMaxShoot, &m_maxPopulation, &m_destructionDurationWhole, &m_specificType, &m_maxWorkers})
    io.I32(*v);
  io.F32(m_workerArea);
  io.I32(m_workerPriority);
  io.I32(m_resourceType);
  io.F32(m_resourceRange);
  io.Flag(m_bFlyingResource);
  io.F32(m_damagePoints);
  for (i32& level : m_foodBonusReceiverLevels) io.I32(level);
  // The targets, ranges and levels go out as three separate lists, in the order that keeps their
  // indices matching.
  io.Strings(m_foodBonusTargets);
  io.I32s(m_foodBonusRanges);
  io.I32s(m_foodBonusLevels);
  io.F32(m_minFoodWaterToEvolve);
  for (u8* v :
       {&m_bCastShadow, &m_bReceiveShadow, &m_bAuthorizeRecalcZ, &m_bDoChangeZ, &m_bBatchHighLod, &m_bUseBillboard})
    io.Flag(*v);
  io.F32s(m_lodDistances);
  io.F32(m_rotZ);
  // These factors have no ini key in the readers above and are only carried through the record.
  for (f32& factor : m_threeFactors) io.F32(factor);
  io.Flag(m_bHasHumus);
  io.Flag(m_bPosingAboveWater);
  for (f32* v : {&m_scale, &m_coefGranaryStanding, &m_coefGranaryMarket, &m_coefStandingMarket, &m_coefGranaryFood})
    io.F32(*v);
  io.Flag(m_bParticle);
  io.Str(m_particleDummy);
  io.Str(m_particleName);
  io.F32(m_gabaritWidth);
  io.F32(m_gabaritHeight);
  io.F32(m_treeHeight);
  io.I32(m_treeSeed);
  io.I32(m_forcedLOD);
  io.U32(m_skills);
  io.Str(m_defenseTower);
  io.Str(m_defenseDoor);
  io.Flag(m_bWalkable);
  // Like m_spareCount, these two lists are not filled by the ini readers but hold their place
  // before the sounds.
  io.Strings(m_spareLists[0]);
  io.Strings(m_spareLists[1]);
  io.Str(m_soundKey);
  for (i32* v : {&m_soundCategory, &m_silenceMin, &m_silenceMax}) io.I32(*v);
  io.Str(m_soundKey2);
  for (i32* v : {&m_soundCategory2, &m_silenceMin2, &m_silenceMax2}) io.I32(*v);
  io.Flag(m_bCannotBeDemolished);
  io.Flag(m_bUseFishHuntAnim);
  io.Str(m_fishHuntAnim);
  // The one check for the long run of plain fields. After a false result the object may be partly
  // filled, because the fields are read straight into it.
  return io.Ok();
}

// Scales the stored cost by the city's current factor: 1000 with a factor of 0.5 gives 500. The
// ini and the editing sheet work with the unscaled field.
f32 proUnitPrototype::GetDestructionCost() const {
  return proCityHooks::Get().Factor(proCityFactor::kDestructionCost) * m_destructionCost;
}

// Gives null both for a state past the last slot and for a slot without a model. The string stays
// owned by the prototype and is gone after the next ClearStateModels.
const krString* proUnitPrototype::GetStateModel(u32 state) const {
  return state < m_stateModels.size() ? m_stateModels[state] : nullptr;
}

// Decides by the file extension alone, ignoring case, so a path ending in .SPT counts too. A state
// without a model answers false.
bool proUnitPrototype::IsStateSpeedTree(u32 state) const {
  const krString* path = GetStateModel(state);
  if (!path) return false;
  krString extension;
  GetExtensionOfPath(extension, *path);
  return extension.EqualsNoCase("spt");
}

// A name that is not listed also gives 0, the index of the first target; IsFoodBonusTarget tells
// the two cases apart.
i32 proUnitPrototype::GetFoodBonusTargetIndex(const krString& name) const {
  for (size_t i = 0; i < m_foodBonusTargets.size(); ++i)
    if (krString::StrICmp(m_foodBonusTargets[i].GetText(), name.GetText()) == 0) return static_cast<i32>(i);
  return 0;
}

bool proUnitPrototype::IsFoodBonusTarget(const krString& name) const {
  for (const krString& target : m_foodBonusTargets)
    if (krString::StrICmp(target.GetText(), name.GetText()) == 0) return true;
  return false;
}

// Uses the target's index in the parallel list of ranges. The result is already multiplied by
// kFoodBonusRangeScale, and 0 means the name is not a target, since ReadFood keeps no range of 0.
i32 proUnitPrototype::GetFoodBonusRange(const krString& name) const {
  for (size_t i = 0; i < m_foodBonusTargets.size(); ++i)
    if (krString::StrICmp(m_foodBonusTargets[i].GetText(), name.GetText()) == 0) return m_foodBonusRanges[i];
  return 0;
}

// The unit's own flag decides first; only without it is the city asked about the name.
bool proUnitPrototype::IsIndestructible() const {
  if (m_bCannotBeDemolished != 0) return true;
  return proCityHooks::Get().isIndestructibleName(GetName().GetText());
}

// A bonus building gets a button and no panel entry, so its m_pPanelEntry stays as it was. Other
// units are attached only under a name that is not empty. Callers test m_pPanelEntry themselves,
// as a second call here would attach the unit again.
void proUnitPrototype::RegisterInConstructionPanel(const krString& panelID) {
  if (!panelID.IsEmpty()) m_panelID = panelID;
  const proConstructionMenuHooks& menu = proConstructionMenuHooks::Get();
  if (m_bBonusBuilding) {
    menu.addBonusButton(this);
    return;
  }
  if (!panelID.IsEmpty()) m_pPanelEntry = menu.attach(panelID, this);
}
