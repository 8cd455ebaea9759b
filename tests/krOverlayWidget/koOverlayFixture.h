// A started engine with a widget manager made the process's manager, run in
// a scratch folder where the tests write their definition files and images.
#pragma once

#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "../tools/SampleTga.h"
#include "BackBuffer.h"
#include "D3D9/plD3D9Surface.h"
#include "Graph3D/LowLevel/kgFontDx.h"
#include "Graph3D/LowLevel/kgFontManager.h"
#include "OverlayWidget/koWidgetManager.h"
#include "krGraph3D/kgEngineFixture.h"

class koOverlayFixture : public kgEngineFixture {
 protected:
  void SetUp() override {
    kgEngineFixture::SetUp();
    ASSERT_TRUE(Start());
    m_manager = std::make_unique<koWidgetManager>();
    ASSERT_TRUE(m_manager->Init());
  }
  void TearDown() override {
    m_manager.reset();
    kgEngineFixture::TearDown();
  }

  koWidget* Root() { return m_manager->GetRootWidget(); }
  koWidget* Widget(i32 id) { return m_manager->GetWidget(id); }

  static void WriteText(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

  // A 32-bit top-down TGA image; the function gives A8R8G8B8 per texel.
  static void WriteTga(const std::string& path, int width, int height, const std::function<u32(int, int)>& texel) {
    std::vector<u32> pixels;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) pixels.push_back(texel(x, y));
    ASSERT_TRUE(WriteTga32(path, width, height, pixels));
  }

  // A frame of the overlay: clear to the background colour, the manager's
  // frame, and the end of the engine's frame.
  void Frame(u32 background = 0xFF000000u) {
    m_engine->SetBackgroundColor(background);
    m_engine->ClearBackground();
    m_engine->ClearZBuffer(1.f);
    m_engine->BeginFrame();
    m_manager->Process();
    m_manager->Render();
    m_engine->EndFrame();
  }

  // The back buffer's texel without its alpha.
  DWORD Pixel(int x, int y) { return TestSupport::BackBufferRgb(m_engine->GetDevice(), x, y); }

  size_t DrawCalls() const { return Device()->FrameDrawCalls().size(); }

  static krWString Wide(const char* text) {
    krWString out;
    for (const char* p = text; *p; ++p) out.AppendChar(static_cast<krWChar>(*p));
    return out;
  }

  std::unique_ptr<koWidgetManager> m_manager;
};
