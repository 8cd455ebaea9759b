// The selection window's boxes that change the game: recruiting in a
// training camp and the repair team of a damaged bonus building.
#include <cstdio>

#include "EntityController/TroopsPackage.h"
#include "EntityController/TroopsPackageManager.h"
#include "EntityController/entBuilding.h"
#include "EntityController/entPrototypeData.h"
#include "EntityController/entTrainingCamp.h"
#include "EntityController/entWorkerPool.h"
#include "OverlayWidget/Objects/koWidgetProgressBar.h"
#include "OverlayWidget/koWidget.h"
#include "OverlayWidgetController/ovwLightmessageModule.h"
#include "SimulationController/simCity.h"
#include "UnitController/uniSelectionBoxes.h"
#include "UnitController/uniSelectionModule.h"

namespace {

// The troops the army may hold under the mouse at once.
constexpr u32 kMaxArmyUnits = entTrainingCamp::kMaxPlacedUnits;
// Turns a share into the percentage the bars take: 0.25 becomes 25. Only the repair box needs it;
// the camp's training percentage is handed over as it comes.
constexpr f32 kPercent = 100.f;

// The cast answers null both for a widget missing from the definitions and for one that is not a
// progress bar, so either is skipped.
void SetProgress(koWidget* widget, f32 percent) {
  if (auto* bar = dynamic_cast<koWidgetProgressBar*>(widget)) bar->SetProgress(percent);
}

// Asked anew at each click, so the buttons act on the current selection and keep no pointer of
// their own. Null when nothing is selected or the selection is no training camp; the four rules
// below return at once on null.
entTrainingCamp* SelectedCamp() { return dynamic_cast<entTrainingCamp*>(uniSelectionModule::GetSelectedEntity()); }

bool OnAdd(koWidget*, i32, const koMouseState*) {
  uniBoxTrainingCamp::AddRecruit(SelectedCamp());
  return true;
}
bool OnRemove(koWidget*, i32, const koMouseState*) {
  uniBoxTrainingCamp::RemoveRecruit(SelectedCamp());
  return true;
}
bool OnTake(koWidget*, i32, const koMouseState*) {
  uniBoxTrainingCamp::TakeTroop(SelectedCamp());
  return true;
}
bool OnGiveBack(koWidget*, i32, const koMouseState*) {
  uniBoxTrainingCamp::GiveBackTroop(SelectedCamp());
  return true;
}

// The format must match the flag: three values (text, word, number) when named, two (text, number)
// otherwise, because Sprintf takes its arguments on trust. Both texts stay in locals so that their
// pointers last through the call.
krWString Hint(const char* format, const char* key, i32 soldiers, bool named) {
  const krWString text = uniWindow::Text(key);
  if (!named) return uniWindow::Format(format, text.GetText(), soldiers);
  const krWString word = uniWindow::Text("SOLDIERS");
  return uniWindow::Format(format, text.GetText(), word.GetText(), soldiers);
}

}  // namespace

// ---- training camp ---------------------------------------------------------------------------

void uniBoxTrainingCamp::Init() {
  LookUpBack("BOX_TRAININGCAMP");
  // This widget and the pool one below are looked up without being kept: the call's only effect is
  // the report in the log when the name is missing.
  uniWindow::Find("BOX_TRAININGCAMP_COSTROOPS");
  m_pReady = uniWindow::Find("BOX_TRAININGCAMP_COUNTTROOPS");
  uniWindow::Find("BOX_TRAININGCAMP_POOLTROOPS");
  m_pQueued = uniWindow::Find("BOX_TRAININGCAMP_CURRENTTROOPS_RECRUIT");
  m_pAdd = uniWindow::Find("BOX_TRAININGCAMP_ADDTROOPS_RECRUIT");
  m_pRemove = uniWindow::Find("BOX_TRAININGCAMP_REMOVETROOPS_RECRUIT");
  m_pTake = uniWindow::Find("BOX_TRAININGCAMP_SELECT_TROOPS");
  m_pGiveBack = uniWindow::Find("BOX_TRAININGCAMP_UNSELECT_TROOPS");
  m_pProgress = uniWindow::Find("BOX_TRAININGCAMP_ADDTRROPS_PROGRESSBAR");
  m_pBlock = uniWindow::Find("BOX_TRAININGCAMP_ADDTROOPS_PROGRESS_BACK_BLOCK");
  m_pInfo = uniWindow::Find("BOX_TRAININGCAMP_INFORECRUIT");
  uniWindow::OnMouseDown(m_pTake, &OnTake);
  uniWindow::OnMouseDown(m_pGiveBack, &OnGiveBack);
  uniWindow::OnMouseDown(m_pAdd, &OnAdd);
  uniWindow::OnMouseDown(m_pRemove, &OnRemove);
  // One click on these buttons concerns one troop, so each hint gives a troop's units times the
  // city's factor: with a factor of 10, every unit counts as 10 soldiers.
  const i32 soldiers = uniWindow::Factor() * static_cast<i32>(entTrainingCamp::kUnitsPerTroop);
  uniWindow::SetHint(m_pTake, Hint("%ls (%ls : %d)", "TEXT_HINT_BOX_TRAININGCAMP_SELECT_TROOPS", soldiers, true));
  uniWindow::SetHint(m_pGiveBack, Hint("%ls (%ls : %d)", "TEXT_HINT_BOX_TRAININGCAMP_UNSELECT_TROOPS", soldiers, true));
  uniWindow::SetHint(m_pAdd, Hint("%ls (%d)", "TEXT_HINT_BOX_TRAININGCAMP_ADDTROOPS_RECRUIT", soldiers, false));
  uniWindow::SetHint(m_pRemove, Hint("%ls (%d)", "TEXT_HINT_BOX_TRAININGCAMP_REMOVETROOPS_RECRUIT", soldiers, false));
}

