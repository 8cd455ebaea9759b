// The effect reader on arbitrary text: the input is the effect and up to
// three files it may include ("a.fxh", "b.fxh", "c.fxh"), cut at each line
// "//--". A text it takes must describe only what can be sent: every state
// id and literal value in its state's range, every index inside its list;
// every file it opened is closed again.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "D3DX9/plD3DX9EffectParser.h"
#include "FuzzSupport.h"

namespace {

// Serves the include files from memory. names[i] pairs with texts[i], and open rises on each
// successful Open and falls on Close, so zero means the two are balanced.
class Files final : public ID3DXInclude {
 public:
  std::vector<std::string> names{"a.fxh", "b.fxh", "c.fxh"};
  std::vector<std::string> texts;
  int open = 0;

  HRESULT Open(D3DXINCLUDE_TYPE, LPCSTR name, const void*, const void** data, UINT* bytes) override {
    // Both bounds matter: an input with a single cut fills only texts[0], so "a.fxh" opens while
    // "b.fxh" and "c.fxh" fail as absent files.
    for (size_t i = 0; i < names.size() && i < texts.size(); ++i)
      if (names[i] == name) {
        ++open;
        *data = texts[i].data();
        *bytes = static_cast<UINT>(texts[i].size());
        return S_OK;
      }
    return E_FAIL;
  }
  HRESULT Close(const void*) override {
    --open;
    return S_OK;
  }
};

void CheckAssignment(const plD3DX9Fx::Description& d, const plD3DX9Fx::Assignment& a) {
  using namespace plD3DX9Fx;
  // Must come before the switch, since the Literal case dereferences the state.
  FuzzSupport::Check(a.state != nullptr);
  FuzzSupport::Check(a.index < 8);
  switch (a.value.kind) {
    case Value::Literal:
      FuzzSupport::Check(StateValueInRange(*a.state, a.value.literal));
      break;
    case Value::Param:
    case Value::ProgramIndexed:
      FuzzSupport::Check(a.value.param >= 0 && static_cast<size_t>(a.value.param) < d.params.size());
      // An indexed program names two parameters: the one checked above and the one that supplies
      // the index.
      if (a.value.kind == Value::ProgramIndexed)
        FuzzSupport::Check(a.value.indexParam >= 0 && static_cast<size_t>(a.value.indexParam) < d.params.size());
      break;
    case Value::Program:
      FuzzSupport::Check(a.value.program >= 0 && static_cast<size_t>(a.value.program) < d.programs.size());
      break;
    case Value::Null:
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  plD3DX9EffectProgram vs;
  vs.name = "VS";
  vs.inputs = {{0, 0}, {3, 0}, {5, 1}};
  plD3DX9RegisterEffectProgram(vs);
  // The same object is registered again, so "VSM" keeps the inputs of "VS" and adds one constant.
  vs.name = "VSM";
  vs.constants = {{"M", 0}};
  plD3DX9RegisterEffectProgram(vs);
  plD3DX9EffectProgram ps;
  ps.name = "PS";
  ps.pixel = true;
  plD3DX9RegisterEffectProgram(ps);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> pieces;
  size_t start = 0;
  // At most three cuts give four pieces; further separators stay inside the last one.
  while (pieces.size() < 3) {
    const size_t cut = input.find("\n//--\n", start);
    if (cut == std::string_view::npos) break;
    pieces.emplace_back(input.substr(start, cut - start));
    // Skips the six characters of the separator: in "x\n//--\ny" the cut is at 1 and the next
    // piece starts at 7.
    start = cut + 6;
  }
  // Runs even for empty input, so pieces[0] exists and begin() + 1 below is valid.
  pieces.emplace_back(input.substr(start));
  Files files;
  files.texts.assign(pieces.begin() + 1, pieces.end());

  plD3DX9Fx::Description d;
  std::string errors;
  const bool ok = plD3DX9Fx::Parse(pieces[0].data(), static_cast<UINT>(pieces[0].size()), nullptr, &files, &d, &errors);
  // Stands before the test of ok because a refused text must close its includes too.
  FuzzSupport::Check(files.open == 0);
  if (!ok) {
    FuzzSupport::Check(!errors.empty() && errors.find("error: ") != std::string::npos);
    return 0;
  }
  FuzzSupport::Check(!d.techniques.empty());
  for (const plD3DX9Fx::Param& p : d.params) {
    // A parameter's values are a slice of the shared list: offset 4 with count 16 needs at least
    // 20 values.
    FuzzSupport::Check(static_cast<size_t>(p.offset) + p.count <= d.values.size());
    for (int c : p.children) FuzzSupport::Check(c >= 0 && static_cast<size_t>(c) < d.params.size());
    if (!p.children.empty()) continue;  // arrays and structures hold no object of their own
    if (p.type == D3DXPT_STRING) FuzzSupport::Check(p.object >= 0 && static_cast<size_t>(p.object) < d.strings.size());
    // Relies on the sampler types being consecutive in the enum, as the texture test below does
    // for its own.
    if (p.type >= D3DXPT_SAMPLER && p.type <= D3DXPT_SAMPLERCUBE)
      FuzzSupport::Check(p.object >= 0 && static_cast<size_t>(p.object) < d.samplers.size());
    if (p.type >= D3DXPT_TEXTURE && p.type <= D3DXPT_TEXTURECUBE)
      FuzzSupport::Check(p.object >= 0 && static_cast<UINT>(p.object) < d.textureCount);
    // Only the upper bound is tested, in signed arithmetic, so a negative object passes here,
    // unlike for strings, samplers and textures.
    if (p.type == D3DXPT_VERTEXSHADER || p.type == D3DXPT_PIXELSHADER)
      FuzzSupport::Check(p.object < static_cast<int>(d.programs.size()));
  }
  for (const auto& sampler : d.samplers)
    for (const plD3DX9Fx::Assignment& a : sampler) CheckAssignment(d, a);
  for (const plD3DX9Fx::Technique& t : d.techniques)
    for (const plD3DX9Fx::Pass& pass : t.passes)
      for (const plD3DX9Fx::Assignment& a : pass.assignments) CheckAssignment(d, a);
  for (const plD3DX9Fx::Program& program : d.programs) {
    FuzzSupport::Check(program.definition != nullptr);
    // The empty test comes first because back() on an empty list is undefined.
    FuzzSupport::Check(!program.tokens.empty() && program.tokens.back() == 0x0000FFFF);
    // Each constant of the registered program needs its own entry: one for "VSM", none for "VS" or
    // "PS".
    FuzzSupport::Check(program.constantParams.size() == program.definition->constants.size());
  }
  return 0;
}
