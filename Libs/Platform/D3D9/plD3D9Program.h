// Programs the software device runs in place of the fixed-function stages.
// A vertex program is native code registered by the effect layer for a
// program an effect names; a pixel program is native code too, or a pixel
// shader of versions 1.0 to 1.3 whose tokens the device interprets
// (texture reads and the arithmetic instructions of those versions).
#pragma once

#include <utility>
#include <vector>

#include "D3D9/plD3D9.h"

constexpr int plD3D9ProgramCoordinateSets = 8;
constexpr int plD3D9ProgramInputs = 16;

// One vertex through a vertex program: the inputs in the order of the
// program's declarations (missing components 0, 0, 0, 1), and what it
// writes: the clip-space position, two colours, eight coordinate sets and
// the fog factor (1: no fog).
struct plD3D9VertexProgramIO {
  float input[plD3D9ProgramInputs][4];
  float position[4];
  float color[2][4];
  float texcoord[plD3D9ProgramCoordinateSets][4];
  float fog;
};

// One pixel through a pixel program: the interpolated colours and
// coordinate sets, and the colour it writes (each channel 0..1).
struct plD3D9PixelProgramIO {
  float color[2][4];
  float texcoord[plD3D9ProgramCoordinateSets][4];
  float out[4];
};

// What a pixel program samples: the texture of a stage, filtered with the
// stage's sampler states, at (u, v) or in a cube's direction (x, y, z);
// channels 0..1, (0, 0, 0, 1) without a texture.
class plD3D9ProgramSampler {
 public:
  virtual void Sample(int stage, const float coordinates[3], float out[4]) const = 0;

 protected:
  ~plD3D9ProgramSampler() = default;
};

using plD3D9NativeVertexProgram = void (*)(plD3D9VertexProgramIO& io, const float* constants);
using plD3D9NativePixelProgram = void (*)(plD3D9PixelProgramIO& io, const float* constants,
                                          const plD3D9ProgramSampler& sampler);

// The vertex side of a shader: the inputs its tokens declare (usage, usage
// index) and the native code, when one is attached.
class plD3D9VertexProgramCode {
 public:
  void ReadDeclarations(const std::vector<DWORD>& tokens);
  void Attach(plD3D9NativeVertexProgram program) { m_native = program; }
  bool Runnable() const { return m_native != nullptr; }
  plD3D9NativeVertexProgram Native() const { return m_native; }
  const std::vector<std::pair<DWORD, DWORD>>& Inputs() const { return m_inputs; }

 private:
  plD3D9NativeVertexProgram m_native = nullptr;
  std::vector<std::pair<DWORD, DWORD>> m_inputs;
};

// The pixel side of a shader: native code when attached, else its tokens
// when the interpreter reads every instruction of them.
class plD3D9PixelProgramCode {
 public:
  // Reads a version 1.0-1.3 program; false (and not runnable) for another
  // version or an instruction the interpreter does not run.
  bool Compile(const std::vector<DWORD>& tokens);
  void Attach(plD3D9NativePixelProgram program, int coordinateSets);
  bool Runnable() const { return m_native != nullptr || m_compiled; }
  // The coordinate sets the program reads.
  int CoordinateSets() const { return m_sets; }
  void Run(plD3D9PixelProgramIO& io, const float* constants, const plD3D9ProgramSampler& sampler) const;

  struct Source {
    int type = 0;
    int index = 0;
    DWORD swizzle = 0xE4;
    DWORD modifier = 0;
  };
  struct Instruction {
    DWORD opcode = 0;
    int destType = 0;
    int destIndex = 0;
    DWORD writeMask = 0xF;
    int shift = 0;
    bool saturate = false;
    int sourceCount = 0;
    Source sources[3];
  };

 private:
  plD3D9NativePixelProgram m_native = nullptr;
  bool m_compiled = false;
  int m_sets = 0;
  std::vector<Instruction> m_code;
  float m_defined[8][4] = {};
  unsigned m_definedMask = 0;
};

// Attaches native code to a shader of the software device; false for a
// null shader.
bool plD3D9AttachVertexProgram(IDirect3DVertexShader9* shader, plD3D9NativeVertexProgram program);
bool plD3D9AttachPixelProgram(IDirect3DPixelShader9* shader, plD3D9NativePixelProgram program, int coordinateSets);
