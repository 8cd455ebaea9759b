// What a shader's Begin reads of the draw context it is given: the phase
// being drawn, the shadow-map source (the context's source 0) and the value
// plug-in (source 1). Draw
// contexts belong to the scene graph, which sits above the shaders: it
// installs the reader that fills this view. Without a reader a draw is taken
// as an opaque draw without a shadow-map source.
#pragma once

#include "Core/krTypes.h"
#include "Graph3D/LowLevel/kgTextureDx.h"
#include "Math/kmMatrix4.h"
#include "Math/kmPnt3.h"

class sgDrawContext;

struct shdDrawContextView {
  u32 phase = 1;
  bool hasShadowSource = false;
  bool castShadow = false;
  bool receiveShadow = false;
  bool valid = false;
  kmPnt3<float> lightPosition;
  kmMatrix4 lightView;
  kmMatrix4 lightProjection;
  // The source's shadow-map texture slot; null or empty when it has none.
  const kgTexturePtr* shadowTexture = nullptr;
  // The value plug-in (source 1): present, and its 32 bits.
  bool hasValue = false;
  u32 value = 0;
};

// Fills the view from the context (never null).
typedef void (*shdDrawContextReader)(const sgDrawContext& context, shdDrawContextView* view);

void shdSetDrawContextReader(shdDrawContextReader reader);
// The view of a context through the installed reader; the defaults for a
// null context or without a reader.
shdDrawContextView shdReadDrawContext(const sgDrawContext* context);
