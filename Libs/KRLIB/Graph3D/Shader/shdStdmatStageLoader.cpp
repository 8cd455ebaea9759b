/*
 * Turns a standard material into a shader in one run of Build: Gather picks the usable maps,
 * texture names are formed from them or from constant colours, and then the passes, their stages
 * and the vertex declaration are set up. Request works on the loader's current shader and pass, so
 * a pass and its stage must exist before a texture is requested for it. Each request is both
 * recorded and carried out at once. The base pass has two layouts, depending on whether the
 * self-illumination map is used as a lightmap.
 */
#include "Graph3D/Shader/shdStdmatStageLoader.h"

#include <cstring>
#include <string>

#include "Core/krStringArray.h"
#include "Graph3D/Disp/dispDev.h"
#include "Graph3D/LowLevel/kgEngineDevice.h"
#include "Graph3D/Shader/shdPass.h"
#include "Graph3D/Shader/shdStage.h"
#include "Graph3D/Shader/shdStdmat.h"

namespace {

// Stage 0 holds the specular texture, stage 1 the bump map and stage 2 the reflection. texbem
// shifts the lookup of t2 by the offsets read from t1, and the result is multiplied by the
// specular colour. The stage numbers used in Build must match these registers.
const char kEnvBumpProgram[] = "ps.1.1\ntex t0\ntex t1\ntexbem t2, t1\nmul r0, t2, t0\n \n";

u32 PixelShaderVersion(dispDev* device) {
  D3DCAPS9 caps{};
  // A missing device or a failed query counts as version 0, which selects the path without pixel
  // shaders.
  if (!device || !device->GetDevice() || FAILED(device->GetDevice()->GetDeviceCaps(&caps))) return 0;
  return caps.PixelShaderVersion;
}

// The maps and names the builder takes from a material.
struct Inputs {
  // These are plain pointers to the material's maps, so the material must outlive this struct.
  const shdTexmapBitmap* diffuse = nullptr;
  const shdTexmapBitmap* opacity = nullptr;
  const shdTexmapBitmap* bump = nullptr;
  const shdTexmapBitmap* reflection = nullptr;
  const shdTexmapCube* cube = nullptr;
  const shdTexmapBitmap* selfIllum = nullptr;
  const shdTexmapBitmap* specular = nullptr;
  // True for a map of any kind, whereas opacity above is set for a bitmap map only; hasBump and
  // bump differ in the same way.
  bool hasOpacity = false;
  bool hasBump = false;
  f32 bumpAmount = 0.f;
  f32 factorAmount = 0.f;
  bool vertexColor = false;
  bool lightmap = false;
  bool programmable = false;
};

Inputs Gather(const shdStdmat& m, dispDev* device) {
  Inputs in;
  in.diffuse = m.GetPlainMap(shdSLOT_DIFFUSE);
  // For a pair map the first sub-map stands in as the diffuse texture, or null when that one is
  // not a bitmap.
  if (const shdTexmapPair* pair = m.GetPairMap(shdSLOT_DIFFUSE)) in.diffuse = pair->GetPlainSubMap(0);
  in.opacity = m.GetPlainMap(shdSLOT_OPACITY);
  in.bump = m.GetPlainMap(shdSLOT_BUMP);
  in.reflection = m.GetPlainMap(shdSLOT_REFLECTION);
  in.cube = m.GetCubeMap(shdSLOT_REFLECTION);
  in.selfIllum = m.GetPlainMap(shdSLOT_SELF_ILLUM);
  in.specular = m.GetPlainMap(shdSLOT_SPECULAR);
  in.hasOpacity = m.HasMap(shdSLOT_OPACITY);
  in.hasBump = m.HasMap(shdSLOT_BUMP);
  in.bumpAmount = m.m_slots[shdSLOT_BUMP].GetAmount();
  in.factorAmount = m.m_slots[shdSLOT_SELF_ILLUM].GetAmount();
  in.vertexColor = m.m_slots[shdSLOT_DIFFUSE].UsesVertexColor() || m.m_slots[shdSLOT_SELF_ILLUM].UsesVertexColor();
  // A self-illumination bitmap on mapping channel 2 or higher is treated as a lightmap with
  // texture coordinates of its own.
  in.lightmap = in.selfIllum && in.selfIllum->m_mappingChannel >= 2;
  in.programmable = PixelShaderVersion(device) >= kgPIXEL_SHADER_11;
  return in;
}

const char* NameOf(const shdTexmap* map) { return map ? map->GetName().GetText() : ""; }

krString InFolder(const krString& folder, const krString& file) {
  krString path(folder);
  path.Append(file);
  return path;
}

// A stage named after the map, with the map's texture-coordinate transform
// (the identity without a map).
std::shared_ptr<shdStage> NewStage(shdPass& pass, const char* name, const shdTexmapBitmap* map) {
  auto stage = std::make_shared<shdStage>();
  stage->SetName(name);
  if (map) stage->m_uvXForm = map->m_transform;
  // The stage's index is its place in this list, so the order of NewStage calls must agree with
  // the stage numbers passed to Request and to the state setters.
  pass.GetStages().push_back(stage);
  return stage;
}

u32 TransformFlags(const shdTexmapBitmap* map) {
  return map && !map->m_transform.IsIdentity() ? D3DTTFF_COUNT2 : D3DTTFF_DISABLE;
}

krStringArray ArrayOf(std::vector<krString>::const_iterator first, std::vector<krString>::const_iterator last) {
  krStringArray out;
  for (; first != last; ++first) out.push_back(*first);
  return out;
}

// Runs a request through the stage's loader of that name.
void Perform(shdStage& stage, const shdStageTextureRequest& r, size_t colourFrames) {
  const std::vector<krString>& n = r.names;
  // Made a std::string so that == compares the text and not the pointers. A name that matches no
  // branch loads nothing.
  const std::string loader = r.loader;
  if (loader == "LoadTexture") {
    stage.LoadTexture(n[0], n[1], 0);
  } else if (loader == "LoadBumpTexture") {
    stage.LoadBumpMap(n[0], 0);
  } else if (loader == "LoadLuminanceTexture") {
    stage.LoadLuminanceAlpha(n[0], 0);
  } else if (loader == "LoadCubeTexture") {
    stage.LoadCubeTexture(ArrayOf(n.begin(), n.end()), 0);
  } else if (loader == "LoadFrames") {
    // The names are the folder, the colour frames and last the one alpha texture they share.
    stage.LoadMovieSharedAlpha(n[0], ArrayOf(n.begin() + 1, n.end() - 1), n.back());
  } else if (loader == "LoadFramesAlpha") {
    // The names are the folder, the one shared colour texture and then the alpha frames.
    stage.LoadMovieSharedColour(n[0], n[1], ArrayOf(n.begin() + 2, n.end()));
  } else if (loader == "LoadFramesColorAlpha") {
    // Two frame lists follow the folder without a separator, so colourFrames marks the split: with
    // 3, names 1 to 3 are colour and the rest alpha.
    stage.LoadMovie(n[0], ArrayOf(n.begin() + 1, n.begin() + 1 + colourFrames),
                    ArrayOf(n.begin() + 1 + colourFrames, n.end()));
  }
}

void ColorOp(shdPass& pass, u32 stage, u32 op, u32 arg1, u32 arg2) {
  pass.SetTextureStageState(stage, D3DTSS_COLOROP, op);
  pass.SetTextureStageState(stage, D3DTSS_COLORARG1, arg1);
  pass.SetTextureStageState(stage, D3DTSS_COLORARG2, arg2);
}

void AlphaOp(shdPass& pass, u32 stage, u32 op, u32 arg1, u32 arg2) {
  pass.SetTextureStageState(stage, D3DTSS_ALPHAOP, op);
  pass.SetTextureStageState(stage, D3DTSS_ALPHAARG1, arg1);
  pass.SetTextureStageState(stage, D3DTSS_ALPHAARG2, arg2);
}

// Texture-stage states are passed as u32, but Direct3D reads the bump matrix entries as floats, so
// the bits are copied unchanged: 1.0 becomes 0x3F800000, where a cast would give 1.
u32 FloatBits(f32 value) {
  u32 bits;
  std::memcpy(&bits, &value, 4);
  return bits;
}

}  // namespace

