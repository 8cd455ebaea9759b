// The AI generals' base: a general owns troop leaders, targets and routes,
// and the same class serves as one troop group of an army general (its
// owner). The general manager creates them by type number, saves and loads
// them and drives them every frame.
#pragma once

#include <memory>
#include <unordered_map>
#include <vector>

#include "Core/krStreamIO.h"
#include "Core/krStringBasic.h"
#include "Core/krTypes.h"
#include "FrameworkBase/cLinkTable.h"
#include "Math/kmPnt3.h"
#include "PrototypeController/proTaskObjective.h"

class entBase;
class krStreamIO;
class proTaskChief;

// An object's own address in a record: its key when saving; when loading,
// the saved key recorded for it (as class T) while the link table has maps,
// else read and dropped.
template <class T>
bool proSerializeAddress(krStreamIO* stream, T* object) {
  if (g_pLinkTable && (stream->GetSerializeMode() != krSERIALIZE_LOAD || g_pLinkTable->HasMaps()))
    return g_pLinkTable->SerializeObjectAddress(stream, object);
  u32 key = 0;
  return stream->Serialize(&key, 4, 1) == 1;
}

// A saved pointer in a record: the object's key when saving (0 without a
// link table), the saved key read into *saved when loading.
inline bool proMovePointer(krStreamIO* stream, const void* object, u32* saved) {
  if (stream->GetSerializeMode() == krSERIALIZE_LOAD) return stream->Serialize(saved, 4, 1) == 1;
  u32 key = cLinkTable::SaveKeyOf(object);
  *saved = key;
  return stream->Serialize(&key, 4, 1) == 1;
}

// A point in a record: three f32.
inline bool proMovePoint(krStreamIO* stream, kmPnt3<float>& p) {
  return krStreamMove(stream, p.x) && krStreamMove(stream, p.y) && krStreamMove(stream, p.z);
}

// The live object recorded for a saved key as class T, null when none.
template <class T>
T* proLinkObject(u32 saved) {
  return g_pLinkTable ? g_pLinkTable->FindNewAddress<T>(saved) : nullptr;
}

// The general type numbers, as saved.
enum proGeneralType : u32 {
  proGENERAL_BASE = 0,
  proGENERAL_BRIGAND = 1,
  proGENERAL_FIEF = 2,
  proGENERAL_VILLAGE = 3,
  proGENERAL_EXTERN = 4,
  proGENERAL_TYPE_COUNT = 5
};

// A route: its polyline and the waypoints along it.
class proRoute {
 public:
  static constexpr u32 kVersion = 0;
  // A waypoint as saved: 20 bytes.
  struct Waypoint {
    entBase* entity = nullptr;
    f32 x = 0.f, y = 0.f, z = 0.f;
    u32 pointIndex = 0;
  };

  virtual ~proRoute() = default;
  // A version other than 0 leaves the route as it is and reads no more of it.
  virtual bool Serialize(krStreamIO* stream);
  virtual void Link();
  void ReversePoints();

  std::vector<kmPnt3<float>> m_points;
  std::vector<Waypoint> m_waypoints;

 private:
  std::vector<u32> m_savedEntities;
};

class proGeneral {
 public:
  static constexpr u32 kVersion = 4;
  // Group modes and states of a troop group.
  enum GroupMode : u32 { kShareTargets = 0, kAttackAlongRoute = 1, kRazzia = 2, kGoToPoint = 3 };
  enum GroupState : i32 { kIdle = -1, kWon = 2, kAttacking = 3, kLost = 4 };
  static constexpr u32 kResetNeededCount = 100;
  static constexpr f32 kPathSearchLimit = 100.f;
  // The claim a group keeps on each of its targets.
  enum Claim : u8 { kFree = 0, kClaimed = 1, kDestroyed = 2 };
  // The troop task types the orders give.
  enum TaskType : i32 { kTaskNone = -1, kTaskAttack = 8, kTaskGoToPoint = 16, kTaskWait = 20, kTaskGoFar = 25 };
  static constexpr f32 kAliveHitPoints = 0.1f;
  static constexpr f32 kNoRouteCost = 8000000.f;
  static constexpr f32 kRouteRaise = 100.f;
  static constexpr f32 kBorderMargin = 100.f;
  static constexpr f32 kWallDefenceReach = 25000.f;
  static constexpr i32 kFarOrderValue = 10000;

