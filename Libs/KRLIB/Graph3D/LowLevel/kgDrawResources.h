// What the engine's own drawers (the 2D drawer, the immediate drawer) make
// for themselves: shaders entered in the bank under a unique name, and
// dynamic write-only vertex buffers of the vertex controller.
#pragma once

#include <memory>

#include "Core/krStringBasic.h"
#include "Core/krTypes.h"
#include "D3D9/plD3D9.h"
#include "Graph3D/LowLevel/kgEngineDevice.h"

class kgVertexDx;
class shdBank;
class shdShader;

// A new shader named after the unique form of `name`, entered in the bank;
// null when it could not be made.
std::shared_ptr<shdShader> kgMakeDrawShader(shdBank* bank, krString name);
// A dynamic, write-only buffer of `count` vertices in the engine vertex
// format, unlocked; null without an engine or on failure.
std::shared_ptr<kgVertexDx> kgMakeDrawBuffer(u32 count, u32 format, i32 primitiveType);
// Gives the buffer back to the vertex controller and forgets it.
void kgReleaseDrawBuffer(std::shared_ptr<kgVertexDx>& buffer);
