// A bitmap font. Fonts are loaded and drawn by the font manager's fonts; so
// far only the engine's default-font slot exists.
#pragma once

class kgFontDx {
 public:
  kgFontDx() = default;
  virtual ~kgFontDx() = default;
  kgFontDx(const kgFontDx&) = delete;
  kgFontDx& operator=(const kgFontDx&) = delete;
};

// The process-wide default font (the engine's debug font), or null.
extern kgFontDx* g_pDefaultFont;
