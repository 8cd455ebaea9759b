// The chain of files that include one another (INI parents, instruction
// files, localisation includes): a file already in the chain or one level
// too deep is refused. An optional budget bounds the files asked for
// (entered or refused) and the lines counted from the moment the chain
// starts until it empties again, so that a fan-out of includes ends instead
// of running for ever. The caller writes its own log line for each refusal.
#pragma once

#include "Core/krStringArray.h"
#include "Core/krStringBasic.h"
#include "Core/krTypes.h"

class krIncludeGuard {
 public:
  enum Result {
    kOk,           // entered: the file is now the innermost of the chain; or the line may run
    kCycle,        // the file is already in the chain
    kTooDeep,      // the chain holds its maximum number of files
    kBudgetSpent,  // the budget ran out just now: the one time to report it
    kStopped,      // the budget ran out earlier: refuse without a report
  };

  // maxFiles and maxLines 0: no budget.
  explicit krIncludeGuard(u32 maxDepth, u32 maxFiles = 0, u32 maxLines = 0);
  krIncludeGuard(const krIncludeGuard&) = delete;
  krIncludeGuard& operator=(const krIncludeGuard&) = delete;

  // Paths are compared normalised and without regard to case. On kOk
  // the caller must call Leave once it is done with the file.
  Result Enter(const krString& path);
  void Leave();
  // One line about to run in the innermost file: kOk while the budget lasts.
  Result CountLine();

  u32 GetDepth() const { return static_cast<u32>(m_chain.size()); }
  u32 GetMaxDepth() const { return m_maxDepth; }
  u32 GetMaxFiles() const { return m_maxFiles; }
  u32 GetMaxLines() const { return m_maxLines; }
  bool IsStopped() const { return m_bStopped; }

  // Leaves the file on destruction when it was entered.
  class Scope {
   public:
    Scope(krIncludeGuard& guard, const krString& path) : m_guard(guard), m_result(guard.Enter(path)) {}
    ~Scope() {
      if (m_result == kOk) m_guard.Leave();
    }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
    Result GetResult() const { return m_result; }

   private:
    krIncludeGuard& m_guard;
    Result m_result;
  };

 private:
  Result Spend();

  krStringArray m_chain;  // outermost first, normalised
  u32 m_maxDepth;
  u32 m_maxFiles;
  u32 m_maxLines;
  u32 m_files = 0;
  u32 m_lines = 0;
  bool m_bStopped = false;
};
