// The construction module: everything that changes an entity over time in
// the world. Buildings rise while scaffolding stands on their footprint,
// demolished ones sink in dust, switched-off ones erode, upgrades and
// repairs take their time, and bonus buildings are restored. Saved with the
// entities in "entController.situation".
#pragma once

#include <list>
#include <memory>
#include <vector>

#include "Core/krProcessInstance.h"
#include "Core/krTypes.h"
#include "Math/kmPnt3.h"

class entBase;
class entBuilding;
class krStreamIO;
class linkParticleEntry;
class proPrototype;

// A building under construction or demolition.
class entConstructionSite {
 public:
  static constexpr u32 kVersion = 0;
  // Builders stand on a grid of this spacing, half a cell in.
  static constexpr f32 kBuilderSpacing = 800.f;
  // A demolished copy sinks this far every second.
  static constexpr f32 kSinkSpeed = 100.f;

  entConstructionSite(entBase* building, bool construction);
  ~entConstructionSite();
  entConstructionSite(const entConstructionSite&) = delete;
  entConstructionSite& operator=(const entConstructionSite&) = delete;

  // The building's prototype values: maximum hit points, durations, costs.
  void ReadPrototypeValues();
  // Scaffolding over the footprint, from the corner nearest the road point.
  void LayoutBuilders();
  void ReleaseBuilders();
  // One step (seconds); true when the site reached its end this step.
  bool Update(f32 seconds, bool instant);
  bool Serialize(krStreamIO* stream);
  bool Link();

  entBase* m_pBuilding = nullptr;
  std::vector<entBase*> m_builders;   // owned decorations
  entBase* m_pSinkingCopy = nullptr;  // owned
  linkParticleEntry* m_pDust = nullptr;
  f32 m_hitPoints = 0.f;
  f32 m_elapsed = 0.f;
  f32 m_percent = 0.f;
  std::vector<kmPnt3<float>> m_builderPositions;
  kmPnt3<float> m_nearCorner;
  kmPnt3<float> m_secondCorner;
  u8 m_bConstruction = 1;
  u8 m_bHalfWay = 0;
  f32 m_maxHitPoints = 0.f;
  f32 m_duration = 10.f;
  f32 m_destructionRatio = 5.f;
  f32 m_cost = 0.f;
  f32 m_destructionCost = 0.f;
  u32 m_savedBuilding = 0;
};

// A switched-off entity losing hit points every second.
struct entErosionRecord {
  static constexpr u32 kVersion = 1;
  f32 tick = 0.f;
  f32 elapsed = 0.f;
  entBase* entity = nullptr;
  f32 hitPointsPerTick = 0.f;
  u8 released = 0;
  f32 halfTime = 0.f;
  u32 savedEntity = 0;
};

class kgTextureDx;
class entConstruction : public krProcessInstance<entConstruction> {
 public:
  static constexpr u32 kVersion = 0;
  static constexpr u32 kStageCount = 4;
  static constexpr const char* kStagePrefix = "BUILDING_STATE";
  static constexpr const char* kGaugeTexture = "buildings_jauge.tga";
  static constexpr const char* kDustEffect = "Troop_Dust_V1.sspray";
  // The landscape editor's screen, where nothing is built over time.
  static constexpr i32 kEditorScreenState = 15;

  entConstruction() : krProcessInstance(this) {}
  virtual ~entConstruction();
  entConstruction(const entConstruction&) = delete;
  entConstruction& operator=(const entConstruction&) = delete;

  // The gauge picture and the four scaffolding prototypes
  // "BUILDING_STATE1".."4" (a missing one is logged and stays null).
  void LoadStagePrototypes();
  const std::vector<const proPrototype*>& GetStagePrototypes() const { return m_stages; }
  const std::shared_ptr<kgTextureDx>& GetGaugeTexture() const { return m_gaugeTexture; }
  void SetStagePrototypes(std::vector<const proPrototype*> stages) { m_stages = std::move(stages); }

  // The entity starts rising (false in the landscape editor).
  bool StartConstruction(entBase* entity);
  // The entity starts sinking; a running site of it ends first.
  bool StartDemolition(entBase* entity);
  // The switched-off entity starts losing hit points.
  void StartErosion(entBase* entity);
  void RemoveErosion(entBase* entity);
  void Finish(entConstructionSite* site);
  // Every list lets the entity go (it is being deleted).
  void ForgetEntity(entBase* entity);

  void AddUpgrade(entBase* entity);
  void RemoveUpgrade(entBase* entity);
  void AddRepair(entBase* entity);
  void RemoveRepair(entBase* entity);
  void AddBonusBuilding(entBuilding* building);
  void RemoveBonusBuilding(entBuilding* building);

  static f32 GetRepairCost(const entBase& entity);
  static f32 GetDemolitionCost(const entBase& entity);
  // What reopening a closed building costs: its damage made whole (0 for
  // a whole building), as reopening repairs it.
  static f32 GetReopenCost(const entBase& entity) { return GetRepairCost(entity); }
  // The percent of a timed upgrade or repair of duration d seconds started
  // at `start` (game milliseconds); 100 at the end.
  static i32 TimedPercent(u64 now, u64 start, f32 seconds);

  // One frame of game time (seconds) at the game clock's time `now` (ms).
  void Update(f32 seconds, u64 now);
  void DrawGauges();
  void Reset();
  bool Serialize(krStreamIO* stream);
  bool Link();

  void SetInstant(bool instant) { m_bInstant = instant ? 1 : 0; }
  bool IsInstant() const { return m_bInstant != 0; }
  const std::list<std::unique_ptr<entConstructionSite>>& GetConstructions() const { return m_constructions; }
  const std::list<std::unique_ptr<entConstructionSite>>& GetDemolitions() const { return m_demolitions; }
  const std::list<entErosionRecord>& GetErosions() const { return m_erosions; }
  const std::vector<entBase*>& GetUpgrades() const { return m_upgrades; }
  const std::vector<entBase*>& GetRepairs() const { return m_repairs; }
  const std::vector<entBuilding*>& GetBonusBuildings() const { return m_bonus; }
  entConstructionSite* FindSite(const entBase* entity) const;

  // Gauge colours: a site's by its percent, and the fill and border of an
  // upgrade's, repair's or restoration's.
  static u32 SiteGaugeColour(f32 percent);
  static void TimedGaugeColours(i32 percent, u32& fill, u32& border);

 private:
  void DeleteSite(entConstructionSite* site);
  void MakeSinkingCopy(entConstructionSite& site);
  void UpdateErosions(f32 seconds);
  void UpdateTimed(u64 now);
  void LoadGaugeTexture();
  bool ReadSites(krStreamIO* stream, std::list<std::unique_ptr<entConstructionSite>>& list, bool construction);
  bool WriteSites(krStreamIO* stream, std::list<std::unique_ptr<entConstructionSite>>& list);
  static bool SerializeErosion(krStreamIO* stream, entErosionRecord& record);

  std::list<std::unique_ptr<entConstructionSite>> m_demolitions;
  std::list<std::unique_ptr<entConstructionSite>> m_constructions;
  std::vector<entConstructionSite*> m_finished;
  u8 m_bInstant = 0;
  // The gauge picture, shared through the texture manager.
  std::shared_ptr<kgTextureDx> m_gaugeTexture;
  std::vector<const proPrototype*> m_stages;
  std::list<entErosionRecord> m_erosions;
  std::vector<entBase*> m_upgrades;
  std::vector<entBase*> m_repairs;
  std::vector<entBuilding*> m_bonus;
};
