/*
 * Decodes version 1 pixel shader tokens into a list of instructions, interprets that list for one
 * pixel at a time, and collects the inputs a vertex shader declares. Compile does the checking:
 * register numbers and parameter counts are verified once, and Run then indexes its register
 * arrays without bounds checks. Native code attached to a pixel shader takes the place of the list
 * in Run. A failed Compile can leave a partial list behind, so Run needs Runnable to be true
 * first.
 */
#include "D3D9/plD3D9Program.h"

#include <algorithm>
#include <cstring>

#include "D3D9/plD3D9Shader.h"
#include "D3D9/plD3D9ShaderTokens.h"

namespace {

// Values inside a version 1 program stay within this range.
constexpr float kRange = 8.f;
constexpr int kTemps = 8;
// Register numbers below this also index io.texcoord, so it must not exceed
// plD3D9ProgramCoordinateSets.
constexpr int kTextures = 4;
constexpr int kConstants = 8;
constexpr DWORD kParameterBit = 0x80000000u;

// The type number is split in the token: the second field holds its high bits, and its smaller
// shift puts them just above the three low ones.
int RegisterType(DWORD token) {
  return static_cast<int>(((token & D3DSP_REGTYPE_MASK) >> D3DSP_REGTYPE_SHIFT) |
                          ((token & D3DSP_REGTYPE_MASK2) >> D3DSP_REGTYPE_SHIFT2));
}

// The shift is a signed four-bit number, so 15, 14 and 13 stand for -1, -2 and -3: a value of 1
// with shift 14 gives 0.25.
float Shifted(float v, int shift) {
  switch (shift) {
    case 1:
      return v * 2.f;
    case 2:
      return v * 4.f;
    case 3:
      return v * 8.f;
    case 15:
      return v * 0.5f;
    case 14:
      return v * 0.25f;
    case 13:
      return v * 0.125f;
    default:
      return v;
  }
}

float Modified(float v, DWORD modifier) {
  switch (modifier) {
    case D3DSPSM_NEG:
      return -v;
    case D3DSPSM_BIAS:
      return v - 0.5f;
    case D3DSPSM_BIASNEG:
      return 0.5f - v;
    case D3DSPSM_SIGN:
      return 2.f * v - 1.f;
    case D3DSPSM_SIGNNEG:
      return 1.f - 2.f * v;
    case D3DSPSM_COMP:
      return 1.f - v;
    case D3DSPSM_X2:
      return 2.f * v;
    case D3DSPSM_X2NEG:
      return -2.f * v;
    default:
      return v;
  }
}

bool KnownModifier(DWORD modifier) { return modifier <= D3DSPSM_X2NEG && modifier != D3DSPSM_DZ; }

// Run relies on these counts to know which operands it has read, so an opcode added here also
// needs its own case there; without one it would run as D3DSIO_CMP.
bool Arithmetic(DWORD opcode, int* sources) {
  switch (opcode) {
    case D3DSIO_MOV:
      *sources = 1;
      return true;
    case D3DSIO_ADD:
    case D3DSIO_SUB:
    case D3DSIO_MUL:
    case D3DSIO_DP3:
    case D3DSIO_DP4:
      *sources = 2;
      return true;
    case D3DSIO_MAD:
    case D3DSIO_LRP:
    case D3DSIO_CND:
    case D3DSIO_CMP:
      *sources = 3;
      return true;
    default:
      return false;
  }
}

}  // namespace

// Inputs are kept in the order of their declarations, whatever register each one names, and those
// past plD3D9ProgramInputs are dropped. A usage token of 0x80010005 gives the pair (5, 1).
void plD3D9VertexProgramCode::ReadDeclarations(const std::vector<DWORD>& tokens) {
  m_inputs.clear();
  size_t i = 1;
  while (i < tokens.size() && tokens[i] != D3DSHADER_END) {
    const DWORD opcode = tokens[i] & D3DSI_OPCODE_MASK;
    if (opcode == D3DSIO_COMMENT) {
      i += 1 + ((tokens[i] >> D3DSI_COMMENTSIZE_SHIFT) & 0x7FFF);
      continue;
    }
    if (opcode == D3DSIO_DCL && i + 2 < tokens.size()) {
      const DWORD usage = tokens[i + 1];
      if (RegisterType(tokens[i + 2]) == D3DSPR_INPUT && m_inputs.size() < plD3D9ProgramInputs)
        m_inputs.emplace_back(usage & 0x1F, (usage >> D3DSP_DCL_USAGEINDEX_SHIFT) & 0xF);
      i += 3;
      continue;
    }
    ++i;
  }
}

