// A compiler over fresh tables, with sinks that keep every report, and
// script files written into a temporary folder.
#pragma once

#include <string>
#include <vector>

#include "TestSupport.h"
#include "kscScriptTestSupport.h"
#include "script/kscBreakPointsCtrl.h"
#include "script/kscByteCode.h"
#include "script/kscCompilator.h"

namespace ScriptTest {

struct Compiler {
  Compiler() : code(&debugger) {
    compiler.Init(&t.types, &t.globals, &t.functions, &code);
    compiler.m_errorSink = [this](const char*, i32 line, const char* message) {
      reports.push_back({true, line, message});
    };
    compiler.m_messageSink = [this](const char*, i32 line, const char* message) {
      reports.push_back({false, line, message});
    };
  }

  // Writes the text as the file (bytes as given) and compiles it.
  bool Compile(const std::string& text, const std::string& name = "test.scp") {
    const std::string path = folder / name;
    TestSupport::WriteFile(path, text);
    return compiler.CompileFile(path.c_str());
  }
  std::vector<std::string> ErrorTexts() const {
    std::vector<std::string> out;
    for (const Report& r : reports)
      if (r.error) out.push_back(r.message);
    return out;
  }
  // The words of a function's code from its code index to its final return.
  std::vector<i32> Body(const char* name, std::initializer_list<const char*> args) const {
    const i32 f = t.functions.FindFunction(name, Names(args));
    std::vector<i32> out;
    if (f == -1 || !t.functions.IsCompiledScriptFunction(f)) return out;
    for (i32 i = t.functions.GetCodeIndex(f); i < code.Size(); ++i) {
      out.push_back(code.GetWord(i));
      if (i + 1 == code.Size() || code.GetWord(i + 1) == OP_NAME_BEGIN) break;
    }
    return out;
  }
  i32 Index(const char* name, std::initializer_list<const char*> args) const {
    return t.functions.FindFunction(name, Names(args));
  }

  Tables t;
  kscBreakPointsCtrl debugger;
  kscByteCode code;
  kscCompilator compiler;
  std::vector<Report> reports;
  TestSupport::TempFolder folder;
};

}  // namespace ScriptTest
