// Reads arbitrary bytes as a ".fnt" bitmap font on a running device. A file
// that is refused must leave the font without glyphs; one that is taken must
// let every glyph be copied into a cell, drawn and measured.

#include "Graph3D/LowLevel/kgFontDx.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "FuzzSupport.h"
#include "Graph3D/LowLevel/kgEngineDx.h"
#include "Graph3D/LowLevel/kgFontManager.h"
#include "Graph3D/LowLevel/kgGraphError.h"
#include "User32/plUser32.h"

namespace {

LRESULT MainProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzSupport::QuietEngine({krLOG_FILE, krLOG_FAILED, krLOG_WARNING_FILE, krLOG_WARNING, krLOG_ASSERT});
  FuzzSupport::EnterScratchFolder();
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = MainProc;
  wc.lpszClassName = "FuzzMainWindow";
  RegisterClassExA(&wc);
  HWND hwnd =
      CreateWindowExA(0, "FuzzMainWindow", "Main", WS_POPUP, 0, 0, 320, 240, nullptr, nullptr, nullptr, nullptr);
  // The engine lives for the whole run and ends before the memory manager
  // does (its regions go with it, and what they held with them).
  kgEngineDx* engine = KR_NEW(krMEMCAT_GRAPH, kgEngineDx);
  engine->Initialize();
  const bool started = engine->Start3D() && engine->Begin3D(&hwnd);
  // The font list keeps its storage from the first font on.
  if (started) KR_DELETE(engine->GetFontManager()->CreateFont("none.fnt", 64, 0, 2));
  if (!started) std::abort();
  std::atexit([] {
    kgEngineDx* engine = g_pEngine;
    engine->End3D();
    KR_DELETE(engine);
  });
  // The engine registered the graphics channels: the font ones are silenced
  // after it.
  FuzzSupport::QuietEngine({kgERR_FONT_DRAW, kgERR_FONT_INIT, kgERR_FONT_OPEN_FILE});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0xFFFFFu) return 0;
  FuzzSupport::Check(FuzzSupport::WriteFile("font.fnt", std::string_view(reinterpret_cast<const char*>(data), size)));
  kgFontManager* fonts = g_pEngine->GetFontManager();
  kgFontDx* font = fonts->CreateFont("font.fnt", 64, 0, 2);
  FuzzSupport::Check(font != nullptr);
  if (font->GetGlyphCount() == 0) {
    FuzzSupport::Check(font->GetPageCount() == 0);
  } else {
    std::vector<krWChar> text;
    for (u32 code = 0; code < 0x10000 && text.size() < 300; ++code)
      if (font->FindGlyph(static_cast<u16>(code))) text.push_back(static_cast<krWChar>(code == 0 ? 'x' : code));
    text.push_back(0);
    font->DrawStringW(3.f, 5.f, 0.5f, 0xFFFFFFFF, text.data(), 0);
    font->DrawStringW(3.f, 5.f, 0.5f, 0xFFFFFFFF, text.data(), 20);
    i32 w = 0, h = 0;
    FuzzSupport::Check(font->GetTextExtent(text.data(), &w, &h, 0) == S_OK);
    FuzzSupport::Check(h > 0);
  }
  KR_DELETE(font);
  return 0;
}
