// The footprint of what is being placed, laid on the ground in the colour
// of its validity, pulsing while the spot is valid.
//
// "t0": PosingVS reads c0-c3 (world x view x projection, transposed), c4.x
// (the lift "DecalZ"), c5.xy (the world-space texture scale "UVScale", for
// the second coordinate set), c6 (the brightness "Wave") and c7
// ("PosingColor"); PosingPS gives the colour times the wave, its alpha
// times the alpha of "Tex0" at the decal's own coordinates.
// "t1": the fixed-function path; the decal effect sets stage 0 itself (the
// colour from the texture factor, the alpha of the texture times it).

float4x4 WorldViewProj;
float4x4 World;
float DecalZ = 10;
float4 UVScale = {0.00125, 0.00125, 1, 1};
float4 Wave = {1, 1, 1, 1};
float4 PosingColor = {0.2, 0.8, 0, 0.7};
texture Tex0;
texture Tex1;

technique t0 {
  pass p0 {
    VertexShader = compile vs_1_1 PosingVS();
    PixelShader = compile ps_1_1 PosingPS();
  }
}

technique t1 {
  pass p0 {
    VertexShader = NULL;
    PixelShader = NULL;
  }
}
