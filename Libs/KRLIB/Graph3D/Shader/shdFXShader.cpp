/*
 * Loads a Direct3D 9 effect, shared through the engine's effect bank, and draws batches with its
 * passes. LoadEffect picks the technique, gathers parameter handles and extends the vertex
 * declaration; the technique and parameter steps are virtual, so a subclass can replace or extend
 * them. A draw then runs Begin, ActivatePass for the passes Begin returned, and End. Shaders
 * loaded from the same path and macros hold one effect object, so parameter values are shared
 * between them and must be set again for a draw.
 */
#include "Graph3D/Shader/shdFXShader.h"

#include <cmath>
#include <cstring>

#include "Core/krLogChannelManager.h"
#include "Graph3D/Disp/dispDev.h"
#include "Graph3D/Disp/dispEffectInclude.h"
#include "Graph3D/LowLevel/kgEngineDx.h"
#include "Graph3D/LowLevel/kgTextureDx.h"
#include "Graph3D/Shader/shdPass.h"
#include "Math/kmDxConvert.h"
#include "Math/kmMatrix4.h"

namespace {

// The folder of the path (before its last separator, "." without one), with
// backslashes and a trailing backslash.
krString IncludeFolderOf(const char* path) {
  const char* cut = nullptr;
  for (const char* c = path; *c; ++c)
    if (*c == '/' || *c == '\\') cut = c;
  krString folder;
  // "fx/sea/a.fx" is cut at its last slash to "fx/sea" and ends up as "fx\sea\"; "a.fx" has no
  // separator and gives ".\".
  if (cut)
    folder.AssignRange(krString(path), 0, static_cast<u32>(cut - path));
  else
    folder = ".";
  for (u32 i = 0; i < folder.GetLength(); ++i)
    if (folder[i] == '/') folder[i] = '\\';
  folder.AppendChar('\\');
  return folder;
}

// The declaration type of a vertex-program input, or -1 for usages that
// are not taken.
i32 DeclTypeOf(UINT usage) {
  // The usage alone decides the type: a TEXCOORD input becomes two floats however many components
  // the program reads.
  switch (usage) {
    case D3DDECLUSAGE_POSITION:
    case D3DDECLUSAGE_NORMAL:
    case D3DDECLUSAGE_TANGENT:
    case D3DDECLUSAGE_BINORMAL:
      return D3DDECLTYPE_FLOAT3;
    case D3DDECLUSAGE_TEXCOORD:
      return D3DDECLTYPE_FLOAT2;
    case D3DDECLUSAGE_COLOR:
      return D3DDECLTYPE_D3DCOLOR;
    default:
      return -1;
  }
}

}  // namespace

shdFXShader::shdFXShader(dispDev* stateCache) : shdShader(stateCache) {}

shdFXShader::~shdFXShader() = default;

std::shared_ptr<shdShader> shdFXShader::Create() const { return std::make_shared<shdFXShader>(GetStateCache()); }

bool shdFXShader::LoadEffect(const char* path, const D3DXMACRO* macros) {
  if (!path) return false;
  dispDev* display = GetStateCache();
  dispEffectInclude* include = display ? display->GetEffectInclude() : nullptr;
  // The folder must be set before CreateEffect, which receives this include object for the
  // compile.
  if (include) include->SetFolder(IncludeFolderOf(path).GetText());

  // The macros are part of the key, so one file built with different macros gives separate
  // effects.
  const krString key = shdFXBank::MakeKey(path, macros);
  shdFXBank* bank = g_pEngine ? g_pEngine->GetFXBank() : nullptr;
  if (!bank) return false;
  shdFXPtr effect = bank->Find(key);
  if (!effect) effect = bank->CreateEffect(path, key, macros, include, display);
  m_effect = effect;
  // Handles belong to the effect they came from. FindStandardParameters writes only those it
  // finds, so without this reset a parameter missing from the new effect would keep a handle of
  // the old one.
  m_technique = nullptr;
  m_hWorldViewProj = m_hWorld = m_hEyePos = m_hEyePosObjSpace = nullptr;
  ID3DXEffect* fx = GetEffect();
  if (!fx) return false;

  SelectTechnique();
  if (m_technique) fx->SetTechnique(m_technique);
  FindStandardParameters();

  // The vertex declaration takes what the technique's vertex programs read.
  D3DXTECHNIQUE_DESC technique{};
  // An effect without a usable technique still counts as loaded; the vertex declaration is then
  // left as it was.
  if (!m_technique || FAILED(fx->GetTechniqueDesc(m_technique, &technique))) return true;
  kgVBDeclaration& declaration = GetDeclaration();
  for (UINT p = 0; p < technique.Passes; ++p) {
    D3DXPASS_DESC pass{};
    // A pass without a vertex program has no input semantics to read and adds nothing.
    if (FAILED(fx->GetPassDesc(fx->GetPass(m_technique, p), &pass)) || !pass.pVertexShaderFunction) continue;
    D3DXSEMANTIC semantics[MAXD3DDECLLENGTH];
    UINT count = 0;
    if (FAILED(D3DXGetShaderInputSemantics(pass.pVertexShaderFunction, semantics, &count))) continue;
    for (UINT s = 0; s < count; ++s) {
      const i32 type = DeclTypeOf(semantics[s].Usage);
      if (type < 0) continue;
      // An element already on stream 0 with the same usage and index is kept with its own type.
      // This also stops a second pass that reads the same input from adding it twice.
      bool present = false;
      for (const D3DVERTEXELEMENT9& e : declaration.GetElements())
        if (e.Stream == 0 && e.Usage == semantics[s].Usage && e.UsageIndex == semantics[s].UsageIndex) present = true;
      if (!present) declaration.AddElement(0, static_cast<u32>(type), 0, semantics[s].Usage, semantics[s].UsageIndex);
    }
  }
  return true;
}

