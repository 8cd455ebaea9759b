/*
 * Keeps one process-wide tree of timed scopes and turns it into a text table. Begin moves the
 * shared current pointer down to a child node, creating it on first use; End adds the elapsed
 * ticks and moves it back up, and both do nothing while the profiler is stopped. BuildReport
 * converts the ticks of the whole tree to milliseconds, then lists one level of it through the
 * iterator that Init made. The selection calls work on that level and rely on the line count the
 * last report left.
 */
#include "Game/Profiler/proProfiler.h"

#include "Core/krClock.h"
#include "Core/krMem.h"
#include "Game/Profiler/proDrawSink.h"
#include "Graph3D/LowLevel/kgEngineDx.h"
#include "Win32/plWin32Kernel.h"

namespace {

struct ProfilerState {
  proNode root;
  proNode* current = &root;
  bool running = false;
  u32 frames = 0;
  u64 rootStart = 0;
  f32 msPerTick = 0.f;
  proIterator* iterator = nullptr;
  bool initialised = false;
  i32 lastLines = 0;
  i32 selected = 0;
  proDrawSink* sink = nullptr;

  ProfilerState() { root.m_pName = "Root"; }
};

// The state is built on the first call, so a scope opened during static initialisation still finds
// a finished root.
ProfilerState& State() {
  static ProfilerState state;
  return state;
}

i32 EnginePrimitives() { return g_pEngine ? g_pEngine->GetPrimitiveCount() : 0; }

// Visits everything below the node but not the node itself, so callers treat the root separately.
// The visitor is passed by value at each level and so cannot gather results in its own members.
template <class Visit>
void ForEachNode(proNode* node, Visit visit) {
  for (proNode* child = node->m_pFirstChild; child; child = child->m_pNextSibling) {
    visit(child);
    ForEachNode(child, visit);
  }
}

void FreeChildren(proNode* node) {
  proNode* child = node->m_pFirstChild;
  while (child) {
    // The sibling link is read before the child is deleted, because it lives inside the child.
    proNode* next = child->m_pNextSibling;
    FreeChildren(child);
    KR_DELETE(child);
    child = next;
  }
  node->m_pFirstChild = nullptr;
}

void ZeroCounters(proNode* node) {
  node->m_calls = 0;
  node->m_totalMs = 0.f;
  node->m_totalTicks = 0;
  node->m_primitives = 0;
}

f32 Percent(f32 part, f32 whole) { return whole != 0.f ? part * 100.f / whole : 0.f; }

f32 PerFrame(f32 value) {
  const u32 frames = State().frames;
  return frames ? value / static_cast<f32>(frames) : 0.f;
}

}  // namespace

// ---- scopes ------------------------------------------------------------------------

void proBase::Begin(const char* name) {
  ProfilerState& s = State();
  if (!s.running) return;
  // Names are compared by address, not by text. A scope that enters itself again directly stays on
  // its node: two nested Begins with one name give m_calls 2, m_depth 2 and one timed interval.
  if (name != s.current->m_pName) {
    proNode* found = s.current->m_pFirstChild;
    while (found && found->m_pName != name) found = found->m_pNextSibling;
    if (!found) {
      found = KR_NEW(krMEMCAT_DEFAULT, proNode);
      if (!found) return;
      found->m_pName = name;
      found->m_pParent = s.current;
      // New nodes go to the front of the list, so the report shows the most recently created child
      // first.
      found->m_pNextSibling = s.current->m_pFirstChild;
      s.current->m_pFirstChild = found;
    }
    s.current = found;
  }
  proNode* node = s.current;
  ++node->m_calls;
  // Only the outermost entry takes the start values; stamping inner entries too would lose the
  // time already spent.
  if (node->m_depth++ == 0) {
    node->m_startTick = plWin32::ReadTimeStampCounter();
    node->m_primitivesAtEntry = EnginePrimitives();
  }
}

i32 proBase::End() {
  ProfilerState& s = State();
  if (!s.running) return 0;
  proNode* node = s.current;
  // An End without its Begin leaves the root alone.
  if (node == &s.root) return 0;
  --node->m_depth;
  // m_calls is zero when Start cleared the counters while this scope was open. Its start tick then
  // predates the measurement, so the interval is not added.
  if (node->m_depth == 0 && node->m_calls) {
    node->m_totalTicks += plWin32::ReadTimeStampCounter() - node->m_startTick;
    const i32 primitives = EnginePrimitives();
    // Once the primitive counter has run backwards the difference means nothing. The -1 then
    // sticks until Start zeroes the counters.
    if (primitives < node->m_primitivesAtEntry) {
      node->m_primitives = -1;
    } else if (node->m_primitives != -1) {
      node->m_primitives += primitives - node->m_primitivesAtEntry;
    }
  }
  // The inner Ends of a recursive scope stay on the node; the one that brings the depth to 0
  // returns to the parent.
  if (node->m_depth == 0) s.current = node->m_pParent;
  return node->m_depth;
}

