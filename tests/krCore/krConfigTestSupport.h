// Helpers of the INI, instruction and text tests: a scratch folder, file
// writes, UTF-16 file images and captured log reports.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>

#include "TestSupport.h"

namespace krConfigTest {

namespace fs = std::filesystem;

using TestSupport::CurrentFolder;
using TestSupport::ReadFile;
using TestSupport::TempFolder;
using TestSupport::U;
using TestSupport::Utf16;
using TestSupport::WriteFile;
using Report = TestSupport::LogReport;

// Captures the channels these classes report on (-2, -1, 0) and the default
// handler while it lives.
class LogCapture : public TestSupport::LogCapture {
 public:
  LogCapture() : TestSupport::LogCapture({krLOG_TRACE, krLOG_FAILED, krLOG_WARNING}) {}
};

}  // namespace krConfigTest
