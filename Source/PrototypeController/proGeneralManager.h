// The owner of the AI generals: it creates them by type number, finds them
// by name or territory, saves and loads them in "GeneralManager.situation.auto"
// and drives them every frame; with it, the battle bookkeeping and the
// razzia schedule the situation keeps.
#pragma once

#include <memory>
#include <vector>

#include "Core/krProcessInstance.h"
#include "Core/krTypes.h"
#include "Math/kmPnt3.h"
#include "PrototypeController/proGeneralChronoBox.h"
#include "TERRAINCONTROLLER/tcGrid.h"

class entBase;
class krStreamIO;
class proGeneral;
class proGeneralArmy;
class proTaskChief;
class proTaskObjective;
class simTerritory;
class simTerritoryCell;

// The razzia schedule as the situation keeps it.
struct proRazziaState {
  static constexpr u32 kVersion = 1;
  static constexpr i64 kDefaultSeconds = 100;
  static constexpr f32 kDefaultMaxDistance = 1000000.f;
  static constexpr f32 kDistanceScale = 100.f;
  static constexpr i64 kMillisecondsPerSecond = 1000;

  // The [PARAM_RAZZIA] keys of the global INI; the next razzia at 0.
  void ReadParameters();
  // Versions 0 and 1; another version is refused.
  bool Serialize(krStreamIO* stream);

  u8 use = 1;
  i64 waitPeriod = kDefaultSeconds * kMillisecondsPerSecond;
  i64 nextTime = 0;
  i64 delay = kDefaultSeconds * kMillisecondsPerSecond;
  i64 randomPart = kDefaultSeconds * kMillisecondsPerSecond;
  f32 maxDistance = kDefaultMaxDistance * kDistanceScale;
  u8 blocked = 0;
};

class proGeneralManager : public krProcessInstance<proGeneralManager> {
 public:
  static constexpr u32 kVersion = 3;
  // Situations up to this version hold the generals' old records.
  static constexpr u32 kLastLegacySituation = 13;
  // The input action that cycles the camera through the enemy generals.
  static constexpr const char* kTargetCameraAction = "TargetCameraToEnnemy";

  proGeneralManager();
  virtual ~proGeneralManager();
  proGeneralManager(const proGeneralManager&) = delete;
  proGeneralManager& operator=(const proGeneralManager&) = delete;

  // A general of a type 0 to 4 in its reset state, not listed; null, with a
  // log line, for another type.
  static std::unique_ptr<proGeneral> GetNewGeneral(u32 type);
  // Creates a general of the type, names it and lists it.
  proGeneral* CreateGeneral(u32 type, const char* name);
  proGeneral* FindGeneralByName(const char* name) const;
  // The first brigand, fief or village whose territory it is.
  proGeneralArmy* FindGeneralByTerritory(const simTerritory* territory) const;
  void Append(std::unique_ptr<proGeneral> general);
  const std::vector<std::unique_ptr<proGeneral>>& GetGenerals() const { return m_generals; }

  // The controller's reset: every general destroyed, the music flag cleared.
  virtual void Reset();
  virtual void Process();
  // Every general renders; with the debug switch on, each draws its routes.
  virtual void Render();
  // The debug drawing switch; nothing in the game turns it on.
  void SetDrawDebug(bool on) { m_bDrawDebug = on ? 1 : 0; }
  // The content of "GeneralManager.situation.auto" after the situation
  // version; reading deletes the current generals first. An entry that ends
  // with the situation version holds no general.
  virtual bool Serialize(krStreamIO* stream);
  virtual void Link();
  virtual void PostLink();
  // Deletes every general (a situation without the entry).
  virtual void DeleteAll();

  void ForgetEntity(entBase* entity);
  void RemoveTroop(proTaskChief* troop);
  // World notices forwarded to the generals: a troop moved (every army
  // general learns whether it entered its home cell or its area), an
  // entity's notice and the simulation's.
  void OnTroopMoved(proTaskChief* troop, const kmPnt3<float>& position);
  void NotifyEntity(entBase* entity, void* argument);
  void NotifySimulation(void* first, void* second);

  // Whether an army general is active and attacking or waiting to.
  bool IsAnyGeneralEngaged() const;
  bool IsAnyArmyActive() const;
  // Whether an army general is active and attacking.
  bool IsAnyGeneralAttacking() const;
  // The positions of the active brigands, fiefs and villages.
  void GetArmyPositions(std::vector<kmPnt3<float>>& out) const;
  // The camps of every active brigand, fief and village that is neither
  // attacking nor preparing an invasion, set to 255 in a grid of 400-unit
  // cells.
  void BlockAllCampZones(tcGrid<u8>& grid) const;

  // A battle runs: an active army general fights (states 2, 4, 5, 8, 10
  // and 11); base generals never count. The script scheduler asks it.
  bool IsInBigBattle() const;

