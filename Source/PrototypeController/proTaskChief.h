// The troop chief: the AI leader of one troop of soldiers on the map, the
// player's or an enemy's. Its entity owns it. It keeps the troop's members,
// its objective record, its order, its footprint and its state, launches the
// task for its order and answers the task runner.
#pragma once

#include <memory>
#include <vector>

#include "Core/krStringBasic.h"
#include "Core/krTypes.h"
#include "Math/kmPnt3.h"
#include "Plateform/FootprintRect.h"
#include "PrototypeController/proObjective.h"
#include "PrototypeController/proTaskChiefBase.h"
#include "PrototypeController/proTaskObjective.h"

class entBase;
class kmMatrix4;
class krStreamIO;
struct SoundOwnerLink;
class proActionBase;
class proActionWatcherList;
class proGeneral;
class proPuppetIA;
class proTaskChief;

// The troop states.
enum proTroopState : i32 {
  proTROOP_DEAD = 1,       // "eState_Dead"
  proTROOP_AT_HOME = 2,    // "eState_AtHome"
  proTROOP_ATTACKING = 3,  // "eState_IsAttacking"
  proTROOP_ESCAPING = 4    // "eState_IsEscaping"
};

// The outcomes of a troop's order.
enum proOrderOutcome : i32 {
  proOUTCOME_NONE = -1,
  proOUTCOME_LOST = 1,
  proOUTCOME_ENDED = 2,
  proOUTCOME_ATTACKING = 3,
  proOUTCOME_ESCAPING = 4,
  proOUTCOME_NO_PATH = 5
};

// The arrows a troop shot since the last frame.
struct proVolleyRecord {
  proTaskChief* m_pChief = nullptr;
  u32 m_count = 0;
  // With arrows counted: the archery sound for their number at the chief's
  // position; the count is reset.
  void PlaySound();
};

// The troop's task types that the chief launches.
enum proTroopTaskType : i32 { proTASK_GO_HOME = 9 };

class proTaskChief : public proTaskChiefBase {
 public:
  static constexpr u32 kVersion = 9;
  static constexpr f32 kMinFormationRadius = 200.f;
  static constexpr f32 kDefaultSpacing = 100.f;

  proTaskChief();
  ~proTaskChief() override;

  // ---- the slots ----
  void Release() override;
  i32 GetKind() const override { return proCHIEF_TROOP; }
  void CancelTask(proActionTask* task) override;
  void SetTask(proActionTask* task) override;
  void Process(f32 seconds) override;
  void OnTaskEnded(proActionTask* task) override;
  bool Serialize(krStreamIO* stream) override;
  bool Link() override;

  // ---- orders ----
  // Builds and starts the task for the current order.
  void LaunchOrder();
  // Sends the troop home, unless it already goes there.
  void Retreat();
  // Cancels the current task, when there is one.
  void StopCurrentTask();
  i32 GetTroopState() const { return m_troopState; }
  i32 GetOrderOutcome() const { return m_outcome; }
  void SetTroopState(i32 state) { m_troopState = state; }
  void SetOrderOutcome(i32 outcome) { m_outcome = outcome; }
  // The search path of a troop of a general found no path.
  void OnPathNotFound();
  proTaskObjective& GetOrder() { return *m_pOrder; }
  // After a load: an enemy troop formed from an objective gives its banner
  // to its last member again, which plays the members' animation anew.
  void AfterLoad();

  // ---- the watcher list ----
  void AddWatcher(proActionBase* action);
  void RemoveWatcher(const proActionBase* action);
  // Every action that points at the chief is told; the list is deleted.
  void ReleaseWatchers();
  proActionWatcherList* GetWatchers() const { return m_pWatchers.get(); }

