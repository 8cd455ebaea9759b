/*
 * Assembles Direct3D shader assembly text into the token stream the device takes, and returns it
 * in a buffer object. D3DXAssembleShader gives the text to one Assembler, whose Run works line by
 * line. The version line must come first, because the register limits, instruction set and token
 * layout all depend on it. Each later line is split into a name, modifiers and operands, checked
 * against the instruction table and the register files, and appended as tokens. A bad instruction
 * adds a message and assembly goes on, so one call can report several faults; the tokens are
 * handed out only when there were none.
 */
#include "D3DX9/plD3DX9Shader.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "D3D9/plD3D9ShaderTokens.h"
#include "Win32/plShlwapi.h"

namespace {

// The size is fixed at construction and the bytes start as zero, so the pointer handed out stays
// good for as long as the object lives.
class Buffer final : public plComObject<ID3DXBuffer> {
 public:
  explicit Buffer(DWORD size) : m_bytes(size, 0) {}
  void* GetBufferPointer() override { return m_bytes.empty() ? nullptr : m_bytes.data(); }
  DWORD GetBufferSize() override { return static_cast<DWORD>(m_bytes.size()); }

 private:
  std::vector<unsigned char> m_bytes;
};

// Copies the data, so the source may go away afterwards. The size test matters because an empty
// buffer has a null pointer, which memcpy must not be given.
LPD3DXBUFFER MakeBuffer(const void* data, size_t size) {
  LPD3DXBUFFER buffer = new Buffer(static_cast<DWORD>(size));
  if (size) std::memcpy(buffer->GetBufferPointer(), data, size);
  return buffer;
}

// Which programs an instruction belongs to.
enum Where : unsigned {
  // One bit per profile, so a table row can name several. Assembler::Profile answers exactly one
  // of these five, and Instruction tests it against the row with a bitwise and.
  kVS1 = 1,   // vertex shader 1.1
  kVS2 = 2,   // vertex shader 2.0
  kPS10 = 4,  // pixel shader 1.0 to 1.3
  kPS14 = 8,  // pixel shader 1.4
  kPS2 = 16,  // pixel shader 2.0
  kVS = kVS1 | kVS2,
  kPS1 = kPS10 | kPS14,
  kAll = kVS | kPS1 | kPS2,
};

// An instruction takes exactly destinations + sources operands, and the destination, if it has
// one, is written first.
struct OpInfo {
  const char* name;
  DWORD opcode;
  int destinations;
  int sources;
  unsigned where;
};

const OpInfo kOps[] = {
    {"nop", D3DSIO_NOP, 0, 0, kAll},
    {"mov", D3DSIO_MOV, 1, 1, kAll},
    {"add", D3DSIO_ADD, 1, 2, kAll},
    {"sub", D3DSIO_SUB, 1, 2, kAll},
    {"mad", D3DSIO_MAD, 1, 3, kAll},
    {"mul", D3DSIO_MUL, 1, 2, kAll},
    {"rcp", D3DSIO_RCP, 1, 1, kVS | kPS2},
    {"rsq", D3DSIO_RSQ, 1, 1, kVS | kPS2},
    {"dp3", D3DSIO_DP3, 1, 2, kAll},
    {"dp4", D3DSIO_DP4, 1, 2, kAll},
    {"min", D3DSIO_MIN, 1, 2, kVS | kPS2},
    {"max", D3DSIO_MAX, 1, 2, kVS | kPS2},
    {"slt", D3DSIO_SLT, 1, 2, kVS},
    {"sge", D3DSIO_SGE, 1, 2, kVS},
    {"exp", D3DSIO_EXP, 1, 1, kVS | kPS2},
    {"log", D3DSIO_LOG, 1, 1, kVS | kPS2},
    {"lit", D3DSIO_LIT, 1, 1, kVS},
    {"dst", D3DSIO_DST, 1, 2, kVS},
    {"lrp", D3DSIO_LRP, 1, 3, kVS2 | kPS1 | kPS2},
    {"frc", D3DSIO_FRC, 1, 1, kVS | kPS2},
    {"m4x4", D3DSIO_M4x4, 1, 2, kVS | kPS2},
    {"m4x3", D3DSIO_M4x3, 1, 2, kVS | kPS2},
    {"m3x4", D3DSIO_M3x4, 1, 2, kVS | kPS2},
    {"m3x3", D3DSIO_M3x3, 1, 2, kVS | kPS2},
    {"m3x2", D3DSIO_M3x2, 1, 2, kVS | kPS2},
    {"pow", D3DSIO_POW, 1, 2, kVS2 | kPS2},
    {"crs", D3DSIO_CRS, 1, 2, kVS2 | kPS2},
    {"sgn", D3DSIO_SGN, 1, 3, kVS2},
    {"abs", D3DSIO_ABS, 1, 1, kVS2 | kPS2},
    {"nrm", D3DSIO_NRM, 1, 1, kVS2 | kPS2},
    {"sincos", D3DSIO_SINCOS, 1, 3, kVS2 | kPS2},
    {"mova", D3DSIO_MOVA, 1, 1, kVS2},
    {"expp", D3DSIO_EXPP, 1, 1, kVS},
    {"logp", D3DSIO_LOGP, 1, 1, kVS},
    {"cnd", D3DSIO_CND, 1, 3, kPS1},
    {"cmp", D3DSIO_CMP, 1, 3, kPS1 | kPS2},
    {"dp2add", D3DSIO_DP2ADD, 1, 3, kPS2},
    {"bem", D3DSIO_BEM, 1, 2, kPS14},
    {"tex", D3DSIO_TEX, 1, 0, kPS10},
    {"texld", D3DSIO_TEX, 1, 1, kPS14},  // two sources in 2.0
    {"texldp", D3DSIO_TEX, 1, 2, kPS2},
    {"texldb", D3DSIO_TEX, 1, 2, kPS2},
    {"texcoord", D3DSIO_TEXCOORD, 1, 0, kPS10},
    {"texcrd", D3DSIO_TEXCOORD, 1, 1, kPS14},
    {"texkill", D3DSIO_TEXKILL, 1, 0, kPS1 | kPS2},
    {"texbem", D3DSIO_TEXBEM, 1, 1, kPS10},
    {"texbeml", D3DSIO_TEXBEML, 1, 1, kPS10},
    {"texreg2ar", D3DSIO_TEXREG2AR, 1, 1, kPS10},
    {"texreg2gb", D3DSIO_TEXREG2GB, 1, 1, kPS10},
    {"texreg2rgb", D3DSIO_TEXREG2RGB, 1, 1, kPS10},
    {"texm3x2pad", D3DSIO_TEXM3x2PAD, 1, 1, kPS10},
    {"texm3x2tex", D3DSIO_TEXM3x2TEX, 1, 1, kPS10},
    {"texm3x3pad", D3DSIO_TEXM3x3PAD, 1, 1, kPS10},
    {"texm3x3tex", D3DSIO_TEXM3x3TEX, 1, 1, kPS10},
    {"texm3x3spec", D3DSIO_TEXM3x3SPEC, 1, 2, kPS10},
    {"texm3x3vspec", D3DSIO_TEXM3x3VSPEC, 1, 1, kPS10},
    {"texdp3tex", D3DSIO_TEXDP3TEX, 1, 1, kPS10},
    {"texm3x2depth", D3DSIO_TEXM3x2DEPTH, 1, 1, kPS10},
    {"texdp3", D3DSIO_TEXDP3, 1, 1, kPS10},
    {"texm3x3", D3DSIO_TEXM3x3, 1, 1, kPS10},
    {"texdepth", D3DSIO_TEXDEPTH, 1, 0, kPS14},
    {"phase", D3DSIO_PHASE, 0, 0, kPS14},
};

// Folds ASCII letters only, so the result does not depend on the locale.
bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (plWin32::ToLowerAscii(a[i]) != plWin32::ToLowerAscii(b[i])) return false;
  return true;
}

