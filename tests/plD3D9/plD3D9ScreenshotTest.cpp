#include <FreeImage.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "D3D9/plD3D9Screenshot.h"
#include "Win32/plWin32Kernel.h"
#include "plD3D9Fixture.h"

namespace {

namespace fs = std::filesystem;

class Screenshot : public plD3D9Fixture {
 protected:
  void SetUp() override {
    plD3D9Fixture::SetUp();
    m_folder = fs::temp_directory_path() / ("plD3D9Screenshot-" + std::to_string(::getpid()));
    fs::create_directories(m_folder);
  }
  void TearDown() override {
    unsetenv("WENDREL_SCREENSHOT");
    plD3D9Fixture::TearDown();
    fs::remove_all(m_folder);
  }

  // Reads one pixel of a saved image as 0xRRGGBB, (0, 0) being the top left.
  static DWORD Pixel(FIBITMAP* dib, unsigned x, unsigned y) {
    RGBQUAD c;
    FreeImage_GetPixelColor(dib, x, FreeImage_GetHeight(dib) - 1 - y, &c);
    return (DWORD(c.rgbRed) << 16) | (DWORD(c.rgbGreen) << 8) | c.rgbBlue;
  }

  // Blue everywhere, red in the 4 x 3 block at the top left.
  void DrawFrame() {
    ASSERT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, D3DCOLOR_XRGB(0, 0, 255), 1.f, 0),
              D3D_OK);
    const D3DRECT corner = {0, 0, 4, 3};
    ASSERT_EQ(m_device->Clear(1, &corner, D3DCLEAR_TARGET, D3DCOLOR_XRGB(255, 0, 0), 1.f, 0), D3D_OK);
    ASSERT_EQ(m_device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  }

  fs::path m_folder;
};

TEST_F(Screenshot, WrittenWhenTheDeviceGoes) {
  const std::string file = (m_folder / "shot.png").string();
  setenv("WENDREL_SCREENSHOT", file.c_str(), 1);
  Device(Windowed(40, 30));
  DrawFrame();
  EXPECT_FALSE(fs::exists(file));
  ASSERT_EQ(m_device->Release(), 0u);
  m_device = nullptr;
  ASSERT_TRUE(fs::exists(file));

  FIBITMAP* dib = FreeImage_Load(FIF_PNG, file.c_str(), 0);
  ASSERT_NE(dib, nullptr);
  EXPECT_EQ(FreeImage_GetWidth(dib), 40u);
  EXPECT_EQ(FreeImage_GetHeight(dib), 30u);
  EXPECT_EQ(Pixel(dib, 0, 0), 0xFF0000u);
  EXPECT_EQ(Pixel(dib, 3, 2), 0xFF0000u);
  EXPECT_EQ(Pixel(dib, 4, 2), 0x0000FFu);
  EXPECT_EQ(Pixel(dib, 0, 3), 0x0000FFu);
  EXPECT_EQ(Pixel(dib, 39, 29), 0x0000FFu);
  FreeImage_Unload(dib);
}

TEST_F(Screenshot, SixteenBitBackBufferAndNoVariableNoFile) {
  Device(FullScreen(640, 480, D3DFMT_R5G6B5));
  const plD3D9::FrameKeeper keeper;
  DrawFrame();
  const plD3D9::PresentedFrame& frame = plD3D9::LastPresentedFrame();
  ASSERT_EQ(frame.width, 640u);
  EXPECT_EQ(frame.pixels[0], 0xFFFF0000u);
  EXPECT_EQ(frame.pixels[640 * 479 + 639], 0xFF0000FFu);

  const std::string bmp = (m_folder / "shot.bmp").string();
  ASSERT_TRUE(plD3D9::WriteScreenshot(bmp.c_str()));
  FIBITMAP* dib = FreeImage_Load(FIF_BMP, bmp.c_str(), 0);
  ASSERT_NE(dib, nullptr);
  EXPECT_EQ(Pixel(dib, 1, 1), 0xFF0000u);
  FreeImage_Unload(dib);

  ASSERT_EQ(m_device->Release(), 0u);
  m_device = nullptr;
  EXPECT_EQ(std::distance(fs::directory_iterator(m_folder), fs::directory_iterator()), 1);
}

TEST_F(Screenshot, PresentCopiesTheFrameOnlyWhenAsked) {
  Device(Windowed(24, 18));
  DrawFrame();
  EXPECT_NE(plD3D9::LastPresentedFrame().width, 24u);
  {
    const plD3D9::FrameKeeper keeper;
    const plD3D9::FrameKeeper nested;
    DrawFrame();
  }
  const plD3D9::PresentedFrame& frame = plD3D9::LastPresentedFrame();
  ASSERT_EQ(frame.width, 24u);
  ASSERT_EQ(frame.height, 18u);
  EXPECT_EQ(frame.pixels[0], 0xFFFF0000u);
  // Without a keeper the next frames leave the kept one as it was.
  ASSERT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET, D3DCOLOR_XRGB(0, 255, 0), 1.f, 0), D3D_OK);
  ASSERT_EQ(m_device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  EXPECT_EQ(frame.pixels[0], 0xFFFF0000u);
  EXPECT_EQ(frame.pixels[24 * 18 - 1], 0xFF0000FFu);
}

TEST_F(Screenshot, FailedWriteIsReported) {
  const std::string file = (m_folder / "no such folder" / "shot.png").string();
  setenv("WENDREL_SCREENSHOT", file.c_str(), 1);
  Device(Windowed(40, 30));
  DrawFrame();
  plWin32::BeginDebugOutputCapture();
  ASSERT_EQ(m_device->Release(), 0u);
  m_device = nullptr;
  const std::string output = plWin32::EndDebugOutputCapture();
  EXPECT_FALSE(fs::exists(file));
  EXPECT_NE(output.find("[Screenshot] cannot write \"" + file + "\"\n"), std::string::npos) << output;
}

}  // namespace