// A successful Compile sets m_sets as well, so native code must be attached after it for this
// count to hold. The clamp keeps the count within io.texcoord.
void plD3D9PixelProgramCode::Attach(plD3D9NativePixelProgram program, int coordinateSets) {
  m_native = program;
  m_sets = std::clamp(coordinateSets, 0, plD3D9ProgramCoordinateSets);
}

bool plD3D9PixelProgramCode::Compile(const std::vector<DWORD>& tokens) {
  m_compiled = false;
  m_code.clear();
  m_definedMask = 0;
  int sets = 0;
  // The high half marks a pixel shader, then come major and minor version: 0xFFFF0103 (1.3) passes
  // and 0xFFFF0104 fails.
  if (tokens.empty() || (tokens[0] & 0xFFFFFF00u) != 0xFFFF0100u || (tokens[0] & 0xFF) > 3) return false;
  size_t i = 1;
  for (;;) {
    if (i >= tokens.size()) return false;
    const DWORD token = tokens[i];
    if (token == D3DSHADER_END) break;
    const DWORD opcode = token & D3DSI_OPCODE_MASK;
    if (opcode == D3DSIO_COMMENT) {
      i += 1 + ((token >> D3DSI_COMMENTSIZE_SHIFT) & 0x7FFF);
      continue;
    }
    if (opcode == D3DSIO_NOP) {
      ++i;
      continue;
    }
    // Handled before the search for parameters below, because raw floats need not have the top bit
    // set: 1.0 is 0x3F800000.
    if (opcode == D3DSIO_DEF) {
      if (i + 5 >= tokens.size()) return false;
      const int index = static_cast<int>(tokens[i + 1] & D3DSP_REGNUM_MASK);
      if (index >= kConstants) return false;
      std::memcpy(m_defined[index], &tokens[i + 2], sizeof m_defined[index]);
      m_definedMask |= 1u << index;
      i += 6;
      continue;
    }
    // The parameters follow the instruction; each has its top bit set.
    size_t end = i + 1;
    while (end < tokens.size() && (tokens[end] & kParameterBit)) ++end;
    const size_t parameters = end - i - 1;
    if (parameters == 0) return false;
    Instruction in;
    in.opcode = opcode;
    const DWORD dest = tokens[i + 1];
    in.destType = RegisterType(dest);
    in.destIndex = static_cast<int>(dest & D3DSP_REGNUM_MASK);
    in.writeMask = (dest >> 16) & 0xF;
    in.shift = static_cast<int>((dest & D3DSP_DSTSHIFT_MASK) >> D3DSP_DSTSHIFT_SHIFT);
    in.saturate = (dest & D3DSPDM_SATURATE) != 0;
    if (opcode == D3DSIO_TEX || opcode == D3DSIO_TEXCOORD) {
      if (parameters != 1 || in.destType != D3DSPR_TEXTURE || in.destIndex >= kTextures) return false;
      // The register number is also the coordinate set, and sets count from 0: a lone read into
      // texture register 2 needs 3.
      sets = std::max(sets, in.destIndex + 1);
    } else {
      int count = 0;
      // The exact count keeps the source loop inside both the tokens and in.sources: D3DSIO_MAD
      // must have 4 parameters.
      if (!Arithmetic(opcode, &count) || parameters != static_cast<size_t>(1 + count)) return false;
      if (in.destType != D3DSPR_TEMP && in.destType != D3DSPR_TEXTURE) return false;
      if (in.destIndex >= (in.destType == D3DSPR_TEMP ? kTemps : kTextures)) return false;
      in.sourceCount = count;
      for (int s = 0; s < count; ++s) {
        const DWORD src = tokens[i + 2 + s];
        Source& source = in.sources[s];
        source.type = RegisterType(src);
        source.index = static_cast<int>(src & D3DSP_REGNUM_MASK);
        source.swizzle = (src >> D3DVS_SWIZZLE_SHIFT) & 0xFF;
        source.modifier = (src & D3DSP_SRCMOD_MASK) >> D3DSP_SRCMOD_SHIFT;
        // Any other register type gets limit 0, so that every index fails the test below.
        const int limit = source.type == D3DSPR_TEMP      ? kTemps
                          : source.type == D3DSPR_TEXTURE ? kTextures
                          : source.type == D3DSPR_CONST   ? kConstants
                          : source.type == D3DSPR_INPUT   ? 2
                                                          : 0;
        if (source.index >= limit || !KnownModifier(source.modifier)) return false;
      }
    }
    m_code.push_back(in);
    i = end;
  }
  m_sets = sets;
  m_compiled = true;
  return true;
}

