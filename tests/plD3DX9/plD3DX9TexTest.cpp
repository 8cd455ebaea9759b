/*
 * Tests the texture code from the bottom up: DDS files in memory, then DXT compression and
 * resampling on plain pixel arrays, then the D3DX calls that work on a device's textures and
 * surfaces. Gradient and SmallImage make input whose values depend on position, so data that is
 * moved or mixed up shows. Many checks are round trips, compared exactly where nothing is lost and
 * within a tolerance where a format has fewer bits. The lower layers need no device; the later
 * tests take one from their fixture.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "D3D9/plD3D9Surface.h"
#include "D3D9/plD3D9Texture.h"
#include "D3DX9/plD3DX9Dds.h"
#include "D3DX9/plD3DX9Tex.h"
#include "ForkChild.h"
#include "plD3D9/plD3D9Fixture.h"

namespace {

using plD3DX9Image::Pixels;

// Red rises from 0 to 255 across a row, green alternates between 0 and 1 by row, blue and alpha
// stay fixed. At width 8, x = 1 gives 255 / 7 = 36. The lower bound of 1 keeps a width of 1 from
// dividing by zero.
Pixels Gradient(UINT w, UINT h) {
  Pixels p;
  p.width = w;
  p.height = h;
  for (UINT y = 0; y < h; ++y)
    for (UINT x = 0; x < w; ++x)
      p.argb.push_back(0x80000000u | ((x * 255 / std::max(1u, w - 1)) << 16) | ((y & 1) << 8) | 0x40);
  return p;
}

plD3DX9Dds::Image SmallImage(D3DFORMAT format, UINT w, UINT h, UINT levels, bool cube) {
  plD3DX9Dds::Image image;
  image.format = format;
  image.width = w;
  image.height = h;
  image.levels = levels;
  image.cube = cube;
  // The sum covers the mip chain of one face; a cube repeats it for each face.
  ULONGLONG total = 0;
  for (UINT l = 0; l < levels; ++l)
    total += plD3DX9Dds::LevelBytes(format, plD3DX9Dds::LevelSide(w, l), plD3DX9Dds::LevelSide(h, l));
  image.data.resize(static_cast<size_t>(total * image.Faces()));
  // Cut to a byte, the pattern repeats after 256 steps, as 7 is odd, so neighbouring bytes differ
  // and a shift shows.
  for (size_t i = 0; i < image.data.size(); ++i) image.data[i] = static_cast<BYTE>(i * 7 + 3);
  return image;
}

}  // namespace

// The cases mix odd and unequal sides, single levels and full chains, compressed and plain
// formats, and one cube.
TEST(plD3DX9Dds, WritesAndReadsEveryFormatAndShape) {
  const struct {
    D3DFORMAT format;
    UINT w, h, levels;
    bool cube;
  } cases[] = {
      {D3DFMT_A8R8G8B8, 5, 3, 3, false}, {D3DFMT_X8R8G8B8, 4, 4, 1, false}, {D3DFMT_R5G6B5, 8, 2, 4, false},
      {D3DFMT_A4R4G4B4, 2, 2, 2, false}, {D3DFMT_V8U8, 3, 3, 1, false},     {D3DFMT_DXT1, 16, 8, 5, false},
      {D3DFMT_DXT5, 8, 8, 4, true},      {D3DFMT_L8, 7, 1, 3, false},       {D3DFMT_A8L8, 2, 5, 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    const plD3DX9Dds::Image image = SmallImage(c.format, c.w, c.h, c.levels, c.cube);
    std::vector<BYTE> file;
    ASSERT_TRUE(plD3DX9Dds::Write(image, &file));
    plD3DX9Dds::Image back;
    std::string error;
    ASSERT_TRUE(plD3DX9Dds::Read(file.data(), file.size(), &back, &error)) << error;
    EXPECT_EQ(back.format, c.format);
    EXPECT_EQ(back.width, c.w);
    EXPECT_EQ(back.height, c.h);
    EXPECT_EQ(back.levels, c.levels);
    EXPECT_EQ(back.cube, c.cube);
    // Comparing the whole array also checks the order of faces and levels.
    EXPECT_EQ(back.data, image.data);
  }
}

TEST(plD3DX9Dds, RefusesHeadersThatDoNotMatchTheirData) {
  std::vector<BYTE> good;
  ASSERT_TRUE(plD3DX9Dds::Write(SmallImage(D3DFMT_A8R8G8B8, 8, 8, 4, false), &good));
  // Takes the file by value, so each case damages its own copy and the good file stays whole. The
  // offset counts from the start of the file, including its four-byte mark.
  auto set = [](std::vector<BYTE> f, size_t at, DWORD v) {
    std::memcpy(f.data() + at, &v, 4);
    return f;
  };
  // Each case breaks one thing in an otherwise good file of 8 by 8 pixels. That size has the four
  // levels 8, 4, 2 and 1, so 5 is one too many, and a row takes 8 * 4 = 32 bytes, not 36.
  const struct {
    const char* what;
    std::vector<BYTE> file;
  } cases[] = {
      {"data cut short", std::vector<BYTE>(good.begin(), good.end() - 1)},
      {"header cut short", std::vector<BYTE>(good.begin(), good.begin() + 100)},
      {"width 0", set(good, 16, 0)},
      {"width beyond the limit", set(good, 16, 0x80000000u)},
      {"height times rows overflowing", set(set(good, 12, 16384), 16, 16384)},
      {"more mips than the chain", set(good, 28, 5)},
      {"header size", set(good, 4, 100)},
      {"pitch of another width", set(good, 20, 8 * 4 + 4)},
      {"cube without all faces", set(good, 112, 0x200 | 0x400)},
      {"unknown FourCC", set(set(good, 80, 4), 84, 0x31545844 + 0x100)},
  };
  for (const auto& c : cases) {
    plD3DX9Dds::Image image;
    std::string error;
    EXPECT_FALSE(plD3DX9Dds::Read(c.file.data(), c.file.size(), &image, &error)) << c.what;
    // A refusal must come with a reason.
    EXPECT_FALSE(error.empty()) << c.what;
  }
}

TEST(plD3DX9Image, DxtRoundTripStaysCloseAndKeepsOneBitAlphaInDxt1) {
  const Pixels source = Gradient(8, 8);
  for (D3DFORMAT f : {D3DFMT_DXT1, D3DFMT_DXT3, D3DFMT_DXT5}) {
    std::vector<BYTE> blocks(static_cast<size_t>(plD3DX9Dds::LevelBytes(f, 8, 8)));
    plD3DX9Image::CompressDxt(f, source.argb.data(), 8, 8, 8, blocks.data());
    std::vector<D3DCOLOR> back(64);
    plD3DX9Image::DecompressDxt(f, blocks.data(), 8, 8, back.data());
    for (size_t i = 0; i < 64; ++i) {
      // The channels are made signed first; an unsigned difference would wrap round when the
      // result is darker.
      const int dr = static_cast<int>((back[i] >> 16) & 0xFF) - static_cast<int>((source.argb[i] >> 16) & 0xFF);
      // DXT keeps the end colours of a block with five bits of red, in steps of about 8, and
      // blends the others from them, so an exact match cannot be asked for.
      EXPECT_LE(std::abs(dr), 12) << f << " pixel " << i;
      // DXT1 has one bit of alpha, so the pixel is either opaque or clear. DXT3 has four bits in
      // steps of 17: the values nearest to 128 are 119 and 136, which is why 9 is allowed.
      const UINT alpha = back[i] >> 24;
      if (f == D3DFMT_DXT1)
        EXPECT_TRUE(alpha == 255 || alpha == 0);  // 0x80 is at the threshold
      else
        EXPECT_NEAR(static_cast<int>(alpha), 0x80, 9);
    }
  }
}

// The blocks are shared among threads by rows; with no thread to be had the
// calling thread compresses them all, to the same bytes.
TEST(plD3DX9Image, DxtCompressionWithoutThreadsGivesTheSameBlocks) {
  const Pixels source = Gradient(256, 256);
  std::vector<BYTE> expected(static_cast<size_t>(plD3DX9Dds::LevelBytes(D3DFMT_DXT5, 256, 256)));
  plD3DX9Image::CompressDxt(D3DFMT_DXT5, source.argb.data(), 256, 256, 256, expected.data());
  // Threads are refused in a child process, so the test process itself can still start them.
  const ForkChildResult child = RunInForkedChild([&](int fd) {
    // Leaving with 2 or 3 tells a failed setup or a failed write from a wrong picture, and the
    // status check below catches both.
    if (!RefuseNewThreads()) _exit(2);
    // The fill is not zero, so blocks left unwritten stand out in the comparison.
    std::vector<BYTE> blocks(expected.size(), 0xEE);
    plD3DX9Image::CompressDxt(D3DFMT_DXT5, source.argb.data(), 256, 256, 256, blocks.data());
    if (write(fd, blocks.data(), blocks.size()) < 0) _exit(3);
  });
  ASSERT_TRUE(WIFEXITED(child.status) && WEXITSTATUS(child.status) == 0);
  // Compared as one condition, so a failure does not print 65536 bytes twice.
  EXPECT_TRUE(child.output == std::string(expected.begin(), expected.end()));
}

TEST(plD3DX9Image, ResampleAveragesAreasAndKeepsSizes) {
  Pixels p;
  p.width = 4;
  p.height = 1;
  p.argb = {0xFF000000u, 0xFF0000FFu, 0xFF000010u, 0xFF000030u};
  // Each target pixel averages two source pixels. The second has blue (16 + 48) / 2 = 32, which is
  // 0x20.
  const Pixels half = plD3DX9Image::Resample(p, 2, 1, D3DX_FILTER_TRIANGLE);
  ASSERT_EQ(half.argb.size(), 2u);
  EXPECT_EQ(half.argb[0], 0xFF000080u);  // (0 + 255) / 2 rounded
  EXPECT_EQ(half.argb[1], 0xFF000020u);
  // Point filtering takes one source pixel unchanged: target 1 reads source 1 * 4 / 2 = 2.
  const Pixels point = plD3DX9Image::Resample(p, 2, 1, D3DX_FILTER_POINT);
  EXPECT_EQ(point.argb[1], 0xFF000010u);
  // At equal size even the averaging filter must hand the pixels back unchanged.
  EXPECT_EQ(plD3DX9Image::Resample(p, 4, 1, D3DX_FILTER_TRIANGLE).argb, p.argb);
}

class plD3DX9TexTest : public plD3D9Fixture {};

TEST_F(plD3DX9TexTest, TextureSavedAsDdsReloadsByteForByte) {
  plD3D9Device* device = Device();
  IDirect3DTexture9* texture = nullptr;
  ASSERT_EQ(D3DXCreateTexture(device, 16, 8, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture), D3D_OK);
  // A level count of 0 asks for the whole chain: 16x8, 8x4, 4x2, 2x1 and 1x1.
  EXPECT_EQ(texture->GetLevelCount(), 5u);
  // Every level, with its real pitch.
  for (UINT level = 0; level < texture->GetLevelCount(); ++level) {
    D3DSURFACE_DESC desc{};
    ASSERT_EQ(texture->GetLevelDesc(level, &desc), D3D_OK);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(texture->LockRect(level, &locked, nullptr, 0), D3D_OK);
    // Rows may be padded, so the pitch can exceed the width. The texels written below hold their
    // level, row and column, which shows any row read with the wrong pitch.
    EXPECT_GE(static_cast<UINT>(locked.Pitch), desc.Width * 4);
    for (UINT y = 0; y < desc.Height; ++y)
      for (UINT x = 0; x < desc.Width; ++x)
        reinterpret_cast<DWORD*>(static_cast<BYTE*>(locked.pBits) + y * locked.Pitch)[x] = (level << 24) | (y << 8) | x;
    texture->UnlockRect(level);
  }
  LPD3DXBUFFER first = nullptr;
  ASSERT_EQ(D3DXSaveTextureToFileInMemory(&first, D3DXIFF_DDS, texture, nullptr), D3D_OK);
  IDirect3DTexture9* reloaded = nullptr;
  // Size, level count and format are left open, so that the reloaded texture follows the file.
  ASSERT_EQ(D3DXCreateTextureFromFileInMemoryEx(device, first->GetBufferPointer(), first->GetBufferSize(), 0, 0, 0, 0,
                                                D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr,
                                                nullptr, &reloaded),
            D3D_OK);
  LPD3DXBUFFER second = nullptr;
  ASSERT_EQ(D3DXSaveTextureToFileInMemory(&second, D3DXIFF_DDS, reloaded, nullptr), D3D_OK);
  // Fatal, because the comparison below reads the first size from both buffers.
  ASSERT_EQ(first->GetBufferSize(), second->GetBufferSize());
  EXPECT_EQ(std::memcmp(first->GetBufferPointer(), second->GetBufferPointer(), first->GetBufferSize()), 0);
  first->Release();
  second->Release();
  reloaded->Release();
  texture->Release();
}

TEST_F(plD3DX9TexTest, DxtCubeFacesSurviveTheirDdsFile) {
  plD3D9Device* device = Device();
  IDirect3DCubeTexture9* cube = nullptr;
  ASSERT_EQ(D3DXCreateCubeTexture(device, 8, 2, 0, D3DFMT_DXT5, D3DPOOL_MANAGED, &cube), D3D_OK);
  for (UINT face = 0; face < 6; ++face) {
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(cube->LockRect(static_cast<D3DCUBEMAP_FACES>(face), 0, &locked, nullptr, 0), D3D_OK);
    // A DXT5 block is 16 bytes, so this marks the first block of each face with its number plus
    // one, and a swapped face shows in the file.
    std::memset(locked.pBits, static_cast<int>(face + 1), 16);
    cube->UnlockRect(static_cast<D3DCUBEMAP_FACES>(face), 0);
  }
  LPD3DXBUFFER file = nullptr;
  ASSERT_EQ(D3DXSaveTextureToFileInMemory(&file, D3DXIFF_DDS, cube, nullptr), D3D_OK);
  plD3DX9Dds::Image image;
  ASSERT_TRUE(plD3DX9Dds::Read(file->GetBufferPointer(), file->GetBufferSize(), &image, nullptr));
  EXPECT_TRUE(image.cube);
  EXPECT_EQ(image.levels, 2u);
  // The offset leads to the first byte of the face's top level, inside the marked block.
  for (UINT face = 0; face < 6; ++face) EXPECT_EQ(image.data[image.Offset(face, 0)], face + 1);
  file->Release();
  cube->Release();
}

// The source has one colour, so scaling cannot change it and what differs comes from the formats
// alone.
TEST_F(plD3DX9TexTest, SurfaceConversionsThroughEveryPathKeepThePixels) {
  plD3D9Device* device = Device();
  auto make = [&](D3DFORMAT f, UINT w, UINT h) {
    IDirect3DSurface9* s = nullptr;
    EXPECT_EQ(device->CreateOffscreenPlainSurface(w, h, f, D3DPOOL_SCRATCH, &s, nullptr), D3D_OK);
    return s;
  };
  IDirect3DSurface9* argb = make(D3DFMT_A8R8G8B8, 8, 8);
  D3DLOCKED_RECT locked{};
  ASSERT_EQ(argb->LockRect(&locked, nullptr, 0), D3D_OK);
  for (UINT y = 0; y < 8; ++y)
    for (UINT x = 0; x < 8; ++x)
      reinterpret_cast<DWORD*>(static_cast<BYTE*>(locked.pBits) + y * locked.Pitch)[x] = 0xFF102030u;
  argb->UnlockRect();
  for (D3DFORMAT f : {D3DFMT_DXT1, D3DFMT_DXT5, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5}) {
    SCOPED_TRACE(f);
    IDirect3DSurface9* converted = make(f, 8, 8);
    ASSERT_EQ(D3DXLoadSurfaceFromSurface(converted, nullptr, nullptr, argb, nullptr, nullptr, D3DX_FILTER_TRIANGLE, 0),
              D3D_OK);
    // Half the size, so this step has to decode the format and shrink the picture at once.
    IDirect3DSurface9* back = make(D3DFMT_A8R8G8B8, 4, 4);
    ASSERT_EQ(D3DXLoadSurfaceFromSurface(back, nullptr, nullptr, converted, nullptr, nullptr, D3DX_FILTER_BOX, 0),
              D3D_OK);
    ASSERT_EQ(back->LockRect(&locked, nullptr, 0), D3D_OK);
    // The picture is one colour, so the first pixel is enough. The tolerance of 8 is about one
    // step of a five-bit channel.
    const DWORD p = *static_cast<DWORD*>(locked.pBits);
    EXPECT_NEAR(static_cast<int>((p >> 16) & 0xFF), 0x10, 8);
    EXPECT_NEAR(static_cast<int>((p >> 8) & 0xFF), 0x20, 8);
    EXPECT_NEAR(static_cast<int>(p & 0xFF), 0x30, 8);
    back->UnlockRect();
    back->Release();
    converted->Release();
  }
  argb->Release();
}

TEST_F(plD3DX9TexTest, RequirementsFollowTheAdapter) {
  // An adapter without DXT: compressed requests fall back to 32 bits.
  plD3D9::MachineConfig& machine = plD3D9::Machine();
  for (auto& type : machine.adapters[0].devices) {
    std::erase_if(type.textureFormats, [](D3DFORMAT f) {
      return f == D3DFMT_DXT1 || f == D3DFMT_DXT2 || f == D3DFMT_DXT3 || f == D3DFMT_DXT4 || f == D3DFMT_DXT5;
    });
  }
  plD3D9Device* device = Device();
  // The height is above the 4096 expected below, so the call must lower it, and 0 levels asks for
  // the full chain.
  UINT w = 300, h = 5000, levels = 0;
  D3DFORMAT f = D3DFMT_DXT5;
  ASSERT_EQ(D3DXCheckTextureRequirements(device, &w, &h, &levels, 0, &f, D3DPOOL_MANAGED), D3D_OK);
  EXPECT_EQ(f, D3DFMT_A8R8G8B8);
  EXPECT_LE(h, 4096u);
  // Worked out from the sizes the call wrote back, not from those passed in.
  EXPECT_EQ(levels, plD3D9FullChainLevels(w, h));
  f = D3DFMT_DXT1;
  D3DXCheckTextureRequirements(device, &w, &h, &levels, 0, &f, D3DPOOL_MANAGED);
  // DXT1 falls back to a format without alpha, DXT5 above to one with it.
  EXPECT_EQ(f, D3DFMT_X8R8G8B8);
}

// The picture is 3 by 2, so its rows are of odd width and a mistake in row padding or row order
// moves the checked pixel.
TEST_F(plD3DX9TexTest, ImageFilesDecodeWithTheirDescriptionAndBadDataIsRefused) {
  plD3D9Device* device = Device();
  IDirect3DSurface9* s = nullptr;
  ASSERT_EQ(device->CreateOffscreenPlainSurface(3, 2, D3DFMT_A8R8G8B8, D3DPOOL_SCRATCH, &s, nullptr), D3D_OK);
  D3DLOCKED_RECT locked{};
  ASSERT_EQ(s->LockRect(&locked, nullptr, 0), D3D_OK);
  for (UINT y = 0; y < 2; ++y)
    for (UINT x = 0; x < 3; ++x)
      reinterpret_cast<DWORD*>(static_cast<BYTE*>(locked.pBits) + y * locked.Pitch)[x] = 0xC0000000u | (x << 16) | y;
  s->UnlockRect();
  for (D3DXIMAGE_FILEFORMAT format : {D3DXIFF_PNG, D3DXIFF_TGA, D3DXIFF_BMP, D3DXIFF_DDS}) {
    SCOPED_TRACE(format);
    LPD3DXBUFFER file = nullptr;
    ASSERT_EQ(D3DXSaveSurfaceToFileInMemory(&file, format, s, nullptr, nullptr), D3D_OK);
    D3DXIMAGE_INFO info{};
    ASSERT_EQ(D3DXGetImageInfoFromFileInMemory(file->GetBufferPointer(), file->GetBufferSize(), &info), D3D_OK);
    EXPECT_EQ(info.Width, 3u);
    EXPECT_EQ(info.Height, 2u);
    EXPECT_EQ(info.ImageFileFormat, format);
    Pixels pixels;
    ASSERT_TRUE(plD3DX9Image::DecodeFile(file->GetBufferPointer(), file->GetBufferSize(), &pixels, nullptr));
    // The BMP file is expected to lose alpha and decode as opaque; the others keep 0xC0.
    const bool alpha = format != D3DXIFF_BMP;
    // Column 2 of row 1, index 5, which was written as 0xC0020001.
    EXPECT_EQ(pixels.argb[1 * 3 + 2], (alpha ? 0xC0000000u : 0xFF000000u) | (2u << 16) | 1u);
    file->Release();
  }
  // The first call sees a DDS mark with far too little behind it, the second three bytes with no
  // mark at all. Loading into a surface must refuse the same data.
  const BYTE junk[] = {'D', 'D', 'S', ' ', 1, 2, 3};
  D3DXIMAGE_INFO info{};
  EXPECT_NE(D3DXGetImageInfoFromFileInMemory(junk, sizeof(junk), &info), D3D_OK);
  EXPECT_NE(D3DXGetImageInfoFromFileInMemory(junk + 4, 3, &info), D3D_OK);
  EXPECT_NE(D3DXLoadSurfaceFromFileInMemory(s, nullptr, nullptr, junk, sizeof(junk), nullptr, D3DX_DEFAULT, 0, nullptr),
            D3D_OK);
  s->Release();
}