krString shdConstantColorName(const D3DCOLORVALUE& c) {
  krString name;
  // Opaque white gives "@ 255 255 255 255", and a component of 0.99 gives 253.
  name.Sprintf("@ %u %u %u %u", shdQuantize(c.r), shdQuantize(c.g), shdQuantize(c.b), shdQuantize(c.a));
  return name;
}

void shdStdmatStageLoader::Request(u32 stage, const char* loader, std::vector<krString> names, size_t colourFrames) {
  const std::shared_ptr<shdShader>& shader = GetCurrentShader();
  // The pass index is that of the newest pass, so this must follow the NewPass call it belongs to.
  // The request is recorded even if the stage does not exist and nothing can be loaded.
  m_requests.push_back({shader ? shader->GetPassCount() - 1 : 0, stage, loader, std::move(names)});
  const std::shared_ptr<shdPass>& pass = GetCurrentPass();
  if (pass && stage < pass->GetStageCount() && pass->GetStage(stage))
    Perform(*pass->GetStage(stage), m_requests.back(), colourFrames);
}

std::shared_ptr<shdShader> shdStdmatStageLoader::Load(const char* file, bool, const shdLoadContext* context) {
  shdStdmat material;
  // The result is not needed: a failed load leaves the default material, and a shader is built
  // from that.
  material.Load(file);
  return Build(material, context);
}

