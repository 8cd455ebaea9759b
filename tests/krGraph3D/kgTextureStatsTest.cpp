/*
 * Checks the listing of textures by size, first on the record collector alone and then through the
 * texture manager. Records are added in mixed order and must come out by growing area, one line
 * each, to a file or, when none is given, to the trace channel.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/krHDFile.h"
#include "Core/krMem.h"
#include "Graph3D/LowLevel/kgTextureCtrl.h"
#include "Graph3D/LowLevel/kgTextureStats.h"
#include "TestSupport.h"
#include "krGraph3D/kgEngineFixture.h"

namespace {

using kgTextureStatsTest = kgEngineFixture;

// The file the records print to.
std::string Printed(kgTextureStats& stats) {
  {
    // The inner block ends the file object's life before the text is read back, so its output is
    // complete.
    krHDFile file;
    EXPECT_TRUE(file.Open("ListTexture.txt", "wt"));
    stats.Print(&file);
  }
  std::ifstream in("ListTexture.txt");
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST_F(kgTextureStatsTest, LinesBySizeSmallestFirst) {
  kgTextureStats stats;
  EXPECT_EQ(Printed(stats), "");
  // "wide" and "tall" both cover 4096 pixels and keep the order in which they were added. The
  // order goes by pixels, not bytes: the compressed "tall" needs less memory but still follows
  // "wide".
  stats.Add(krString("grass"), 256, 256, D3DFMT_DXT5);
  stats.Add(krString("wide"), 128, 32, D3DFMT_A8R8G8B8);
  stats.Add(krString("icon"), 16, 16, D3DFMT_R5G6B5);
  stats.Add(krString("tall"), 32, 128, D3DFMT_DXT1);
  stats.Add(krString("never made"), 0, 0, D3DFMT_A8R8G8B8);
  EXPECT_EQ(Printed(stats),
            "(0x0)(D3DFMT_A8R8G8B8) <never made> \n"
            "(16x16)(D3DFMT_R5G6B5) <icon> \n"
            "(128x32)(D3DFMT_A8R8G8B8) <wide> \n"
            "(32x128)(D3DFMT_DXT1) <tall> \n"
            "(256x256)(D3DFMT_DXT5) <grass> \n");
  // Without a file the lines go to the trace channel.
  TestSupport::LogCapture log({krLOG_TRACE});
  stats.Print(nullptr);
  EXPECT_EQ(log.On(krLOG_TRACE),
            (std::vector<std::string>{"(0x0)(D3DFMT_A8R8G8B8) <never made> \n", "(16x16)(D3DFMT_R5G6B5) <icon> \n",
                                      "(128x32)(D3DFMT_A8R8G8B8) <wide> \n", "(32x128)(D3DFMT_DXT1) <tall> \n",
                                      "(256x256)(D3DFMT_DXT5) <grass> \n"}));
  stats.Clear();
  EXPECT_EQ(Printed(stats), "");
}

TEST_F(kgTextureStatsTest, TheManagerListsTexturesWithoutDeviceTextures) {
  kgTextureCtrl* textures = m_engine->GetTextureCtrl();
  ASSERT_NE(textures, nullptr);
  {
    krHDFile file;
    ASSERT_TRUE(file.Open("ListTexture.txt", "wt"));
    textures->ListTextures(&file);
  }
  EXPECT_EQ(std::filesystem::file_size("ListTexture.txt"), 0u);
  // A texture object without a device texture is listed too, with a size of 0 x 0.
  textures->Set(krString("unmade"), kgMakeTexture(KR_NEW(krMEMCAT_GRAPH_IMAGES, kgTextureDx)));
  TestSupport::LogCapture log({krLOG_TRACE});
  textures->ListTextures(nullptr);
  EXPECT_EQ(log.On(krLOG_TRACE), std::vector<std::string>{"(0x0)(D3DFMT_A8R8G8B8) <unmade> \n"});
}

}  // namespace