// The first reason that applies wins: a closed camp hides the ratio, and the ratio hides the lack
// of soldiers. Without a troops manager the ratio counts as too high. Waiting matters only while
// troops are ordered. The answers are literals, so the caller may keep the pointer.
const char* uniBoxTrainingCamp::StopReason(const entTrainingCamp& camp) {
  if (!camp.IsOpen()) return "STOP_BUILDING";
  const TroopsPackageManager* troops = TroopsPackageManager::GetInstance();
  if (!troops || !troops->CheckSoldierRatio(nullptr)) return "TEXT_PERCENTTROOPSTOOHIGH";
  if (camp.GetOrderedTroops() > 0 && camp.IsWaiting()) return "TEXT_NOSOLDIERSTORECRUIT";
  return "";
}

void uniBoxTrainingCamp::Fill(entTrainingCamp& camp) {
  uniWindow::SetText(m_pReady, uniWindow::Format("%d", static_cast<i32>(camp.GetParkedTroops().size())));
  uniWindow::SetText(m_pQueued, uniWindow::Format("%d", static_cast<i32>(camp.GetOrderedTroops())));
  SetProgress(m_pProgress, camp.GetTrainingPercent());
  const simCity* city = simCity::GetInstance();
  // Everybody lives in a house at work: nobody is free to recruit.
  const bool nobodyToRecruit = city && city->GetTotalPopulation() == city->CountHousedPopulation();
  // Without a city the block stays hidden, as nothing can be compared.
  uniWindow::Show(m_pBlock, nobodyToRecruit);
  const char* reason = StopReason(camp);
  // An empty key is never looked up; the empty text wipes the reason left by an earlier fill.
  uniWindow::SetText(m_pInfo, reason[0] ? uniWindow::Text(reason) : krWString());
  uniWindow::Show(m_pBack, true);
}

void uniBoxTrainingCamp::AddRecruit(entTrainingCamp* camp) {
  if (!camp) return;
  // The camp is asked before the order is placed. On a refusal the player gets the advisor's
  // message and nothing has changed, so the panel is not refreshed.
  if (!camp->CanRecruit(1)) {
    ShowAdvisorPopupKey("RECRUITMAXREACHED");
    return;
  }
  camp->AddRecruitOrder();
  uniSelectionModule::RefreshSelectionPanel();
}

void uniBoxTrainingCamp::RemoveRecruit(entTrainingCamp* camp) {
  if (!camp) return;
  camp->RemoveRecruitOrder();
  uniSelectionModule::RefreshSelectionPanel();
}

void uniBoxTrainingCamp::TakeTroop(entTrainingCamp* camp) {
  if (!camp) return;
  const TroopsPackageManager* troops = TroopsPackageManager::GetInstance();
  // Without a manager no unit counts as held.
  const u32 held = troops ? static_cast<u32>(troops->CountPlacementUnits()) : 0;
  // A whole troop must still fit, and the limit itself is allowed: with exactly one troop's units
  // left below the maximum the click succeeds, with one unit less it only refreshes the panel.
  if (held + entTrainingCamp::kUnitsPerTroop <= kMaxArmyUnits) camp->TakeParkedTroop();
  uniSelectionModule::RefreshSelectionPanel();
}

void uniBoxTrainingCamp::GiveBackTroop(entTrainingCamp* camp) {
  if (!camp) return;
  // No limit is checked here, unlike when taking a troop, since giving back lowers what the army
  // holds.
  camp->RecallPlacedTroop();
  uniSelectionModule::RequestRefresh();
  uniSelectionModule::RefreshSelectionPanel();
}

// ---- repair team -----------------------------------------------------------------------------