bool StartsNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualNoCase(text.substr(0, prefix.size()), prefix);
}

// The result is a view into the same text, so it lives no longer than that text. The casts keep
// isspace defined for bytes above 127, which may be negative as plain char. Carriage returns count
// as space, so lines ending in CR LF work.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// A register as written: type, number, relative address.
struct Register {
  // The number has its meaning within the type; for position, fog and point size it tells the
  // three outputs apart.
  DWORD type = 0;
  DWORD number = 0;
  bool relative = false;
  DWORD addressComponent = 0;  // of a0 in c[a0.x]
};

// Holds the state of a single assembly. Run clears neither the tokens nor the errors, so each text
// needs a new object. The parsing methods answer false after recording a message, and callers pass
// that straight up.
class Assembler {
 public:
  bool Run(std::string_view text);
  const std::vector<DWORD>& Tokens() const { return m_tokens; }
  const std::string& Errors() const { return m_errors; }

 private:
  // The format positions are 2 and 3 because the hidden object pointer counts as the first
  // argument.
  bool Error(const char* format, ...) __attribute__((format(printf, 2, 3)));
  bool Version(std::string_view line);
  bool Instruction(std::string_view line);
  bool Declaration(std::string_view name, const std::vector<std::string_view>& operands, bool coissue);
  bool Definition(const std::vector<std::string_view>& operands);
  bool ParseRegister(std::string_view text, Register* out);
  bool RegisterAllowed(const Register& r, bool destination);
  bool WriteMask(std::string_view components, DWORD* mask);
  bool Destination(std::string_view text, DWORD modifiers, DWORD* token);
  bool Source(std::string_view text, std::vector<DWORD>* tokens);
  bool IsVertex() const { return m_vertex; }
  unsigned Profile() const;
  bool Is2() const { return m_major >= 2; }

  // May hold a partial or faulty stream until Run has answered true.
  std::vector<DWORD> m_tokens;
  std::string m_errors;
  // Counts from 1 and includes blank and comment lines, so messages match the source text.
  unsigned m_line = 0;
  // Set together with the two version numbers by Version; until then the register and instruction
  // checks have nothing valid to go by.
  bool m_vertex = false;
  DWORD m_major = 0;
  DWORD m_minor = 0;
};

