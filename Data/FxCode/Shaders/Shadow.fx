// Shadow receiving: an object drawn a second time multiplies the frame
// buffer by the shade its shadow-map lookup gives (1 where lit, the density
// where in shadow). The shader's own pass sets the blend (zero, source
// colour), no depth writes and the alpha test.
//
// ShadowReceiverVS reads c0-c3 (WorldViewProj), c4-c7 (World), c8-c11
// (UVWorldViewProj: object space to shadow-map texture space) and c12
// (LightPos); ShadowReceiverPS reads c0 (ShadowDensity) and the map on
// sampler 0. "t0" reads a float-depth map, "t1" a hardware depth map
// through a projected lookup.

float4x4 WorldViewProj;
float4x4 World;
float4x4 UVWorldViewProj;
float4 LightPos;
float4 ShadowDensity = {0.5, 0.5, 0.5, 0.5};
texture ShadowTex;

sampler ShadowSampler = sampler_state {
  Texture = <ShadowTex>;
  MinFilter = Point;
  MagFilter = Point;
  MipFilter = None;
  AddressU = Clamp;
  AddressV = Clamp;
};

technique t0 {
  pass p0 {
    VertexShader = compile vs_1_1 ShadowReceiverVS(0);
    PixelShader = compile ps_1_1 ShadowReceiverPS(0);
    Sampler[0] = (ShadowSampler);
  }
}

technique t1 {
  pass p0 {
    VertexShader = compile vs_1_1 ShadowReceiverVS(1);
    PixelShader = compile ps_1_1 ShadowReceiverPS(1);
    Sampler[0] = (ShadowSampler);
  }
}