void uniBoxSpecialRepair::Init() {
  LookUpBack("BOX_SPECIAL_REPAIR");
  m_pRecruits = uniWindow::Find("BOX_SPECIAL_REPAIR_TEXT_NB_RECRUIT");
  m_pWorkers = uniWindow::Find("BOX_SPECIAL_REPAIR_TEXT_NB_WORWERS");
  m_pHire = uniWindow::Find("BOX_SPECIAL_REPAIR_ADD_RECRUIT");
  m_pCancel = uniWindow::Find("BOX_SPECIAL_REPAIR_REMOVE_RECRUIT");
  m_pDismiss = uniWindow::Find("BOX_SPECIAL_REPAIR_FIRE_WORWER");
  m_pHiring = uniWindow::Find("BOX_SPECIAL_REPAIR_PROGRESS_RECRUIT");
  m_pRepair = uniWindow::Find("BOX_SPECIAL_REPAIR_PROGRESS_REPAIR");
  m_pNobody = uniWindow::Find("BOX_SPECIAL_REPAIR_NOBODY_TOEMPLOY");
  // These three act when the button is released, while the camp's buttons act when it is pressed.
  uniWindow::OnMouseUp(m_pHire, &OnHire);
  uniWindow::OnMouseUp(m_pCancel, &OnCancel);
  uniWindow::OnMouseUp(m_pDismiss, &OnDismiss);
}

// Empties the figures and both bars so that the next building does not start with old values. The
// target is kept; only Forget clears it.
void uniBoxSpecialRepair::Hide() {
  uniWindow::SetText(m_pRecruits, uniWindow::Blank());
  uniWindow::SetText(m_pWorkers, uniWindow::Blank());
  SetProgress(m_pHiring, 0.f);
  SetProgress(m_pRepair, 0.f);
  uniWindow::Show(m_pBack, false);
}

bool uniBoxSpecialRepair::NobodyToEmploy(const entBuilding& building) {
  const entPrototypeData* data = building.GetPrototypeData();
  // The team counts those still on their way as well as those at work. With 5 wanted, 1 walking
  // and 2 at work it is 3: a pool of 3 members offers no one more and the answer is true, a pool
  // of 4 gives false. No pool offers nobody, and without prototype data 0 are wanted, so the
  // answer is false.
  const i32 team = static_cast<i32>(building.GetRecruitsWalking().size()) + building.GetRecruitsAtWork();
  const entWorkerPool* pool = building.GetWorkerPool();
  const bool poolOffersMore = pool && pool->GetMemberCount() > team;
  return team < (data ? data->bonusWorkers : 0) && building.IsRestorationPaid() && !poolOffersMore &&
         building.GetRestorationProgress() < 1.f;
}

void uniBoxSpecialRepair::Fill(entBuilding& building) {
  // The buttons act on this building until another fill or Forget.
  m_pTarget = &building;
  const i32 factor = uniWindow::Factor();
  const entPrototypeData* data = building.GetPrototypeData();
  const auto& walking = building.GetRecruitsWalking();
  uniWindow::SetText(m_pRecruits, uniWindow::Format("%d", static_cast<i32>(walking.size()) * factor));
  uniWindow::SetText(m_pWorkers, uniWindow::Format("%d/%d", building.GetRecruitsAtWork() * factor,
                                                   (data ? data->bonusWorkers : 0) * factor));
  // Only the first recruit on the way drives the bar: 0.4 shows as 40. The empty test must come
  // first, as front() on an empty list is undefined.
  SetProgress(m_pHiring, walking.empty() ? 0.f : walking.front() * kPercent);
  SetProgress(m_pRepair, building.GetRestorationProgress() * kPercent);
  uniWindow::Show(m_pBack, true);
  const bool nobody = NobodyToEmploy(building);
  uniWindow::Show(m_pNobody, nobody);
  uniWindow::SetHint(m_pHire, uniWindow::Text(nobody ? "BOX_SPECIAL_NOT_ENOUGH" : "BOX_SPECIAL_REPAIR_RECRUIT"));
}

void uniBoxSpecialRepair::Forget(const entBase* entity) {
  // Must run before the building is destroyed, otherwise the next click would follow a dangling
  // pointer.
  if (entity && static_cast<const entBase*>(m_pTarget) == entity) m_pTarget = nullptr;
}

// A static handler has no box of its own, so it goes through the process instance. The target is
// null before the first fill and after Forget; the click then does nothing.
bool uniBoxSpecialRepair::OnHire(koWidget*, i32, const koMouseState*) {
  uniBoxSpecialRepair* box = GetInstance();
  if (box && box->m_pTarget) {
    box->m_pTarget->AddRecruit();
    // Filled again at once, so the new counts and hint do not wait for the window's periodic
    // refresh.
    box->Fill(*box->m_pTarget);
  }
  return true;
}

bool uniBoxSpecialRepair::OnCancel(koWidget*, i32, const koMouseState*) {
  uniBoxSpecialRepair* box = GetInstance();
  if (box && box->m_pTarget) {
    // Same path as hiring: change the building first, then fill the box from its new state.
    box->m_pTarget->RemoveRecruit();
    box->Fill(*box->m_pTarget);
  }
  return true;
}

bool uniBoxSpecialRepair::OnDismiss(koWidget*, i32, const koMouseState*) {
  uniBoxSpecialRepair* box = GetInstance();
  if (box && box->m_pTarget) {
    box->m_pTarget->FireRecruit();
    box->Fill(*box->m_pTarget);
  }
  return true;
}