void plD3D9PixelProgramCode::Run(plD3D9PixelProgramIO& io, const float* constants,
                                 const plD3D9ProgramSampler& sampler) const {
  if (m_native) {
    m_native(io, constants, sampler);
    return;
  }
  float temps[kTemps][4] = {};
  float textures[kTextures][4] = {};
  const auto read = [&](const Source& s, float out[4]) {
    const float* r = nullptr;
    switch (s.type) {
      case D3DSPR_TEMP:
        r = temps[s.index];
        break;
      case D3DSPR_TEXTURE:
        r = textures[s.index];
        break;
      case D3DSPR_INPUT:
        r = io.color[s.index];
        break;
      default:
        // Compile lets through one type besides those above, D3DSPR_CONST; a value the program
        // defines itself wins over the caller's constant.
        r = (m_definedMask >> s.index) & 1 ? m_defined[s.index] : constants + 4 * s.index;
        break;
    }
    // Two bits of the swizzle pick each channel: 0xE4 keeps the order, 0xFF copies channel 3 to
    // all four.
    for (int c = 0; c < 4; ++c) out[c] = Modified(r[(s.swizzle >> (2 * c)) & 3], s.modifier);
  };
  for (const Instruction& in : m_code) {
    // Kept apart from the registers, so an instruction can read the register it writes.
    float result[4] = {0.f, 0.f, 0.f, 0.f};
    if (in.opcode == D3DSIO_TEX) {
      const float* t = io.texcoord[in.destIndex];
      sampler.Sample(in.destIndex, t, result);
    } else if (in.opcode == D3DSIO_TEXCOORD) {
      for (int c = 0; c < 3; ++c) result[c] = std::clamp(io.texcoord[in.destIndex][c], 0.f, 1.f);
      result[3] = 1.f;
    } else {
      float a[4], b[4], c[4];
      read(in.sources[0], a);
      if (in.sourceCount > 1) read(in.sources[1], b);
      if (in.sourceCount > 2) read(in.sources[2], c);
      switch (in.opcode) {
        case D3DSIO_MOV:
          std::copy(a, a + 4, result);
          break;
        case D3DSIO_ADD:
          for (int k = 0; k < 4; ++k) result[k] = a[k] + b[k];
          break;
        case D3DSIO_SUB:
          for (int k = 0; k < 4; ++k) result[k] = a[k] - b[k];
          break;
        case D3DSIO_MUL:
          for (int k = 0; k < 4; ++k) result[k] = a[k] * b[k];
          break;
        case D3DSIO_MAD:
          for (int k = 0; k < 4; ++k) result[k] = a[k] * b[k] + c[k];
          break;
        case D3DSIO_LRP:
          for (int k = 0; k < 4; ++k) result[k] = a[k] * b[k] + (1.f - a[k]) * c[k];
          break;
        case D3DSIO_DP3:
          std::fill(result, result + 4, a[0] * b[0] + a[1] * b[1] + a[2] * b[2]);
          break;
        case D3DSIO_DP4:
          std::fill(result, result + 4, a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3]);
          break;
        case D3DSIO_CND:
          // A value of exactly 0.5 selects c here, while in the comparison below exactly 0 selects
          // b.
          for (int k = 0; k < 4; ++k) result[k] = a[k] > 0.5f ? b[k] : c[k];
          break;
        default:  // D3DSIO_CMP
          for (int k = 0; k < 4; ++k) result[k] = a[k] >= 0.f ? b[k] : c[k];
          break;
      }
    }
    float* dest = in.destType == D3DSPR_TEXTURE ? textures[in.destIndex] : temps[in.destIndex];
    for (int k = 0; k < 4; ++k) {
      if (!((in.writeMask >> k) & 1)) continue;
      // The shift comes before the clamp: 0.75 doubled is 1.5, stored as 1 when saturating and as
      // 1.5 otherwise.
      float v = Shifted(result[k], in.shift);
      v = in.saturate ? std::clamp(v, 0.f, 1.f) : std::clamp(v, -kRange, kRange);
      dest[k] = v;
    }
  }
  // Temporary 0 is the program's output; it may hold up to kRange either way until here.
  for (int k = 0; k < 4; ++k) io.out[k] = std::clamp(temps[0][k], 0.f, 1.f);
}

bool plD3D9AttachVertexProgram(IDirect3DVertexShader9* shader, plD3D9NativeVertexProgram program) {
  if (!shader) return false;
  plD3D9VertexShader::From(shader)->Program().Attach(program);
  return true;
}

// A null program makes Run use the compiled tokens again, yet coordinateSets still replaces their
// count.
bool plD3D9AttachPixelProgram(IDirect3DPixelShader9* shader, plD3D9NativePixelProgram program, int coordinateSets) {
  if (!shader) return false;
  plD3D9PixelShader::From(shader)->Program().Attach(program, coordinateSets);
  return true;
}
