// The script engine's own host, for programs that run scripts without the
// game: it starts and calls script functions by name, runs passes, and
// compiles a list of files again as the game's script module does, keeping
// the values of the s32 and f32 globals across the recompilation.
#pragma once

#include <vector>

#include "Core/krStringBasic.h"

class kscEngine;

class kscHost {
 public:
  explicit kscHost(kscEngine& engine) : m_engine(engine) {}

  // The process id, 0 when the start is refused, -1 when no function of
  // that name takes no argument.
  i32 StartLatentFunction(const char* name);
  // Calls "s32 name()" to its end; false when there is no such function.
  bool CallFunction(const char* name, i32& result);
  void RunPass() const;
  // Stops every process, resets the engine and compiles the files in order;
  // true when every file compiled.
  bool RecompileAll(const std::vector<krString>& files);

 private:
  kscEngine& m_engine;
};