// Runs inside LoadEffect once m_effect is set. An override has to leave its choice in m_technique,
// through SetTechniqueHandle, because LoadEffect hands that to the effect next.
void shdFXShader::SelectTechnique() {
  if (ID3DXEffect* fx = GetEffect()) m_technique = fx->GetTechnique(0);
}

void shdFXShader::ForEachParameter(const std::function<void(const char*, D3DXHANDLE)>& visit) {
  ID3DXEffect* fx = GetEffect();
  if (!fx) return;
  D3DXEFFECT_DESC desc{};
  fx->GetDesc(&desc);
  for (UINT i = 0; i < desc.Parameters; ++i) {
    // A null parent asks for the effect's own parameters, not for members of a structure.
    D3DXHANDLE handle = fx->GetParameter(nullptr, i);
    D3DXPARAMETER_DESC p{};
    if (SUCCEEDED(fx->GetParameterDesc(handle, &p)) && p.Name) visit(p.Name, handle);
  }
}

// Names are compared with case. A parameter the effect lacks keeps its null handle, which
// SetStandardParameters takes as a sign to skip it. The object-space eye handle is not looked up
// here.
void shdFXShader::FindStandardParameters() {
  ForEachParameter([this](const char* name, D3DXHANDLE handle) {
    if (std::strcmp(name, "WorldViewProj") == 0)
      m_hWorldViewProj = handle;
    else if (std::strcmp(name, "World") == 0)
      m_hWorld = handle;
    else if (std::strcmp(name, "EyePos") == 0)
      m_hEyePos = handle;
  });
}

// Effect parameters keep their values from pass to pass, so setting them at pass 0 serves the
// whole draw.
void shdFXShader::SetStandardParameters(u32 passIndex) {
  if (passIndex != 0 || !GetEffect() || !g_pEngine) return;
  const kmMatrix4& world = g_pEngine->GetWorldMatrix();
  const kmMatrix4& view = g_pEngine->GetViewMatrix();
  if (m_hWorldViewProj) {
    kmMatrix4 projection = g_pEngine->GetProjectionMatrix();
    // Only a perspective projection has planes to move: one whose planes
    // cannot be found (an orthographic or identity projection) is kept, as
    // it is when there is nothing to move.
    if (m_nearClipOffset != 0.f || m_farClipOffset != 0.f) {
      // The shift is tried on a copy, so the engine's projection survives when the depth terms
      // m[10] or m[14] come out infinite or not a number.
      kmMatrix4 moved = projection;
      moved.OffsetDepthRange(m_nearClipOffset, m_farClipOffset);
      if (std::isfinite(moved.m[10]) && std::isfinite(moved.m[14])) projection = moved;
    }
    kmMatrix4 worldView, worldViewProj;
    // The right-hand matrix acts first: world, then view, then projection.
    worldView.SetProduct(view, world);
    worldViewProj.SetProduct(projection, worldView);
    SetMatrixByName(m_hWorldViewProj, worldViewProj);
  }
  if (m_hWorld) SetMatrixByName(m_hWorld, world);
  if (m_hEyePos || m_hEyePosObjSpace) {
    kmMatrix4 viewInverse;
    viewInverse.SetInverse(view);
    // The inverse view maps the camera's origin to the world, so its translation, elements 12 to
    // 14, is the eye position.
    const f32 eye[3] = {viewInverse.m[12], viewInverse.m[13], viewInverse.m[14]};
    if (m_hEyePos) SetVector3ByName(m_hEyePos, eye[0], eye[1], eye[2]);
    if (m_hEyePosObjSpace) {
      kmMatrix4 worldInverse;
      worldInverse.SetInverse(world);
      const f32* w = worldInverse.m;
      // Transforms the world-space eye as a point, adding the translation in elements 12 to 14.
      // With an object moved by (5, 0, 0) and the eye at (7, 0, 0), the result is (2, 0, 0).
      SetVector3ByName(m_hEyePosObjSpace, eye[0] * w[0] + eye[1] * w[4] + eye[2] * w[8] + w[12],
                       eye[0] * w[1] + eye[1] * w[5] + eye[2] * w[9] + w[13],
                       eye[0] * w[2] + eye[1] * w[6] + eye[2] * w[10] + w[14]);
    }
  }
}