// Answers false in all cases so that a caller can report and fail in one statement. A long message
// is cut at 255 characters, and the second buffer leaves room for the line prefix and newline
// around it.
bool Assembler::Error(const char* format, ...) {
  char text[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  char line[320];
  std::snprintf(line, sizeof(line), "(%u): error: %s\n", m_line, text);
  m_errors += line;
  return false;
}

// Pixel shader 1.4 stands apart from 1.0 to 1.3 because its registers and texture instructions
// differ: ps.1.3 gives kPS10 and ps.1.4 gives kPS14.
unsigned Assembler::Profile() const {
  if (m_vertex) return m_major >= 2 ? kVS2 : kVS1;
  if (m_major >= 2) return kPS2;
  return m_minor >= 4 ? kPS14 : kPS10;
}

// "vs.1.1", "vs_2_0", "ps.1.4", "ps_2_0".
bool Assembler::Version(std::string_view line) {
  // The length is tested first so that the fixed positions below can be read. Both separators must
  // be the same, so "vs.1_1" is refused.
  if (line.size() != 6 || (line[2] != '.' && line[2] != '_') || line[4] != line[2])
    return Error("the first instruction must be the version, not \"%.*s\"", static_cast<int>(line.size()), line.data());
  const bool vertex = EqualNoCase(line.substr(0, 2), "vs");
  if (!vertex && !EqualNoCase(line.substr(0, 2), "ps")) return Error("unknown shader type \"%.*s\"", 2, line.data());
  if (!std::isdigit(static_cast<unsigned char>(line[3])) || !std::isdigit(static_cast<unsigned char>(line[5])))
    return Error("bad version \"%.*s\"", static_cast<int>(line.size()), line.data());
  const DWORD major = static_cast<DWORD>(line[3] - '0');
  const DWORD minor = static_cast<DWORD>(line[5] - '0');
  // Accepts vertex shaders 1.1 and 2.0 and pixel shaders 1.0 to 1.4 and 2.0. Another version would
  // also need a profile, register counts and table rows.
  const bool known = vertex ? ((major == 1 && minor == 1) || (major == 2 && minor == 0))
                            : ((major == 1 && minor <= 4) || (major == 2 && minor == 0));
  if (!known)
    return Error("unsupported version %s %u.%u", vertex ? "vs" : "ps", static_cast<unsigned>(major),
                 static_cast<unsigned>(minor));
  m_vertex = vertex;
  m_major = major;
  m_minor = minor;
  // The high half marks the shader type and the low half holds the version: ps.1.4 becomes
  // 0xFFFF0104.
  m_tokens.push_back((vertex ? 0xFFFE0000u : 0xFFFF0000u) | (major << 8) | minor);
  return true;
}

// Tries the prefixes in turn. When the prefix fits but the rest does not, the search goes on with
// the next row, and the error comes once no row is left. Whether the number exists in this version
// is left to RegisterAllowed.
bool Assembler::ParseRegister(std::string_view text, Register* out) {
  struct Name {
    const char* prefix;
    DWORD type;
    bool vertex;  // else pixel
    bool pixel;
  };
  static const Name kNames[] = {
      {"oPos", D3DSPR_RASTOUT, true, false}, {"oFog", D3DSPR_RASTOUT, true, false},
      {"oPts", D3DSPR_RASTOUT, true, false}, {"oDepth", D3DSPR_DEPTHOUT, false, true},
      {"oD", D3DSPR_ATTROUT, true, false},   {"oT", D3DSPR_TEXCRDOUT, true, false},
      {"oC", D3DSPR_COLOROUT, false, true},  {"r", D3DSPR_TEMP, true, true},
      {"v", D3DSPR_INPUT, true, true},       {"c", D3DSPR_CONST, true, true},
      {"a", D3DSPR_ADDR, true, false},       {"t", D3DSPR_TEXTURE, false, true},
      {"s", D3DSPR_SAMPLER, false, true},
  };
  for (const Name& n : kNames) {
    const std::string_view prefix(n.prefix);
    if (!StartsNoCase(text, prefix)) continue;
    // Skips names of the other shader type. This matters because a0 and t registers share one type
    // number, so after this point only the shader type tells them apart.
    if ((m_vertex && !n.vertex) || (!m_vertex && !n.pixel)) continue;
    std::string_view rest = text.substr(prefix.size());
    Register r;
    r.type = n.type;
    // These three outputs are written without a number and get one from their name, since they
    // share a single register type.
    if (n.type == D3DSPR_RASTOUT) {
      if (!rest.empty()) continue;
      r.number = EqualNoCase(prefix, "oPos")   ? D3DSRO_POSITION
                 : EqualNoCase(prefix, "oFog") ? D3DSRO_FOG
                                               : D3DSRO_POINT_SIZE;
      *out = r;
      return true;
    }
    if (n.type == D3DSPR_DEPTHOUT) {
      if (!rest.empty()) continue;
      *out = r;
      return true;
    }
    if (n.type == D3DSPR_CONST && !rest.empty() && rest.front() == '[') {
      // c[n], c[a0.x], c[n+a0.x], c[a0.x+n]
      if (rest.back() != ']')
        return Error("unclosed relative address \"%.*s\"", static_cast<int>(text.size()), text.data());
      // The rest starts with '[' and was just seen to end with ']', so it has at least two
      // characters and the subtraction cannot wrap.
      std::string_view inside = Trim(rest.substr(1, rest.size() - 2));
      DWORD number = 0;
      bool haveNumber = false;
      // Takes the parts between plus signs in either order, with at most one register and one
      // number. For c[a0.x+12] the first part sets relative and component 0, and the second sets
      // number 12.
      while (!inside.empty()) {
        size_t plus = inside.find('+');
        std::string_view part = Trim(inside.substr(0, plus));
        inside = plus == std::string_view::npos ? std::string_view() : inside.substr(plus + 1);
        if (StartsNoCase(part, "a0")) {
          if (r.relative) return Error("two address registers in \"%.*s\"", static_cast<int>(text.size()), text.data());
          r.relative = true;
          std::string_view component = part.substr(2);
          if (component.empty()) {
            r.addressComponent = 0;
          } else if (component.size() == 2 && component[0] == '.' && std::strchr("xyzw", component[1])) {
            // The position in "xyzw" is the component number, so ".z" gives 2.
            r.addressComponent = static_cast<DWORD>(std::strchr("xyzw", component[1]) - "xyzw");
          } else {
            return Error("bad address register \"%.*s\"", static_cast<int>(part.size()), part.data());
          }
          // Source writes a separate address token from version 2.0 on; in 1.1 there is no place
          // to record another component.
          if (m_major < 2 && r.addressComponent != 0) return Error("version 1.1 addresses by a0.x only");
        } else if (!part.empty() && part.find_first_not_of("0123456789") == std::string_view::npos &&
                   part.size() <= 5 && !haveNumber) {
          // The digits are copied because a string_view need not end in a zero, which strtoul
          // relies on. Five digits at most keep the number far from overflow.
          number = static_cast<DWORD>(std::strtoul(std::string(part).c_str(), nullptr, 10));
          haveNumber = true;
        } else {
          return Error("bad relative address \"%.*s\"", static_cast<int>(text.size()), text.data());
        }
      }
      // c[] is refused, while c[7] has a number and no register, and so comes out the same as c7.
      if (!haveNumber && !r.relative) return Error("empty relative address");
      r.number = number;
      *out = r;
      return true;
    }
    // The rest must be one to five digits; anything else may still fit a later prefix.
    if (rest.empty() || rest.size() > 5 || rest.find_first_not_of("0123456789") != std::string_view::npos) continue;
    r.number = static_cast<DWORD>(std::strtoul(std::string(rest).c_str(), nullptr, 10));
    *out = r;
    return true;
  }
  return Error("unknown register \"%.*s\"", static_cast<int>(text.size()), text.data());
}

// The register file of each type in the current version.
bool Assembler::RegisterAllowed(const Register& r, bool destination) {
  // Starting from 0 means a type without a case, or one whose count stays 0 in this version, is
  // refused at any number.
  DWORD count = 0;
  bool readable = true;
  bool writable = false;
  const unsigned p = Profile();
  switch (r.type) {
    case D3DSPR_TEMP:
      // Two temporaries in pixel shaders 1.0 to 1.3, six in 1.4, and twelve in the other profiles,
      // vertex shaders included.
      count = p == kPS10 ? 2 : p == kPS14 ? 6 : 12;
      writable = true;
      break;
    case D3DSPR_INPUT:
      count = m_vertex ? 16 : 2;
      break;
    case D3DSPR_CONST:
      count = m_vertex ? 8192 : (p == kPS2 ? 32 : 8);
      break;
    case D3DSPR_ADDR:  // a0 in vertex shaders, t in pixel shaders
      if (m_vertex) {
        count = 1;
        // a0 cannot be an ordinary source operand; it is read by indexing inside c[...], which
        // ParseRegister handles without coming here for a0 itself.
        readable = false;
        writable = true;
      } else {
        count = p == kPS10 ? 4 : p == kPS14 ? 6 : 8;
        // Up to 1.4 the texture instructions write t registers, while in 2.0 they are inputs.
        writable = p != kPS2;
      }
      break;
    case D3DSPR_RASTOUT:
      count = 3;
      readable = false;
      writable = true;
      break;
    case D3DSPR_ATTROUT:
      count = 2;
      readable = false;
      writable = true;
      break;
    case D3DSPR_TEXCRDOUT:
      count = 8;
      readable = false;
      writable = true;
      break;
    case D3DSPR_COLOROUT:
      count = p == kPS2 ? 4 : 0;
      readable = false;
      writable = true;
      break;
    case D3DSPR_DEPTHOUT:
      count = p == kPS2 ? 1 : 0;
      readable = false;
      writable = true;
      break;
    case D3DSPR_SAMPLER:
      count = p == kPS2 ? 16 : 0;
      break;
    default:
      break;
  }
  // Comes before the access tests, so a register this version does not have, such as oC0 in
  // ps.1.4, is reported as out of range.
  if (r.number >= count) return Error("register number %u out of range", static_cast<unsigned>(r.number));
  if (destination && !writable) return Error("the register cannot be written");
  if (!destination && !readable) return Error("the register cannot be read");
  if (r.relative && (!m_vertex || r.type != D3DSPR_CONST || destination))
    return Error("relative addressing of constants in vertex shaders only");
  return true;
}

// The token keeps a register type in two separate fields: its low three bits go to bits 28 to 30
// and the next two to bits 11 and 12. For the sampler type, 10, that gives 0x20000000 | 0x800.
DWORD TypeBits(DWORD type) {
  return ((type << D3DSP_REGTYPE_SHIFT) & D3DSP_REGTYPE_MASK) | ((type << D3DSP_REGTYPE_SHIFT2) & D3DSP_REGTYPE_MASK2);
}

// Accepts the position and colour letters alike in either case, even mixed in one operand. -1
// marks a character that is no component.
int ComponentIndex(char c) {
  switch (plWin32::ToLowerAscii(c)) {
    case 'x':
    case 'r':
      return 0;
    case 'y':
    case 'g':
      return 1;
    case 'z':
    case 'b':
      return 2;
    case 'w':
    case 'a':
      return 3;
    default:
      return -1;
  }
}

// Components must be in rising order without repeats, so "xzw" gives bits 0, 2 and 3, while "yx"
// and "xx" are refused. After a failure *mask may hold part of the result.
bool Assembler::WriteMask(std::string_view components, DWORD* mask) {
  *mask = 0;
  int last = -1;
  for (char c : components) {
    const int i = ComponentIndex(c);
    if (i < 0 || i <= last)
      return Error("bad write mask \".%.*s\"", static_cast<int>(components.size()), components.data());
    // Remembering the last index is what enforces the order.
    last = i;
    *mask |= D3DSP_WRITEMASK_0 << i;
  }
  if (!*mask) return Error("empty write mask");
  return true;
}

// Without a dot the whole register is written. Bit 31 marks a parameter token, so r0.xy with no
// modifiers becomes 0x80030000. The modifiers come in already shifted to their place.
bool Assembler::Destination(std::string_view text, DWORD modifiers, DWORD* token) {
  DWORD mask = D3DSP_WRITEMASK_ALL;
  const size_t dot = text.find('.');
  if (dot != std::string_view::npos) {
    if (!WriteMask(text.substr(dot + 1), &mask)) return false;
    text = text.substr(0, dot);
  }
  Register r;
  if (!ParseRegister(Trim(text), &r) || !RegisterAllowed(r, true)) return false;
  *token = 0x80000000u | TypeBits(r.type) | (r.number & D3DSP_REGNUM_MASK) | mask | modifiers;
  return true;
}

// Peels the operand from the outside in: the sign or "1-", then the swizzle, then the suffix, and
// what is left is the register. Appends one token, or two for a relative constant in version 2.0,
// so callers must not count operands as tokens.
bool Assembler::Source(std::string_view text, std::vector<DWORD>* tokens) {
  DWORD modifier = D3DSPSM_NONE;
  bool negate = false;
  if (!text.empty() && text.front() == '-') {
    negate = true;
    text = Trim(text.substr(1));
  } else if (text.size() > 2 && text[0] == '1' && text[1] == '-') {
    modifier = D3DSPSM_COMP;
    text = Trim(text.substr(2));
  }
  // The swizzle after the last dot outside brackets.
  std::string_view swizzle;
  bool hasSwizzle = false;
  // The bracket decides what the last dot means: in c[a0.x+4] it belongs to the address register,
  // and in c[a0.x+4].xyz it starts the swizzle.
  const size_t close = text.rfind(']');
  const size_t dot = text.rfind('.');
  if (dot != std::string_view::npos && (close == std::string_view::npos || dot > close)) {
    hasSwizzle = true;
    swizzle = text.substr(dot + 1);
    text = text.substr(0, dot);
  }
  // A register suffix: _bias, _bx2, _x2, _dz, _db, _dw, _da, _abs.
  const size_t underscore = text.rfind('_');
  if (underscore != std::string_view::npos && (close == std::string_view::npos || underscore > close)) {
    std::string_view suffix = text.substr(underscore + 1);
    text = text.substr(0, underscore);
    const bool ps1 = !m_vertex && m_major < 2;
    // The token has one modifier field, so "1-" cannot be joined with a suffix.
    if (modifier != D3DSPSM_NONE) return Error("two source modifiers");
    if (ps1 && EqualNoCase(suffix, "bias")) {
      modifier = negate ? D3DSPSM_BIASNEG : D3DSPSM_BIAS;
    } else if (ps1 && EqualNoCase(suffix, "bx2")) {
      modifier = negate ? D3DSPSM_SIGNNEG : D3DSPSM_SIGN;
    } else if (ps1 && m_minor >= 4 && EqualNoCase(suffix, "x2")) {
      modifier = negate ? D3DSPSM_X2NEG : D3DSPSM_X2;
    } else if (ps1 && m_minor >= 4 && (EqualNoCase(suffix, "dz") || EqualNoCase(suffix, "db"))) {
      modifier = D3DSPSM_DZ;
    } else if (ps1 && m_minor >= 4 && (EqualNoCase(suffix, "dw") || EqualNoCase(suffix, "da"))) {
      modifier = D3DSPSM_DW;
    } else if (m_major >= 2 && !m_vertex && EqualNoCase(suffix, "abs")) {
      modifier = negate ? D3DSPSM_ABSNEG : D3DSPSM_ABS;
    } else {
      return Error("unknown source modifier \"_%.*s\"", static_cast<int>(suffix.size()), suffix.data());
    }
    // Cleared so that the test below does not replace the suffix's modifier with plain negation.
    negate = false;
  }
  if (negate) modifier = D3DSPSM_NEG;
  if (modifier != D3DSPSM_NONE && modifier != D3DSPSM_NEG && m_vertex)
    return Error("vertex shaders only negate their sources");

  // Equal to .xyzw, each component reading itself.
  DWORD swizzleBits = D3DVS_NOSWIZZLE;
  if (hasSwizzle) {
    if (swizzle.empty() || swizzle.size() > 4)
      return Error("bad swizzle \".%.*s\"", static_cast<int>(swizzle.size()), swizzle.data());
    int component[4];
    // A short swizzle repeats its last letter, so ".x" reads x four times and ".xy" reads x, y, y,
    // y.
    for (size_t i = 0; i < 4; ++i) {
      const int c = ComponentIndex(swizzle[i < swizzle.size() ? i : swizzle.size() - 1]);
      if (c < 0) return Error("bad swizzle \".%.*s\"", static_cast<int>(swizzle.size()), swizzle.data());
      component[i] = c;
    }
    // The default must go first, because the fields are combined with a bitwise or. Each component
    // takes two bits from bit 16 on, so ".xy" gives 0x540000.
    swizzleBits = 0;
    for (int i = 0; i < 4; ++i) swizzleBits |= static_cast<DWORD>(component[i]) << (D3DVS_SWIZZLE_SHIFT + 2 * i);
  }
  Register r;
  if (!ParseRegister(Trim(text), &r) || !RegisterAllowed(r, false)) return false;
  if (r.relative && r.number >= 8192) return Error("constant number out of range");
  tokens->push_back(0x80000000u | TypeBits(r.type) | (r.number & D3DSP_REGNUM_MASK) | swizzleBits |
                    (modifier << D3DSP_SRCMOD_SHIFT) | (r.relative ? D3DSHADER_ADDRMODE_RELATIVE : 0));
  if (r.relative && m_major >= 2) {
    // The address register token of version 2.0: a0 with the component
    // replicated.
    const DWORD c = r.addressComponent;
    // For a0.z, c is 2 and the four copies make 0xAA, placed in the swizzle field.
    const DWORD replicate = (c | (c << 2) | (c << 4) | (c << 6)) << D3DVS_SWIZZLE_SHIFT;
    tokens->push_back(0x80000000u | TypeBits(D3DSPR_ADDR) | replicate);
  }
  return true;
}

// Splits at commas outside square brackets and trims each part. The views point into the text
// given, which must outlive them. An empty part between two commas is kept, so that Instruction
// can report it.
std::vector<std::string_view> SplitOperands(std::string_view text) {
  std::vector<std::string_view> out;
  int depth = 0;
  size_t start = 0;
  // Runs one step past the last character so that the final operand, which no comma follows, is
  // stored too.
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] == '[') ++depth;
    if (i < text.size() && text[i] == ']') --depth;
    if (i == text.size() || (text[i] == ',' && depth == 0)) {
      out.push_back(Trim(text.substr(start, i - start)));
      start = i + 1;
    }
  }
  // Text without operands comes out as one empty part; dropping it gives nop and phase the count
  // of zero that their rows ask for.
  if (out.size() == 1 && out[0].empty()) out.clear();
  return out;
}

