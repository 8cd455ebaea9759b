// The profiler: named code scopes timed as a tree nested the way they were
// entered, and its report, a text table walked level by level. Scopes are
// bracketed with proBase::Begin (a static text whose address names the
// scope) and proBase::End. UI thread only.
#pragma once

#include <vector>

#include "Core/krStringBasic.h"
#include "Core/krTypes.h"

class proDrawSink;

struct proNode {
  const char* m_pName = nullptr;
  i32 m_calls = 0;
  f32 m_totalMs = 0.f;   // milliseconds, brought up to date from the ticks by each report
  u64 m_totalTicks = 0;  // time-stamp ticks spent inside the scope
  u64 m_startTick = 0;
  i32 m_depth = 0;
  i32 m_primitivesAtEntry = 0;
  i32 m_primitives = 0;  // -1 when the engine's counter went backwards
  proNode* m_pParent = nullptr;
  proNode* m_pFirstChild = nullptr;
  proNode* m_pNextSibling = nullptr;
};

class proIterator {
 public:
  explicit proIterator(proNode* parent) : m_pParent(parent) {}

  void First() { m_pCurrent = m_pParent ? m_pParent->m_pFirstChild : nullptr; }
  void Next() { m_pCurrent = m_pCurrent ? m_pCurrent->m_pNextSibling : nullptr; }
  bool IsDone() const { return m_pCurrent == nullptr; }
  bool HasChildren() const { return m_pCurrent && m_pCurrent->m_pFirstChild; }
  // The i-th child becomes the parent when it has children.
  bool EnterChild(i32 index);
  void EnterParent();

  proNode* GetParent() const { return m_pParent; }
  proNode* GetCurrent() const { return m_pCurrent; }
  f32 GetCurrentPercentOfParent() const;
  f32 GetCurrentPercentAbsolute() const;
  f32 GetCurrentMsPerFrame() const;
  i32 GetCurrentCallsPerFrame() const;
  i32 GetCurrentPrimitivesPerFrame() const;
  f32 GetParentMsPerFrame() const;
  f32 GetParentPercentAbsolute() const;

 private:
  proNode* m_pParent;
  proNode* m_pCurrent = nullptr;
};

class proBase {
 public:
  static void Begin(const char* name);
  // Answers the remaining depth of the current scope.
  static i32 End();
  static proIterator* CreateIterator();
  static void ReleaseIterator(proIterator* iterator);
  static proNode* GetRoot();
  static proNode* GetCurrentNode();
};

// Opens a scope for its own lifetime; the name is a static text.
class proScope {
 public:
  explicit proScope(const char* name) { proBase::Begin(name); }
  ~proScope() { proBase::End(); }
  proScope(const proScope&) = delete;
  proScope& operator=(const proScope&) = delete;
};

// One line of the report: where, in which colour, what.
struct proReportLine {
  f32 m_x = 0.f;
  f32 m_y = 0.f;
  u32 m_argb = 0;
  krString m_text;
};

class proProfiler {
 public:
  static constexpr u32 kWhite = 0xFFFFFFFF;
  static constexpr u32 kYellow = 0xFFFFFF00;
  static constexpr u32 kGreen = 0xFF00FF00;
  static constexpr u32 kBackground = 0xA0404040;

  // Makes the report's iterator. The time-stamp clock is calibrated (which
  // takes a second) by the first report, not at start-up.
  static void Init();
  static void Shutdown();
  // Running; every node's counters and the frame count are zeroed.
  static void Start();
  static void Stop();
  // Counts one frame while running; answers whether it runs.
  static bool Step();

  static void SelectPrevious();
  static void SelectNext();
  static void EnterSelected();
  static void GoUp();
  // Draws the report at (x, y) into the sink given by SetDrawSink (nothing without one).
  static void Draw(f32 x, f32 y, f32 z);
  // The report's background rectangle (when the last report had lines) and
  // its lines; the line count becomes the count for the next report.
  static void BuildReport(f32 x, f32 y, bool& background, std::vector<proReportLine>& lines);
  static void SetDrawSink(proDrawSink* sink);
  // The sink the report draws into; the raster bars draw into it too.
  static proDrawSink* GetDrawSink();

  static bool IsInitialised();
  static bool IsRunning();
  static u32 GetFrameCount();
  static i32 GetSelectedLine();
  static i32 GetLastLineCount();
  static f32 GetMsPerTick();
};