  // ---- the troop ----
  // Moves the chief: its boat turns toward the point and floats there at
  // the water level, its war carriage turns and follows; then the dust, the
  // march sound and the footprint follow the chief.
  void SetPosition(const kmPnt3<float>& position);
  const kmPnt3<float>& GetPosition() const { return m_position; }
  // Where the troop goes back to: its enemy entity's position, else its
  // general's.
  kmPnt3<float> GetHomePosition() const;
  // How much of the troop may fall before it flees (the objective's Escape).
  void SetEscape(f32 escape) { m_escape = escape; }
  f32 GetEscape() const { return m_escape; }
  // Re-initialisation from a troop: every unit becomes a member led by this
  // chief with its puppet kind and a fresh random key (the flag also resets
  // the units' task state); then the troop takes up its formation.
  void Reinitialise(const std::vector<proPuppetIA*>& units, bool player, bool resetState);
  // A general's troop formed from its type: the chief takes the objective
  // record and the puppet manager makes its soldier count of new members
  // (the chief's puppet kind, a random key each), which stand at their
  // places in the formation around the chief; the last bears the banner.
  // Members the chief led before are let go.
  void InitFromObjective(const proObjective& objective);
  void AddMember(proPuppetIA* unit);
  // The unit leaves the troop: it is no longer a member nor led by this
  // chief. The soldier count is the troop's full strength and stays, so the
  // losses count the unit. Without keep-state, a troop left without members
  // is dead; a troop left without members drops its task, stops its march
  // sound and its barracks forget it. The running action is told.
  void RemoveMember(proPuppetIA* unit, bool keepState = false);
  // The members let go: none of them points at the chief any more.
  void ClearMembers();
  const std::vector<proPuppetIA*>& GetMembers() const { return m_members; }
  u32 GetUnitCount() const { return m_soldierCount; }
  void SetUnitCount(u32 count) { m_soldierCount = count; }
  // The members laid out in rows of isqrt(soldier count) around the chief,
  // each shifted at random; the chief stands at the formation's centre,
  // the members are ordered by their random key and, for a troop formed
  // from an objective, the last one bears the banner.
  void SetupFormation(bool player, bool fromPackage);
  // The chief at the members' average position; the formation's centre,
  // radius, offsets, rectangle and footprint follow.
  void UpdateFormation();
  // Each member's offset becomes its position less the chief's.
  void StoreMemberOffsets();
  f32 GetFormationRadiusStored() const { return m_formationRadius; }
  const kmPnt3<float>& GetFormationCentre() const { return m_formationCentre; }
  // The lowest and highest member offsets in x and y.
  const kmPnt3<float>* GetFormationRect() const { return m_formationRect; }
  // The reach of the formation around the chief's position: 1.1 times the
  // half diagonal of the box around the members, at least kMinFormationRadius.
  f32 GetFormationRadius() const;
  // Kills the first count members; a count at least the member count also
  // makes the troop dead.
  void KillMembers(u32 count);
  bool IsDone() const { return m_troopState == proTROOP_DEAD; }
  // Every member plays the animation, looping from a random frame; nothing
  // when the members already play it.
  void SetMembersAnimation(i32 animation);
  // Every member hidden (inside a building, aboard) or shown.
  void SetMembersHidden(bool hidden);
  // Whether the other troop's members can shoot at this troop's: each of
  // theirs in turn against the next of ours that is alive.
  bool IsInContactWith(const proTaskChief& other) const;
  // The other troop's members shoot at this troop's in the same turn, with
  // the other's hit percentage, a quarter second apart up to two seconds;
  // whether any arrow flew.
  bool TakeVolley(const proTaskChief& other);
  // Whether the troop's archers may shoot at the other troop: it holds
  // fire not, is of the other side, stands strictly between the minimum and
  // maximum range (3D) and is in contact with this troop.
  bool HasInReach(const proTaskChief& other) const;
  // How many enemies the troop strikes at a time (a negative value in the
  // objective strikes none).
  // The troop reached what it attacks (the go-to action sets it when it
  // plans an attack).
  void SetApproaching(bool flag) { m_bApproaching = flag ? 1 : 0; }
  bool IsApproaching() const { return m_bApproaching != 0; }
  u32 GetAttackFactor() const { return m_objective.attackFactor > 0 ? static_cast<u32>(m_objective.attackFactor) : 0; }
  // The share of the troop that is gone, in percent (0 for a troop formed
  // without soldiers).
  f32 GetLosses() const { return m_losses; }

