// What the prototype tests share: a scratch tree with the program's folder
// "bin" current and its data folder beside it, and the entity class hook
// answered from the class table, as the entity layer answers it.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "Core/krINI.h"
#include "PrototypeController/proEntityClass.h"
#include "TestSupport.h"

class proScratchTest : public ::testing::Test {
 protected:
  proScratchTest() : m_bin(MakeBin(m_root)), m_current(m_bin) {
    proGetEntityHooks() = proEntityHooks();
    proGetEntityHooks().m_pFindIDByName = proEntityClassIdOfTable;
  }
  ~proScratchTest() override { proGetEntityHooks() = proEntityHooks(); }

  // A file of the data folder ("../Data/<rel>" seen from the program).
  void WriteData(const std::string& rel, const std::string& text) {
    TestSupport::WriteFile(m_root / ("Data/" + rel), text);
  }
  std::string DataPath(const std::string& rel) const { return "../Data/" + rel; }

  // An INI object read from a text.
  static void Parse(krINI& ini, const std::string& text) { ini.LoadFromText(krString(text.c_str()), false); }

  TestSupport::TempFolder m_root;

 private:
  static std::string MakeBin(const TestSupport::TempFolder& root) {
    std::filesystem::create_directories(root / "bin");
    return root / "bin";
  }
  std::string m_bin;
  TestSupport::CurrentFolder m_current;
};
