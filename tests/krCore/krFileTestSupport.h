// Helpers of the file, stream and archive tests: a scratch folder, whole-file
// reads and writes, captured log reports, and small archives written by hand.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "TestSupport.h"

namespace krFileTest {

namespace fs = std::filesystem;

using TestSupport::Get32;
using TestSupport::Put16;
using TestSupport::Put32;
using TestSupport::ReadFile;
using TestSupport::Set32;
using TestSupport::TempFolder;
using TestSupport::WriteFile;
using Report = TestSupport::LogReport;

// Runs a shell command; answers its exit status.
inline int RunCommand(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

inline bool HaveTool(const char* name) { return RunCommand(std::string("command -v ") + name) == 0; }

// Captures the file-layer channels (0x80000020, 0x80000024, -1, -3) and the
// default handler while it lives.
class LogCapture : public TestSupport::LogCapture {
 public:
  LogCapture()
      : TestSupport::LogCapture({krLOG_FILE, static_cast<i32>(0x80000024u), krLOG_FAILED, krLOG_WARNING_FILE}) {}
};

}  // namespace krFileTest
