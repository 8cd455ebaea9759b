#include "a.fxh"
float4x4 M : WORLDVIEWPROJECTION;
int Cull = 2;
texture T < string Name = "x.tga"; >;
sampler S = sampler_state { Texture = <T>; MinFilter = Linear; AddressU = Clamp; };
technique Fixed {
  pass P0 {
    AlphaBlendEnable = true; SrcBlend = SrcAlpha; DestBlend = InvSrcAlpha;
    CullMode = (Cull); ColorWriteEnable = Red | Green | Blue;
    ColorOp[0] = Modulate; ColorArg1[0] = Texture | AlphaReplicate;
    Sampler[0] = (S); FogStart = 2.5; TextureFactor = 0x80FF0000;
  }
}
//--
#define LIMIT 128
float Limit = LIMIT;
