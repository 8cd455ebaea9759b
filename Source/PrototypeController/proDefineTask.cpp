/*
 * Turns an order for a troop or a townsperson into a task: a list of actions run in the order in
 * which they are appended. The usual chain is a search, a march tied to that search, then what
 * happens on arrival, such as a fight, a pillage, a wait or a placement. Builders for a chief mark
 * the last action so that its end finishes the task, while an errand ends in a callback that
 * reverses the trip and starts it again. An action the factory cannot make is left out and the
 * rest of the chain is still built. Two functions differ: one runs a lone search as a trial and
 * deletes it, the other inserts an action into an existing task.
 */
#include "PrototypeController/proDefineTask.h"

#include <cstdlib>

#include "Core/krLogChannelManager.h"
#include "PrototypeController/proActionDefender.h"
#include "PrototypeController/proActionFactory.h"
#include "PrototypeController/proActionFight.h"
#include "PrototypeController/proActionGoTo.h"
#include "PrototypeController/proActionPillage.h"
#include "PrototypeController/proActionTask.h"
#include "PrototypeController/proActionWait.h"
#include "PrototypeController/proGeneralServices.h"
#include "PrototypeController/proPrototype.h"
#include "PrototypeController/proPrototypeController.h"
#include "PrototypeController/proPuppetChief.h"
#include "PrototypeController/proPuppetIA.h"
#include "PrototypeController/proTaskChief.h"
#include "PrototypeController/simTransmitter.h"

