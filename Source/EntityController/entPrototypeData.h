// What the entity layer reads of a prototype, and where it finds them. The
// prototype database fills the two look-ups when its controller starts (and
// tests fill them with their own prototypes); entities keep the prototype
// pointer and read its values through entPrototypeDataOf.
#pragma once

#include <vector>

#include "Core/krStringBasic.h"
#include "Core/krTypes.h"

class proEnemyType;
class proPrototype;
class proSceneDef;
class simTransmitter;

// How the ground height of an entity is found ([POSING] PosingType).
enum entPosingType : i32 {
  entPOSING_MIDDLE = 0,
  entPOSING_MIN_CORNER = 1,
  entPOSING_SEA = 2,
  entPOSING_FLATTEN = 3,
};

// What a building is tied to when placed ([POSING] TypePosingSpecific).
enum entPosingSpecific : i32 {
  entSPECIFIC_NONE = 0,
  entSPECIFIC_FISH = 1,
  entSPECIFIC_HUNT = 2,
  entSPECIFIC_FARM = 3,  // a poultry farm or kitchen garden: a house
};

// One entry of a prototype's carpet table.
struct entCarpetStep {
  i32 lod = 0;
  i32 type = -1;
};

struct entPrototypeData {
  krStringBasic<char> name;
  i32 classId = 0;  // the entity class the prototype names
  // [SIM]
  f32 damagePoints = 0.f;
  u32 maxWorker = 0;
  i32 workerPriority = -1;
  f32 minFoodWaterToEvolve = 0.25f;
  f32 surface = 0.f;  // a granary's capacity
  f32 constructionCost = 0.f;
  f32 constructionDuration = 0.f;
  f32 destructionDuration = 0.f;
  f32 destructionCost = 0.f;  // the global factor applied
  bool cannotBeDemolished = false;
  bool closable = false;  // CloseAble
  f32 upkeepCost = 0.f;
  f32 upkeepCostByWorker = 0.f;
  // The upgrade targets by name (UpgradeNextLevel%d), in order.
  std::vector<krStringBasic<char>> upgradeNames;
  bool flyingResource = false;
  // [STATES]: one model per state index, empty entries allowed.
  std::vector<krStringBasic<char>> stateModels;
  // [IDENTITY] SgActor (or an Animation section)
  bool actor = false;
  // An [Animation] table: the entity plays named animations.
  bool animated = false;
  // [GRAPHIC]
  bool cloneShader = false;
  std::vector<f32> lodDistances;
  i32 forcedLod = -1;
  f32 footprintWidth = 2000.f;  // GabaritWidth
  f32 footprintDepth = 2000.f;  // GabaritHeight
  bool showOutline = true;      // ShowGabarit: the selection outline is drawn
  bool showInfo = true;         // ShowInfo: the selection window shows the entity
  f32 treeHeight = 1000.f;
  i32 treeSeed = 52000;
  bool castShadow = true;
  bool batchHighLod = false;
  bool useBillboard = false;
  bool hasHumus = true;
  // The layout of linear pieces: [GRAPHIC] "LengthWall", [POSING]
  // "DrawInLineStartingLength", "ZParTroncon", "DecalZ".
  f32 wallLength = 0.f;
  f32 drawInLineStartingLength = 0.f;
  bool zPerSection = false;
  f32 decalZ = 0.f;
  i32 userId = 0;  // [IDENTITY] "UserID" (a square's road type)
  bool authorizeRecalcZ = false;
  f32 scale = 1.f;
  // [POSING]
  i32 posingType = entPOSING_MIDDLE;
  // TypePosingSpecific: none 0, fish 1, hunt 2, farm 3.
  i32 posingSpecific = 0;
  // [SIM] of training camps: the capacity in troops and the troop type
  // ("LinkEnemy", the enemy table's record).
  i32 soldiersMaxShoot = 2;
  // The prototype's transmitter: what it emits into the city's maps.
  const simTransmitter* transmitter = nullptr;
  // What the placement tests read: DistancePosingSpecific, the soil codes
  // of InvalidSoilType, SlopeTolerance (radians), BorderWater,
  // CanBeOnSquare, LinearCollisionWidth.
  f32 specificDistance = -1.f;
  std::vector<i32> invalidSoils;
  f32 slopeTolerance = 0.f;
  bool borderWater = false;
  bool canBeOnSquare = false;
  f32 linearCollisionWidth = 350.f;
  // MinLinearLength and MaxLinearLength of walls and bridges.
  f32 minLinearLength = 2000.f;
  f32 maxLinearLength = 5000.f;
  // MaxDistanceToRoads: the longest access path; 0 or less for no limit.
  f32 maxDistanceToRoads = -1.f;
  // [SIM] ResourceType: fishing 0, hunting 1, other 2; the range of a
  // resource ("ResourceRangeInfluence") and the area a field worker tends.
  i32 resourceType = 2;
  f32 resourceRange = 2000.f;
  f32 workerArea = 0.f;
  // [POSING] InfluenceType (none 0, by radius 1, by road 2) and the two
  // circles of a building's influence, shown while it is placed.
  i32 influenceType = 0;
  f32 influenceRange = 5000.f;
  u32 influenceColor = 0xFF0000FFu;
  f32 influenceRange2 = -1.f;
  u32 influenceColor2 = 0xFF0000FFu;
  // [FLOCK] and [FISHHUNTANIM].
  bool useFlock = false;
  krStringBasic<char> flockAnimal;
  i32 flockDensity = 1;
  f32 flockSpeed = 1.f;
  f32 flockRadiusCollision = 200.f;
  bool useFishHuntAnim = false;
  krStringBasic<char> fishHuntAnim;
  // [DUMMY] people
  bool hasPeopleDummies = false;
  // [SCENE]: the people standing on the model; null without the section.
  const proSceneDef* scene = nullptr;
  // Defences: [DEFENSE] the tower and gate prototypes of a wall and whether
  // troops walk on it, [GRAPHIC] LengthWall, [SIM] Skills_WaitingTower, and
  // the shooting values of the transmitter record.
  krStringBasic<char> defenseTower;
  krStringBasic<char> defenseDoor;
  bool walkable = false;
  bool waitingTower = false;
  f32 delayToShoot = 0.f;
  f32 fireRangeMin = 0.f;
  f32 fireRangeMax = 0.f;
  // The enemy type record of troop units, null when none.
  const proEnemyType* enemyType = nullptr;
  // Working buildings: bonus restoration ([SIM] BonusBuilding...), the
  // levelling under the footprint ([POSING] LargeFlatten), the erosion of a
  // switched-off building ([SIM] ErosionRatio) and the prototype's effect.
  bool bonusBuilding = false;
  i32 bonusWorkers = 0;
  i32 bonusTimeMs = 0;
  i32 bonusCost = 0;
  bool largeFlatten = false;
  // [GRAPHIC] the ground carpet: the carpet type from each LOD threshold on
  // (the last pair whose threshold is at most the LOD wins), and the margin
  // around the footprint (CarpetExtraWidth).
  std::vector<entCarpetStep> carpets;
  f32 carpetExtraWidth = 0.f;
  f32 erosionRatio = 5.f;
  bool hasParticle = false;
  krStringBasic<char> particleName;
  krStringBasic<char> particleDummy;
  // [FOOD]: a producer's monthly table (twelve values from January, empty
  // for none) and its ground coefficients, the poor one with the
  // difficulty's factor.
  std::vector<f32> foodMonths;
  // [FOOD]: what a field receives at each food-bonus level, and the fields
  // an emitter reaches (by prototype name) with the range and level it gives
  // them.
  i32 foodBonusReceiverLevels[5] = {0, 0, 0, 0, 0};
  std::vector<krStringBasic<char>> foodBonusTargets;
  std::vector<i32> foodBonusRanges;
  std::vector<i32> foodBonusLevels;
  // The supply radii's coefficients ([SIM] "CoefDistance_Granary_Standing",
  // "CoefDistance_Standing_Market", "CoefDistance_Granary_Food").
  f32 coefGranaryStanding = 1.f;
  f32 coefStandingMarket = 1.f;
  f32 coefGranaryFood = 1.f;
  f32 foodPoorGround = 1.f;
  f32 foodRichGround = 1.f;
  // [SOUND]: the two sounds the entity emits (a sound name or, without one,
  // a category of titles) and the silence between two plays, in seconds.
  struct EmitSound {
    krStringBasic<char> key;
    i32 category = 0;
    i32 silenceMin = 0;
    i32 silenceMax = 0;
  };
  EmitSound emitSounds[2];
  // Barracks: the defensive fire and the shots.
  i32 efficacityShoot = 0;
  f32 rangeShoot = 0.f;
  f32 damageShoot = 0.f;
  f32 artilleryPercentKill = 10.f;
};