proIterator* proBase::CreateIterator() { return KR_NEW(krMEMCAT_DEFAULT, proIterator, &State().root); }

void proBase::ReleaseIterator(proIterator* iterator) { KR_DELETE(iterator); }

proNode* proBase::GetRoot() { return &State().root; }

proNode* proBase::GetCurrentNode() { return State().current; }

// ---- the iterator ------------------------------------------------------------------

bool proIterator::EnterChild(i32 index) {
  // Index 2 takes two Next steps from the first child. On an index past the end or a childless
  // node the parent stays as it was, so the report never moves to an empty level.
  First();
  for (i32 i = 0; i < index && !IsDone(); ++i) Next();
  if (IsDone() || !HasChildren()) return false;
  m_pParent = m_pCurrent;
  First();
  return true;
}

void proIterator::EnterParent() {
  // The root has no parent, so climbing stops there.
  if (m_pParent && m_pParent->m_pParent) m_pParent = m_pParent->m_pParent;
  First();
}

f32 proIterator::GetCurrentPercentOfParent() const { return Percent(m_pCurrent->m_totalMs, m_pParent->m_totalMs); }

f32 proIterator::GetCurrentPercentAbsolute() const { return Percent(m_pCurrent->m_totalMs, State().root.m_totalMs); }

f32 proIterator::GetCurrentMsPerFrame() const { return PerFrame(m_pCurrent->m_totalMs); }

i32 proIterator::GetCurrentCallsPerFrame() const {
  const u32 frames = State().frames;
  // Whole-number division: 7 calls in 2 frames show as 3.
  return frames ? static_cast<i32>(m_pCurrent->m_calls / static_cast<i32>(frames)) : 0;
}

i32 proIterator::GetCurrentPrimitivesPerFrame() const {
  // Dividing the -1 mark by the frame count would turn it into 0 and hide it.
  if (m_pCurrent->m_primitives == -1) return -1;
  const u32 frames = State().frames;
  return frames ? m_pCurrent->m_primitives / static_cast<i32>(frames) : 0;
}

f32 proIterator::GetParentMsPerFrame() const { return PerFrame(m_pParent->m_totalMs); }

f32 proIterator::GetParentPercentAbsolute() const { return Percent(m_pParent->m_totalMs, State().root.m_totalMs); }

// ---- control -----------------------------------------------------------------------

void proProfiler::Init() {
  ProfilerState& s = State();
  // A repeated Init keeps the existing iterator, and with it the level being viewed.
  if (!s.iterator) s.iterator = proBase::CreateIterator();
  s.initialised = true;
}

void proProfiler::Shutdown() {
  ProfilerState& s = State();
  // The iterator points into the tree, so it is released before the nodes are freed. The current
  // pointer goes back to the root for the same reason: it may stand on a freed node.
  proBase::ReleaseIterator(s.iterator);
  s.iterator = nullptr;
  s.initialised = false;
  // Nothing times scopes after the platform's shut-down: the tree goes with
  // the report, before the memory manager's final report.
  s.running = false;
  FreeChildren(&s.root);
  s.current = &s.root;
  s.root.m_depth = 0;
  s.lastLines = 0;
  s.selected = 0;
}

void proProfiler::Start() {
  ProfilerState& s = State();
  s.running = true;
  // Depths and start ticks are left alone, so scopes open at this moment still pair with their
  // End.
  ZeroCounters(&s.root);
  ForEachNode(&s.root, ZeroCounters);
  s.frames = 0;
  s.rootStart = plWin32::ReadTimeStampCounter();
}

void proProfiler::Stop() { State().running = false; }

bool proProfiler::Step() {
  ProfilerState& s = State();
  if (s.running) ++s.frames;
  return s.running;
}

void proProfiler::SelectPrevious() {
  ProfilerState& s = State();
  if (s.lastLines <= 0) return;
  s.selected = (s.selected - 1 + s.lastLines) % s.lastLines;
}

void proProfiler::SelectNext() {
  ProfilerState& s = State();
  if (s.lastLines <= 0) return;
  s.selected = (s.selected + 1) % s.lastLines;
}

void proProfiler::EnterSelected() {
  ProfilerState& s = State();
  if (s.iterator && s.iterator->EnterChild(s.selected)) s.selected = 0;
}

void proProfiler::GoUp() {
  ProfilerState& s = State();
  if (s.iterator) s.iterator->EnterParent();
}

