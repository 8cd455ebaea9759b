// The statistics display: the main text of each part of the show mask, and
// the picture it leaves in the back buffer, compared with the texts the test
// expects drawn where they belong (white over a black copy one pixel lower
// and to the right), tables and blocks below the main text.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "../BackBuffer.h"
#include "D3D9/plD3D9Device.h"
#include "Graph3D/Disp/kgStats.h"
#include "Graph3D/LowLevel/kgFontDx.h"
#include "Graph3D/LowLevel/kgFontManager.h"
#include "Graph3D/LowLevel/kgTextureCtrl.h"
#include "Graph3D/LowLevel/kgTextureDx.h"
#include "Graph3D/LowLevel/kgVertexCtrl.h"
#include "Graph3D/Shader/shdBank.h"
#include "Graph3D/Shader/shdFXBank.h"
#include "Graph3D/Shader/shdPixelShaderBank.h"
#include "kgEngineFixture.h"

namespace {

class Stats : public kgEngineFixture {
 protected:
  static constexpr int kWidth = 420;
  static constexpr int kHeight = 200;

  void SetUp() override {
    kgEngineFixture::SetUp();
    ASSERT_TRUE(Start());
    m_font = m_engine->GetFontManager()->CreateFont(WENDREL_SAMPLE_DATA "/debug.fnt", 256, 1, 3);
    ASSERT_NE(m_font, nullptr);
    ASSERT_GT(m_font->GetGlyphCount(), 90u);
    m_engine->SetDefaultFont(m_font);
    m_engine->GetFontManager()->SetCacheEnabled(false);
  }

  kgStats* Display() { return m_engine->GetStats(); }

  // The top-left area of the back buffer after `draw` ran on a cleared one.
  template <class Draw>
  std::vector<DWORD> Picture(Draw draw) {
    m_engine->ClearBackground();
    m_engine->BeginFrame();
    draw();
    std::vector<DWORD> out;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) out.push_back(TestSupport::BackBufferRgb(m_engine->GetDevice(), x, y));
    m_engine->SetFrameInProgress(false);
    return out;
  }

  void Shadowed(f32 y, const std::string& text) {
    m_font->DrawString(6.f, y + 1.f, 0.f, 0xFF000000u, text.c_str(), 0);
    m_font->DrawString(5.f, y, 0.f, 0xFFFFFFFFu, text.c_str(), 0);
  }

  // The height of a text: a line per line break and one more, in cells.
  f32 TextHeight(const std::string& text) const {
    const size_t breaks = std::count(text.begin(), text.end(), '\n');
    return text.empty() ? 0.f : static_cast<f32>((breaks + 1) * m_font->GetCellHeight());
  }

  static std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2))) {
    char buffer[2048];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    return buffer;
  }

  static bool HasWhiteAndBlack(const std::vector<DWORD>& picture) {
    return std::count(picture.begin(), picture.end(), 0xFFFFFFu) > 0 &&
           std::count(picture.begin(), picture.end(), 0u) > 0;
  }

  // Thousands with dots: 1234567 as 1.234.567.
  static std::string Grouped(u32 value) {
    std::string digits = std::to_string(value);
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(static_cast<size_t>(at), ".");
    return digits;
  }

  // The device's resource-manager figures now.
  D3DDEVINFO_RESOURCEMANAGER Figures() const {
    D3DDEVINFO_RESOURCEMANAGER f{};
    plD3D9Device::From(m_engine->GetDevice())->GetResourceManagerFigures(&f);
    return f;
  }

  static std::string ResourceBlock(const char* name, const D3DRESOURCESTATS& s) {
    return Format(
        "Type : %s\nBytesDownloaded : %s bytes\nNumUsed         : %d\nNumUsedInVidMem : %d\nWorkingSet      : %d (%s "
        "bytes)\nTotalManaged    : %d (%s bytes)\n\n",
        name, Grouped(s.ApproxBytesDownloaded).c_str(), static_cast<int>(s.NumUsed),
        static_cast<int>(s.NumUsedInVidMem), static_cast<int>(s.WorkingSet), Grouped(s.WorkingSetBytes).c_str(),
        static_cast<int>(s.TotalManaged), Grouped(s.TotalBytes).c_str());
  }

  kgFontDx* m_font = nullptr;
};

TEST_F(Stats, StartsWithEveryPartAndSwitchesBits) {
  EXPECT_EQ(Display()->GetShowMask(), ~0u);
  Display()->SetShowBits(0x30, false);
  EXPECT_EQ(Display()->GetShowMask(), ~0x30u);
  Display()->SetShowBits(0x10, true);
  EXPECT_EQ(Display()->GetShowMask(), ~0x20u);
  EXPECT_TRUE(Display()->HasDeviceObjects());
  EXPECT_TRUE(Display()->GetQuery().HasQuery());
  EXPECT_EQ(Grouped(1234567), "1.234.567");
}

