// The natives with which scripts schedule calls of their own functions by
// name and cancel them. A seconds or frames argument below 1 counts as 1 and
// is written back into the caller's variable, "ExecAtTime" excepted.
#include "GeneralController/genModuleChrono.h"
#include "GeneralController/genModuleScript.h"
#include "script/kscFunctionCtrl.h"

namespace {

// Argument n, counted from 1, sits n words below the top, and its word holds the address of the
// caller's variable, so writing through the reference changes that variable. Nothing checks T: it
// has to agree with the type declared for that argument at registration.
template <class T>
T& TimedCallArg(kscStackWord* top, int n) {
  return *reinterpret_cast<T*>(top[-n]);
}

// Without a clock the time counts as 0, so a due time is then just the delay itself.
i64 TimedCallNow() {
  genModuleChrono* clock = genModuleChrono::GetInstance();
  return clock ? clock->GetGameTime() : 0;
}

// Returns milliseconds, widened before the multiplication: 3000000 seconds give 3000000000, more
// than an i32 holds.
i64 AtLeastOneSecond(i32& seconds) {
  if (seconds < 1) seconds = 1;
  return static_cast<i64>(seconds) * 1000;
}

// The time-based natives pass 0 frames, the frame-based one passes 0 for due time and period. The
// frame count fills both the countdown and its period. Without a script module nothing is
// scheduled, though the callers have already clamped their arguments by then.
void AddTimedCallOf(kscStackWord* top, i64 dueTime, i64 period, i32 frames, u8 runsInBattle) {
  genModuleScript* module = genModuleScript::GetInstance();
  if (!module) return;
  genTimedCall call;
  call.FunctionName = krString(TimedCallArg<krString>(top, 1).GetText());
  call.DueTime = dueTime;
  call.Period = period;
  call.FrameCountdown = frames;
  call.FramePeriod = frames;
  call.RunsInBattle = runsInBattle;
  module->AddTimedCall(call);
}

void ExecInFewSec(kscStackWord* t) {
  AddTimedCallOf(t, TimedCallNow() + AtLeastOneSecond(TimedCallArg<i32>(t, 2)), 0, 0, 1);
}

void ExecInFewSecNoBattle(kscStackWord* t) {
  AddTimedCallOf(t, TimedCallNow() + AtLeastOneSecond(TimedCallArg<i32>(t, 2)), 0, 0, 0);
}

// The argument is an absolute game time in seconds, not a delay: 90 gives a due time of 90000.
// Values below 1 schedule nothing, and the copy leaves the caller's variable as it was.
void ExecAtTime(kscStackWord* t) {
  const i32 time = TimedCallArg<i32>(t, 2);
  if (time >= 1) AddTimedCallOf(t, static_cast<i64>(time) * 1000, 0, 0, 1);
}

// The first call waits one full period: with 5 it is due at now + 5000 and the period is 5000.
void ExecEverySec(kscStackWord* t) {
  const i64 period = AtLeastOneSecond(TimedCallArg<i32>(t, 2));
  AddTimedCallOf(t, TimedCallNow() + period, period, 0, 1);
}

void ExecEverySecNoBattle(kscStackWord* t) {
  const i64 period = AtLeastOneSecond(TimedCallArg<i32>(t, 2));
  AddTimedCallOf(t, TimedCallNow() + period, period, 0, 0);
}

// Argument 2 is the period and argument 3 the first delay: 5 and 10 give a due time of now + 10000
// and a period of 5000.
void ExecEverySecAfterDelay(kscStackWord* t) {
  const i64 period = AtLeastOneSecond(TimedCallArg<i32>(t, 2));
  const i64 delay = AtLeastOneSecond(TimedCallArg<i32>(t, 3));
  AddTimedCallOf(t, TimedCallNow() + delay, period, 0, 1);
}

void ExecEveryFrames(kscStackWord* t) {
  i32& frames = TimedCallArg<i32>(t, 2);
  if (frames < 1) frames = 1;
  AddTimedCallOf(t, 0, 0, frames, 1);
}

void StopFunctionNative(kscStackWord* t) {
  if (genModuleScript* module = genModuleScript::GetInstance()) module->StopFunction(TimedCallArg<krString>(t, 1));
}

void StopAllFunctionsNative(kscStackWord*) {
  if (genModuleScript* module = genModuleScript::GetInstance()) module->StopAllTimedCalls();
}

// An index of -1 means the declaration failed, and the adapter is then not bound.
void BindTimedCallNative(kscFunctionCtrl& f, const char* name, std::vector<krString> args, kscNativeAdapter adapter) {
  const i32 index = f.DeclareFunction(name, "void", args, false);
  if (index != -1) f.BindNative(index, adapter);
}

}  // namespace

// Each type list has to keep the order and types that its native reads through TimedCallArg.
void genRegisterTimedCallNatives(kscFunctionCtrl& f) {
  BindTimedCallNative(f, "ExecInFewSec", {"krString", "s32"}, ExecInFewSec);
  BindTimedCallNative(f, "ExecInFewSecNoBattle", {"krString", "s32"}, ExecInFewSecNoBattle);
  BindTimedCallNative(f, "ExecAtTime", {"krString", "s32"}, ExecAtTime);
  BindTimedCallNative(f, "ExecEverySec", {"krString", "s32"}, ExecEverySec);
  BindTimedCallNative(f, "ExecEverySecNoBattle", {"krString", "s32"}, ExecEverySecNoBattle);
  BindTimedCallNative(f, "ExecEverySecAfterDelay", {"krString", "s32", "s32"}, ExecEverySecAfterDelay);
  BindTimedCallNative(f, "ExecEveryFrames", {"krString", "s32"}, ExecEveryFrames);
  BindTimedCallNative(f, "StopFunction", {"krString"}, StopFunctionNative);
  BindTimedCallNative(f, "StopAllFunctions", {}, StopAllFunctionsNative);
}