  proGeneral();
  proGeneral(const proGeneral&) = delete;
  proGeneral& operator=(const proGeneral&) = delete;

  // The virtual operations in their order.
  virtual ~proGeneral();
  virtual void Reset();
  virtual void SetName(const char* name);
  virtual u32 GetType() const { return proGENERAL_BASE; }
  virtual bool Serialize(krStreamIO* stream);
  virtual void Link();
  virtual void ForgetEntity(entBase* entity);
  virtual void RemoveTroop(proTaskChief* troop);
  virtual void FindTargets(std::vector<entBase*>& targets) { targets.clear(); }
  virtual void Render() {}
  virtual void DrawDebug();
  // The troop group's frame step: won when no target is left, new targets
  // for the troops that finished, lost when no troop attacks any more.
  virtual void Process();
  // Go-to-point mode: once no troop marches, won when enough soldiers
  // arrived, else lost.
  virtual void CheckTroopsDone();
  virtual void GetCaption(krStringBasic<unsigned short>& out) const { (void)out; }
  virtual i32 GetInfantryCount() const { return 0; }
  virtual i32 GetCavalryCount() const { return 0; }
  virtual void GetArtilleryModels(std::vector<krString>& out) const { (void)out; }
  virtual bool UnnamedQuery0() const { return true; }
  virtual i32 UnnamedQuery1() const { return 0; }
  virtual i32 UnnamedQuery2() const { return 0; }
  virtual void UnnamedNotice0(void*) {}
  virtual void UnnamedNotice1(void*) {}
  virtual void OnEntityNotice(entBase* entity, void* argument) { (void)entity, (void)argument; }
  virtual void OnSimulationNotice(void* first, void* second) { (void)first, (void)second; }
  virtual void OnGroupWon(proGeneral* group) { (void)group; }
  virtual void OnGroupLost(proGeneral* group) { (void)group; }
  virtual bool GetFirstTroopPosition(kmPnt3<float>& out) const;
  virtual void GetPosition(kmPnt3<float>& out) const;
  virtual f32 GetPathSearchLimit() const;
  virtual void GetColour(u8 colour[4]) const;
  virtual void GetDisplayName(krStringBasic<unsigned short>& out) const { (void)out; }
  virtual i64 GetChronoDeadline() const { return 0; }
  virtual bool IsChronoShown() const { return false; }
  virtual bool IsWaiting() const { return false; }
  virtual bool IsAttacking() const { return false; }

  // Orders of a troop group. The entity goes in front of the targets
  // (mode 1); the targets become a copy (mode 0, or 2 for a razzia).
  void AddFirstTarget(entBase* entity);
  void SetTargets(const std::vector<entBase*>& targets);
  void SetRazziaTargets(const std::vector<entBase*>& targets);
  // The troops' orders reset and the targets shared out among them (modes
  // 0, 2, 3) or the first target attacked along the route (mode 1).
  void Start(bool teleport);
  // Mode 3: the troops stopped and ordered to the point (not launched);
  // won when needed soldiers arrive.
  void GoToPoint(const kmPnt3<float>& point, u32 needed, bool far);
  // Every troop's order type -1.
  void ClearTroopOrders();
  // The group's order (null: none); each troop's order receives its target,
  // task type, path, point and duration.
  void SetOrder(std::unique_ptr<proTaskObjective> order);
  const proTaskObjective* GetOrder() const { return m_pOrder.get(); }
  // The path-finding search from a point, the first target or the general.
  void SearchFrom(const kmPnt3<float>& point);
  void SearchFromFirstTarget();
  void SearchFromPosition();
  // The troop's task ended (its chief tells it).
  void OnTroopTaskEnded(proTaskChief* troop);
  // Whether a target is alive and not destroyed.
  bool AnyTargetAlive(const std::vector<entBase*>& targets) const;
  // The claim word of a target (destroyed once it has fallen).
  u8 GetClaim(const entBase* target) const;
  // Every troop set moving (its owner forgets it as a home or area troop);
  // the battle starts; group state 3.
  bool Launch(bool stagger);
  // The troops stop where they are.
  void Halt();
  // Every troop retreats home, unless it already goes there.
  void SendTroopsHome();
  // Every troop attacks the entity, put first among the targets.
  void AttackTarget(entBase* entity);
  void SendTroopsToRallyPoints();
  // Nothing while the group has no troop; else the troop joins the attack.
  void AddReinforcement(proTaskChief* troop, const kmPnt3<float>& rallyPoint);

