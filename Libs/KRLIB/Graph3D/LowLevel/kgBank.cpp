/*
 * Builds a numbered variant of a bank key in place: "fx/a.dds" with 3 becomes "fx/a<3>dds".
 */
#include "Graph3D/LowLevel/kgBank.h"

#include <cstring>

void kgFormatUniqueKey(krString& key, i32 number) {
  const char* text = key.GetText();
  const char* fileName = text;
  // Searching after the last separator keeps a dot in a folder name from cutting the key.
  for (const char* c = text; *c; ++c)
    if (*c == '/' || *c == '\\') fileName = c + 1;
  const char* dot = std::strrchr(fileName, '.');
  const u32 stem = dot ? static_cast<u32>(dot - text) : key.GetLength();
  krString base;
  base.AssignRange(key, 0, stem);
  krString extension(dot ? dot + 1 : "");
  krString unique;
  unique.Sprintf("%s<%d>%s", base.GetText(), number, extension.GetText());
  key = unique;
}
