// The reading of an effect text: the preprocessor (includes, macros and
// conditional blocks) and the parser of the declarative effect language into
// the description an effect runs from. Every state assignment is checked here
// against the table of states and value ranges, so an effect never sends a
// state id or a literal value the device does not know.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "D3DX9/plD3DX9Effect.h"

namespace plD3DX9Fx {

// Maximum nesting of included files.
constexpr unsigned kMaxIncludeDepth = 16;
// What the include walk of one effect may open and read in all: past either,
// the effect is refused (a file included many times counts each time).
constexpr unsigned kMaxIncludeFiles = 1024;
constexpr size_t kMaxIncludeBytes = size_t(16) << 20;

// How a state's value is checked and converted.
enum class ValueKind : unsigned char {
  Bool,     // 0 or 1
  Enum,     // one of the state's named values (or their number)
  Mask,     // named bits combined with |
  UInt,     // any 32-bit number, up to the state's maximum
  Float,    // sent as the bits of a float
  Color,    // a 32-bit ARGB colour, or a float4 parameter
  Texture,  // a texture parameter
  Sampler,  // a sampler parameter
  Program,  // a vertex or pixel program
};

enum class StateTarget : unsigned char { Render, Stage, Sampler, Texture, SamplerBind, VertexShader, PixelShader };

struct NamedValue {
  const char* name;
  DWORD value;
};

struct StateInfo {
  const char* name;
  StateTarget target;
  DWORD id;
  ValueKind kind;
  const NamedValue* names;  // Enum and Mask, ended by a null name
  DWORD maximum;            // Enum and UInt
};

// The state of that name (case-insensitive), or null.
const StateInfo* FindState(const char* name);
// Whether the value is allowed for the state.
bool StateValueInRange(const StateInfo& state, DWORD value);

// The right-hand side of an assignment.
struct Value {
  enum Kind : unsigned char { Literal, Param, ProgramIndexed, Program, Null } kind = Literal;
  DWORD literal = 0;
  int param = -1;       // Param: the parameter read; ProgramIndexed: the program array
  int indexParam = -1;  // ProgramIndexed: the integer parameter that picks the element
  int program = -1;     // Program: index in the effect's program list
};

struct Assignment {
  const StateInfo* state = nullptr;
  UINT index = 0;  // stage, sampler or light index of Name[index]
  Value value;
};

// One node of the parameter tree: a top-level parameter, an array element,
// a structure member or an annotation.
struct Param {
  std::string name;  // own name ("Color"); elements carry their array's name
  std::string semantic;
  D3DXPARAMETER_CLASS cls = D3DXPC_SCALAR;
  D3DXPARAMETER_TYPE type = D3DXPT_VOID;
  UINT rows = 0, columns = 0, elements = 0;
  std::vector<int> children;     // elements, or members
  std::vector<int> annotations;  // indexes in the annotation list
  UINT offset = 0, count = 0;    // numeric slots in the value store
  int object = -1;               // textures, strings, samplers, programs: slot in their list
};

struct Program {
  const plD3DX9EffectProgram* definition = nullptr;
  DWORD version = 0;
  std::vector<int> arguments;
  std::vector<DWORD> tokens;
  std::vector<int> constantParams;  // one per constant of the definition
};

struct Pass {
  std::string name;
  std::vector<int> annotations;
  std::vector<Assignment> assignments;
};

struct Technique {
  std::string name;
  std::vector<int> annotations;
  std::vector<Pass> passes;
};

// Everything an effect text describes.
struct Description {
  std::vector<Param> params;  // every node; top-level ones listed below
  std::vector<int> topLevel;
  std::vector<Param> annotations;
  std::vector<Technique> techniques;
  std::vector<DWORD> values;                      // numeric values of params and annotations
  std::vector<std::string> strings;               // string objects
  std::vector<std::vector<Assignment>> samplers;  // sampler_state blocks
  std::vector<Program> programs;
  UINT textureCount = 0;           // texture objects
  UINT programSlots = 0;           // program objects of program parameters
  std::vector<int> programOfSlot;  // program slot -> program index (-1 for NULL)
};

// Preprocesses and parses the text. On a fault answers false and appends
// one "(line): error: text\n" per fault to *errors.
bool Parse(const char* text, size_t length, const D3DXMACRO* defines, ID3DXInclude* include, Description* out,
           std::string* errors);

}  // namespace plD3DX9Fx
