// The statistics display: the main text of each part of the show mask, and
// the picture it leaves in the back buffer, compared with the texts the test
// expects drawn where they belong (white over a black copy one pixel lower
// and to the right), tables and blocks below the main text.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "../BackBuffer.h"
#include "Graph3D/Disp/kgStats.h"
#include "Graph3D/LowLevel/kgFontDx.h"
#include "Graph3D/LowLevel/kgFontManager.h"
#include "Graph3D/LowLevel/kgTextureCtrl.h"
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
    return std::count(picture.begin(), picture.end(), 0xFFFFFFu) > 0 && std::count(picture.begin(), picture.end(), 0u) > 0;
  }

  static std::string ResourceBlock(const char* name) {
    return Format(
        "Type : %s\nBytesDownloaded : 0 bytes\nNumUsed         : 0\nNumUsedInVidMem : 0\nWorkingSet      : 0 (0 "
        "bytes)\nTotalManaged    : 0 (0 bytes)\n\n",
        name);
  }

  kgFontDx* m_font = nullptr;
};

TEST_F(Stats, StartsWithEveryPartAndSwitchesBits) {
  EXPECT_EQ(Display()->GetShowMask(), ~0u);
  Display()->SetShowBits(0x30, false);
  EXPECT_EQ(Display()->GetShowMask(), ~0x30u);
  Display()->SetShowBits(0x10, true);
  EXPECT_EQ(Display()->GetShowMask(), ~0x20u);
  // The software device keeps no resource-manager figures: no query, and
  // the blocks read zero.
  EXPECT_TRUE(Display()->HasDeviceObjects());
  EXPECT_FALSE(Display()->GetQuery().HasQuery());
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
         return Format(
             "Used VideoMem = %3d Mo  Free VideoMem = %3d Mo\nTexture in video  = 0.0 Mo Buffers in video  = 0.0 "
             "Mo\nTexture in system = 0.0 Mo Buffers in system = 0.0 Mo\n\n",
             static_cast<int>(e.GetUsedTextureMem() >> 20), static_cast<int>(e.GetAvailableTextureMem() >> 20));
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
// top without one, and follow each other six lines apart.
TEST_F(Stats, ResourceBlocksBelowTheMainText) {
  const f32 h = static_cast<f32>(m_font->GetNominalSize());
  for (bool withMain : {false, true}) {
    SCOPED_TRACE(withMain ? "with the frame-rate line" : "alone");
    Display()->SetShowBits(~0u, false);
    Display()->SetShowBits(kgStats::ResourceBit(D3DRTYPE_TEXTURE) | kgStats::ResourceBit(D3DRTYPE_VERTEXBUFFER), true);
    if (withMain) Display()->SetShowBits(kgStats::kShowFrameRate, true);
    const std::vector<DWORD> shown = Picture([&] { Display()->Draw(); });
    const std::string main = withMain ? " 0.0 fps   0.00 ms\n" : "";
    const f32 y0 = TextHeight(main);
    const std::vector<DWORD> expected = Picture([&] {
      Shadowed(y0 + h, ResourceBlock("D3DRTYPE_TEXTURE"));
      Shadowed(y0 + 7.f * h, ResourceBlock("D3DRTYPE_VERTEXBUFFER"));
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