// Writes six tokens: the instruction, the constant register and the four values as raw float bits.
bool Assembler::Definition(const std::vector<std::string_view>& operands) {
  if (operands.size() != 5) return Error("def takes a constant and four values");
  Register r;
  // Checked as a source because RegisterAllowed treats constants as not writable; def is the one
  // instruction that sets them.
  if (!ParseRegister(operands[0], &r) || !RegisterAllowed(r, false)) return false;
  if (r.type != D3DSPR_CONST || r.relative) return Error("def defines a constant register");
  // From version 2.0 the instruction token tells how many tokens follow it, here the register and
  // four values; in 1.x that field stays 0.
  m_tokens.push_back(D3DSIO_DEF | (Is2() ? 5u << D3DSI_INSTLENGTH_SHIFT : 0));
  m_tokens.push_back(0x80000000u | TypeBits(D3DSPR_CONST) | r.number | D3DSP_WRITEMASK_ALL);
  for (int i = 1; i < 5; ++i) {
    // A copy, because strtof needs a terminating zero.
    const std::string value(operands[i]);
    char* end = nullptr;
    // errno must be cleared first, since strtof sets it on a range error but does not reset it on
    // success. The value is refused when any text is left over or the number does not fit a float.
    errno = 0;
    const float f = std::strtof(value.c_str(), &end);
    if (value.empty() || *end != '\0' || errno == ERANGE) return Error("bad value \"%s\"", value.c_str());
    DWORD bits;
    // Copies the bits rather than converting the number, so 1.0 is stored as 0x3F800000.
    std::memcpy(&bits, &f, 4);
    m_tokens.push_back(bits);
  }
  return true;
}

