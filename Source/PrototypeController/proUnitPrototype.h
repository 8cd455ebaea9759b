// The prototype of everything placed as a unit on the map: its own placement
// rules, road-building rules, flock, costs and durations, workers and
// population, food-bonus links, drawing options, construction-menu entry,
// damage-state models, defence, ambient sounds, particle and scene.
#pragma once

#include "PrototypeController/proPrototype.h"

class proSceneDef;
class gmoConstructionNode;

// [POSING] PosingType.
enum proPosingType : i32 {
  proPOSING_MIDDLE = 0,
  proPOSING_MIN_CORNER = 1,
  proPOSING_SEA = 2,
  proPOSING_FLATTEN = 3,
};

// [POSING] TypePosingSpecific.
enum proPosingSpecific : i32 {
  proSPECIFIC_NONE = 0,
  proSPECIFIC_FISH = 1,
  proSPECIFIC_HUNT = 2,
  proSPECIFIC_FARM = 3,  // poultry farm or kitchen garden
};

// [POSING] InfluenceType.
enum proInfluenceType : i32 {
  proINFLUENCE_NONE = 0,
  proINFLUENCE_BY_RADIUS = 1,
  proINFLUENCE_BY_ROAD = 2,
};

// [POSING] InvalidSoilType codes.
enum proSoil : i32 {
  proSOIL_DRY = 1,
  proSOIL_POOR = 2,
  proSOIL_RICH = 3,
  proSOIL_ROCK = 4,
  proSOIL_RIVER = 5,
  proSOIL_SWAMP = 6,
};

// [SIM] ResourceType.
enum proResourceType : i32 {
  proRESOURCE_FISHING = 0,
  proRESOURCE_HUNTING = 1,
  proRESOURCE_OTHER = 2,
};

// Bits of the skills.
constexpr u32 proSKILL_WAITING_TOWER = 0x1;

// The slots of the state models: one per index of the evolution table.
constexpr u32 proSTATE_MODEL_COUNT = 39;

constexpr u32 proARGB_OPAQUE_BLUE = 0xFF0000FFu;

class proUnitPrototype : public proPrototype {
 public:
  proUnitPrototype();
  ~proUnitPrototype() override;

  bool ReadIni(krINI& ini) override;
  void WriteIni(krIniEditable& ini) override;
  // The unit classes keep no name record: true, nothing exchanged.
  bool SerializeNames(krStreamIO& stream) override;
  virtual bool HasPuppet() const { return false; }
  virtual void SetRandomOrientation(u8 flag) { m_bRandomOrientation = flag; }
  virtual u8 GetRandomOrientation() const { return m_bRandomOrientation; }

  // The unit part of the cache record (after the base part).
  bool Serialize(krStreamIO& stream);

  // The difficulty's "DestructionCostFactor" times the destruction cost.
  f32 GetDestructionCost() const;
  // The state's model is a tree description (extension "spt").
  bool IsStateSpeedTree(u32 state) const;
  bool IsFoodBonusTarget(const krString& name) const;
  i32 GetFoodBonusTargetIndex(const krString& name) const;  // 0 when absent
  i32 GetFoodBonusRange(const krString& name) const;        // range x 100; 0 when absent
  bool IsIndestructible() const;
  void RegisterInConstructionPanel(const krString& panelID);
  // The model path of a state, null when none.
  const krString* GetStateModel(u32 state) const;