  // The troop leaves its group first.
  void AddTroop(proTaskChief* troop);
  // Each troop's entity leaves the world; the list is emptied.
  void Disband();
  // The troops forget the group; the list is emptied.
  void Release();
  // 100 - lost x 100 / full strength over all troops; 0 without any.
  f32 GetAlivePercent() const;
  i32 GetGroupState() const { return m_groupState; }
  void SetGroupState(i32 state) { m_groupState = state; }
  bool GetFirstTroopFlag() const;

  const krString& GetName() const { return m_name; }
  proGeneral* GetOwner() const { return m_pOwner; }
  void SetOwner(proGeneral* owner) { m_pOwner = owner; }
  void SetPosition(const kmPnt3<float>& position) { m_position = position; }
  const std::vector<proTaskChief*>& GetTroops() const { return m_troops; }
  u32 GetGroupMode() const { return m_groupMode; }
  void SetGroupMode(u32 mode) { m_groupMode = mode; }
  i32 GetTargetLimit() const { return m_targetLimit; }
  void SetTargetLimit(i32 limit) { m_targetLimit = limit; }
  std::vector<entBase*>& GetTargets() { return m_targets; }
  std::vector<entBase*>& GetChosenTargets() { return m_chosenTargets; }
  std::vector<proRoute>& GetSearchRoutes() { return m_searchRoutes; }
  std::vector<proRoute>& GetTroopRoutes() { return m_troopRoutes; }
  u32 GetNeededCount() const { return m_neededCount; }
  u32 GetArrivedCount() const { return m_arrivedCount; }
  void SetCounts(u32 needed, u32 arrived) { m_neededCount = needed, m_arrivedCount = arrived; }

 protected:
  // Reads or writes a list of entity references as a count and keys.
  static bool SerializeEntities(krStreamIO* stream, std::vector<entBase*>& list, std::vector<u32>& saved);
  static void LinkEntities(std::vector<entBase*>& list, const std::vector<u32>& saved);

 private:
  static bool SerializeRoutes(krStreamIO* stream, std::vector<proRoute>& routes);
  static bool IsAlive(const entBase* target);
  // Cancels, refreshes and launches the troop's order again.
  static void RelaunchTroop(proTaskChief* troop);
  void ShareOutTargets(bool teleport);
  void AttackAlongRoutes(bool teleport);
  void AssignTargetsAlongRoute(const std::vector<proRoute::Waypoint>& waypoints);
  // The route from the general toward the point (traced back, reversed),
  // empty when the search reached no route.
  proRoute RouteTo(const entBase* target) const;
  void OrderAlongRoute(proTaskChief* troop, proRoute& route, bool teleport, size_t fewestPoints);
  void GiveFirstTarget(proTaskChief* troop);
  bool GiveNearestTarget(proTaskChief* troop);
  void WaitBriefly(proTaskChief* troop);
  // The task type of an attack: 8, or the owner's pillage type in a razzia.
  i32 AttackTaskType() const;
  bool OwnerMayEndGroup() const;
  void SetWon();
  void SetLost();

  proGeneral* m_pOwner = nullptr;
  kmPnt3<float> m_position{0.f, 0.f, 0.f};
  u32 m_groupMode = kAttackAlongRoute;
  std::vector<proTaskChief*> m_troops;
  krString m_name;
  std::unique_ptr<proTaskObjective> m_pOrder;
  i32 m_targetLimit = -1;
  u8 m_flag = 0;
  std::vector<entBase*> m_targets;
  std::vector<proRoute> m_searchRoutes;
  std::vector<entBase*> m_chosenTargets;
  std::vector<proRoute> m_troopRoutes;
  u32 m_value = 0;
  u32 m_neededCount = kResetNeededCount;
  u32 m_arrivedCount = 0;
  i32 m_groupState = kIdle;
  std::vector<proTaskChief*> m_finishedTroops;
  std::unordered_map<const entBase*, u8> m_claims;

  u32 m_savedOwner = 0;
  std::vector<u32> m_savedTargets;
  std::vector<u32> m_savedChosen;
};