  // How a general stands towards what is placed on its land: at peace (1),
  // preparing or running an invasion (0) or otherwise engaged (2).
  enum Stance : i32 { kStanceInvading = 0, kStancePeace = 1, kStanceEngaged = 2 };
  enum OwnerKind : i32 { kOwnerBrigand = 1, kOwnerFief = 2 };
  // Placement checks. The entity's class id, or kNoEntity: the first
  // active fief or village whose home cell holds the point answers its
  // stance; for a tower or no entity only one that neither prepares nor runs
  // an invasion counts, for another entity only one that neither attacks
  // nor waits, unless any state counts.
  static constexpr i32 kNoEntity = -1;
  bool GetVillageStance(i32& stance, i32 entityClass, const kmPnt3<float>& point, bool anyState) const;
  // A brigand land holding the point: 1 at peace, else 0.
  bool GetBrigandStance(i32& stance, const kmPnt3<float>& point, bool anyState) const;
  // The first of the cells on an enemy land: the owner's kind and stance.
  bool GetCellsOwnerStance(const std::vector<simTerritoryCell*>& cells, i32& stance, i32& kind, bool anyState) const;
  // Whether a straight line passes over the land of an active brigand, fief
  // or village (sampled at up to six points).
  bool CrossesEnemyTerritory(const kmPnt3<float>& from, const kmPnt3<float>& to) const;
  // Whether one of the cells belongs to the land of an active general that
  // is not preparing an invasion.
  bool IsInActiveEnemyTerritory(const std::vector<simTerritoryCell*>& cells) const;

  // The razzia scheduler, every frame after the generals: the game time,
  // this frame's game time and the time the level started.
  struct Clock {
    i64 now = 0;
    i64 frame = 0;
    i64 levelStart = 0;
  };
  void ProcessRazzia(const Clock& clock);
  // Picks a general (PickRazziaGeneral) and has it start its razzia.
  bool StartRazzia();
  // An active brigand, fief or village neither waiting nor at war whose
  // nearest building lies closer than the distance, drawn with rand().
  proGeneralArmy* PickRazziaGeneral(f32 maxDistance) const;
  // The horizontal distance to the nearest razzia building, 1000000 when none.
  static f32 DistanceToNearestBuilding(const kmPnt3<float>& position);
  // Some active army general is at war; or has its chronometer shown or is
  // at war; or has it shown or is fighting.
  bool AnyGeneralAtWar() const;
  bool AnyGeneralThreatening() const;
  bool AnyGeneralBusy() const;

  // A troop order for the general natives: the objective type of the name
  // as task type and its target (a random granary for food, a random house
  // for gold, a random building of the prototype to destroy, the main keep
  // for the king or the keep); null for a name that is no objective.
  static std::unique_ptr<proTaskObjective> MakeObjective(const char* typeName, const char* prototype);

  // The battle starts: its music once, then the bookkeeping.
  static void StartBattle();
  // Unless a general is at war: the battle ends, and its music unless a
  // general still threatens.
  static void UnActiveDefense();
  void StartBattleMusic();
  void StopBattleMusic();

  bool IsBattleMusicOn() const { return m_bBattleMusic != 0; }
  proRazziaState& GetRazzia() { return m_razzia; }
  proChronoBox& GetChronoBox() { return m_chronoBox; }

 private:
  void Clear();

  std::vector<std::unique_ptr<proGeneral>> m_generals;
  u8 m_bBattleMusic = 0;
  u8 m_bDrawDebug = 0;
  proRazziaState m_razzia;
  proChronoBox m_chronoBox;
};

// What the battle bookkeeping keeps and saves.
struct proBattleState {
  static constexpr u32 kVersion = 0;
  static constexpr u32 kRecordWords = 3;

  // Version 0; reading sets the path flag. The owner's address is the
  // record's (null: read and dropped).
  bool Serialize(krStreamIO* stream, const void* owner);

  u8 pathRecompute = 0;
  u8 inBattle = 0;
  u32 record[kRecordWords] = {0, 0, 0};
};

// The battle bookkeeping of the generals.
class proGeneralBattle : public krProcessInstance<proGeneralBattle> {
 public:
  proGeneralBattle() : krProcessInstance(this) {}
  virtual ~proGeneralBattle() = default;
  proGeneralBattle(const proGeneralBattle&) = delete;
  proGeneralBattle& operator=(const proGeneralBattle&) = delete;

  // Not out of a battle; the record zeroed (the path flag stays).
  virtual void Reset();
  // The barracks' targets cleared first; then, out of a battle, in battle
  // with the record zeroed and the paths due again.
  void BeginBattle();
  // Out of the battle: the first global chief gives its corpses back.
  void FinishBattle();
  bool IsInBattle() const { return m_state.inBattle != 0; }
  // Whether the game's bookkeeping is in a battle; false without one.
  static bool IsBattleOn() {
    const proGeneralBattle* battle = GetInstance();
    return battle && battle->IsInBattle();
  }
  bool IsPathRecomputeDue() const { return m_state.pathRecompute != 0; }
  void ClearPathRecompute() { m_state.pathRecompute = 0; }
  bool Serialize(krStreamIO* stream) { return m_state.Serialize(stream, this); }

 private:
  proBattleState m_state;
};
