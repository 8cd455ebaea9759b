// The states an effect pass may assign, by their effect-language names, with
// the values each accepts.
#include <strings.h>

#include "D3DX9/plD3DX9EffectParser.h"

namespace plD3DX9Fx {

namespace {

constexpr NamedValue kBool[] = {{"false", 0}, {"true", 1}, {nullptr, 0}};
constexpr NamedValue kZEnable[] = {{"false", 0}, {"true", 1}, {"usew", 2}, {nullptr, 0}};
constexpr NamedValue kFill[] = {{"point", 1}, {"wireframe", 2}, {"solid", 3}, {nullptr, 0}};
constexpr NamedValue kShade[] = {{"flat", 1}, {"gouraud", 2}, {"phong", 3}, {nullptr, 0}};
constexpr NamedValue kBlend[] = {{"zero", 1},         {"one", 2},          {"srccolor", 3},  {"invsrccolor", 4},
                                 {"srcalpha", 5},     {"invsrcalpha", 6},  {"destalpha", 7}, {"invdestalpha", 8},
                                 {"destcolor", 9},    {"invdestcolor", 10}, {"srcalphasat", 11},
                                 {"bothsrcalpha", 12}, {"bothinvsrcalpha", 13}, {"blendfactor", 14},
                                 {"invblendfactor", 15}, {nullptr, 0}};
constexpr NamedValue kCull[] = {{"none", 1}, {"cw", 2}, {"ccw", 3}, {nullptr, 0}};
constexpr NamedValue kCmp[] = {{"never", 1},   {"less", 2},     {"equal", 3},        {"lessequal", 4},
                               {"greater", 5}, {"notequal", 6}, {"greaterequal", 7}, {"always", 8},
                               {nullptr, 0}};
constexpr NamedValue kFog[] = {{"none", 0}, {"exp", 1}, {"exp2", 2}, {"linear", 3}, {nullptr, 0}};
constexpr NamedValue kStencilOp[] = {{"keep", 1}, {"zero", 2},   {"replace", 3}, {"incrsat", 4}, {"decrsat", 5},
                                     {"invert", 6}, {"incr", 7}, {"decr", 8},    {nullptr, 0}};
constexpr NamedValue kMaterialSource[] = {{"material", 0}, {"color1", 1}, {"color2", 2}, {nullptr, 0}};
constexpr NamedValue kColorWrite[] = {{"red", 1}, {"green", 2}, {"blue", 4}, {"alpha", 8}, {nullptr, 0}};
constexpr NamedValue kBlendOp[] = {{"add", 1}, {"subtract", 2}, {"revsubtract", 3}, {"min", 4}, {"max", 5},
                                   {nullptr, 0}};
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
constexpr NamedValue kTextureArg[] = {{"diffuse", 0},    {"current", 1},          {"texture", 2}, {"tfactor", 3},
                                      {"specular", 4},   {"temp", 5},             {"constant", 6},
                                      {"complement", 0x10}, {"alphareplicate", 0x20}, {nullptr, 0}};
constexpr NamedValue kTransformFlags[] = {{"disable", 0}, {"count1", 1}, {"count2", 2},     {"count3", 3},
                                          {"count4", 4},  {"projected", 256}, {nullptr, 0}};
constexpr NamedValue kAddress[] = {{"wrap", 1},   {"mirror", 2},     {"clamp", 3},
                                   {"border", 4}, {"mirroronce", 5}, {nullptr, 0}};
constexpr NamedValue kFilter[] = {{"none", 0},        {"point", 1},         {"linear", 2},
                                  {"anisotropic", 3}, {"pyramidalquad", 6}, {"gaussianquad", 7},
                                  {nullptr, 0}};

constexpr DWORD kAny = 0xFFFFFFFF;

using VK = ValueKind;
using ST = StateTarget;

constexpr StateInfo kStates[] = {
    {"ZEnable", ST::Render, 7, VK::Enum, kZEnable, 2},
    {"FillMode", ST::Render, 8, VK::Enum, kFill, 3},
    {"ShadeMode", ST::Render, 9, VK::Enum, kShade, 3},
    {"ZWriteEnable", ST::Render, 14, VK::Bool, kBool, 1},
    {"AlphaTestEnable", ST::Render, 15, VK::Bool, kBool, 1},
    {"LastPixel", ST::Render, 16, VK::Bool, kBool, 1},
    {"SrcBlend", ST::Render, 19, VK::Enum, kBlend, 15},
    {"DestBlend", ST::Render, 20, VK::Enum, kBlend, 15},
    {"CullMode", ST::Render, 22, VK::Enum, kCull, 3},
    {"ZFunc", ST::Render, 23, VK::Enum, kCmp, 8},
    {"AlphaRef", ST::Render, 24, VK::UInt, nullptr, 255},
    {"AlphaFunc", ST::Render, 25, VK::Enum, kCmp, 8},
    {"DitherEnable", ST::Render, 26, VK::Bool, kBool, 1},
    {"AlphaBlendEnable", ST::Render, 27, VK::Bool, kBool, 1},
    {"FogEnable", ST::Render, 28, VK::Bool, kBool, 1},
    {"SpecularEnable", ST::Render, 29, VK::Bool, kBool, 1},
    {"FogColor", ST::Render, 34, VK::Color, nullptr, kAny},
    {"FogTableMode", ST::Render, 35, VK::Enum, kFog, 3},
    {"FogStart", ST::Render, 36, VK::Float, nullptr, kAny},
    {"FogEnd", ST::Render, 37, VK::Float, nullptr, kAny},
    {"FogDensity", ST::Render, 38, VK::Float, nullptr, kAny},
    {"RangeFogEnable", ST::Render, 48, VK::Bool, kBool, 1},
    {"StencilEnable", ST::Render, 52, VK::Bool, kBool, 1},
    {"StencilFail", ST::Render, 53, VK::Enum, kStencilOp, 8},
    {"StencilZFail", ST::Render, 54, VK::Enum, kStencilOp, 8},
    {"StencilPass", ST::Render, 55, VK::Enum, kStencilOp, 8},
    {"StencilFunc", ST::Render, 56, VK::Enum, kCmp, 8},
    {"StencilRef", ST::Render, 57, VK::UInt, nullptr, kAny},
    {"StencilMask", ST::Render, 58, VK::UInt, nullptr, kAny},
    {"StencilWriteMask", ST::Render, 59, VK::UInt, nullptr, kAny},
    {"TextureFactor", ST::Render, 60, VK::Color, nullptr, kAny},
    {"Clipping", ST::Render, 136, VK::Bool, kBool, 1},
    {"Lighting", ST::Render, 137, VK::Bool, kBool, 1},
    {"Ambient", ST::Render, 139, VK::Color, nullptr, kAny},
    {"FogVertexMode", ST::Render, 140, VK::Enum, kFog, 3},
    {"ColorVertex", ST::Render, 141, VK::Bool, kBool, 1},
    {"LocalViewer", ST::Render, 142, VK::Bool, kBool, 1},
    {"NormalizeNormals", ST::Render, 143, VK::Bool, kBool, 1},
    {"DiffuseMaterialSource", ST::Render, 145, VK::Enum, kMaterialSource, 2},
    {"SpecularMaterialSource", ST::Render, 146, VK::Enum, kMaterialSource, 2},
    {"AmbientMaterialSource", ST::Render, 147, VK::Enum, kMaterialSource, 2},
    {"EmissiveMaterialSource", ST::Render, 148, VK::Enum, kMaterialSource, 2},
    {"PointSize", ST::Render, 154, VK::Float, nullptr, kAny},
    {"PointSpriteEnable", ST::Render, 156, VK::Bool, kBool, 1},
    {"ColorWriteEnable", ST::Render, 168, VK::Mask, kColorWrite, 15},
    {"BlendOp", ST::Render, 171, VK::Enum, kBlendOp, 5},
    {"ScissorTestEnable", ST::Render, 174, VK::Bool, kBool, 1},
    {"SlopeScaleDepthBias", ST::Render, 175, VK::Float, nullptr, kAny},
    {"TwoSidedStencilMode", ST::Render, 185, VK::Bool, kBool, 1},
    {"BlendFactor", ST::Render, 193, VK::Color, nullptr, kAny},
    {"SRGBWriteEnable", ST::Render, 194, VK::Bool, kBool, 1},
    {"DepthBias", ST::Render, 195, VK::Float, nullptr, kAny},
    {"SeparateAlphaBlendEnable", ST::Render, 206, VK::Bool, kBool, 1},
    {"SrcBlendAlpha", ST::Render, 207, VK::Enum, kBlend, 15},
    {"DestBlendAlpha", ST::Render, 208, VK::Enum, kBlend, 15},
    {"BlendOpAlpha", ST::Render, 209, VK::Enum, kBlendOp, 5},

    {"ColorOp", ST::Stage, 1, VK::Enum, kTextureOp, 26},
    {"ColorArg1", ST::Stage, 2, VK::Mask, kTextureArg, 0x3F},
    {"ColorArg2", ST::Stage, 3, VK::Mask, kTextureArg, 0x3F},
    {"AlphaOp", ST::Stage, 4, VK::Enum, kTextureOp, 26},
    {"AlphaArg1", ST::Stage, 5, VK::Mask, kTextureArg, 0x3F},
    {"AlphaArg2", ST::Stage, 6, VK::Mask, kTextureArg, 0x3F},
    {"BumpEnvMat00", ST::Stage, 7, VK::Float, nullptr, kAny},
    {"BumpEnvMat01", ST::Stage, 8, VK::Float, nullptr, kAny},
    {"BumpEnvMat10", ST::Stage, 9, VK::Float, nullptr, kAny},
    {"BumpEnvMat11", ST::Stage, 10, VK::Float, nullptr, kAny},
    {"TexCoordIndex", ST::Stage, 11, VK::UInt, nullptr, 0x40007},
    {"BumpEnvLScale", ST::Stage, 22, VK::Float, nullptr, kAny},
    {"BumpEnvLOffset", ST::Stage, 23, VK::Float, nullptr, kAny},
    {"TextureTransformFlags", ST::Stage, 24, VK::Mask, kTransformFlags, 0x104},
    {"ColorArg0", ST::Stage, 26, VK::Mask, kTextureArg, 0x3F},
    {"AlphaArg0", ST::Stage, 27, VK::Mask, kTextureArg, 0x3F},
    {"ResultArg", ST::Stage, 28, VK::Mask, kTextureArg, 0x3F},

    {"AddressU", ST::Sampler, 1, VK::Enum, kAddress, 5},
    {"AddressV", ST::Sampler, 2, VK::Enum, kAddress, 5},
    {"AddressW", ST::Sampler, 3, VK::Enum, kAddress, 5},
    {"BorderColor", ST::Sampler, 4, VK::Color, nullptr, kAny},
    {"MagFilter", ST::Sampler, 5, VK::Enum, kFilter, 7},
    {"MinFilter", ST::Sampler, 6, VK::Enum, kFilter, 7},
    {"MipFilter", ST::Sampler, 7, VK::Enum, kFilter, 7},
    {"MipMapLodBias", ST::Sampler, 8, VK::Float, nullptr, kAny},
    {"MaxMipLevel", ST::Sampler, 9, VK::UInt, nullptr, 15},
    {"MaxAnisotropy", ST::Sampler, 10, VK::UInt, nullptr, 16},
    {"SRGBTexture", ST::Sampler, 11, VK::Bool, kBool, 1},

    {"Texture", ST::Texture, 0, VK::Texture, nullptr, 0},
    {"Sampler", ST::SamplerBind, 0, VK::Sampler, nullptr, 0},
    {"VertexShader", ST::VertexShader, 0, VK::Program, nullptr, 0},
    {"PixelShader", ST::PixelShader, 0, VK::Program, nullptr, 0},
};

}  // namespace

const StateInfo* FindState(const char* name) {
  for (const StateInfo& s : kStates)
    if (strcasecmp(s.name, name) == 0) return &s;
  return nullptr;
}

bool StateValueInRange(const StateInfo& state, DWORD value) {
  switch (state.kind) {
    case ValueKind::Bool:
      return value <= 1;
    case ValueKind::Enum:
      if (value > state.maximum) return false;
      for (const NamedValue* n = state.names; n && n->name; ++n)
        if (n->value == value) return true;
      return false;
    case ValueKind::Mask:
      if (state.names == kTextureArg) return (value & ~0x3Fu) == 0 && (value & 0xF) <= 6;
      if (state.names == kTransformFlags) return (value & ~0x107u) == 0 && (value & 7) <= 4;
      return (value & ~state.maximum) == 0;
    case ValueKind::UInt:
      if (state.target == StateTarget::Stage && state.id == 11)  // texture-coordinate index and generation mode
        return (value & 0xFFFF) < 8 && (value >> 16) <= 4;
      return value <= state.maximum;
    default:
      return true;
  }
}

}  // namespace plD3DX9Fx
