// The live values that hint and information texts of the in-game panels may
// hold: "@PROTO@@file@@section@@key" (an integer of a type-definition INI
// file), "@POPULATION" and "@TREASURE" (the city's). They are replaced just
// before a text is shown.
#pragma once

#include <vector>

#include "Core/krStringBasic.h"

// Expands the macros of the text in place, the "@PROTO" words first in the
// order they appear, then the population, then the treasure. A "@PROTO"
// word without a value is removed. An empty text is left alone.
void ExpandHintMacros(krWString& text);
// Appends every "@PROTO" word of the text, in order: from the "@" to the
// next space, tab, carriage return, line feed or the end.
void CollectProtoTokens(const krWString& text, std::vector<krWString>& tokens);
// The INI files the "@PROTO" words read are kept once read; the prototype
// layer's reload forgets them.
void ClearHintMacroCache();
