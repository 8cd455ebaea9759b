// Base of the localisation tests: a scratch folder and UTF-16 file writes.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "krCore/krConfigTestSupport.h"

class lcTest : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) { return m_dir / name; }
  void Write(const std::string& name, const std::u16string& text, bool bigEndian = false, bool mark = true) {
    krConfigTest::WriteFile(Path(name), krConfigTest::Utf16(text, bigEndian, mark));
  }

  krConfigTest::TempFolder m_dir;
};