  bool IsPlayer() const { return m_bPlayer != 0; }
  void SetPlayer(bool flag) { m_bPlayer = flag ? 1 : 0; }
  bool IsActive() const { return m_bActive != 0; }
  void SetActive(bool flag) { m_bActive = flag ? 1 : 0; }
  f32 GetSpeed() const { return m_marchSpeed; }
  void SetSpeed(f32 speed) { m_marchSpeed = speed; }
  i32 GetPuppetKind() const { return m_objective.puppetKind; }
  void SetPuppetKind(i32 kind) { m_objective.puppetKind = kind; }
  const krString& GetTypeName() const { return m_objective.typeName; }
  void SetTypeName(const char* name) { m_objective.typeName.Assign(name); }
  // How far apart the members stand around their post.
  f32 GetSpacing() const { return m_objective.unitSpacing; }
  void SetSpacing(f32 spacing) { m_objective.unitSpacing = spacing; }
  const proObjective& GetObjective() const { return m_objective; }
  // Copies an objective record; a set bowmen byte adds the bowman flag.
  void SetObjective(const proObjective& objective);
  void SetHoldFire(bool flag) { m_bHoldFire = flag ? 1 : 0; }
  bool IsHoldFire() const { return m_bHoldFire != 0; }
  // An artillery piece the troop set up: it fires with the troop, held by
  // its hold fire, instead of firing as a lone war machine, and leaves the
  // map with the troop.
  void AddArtillery(entBase* piece);
  // A piece taken off the map is no longer fired.
  void ForgetArtillery(const entBase* piece);
  const std::vector<entBase*>& GetArtillery() const { return m_artillery; }
  // Each piece's reload timer runs with the seconds; a ready piece shoots at
  // the nearest enemy in its range unless the troop holds its fire. Nothing
  // while the front end is shown.
  void ProcessArtillery(f32 seconds);
  proVolleyRecord* AddVolleyShot();
  FootprintRect& GetFootprint() { return m_footprint; }
  const FootprintRect& GetFootprint() const { return m_footprint; }
  f32 GetHeading() const { return m_heading; }
  // The troop sails in its boat (its members hidden).
  bool IsBoarded() const { return m_bBoarded != 0; }
  // Boarding hides the members and puts the boat in the water when there is
  // none; landing shows them and takes the boat away.
  void SetBoarded(bool flag);
  bool HasBoat() const { return m_bHasBoat != 0; }
  bool HasRam() const { return m_bHasRam != 0; }
  bool HasArtillery() const { return m_bHasArtillery != 0; }
  bool IsWarCarriageMade() const { return m_bWarCarriageMade != 0; }

  // ---- the siege engines ----
  // Each answers the new engine, null when its prototype is missing. The
  // ram's member places are its nodes "dummy_people1" to 4; a ram without
  // any is taken away again (logged once) and the troop goes on without.
  entBase* CreateBelier(const kmPnt3<float>& point);
  // A ladder turned about the vertical by the angle, playing its
  // animation 2; the first or the second.
  entBase* CreateLadder(const kmPnt3<float>& point, f32 angle, bool second);
  entBase* CreateWarCarriage(const kmPnt3<float>& point);
  // The objective's boat at the chief's position, at the water level.
  entBase* CreateBoat();
  void RemoveBelier() { RemoveEngine(kRam); }
  void RemoveFirstLadder() { RemoveEngine(kLadder1); }
  void RemoveSecondLadder() { RemoveEngine(kLadder2); }
  void RemoveWarCarriage() { RemoveEngine(kWarCarriage); }
  void RemoveBoat() { RemoveEngine(kBoat); }
  entBase* GetBelier() const { return m_engines[kRam]; }
  entBase* GetFirstLadder() const { return m_engines[kLadder1]; }
  entBase* GetSecondLadder() const { return m_engines[kLadder2]; }
  entBase* GetWarCarriage() const { return m_engines[kWarCarriage]; }
  entBase* GetBoat() const { return m_engines[kBoat]; }
  // The wall defence the troop climbs (cleared by every new task).
  entBase* GetLadderWall() const { return m_engines[kLadderWall]; }
  void SetLadderWall(entBase* wall) { m_engines[kLadderWall] = wall; }
  void SetSecondSiege(entBase* engine) { m_engines[kSecondSiege] = engine; }

  // ---- dust and march sound ----
  // Marching: the current action is a go-to, the troop has no boat and at
  // least two members. A mounted troop raises dust and plays its hooves,
  // one on foot plays its steps; both follow the chief and stop when it
  // does something else than marching.
  bool IsMarching() const;
  void UpdateDust();
  void UpdateMarchSound();
  void StopMarchSound();
  bool HasDust() const { return m_pDust != nullptr; }
  bool HasMarchSound() const { return m_pMarchSound != nullptr; }
  // Every member hidden and the march sound stopped.
  void EnterBuilding();