// The usage is part of the instruction name, after "dcl_". Vertex inputs need one with an optional
// index, samplers need a texture type, and the other pixel inputs take none.
bool Assembler::Declaration(std::string_view name, const std::vector<std::string_view>& operands, bool coissue) {
  if (coissue) return Error("dcl cannot be co-issued");
  if (operands.size() != 1) return Error("dcl takes one register");
  if (!m_vertex && m_major < 2) return Error("dcl needs version 2.0 in pixel shaders");
  // For "dcl_texcoord1" this is "texcoord1". A name of four characters gives an empty usage, and
  // the separator is tested on the next line.
  std::string_view usage = name.size() > 3 ? name.substr(4) : std::string_view();
  if (name.size() > 3 && name[3] != '_')
    return Error("unknown instruction \"%.*s\"", static_cast<int>(name.size()), name.data());
  DWORD declaration = 0x80000000u;
  std::string_view reg = operands[0];
  const size_t dot = reg.find('.');
  Register r;
  // Tested as a source, since the registers dcl accepts are inputs and samplers, which are read
  // and not written.
  if (!ParseRegister(Trim(reg.substr(0, dot)), &r) || !RegisterAllowed(r, false)) return false;
  if (m_vertex) {
    if (r.type != D3DSPR_INPUT) return Error("dcl declares vertex inputs");
    // The position in this list is written to the token as the usage number, so the order must
    // stay that of D3DDECLUSAGE.
    static const char* const kUsages[] = {"position", "blendweight", "blendindices", "normal",     "psize",
                                          "texcoord", "tangent",     "binormal",     "tessfactor", "positiont",
                                          "color",    "fog",         "depth",        "sample"};
    bool found = false;
    for (DWORD u = 0; u < 14 && !found; ++u) {
      const std::string_view word(kUsages[u]);
      if (!StartsNoCase(usage, word)) continue;
      std::string_view index = usage.substr(word.size());
      // What follows the word must be an index of up to two digits. This also keeps similar words
      // apart: "positiont" starts with "position", but the "t" left over sends the search on to
      // its own entry.
      if (index.size() > 2 || index.find_first_not_of("0123456789") != std::string_view::npos) continue;
      const DWORD n = index.empty() ? 0 : static_cast<DWORD>(std::strtoul(std::string(index).c_str(), nullptr, 10));
      // The usage index has four bits in the token.
      if (n > 15) continue;
      // texcoord1 is usage 5 with index 1, which makes the declaration token 0x80010005.
      declaration |= (u << D3DSP_DCL_USAGE_SHIFT) | (n << D3DSP_DCL_USAGEINDEX_SHIFT);
      found = true;
    }
    if (!found) return Error("unknown usage \"%.*s\"", static_cast<int>(usage.size()), usage.data());
  } else if (r.type == D3DSPR_SAMPLER) {
    if (EqualNoCase(usage, "2d"))
      declaration |= D3DSTT_2D;
    else if (EqualNoCase(usage, "cube"))
      declaration |= D3DSTT_CUBE;
    else if (EqualNoCase(usage, "volume"))
      declaration |= D3DSTT_VOLUME;
    else
      return Error("a sampler is declared _2d, _cube or _volume");
  } else if (r.type == D3DSPR_TEXTURE || r.type == D3DSPR_INPUT) {
    // These registers carry only a write mask, so a plain "dcl" is their correct form.
    if (!usage.empty()) return Error("texture and colour inputs take no usage");
  } else {
    return Error("dcl declares inputs and samplers");
  }
  DWORD mask = D3DSP_WRITEMASK_ALL;
  if (dot != std::string_view::npos && !WriteMask(reg.substr(dot + 1), &mask)) return false;
  const DWORD destination = 0x80000000u | TypeBits(r.type) | (r.number & D3DSP_REGNUM_MASK) | mask;
  // Two tokens follow, the declaration and the register, which is the length recorded from version
  // 2.0 on.
  m_tokens.push_back(D3DSIO_DCL | (Is2() ? 2u << D3DSI_INSTLENGTH_SHIFT : 0));
  m_tokens.push_back(declaration);
  m_tokens.push_back(destination);
  return true;
}