void proProfiler::BuildReport(f32 x, f32 y, bool& background, std::vector<proReportLine>& lines) {
  ProfilerState& s = State();
  lines.clear();
  // Taken from the previous report, so the first report has no background.
  background = s.lastLines > 0;
  if (!s.iterator) return;
  // The tick length is stored, so later reports do not repeat the calibration.
  if (s.msPerTick == 0.f) {
    krClock calibrated;
    s.msPerTick = GetTimeStampTickMs();
  }
  // Begin and End never time the root; its total is the time since Start.
  if (s.running) s.root.m_totalTicks = plWin32::ReadTimeStampCounter() - s.rootStart;
  // The product is formed in f64 because large tick counts exceed the 24 bits of precision of an
  // f32.
  const f64 msPerTick = s.msPerTick;
  auto toMs = [msPerTick](proNode* node) {
    node->m_totalMs = static_cast<f32>(static_cast<f64>(node->m_totalTicks) * msPerTick);
  };
  toMs(&s.root);
  ForEachNode(&s.root, toMs);
  auto add = [&lines](f32 lx, f32 ly, u32 argb, const char* format, auto... values) {
    proReportLine line;
    line.m_x = lx;
    line.m_y = ly;
    line.m_argb = argb;
    line.m_text.Sprintf(format, values...);
    lines.push_back(line);
  };
  proIterator& it = *s.iterator;
  add(x, y, kWhite, s.running ? "  RUNNING  Parent: %-20.20s" : "  STOPPED  Parent: %-20.20s",
      it.GetParent()->m_pName ? it.GetParent()->m_pName : "");
  // The heading goes in as an argument, since its own percent signs would be read as conversions
  // in a format string.
  add(x, y + 15.f, kWhite, "%s", "  Name                   %rel par  %absolute    ms/fr    calls/fr  prims/fr");
  f32 sumParent = 0.f, sumAbsolute = 0.f, sumMs = 0.f;
  i32 count = 0;
  f32 lineY = y + 30.f;
  for (it.First(); !it.IsDone(); it.Next(), ++count, lineY += 10.f) {
    const f32 parent = it.GetCurrentPercentOfParent(), absolute = it.GetCurrentPercentAbsolute();
    const f32 ms = it.GetCurrentMsPerFrame();
    sumParent += parent;
    sumAbsolute += absolute;
    sumMs += ms;
    add(x, lineY, count == s.selected ? kYellow : kWhite, "%c %-20.20s  %6.2f %%   %6.2f %%  %6.2f ms  %6d    %6d",
        it.HasChildren() ? '+' : ' ', it.GetCurrent()->m_pName ? it.GetCurrent()->m_pName : "",
        static_cast<f64>(parent), static_cast<f64>(absolute), static_cast<f64>(ms), it.GetCurrentCallsPerFrame(),
        it.GetCurrentPrimitivesPerFrame());
  }
  // "Unknown" is the parent's time that no listed child accounts for: a parent of 10 ms per frame
  // with children of 6 and 3 ms leaves 1 ms and 10 %.
  const f32 levelAbsolute = it.GetParentPercentAbsolute(), levelMs = it.GetParentMsPerFrame();
  add(x, lineY + 5.f, kWhite, "  %-20.20s  %6.2f %%   %6.2f %%  %6.2f ms", "Unknown",
      static_cast<f64>(100.f - sumParent), static_cast<f64>(levelAbsolute - sumAbsolute),
      static_cast<f64>(levelMs - sumMs));
  add(x, lineY + 20.f, kGreen, "  %-20.20s  %6.2f %%   %6.2f %%  %6.2f ms", "Total", 100.0,
      static_cast<f64>(levelAbsolute), static_cast<f64>(levelMs));
  s.lastLines = count;
}

void proProfiler::Draw(f32 x, f32 y, f32 z) {
  (void)z;
  ProfilerState& s = State();
  // Saved first because BuildReport overwrites the count. The rectangle's height thus belongs to
  // the same report as the background flag: 5 lines give 10 * 5 + 70 = 120.
  const i32 linesBefore = s.lastLines;
  bool background = false;
  std::vector<proReportLine> lines;
  BuildReport(x, y, background, lines);
  // The report is built even without a sink, which keeps the line count for the selection up to
  // date.
  if (!s.sink) return;
  if (background)
    s.sink->FillRect(x - 10.f, y - 5.f, 500.f, 10.f * static_cast<f32>(linesBefore) + 70.f, kBackground, 0);
  for (const proReportLine& line : lines) s.sink->DrawText(line.m_x, line.m_y, line.m_argb, line.m_text.GetText());
}

void proProfiler::SetDrawSink(proDrawSink* sink) { State().sink = sink; }

proDrawSink* proProfiler::GetDrawSink() { return State().sink; }

bool proProfiler::IsInitialised() { return State().initialised; }

bool proProfiler::IsRunning() { return State().running; }

u32 proProfiler::GetFrameCount() { return State().frames; }

i32 proProfiler::GetSelectedLine() { return State().selected; }

i32 proProfiler::GetLastLineCount() { return State().lastLines; }

f32 proProfiler::GetMsPerTick() { return State().msPerTick; }
