// A started engine with a widget manager made the process's manager, run in
// a scratch folder where the tests write their definition files and images.
#pragma once

#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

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
    std::vector<u8> bytes(18, 0);
    bytes[2] = 2;
    bytes[12] = static_cast<u8>(width);
    bytes[13] = static_cast<u8>(width >> 8);
    bytes[14] = static_cast<u8>(height);
    bytes[15] = static_cast<u8>(height >> 8);
    bytes[16] = 32;
    bytes[17] = 0x28;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const u32 c = texel(x, y);
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<u8>(c >> (8 * i)));
      }
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                 static_cast<std::streamsize>(bytes.size()));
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
  DWORD Pixel(int x, int y) {
    IDirect3DSurface9* s = nullptr;
    EXPECT_EQ(m_engine->GetDevice()->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &s), D3D_OK);
    s->Release();
    DWORD c;
    std::memcpy(&c, plD3D9Surface::From(s)->Span(x, y, 1), 4);
    return c & 0x00FFFFFF;
  }

  size_t DrawCalls() const { return Device()->FrameDrawCalls().size(); }

  static krWString Wide(const char* text) {
    krWString out;
    for (const char* p = text; *p; ++p) out.AppendChar(static_cast<krWChar>(*p));
    return out;
  }

  std::unique_ptr<koWidgetManager> m_manager;
};