u32 shdFXShader::Begin(const sgDrawContext* context) {
  shdShader::Begin(context);
  ID3DXEffect* fx = GetEffect();
  if (!fx) return 0;
  UINT passes = 0;
  // The flags tell the effect not to save and restore device state, so what its passes set stays
  // on the device after End.
  if (FAILED(fx->Begin(&passes, D3DXFX_DONOTSAVESTATE | D3DXFX_DONOTSAVESHADERSTATE))) return 0;
  // The shader holds a pass for each pass it draws; beyond those the effect's
  // passes are not drawn.
  if (passes > GetPassCount()) passes = GetPassCount();
  // With no pass to draw, the effect is closed here, since a caller given 0 does not call End.
  if (passes == 0) fx->End();
  return passes;
}

void shdFXShader::End() {
  if (ID3DXEffect* fx = GetEffect()) fx->End();
}

bool shdFXShader::ActivatePass(u32 index) {
  ID3DXEffect* fx = GetEffect();
  if (!fx || index >= GetPassCount()) {
    krLogReport(krLOG_ASSERT, "Libs\\KRLIB\\Graph3D\\Shader\\shdFXShader", __LINE__,
                "cannot activate pass, not enough active pass available");
    return false;
  }
  // Parameters come first so that BeginPass already sees them. The shader's own states go before
  // the effect's, so where both set a state the effect's value stands.
  SetStandardParameters(index);
  if (const std::shared_ptr<shdPass>& pass = GetPass(index)) pass->ApplyStates();
  const bool ok = SUCCEEDED(fx->BeginPass(index));
  if (ok) {
    fx->CommitChanges();
    // The pass can end before the batch is drawn because ending it does not take its states and
    // programs off the device.
    fx->EndPass();
  }
  DrawBatch(0);
  return ok;
}

// Handles may be copied as they are because both shaders then hold the same effect. From a shader
// of another kind only the base part is taken.
void shdFXShader::CopyFrom(const shdShader& other) {
  shdShader::CopyFrom(other);
  const auto* fx = dynamic_cast<const shdFXShader*>(&other);
  if (!fx) return;
  m_effect = fx->m_effect;
  m_technique = fx->m_technique;
  m_hWorldViewProj = fx->m_hWorldViewProj;
  m_hWorld = fx->m_hWorld;
  m_hEyePos = fx->m_hEyePos;
  m_hEyePosObjSpace = fx->m_hEyePosObjSpace;
  m_nearClipOffset = fx->m_nearClipOffset;
  m_farClipOffset = fx->m_farClipOffset;
}

void shdFXShader::SetVectorByName(D3DXHANDLE name, const f32 v[4]) {
  if (ID3DXEffect* fx = GetEffect()) {
    const D3DXVECTOR4 vector(v[0], v[1], v[2], v[3]);
    fx->SetVector(name, &vector);
  }
}

// The fourth component is 1, so the effect receives the vector as a point.
void shdFXShader::SetVector3ByName(D3DXHANDLE name, f32 x, f32 y, f32 z) {
  const f32 v[4] = {x, y, z, 1.f};
  SetVectorByName(name, v);
}

void shdFXShader::SetFloatByName(D3DXHANDLE name, f32 value) {
  if (ID3DXEffect* fx = GetEffect()) fx->SetFloat(name, value);
}

void shdFXShader::SetIntByName(D3DXHANDLE name, i32 value) {
  if (ID3DXEffect* fx = GetEffect()) fx->SetInt(name, value);
}

// The effect gets the transposed matrix; use SetMatrixUntransposedByName for a parameter that
// expects the elements in their stored order.
void shdFXShader::SetMatrixByName(D3DXHANDLE name, const kmMatrix4& m) {
  if (ID3DXEffect* fx = GetEffect()) {
    const D3DXMATRIX d = kmToDx(m);
    fx->SetMatrixTranspose(name, &d);
  }
}

void shdFXShader::SetMatrixUntransposedByName(D3DXHANDLE name, const kmMatrix4& m) {
  if (ID3DXEffect* fx = GetEffect()) {
    const D3DXMATRIX d = kmToDx(m);
    fx->SetMatrix(name, &d);
  }
}

void shdFXShader::SetTextureByName(D3DXHANDLE name, IDirect3DBaseTexture9* texture) {
  if (ID3DXEffect* fx = GetEffect()) fx->SetTexture(name, texture);
}

void shdFXShader::SetSharedTextureByName(D3DXHANDLE name, const std::shared_ptr<kgTextureDx>& texture) {
  // An empty pointer leaves the parameter's earlier texture in place, whereas SetTextureByName
  // with null clears it.
  if (!texture) return;
  SetTextureByName(name, texture->GetTexture());
}