std::shared_ptr<shdShader> shdStdmatStageLoader::Build(const shdStdmat& m, const shdLoadContext* context) {
  // The request list describes the latest build only.
  m_requests.clear();
  const Inputs in = Gather(m, GetDevice());
  const krString& F = GetTextureFolder();

  // Texture names.
  const krString DC = in.diffuse ? InFolder(F, in.diffuse->m_fileName) : shdConstantColorName(m.m_diffuse);
  const krString OA = in.opacity ? InFolder(F, in.opacity->m_fileName) : krString("@ 255 255 255 255");
  D3DCOLORVALUE selfColor = m.GetSelfIllumColor();
  // The constant's alpha is the blend weight in base stage 1. Capped at 0.99 it becomes byte 253,
  // so at least 2/255 of the lit colour remains in the blend.
  if (selfColor.a > 0.99f) selfColor.a = 0.99f;
  const krString SC = in.selfIllum ? InFolder(F, in.selfIllum->m_fileName) : shdConstantColorName(selfColor);
  // Without a specular map the colour is white, which leaves the reflection at full strength in
  // the second pass.
  const krString SP = in.specular ? InFolder(F, in.specular->m_fileName) : krString("@ 255 255 255 254");
  const krString BP = in.bump ? InFolder(F, in.bump->m_fileName) : krString();
  const krString RF = in.reflection ? InFolder(F, in.reflection->m_fileName)
                      : in.cube     ? InFolder(F, in.cube->m_fileName)
                                    : krString();
  // A list with a single frame counts as a still picture and is loaded by the map's file name.
  const bool diffuseFrames = in.diffuse && in.diffuse->m_frameNames.size() > 1;
  const bool selfFrames = in.selfIllum && in.selfIllum->m_frameNames.size() > 1;

  std::shared_ptr<shdShader> shader = NewShader();
  // Additive transparency decides first, even when there is an opacity map.
  shader->SetPhaseMask(m.m_transparency == 1 ? shdPHASE_ADDITIVE : in.hasOpacity ? shdPHASE_ALPHA : shdPHASE_OPAQUE);

  // Base pass.
  shdPass& base = *NewPass();
  // Must come before the material changes below, which replace the diffuse, ambient and emissive
  // colours it sets; its specular colour and power remain.
  m.ApplyToPass(base);
  if (in.programmable) base.SetColorWriteMask("rgb");
  shader->SetBasePass(GetCurrentPass());
  // A quarter of full brightness, because the stages below multiply by four: 64 / 255 x 4 is about
  // 1, so one full white light shows the texture unchanged.
  const f32 grey = 64.f / 255.f;
  base.GetMaterial().Diffuse = {grey, grey, grey, grey};
  base.GetMaterial().Ambient = {grey, grey, grey, grey};
  base.GetMaterial().Emissive = {0.f, 0.f, 0.f, 0.f};

  // A lightmap has to come first, since stage 1 then multiplies the diffuse texture onto the
  // combined light; otherwise the diffuse texture comes first.
  const u32 diffuseIndex = in.lightmap ? 1 : 0;
  const u32 selfIndex = in.lightmap ? 0 : 1;
  const char* diffuseName = in.diffuse ? NameOf(in.diffuse) : NameOf(in.opacity);
  if (in.lightmap) {
    NewStage(base, NameOf(in.selfIllum), in.selfIllum);
    NewStage(base, diffuseName, in.diffuse);
  } else {
    NewStage(base, diffuseName, in.diffuse);
    NewStage(base, NameOf(in.selfIllum), in.selfIllum);
  }
  if (diffuseFrames) {
    std::vector<krString> names{F};
    names.insert(names.end(), in.diffuse->m_frameNames.begin(), in.diffuse->m_frameNames.end());
    names.push_back(OA);
    Request(diffuseIndex, "LoadFrames", std::move(names));
  } else {
    Request(diffuseIndex, "LoadTexture", {DC, OA});
  }

  const f32 factor = in.factorAmount * 255.f;
  // Clamps to 0..255, with NaN ending as 0, and the multiplication repeats the byte in all four
  // channels: an amount of 0.5 gives 127 and thus 0x7F7F7F7F. The lightmap branch replaces this
  // value.
  const u32 b = factor >= 255.f ? 255 : factor > 0.f ? static_cast<u32>(factor) : 0;
  base.SetRenderState(D3DRS_TEXTUREFACTOR, b * 0x01010101u);

  if (in.lightmap) {
    const f32 dim = 16.f / 255.f;
    base.GetMaterial().Ambient = {dim, dim, dim, grey};
    Request(0, "LoadTexture", {SC, SC});
    // Stage 0 computes lightmap x texture factor + vertex lighting, with COLORARG0 as the added
    // term. The factor 0x40 set below scales the lightmap to a quarter, like the grey material, to
    // leave room for the later multiplication by four.
    ColorOp(base, 0, D3DTOP_MULTIPLYADD, D3DTA_TEXTURE, D3DTA_TFACTOR);
    base.SetTextureStageState(0, D3DTSS_COLORARG0, D3DTA_DIFFUSE);
    AlphaOp(base, 0, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE);
    ColorOp(base, 1, D3DTOP_MODULATE4X, D3DTA_TEXTURE, D3DTA_CURRENT);
    // The final alpha comes from the diffuse stage's texture, which was loaded with the opacity
    // map as its alpha.
    AlphaOp(base, 1, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE);
    base.SetRenderState(D3DRS_TEXTUREFACTOR, 0x40404040);
  } else {
    if (selfFrames) {
      std::vector<krString> names{F};
      if (diffuseFrames) {
        names.insert(names.end(), in.diffuse->m_frameNames.begin(), in.diffuse->m_frameNames.end());
        names.insert(names.end(), in.selfIllum->m_frameNames.begin(), in.selfIllum->m_frameNames.end());
        // Both maps are animated, so the count of diffuse frames goes along to tell the two lists
        // apart.
        Request(1, "LoadFramesColorAlpha", std::move(names), in.diffuse->m_frameNames.size());
      } else {
        names.push_back(DC);
        names.insert(names.end(), in.selfIllum->m_frameNames.begin(), in.selfIllum->m_frameNames.end());
        Request(1, "LoadFramesAlpha", std::move(names));
      }
    } else if (diffuseFrames) {
      std::vector<krString> names{F};
      names.insert(names.end(), in.diffuse->m_frameNames.begin(), in.diffuse->m_frameNames.end());
      names.push_back(SC);
      Request(1, "LoadFrames", std::move(names));
    } else if (in.selfIllum || m.IsSelfIllumColor() || m.HasSelfIllumAmount()) {
      // The colour is the diffuse texture again and the alpha is the self-illumination, so stage 1
      // can lay the unlit texture over the lit one.
      Request(1, "LoadTexture", {DC, SC});
    } else {
      // There is no self-illumination here: the amount is not above 0, SC is therefore "@ 0 0 0
      // 0", and its zero alpha lets the lit colour of stage 0 through unchanged.
      Request(1, "LoadTexture", {SC, SC});
    }
    ColorOp(base, 0, D3DTOP_MODULATE4X, D3DTA_TEXTURE, D3DTA_DIFFUSE);
    AlphaOp(base, 0, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE);
    // Blends by this stage's own texture alpha: weight 0 keeps the lit colour, and higher weights
    // move towards the unlit texture.
    ColorOp(base, 1, D3DTOP_BLENDTEXTUREALPHA, D3DTA_TEXTURE, D3DTA_CURRENT);
    // Stage 1's alpha was only the blend weight, so the opacity from stage 0 is passed on.
    AlphaOp(base, 1, D3DTOP_SELECTARG1, D3DTA_CURRENT, D3DTA_DIFFUSE);
  }
  base.SetTextureStageState(diffuseIndex, D3DTSS_TEXTURETRANSFORMFLAGS, TransformFlags(in.diffuse));
  base.SetTextureStageState(diffuseIndex, D3DTSS_TEXCOORDINDEX, 0);
  base.SetTextureStageState(selfIndex, D3DTSS_TEXTURETRANSFORMFLAGS, TransformFlags(in.selfIllum));
  // A lightmap reads the second set of texture coordinates, everything else in this pass the
  // first.
  base.SetTextureStageState(selfIndex, D3DTSS_TEXCOORDINDEX, in.lightmap ? 1 : 0);

  // Second pass: specular x reflection, added on top without writing depth.
  if (in.reflection || in.cube) {
    shdPass& second = *NewPass();
    shader->SetSecondPass(GetCurrentPass());
    m.ApplyToPass(second);
    // These states must follow ApplyToPass, which sets depth writing and blending by the
    // transparency mode. Its alpha test stays in force.
    second.SetRenderState(D3DRS_ZWRITEENABLE, 0);
    second.SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
    second.SetBlend(D3DBLEND_ONE, D3DBLEND_ONE);
    if (in.programmable) second.SetColorWriteMask("rgb");

    NewStage(second, NameOf(in.specular), in.specular);
    Request(0, "LoadTexture", {SP, OA});
    ColorOp(second, 0, D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE);
    second.SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    second.SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    // Without the pixel program this multiplies the reflection in stage 1 by the specular colour
    // from stage 0. With the program bound, Direct3D ignores these operations.
    second.SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
    second.SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    second.SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
    second.SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    second.SetTextureStageState(1, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    second.SetTextureStageState(1, D3DTSS_ALPHAARG2, D3DTA_CURRENT);
    second.SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, TransformFlags(in.specular));
    second.SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, in.specular && in.specular->m_mappingChannel >= 2 ? 1 : 0);

    u32 r = 1;
    // Only a bitmap reflection is perturbed; a cube reflection, or a device without pixel shader
    // 1.1, goes without the bump map.
    if (in.hasBump && in.reflection && in.programmable) {
      NewStage(second, NameOf(in.bump), in.bump);
      Request(1, "LoadBumpTexture", {BP});
      second.SetPixelShaderByName("EnvBump", kEnvBumpProgram);
      second.SetTextureStageState(1, D3DTSS_TEXTURETRANSFORMFLAGS, TransformFlags(in.bump));
      second.SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, in.bump && in.bump->m_mappingChannel >= 2 ? 1 : 0);
      // The matrix belongs to stage 2 because texbem uses the one of its destination register, t2.
      second.SetTextureStageState(2, D3DTSS_BUMPENVMAT00, FloatBits(in.bumpAmount));
      second.SetTextureStageState(2, D3DTSS_BUMPENVMAT01, 0);
      second.SetTextureStageState(2, D3DTSS_BUMPENVMAT10, FloatBits(in.bumpAmount));
      second.SetTextureStageState(2, D3DTSS_BUMPENVMAT11, 0);
      // The bump map occupies stage 1, so the reflection moves up by one.
      r = 2;
    }
    if (in.reflection) {
      std::shared_ptr<shdStage> stage = NewStage(second, NameOf(in.reflection), nullptr);
      Request(r, "LoadLuminanceTexture", {RF});
      stage->SetTexCoordMode(shdTEXCOORD_NORMAL_REFLECTION);
    }
    second.SetTextureStageState(r, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT3);
    // The coordinates are generated from the camera-space normal, or from the reflection vector
    // for a cube, and not taken from the mesh; hence the three components in the flags above.
    second.SetTextureStageState(r, D3DTSS_TEXCOORDINDEX,
                                in.cube ? D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR : D3DTSS_TCI_CAMERASPACENORMAL);
    if (in.cube) {
      std::vector<krString> faces;
      in.cube->GetFaceNames(F, faces);
      std::shared_ptr<shdStage> stage = NewStage(second, NameOf(in.cube), nullptr);
      // The bump branch needs a bitmap reflection, so the cube stage added just now is addressed
      // as the last one.
      Request(second.GetStageCount() - 1, "LoadCubeTexture", std::move(faces));
      stage->SetTexCoordMode(shdTEXCOORD_CUBE_REFLECTION);
    }
  }

  // Vertex declaration.
  kgVBDeclaration& declaration = shader->GetDeclaration();
  declaration.Clear();
  declaration.Add(D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION);
  declaration.Add(D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_NORMAL);
  if (in.vertexColor) declaration.Add(D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR);
  // Asked for after both passes have received their stages; one FLOAT2 element is added per
  // channel, with usage indices counting from 0.
  const u32 channels = shader->CountUVChannels();
  for (u32 i = 0; i < channels; ++i) declaration.AddUsageIndex(D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, i);

  if (context) {
    // Set before the buffers are created, so that the shader is already marked dynamic at that
    // point. Without a context no buffers are made.
    if (context->modifiers && !context->modifiers->empty()) shader->SetDynamic(true);
    shader->CreateBuffers(context->batch);
  }
  return shader;
}
