// The texts of the action buttons: localised keys and wide formatting.
#pragma once

#include "Core/krStringBasic.h"
#include "Core/krTypes.h"

// The localised text of a key (empty when no file has it).
krWString entLocalText(const char* key);
// The localised text of the action's key in the action key table.
krWString entActionKeyText(u32 action);

// A wide text from a narrow format, in which "%ls" takes wide texts.
template <class... Args>
void entFormatWide(krWString& out, const char* format, Args... args) {
  krWString wideFormat;
  StringToUnicodeInto(krString(format), wideFormat);
  out.Sprintf(wideFormat.GetText(), args...);
}