namespace proDefineTask {

namespace {

constexpr i32 kErrandWaitBase = 10;
constexpr i32 kErrandWaitSpread = 30;
constexpr f32 kSecondsPerMs = 0.001f;

// The actions an errand keeps from one trip to the next.
const std::vector<i32> kErrandActions = {proACTION_SEARCH_PATH, proACTION_GOTO, proACTION_WAIT_TIMER};

// An action of class C made for the task and appended to it.
template <class C>
C* Append(proActionTask* task) {
  // Without a factory, or when it makes nothing for the ID, the task stays unchanged and the
  // result is null, so callers test the result before setting parameters.
  const proActionFactory* factory = proActionFactory::GetInstance();
  proActionBase* action = factory ? factory->CreateAction(C::kID, task) : nullptr;
  if (!action) return nullptr;
  task->AddAction(action);
  return proActionCast<C>(action);
}

// A task of the type for the chief, which owns it and moves with it.
proActionTask* NewChiefTask(i32 type, proTaskChief* chief) {
  auto* task = KR_NEW(krMEMCAT_DEFAULT, proActionTask);
  task->SetType(type);
  // Owner and subject are separate links. Here both are the chief; an errand is owned by the chief
  // but moves the puppet, and the trial task of TestPath has a subject and no owner.
  task->SetOwner(chief);
  task->SetSubject(chief, kSubjectChief);
  return task;
}

// An empty path counts as no path, which is what lets GoOrFollow call back() on it without a
// further test.
bool HasPath(const Path* path) { return path && !path->empty(); }

// The parameter is untyped and cast straight back, so pass it an entBase pointer and nothing else.
// A null entity gives (0, 0, 0), a real place on the map, hence callers choose their own fallback
// before calling.
kmPnt3<float> PositionOf(const void* entity) {
  kmPnt3<float> at(0.f, 0.f, 0.f);
  if (entity) proGeneralServices::Get().entityPosition(static_cast<const entBase*>(entity), at);
  return at;
}

// The search: the given path when it holds a point, else a search in the mode.
proActionSearchPath* AppendSearch(proActionTask* task, const kmPnt3<float>& destination, const kmPnt3<float>& origin,
                                  const Path* path, i32 mode) {
  auto* search = Append<proActionSearchPath>(task);
  if (!search) return nullptr;
  search->SetDestination(destination);
  search->SetOrigin(origin);
  // The mode is set only when the search has to find the route itself; with a given path it is
  // ignored.
  if (HasPath(path))
    search->SetPath(*path);
  else
    search->SetSearchMode(mode);
  return search;
}

// The position is where the walker stands when the march begins; the destination is known to the
// search alone. Callers therefore pass the same point here as the origin they gave the search.
proActionGoTo* AppendGoTo(proActionTask* task, proActionSearchPath* search, const kmPnt3<float>& position, f32 speed,
                          i32 mode) {
  auto* march = Append<proActionGoTo>(task);
  if (!march) return nullptr;
  march->SetSearchPath(search);
  march->SetPosition(position);
  march->SetSpeed(speed);
  march->SetMode(mode);
  return march;
}

// The code goes on whatever action is last at this moment, so call it after the final append. If
// the intended last action could not be made, the one before it ends the task instead; an empty
// task is left alone.
void EndTaskWith(proActionTask* task, i32 code) {
  if (!task->GetActions().empty()) task->GetActions().back()->SetEndResult(code);
}

void AppendPlaceAttack(proActionTask* task, entBase* target, f32 speed) {
  if (auto* place = Append<proActionPlaceAttack>(task)) {
    place->SetTarget(target);
    place->SetOtherSide(false);
    place->SetSpeed(speed);
  }
}

// Arrival radii are handed over squared, so a radius must pass through here before
// SetArrivalRadiusSq.
f32 Square(f32 v) { return v * v; }

}  // namespace

proActionTask* Errand(i32 type, proPuppetIA* puppet, const kmPnt3<float>& position, entBase* target, const Path* path) {
  if (type < kErrandFirst || type > kErrandHome || !puppet || !target) return nullptr;
  kmPnt3<float> destination;
  // The road link is asked for before the puppet is shown or a task allocated, so a refusal
  // changes nothing and leaves nothing to free.
  if (!proTaskServices::Get().roadLinkPoint(target, destination)) return nullptr;
  puppet->m_presence = proPuppetIA::kShown;
  auto* task = KR_NEW(krMEMCAT_DEFAULT, proActionTask);
  task->SetType(type);
  task->SetOwner(puppet->GetTaskChief());
  task->SetSubject(puppet, kSubjectPuppet);
  proActionSearchPath* search = AppendSearch(task, destination, position, path, proActionSearchPath::kModeRoadGraph);
  AppendGoTo(task, search, position, kErrandSpeed, proActionGoTo::kModePuppet);
  if (auto* wait = Append<proActionWaitTimer>(task)) {
    wait->SetStartCallback(ErrandHideOwner);
    // The remainder lies between 0 and 29, so a draw of 65 gives 65 % 30 = 5 and a wait of 15
    // seconds. The draw is made once: later trips of the same task keep that duration.
    wait->SetDuration(static_cast<f32>(kErrandWaitBase + std::rand() % kErrandWaitSpread));
    // This end result leads to the completion callback set below instead of detaching the task,
    // which is how the errand repeats.
    wait->SetEndResult(proSTEP_CALLBACK);
  }
  task->SetCompletionCallback(ErrandTurnBack);
  return task;
}

void ErrandHideOwner(proActionWaitTimer* wait) {
  proActionTask* task = wait ? wait->GetTask() : nullptr;
  // The subject is stored untyped, so its kind must be checked before the cast: it could equally
  // be a chief.
  if (task && task->GetSubjectKind() == kSubjectPuppet && task->GetSubject())
    static_cast<proPuppetIA*>(task->GetSubject())->m_presence = proPuppetIA::kHidden;
}

void ErrandTurnBack(proActionTask* task) {
  if (!task) return;
  // Actions of other kinds that were inserted along the way are dropped, so the next trip again
  // consists of search, march and wait.
  task->KeepActionsOfIds(kErrandActions);
  if (task->GetSubjectKind() == kSubjectPuppet && task->GetSubject())
    static_cast<proPuppetIA*>(task->GetSubject())->m_presence = proPuppetIA::kShown;
  for (proActionBase* action : task->GetActions()) {
    if (auto* search =
            action->GetID() == proACTION_SEARCH_PATH ? proActionCast<proActionSearchPath>(action) : nullptr) {
      // The origin is copied first because the next line overwrites it. A trip from (0, 0, 0) to
      // (500, 200, 0) becomes one from (500, 200, 0) to (0, 0, 0), and the following completion
      // swaps them back.
      const kmPnt3<float> origin = search->GetOrigin();
      search->SetOrigin(search->GetDestination());
      search->SetDestination(origin);
    } else if (action->GetID() == proACTION_GOTO) {
      // The march and the wait are reused objects that still carry the state of the finished trip,
      // so both are put back to their unstarted state.
      proActionCast<proActionGoTo>(action)->ResetProgress();
    } else if (action->GetID() == proACTION_WAIT_TIMER) {
      proActionCast<proActionWaitTimer>(action)->SetStarted(false);
    }
  }
  // Back to the first action, the search, which now holds the swapped ends.
  task->SetCurrentIndex(0);
}

proActionTask* Pillage(i32 type, proTaskChief* chief, const void*, const proObjective& objective, entBase* target,
                       const Path* path) {
  if (!chief) return nullptr;
  // Set before the target is tested: the chief takes the objective's escape setting even when no
  // task comes out of the call.
  chief->SetEscape(objective.escape);
  if (!target) return nullptr;
  proActionTask* task = NewChiefTask(type, chief);
  const kmPnt3<float> at = PositionOf(target);
  proActionSearchPath* search =
      AppendSearch(task, at, chief->GetPosition(), path, proActionSearchPath::kModeInvasionGrid);
  // The troop counts as arrived within the target's mean footprint: a building 20 by 10 gives a
  // radius of 15, passed as 225.
  if (proActionGoTo* march = AppendGoTo(task, search, chief->GetPosition(), objective.speed, proActionGoTo::kModeTroop))
    march->SetArrivalRadiusSq(Square(proTaskServices::Get().footprintMean(target)));
  AppendPlaceAttack(task, target, objective.speed);
  if (auto* pillage = Append<proActionPillage>(task)) {
    // The task type doubles as the pillage type, so the kPillage values of TaskType also tell the
    // action what to take.
    pillage->SetPillageType(type);
    pillage->SetTarget(target);
    pillage->SetFoodWanted(objective.value);
  }
  EndTaskWith(task, proSTEP_END_DETACH);
  return task;
}

proActionTask* GoOrFollow(i32 type, proTaskChief* chief, const proObjective& objective, entBase* target,
                          const kmPnt3<float>* point, const Path* path, i32 mode) {
  if (!chief) return nullptr;
  // Starting from the chief's own position means that an order without path, target or point is
  // logged but still yields a valid task, which goes nowhere and ends.
  kmPnt3<float> destination = chief->GetPosition();
  if (HasPath(path))
    destination = path->back();
  else if (target)
    destination = PositionOf(target);
  else if (point)
    destination = *point;
  else
    KR_LOG(krLOG_FAILED, "Demande de __GoOrFollow sans paramètre");
  proActionTask* task = NewChiefTask(type, chief);
  proActionSearchPath* search = AppendSearch(task, destination, chief->GetPosition(), path, mode);
  // The one mode given by the caller drives both the search and the march, so it must suit both.
  AppendGoTo(task, search, chief->GetPosition(), objective.speed, mode);
  EndTaskWith(task, proSTEP_END_DETACH);
  return task;
}

// The timer takes seconds: 5000 milliseconds become 5. The scaling is done in double and narrowed
// to f32 afterwards.
proActionTask* Wait(i32 type, proTaskChief* chief, i64 milliseconds) {
  if (!chief) return nullptr;
  proActionTask* task = NewChiefTask(type, chief);
  if (auto* wait = Append<proActionWaitTimer>(task))
    wait->SetDuration(static_cast<f32>(static_cast<double>(milliseconds) * kSecondsPerMs));
  EndTaskWith(task, proSTEP_END_DETACH);
  return task;
}

proActionTask* Attack(i32 type, proTaskChief* chief, const void* enemy, const proObjective& objective, entBase* target,
                      const Path* path, bool goBack, u32 landingIndex) {
  if (!chief) return nullptr;
  // Artillery is chosen by name. An empty name, or one that finds no prototype, gives the ordinary
  // attack.
  const proPrototype* artillery =
      objective.artilleryPrototype.IsEmpty() ? nullptr : FindPrototype(objective.artilleryPrototype);
  chief->SetEscape(objective.escape);
  if (!target) return nullptr;
  proActionTask* task = NewChiefTask(type, chief);
  const kmPnt3<float> start = chief->GetPosition();
  const kmPnt3<float> at = PositionOf(target);
  proActionSearchPath* search = AppendSearch(task, at, start, path, proActionSearchPath::kModeInvasionGrid);
  if (proActionGoTo* march = AppendGoTo(task, search, start, objective.speed, proActionGoTo::kModeTroop)) {
    march->SetLandingIndex(landingIndex);
    const simTransmitter* fire = artillery ? artillery->m_pTransmitter : nullptr;
    // Artillery stops at a weighted distance, three quarters of the way from its minimum to its
    // maximum fire range: 100 and 300 give (100 + 900) / 4 = 250. Without a transmitter the
    // target's footprint is used, as for a pillage.
    const f32 radius = fire ? (fire->m_defensiveFireMin + 3.f * fire->m_defensiveFireMax) / 4.f
                            : proTaskServices::Get().footprintMean(target);
    march->SetArrivalRadiusSq(Square(radius));
  }
  if (artillery) {
    if (auto* building = Append<proActionBuilding>(task)) building->Set(artillery, start.x, start.y, start.z);
    // The wait of a million seconds is more than eleven days, so in practice the artillery stays
    // until something other than the timer moves it on.
    if (auto* wait = Append<proActionWaitTimer>(task)) wait->SetDuration(kArtilleryWait);
  } else {
    AppendPlaceAttack(task, target, objective.speed);
    if (auto* attack = Append<proActionAttack>(task)) {
      attack->SetTarget(target);
    }
  }
  // Artillery gets the return leg even when goBack is false. The given path is not passed on,
  // since it leads outwards; a new search runs from the target to the start.
  if (goBack || artillery) {
    proActionSearchPath* back = AppendSearch(task, start, at, nullptr, proActionSearchPath::kModeInvasionGrid);
    if (proActionGoTo* march = AppendGoTo(task, back, at, objective.speed, proActionGoTo::kModeTroop))
      march->SetReplan(true);
    if (auto* barrack = Append<proActionBuilding>(task)) {
      barrack->Set(FindPrototype(kBarrackPrototype), start.x, start.y, start.z);
      // Only the presence of an enemy matters here; the pointer is never followed.
      barrack->SetJoinCamp(enemy != nullptr);
    }
  }
  EndTaskWith(task, proSTEP_END_DETACH);
  return task;
}

proActionTask* GoDefend(i32 type, proTaskChief* chief, const DefendOrder& order) {
  if (!chief) return nullptr;
  const kmPnt3<float> destination = order.building ? PositionOf(order.building) : chief->GetPosition();
  const kmPnt3<float> origin = order.start ? PositionOf(order.start) : order.startPoint;
  proActionTask* task = NewChiefTask(type, chief);
  proActionSearchPath* search =
      AppendSearch(task, destination, origin, nullptr, proActionSearchPath::kModeInvasionGrid);
  // Asks for the route at once, the same setting with which TestPath gets its answer from a single
  // Execute.
  if (search) search->SetImmediate(true);
  if (proActionGoTo* march = AppendGoTo(task, search, origin, chief->GetSpeed(), proActionGoTo::kModeTroop)) {
    march->SetFlag(1);
    march->SetStopWhenClear(order.stopWhenClear);
  }
  if (order.enter)
    if (auto* building = Append<proActionBuilding>(task)) {
      // A name that is not given and a name that is unknown both leave a null prototype; only the
      // unknown one is logged, and the action is added in either case.
      const proPrototype* prototype = order.prototype ? FindPrototype(order.prototype) : nullptr;
      if (order.prototype && !prototype)
        KR_LOG(krLOG_FAILED, "proDefineTask: the prototype \"%s\" is unknown", order.prototype);
      building->Set(prototype, destination.x, destination.y, destination.z);
      building->SetPositionGiven(true);
      building->SetOldBuilding(order.oldBuilding);
      building->SetEnterTower(order.enterTower);
    }
  if (auto* place = Append<proActionPlaceDefender>(task)) {
    place->SetBuilding(order.building);
    place->SetAssignPending(true);
    place->SetTroopPackage(order.troopPackage);
  }
  EndTaskWith(task, proSTEP_END_DETACH);
  return task;
}

proActionTask* GoHome(i32 type, proTaskChief* chief) {
  if (!chief) return nullptr;
  proActionTask* task = NewChiefTask(type, chief);
  proActionSearchPath* search = AppendSearch(task, chief->GetHomePosition(), chief->GetPosition(), nullptr,
                                             proActionSearchPath::kModeInvasionGrid);
  AppendGoTo(task, search, chief->GetPosition(), chief->GetSpeed(), proActionGoTo::kModeTroop);
  EndTaskWith(task, proSTEP_END_DETACH);
  return task;
}

bool TestPath(proTaskChief* chief, const kmPnt3<float>& destination, const kmPnt3<float>& origin) {
  // A missing chief also answers true, without any search.
  if (!chief || !chief->IsPlayer()) return true;
  // The trial task names the chief as its subject only: it is never the
  // chief's task, so the running task, its watchers and the troop's state
  // stay as they are.
  auto* task = KR_NEW(krMEMCAT_DEFAULT, proActionTask);
  task->SetSubject(chief, kSubjectChief);
  proActionSearchPath* search =
      AppendSearch(task, destination, origin, nullptr, proActionSearchPath::kModeInvasionGrid);
  bool found = false;
  if (search) {
    search->SetImmediate(true);
    // Being done is not enough, since a search can finish with an empty path. The result is taken
    // before the task is deleted, after which the search must not be used.
    found = search->Execute(0.f) == proSTEP_DONE && !search->GetPath().empty();
  }
  KR_DELETE(task);
  return found;
}

void AddPlaceDefender(proActionTask* task, proTaskChief* chief) {
  const proActionFactory* factory = proActionFactory::GetInstance();
  if (!task || !factory) return;
  // Append would put the action at the end of the list; this one has to come right after the
  // current action, so it is made directly and inserted.
  auto* place = proActionCast<proActionPlaceDefender>(factory->CreateAction(proACTION_PLACE_DEFENDER, task));
  if (!place) return;
  place->SetAssignPending(true);
  const std::vector<proPuppetIA*>* members = chief ? &chief->GetMembers() : nullptr;
  // The first member's troop package stands for the whole troop; with no members the action keeps
  // its default.
  if (members && !members->empty() && members->front()) place->SetTroopPackage(members->front()->m_pTroopPackage);
  task->InsertAfterCurrent(place);
  place->SetEndResult(proSTEP_END_DETACH);
}

}  // namespace proDefineTask
