#include "Graph3D/Shader/shdBank.h"

#include <cstring>

namespace {

i32 g_uniqueNameCounter = 0;

}  // namespace

void MakeUniqueName(krString& name) {
  const char* text = name.GetText();
  const char* fileName = text;
  for (const char* c = text; *c; ++c)
    if (*c == '/' || *c == '\\') fileName = c + 1;
  const char* dot = std::strrchr(fileName, '.');
  const u32 stem = dot ? static_cast<u32>(dot - text) : name.GetLength();
  krString base;
  base.AssignRange(name, 0, stem);
  krString extension(dot ? dot + 1 : "");
  krString unique;
  unique.Sprintf("%s<%d>%s", base.GetText(), ++g_uniqueNameCounter, extension.GetText());
  name = unique;
}