  // The attack and defence modifiers of the troop: 1 and 0, plus the city's
  // war effects for where it stands (a building, a ladder, a siege tower).
  void GetCombatModifiers(f32& attack, f32& defence) const;
  void SetAngle(f32 radians) { m_heading = radians; }
  // Where the troop gathers again; (0, 0) means none.
  const kmPnt3<float>& GetRallyPoint() const { return m_rallyPoint; }
  void SetRallyPoint(const kmPnt3<float>& point) { m_rallyPoint = point; }
  // The troop group of an AI general the troop belongs to, null when none.
  proGeneral* GetGroup() const { return m_pGeneral; }
  void SetGroup(proGeneral* group) { m_pGeneral = group; }
  // The name of the troop's group, null without one.
  const char* GetGeneralName() const;
  // The name of the troop state.
  const char* GetStateText() const;

 private:
  bool SerializeTroop(krStreamIO* stream, u32 version);
  // The centre and radius of the box around position + offset of every
  // member; each offset becomes (centre - position) - offset.
  void CentreOffsets(const kmPnt3<float>& position);
  void UpdateFormationRect();
  void UpdateFootprint();
  // The task added to the running action manager; a null task is not.
  static void StartTask(proActionTask* task);

  i32 m_membersAnimation = 1;
  kmPnt3<float> m_formationCentre{0.f, 0.f, 0.f};
  kmPnt3<float> m_position{0.f, 0.f, 0.f};
  u32 m_soldierCount = 0;
  i32 m_damagePerSoldier = 0;
  f32 m_losses = 0.f;
  f32 m_escape = 0.f;
  f32 m_formationRadius = kMinFormationRadius;
  f32 m_marchSpeed = 0.f;
  f32 m_heading = 0.f;
  u32 m_reservedWord = 0;
  std::vector<proPuppetIA*> m_members;
  std::vector<entBase*> m_artillery;
  proObjective m_objective;
  proGeneral* m_pGeneral = nullptr;
  FootprintRect m_footprint;
  kmPnt3<float> m_formationRect[2] = {{0.f, 0.f, 0.f}, {0.f, 0.f, 0.f}};
  i32 m_troopState = proTROOP_AT_HOME;
  i32 m_outcome = proOUTCOME_NONE;
  std::unique_ptr<proActionWatcherList> m_pWatchers;
  // The siege engines: war carriage, ram, two ladders, boat, the wall the
  // troop climbs, the second siege entity.
  enum Engine : int { kWarCarriage, kRam, kLadder1, kLadder2, kBoat, kLadderWall, kSecondSiege, kEngineCount };
  void RemoveEngine(Engine engine);
  entBase* MakeEngine(const char* prototype, const kmMatrix4& matrix, i32 animation, Engine slot);
  entBase* m_engines[kEngineCount] = {};
  u32 m_savedEngines[kEngineCount] = {};
  u32 m_savedGeneral = 0;
  u8 m_bFromPackage = 0;
  // Reserved byte A: the active flag the troop's barracks copy.
  u8 m_bActive = 1;
  u8 m_bHasRam = 0;
  u8 m_bHasArtillery = 0;
  u8 m_reservedB = 0;
  u8 m_reservedC = 0;
  u8 m_bWarCarriageMade = 0;
  u8 m_bBoarded = 0;
  u8 m_bPlayer = 1;
  u8 m_bHasBoat = 0;
  std::unique_ptr<proTaskObjective> m_pOrder;
  proVolleyRecord m_volley;
  u8 m_bHoldFire = 0;
  kmPnt3<float> m_rallyPoint{0.f, 0.f, 0.f};
  u8 m_bApproaching = 0;
  // The dust (a particle effect of the entity side) and the march sound's
  // owner record; neither is saved.
  void* m_pDust = nullptr;
  std::unique_ptr<SoundOwnerLink> m_pMarchSound;
  u8 m_bEngineLogged = 0;
};

// The troop chief recorded for a saved key after a load; null for none or
// for another kind of chief.
proTaskChief* proLinkTroopChief(u32 saved);

// The name of a troop state ("eState_Dead" ...); other states leave the
// string as it was.
void GetEnemyStateName(krString* out, i32 state);
