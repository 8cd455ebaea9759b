// A ".fnt" bitmap-font image built in memory for the tests that load fonts;
// every field can be spoilt by a test.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "Core/krTypes.h"
#include "TestSupport.h"

namespace TestSupport {

struct FontGlyph {
  u16 code;
  u16 x0, y0, x1, y1;
};

struct FontImage {
  i32 version = 1;
  i32 width = 16;
  i32 height = 8;
  i32 nominal = 10;
  i32 metric = 7;
  i32 cellWidth = 4;
  i32 cellHeight = 8;
  std::vector<FontGlyph> glyphs;
  i32 glyphCountDelta = 0;
  std::vector<u16> bitmap;  // width x height texels; zero when empty

  std::string Bytes() const {
    std::string s;
    for (i32 v : {version, width, height, nominal, metric, cellWidth, cellHeight}) Put32(s, static_cast<u32>(v));
    Put32(s, static_cast<u32>(glyphs.size()));
    for (const FontGlyph& g : glyphs) Put16(s, g.code);
    Put32(s, static_cast<u32>(static_cast<i32>(glyphs.size()) + glyphCountDelta));
    for (const FontGlyph& g : glyphs) {
      for (u16 v : {g.x0, g.y0, g.x1, g.y1}) Put16(s, v);
    }
    const size_t texels = static_cast<size_t>(std::max(width, 0)) * static_cast<size_t>(std::max(height, 0));
    for (size_t i = 0; i < texels; ++i) Put16(s, i < bitmap.size() ? bitmap[i] : 0);
    return s;
  }
};

}  // namespace TestSupport
