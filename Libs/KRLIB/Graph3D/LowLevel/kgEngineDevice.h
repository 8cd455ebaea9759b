// The engine's device, and the shader constants every effect family (the
// terrain's, the sector carpet's, the screen layers') sets on it from the
// engine's matrices.
#pragma once

#include "Core/krTypes.h"
#include "D3D9/plD3D9.h"
#include "D3DMath/plD3DX9Math.h"

class kgTextureDx;
class kgVertexDx;
class shdShader;

// The engine's device; null before the engine or its device exists.
IDirect3DDevice9* kgEngineDevice();

// Pixel shaders 1.1, the least version the effects' programs are written for.
constexpr u32 kgPIXEL_SHADER_11 = D3DPS_VERSION(1, 1);
// Whether the engine's device runs pixel shaders 1.1 or later; false before
// the engine exists. Below it every effect takes its fixed-function path.
bool kgHasPixelShaders();

// The engine's world x view x projection.
D3DXMATRIX kgWorldViewProj();
// The inverse of m; the identity when m has none.
D3DXMATRIX kgInverse(const D3DXMATRIX& m);
// The engine's view inverted: camera space back to world space.
D3DXMATRIX kgViewInverse();
// The camera's position in world space.
D3DXVECTOR3 kgEyePosition();
// The engine's world matrix becomes a lift along z, on the engine and the
// device; returns it.
D3DXMATRIX kgLiftWorld(f32 z);

// The transpose of m into the four vertex constant registers from `first`.
void kgSetTransposed(IDirect3DDevice9* device, u32 first, const D3DXMATRIX& m);
// The transpose of the engine's world x view x projection likewise.
void kgSetWorldViewProj(IDirect3DDevice9* device, u32 first);
// One vector into a pixel (pixel true) or vertex constant register.
void kgSetVector(IDirect3DDevice9* device, bool pixel, u32 reg, f32 x, f32 y, f32 z, f32 w);

// Draws the first `triangles` of a triangle-list stream in world space (the
// engine's world matrix the identity) with the shader's first pass and the
// texture (or none) on stage 0; the vertices are described by the
// declaration, or by the stream's FVF when it is null.
void kgDrawWorldTriangles(shdShader& shader, kgVertexDx& stream, IDirect3DVertexDeclaration9* declaration,
                          const kgTextureDx* texture, u32 triangles);