struct entPrototypeLookups {
  // By name, case ignored; null when none.
  const proPrototype* (*find)(const char* name) = nullptr;
  // The values of a prototype; never null for a prototype find gave.
  const entPrototypeData* (*data)(const proPrototype* prototype) = nullptr;
  // Whether the prototype's technologies are present (it may be built now).
  bool (*technology)(const proPrototype* prototype) = nullptr;
  // The display name of the technology the prototype still lacks (the text
  // left as it is when none), and the prototype's own display name.
  void (*missingTechnology)(const proPrototype* prototype, krWString& out) = nullptr;
  void (*displayName)(const proPrototype* prototype, krWString& out) = nullptr;
};

void entSetPrototypeLookups(const entPrototypeLookups& lookups);
const entPrototypeLookups& entGetPrototypeLookups();
const proPrototype* entFindPrototype(const char* name);
// Null for a null prototype or without look-ups.
const entPrototypeData* entPrototypeDataOf(const proPrototype* prototype);
// True without a prototype or without the look-up.
bool entPrototypeHasTechnology(const proPrototype* prototype);
// Nothing without the look-up.
void entPrototypeMissingTechnology(const proPrototype* prototype, krWString& out);
// The name widened without the look-up.
void entPrototypeDisplayName(const proPrototype* prototype, krWString& out);
