// The environment sky: up to three sky layers mixed by their weights
// (pixel-shader constants 0, 1 and 2). No draw uses it yet; it keeps the
// layers' weights beside the sky effect.

float4 Weight0 = {0.333, 0.333, 0.333, 1};
float4 Weight1 = {0.333, 0.333, 0.333, 1};
float4 Weight2 = {0.333, 0.333, 0.333, 1};

technique t0 {
  pass p0 {
    ZEnable = false;
    ZWriteEnable = false;
    CullMode = None;
    FogEnable = false;
    TexCoordIndex[0] = 0;
    TexCoordIndex[1] = 1;
    TexCoordIndex[2] = 2;
  }
}
