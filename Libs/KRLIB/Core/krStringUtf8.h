// Conversions between UTF-8 text and the engine's wide (UTF-16) strings:
// characters above U+FFFF take a surrogate pair; a malformed sequence, an
// overlong form or a lone surrogate becomes U+FFFD, and the conversion goes
// on with the next byte or unit.
#pragma once

#include "Core/krStringBasic.h"

krWString Utf8ToUnicode(const char* text);
krString UnicodeToUtf8(const krWString& text);
