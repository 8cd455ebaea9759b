// The fixture of the situation tests: a test world with its link table in a
// scratch folder, test controllers added on demand, and archive loading.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Core/krFileZipDir.h"
#include "FrameworkBase/cLinkTable.h"
#include "FrameworkBase/wdSituationVersion.h"
#include "FrameworkBase/wdWorldInstanceBase.h"
#include "wdTestSupport.h"
#include "wdTestWorld.h"

namespace wdTest {

class wdSituationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_pLinkTable = &m_links;
    wdSituationVersion = wdCURRENT_SITUATION_VERSION;
    m_world.m_vIgnite();
  }
  void TearDown() override {
    m_world.m_vKill();
    g_pLinkTable = nullptr;
    wdWorldInstanceBase::SetShowLoadingTime(false);
  }
  TestController* AddController(const std::string& name) {
    m_controllers.push_back(std::make_unique<TestController>(name, &m_journal));
    m_controllers.back()->m_vIgnite("");
    return m_controllers.back().get();
  }
  bool Load(const std::string& path) {
    krFileZipDir archive;
    EXPECT_TRUE(archive.Open(path.c_str(), "rb"));
    return m_world.m_bLoadSituation(&archive);
  }

  ScratchFolder m_folder;
  LogCapture m_log;
  cLinkTable m_links;
  Journal m_journal;
  TestWorld m_world;
  std::vector<std::unique_ptr<TestController>> m_controllers;
};

}  // namespace wdTest