// Handles one trimmed line, which must not be empty because its first character is read at once.
// Tokens reach the stream only after the whole instruction has been checked, except in dcl and
// def, which write their own.
bool Assembler::Instruction(std::string_view line) {
  bool coissue = false;
  if (line.front() == '+') {
    coissue = true;
    line = Trim(line.substr(1));
  }
  size_t space = 0;
  while (space < line.size() && !std::isspace(static_cast<unsigned char>(line[space]))) ++space;
  std::string_view word = line.substr(0, space);
  const std::vector<std::string_view> operands = SplitOperands(Trim(line.substr(space)));
  for (std::string_view o : operands)
    if (o.empty()) return Error("empty operand");
  if (coissue && (m_vertex || m_major >= 2)) return Error("co-issue belongs to pixel shaders 1.x");

  // Both are taken out before the modifiers are split off, because the underscore in dcl_2d begins
  // a usage and not a modifier.
  if (StartsNoCase(word, "dcl")) return Declaration(word, operands, coissue);
  if (EqualNoCase(word, "def")) return Definition(operands);

  // The name, then its modifiers: _x2 _x4 _x8 _d2 _d4 _d8 _sat _pp _centroid.
  const size_t underscore = word.find('_');
  // Without an underscore the position is npos and the whole word is the name.
  const std::string_view name = word.substr(0, underscore);
  DWORD modifiers = 0;
  for (std::string_view rest = underscore == std::string_view::npos ? std::string_view() : word.substr(underscore);
       !rest.empty();) {
    // The remaining text starts with an underscore, so the search begins at 1. For mul_x2_sat the
    // first turn takes "x2" and leaves "_sat" for the second.
    const size_t next = rest.find('_', 1);
    const std::string_view m = rest.substr(1, next == std::string_view::npos ? std::string_view::npos : next - 1);
    rest = next == std::string_view::npos ? std::string_view() : rest.substr(next);
    // The shift is a signed number in four bits: 1, 2 and 3 multiply by 2, 4 and 8, while 15, 14
    // and 13 stand for -1, -2 and -3 and divide by them.
    static const struct {
      const char* text;
      DWORD shift;
    } kShifts[] = {{"x2", 1}, {"x4", 2}, {"x8", 3}, {"d2", 15}, {"d4", 14}, {"d8", 13}};
    bool known = false;
    for (const auto& s : kShifts) {
      if (!EqualNoCase(m, s.text)) continue;
      if (m_vertex || m_major >= 2 || (modifiers & D3DSP_DSTSHIFT_MASK))
        return Error("modifier \"_%s\" not allowed here", s.text);
      // Version 2.0 has already been turned away above, so the minor number alone decides here.
      if ((s.shift == 3 || s.shift == 13) && m_minor < 4) return Error("modifier \"_%s\" needs version 1.4", s.text);
      // A non-zero shift also marks the field as taken, which is how a second shift on the same
      // instruction is found.
      modifiers |= s.shift << D3DSP_DSTSHIFT_SHIFT;
      known = true;
    }
    if (EqualNoCase(m, "sat")) {
      if (m_vertex) return Error("vertex shaders do not saturate");
      modifiers |= D3DSPDM_SATURATE;
      known = true;
    } else if (EqualNoCase(m, "pp") || EqualNoCase(m, "centroid")) {
      if (m_vertex || m_major < 2)
        return Error("modifier \"_%.*s\" needs pixel shader 2.0", static_cast<int>(m.size()), m.data());
      modifiers |= EqualNoCase(m, "pp") ? D3DSPDM_PARTIALPRECISION : D3DSPDM_MSAMPCENTROID;
      known = true;
    }
    if (!known) return Error("unknown instruction modifier \"_%.*s\"", static_cast<int>(m.size()), m.data());
  }

  const OpInfo* op = nullptr;
  for (const OpInfo& o : kOps)
    if (EqualNoCase(name, o.name)) op = &o;
  if (!op) return Error("unknown instruction \"%.*s\"", static_cast<int>(name.size()), name.data());
  // Working copies, since the texture instructions adjust them below and the table is constant.
  unsigned where = op->where;
  int sources = op->sources;
  DWORD controls = 0;
  // The table lists texld for 1.4 with one source; 2.0 is admitted here, and the next test gives
  // it the second source.
  if (op->opcode == D3DSIO_TEX && EqualNoCase(name, "texld")) where |= kPS2;
  if (op->opcode == D3DSIO_TEX && m_major >= 2) {
    // From 2.0 on the sources are the coordinates and a sampler register, and the control bits
    // tell texldp and texldb from texld under the shared opcode.
    sources = 2;
    if (EqualNoCase(name, "texldp")) controls = D3DSI_TEXLD_PROJECT;
    if (EqualNoCase(name, "texldb")) controls = D3DSI_TEXLD_BIAS;
  }
  if (!(where & Profile()))
    return Error("\"%.*s\" is not an instruction of %s %u.%u", static_cast<int>(name.size()), name.data(),
                 m_vertex ? "vs" : "ps", static_cast<unsigned>(m_major), static_cast<unsigned>(m_minor));
  // Pixel shader 1.2 brought these.
  static const DWORD kSince12[] = {D3DSIO_DP4,    D3DSIO_CMP,          D3DSIO_TEXREG2RGB, D3DSIO_TEXDP3TEX,
                                   D3DSIO_TEXDP3, D3DSIO_TEXM3x2DEPTH, D3DSIO_TEXM3x3};
  if (!m_vertex && m_major == 1 && m_minor < 2 &&
      std::find(std::begin(kSince12), std::end(kSince12), op->opcode) != std::end(kSince12))
    return Error("\"%.*s\" needs pixel shader 1.2", static_cast<int>(name.size()), name.data());
  if (static_cast<int>(operands.size()) != op->destinations + sources)
    return Error("\"%.*s\" takes %d operands, not %d", static_cast<int>(name.size()), name.data(),
                 op->destinations + sources, static_cast<int>(operands.size()));

  // Collected apart from the stream because the instruction token comes first and holds their
  // count, which is known only after the sources are parsed.
  std::vector<DWORD> parameters;
  if (op->destinations) {
    DWORD destination;
    if (!Destination(operands[0], modifiers, &destination)) return false;
    parameters.push_back(destination);
  } else if (modifiers) {
    // The modifier bits live in the destination token, so an instruction without one has nowhere
    // to put them.
    return Error("modifiers need a destination");
  }
  for (int i = 0; i < sources; ++i) {
    const std::string_view source = operands[static_cast<size_t>(op->destinations + i)];
    if (!Source(source, &parameters)) return false;
    // Reads the type back from the last token by joining the two fields TypeBits made: 0x20000800
    // gives 2 | 8 = 10, the sampler type. After a relative constant in 2.0 that token is the
    // address register, which is not a sampler either, so the test still holds.
    const DWORD type = ((parameters.back() & D3DSP_REGTYPE_MASK) >> D3DSP_REGTYPE_SHIFT) |
                       ((parameters.back() & D3DSP_REGTYPE_MASK2) >> D3DSP_REGTYPE_SHIFT2);
    // A sampler is required as the second source of a 2.0 texture load and refused in every other
    // source, so one comparison covers both faults.
    const bool samplerSlot = op->opcode == D3DSIO_TEX && m_major >= 2 && i == 1;
    if ((type == D3DSPR_SAMPLER) != samplerSlot)
      return Error(samplerSlot ? "texld samples a sampler register" : "a sampler is read by texld only");
  }
  DWORD instruction = op->opcode | controls | (coissue ? D3DSI_COISSUE : 0);
  // Counts tokens, not operands: mov r0, c[a0.x+3] in vs_2_0 has two operands but three parameter
  // tokens, which makes the instruction 0x03000001.
  if (Is2()) instruction |= static_cast<DWORD>(parameters.size()) << D3DSI_INSTLENGTH_SHIFT;
  m_tokens.push_back(instruction);
  m_tokens.insert(m_tokens.end(), parameters.begin(), parameters.end());
  return true;
}

