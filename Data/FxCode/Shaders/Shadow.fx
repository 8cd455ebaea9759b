// The ground receiving the sun's shadow map, 10 units above the terrain.
// Only a device with pixel shaders 1.1 and a shadow path draws it ("t0");
// "t1" draws nothing.

texture ShadowTex;

technique t0 {
  pass p0 {
    VertexShader = compile vs_1_1 ShadowReceiverVS();
    PixelShader = compile ps_1_1 ShadowReceiverPS();
    ZEnable = true;
    ZWriteEnable = false;
    AlphaBlendEnable = true;
    SrcBlend = Zero;
    DestBlend = SrcColor;
  }
}

technique t1 {
  pass p0 {
    ColorWriteEnable = 0;
  }
}
