// The ribbons of the placement preview: influence circles, the roads a
// building reaches, the outlines of fields and borders, in their colours.
//
// "t0": PosingInfluenceVS reads c0-c3 (world x view x projection,
// transposed) and c4.x (the lift "DecalZ"); PosingInfluencePS multiplies
// the texture "Tex" by the vertex colour.
// "t1": the fixed-function path; the influence effect sets stage 0 itself
// (texture times diffuse colour, the texture's alpha, no lighting).

float4x4 WorldViewProj;
float4x4 World;
float DecalZ = 10;
texture Tex;

technique t0 {
  pass p0 {
    VertexShader = compile vs_1_1 PosingInfluenceVS();
    PixelShader = compile ps_1_1 PosingInfluencePS();
  }
}

technique t1 {
  pass p0 {
    VertexShader = NULL;
    PixelShader = NULL;
  }
}