// Answers true only if a version was found and every later line assembled. A bad version stops at
// once, because the other lines could not be judged without it.
bool Assembler::Run(std::string_view text) {
  bool ok = true;
  bool haveVersion = false;
  size_t start = 0;
  m_line = 0;
  // The start may equal the size, so a last line without a newline, an empty text or a trailing
  // newline each end cleanly; an empty line is simply skipped.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    ++m_line;
    // npos is the largest value, so the minimum is whichever comment mark comes first, or npos
    // when the line has neither.
    const size_t comment = std::min(line.find(';'), line.find("//"));
    if (comment != std::string_view::npos) line = line.substr(0, comment);
    line = Trim(line);
    if (line.empty()) continue;
    if (!haveVersion) {
      if (!Version(line)) return false;
      haveVersion = true;
      continue;
    }
    // Goes on after a fault to collect further messages, while ok keeps the result false.
    if (!Instruction(line)) ok = false;
  }
  if (!haveVersion) {
    Error("the text holds no version instruction");
    return false;
  }
  // The end token closes the stream the device reads.
  m_tokens.push_back(D3DSHADER_END);
  return ok;
}

}  // namespace

// The new buffer is zero-filled and belongs to the caller. A size of 0 succeeds and gives a buffer
// whose pointer is null.
HRESULT D3DXCreateBuffer(DWORD size, LPD3DXBUFFER* buffer) {
  if (!buffer) return D3DERR_INVALIDCALL;
  *buffer = new Buffer(size);
  return D3D_OK;
}

