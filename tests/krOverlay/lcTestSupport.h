// Base of the localisation tests: the process log-channel manager and memory
// manager for the test's duration when none exist yet.
#pragma once

#include <gtest/gtest.h>

#include "Core/krLogChannelManager.h"
#include "Core/krMem.h"
#include "krCore/krConfigTestSupport.h"

class lcTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!krLogChannelManager::Instance()) {
      s_pLog = new krLogChannelManager;
      RegisterStandardLogChannels(s_pLog);
    }
    if (!krMem::Instance()) s_pMem = new krMem;
  }
  static void TearDownTestSuite() {
    delete s_pMem;
    delete s_pLog;
    s_pMem = nullptr;
    s_pLog = nullptr;
  }
  std::string Path(const std::string& name) { return m_dir / name; }
  void Write(const std::string& name, const std::u16string& text, bool bigEndian = false, bool mark = true) {
    krConfigTest::WriteFile(Path(name), krConfigTest::Utf16(text, bigEndian, mark));
  }

  krConfigTest::TempFolder m_dir;

 private:
  static inline krLogChannelManager* s_pLog = nullptr;
  static inline krMem* s_pMem = nullptr;
};
