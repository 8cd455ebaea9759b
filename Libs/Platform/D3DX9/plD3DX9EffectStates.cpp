// The states an effect pass may assign, by their effect-language names, with
// the values each accepts.
#include <strings.h>

#include "D3D9/plD3D9Types.h"
#include "D3DX9/plD3DX9EffectParser.h"

namespace plD3DX9Fx {

namespace {

// Each of these name lists ends with a null name, which is where StateValueInRange stops; the 0
// beside it is not an accepted value. A list without that entry would be read past its end.
constexpr NamedValue kBool[] = {{"false", 0}, {"true", 1}, {nullptr, 0}};
// ZEnable has a third value, 2, so it is checked as an Enum with its own list; a Bool row would
// refuse the 2.
constexpr NamedValue kZEnable[] = {{"false", 0}, {"true", 1}, {"usew", 2}, {nullptr, 0}};
// Numbering starts at 1, so FillMode 0 is refused although it is below the row's maximum.
constexpr NamedValue kFill[] = {{"point", 1}, {"wireframe", 2}, {"solid", 3}, {nullptr, 0}};
constexpr NamedValue kShade[] = {{"flat", 1}, {"gouraud", 2}, {"phong", 3}, {nullptr, 0}};
// Shared by the colour and alpha rows of both source and destination blend. Their maximum of 15
// repeats the last number here, so a new value needs those rows changed as well: StateValueInRange
// compares with the maximum before it searches the list.
constexpr NamedValue kBlend[] = {
    {"zero", 1},         {"one", 2},           {"srccolor", 3},         {"invsrccolor", 4},  {"srcalpha", 5},
    {"invsrcalpha", 6},  {"destalpha", 7},     {"invdestalpha", 8},     {"destcolor", 9},    {"invdestcolor", 10},
    {"srcalphasat", 11}, {"bothsrcalpha", 12}, {"bothinvsrcalpha", 13}, {"blendfactor", 14}, {"invblendfactor", 15},
    {nullptr, 0}};
constexpr NamedValue kCull[] = {{"none", 1}, {"cw", 2}, {"ccw", 3}, {nullptr, 0}};
constexpr NamedValue kCmp[] = {{"never", 1},    {"less", 2},         {"equal", 3},  {"lessequal", 4}, {"greater", 5},
                               {"notequal", 6}, {"greaterequal", 7}, {"always", 8}, {nullptr, 0}};
constexpr NamedValue kFog[] = {{"none", 0}, {"exp", 1}, {"exp2", 2}, {"linear", 3}, {nullptr, 0}};
constexpr NamedValue kStencilOp[] = {{"keep", 1},   {"zero", 2}, {"replace", 3}, {"incrsat", 4}, {"decrsat", 5},
                                     {"invert", 6}, {"incr", 7}, {"decr", 8},    {nullptr, 0}};
constexpr NamedValue kMaterialSource[] = {{"material", 0}, {"color1", 1}, {"color2", 2}, {nullptr, 0}};
// Separate bits, so names combine freely: red | alpha is 1 | 8 = 9. Together they make 15, the
// row's maximum, which StateValueInRange uses as the mask of permitted bits.
constexpr NamedValue kColorWrite[] = {{"red", 1}, {"green", 2}, {"blue", 4}, {"alpha", 8}, {nullptr, 0}};
constexpr NamedValue kBlendOp[] = {{"add", 1}, {"subtract", 2}, {"revsubtract", 3},
                                   {"min", 4}, {"max", 5},      {nullptr, 0}};
constexpr NamedValue kTextureOp[] = {{"disable", 1},
                                     {"selectarg1", 2},
                                     {"selectarg2", 3},
                                     {"modulate", 4},
                                     {"modulate2x", 5},
                                     {"modulate4x", 6},
                                     {"add", 7},
                                     {"addsigned", 8},
                                     {"addsigned2x", 9},
                                     {"subtract", 10},
                                     {"addsmooth", 11},
                                     {"blenddiffusealpha", 12},
                                     {"blendtexturealpha", 13},
                                     {"blendfactoralpha", 14},
                                     {"blendtexturealphapm", 15},
                                     {"blendcurrentalpha", 16},
                                     {"premodulate", 17},
                                     {"modulatealpha_addcolor", 18},
                                     {"modulatecolor_addalpha", 19},
                                     {"modulateinvalpha_addcolor", 20},
                                     {"modulateinvcolor_addalpha", 21},
                                     {"bumpenvmap", 22},
                                     {"bumpenvmapluminance", 23},
                                     {"dotproduct3", 24},
                                     {"multiplyadd", 25},
                                     {"lerp", 26},
                                     {nullptr, 0}};
// Not a plain set of bits: 0 to 6 are numbers that pick one source, while 0x10 and 0x20 are flags
// added to it. Two sources do not combine: current | specular is 1 | 4 = 5, which is temp.
constexpr NamedValue kTextureArg[] = {{"diffuse", 0},           {"current", 1}, {"texture", 2},  {"tfactor", 3},
                                      {"specular", 4},          {"temp", 5},    {"constant", 6}, {"complement", 0x10},
                                      {"alphareplicate", 0x20}, {nullptr, 0}};
// The counts 0 to 4 are a number in the low three bits and 256 is a flag on top, so count3 |
// projected is 0x103. Two counts do not combine: count1 | count2 is 3, the same as count3.
constexpr NamedValue kTransformFlags[] = {{"disable", 0}, {"count1", 1},      {"count2", 2}, {"count3", 3},
                                          {"count4", 4},  {"projected", 256}, {nullptr, 0}};
constexpr NamedValue kAddress[] = {{"wrap", 1},   {"mirror", 2},     {"clamp", 3},
                                   {"border", 4}, {"mirroronce", 5}, {nullptr, 0}};
// The numbers jump from 3 to 6, so 4 and 5 are below the sampler rows' maximum of 7 and are still
// refused, because the list is searched for an exact match.
constexpr NamedValue kFilter[] = {{"none", 0},          {"point", 1},        {"linear", 2}, {"anisotropic", 3},
                                  {"pyramidalquad", 6}, {"gaussianquad", 7}, {nullptr, 0}};

// The largest DWORD, so a comparison with it lets every 32-bit value through, as StencilRef and
// the stencil masks need.
constexpr DWORD kAny = 0xFFFFFFFF;

using VK = ValueKind;
using ST = StateTarget;

// The id is a number within its target's own D3DRS, D3DTSS or D3DSAMP set, so it means nothing
// without the target beside it. The last four rows are bound as objects, not sent as numbered
// states, and hold 0 for the id. A row that takes texture arguments or transform flags must point
// at kTextureArg or kTransformFlags itself, not at a copy, because StateValueInRange recognises
// those two lists by address and gives them their own rules.
constexpr StateInfo kStates[] = {
    {"ZEnable", ST::Render, D3DRS_ZENABLE, VK::Enum, kZEnable, 2},
    {"FillMode", ST::Render, D3DRS_FILLMODE, VK::Enum, kFill, 3},
    {"ShadeMode", ST::Render, D3DRS_SHADEMODE, VK::Enum, kShade, 3},
    {"ZWriteEnable", ST::Render, D3DRS_ZWRITEENABLE, VK::Bool, kBool, 1},
    {"AlphaTestEnable", ST::Render, D3DRS_ALPHATESTENABLE, VK::Bool, kBool, 1},
    {"LastPixel", ST::Render, D3DRS_LASTPIXEL, VK::Bool, kBool, 1},
    {"SrcBlend", ST::Render, D3DRS_SRCBLEND, VK::Enum, kBlend, 15},
    {"DestBlend", ST::Render, D3DRS_DESTBLEND, VK::Enum, kBlend, 15},
    {"CullMode", ST::Render, D3DRS_CULLMODE, VK::Enum, kCull, 3},
    {"ZFunc", ST::Render, D3DRS_ZFUNC, VK::Enum, kCmp, 8},
    {"AlphaRef", ST::Render, D3DRS_ALPHAREF, VK::UInt, nullptr, 255},
    {"AlphaFunc", ST::Render, D3DRS_ALPHAFUNC, VK::Enum, kCmp, 8},
    {"DitherEnable", ST::Render, D3DRS_DITHERENABLE, VK::Bool, kBool, 1},
    {"AlphaBlendEnable", ST::Render, D3DRS_ALPHABLENDENABLE, VK::Bool, kBool, 1},
    {"FogEnable", ST::Render, D3DRS_FOGENABLE, VK::Bool, kBool, 1},
    {"SpecularEnable", ST::Render, D3DRS_SPECULARENABLE, VK::Bool, kBool, 1},
    {"FogColor", ST::Render, D3DRS_FOGCOLOR, VK::Color, nullptr, kAny},
    {"FogTableMode", ST::Render, D3DRS_FOGTABLEMODE, VK::Enum, kFog, 3},
    {"FogStart", ST::Render, D3DRS_FOGSTART, VK::Float, nullptr, kAny},
    {"FogEnd", ST::Render, D3DRS_FOGEND, VK::Float, nullptr, kAny},
    {"FogDensity", ST::Render, D3DRS_FOGDENSITY, VK::Float, nullptr, kAny},
    {"RangeFogEnable", ST::Render, D3DRS_RANGEFOGENABLE, VK::Bool, kBool, 1},
    {"StencilEnable", ST::Render, D3DRS_STENCILENABLE, VK::Bool, kBool, 1},
    {"StencilFail", ST::Render, D3DRS_STENCILFAIL, VK::Enum, kStencilOp, 8},
    {"StencilZFail", ST::Render, D3DRS_STENCILZFAIL, VK::Enum, kStencilOp, 8},
    {"StencilPass", ST::Render, D3DRS_STENCILPASS, VK::Enum, kStencilOp, 8},
    {"StencilFunc", ST::Render, D3DRS_STENCILFUNC, VK::Enum, kCmp, 8},
    {"StencilRef", ST::Render, D3DRS_STENCILREF, VK::UInt, nullptr, kAny},
    {"StencilMask", ST::Render, D3DRS_STENCILMASK, VK::UInt, nullptr, kAny},
    {"StencilWriteMask", ST::Render, D3DRS_STENCILWRITEMASK, VK::UInt, nullptr, kAny},
    {"TextureFactor", ST::Render, D3DRS_TEXTUREFACTOR, VK::Color, nullptr, kAny},
    {"Clipping", ST::Render, D3DRS_CLIPPING, VK::Bool, kBool, 1},
    {"Lighting", ST::Render, D3DRS_LIGHTING, VK::Bool, kBool, 1},
    {"Ambient", ST::Render, D3DRS_AMBIENT, VK::Color, nullptr, kAny},
    {"FogVertexMode", ST::Render, D3DRS_FOGVERTEXMODE, VK::Enum, kFog, 3},
    {"ColorVertex", ST::Render, D3DRS_COLORVERTEX, VK::Bool, kBool, 1},
    {"LocalViewer", ST::Render, D3DRS_LOCALVIEWER, VK::Bool, kBool, 1},
    {"NormalizeNormals", ST::Render, D3DRS_NORMALIZENORMALS, VK::Bool, kBool, 1},
    {"DiffuseMaterialSource", ST::Render, D3DRS_DIFFUSEMATERIALSOURCE, VK::Enum, kMaterialSource, 2},
    {"SpecularMaterialSource", ST::Render, D3DRS_SPECULARMATERIALSOURCE, VK::Enum, kMaterialSource, 2},
    {"AmbientMaterialSource", ST::Render, D3DRS_AMBIENTMATERIALSOURCE, VK::Enum, kMaterialSource, 2},
    {"EmissiveMaterialSource", ST::Render, D3DRS_EMISSIVEMATERIALSOURCE, VK::Enum, kMaterialSource, 2},
    {"PointSize", ST::Render, D3DRS_POINTSIZE, VK::Float, nullptr, kAny},
    {"PointSpriteEnable", ST::Render, D3DRS_POINTSPRITEENABLE, VK::Bool, kBool, 1},
    {"ColorWriteEnable", ST::Render, D3DRS_COLORWRITEENABLE, VK::Mask, kColorWrite, 15},
    {"BlendOp", ST::Render, D3DRS_BLENDOP, VK::Enum, kBlendOp, 5},
    {"ScissorTestEnable", ST::Render, D3DRS_SCISSORTESTENABLE, VK::Bool, kBool, 1},
    {"SlopeScaleDepthBias", ST::Render, D3DRS_SLOPESCALEDEPTHBIAS, VK::Float, nullptr, kAny},
    {"TwoSidedStencilMode", ST::Render, D3DRS_TWOSIDEDSTENCILMODE, VK::Bool, kBool, 1},
    {"BlendFactor", ST::Render, D3DRS_BLENDFACTOR, VK::Color, nullptr, kAny},
    {"SRGBWriteEnable", ST::Render, D3DRS_SRGBWRITEENABLE, VK::Bool, kBool, 1},
    {"DepthBias", ST::Render, D3DRS_DEPTHBIAS, VK::Float, nullptr, kAny},
    {"SeparateAlphaBlendEnable", ST::Render, D3DRS_SEPARATEALPHABLENDENABLE, VK::Bool, kBool, 1},
    {"SrcBlendAlpha", ST::Render, D3DRS_SRCBLENDALPHA, VK::Enum, kBlend, 15},
    {"DestBlendAlpha", ST::Render, D3DRS_DESTBLENDALPHA, VK::Enum, kBlend, 15},
    {"BlendOpAlpha", ST::Render, D3DRS_BLENDOPALPHA, VK::Enum, kBlendOp, 5},

    {"ColorOp", ST::Stage, D3DTSS_COLOROP, VK::Enum, kTextureOp, 26},
    {"ColorArg1", ST::Stage, D3DTSS_COLORARG1, VK::Mask, kTextureArg, 0x3F},
    {"ColorArg2", ST::Stage, D3DTSS_COLORARG2, VK::Mask, kTextureArg, 0x3F},
    {"AlphaOp", ST::Stage, D3DTSS_ALPHAOP, VK::Enum, kTextureOp, 26},
    {"AlphaArg1", ST::Stage, D3DTSS_ALPHAARG1, VK::Mask, kTextureArg, 0x3F},
    {"AlphaArg2", ST::Stage, D3DTSS_ALPHAARG2, VK::Mask, kTextureArg, 0x3F},
    {"BumpEnvMat00", ST::Stage, D3DTSS_BUMPENVMAT00, VK::Float, nullptr, kAny},
    {"BumpEnvMat01", ST::Stage, D3DTSS_BUMPENVMAT01, VK::Float, nullptr, kAny},
    {"BumpEnvMat10", ST::Stage, D3DTSS_BUMPENVMAT10, VK::Float, nullptr, kAny},
    {"BumpEnvMat11", ST::Stage, D3DTSS_BUMPENVMAT11, VK::Float, nullptr, kAny},
    {"TexCoordIndex", ST::Stage, D3DTSS_TEXCOORDINDEX, VK::UInt, nullptr, 0x40007},
    {"BumpEnvLScale", ST::Stage, D3DTSS_BUMPENVLSCALE, VK::Float, nullptr, kAny},
    {"BumpEnvLOffset", ST::Stage, D3DTSS_BUMPENVLOFFSET, VK::Float, nullptr, kAny},
    {"TextureTransformFlags", ST::Stage, D3DTSS_TEXTURETRANSFORMFLAGS, VK::Mask, kTransformFlags, 0x104},
    {"ColorArg0", ST::Stage, D3DTSS_COLORARG0, VK::Mask, kTextureArg, 0x3F},
    {"AlphaArg0", ST::Stage, D3DTSS_ALPHAARG0, VK::Mask, kTextureArg, 0x3F},
    {"ResultArg", ST::Stage, D3DTSS_RESULTARG, VK::Mask, kTextureArg, 0x3F},

    {"AddressU", ST::Sampler, D3DSAMP_ADDRESSU, VK::Enum, kAddress, 5},
    {"AddressV", ST::Sampler, D3DSAMP_ADDRESSV, VK::Enum, kAddress, 5},
    {"AddressW", ST::Sampler, D3DSAMP_ADDRESSW, VK::Enum, kAddress, 5},
    {"BorderColor", ST::Sampler, D3DSAMP_BORDERCOLOR, VK::Color, nullptr, kAny},
    {"MagFilter", ST::Sampler, D3DSAMP_MAGFILTER, VK::Enum, kFilter, 7},
    {"MinFilter", ST::Sampler, D3DSAMP_MINFILTER, VK::Enum, kFilter, 7},
    {"MipFilter", ST::Sampler, D3DSAMP_MIPFILTER, VK::Enum, kFilter, 7},
    {"MipMapLodBias", ST::Sampler, D3DSAMP_MIPMAPLODBIAS, VK::Float, nullptr, kAny},
    {"MaxMipLevel", ST::Sampler, D3DSAMP_MAXMIPLEVEL, VK::UInt, nullptr, 15},
    {"MaxAnisotropy", ST::Sampler, D3DSAMP_MAXANISOTROPY, VK::UInt, nullptr, 16},
    {"SRGBTexture", ST::Sampler, D3DSAMP_SRGBTEXTURE, VK::Bool, kBool, 1},

    {"Texture", ST::Texture, 0, VK::Texture, nullptr, 0},
    {"Sampler", ST::SamplerBind, 0, VK::Sampler, nullptr, 0},
    {"VertexShader", ST::VertexShader, 0, VK::Program, nullptr, 0},
    {"PixelShader", ST::PixelShader, 0, VK::Program, nullptr, 0},
};

}  // namespace

// Scans the table from the top, ignoring case. The result points into the constant table, so it
// stays valid for the whole run and must not be freed. The name must not be null, since strcasecmp
// reads it.
const StateInfo* FindState(const char* name) {
  for (const StateInfo& s : kStates)
    if (strcasecmp(s.name, name) == 0) return &s;
  return nullptr;
}

// Tests the final number, however it was written, so a numeric literal meets the same limits as a
// named one. The kind picks the rule, and two lists and one stage state have rules of their own.
bool StateValueInRange(const StateInfo& state, DWORD value) {
  switch (state.kind) {
    case ValueKind::Bool:
      return value <= 1;
    case ValueKind::Enum:
      // Passing the maximum is not enough, since the number must also be in the list: for a
      // filter, 8 stops here, while 4 gets past and fails the search below.
      if (value > state.maximum) return false;
      for (const NamedValue* n = state.names; n && n->name; ++n)
        if (n->value == value) return true;
      return false;
    case ValueKind::Mask:
      // The source number and the flags are tested apart. 0x22, texture with alphareplicate,
      // passes because its low four bits are 2; 0x17 fits in 0x3F but its source would be 7, so it
      // fails.
      if (state.names == kTextureArg) return (value & ~0x3Fu) == 0 && (value & 0xF) <= 6;
      // 0x103 passes as count 3 with the projected flag, while 0x105 has permitted bits but a
      // count of 5 and fails.
      if (state.names == kTransformFlags) return (value & ~0x107u) == 0 && (value & 7) <= 4;
      return (value & ~state.maximum) == 0;
    case ValueKind::UInt:
      // The two halves have separate limits: a set from 0 to 7 in the low 16 bits and a mode from
      // 0 to 4 above them. 0x20003 passes as set 3 with mode 2; 0x10008 fails for its set, though
      // a plain comparison with the maximum 0x40007 would accept it. The target is tested too
      // because 11 is also an id in other sets.
      if (state.target == StateTarget::Stage && state.id == 11)  // texture-coordinate index and generation mode
        return (value & 0xFFFF) < 8 && (value >> 16) <= 4;
      return value <= state.maximum;
    default:
      // The remaining kinds have no numeric limits here: a float or colour may be any bit pattern,
      // and the others name objects.
      return true;
  }
}

}  // namespace plD3DX9Fx