HRESULT D3DXAssembleShader(LPCSTR srcData, UINT srcDataLen, const D3DXMACRO* defines, LPD3DXINCLUDE include,
                           DWORD flags, LPD3DXBUFFER* shader, LPD3DXBUFFER* errorMsgs) {
  (void)flags;
  // Both outputs are cleared before any check, so each failure leaves them null unless there are
  // messages to return. Either may be null when the caller does not want it.
  if (shader) *shader = nullptr;
  if (errorMsgs) *errorMsgs = nullptr;
  // Macros and include handlers are not supported, and the call is refused rather than assembled
  // without them.
  if (!srcData || defines || include) return D3DERR_INVALIDCALL;
  // The text ends at its length or at a terminating zero before it.
  const size_t length = strnlen(srcData, srcDataLen);
  Assembler assembler;
  if (!assembler.Run(std::string_view(srcData, length))) {
    if (errorMsgs) {
      // One byte more than the length, so the terminating zero is copied and the messages can be
      // read as a C string.
      const std::string& errors = assembler.Errors();
      *errorMsgs = MakeBuffer(errors.c_str(), errors.size() + 1);
    }
    return D3DXERR_INVALIDDATA;
  }
  // The buffer size is in bytes, four per token.
  if (shader) *shader = MakeBuffer(assembler.Tokens().data(), assembler.Tokens().size() * sizeof(DWORD));
  return D3D_OK;
}
