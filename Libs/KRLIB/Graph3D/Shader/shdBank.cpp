#include "Graph3D/Shader/shdBank.h"

#include <cstring>

namespace {

i32 g_uniqueNameCounter = 0;

}  // namespace

void MakeUniqueName(krString& name) {
  const char* text = name.GetText();
  const char* dot = std::strrchr(text, '.');
  const u32 stem = dot ? static_cast<u32>(dot - text) : name.GetLength();
  krString base;
  base.AssignRange(name, 0, stem);
  krString extension(dot ? dot : "");
  krString unique;
  unique.Sprintf("%s<%d>%s", base.GetText(), ++g_uniqueNameCounter, extension.GetText());
  name = unique;
}
