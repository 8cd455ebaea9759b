/*
 * Checks how the graphic option file turns into quality levels and how these steer the texture
 * manager, the shadow map size and the scene passes. Most tests write an ini file into a temporary
 * "bin" folder, ignite an option module wired to its own texture manager, and then read the
 * factors back; the file must be there before the ignite. Quality letters become levels, and a
 * level picks one entry from a row of four numbers. The later tests work on the stack of texture
 * settings, the numbering of screen shots, and the frames on which a whole controller selects
 * detail and culls.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Core/krINI.h"
#include "FrameworkBase/wdLogChannels.h"
#include "GeneralController/genCameraModule.h"
#include "GeneralController/genCameraNode.h"
#include "GeneralController/genGeneralController.h"
#include "GeneralController/genModuleOptionGraph.h"
#include "GeneralController/genQualitySettings.h"
#include "Graph3D/LowLevel/kgTextureCtrl.h"
#include "TestSupport.h"

namespace fs = std::filesystem;
using TestSupport::CurrentFolder;
using TestSupport::LogCapture;
using TestSupport::TempFolder;
using TestSupport::WriteFile;

namespace {

// The value is searched for h, m, l and d in that order, giving 0 to 3, and 4 when none occurs.
// "medium" holds both m and d but gives 1, and "default" gives 2 because its l is looked for
// before its d.
TEST(QualitySettingsTest, LettersAreFoundAnywhereInTheirOrder) {
  struct Case {
    const char* value;
    i32 level;
  };
  const Case cases[] = {{"h", 0},       {"high", 0}, {"medium", 1}, {"m", 1}, {"low", 2},
                        {"default", 2}, {"d", 3},    {"x", 4},      {"c", 4}, {"", 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    krINI ini;
    ini.LoadFromText(krString((std::string("[SETTINGS]\nLOD=") + c.value + "\n").c_str()), false);
    EXPECT_EQ(genQualitySettings::ReadQualityLetter(ini, "SETTINGS", "LOD"), c.level);
  }
  krINI empty;
  // A missing key counts as level 3, unlike an unknown letter, which gives 4.
  EXPECT_EQ(genQualitySettings::ReadQualityLetter(empty, "SETTINGS", "LOD"), 3);

  krINI ini;
  ini.LoadFromText(krString("[SETTINGS]\nGeometry=m\nTreeTexture=l\nShadow=h\n[GFX]\nGFXQUALITY=c\n"), false);
  genQualitySettings settings;
  // Set to a value the read must overwrite: Reserved comes back as 0.
  settings.Reserved = 9;
  settings.SF_GenQualityReadIni(ini);
  EXPECT_EQ(settings.Geometry, 1);
  // LOD is not in the text, so it takes the level of a missing key.
  EXPECT_EQ(settings.LOD, 3);
  EXPECT_EQ(settings.TreeTexture, 2);
  EXPECT_EQ(settings.Reserved, 0);
  EXPECT_EQ(settings.Shadow, 0);
  EXPECT_EQ(settings.GFXQUALITY, 4);
}

// An option module on its own, without a controller, joined to a texture manager whose settings
// the tests inspect.
class OptionGraphTest : public ::testing::Test {
 protected:
  // m_root must be declared before m_bin, which is built from it. The current folder can only
  // change once "bin" exists, hence the pointer filled in here. The screen shot counters are
  // static and would carry over from an earlier test.
  OptionGraphTest() : m_bin(m_root / "bin"), m_options(nullptr) {
    fs::create_directories(m_bin);
    m_cwd = std::make_unique<CurrentFolder>(m_bin);
    m_options.SetTextureCtrl(&m_textures);
    genModuleOptionGraph::ResetScreenShots();
  }
  // The cache folder of the settings now in force, that is, the top of the manager's stack.
  std::string Folder() { return m_textures.GetSettings().m_cacheFolder.GetText(); }

  TempFolder m_root;
  fs::path m_bin;
  std::unique_ptr<CurrentFolder> m_cwd;
  kgTextureCtrl m_textures;
  genModuleOptionGraph m_options;
  LogCapture m_log{krLOG_ASSERT, wdLOG_EDITOR_WARNING};
};

// Only the ".sav" backup exists, so the ignite has to create the ".ini" before reading it. Each
// level indexes its row: Texture=m is level 1 and takes 0.5, LOD=low is level 2 and takes 2.
TEST_F(OptionGraphTest, OptionFileRestoredFromItsBackupAndRead) {
  WriteFile(m_bin / "Data/Config/GraphicOption.sav",
            "[SETTINGS]\nTexture=m\nLOD=low\nShadow=x\nWater=h\n[VALUES]\nTextureCoeff=1 0.5 0.25 0.125\n"
            "LODCoeff=4 3 2 1\nShadowMapSize=2048 1024 512 256\n");
  m_options.m_vIgnite("");
  EXPECT_TRUE(fs::exists(m_bin / "Data/Config/GraphicOption.ini"));
  EXPECT_EQ(m_options.QualitySettings.Texture, 1);
  EXPECT_FLOAT_EQ(m_options.GetTextureCoeff(), 0.5f);
  EXPECT_FLOAT_EQ(m_options.GetLODCoeff(), 2.f);
  // A letter the groups have no entry for uses the entry of level 3.
  EXPECT_EQ(m_options.QualitySettings.Shadow, 4);
  // Level 4 is past the end of the four sizes, so the last one, 256, is used.
  EXPECT_FLOAT_EQ(m_options.GetShadowMapSize(), 256.f);
  EXPECT_EQ(m_options.GetWaterQuality(), 0);
  // The texture manager: the medium cache, the size factor of level 1.
  EXPECT_FLOAT_EQ(m_textures.GetSettings().m_sizeScale, 0.5f);
  EXPECT_EQ(m_textures.GetSettings().m_minSize, 32);
  EXPECT_EQ(m_textures.GetSettings().m_formatMode, 2);
  EXPECT_EQ(Folder(), "TextureCacheMedium/");
  EXPECT_EQ(m_options.GetTextureQuality(), 1);
  // All three folders are made, whichever quality was chosen.
  for (const char* folder : {"TextureCacheHigh", "TextureCacheMedium", "TextureCacheLow"})
    EXPECT_TRUE(fs::is_directory(m_bin / folder)) << folder;
}

// A row with too few numbers, a nan or a negative number is dropped whole and leaves the factor at
// 1. TreeLODCoeff shows this: level 3 would pick the valid 4, but the -1 in front spoils the row.
TEST_F(OptionGraphTest, CachingOffAndHostileValuesKeepTheNeutralFactors) {
  WriteFile(m_bin / "Data/Config/GraphicOption.ini",
            "[SETTINGS]\nTexture=h\nTextureCaching=0\n[VALUES]\nTextureCoeff=0.5 0.25\nLODCoeff=nan 1 1 1\n"
            "TreeLODCoeff=-1 2 3 4\nTreeGeometryNearCoeff=5 6 7 8 9\n");
  m_options.m_vIgnite("");
  EXPECT_FLOAT_EQ(m_options.GetTextureCoeff(), 1.f);
  EXPECT_FLOAT_EQ(m_options.GetLODCoeff(), 1.f);
  EXPECT_FLOAT_EQ(m_options.GetTreeLODCoeff(), 1.f);
  // A surplus number does no harm: of "5 6 7 8 9" the first four are kept, and level 3 gives 8.
  EXPECT_FLOAT_EQ(m_options.GetTreeGeometryNearCoeff(), 8.f);  // level 3 of four numbers taken
  EXPECT_TRUE(m_log.HasPart(wdLOG_EDITOR_WARNING, "TextureCoeff"));
  EXPECT_TRUE(m_log.HasPart(wdLOG_EDITOR_WARNING, "LODCoeff"));
  EXPECT_TRUE(m_log.HasPart(wdLOG_EDITOR_WARNING, "TreeLODCoeff"));
  // TextureCaching=0 turns off reading and writing together.
  EXPECT_FALSE(m_textures.GetSettings().m_bCacheRead);
  EXPECT_FALSE(m_textures.GetSettings().m_bCacheWrite);
  // No quality set at start: the folder stays the manager's own.
  EXPECT_EQ(m_options.GetTextureQuality(), 0);
  EXPECT_EQ(Folder(), "Data/TextureCache/");
  EXPECT_TRUE(fs::is_directory(m_bin / "TextureCacheLow"));
}

// Zero is a valid size and counts for its own level only: with "0 1024 512 256", h gives 0 but m
// gives 1024. A negative number or nan drops the whole row, and the size falls back to 1024.
TEST_F(OptionGraphTest, ShadowMapSizeZeroSwitchesShadowsOffForItsLevel) {
  struct Case {
    const char* shadow;
    const char* sizes;
    f32 expected;
  };
  const Case cases[] = {{"h", "0 1024 512 256", 0.f},
                        {"m", "0 1024 512 256", 1024.f},
                        {"d", "2048 0 0 0", 0.f},
                        {"d", "2048 1024 512 -1", 1024.f},
                        {"h", "nan 1024 512 0", 1024.f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.shadow) + " / " + c.sizes);
    // A fresh module for each row, so no value read from the previous file can remain.
    genModuleOptionGraph options(nullptr);
    options.SetTextureCtrl(&m_textures);
    WriteFile(m_bin / "Data/Config/GraphicOption.ini",
              std::string("[SETTINGS]\nShadow=") + c.shadow + "\n[VALUES]\nShadowMapSize=" + c.sizes + "\n");
    options.m_vIgnite("");
    EXPECT_FLOAT_EQ(options.GetShadowMapSize(), c.expected);
  }
}

// SetTextureQuality returns the quality it replaces and changes the current settings in place; a
// push adds a copy on top, and a pop uncovers the settings below.
TEST_F(OptionGraphTest, TextureQualityStack) {
  EXPECT_EQ(m_options.SetTextureQuality(0), 0);
  // A scale unlike any the qualities set, so its return after the last pop proves the lowest entry
  // was kept.
  m_textures.SetSizeScale(0.75f);
  EXPECT_EQ(Folder(), "TextureCacheHigh/");
  EXPECT_EQ(m_options.SetTextureQuality(3), 0);
  EXPECT_EQ(Folder(), "");
  // The return value 3 is the quality set just before; the folder stays empty as that call left
  // it.
  EXPECT_EQ(m_options.SetTextureQuality(7), 3);  // refused folder, quality kept as given
  EXPECT_TRUE(m_log.Has(krLOG_ASSERT, "invalide texture quality settings"));
  EXPECT_EQ(Folder(), "");
  m_options.SetTextureQuality(0);

  m_options.PushTextureQuality(2);
  EXPECT_EQ(Folder(), "TextureCacheLow/");
  EXPECT_FLOAT_EQ(m_textures.GetSettings().m_sizeScale, 0.25f);
  EXPECT_TRUE(fs::is_directory(m_bin / "TextureCacheLow"));
  // Quality 3 has no folder and no scale of its own, so 0.25 is carried over from the entry of
  // quality 2 beneath.
  m_options.PushTextureQuality(3);
  EXPECT_TRUE(m_log.Has(krLOG_ASSERT, "invalide texture settings"));
  EXPECT_EQ(Folder(), "");
  EXPECT_FLOAT_EQ(m_textures.GetSettings().m_sizeScale, 0.25f);  // the copied scale
  m_options.PopTextureQuality();
  EXPECT_EQ(m_options.GetTextureQuality(), 2);
  EXPECT_EQ(Folder(), "TextureCacheLow/");
  m_options.PopTextureQuality();
  EXPECT_EQ(m_options.GetTextureQuality(), 0);
  EXPECT_EQ(Folder(), "TextureCacheHigh/");
  EXPECT_FLOAT_EQ(m_textures.GetSettings().m_sizeScale, 0.75f);
  EXPECT_EQ(m_options.GetTextureQualityDepth(), 0u);
  // An unpaired pop changes nothing.
  m_options.PopTextureQuality();
  // The manager always keeps its base entry, so its depth is 1 while the module's own depth is 0.
  EXPECT_EQ(Folder(), "TextureCacheHigh/");
  EXPECT_EQ(m_textures.GetSettingsDepth(), 1u);
}

// Both a folder and a plain file take a name, so the first free one is screen002. The two shots
// share that folder, and since images count from 000 the second is im001.
TEST_F(OptionGraphTest, ScreenShotsSkipExistingRunFolders) {
  fs::create_directories(m_root / "ScreenShot/screen000");
  WriteFile(m_root / "ScreenShot/screen001", "a file takes the name too");
  m_options.TakeSnapShot();
  m_options.TakeSnapShot();
  EXPECT_EQ(std::string(genModuleOptionGraph::GetScreenShotFolder().GetText()), "../ScreenShot/screen002");
  EXPECT_TRUE(fs::is_directory(m_root / "ScreenShot/screen002"));
  EXPECT_EQ(std::string(genModuleOptionGraph::GetLastScreenShotName().GetText()),
            "../ScreenShot/screen002/screen002im001.bmp");
  EXPECT_EQ(genModuleOptionGraph::GetScreenShotCount(), 2u);
}

// The scene passes the options run, recorded.
struct RecordedPasses : genScenePasses {
  // One coefficient per detail selection, so the size is the number of calls.
  std::vector<f32> lods;
  std::vector<kmFrustum> culls;
  void SelectLod(const kmPnt3<float>&, f32 coeff) override { lods.push_back(coeff); }
  void Cull(const kmFrustum& volume) override { culls.push_back(volume); }
};

// Nine frames give detail selections on frames 1, 5 and 9 but nine culls, since the volume is
// rebuilt every frame.
TEST(OptionGraphFrameTest, LodEveryFourthFrameCullEveryFrameFixedCameraFreezes) {
  TempFolder root;
  CurrentFolder cwd(root.Path());
  genGeneralController general;
  general.m_vIgnite("");
  RecordedPasses passes;
  // The module keeps a pointer to this local, so it is taken back before the test ends.
  genModuleOptionGraph::SetScenePasses(&passes);
  genModuleOptionGraph* options = genGeneralController::GetModuleOptionGraph();
  options->m_vReset();
  for (int i = 0; i < 9; ++i) general.m_vPrepareRender();
  EXPECT_EQ(passes.lods.size(), 3u);  // frames 1, 5 and 9
  EXPECT_EQ(passes.culls.size(), 9u);
  const kmFrustum before = passes.culls.back();
  EXPECT_NE(before.m_far, 0.f);

  // While fixed, culling goes on with the old volume: the camera jumps to x = 50000, but the eye
  // stays at its earlier point.
  options->OnFixedCameraItem(true);
  genCameraModule* cameras = genGeneralController::GetCameraModule();
  ASSERT_NE(cameras, nullptr);
  genCameraNode* camera = cameras->GetCurrentCamera();
  ASSERT_NE(camera, nullptr);
  camera->SetPosition(kmPnt3<float>(50000.f, 3000.f, 9000.f), 1);
  camera->SetTarget(kmPnt3<float>(0.f, 0.f, 0.f), 1);
  general.m_vPrepareRender();
  EXPECT_EQ(passes.culls.back().m_eye, before.m_eye);
  options->OnFixedCameraItem(false);
  // Once released, the next frame takes up the moved camera.
  general.m_vPrepareRender();
  EXPECT_EQ(passes.culls.back().m_eye, kmPnt3<float>(50000.f, 3000.f, 9000.f));
  genModuleOptionGraph::SetScenePasses(nullptr);
  general.m_vKill();
}

}  // namespace