  i32 m_spareCount = 21;
  krVector<krString*> m_stateModels;             // owned paths, null for none
  gmoConstructionNode* m_pPanelEntry = nullptr;  // the menu's
  krString m_panelID;                            // [MENU] PanelID
  u8 m_bRandomOrientation = 0;
  u8 m_bCanBeOnSquare = 0;
  u8 m_bRoadToDoor = 0;
  u8 m_bLargeFlatten = 0;
  u8 m_bBorderWater = 0;
  i32 m_posingType = proPOSING_MIDDLE;
  i32 m_posingSpecific = proSPECIFIC_NONE;
  f32 m_specificDistance = -1.f;
  krVector<i32> m_invalidSoils;
  f32 m_slopeTolerance = 0.f;  // radians
  f32 m_minLinearLength = 2000.f;
  f32 m_maxLinearLength = 5000.f;
  f32 m_maxLinearAltitude = 8000.f;
  f32 m_linearCollisionWidth = 350.f;
  f32 m_maxDistanceToRoads = -1.f;
  i32 m_influenceType = proINFLUENCE_NONE;
  f32 m_influenceRange = 5000.f;
  u32 m_influenceColor = proARGB_OPAQUE_BLUE;
  f32 m_influenceRange2 = -1.f;
  u32 m_influenceColor2 = proARGB_OPAQUE_BLUE;
  u8 m_bUseRoadRules = 0;
  f32 m_roadDistMax2 = 0.f;
  f32 m_roadDistMin2 = 0.f;
  f32 m_pointMagnetism = 0.f;
  f32 m_segmentMagnetism = 0.f;
  f32 m_slopeMax2 = 0.f;
  f32 m_roadWidth = 0.f;
  f32 m_drawInLineAngle = 0.f;  // radians
  f32 m_drawInLineStartingLength = 0.f;
  f32 m_drawInLineScale = 0.f;
  u8 m_bZPerSection = 0;
  f32 m_decalZ = 0.f;
  u8 m_bUseFlock = 0;
  krString m_flockAnimal;
  i32 m_flockDensity = 1;
  f32 m_flockSpeed = 1.f;
  f32 m_flockRadiusCollision = 200.f;
  u8 m_bUseFishHuntAnim = 0;
  krString m_fishHuntAnim;
  f32 m_constructionCost = 1000.f;
  f32 m_destructionCost = 1000.f;
  f32 m_constructionDuration = 1.f;
  f32 m_destructionDuration = 0.5f;
  f32 m_erosionRatio = 5.f;
  f32 m_wallLength = 0.f;
  u8 m_bVisualDead = 0;
  u8 m_bCannotBeDemolished = 0;
  i32 m_soldiersMaxShoot = 2;
  i32 m_maxPopulation = 0;
  i32 m_destructionDurationWhole = 0;
  i32 m_specificType = -1;
  i32 m_maxWorkers = 0;
  f32 m_workerArea = 0.f;
  i32 m_workerPriority = -1;
  i32 m_resourceType = proRESOURCE_OTHER;
  f32 m_resourceRange = 2000.f;
  u8 m_bFlyingResource = 0;
  f32 m_damagePoints = 0.f;
  i32 m_foodBonusReceiverLevels[5] = {};
  proStringList m_foodBonusTargets;
  krVector<i32> m_foodBonusRanges;  // x 100
  krVector<i32> m_foodBonusLevels;
  f32 m_minFoodWaterToEvolve = 0.25f;
  u8 m_bCastShadow = 1;
  u8 m_bReceiveShadow = 0;
  u8 m_bAuthorizeRecalcZ = 1;
  u8 m_bDoChangeZ = 0;
  u8 m_bBatchHighLod = 0;
  u8 m_bUseBillboard = 0;
  krVector<f32> m_lodDistances;
  f32 m_rotZ = 0.f;  // radians
  f32 m_threeFactors[3] = {1.f, 1.f, 1.f};
  u8 m_bHasHumus = 0;
  u8 m_bPosingAboveWater = 0;
  f32 m_scale = 1.f;
  u8 m_bShowGabarit = 1;
  u8 m_bShowInfo = 1;
  f32 m_coefGranaryStanding = 1.f;
  f32 m_coefGranaryMarket = 1.f;
  f32 m_coefStandingMarket = 1.f;
  f32 m_coefGranaryFood = 1.f;
  u8 m_bParticle = 0;
  krString m_particleDummy;
  krString m_particleName;
  f32 m_gabaritWidth = 3000.f;
  f32 m_gabaritHeight = 2000.f;
  f32 m_treeHeight = 1000.f;
  i32 m_treeSeed = 52000;
  i32 m_forcedLOD = -1;
  u32 m_skills = 0;
  krString m_defenseTower;
  krString m_defenseDoor;
  u8 m_bWalkable = 0;
  proStringList m_spareLists[2];
  krString m_soundKey;
  i32 m_soundCategory = 0;
  i32 m_silenceMin = 0;
  i32 m_silenceMax = 0;
  krString m_soundKey2;
  i32 m_soundCategory2 = 0;
  i32 m_silenceMin2 = 0;
  i32 m_silenceMax2 = 0;
  proSceneDef* m_pScene = nullptr;  // owned

 private:
  void ReadPosing(krINI& ini);
  void ReadRoadRules(krINI& ini);
  void ReadSim(krINI& ini);
  void ReadFood(krINI& ini);
  void ReadGraphic(krINI& ini);
  void ReadMenu(krINI& ini);
  void ReadStates(krINI& ini);
  void ReadSounds(krINI& ini);
  void ClearStateModels();
};
