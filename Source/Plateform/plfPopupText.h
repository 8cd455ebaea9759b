// Text pop-ups pinned above a point of the world: each line of the text is
// measured and the block is centred on the point's screen position.
#pragma once

#include <functional>

#include "Core/krStringBasic.h"
#include "Core/krTypes.h"
#include "Math/kmPnt3.h"

// The width of the widest line of a text: lines end at a line feed or a
// carriage return, and other characters below 32 take no room. measure
// answers the width of count characters.
f32 plfWidestLine(const krWString& text, const std::function<f32(const krWChar* line, u32 count)>& measure);

class kgFontDx;

// Draws the text with the font (the engine's when null) centred on the
// point's screen position (depth 0.01) when the point lies in front of the
// camera.
void plfDrawPopupText(const kmPnt3<float>& point, const krWString& text, u32 colour, kgFontDx* font);
