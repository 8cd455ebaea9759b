/*
 * Drives a Direct3D 9 device through small known frames and checks the two ways a frame leaves it:
 * as a picture file and as a copy in memory. The picture is written when the last reference to the
 * device goes, to the path held in WENDREL_SCREENSHOT, or at once through WriteScreenshot. The
 * copy is made by Present while a FrameKeeper lives, and LastPresentedFrame hands it out. The
 * tests use a scratch folder per process and read the pictures back with FreeImage to compare
 * single pixels.
 */
#include <FreeImage.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "D3D9/plD3D9Format.h"
#include "D3D9/plD3D9Screenshot.h"
#include "Win32/plWin32Kernel.h"
#include "plD3D9Fixture.h"

namespace {

namespace fs = std::filesystem;

class Screenshot : public plD3D9Fixture {
 protected:
  void SetUp() override {
    plD3D9Fixture::SetUp();
    // The process id keeps test programs running at the same time out of each other's folder.
    m_folder = fs::temp_directory_path() / ("plD3D9Screenshot-" + std::to_string(::getpid()));
    fs::create_directories(m_folder);
  }
  void TearDown() override {
    // The environment outlives the test, so a path left in it would reach devices made by later
    // tests in this process.
    unsetenv("WENDREL_SCREENSHOT");
    plD3D9Fixture::TearDown();
    fs::remove_all(m_folder);
  }

  // Reads one pixel of a saved image as 0xRRGGBB, (0, 0) being the top left.
  static DWORD Pixel(FIBITMAP* dib, unsigned x, unsigned y) {
    RGBQUAD c;
    // FreeImage counts scanlines from the bottom, so the row is turned over: in a picture 30 high,
    // y 0 asks for scanline 29.
    FreeImage_GetPixelColor(dib, x, FreeImage_GetHeight(dib) - 1 - y, &c);
    return (DWORD(c.rgbRed) << 16) | (DWORD(c.rgbGreen) << 8) | c.rgbBlue;
  }

  // Blue everywhere, red in the 4 x 3 block at the top left.
  void DrawFrame() {
    ASSERT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, D3DCOLOR_XRGB(0, 0, 255), 1.f, 0),
              D3D_OK);
    // The right and bottom edges are exclusive: columns 0 to 3 and rows 0 to 2 turn red.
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
  // (3, 2) is the last red pixel of the corner; the next column and the next row are blue again,
  // which would show up a picture shifted or upside down.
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
  // The copy is 32-bit even though the back buffer is 5:6:5, with rows packed from the top: index
  // 640 * 479 + 639 is the bottom right pixel. Full red and full blue survive the 16-bit format
  // unchanged.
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
  // The last frame may be one kept by an earlier test, so the check is for a width that no other
  // test here uses, not for an empty frame.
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
  // Capturing starts just before the Release, so the message comes from the write made while the
  // device goes. The missing parent folder makes that write fail, yet the Release still returns 0.
  plWin32::BeginDebugOutputCapture();
  ASSERT_EQ(m_device->Release(), 0u);
  m_device = nullptr;
  const std::string output = plWin32::EndDebugOutputCapture();
  EXPECT_FALSE(fs::exists(file));
  EXPECT_NE(output.find("[Screenshot] cannot write \"" + file + "\"\n"), std::string::npos) << output;
}

}  // namespace

// A frame of many rows whose draws the rasteriser still holds back at the
// present, kept in bands of rows by its threads: the copy is the back
// buffer as it reads once the draws are done, pixel for pixel, with the
// alpha of a format without one opaque.
TEST_F(Screenshot, KeptFrameIsTheBackBufferAfterItsDraws) {
  struct TLVertex {
    float x, y, z, rhw;
    DWORD color;
  };
  for (const D3DFORMAT format : {D3DFMT_X8R8G8B8, D3DFMT_R5G6B5}) {
    SCOPED_TRACE(format);
    D3DPRESENT_PARAMETERS pp = Windowed(640, 480);
    if (format == D3DFMT_R5G6B5) pp = FullScreen(640, 480, format);
    plD3D9Device* device = Device(pp);
    const plD3D9::FrameKeeper keeper;
    m_device->SetRenderState(D3DRS_LIGHTING, FALSE);
    m_device->SetRenderState(D3DRS_ZENABLE, FALSE);
    m_device->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
    ASSERT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET, D3DCOLOR_XRGB(0, 0, 40), 1.f, 0), D3D_OK);
    const TLVertex shape[3] = {
        {10, 5, 0.5f, 1, 0xFFFF0000}, {630, 200, 0.5f, 1, 0xFF00FF00}, {40, 470, 0.5f, 1, 0xFF0000FF}};
    m_device->BeginScene();
    ASSERT_EQ(m_device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, shape, sizeof(TLVertex)), D3D_OK);
    m_device->EndScene();
    ASSERT_EQ(m_device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);

    const plD3D9::PresentedFrame& frame = plD3D9::LastPresentedFrame();
    ASSERT_EQ(frame.width, 640u);
    ASSERT_EQ(frame.height, 480u);
    IDirect3DSurface9* back = nullptr;
    ASSERT_EQ(m_device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    D3DLOCKED_RECT lr;
    ASSERT_EQ(back->LockRect(&lr, nullptr, D3DLOCK_READONLY), D3D_OK);
    const UINT bytes = plD3D9Format::BytesPerElement(format);
    int wrong = 0, shaded = 0;
    for (UINT y = 0; y < 480; ++y) {
      for (UINT x = 0; x < 640; ++x) {
        D3DCOLOR want = 0;
        ASSERT_TRUE(
            plD3D9Format::DecodeColor(format, static_cast<const BYTE*>(lr.pBits) + y * lr.Pitch + x * bytes, &want));
        want |= 0xFF000000;
        // Counts the pixels the triangle changed. The background blue 40 is 0x28 in 8 bits; in 5
        // bits it becomes 5, which widens to 41, or 0x29, so both values count as untouched.
        shaded += (want & 0xFFFFFF) != 0x000028 && (want & 0xFFFFFF) != 0x000029;
        if (frame.pixels[y * 640 + x] != want && ++wrong <= 3) ADD_FAILURE() << "pixel " << x << ", " << y;
      }
    }
    EXPECT_EQ(wrong, 0);
    // The triangle covers about 141000 pixels, well above the 76800 asked for; without this check
    // two plain frames would match and pass.
    EXPECT_GT(shaded, 640 * 480 / 4) << "the triangle is drawn";
    back->UnlockRect();
    back->Release();
    EXPECT_EQ(device->Release(), 0u);
    m_device = nullptr;
  }
}
