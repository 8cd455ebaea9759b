// The debugger driven as the interpreter drives it, through a fake break
// hook that records each stop and answers with the next command.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "script/kscBreakPointsCtrl.h"

namespace {

struct Stop {
  std::string file;
  u16 line;
  bool operator==(const Stop&) const = default;
};

// One step of a run: a word of a function at a line-map index, or the
// return from a function to its caller.
struct Step {
  i32 function;
  u32 location;
  i32 returnTo = -1;  // >= 0: this step is the return of `function` to it
};

class Debugger : public ::testing::Test {
 protected:
  // Lines of "a.scp" for function 1 (lines 10-12, two words each) and
  // function 2 (lines 20-21, two words each).
  void SetUp() override {
    debugger.AppendLocationWithoutSource();  // a header word
    for (u16 line : {10, 10, 11, 11, 12, 12, 20, 20, 21, 21}) debugger.AppendLocation(line, "Dir/A.SCP");
  }
  void InstallHook(std::vector<std::function<void(kscBreakPointsCtrl&)>> commands, bool go = true) {
    m_commands = std::move(commands);
    debugger.m_breakHook = [this, go](const char* file, u16 line) {
      stops.push_back({file, line});
      if (!m_commands.empty()) {
        m_commands.front()(debugger);
        m_commands.erase(m_commands.begin());
      }
      return go;
    };
  }
  // Runs the steps; false when the debugger abandoned the run.
  bool RunSteps(const std::vector<Step>& steps) {
    for (const Step& s : steps) {
      if (s.returnTo >= 0) {
        debugger.OnFrameReturn(s.function, s.returnTo);
        continue;
      }
      debugger.SetCurrentFrame(s.function);
      if (!debugger.CheckLocation(debugger.GetLocation(s.location))) return false;
    }
    return true;
  }
  // Index of the first word of a line (each line has two words).
  static u32 At(u16 line, u32 word = 0) {
    const u32 base = line >= 20 ? 7 + (line - 20) * 2 : 1 + (line - 10) * 2;
    return base + word;
  }
  // Function 1 runs lines 10 (calling function 2 between its two words), 11, 12.
  static std::vector<Step> CallingRun() {
    return {{1, At(10)},    {2, At(20)}, {2, At(20, 1)}, {2, At(21)}, {2, At(21, 1)}, {2, 0, 1},
            {1, At(10, 1)}, {1, At(11)}, {1, At(11, 1)}, {1, At(12)}, {1, At(12, 1)}};
  }

  kscBreakPointsCtrl debugger;
  std::vector<Stop> stops;
  std::vector<std::function<void(kscBreakPointsCtrl&)>> m_commands;
};

}  // namespace

TEST_F(Debugger, NothingStopsWithoutAHookOrOnWordsWithoutLine) {
  debugger.AddBreakPoint("dir/a.scp", 11);
  EXPECT_TRUE(RunSteps(CallingRun()));
  debugger.StepInto();
  EXPECT_EQ(debugger.GetMode(), kscDEBUG_RUN);
  InstallHook({});
  EXPECT_TRUE(RunSteps({{1, 0}}));
  EXPECT_TRUE(stops.empty());
}

TEST_F(Debugger, ABreakpointStopsOnceAtTheFirstWordOfItsLine) {
  InstallHook({});
  debugger.AddBreakPoint("dir/a.scp", 11);
  EXPECT_TRUE(debugger.GetLocation(At(11, 1)).m_break);
  EXPECT_TRUE(RunSteps(CallingRun()));
  EXPECT_EQ(stops, (std::vector<Stop>{{"dir\\a.scp", 11}}));
  // A loop coming back to the very word of the last stop stops again.
  EXPECT_TRUE(RunSteps({{1, At(11)}, {1, At(11, 1)}, {1, At(11)}}));
  EXPECT_EQ(stops.size(), 3u);
  EXPECT_FALSE(debugger.IsStopped());
}

TEST_F(Debugger, StepOverRunsThroughACallAndIgnoresItsBreakpoints) {
  debugger.AddBreakPoint("DIR\\A.scp", 10);
  debugger.AddBreakPoint("dir/a.scp", 21);
  InstallHook({[](kscBreakPointsCtrl& d) { d.StepOver(); }, [](kscBreakPointsCtrl& d) { d.Run(); }});
  EXPECT_TRUE(RunSteps(CallingRun()));
  EXPECT_EQ(stops, (std::vector<Stop>{{"dir\\a.scp", 10}, {"dir\\a.scp", 11}}));
}

TEST_F(Debugger, StepOverTheLastLineContinuesInTheCaller) {
  debugger.AddBreakPoint("dir/a.scp", 21);
  InstallHook({[](kscBreakPointsCtrl& d) { d.StepOver(); }, [](kscBreakPointsCtrl& d) { d.Run(); }});
  EXPECT_TRUE(RunSteps(CallingRun()));
  // After the return the stop function is the caller; line 10's second word
  // differs from the stepped line 21.
  EXPECT_EQ(stops, (std::vector<Stop>{{"dir\\a.scp", 21}, {"dir\\a.scp", 10}}));
}

TEST_F(Debugger, StepIntoStopsAtEveryNewLine) {
  debugger.AddBreakPoint("dir/a.scp", 10);
  auto into = [](kscBreakPointsCtrl& d) { d.StepInto(); };
  InstallHook({into, into, into, into, into, into});
  EXPECT_TRUE(RunSteps(CallingRun()));
  std::vector<u16> lines;
  for (const Stop& s : stops) lines.push_back(s.line);
  EXPECT_EQ(lines, (std::vector<u16>{10, 20, 21, 10, 11, 12}));
}

