// A script engine's tables with the built-in types registered, and a
// reporter that keeps what the tables and the compiler report.
#pragma once

#include <string>
#include <vector>

#include "script/kscFunctionCtrl.h"
#include "script/kscGlobalVariableCtrl.h"
#include "script/kscTypeCtrl.h"
#include "script/kscTypeNatives.h"

namespace ScriptTest {

struct Report {
  bool error;
  i32 line;
  std::string message;
};

class RecordingReporter : public kscReporter {
 public:
  void ReportError(const char* message, i32 line) override { m_reports.push_back({true, line, message}); }
  void ReportMessage(const char* message, i32 line) override { m_reports.push_back({false, line, message}); }
  std::vector<Report> m_reports;
};

struct Tables {
  Tables() : globals(&types), functions(&types) {
    kscRegisterBuiltinTypes(types, functions);
    functions.SetReporter(&reporter);
  }
  kscTypeCtrl types;
  kscGlobalVariableCtrl globals;
  kscFunctionCtrl functions;
  RecordingReporter reporter;
};

inline std::vector<krString> Names(std::initializer_list<const char*> names) {
  std::vector<krString> out;
  for (const char* n : names) out.emplace_back(n);
  return out;
}

}  // namespace ScriptTest
