struct Light { float4 Color; float3 Pos : POSITION; };
Light Lights[4];
float4x4 M;
int Current = 0;
VertexShader V[2] = { compile vs_1_1 VSM(1, 2), compile vs_2_0 VS() };
technique t0 {
  pass {
    VertexShader = (V[Current]);
    PixelShader = compile ps_1_1 PS(0, 1);
  }
}
