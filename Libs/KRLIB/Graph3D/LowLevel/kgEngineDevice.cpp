/*
 * Offers free functions over the live engine for code that draws with shaders: the device,
 * matrices derived from the engine's world, view and projection, and the upload of constants. The
 * matrix functions read g_pEngine without a test, so the engine must exist when they are called.
 */
#include "Graph3D/LowLevel/kgEngineDevice.h"

#include "Graph3D/LowLevel/kgEngineDx.h"
#include "Graph3D/LowLevel/kgTextureDx.h"
#include "Graph3D/LowLevel/kgVertexDx.h"
#include "Graph3D/Shader/shdShader.h"
#include "Math/kmDxConvert.h"
#include "Math/kmMatrix4.h"

IDirect3DDevice9* kgEngineDevice() { return g_pEngine ? g_pEngine->GetDevice() : nullptr; }

// The version macro puts the major number above the minor one, so a plain compare orders versions:
// 1.1 ends in 0x0101 and 1.4 in 0x0104.
bool kgHasPixelShaders() { return g_pEngine && g_pEngine->GetPixelShaderVersion() >= kgPIXEL_SHADER_11; }

D3DXMATRIX kgWorldViewProj() {
  const D3DXMATRIX w = kmToDx(g_pEngine->GetWorldMatrix());
  const D3DXMATRIX v = kmToDx(g_pEngine->GetViewMatrix());
  const D3DXMATRIX p = kmToDx(g_pEngine->GetProjectionMatrix());
  D3DXMATRIX wv, wvp;
  D3DXMatrixMultiply(&wv, &w, &v);
  D3DXMatrixMultiply(&wvp, &wv, &p);
  return wvp;
}

D3DXMATRIX kgInverse(const D3DXMATRIX& m) {
  D3DXMATRIX out;
  if (!D3DXMatrixInverse(&out, nullptr, &m)) D3DXMatrixIdentity(&out);
  return out;
}

D3DXMATRIX kgViewInverse() { return kgInverse(kmToDx(g_pEngine->GetViewMatrix())); }

// The view takes the eye to the origin, so its inverse takes the origin to the eye, which is the
// translation in the fourth row.
D3DXVECTOR3 kgEyePosition() {
  const D3DXMATRIX inv = kgViewInverse();
  return D3DXVECTOR3(inv._41, inv._42, inv._43);
}

D3DXMATRIX kgLiftWorld(f32 z) {
  kmMatrix4 world;
  world.SetIdentity();
  world.SetTranslation(kmPnt3<f32>(0.f, 0.f, z));
  g_pEngine->SetWorldMatrix(world, true);
  return kmToDx(world);
}

// Transposing puts each column in one register, so a shader gets each output coordinate with one
// dot product. With first = 4 the registers c4 to c7 are written.
void kgSetTransposed(IDirect3DDevice9* device, u32 first, const D3DXMATRIX& m) {
  D3DXMATRIX t;
  D3DXMatrixTranspose(&t, &m);
  device->SetVertexShaderConstantF(first, &t._11, 4);
}

void kgSetWorldViewProj(IDirect3DDevice9* device, u32 first) { kgSetTransposed(device, first, kgWorldViewProj()); }

void kgSetVector(IDirect3DDevice9* device, bool pixel, u32 reg, f32 x, f32 y, f32 z, f32 w) {
  const f32 v[4] = {x, y, z, w};
  if (pixel)
    device->SetPixelShaderConstantF(reg, v, 1);
  else
    device->SetVertexShaderConstantF(reg, v, 1);
}

void kgDrawWorldTriangles(shdShader& shader, kgVertexDx& stream, IDirect3DVertexDeclaration9* declaration,
                          const kgTextureDx* texture, u32 triangles) {
  IDirect3DDevice9* device = kgEngineDevice();
  if (!device || triangles == 0) return;
  // Set before the shader begins, so constants taken from the engine's matrices from here on
  // include it. The identity stays set after the draw.
  kgLiftWorld(0.f);
  if (shader.Begin(nullptr)) shader.ActivatePass(0);
  device->SetTexture(0, texture ? texture->GetTexture() : nullptr);
  stream.SetStreamSource(0);
  if (declaration)
    device->SetVertexDeclaration(declaration);
  else
    device->SetFVF(stream.GetFVF());
  device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, triangles);
  shader.End();
}