// Each text part alone gives its line, from the figures of the moment;
// the picture is that line with its shadow at (5, 0) and nothing else.
TEST_F(Stats, EachTextPartInTheBackBuffer) {
  const kgEngineDx& e = *m_engine;
  struct Case {
    u32 bit;
    std::function<std::string()> text;
  };
  const std::vector<Case> cases = {
      {kgStats::kShowFrameRate, [] { return std::string(" 0.0 fps   0.00 ms\n"); }},
      {kgStats::kShowTriangles, [&] { return Format("nTri  = %5d\n", e.GetPrimitiveCount()); }},
      {kgStats::kShowPrimitives, [&] { return Format("nPrim = %5d\n", e.GetDrawCallCount()); }},
      {kgStats::kShowVideoMemory,
       [&] {
         const D3DDEVINFO_RESOURCEMANAGER f = Figures();
         const double mega = 1048576.0;
         return Format(
             "Used VideoMem = %3d Mo  Free VideoMem = %3d Mo\nTexture in video  = %3.1f Mo Buffers in video  = %3.1f "
             "Mo\nTexture in system = %3.1f Mo Buffers in system = %3.1f Mo\n\n",
             static_cast<int>(e.GetUsedTextureMem() >> 20), static_cast<int>(e.GetAvailableTextureMem() >> 20),
             (f.stats[3].WorkingSetBytes + f.stats[4].WorkingSetBytes + f.stats[5].WorkingSetBytes) / mega,
             (f.stats[6].WorkingSetBytes + f.stats[7].WorkingSetBytes) / mega,
             (f.stats[3].TotalBytes + f.stats[4].TotalBytes + f.stats[5].TotalBytes) / mega,
             (f.stats[6].TotalBytes + f.stats[7].TotalBytes) / mega);
       }},
      {kgStats::kShowBanks,
       [&] {
         return Format(
             "nShader  = %4d nMesh  = %4d nLight = %4d\nnTextures= %4d nVB    = %4d nActor = %4d\nnTriMesh = %4d "
             "nMorph = %4d nPShad = %4d\nnFRShad  = %4d nFX    = %4d",
             e.GetShaderBank()->GetCount(), 0, 0, e.GetTextureCtrl()->GetTextureCount(), e.GetVertexCtrl()->GetCount(),
             0, 0, 0, e.GetPixelShaderBank()->GetCount(), 0, e.GetFXBank()->GetCount());
       }},
  };
  m_engine->AddDrawCounts(1234, 56);
  for (const Case& c : cases) {
    Display()->SetShowBits(~0u, false);
    Display()->SetShowBits(c.bit, true);
    std::string text;
    const std::vector<DWORD> shown = Picture([&] {
      text = c.text();
      Display()->Draw();
    });
    SCOPED_TRACE(text);
    EXPECT_EQ(std::string(Display()->GetText().GetText()), text);
    const std::vector<DWORD> expected = Picture([&] { Shadowed(0.f, text); });
    EXPECT_TRUE(HasWhiteAndBlack(shown));
    EXPECT_EQ(shown, expected);
  }
}

// The resource blocks start one font size below the main text, or at the
// top without one, and follow each other six lines apart; a managed texture
// of 4 MB shows in the texture block, its bytes with separators.
TEST_F(Stats, ResourceBlocksBelowTheMainText) {
  const f32 h = static_cast<f32>(m_font->GetNominalSize());
  const u32 before = Figures().stats[D3DRTYPE_TEXTURE].TotalBytes;
  kgTexturePtr big = kgMakeTexture(KR_NEW(krMEMCAT_GRAPH_IMAGES, kgTextureDx));
  big->CreateEmpty(1024, 1024, kgCT_A8R8G8B8, 1, false);
  ASSERT_EQ(Figures().stats[D3DRTYPE_TEXTURE].TotalBytes, before + 4194304u);
  for (bool withMain : {false, true}) {
    SCOPED_TRACE(withMain ? "with the frame-rate line" : "alone");
    Display()->SetShowBits(~0u, false);
    Display()->SetShowBits(kgStats::ResourceBit(D3DRTYPE_TEXTURE) | kgStats::ResourceBit(D3DRTYPE_VERTEXBUFFER), true);
    if (withMain) Display()->SetShowBits(kgStats::kShowFrameRate, true);
    D3DDEVINFO_RESOURCEMANAGER figures{};
    const std::vector<DWORD> shown = Picture([&] {
      figures = Figures();
      Display()->Draw();
    });
    EXPECT_EQ(std::memcmp(&figures, &Display()->GetQuery().GetInfo(), sizeof(figures)), 0);
    const std::string textures = ResourceBlock("D3DRTYPE_TEXTURE", figures.stats[D3DRTYPE_TEXTURE]);
    EXPECT_NE(textures.find(Grouped(figures.stats[D3DRTYPE_TEXTURE].TotalBytes) + " bytes"), std::string::npos);
    const std::string main = withMain ? " 0.0 fps   0.00 ms\n" : "";
    const f32 y0 = TextHeight(main);
    const std::vector<DWORD> expected = Picture([&] {
      Shadowed(y0 + h, textures);
      Shadowed(y0 + 7.f * h, ResourceBlock("D3DRTYPE_VERTEXBUFFER", figures.stats[D3DRTYPE_VERTEXBUFFER]));
      if (withMain) Shadowed(0.f, main);
    });
    EXPECT_TRUE(HasWhiteAndBlack(shown));
    EXPECT_EQ(shown, expected);
  }
}

// Every part at once, the tables included, draws within the frame and
// leaves a main text of every line.
TEST_F(Stats, EveryPartTogether) {
  m_engine->ShowStats(true);
  m_engine->BeginFrame();
  m_engine->EndFrame();
  EXPECT_EQ(Display()->GetDrawCount(), 1u);
  const std::string text = Display()->GetText().GetText();
  for (const char* part : {"fps", "nTri", "nPrim", "Used VideoMem", "nFX"})
    EXPECT_NE(text.find(part), std::string::npos) << part;
}

}  // namespace
