/*
 * Takes a world, its controllers and their modules through ignite, the frame passes, messages and
 * kill, and reads the outcome from the journal, the log and the registration lists. Ignite goes
 * from the outside in: a controller registers with the current world and a module with its
 * controller, so the world has to come first. A kill takes the same path down, from the world to
 * its controllers and on to their modules. The fixture ignites nothing itself, which lets tests
 * look at controllers and modules that have no world or owner.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "FrameworkBase/wdGlobalIni.h"
#include "FrameworkBase/wdLogChannels.h"
#include "FrameworkBase/wdWorldInstanceBase.h"
#include "Graph3D/LowLevel/kgEngineDx.h"
#include "Graph3D/LowLevel/kgTextureCtrl.h"
#include "wdTestSupport.h"
#include "wdTestWorld.h"

using namespace wdTest;

namespace {

// The world is declared last and so destroyed first, while the journal and the log capture it may
// still write to are alive.
class wdWorldTest : public ::testing::Test {
 protected:
  ScratchFolder m_folder;
  LogCapture m_log;
  Journal m_journal;
  TestWorld m_world;
};

TEST_F(wdWorldTest, IgniteRegistersInOrderAndRefusesDoubles) {
  EXPECT_EQ(wdWorldInstanceBase::GetInstance(), nullptr);
  m_world.m_vIgnite();
  EXPECT_EQ(wdWorldInstanceBase::GetInstance(), &m_world);

  TestController a("a", &m_journal), b("b", &m_journal);
  a.m_vIgnite("");
  b.m_vIgnite("");
  EXPECT_TRUE(a.IsRegistered() && a.IsIgnited() && !a.IsKilled());
  ASSERT_EQ(m_world.GetControllers().size(), 2u);
  EXPECT_EQ(m_world.GetControllers().front(), &a);

  // The second registration is refused with a warning, and the list keeps its two entries.
  EXPECT_FALSE(m_world.m_bRegisterController(&a));
  EXPECT_EQ(m_log.On(wdLOG_EDITOR_WARNING),
            std::vector<std::string>{"[wdWorldInstanceBase] controller already registered"});
  EXPECT_EQ(m_world.GetControllers().size(), 2u);

  TestModule* m = a.AddModule("mod");
  EXPECT_TRUE(m->IsRegistered() && m->IsIgnited());
  EXPECT_FALSE(a.m_bRegisterModule(m));
  EXPECT_TRUE(m_log.Has("[wdControllerBase] module already registered"));
  EXPECT_EQ(a.GetModules().size(), 1u);

  // Never ignited, so it is in no list and cannot be taken out of one.
  TestController loose("loose");
  EXPECT_FALSE(m_world.m_bUnregisterController(&loose));
  EXPECT_FALSE(a.m_bUnregisterModule(nullptr));
  // The controllers are locals and go before the fixture's world does, so the world lets go of
  // them here while they still exist.
  m_world.m_vKill();
}

TEST_F(wdWorldTest, FramePassesAndMessagesFollowListOrder) {
  m_world.m_vIgnite();
  TestController a("a", &m_journal), b("b", &m_journal);
  a.m_vIgnite("");
  b.m_vIgnite("");
  m_world.m_vProcess();
  m_world.m_vPrepareRender();
  m_world.m_vRender();
  m_world.m_vReset();
  m_world.m_vSendMessage(0x20001, 7, -1);
  EXPECT_EQ(m_journal, (Journal{"a.process", "b.process", "a.prepare", "b.prepare", "a.render", "b.render", "a.reset",
                                "b.reset", "a.message 131073 7 -1", "b.message 131073 7 -1"}));
  m_world.m_vKill();
}

TEST_F(wdWorldTest, KillTakesEveryControllerInOrderAndSaysHowManyWereLeft) {
  struct Case {
    int controllers;
    const char* message;
  };
  // One case for the plural and one for the singular of the message. Both use the same world, so
  // it must also be able to ignite again after a kill.
  for (const Case& c : {Case{2, "[wdWorldInstanceBase] controller list not empty (2 controllers left)"},
                        Case{1, "[wdWorldInstanceBase] controller list not empty (1 controller left)"}}) {
    m_log.Clear();
    m_journal.clear();
    m_world.m_vIgnite();
    std::vector<std::unique_ptr<TestController>> controllers;
    for (int i = 0; i < c.controllers; ++i) {
      controllers.push_back(std::make_unique<TestController>(std::string(1, char('a' + i)), &m_journal));
      controllers.back()->m_vIgnite("");
      controllers.back()->AddModule("m");
    }
    m_world.m_vKill();
    EXPECT_EQ(wdWorldInstanceBase::GetInstance(), nullptr);
    EXPECT_TRUE(m_world.GetControllers().empty());
    auto warnings = m_log.On(wdLOG_EDITOR_WARNING);
    ASSERT_FALSE(warnings.empty());
    // The world's warning is the first, ahead of those its controllers give about their own
    // modules.
    EXPECT_EQ(warnings.front(), c.message);
    EXPECT_TRUE(m_log.Has("[wdControllerBase] modules list not empty (1 module left)"));
    Journal expected;
    for (int i = 0; i < c.controllers; ++i) {
      std::string n(1, char('a' + i));
      // With two controllers this makes a.kill, m.kill, b.kill, m.kill: each controller is
      // finished, modules included, before the next begins.
      expected.insert(expected.end(), {n + ".kill", "m.kill"});
    }
    EXPECT_EQ(m_journal, expected);
    // The kill frees nothing: the controllers belong to the vector above and the modules to their
    // controllers, so their state can still be checked.
    for (auto& controller : controllers) {
      EXPECT_TRUE(controller->IsKilled() && !controller->IsIgnited() && !controller->IsRegistered());
      EXPECT_TRUE(controller->GetModules().empty());
      EXPECT_TRUE(controller->m_modules[0]->IsKilled() && !controller->m_modules[0]->IsRegistered());
    }
  }
}

TEST_F(wdWorldTest, MissingOwnersAreLoggedAndKillsHappenOnce) {
  // A module without a controller gets a warning and stays unregistered, yet counts as ignited.
  // Its kill is silent, as there is nothing to leave.
  TestModule naked(nullptr, "naked");
  naked.m_vIgnite("");
  EXPECT_EQ(m_log.On(wdLOG_EDITOR_WARNING), std::vector<std::string>{"[wdModuleBase] naked: controller is NULL"});
  EXPECT_FALSE(naked.IsRegistered());
  EXPECT_TRUE(naked.IsIgnited());
  m_log.Clear();
  naked.m_vKill();
  EXPECT_TRUE(m_log.Reports().empty());
  EXPECT_TRUE(naked.IsKilled() && !naked.IsIgnited());

  // No world: the controller stays unregistered, its kill says so only when registered.
  TestController alone("alone");
  alone.m_vIgnite("");
  EXPECT_FALSE(alone.IsRegistered());
  alone.m_vKill();
  EXPECT_TRUE(m_log.Reports().empty());

  m_world.m_vIgnite();
  {
    TestController never("never");  // destroyed without ignite: nothing to unregister
  }
  TestController c("c");
  c.m_vIgnite("");
  TestModule* m = c.AddModule("twice");
  TestModule other(&c, "other");
  other.m_vIgnite("");
  // A module killed by itself leaves its controller's list, and the other one keeps its place.
  m->m_vKill();
  EXPECT_EQ(c.GetModules().size(), 1u);
  EXPECT_EQ(c.GetModules().front(), &other);
  // A second kill finds the module gone and must not take another one out.
  ASSERT_TRUE(c.m_bRegisterModule(m));
  m->m_vKill();
  EXPECT_EQ(c.GetModules().size(), 2u);
  // The second kill did nothing, so the module is still listed and is taken out by hand.
  c.m_bUnregisterModule(m);
  EXPECT_TRUE(m_log.Reports().empty());

  // The world went away under a registered controller.
  m_world.m_vKill();
  TestController orphan("orphan");
  TestWorld other2;
  other2.m_vIgnite();
  orphan.m_vIgnite("");
  // Takes the controller off the world's list behind its back, so the world's kill passes it by.
  // It is then killed with no world to unregister from, and the cleared log holds that warning
  // alone.
  other2.m_bUnregisterController(&orphan);
  other2.m_vKill();
  m_log.Clear();
  orphan.m_vKill();
  EXPECT_EQ(m_log.On(wdLOG_EDITOR_WARNING),
            std::vector<std::string>{"[~wdControllerBase] cannot unregister self: world instance is NULL"});
}

TEST_F(wdWorldTest, PostIgniteListsTheLoadedTextures) {
  kgEngineDx* engine = KR_NEW(krMEMCAT_GRAPH, kgEngineDx);
  engine->Initialize();
  kgTextureCtrl* textures = engine->GetTextureCtrl();
  // The texture is made without an image, which is why the list gives its size as 0x0.
  textures->Set(krString("grass"), kgMakeTexture(KR_NEW(krMEMCAT_GRAPH_IMAGES, kgTextureDx)));
  m_world.m_vIgnite();
  // Writes ListTexture.txt to the current folder, which is the scratch one. The engine has to
  // exist by now, since the textures are read from it.
  m_world.m_vPostIgnite();
  m_world.m_vKill();
  KR_DELETE(engine);
  EXPECT_EQ(ReadFile("ListTexture.txt"), "(0x0)(D3DFMT_A8R8G8B8) <grass> \n");
}

TEST_F(wdWorldTest, IgniteReadsShowLoadingTimeFromTheGlobalIni) {
  // "1" comes first, so the second pass shows that an ignite also turns the switch off again.
  for (const char* value : {"1", "0"}) {
    krINI ini;
    ini.LoadFromText(krString((std::string("[DEBUG_GLOBAL]\nShowLoadingTime = ") + value + "\n").c_str()), false);
    wdGlobalIni = &ini;
    m_world.m_vIgnite();
    EXPECT_EQ(wdWorldInstanceBase::GetShowLoadingTime(), value[0] == '1');
    // The ini is a local of this pass, so the global must let go of it before the pass ends.
    wdGlobalIni = nullptr;
    m_world.m_vKill();
  }
  // With no global ini the switch is off after an ignite.
  m_world.m_vIgnite();
  EXPECT_FALSE(wdWorldInstanceBase::GetShowLoadingTime());
  m_world.m_vKill();
}

TEST_F(wdWorldTest, AControllersStepsLeaveTheWorldWithIt) {
  m_world.m_vIgnite();
  TestController a("a", &m_journal);
  TestController b("b", &m_journal);
  a.m_vIgnite("");
  b.m_vIgnite("");
  // Makes a hook that notes its name and answers true. The name is kept as a pointer, which is
  // fine for the literals passed here.
  auto step = [this](const char* what) {
    return [this, what](const wdHookArgs&) {
      m_journal.push_back(what);
      return true;
    };
  };
  m_world.SetHook(wdWorldHook::RecountCity, &a, step("a.recount"));
  m_world.SetHook(wdWorldHook::ClearSounds, &b, step("b.sounds"));
  wdWorldInstanceBase::RefreshAfterLoad();
  // The sounds are cleared before the controllers reset and the city is recounted after them,
  // although the recount hook was set first.
  EXPECT_EQ(m_journal, (Journal{"b.sounds", "a.reset", "b.reset", "a.recount"}));

  m_journal.clear();
  b.m_vKill();
  // Run answers false for a hook nobody fills. The kill of b took its own hook and left that of a.
  EXPECT_FALSE(m_world.GetHooks().Run(wdWorldHook::ClearSounds));
  EXPECT_TRUE(m_world.GetHooks().Run(wdWorldHook::RecountCity));
  m_world.m_vKill();
  // The world's kill also killed a, and its hook went with it.
  EXPECT_FALSE(m_world.GetHooks().Run(wdWorldHook::RecountCity));
}

}  // namespace