TEST_F(Debugger, AHookWithoutCommandGoesBackToRunAndAFalseAnswerAbandons) {
  debugger.AddBreakPoint("dir/a.scp", 20);
  InstallHook({});
  EXPECT_TRUE(RunSteps(CallingRun()));
  EXPECT_EQ(debugger.GetMode(), kscDEBUG_RUN);
  EXPECT_FALSE(debugger.IsStopped());
  InstallHook({}, false);
  EXPECT_FALSE(RunSteps(CallingRun()));
  EXPECT_TRUE(debugger.IsStopped());
}

TEST_F(Debugger, BreakpointsByNormalisedNameAndFlags) {
  debugger.AddBreakPoint("Scripts/A.TXT", 12);
  EXPECT_TRUE(debugger.IsBreakPoint("scripts\\a.txt", 12));
  EXPECT_FALSE(debugger.IsBreakPoint("scripts\\a.txt", 13));
  // Removing a line without breakpoint still clears its flags.
  debugger.AddBreakPoint("dir/a.scp", 12);
  debugger.RemoveBreakPoint("dir/a.scp", 12);
  debugger.AddBreakPoint("dir/a.scp", 12);
  debugger.ClearBreakPoints();
  EXPECT_FALSE(debugger.GetLocation(At(12)).m_break);
  debugger.AddBreakPoint("dir/a.scp", 11);
  debugger.RemoveBreakPoint("dir/a.scp", 11);
  EXPECT_FALSE(debugger.IsBreakPoint("dir/a.scp", 11));
  EXPECT_FALSE(debugger.GetLocation(At(11)).m_break);
  // Kept breakpoints reach code appended later through a refresh.
  debugger.AddBreakPoint("dir/a.scp", 30);
  debugger.AppendLocation(30, "dir\\a.scp");
  EXPECT_FALSE(debugger.GetLocation(debugger.GetLocationCount() - 1).m_break);
  debugger.RefreshBreakPoints();
  EXPECT_TRUE(debugger.GetLocation(debugger.GetLocationCount() - 1).m_break);
  ASSERT_NE(debugger.GetSourceFiles(), nullptr);
  EXPECT_EQ(debugger.GetSourceFiles()->size(), 1u);
  debugger.Reset();
  EXPECT_EQ(debugger.GetLocationCount(), 0u);
  EXPECT_EQ(debugger.GetSourceFiles(), nullptr);
  EXPECT_FALSE(debugger.IsBreakPoint("dir/a.scp", 30));
}

TEST_F(Debugger, FilesNotToRun) {
  debugger.SetFunctionSource(4, "c:\\game\\a.scp", 9);
  debugger.SetFunctionSource(5, "", 3);
  EXPECT_FALSE(debugger.IsFunctionNotToRun(4));
  EXPECT_TRUE(debugger.IsFunctionNotToRun(5)) << "no file name";
  EXPECT_TRUE(debugger.IsFunctionNotToRun(6)) << "never compiled";
  debugger.AddFileNotToRun("C:\\Game\\A.scp");
  debugger.AddFileNotToRun("c:\\game\\a.SCP");
  debugger.AddFileNotToRun("");
  EXPECT_EQ(debugger.GetFilesNotToRun().size(), 1u);
  EXPECT_TRUE(debugger.IsFunctionNotToRun(4));
  debugger.RemoveFileNotToRun("c:\\GAME\\a.scp");
  EXPECT_FALSE(debugger.IsFunctionNotToRun(4));
  krString file("unchanged");
  i32 line = -1;
  debugger.GetFunctionSource(5, file, line);
  EXPECT_STREQ(file.GetText(), "unchanged");
  EXPECT_EQ(line, 3);
  debugger.GetFunctionSource(6, file, line);
  EXPECT_STREQ(file.GetText(), "");
  EXPECT_EQ(line, 0);
}

TEST_F(Debugger, LocalVariablesAreListedOnce) {
  kscLocalVariableInfo info{3, 1, 2, "Count"};
  debugger.AddLocalVariable(3, info);
  info.m_name = "COUNT";
  debugger.AddLocalVariable(3, info);
  info.m_slot = 5;
  debugger.AddLocalVariable(3, info);
  ASSERT_NE(debugger.FindLocalVariables(3), nullptr);
  EXPECT_EQ(debugger.FindLocalVariables(3)->size(), 2u);
  debugger.ClearLocalVariables(3);
  EXPECT_TRUE(debugger.FindLocalVariables(3)->empty());
  EXPECT_EQ(debugger.FindLocalVariables(4), nullptr);
}

TEST(kscBreakPointsCtrlPaths, MakeFullPath) {
  struct Case {
    const char* path;
    const char* expected;
  } cases[] = {{"../Data/Script/a.txt", "c:\\game\\data\\script\\a.txt"},
               {"Data/a.txt", "c:\\game\\bin\\data\\a.txt"},
               {"./a.txt", "c:\\game\\a.txt"},
               {"D:/x/A.txt", "D:/x/A.txt"},
               {"..\\..\\b.scp", "c:\\b.scp"}};
  for (const Case& c : cases) {
    krString out;
    kscBreakPointsCtrl::MakeFullPath(c.path, "C:\\Game\\Bin", out);
    EXPECT_STREQ(out.GetText(), c.expected) << c.path;
  }
  krString out;
  kscBreakPointsCtrl::MakeFullPath("x.scp", out);
  EXPECT_EQ(out[0], '\\') << "the current folder on this system starts at its root";
  EXPECT_STREQ(out.GetText() + out.GetLength() - 6, "\\x.scp");
}
