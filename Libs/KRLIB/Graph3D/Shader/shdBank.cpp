#include "Graph3D/Shader/shdBank.h"

#include <cstring>

#include "Graph3D/Shader/shdShader.h"

namespace {

i32 g_uniqueNameCounter = 0;

}  // namespace

u32 shdBank::NameTraits::Hash(const krString& name) {
  u32 h = 0;
  for (u32 i = 0; i < name.GetLength(); ++i) h = 2 * h ^ static_cast<u8>(name[i]);
  return h;
}

bool shdBank::NameTraits::Equal(const krString& a, const krString& b) {
  return krString::StrICmp(a.GetText(), b.GetText()) == 0;
}

shdBank::shdBank(dispDev* stateCache) : m_pStateCache(stateCache) {}

shdBank::~shdBank() { m_shaders.Clear(); }

std::shared_ptr<shdShader>& shdBank::GetSlot(const krString& name) {
  return m_shaders.Insert(name, name, std::shared_ptr<shdShader>(), nullptr)->m_value;
}

std::shared_ptr<shdShader> shdBank::Find(const krString& name) const {
  const std::shared_ptr<shdShader>* slot = m_shaders.Find(name);
  return slot ? *slot : std::shared_ptr<shdShader>();
}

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
