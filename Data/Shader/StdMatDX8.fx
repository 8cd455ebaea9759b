// The standard-material effect. Technique "t0" runs, in its one pass, the
// vertex and pixel programs that the integer parameters CurrentVertexShader
// and CurrentPixelShader pick out of VSArray and PSArray. Program i of an
// array is the one for key i of the standard-material loader's table of
// the same kind; its arguments are the key's bytes:
//   vertex: hardware lights, second light count, skinning, reflection,
//           skinning flag, shadow-map pass, receives shadow, shadow path
//           (0 none, 1 float depth, 2 hardware), diffuse texture transform;
//   pixel:  self-illumination texture, self-illumination colour, specular
//           texture, reflection, shadow-map pass, receives shadow, shadow
//           path, heat, glow, translucent.
// The programs read the parameters below as constants (StdMatVS: c0 on,
// StdMatPS: c0 to c3).

int Version = 102;

float4x4 WorldViewProj;
float4x4 World;
float4x4 View;
float4 EyePos;
float4 EyePosObjSpace;
float4 AmbientLight;
float MaterialPower = 64;
float4 MaterialSpecColor;
float4x4 DiffUVXForm;
float4x4 UVWorldViewProj;
float4 LightPos;
float4 LightPosObjSpace;
float R9700ShadowMapBias;

float4 TranslucyCoeff = {1, 1, 1, 1};
float4 ShadowDensity = {1, 1, 1, 1};
float4 SelfColor;

struct Light {
  float4 Color;
  float4 PosWorldSpace;
  float4 PosObjSpace;
};
Light LightArray[10];

int CurrentVertexShader = 0;
int CurrentPixelShader = 0;

texture DiffTex;
texture SelfTex;
texture ShadowTex;
texture ShadowMaskTex;
texture SpecTex;
texture ReflectionTex;
texture HeatTex;
texture GlowTex;

sampler DiffSampler = sampler_state {
  Texture = <DiffTex>;
  MinFilter = Linear;
  MagFilter = Linear;
  MipFilter = Linear;
};
sampler SelfSampler = sampler_state {
  Texture = <SelfTex>;
  MinFilter = Linear;
  MagFilter = Linear;
  MipFilter = Linear;
};
sampler ShadowSampler = sampler_state {
  Texture = <ShadowTex>;
  MinFilter = Point;
  MagFilter = Point;
  MipFilter = None;
  AddressU = Clamp;
  AddressV = Clamp;
};
sampler ShadowMaskSampler = sampler_state {
  Texture = <ShadowMaskTex>;
  MinFilter = Point;
  MagFilter = Point;
  MipFilter = None;
  AddressU = Clamp;
  AddressV = Clamp;
};
sampler SpecSampler = sampler_state {
  Texture = <SpecTex>;
  MinFilter = Linear;
  MagFilter = Linear;
  MipFilter = Linear;
};
sampler ReflectionSampler = sampler_state {
  Texture = <ReflectionTex>;
  MinFilter = Linear;
  MagFilter = Linear;
  MipFilter = Linear;
};
sampler HeatSampler = sampler_state {
  Texture = <HeatTex>;
  MinFilter = Linear;
  MagFilter = Linear;
};

VertexShader VSArray[1018] = {
  compile vs_1_1 StdMatVS(0, 0, 0, 0, 0, 0, 0, 0, 0),  // 0
  compile vs_1_1 StdMatVS(0, 0, 0, 0, 0, 0, 0, 0, 1),  // 1
  compile vs_1_1 StdMatVS(0, 0, 0, 0, 0, 0, 0, 1, 0),  // 2
  compile vs_1_1 StdMatVS(0, 0, 0, 0, 0, 0, 0, 1, 1),  // 3
  compile vs_1_1 StdMatVS(0, 0, 0, 0, 0, 0, 0, 2, 0),  // 4
  compile vs_1_1 StdMatVS(0, 0, 0, 0, 0, 0, 0, 2, 1),  // 5
  compile vs_1_1 StdMatVS(0, 0, 0, 0, 0, 0, 1, 1, 0),  // 6
  compile vs_1_1 StdMatVS(0, 0, 0, 0, 0, 0, 1, 1, 1),  // 7
  compile vs_1_1 StdMatVS(0, 0, 0, 0, 0, 0, 1, 2, 0),  // 8
  compile vs_1_1 StdMatVS(0, 0, 0, 0, 0, 0, 1, 2, 1),  // 9
  compile vs_1_1 StdMatVS(0, 0, 0, 0, 0, 1, 0, 1, 0),  // 10
  compile vs_1_1 StdMatVS(0, 0, 0, 0, 0, 1, 0, 2, 0),  // 11
  compile vs_1_1 StdMatVS(0, 0, 0, 1, 0, 0, 0, 0, 0),  // 12
  compile vs_1_1 StdMatVS(0, 0, 0, 1, 0, 0, 0, 0, 1),  // 13
  compile vs_1_1 StdMatVS(0, 0, 0, 1, 0, 0, 0, 1, 0),  // 14
  compile vs_1_1 StdMatVS(0, 0, 0, 1, 0, 0, 0, 1, 1),  // 15
  compile vs_1_1 StdMatVS(0, 0, 0, 1, 0, 0, 0, 2, 0),  // 16
  compile vs_1_1 StdMatVS(0, 0, 0, 1, 0, 0, 0, 2, 1),  // 17
  compile vs_1_1 StdMatVS(0, 0, 1, 0, 0, 0, 0, 0, 0),  // 18
  compile vs_1_1 StdMatVS(0, 0, 1, 0, 0, 0, 0, 0, 1),  // 19
  compile vs_1_1 StdMatVS(0, 0, 1, 0, 0, 0, 0, 1, 0),  // 20
  compile vs_1_1 StdMatVS(0, 0, 1, 0, 0, 0, 0, 1, 1),  // 21
  compile vs_1_1 StdMatVS(0, 0, 1, 0, 0, 0, 0, 2, 0),  // 22
  compile vs_1_1 StdMatVS(0, 0, 1, 0, 0, 0, 0, 2, 1),  // 23
  compile vs_1_1 StdMatVS(0, 0, 1, 0, 0, 0, 1, 1, 0),  // 24
  compile vs_1_1 StdMatVS(0, 0, 1, 0, 0, 0, 1, 1, 1),  // 25
  compile vs_1_1 StdMatVS(0, 0, 1, 0, 0, 0, 1, 2, 0),  // 26
  compile vs_1_1 StdMatVS(0, 0, 1, 0, 0, 0, 1, 2, 1),  // 27
  compile vs_1_1 StdMatVS(0, 0, 1, 0, 0, 1, 0, 1, 0),  // 28
  compile vs_1_1 StdMatVS(0, 0, 1, 0, 0, 1, 0, 2, 0),  // 29
  compile vs_1_1 StdMatVS(0, 0, 1, 0, 1, 0, 0, 0, 0),  // 30
  compile vs_1_1 StdMatVS(0, 0, 1, 0, 1, 0, 0, 0, 1),  // 31
  compile vs_1_1 StdMatVS(0, 0, 1, 0, 1, 0, 0, 1, 0),  // 32
  compile vs_1_1 StdMatVS(0, 0, 1, 0, 1, 0, 0, 1, 1),  // 33
  compile vs_1_1 StdMatVS(0, 0, 1, 0, 1, 0, 0, 2, 0),  // 34
  compile vs_1_1 StdMatVS(0, 0, 1, 0, 1, 0, 0, 2, 1),  // 35
  compile vs_1_1 StdMatVS(0, 0, 1, 0, 1, 0, 1, 1, 0),  // 36
  compile vs_1_1 StdMatVS(0, 0, 1, 0, 1, 0, 1, 1, 1),  // 37
  compile vs_1_1 StdMatVS(0, 0, 1, 0, 1, 0, 1, 2, 0),  // 38
  compile vs_1_1 StdMatVS(0, 0, 1, 0, 1, 0, 1, 2, 1),  // 39
  compile vs_1_1 StdMatVS(0, 0, 1, 1, 0, 0, 0, 0, 0),  // 40
  compile vs_1_1 StdMatVS(0, 0, 1, 1, 0, 0, 0, 0, 1),  // 41
  compile vs_1_1 StdMatVS(0, 0, 1, 1, 0, 0, 0, 1, 0),  // 42
  compile vs_1_1 StdMatVS(0, 0, 1, 1, 0, 0, 0, 1, 1),  // 43
  compile vs_1_1 StdMatVS(0, 0, 1, 1, 0, 0, 0, 2, 0),  // 44
  compile vs_1_1 StdMatVS(0, 0, 1, 1, 0, 0, 0, 2, 1),  // 45
  compile vs_1_1 StdMatVS(0, 0, 1, 1, 1, 0, 0, 0, 0),  // 46
  compile vs_1_1 StdMatVS(0, 0, 1, 1, 1, 0, 0, 0, 1),  // 47
  compile vs_1_1 StdMatVS(0, 0, 1, 1, 1, 0, 0, 1, 0),  // 48
  compile vs_1_1 StdMatVS(0, 0, 1, 1, 1, 0, 0, 1, 1),  // 49
  compile vs_1_1 StdMatVS(0, 0, 1, 1, 1, 0, 0, 2, 0),  // 50
  compile vs_1_1 StdMatVS(0, 0, 1, 1, 1, 0, 0, 2, 1),  // 51
  compile vs_1_1 StdMatVS(0, 0, 2, 0, 0, 0, 0, 0, 0),  // 52
  compile vs_1_1 StdMatVS(0, 0, 2, 0, 0, 0, 0, 0, 1),  // 53
  compile vs_1_1 StdMatVS(0, 0, 2, 0, 0, 0, 0, 1, 0),  // 54
  compile vs_1_1 StdMatVS(0, 0, 2, 0, 0, 0, 0, 1, 1),  // 55
  compile vs_1_1 StdMatVS(0, 0, 2, 0, 0, 0, 0, 2, 0),  // 56
  compile vs_1_1 StdMatVS(0, 0, 2, 0, 0, 0, 0, 2, 1),  // 57
  compile vs_1_1 StdMatVS(0, 0, 2, 0, 0, 0, 1, 1, 0),  // 58
  compile vs_1_1 StdMatVS(0, 0, 2, 0, 0, 0, 1, 1, 1),  // 59
  compile vs_1_1 StdMatVS(0, 0, 2, 0, 0, 0, 1, 2, 0),  // 60
  compile vs_1_1 StdMatVS(0, 0, 2, 0, 0, 0, 1, 2, 1),  // 61
  compile vs_1_1 StdMatVS(0, 0, 2, 0, 0, 1, 0, 1, 0),  // 62
  compile vs_1_1 StdMatVS(0, 0, 2, 0, 0, 1, 0, 2, 0),  // 63
  compile vs_1_1 StdMatVS(0, 0, 2, 0, 1, 0, 0, 0, 0),  // 64
  compile vs_1_1 StdMatVS(0, 0, 2, 0, 1, 0, 0, 0, 1),  // 65
  compile vs_1_1 StdMatVS(0, 0, 2, 0, 1, 0, 0, 1, 0),  // 66
  compile vs_1_1 StdMatVS(0, 0, 2, 0, 1, 0, 0, 1, 1),  // 67
  compile vs_1_1 StdMatVS(0, 0, 2, 0, 1, 0, 0, 2, 0),  // 68
  compile vs_1_1 StdMatVS(0, 0, 2, 0, 1, 0, 0, 2, 1),  // 69
  compile vs_1_1 StdMatVS(0, 0, 2, 0, 1, 0, 1, 1, 0),  // 70
  compile vs_1_1 StdMatVS(0, 0, 2, 0, 1, 0, 1, 1, 1),  // 71
  compile vs_1_1 StdMatVS(0, 0, 2, 0, 1, 0, 1, 2, 0),  // 72
  compile vs_1_1 StdMatVS(0, 0, 2, 0, 1, 0, 1, 2, 1),  // 73
  compile vs_1_1 StdMatVS(0, 0, 2, 1, 0, 0, 0, 0, 0),  // 74
  compile vs_1_1 StdMatVS(0, 0, 2, 1, 0, 0, 0, 0, 1),  // 75
  compile vs_1_1 StdMatVS(0, 0, 2, 1, 0, 0, 0, 1, 0),  // 76
  compile vs_1_1 StdMatVS(0, 0, 2, 1, 0, 0, 0, 1, 1),  // 77
  compile vs_1_1 StdMatVS(0, 0, 2, 1, 0, 0, 0, 2, 0),  // 78
  compile vs_1_1 StdMatVS(0, 0, 2, 1, 0, 0, 0, 2, 1),  // 79
  compile vs_1_1 StdMatVS(0, 0, 2, 1, 1, 0, 0, 0, 0),  // 80
  compile vs_1_1 StdMatVS(0, 0, 2, 1, 1, 0, 0, 0, 1),  // 81
  compile vs_1_1 StdMatVS(0, 0, 2, 1, 1, 0, 0, 1, 0),  // 82
  compile vs_1_1 StdMatVS(0, 0, 2, 1, 1, 0, 0, 1, 1),  // 83
  compile vs_1_1 StdMatVS(0, 0, 2, 1, 1, 0, 0, 2, 0),  // 84
  compile vs_1_1 StdMatVS(0, 0, 2, 1, 1, 0, 0, 2, 1),  // 85
  compile vs_1_1 StdMatVS(0, 0, 3, 0, 0, 0, 0, 0, 0),  // 86
  compile vs_1_1 StdMatVS(0, 0, 3, 0, 0, 0, 0, 0, 1),  // 87
  compile vs_1_1 StdMatVS(0, 0, 3, 0, 0, 0, 0, 1, 0),  // 88
  compile vs_1_1 StdMatVS(0, 0, 3, 0, 0, 0, 0, 1, 1),  // 89
  compile vs_1_1 StdMatVS(0, 0, 3, 0, 0, 0, 0, 2, 0),  // 90
  compile vs_1_1 StdMatVS(0, 0, 3, 0, 0, 0, 0, 2, 1),  // 91
  compile vs_1_1 StdMatVS(0, 0, 3, 0, 0, 0, 1, 1, 0),  // 92
  compile vs_1_1 StdMatVS(0, 0, 3, 0, 0, 0, 1, 1, 1),  // 93
  compile vs_1_1 StdMatVS(0, 0, 3, 0, 0, 0, 1, 2, 0),  // 94
  compile vs_1_1 StdMatVS(0, 0, 3, 0, 0, 0, 1, 2, 1),  // 95
  compile vs_1_1 StdMatVS(0, 0, 3, 0, 0, 1, 0, 1, 0),  // 96
  compile vs_1_1 StdMatVS(0, 0, 3, 0, 0, 1, 0, 2, 0),  // 97
  compile vs_1_1 StdMatVS(0, 0, 3, 0, 1, 0, 0, 0, 0),  // 98
  compile vs_1_1 StdMatVS(0, 0, 3, 0, 1, 0, 0, 0, 1),  // 99
  compile vs_1_1 StdMatVS(0, 0, 3, 0, 1, 0, 0, 1, 0),  // 100
  compile vs_1_1 StdMatVS(0, 0, 3, 0, 1, 0, 0, 1, 1),  // 101
  compile vs_1_1 StdMatVS(0, 0, 3, 0, 1, 0, 0, 2, 0),  // 102
  compile vs_1_1 StdMatVS(0, 0, 3, 0, 1, 0, 0, 2, 1),  // 103
  compile vs_1_1 StdMatVS(0, 0, 3, 0, 1, 0, 1, 1, 0),  // 104
  compile vs_1_1 StdMatVS(0, 0, 3, 0, 1, 0, 1, 1, 1),  // 105
  compile vs_1_1 StdMatVS(0, 0, 3, 0, 1, 0, 1, 2, 0),  // 106
  compile vs_1_1 StdMatVS(0, 0, 3, 0, 1, 0, 1, 2, 1),  // 107
  compile vs_1_1 StdMatVS(0, 0, 3, 1, 0, 0, 0, 0, 0),  // 108
  compile vs_1_1 StdMatVS(0, 0, 3, 1, 0, 0, 0, 0, 1),  // 109
  compile vs_1_1 StdMatVS(0, 0, 3, 1, 0, 0, 0, 1, 0),  // 110
  compile vs_1_1 StdMatVS(0, 0, 3, 1, 0, 0, 0, 1, 1),  // 111
  compile vs_1_1 StdMatVS(0, 0, 3, 1, 0, 0, 0, 2, 0),  // 112
  compile vs_1_1 StdMatVS(0, 0, 3, 1, 0, 0, 0, 2, 1),  // 113
  compile vs_1_1 StdMatVS(0, 0, 3, 1, 1, 0, 0, 0, 0),  // 114
  compile vs_1_1 StdMatVS(0, 0, 3, 1, 1, 0, 0, 0, 1),  // 115
  compile vs_1_1 StdMatVS(0, 0, 3, 1, 1, 0, 0, 1, 0),  // 116
  compile vs_1_1 StdMatVS(0, 0, 3, 1, 1, 0, 0, 1, 1),  // 117
  compile vs_1_1 StdMatVS(0, 0, 3, 1, 1, 0, 0, 2, 0),  // 118
  compile vs_1_1 StdMatVS(0, 0, 3, 1, 1, 0, 0, 2, 1),  // 119
  compile vs_1_1 StdMatVS(0, 0, 4, 0, 0, 0, 0, 0, 0),  // 120
  compile vs_1_1 StdMatVS(0, 0, 4, 0, 0, 0, 0, 0, 1),  // 121
  compile vs_1_1 StdMatVS(0, 0, 4, 0, 0, 0, 0, 1, 0),  // 122
  compile vs_1_1 StdMatVS(0, 0, 4, 0, 0, 0, 0, 1, 1),  // 123
  compile vs_1_1 StdMatVS(0, 0, 4, 0, 0, 0, 0, 2, 0),  // 124
  compile vs_1_1 StdMatVS(0, 0, 4, 0, 0, 0, 0, 2, 1),  // 125
  compile vs_1_1 StdMatVS(0, 0, 4, 0, 0, 0, 1, 1, 0),  // 126
  compile vs_1_1 StdMatVS(0, 0, 4, 0, 0, 0, 1, 1, 1),  // 127
  compile vs_1_1 StdMatVS(0, 0, 4, 0, 0, 0, 1, 2, 0),  // 128
  compile vs_1_1 StdMatVS(0, 0, 4, 0, 0, 0, 1, 2, 1),  // 129
  compile vs_1_1 StdMatVS(0, 0, 4, 0, 0, 1, 0, 1, 0),  // 130
  compile vs_1_1 StdMatVS(0, 0, 4, 0, 0, 1, 0, 2, 0),  // 131
  compile vs_1_1 StdMatVS(0, 0, 4, 0, 1, 0, 0, 0, 0),  // 132
  compile vs_1_1 StdMatVS(0, 0, 4, 0, 1, 0, 0, 0, 1),  // 133
  compile vs_1_1 StdMatVS(0, 0, 4, 0, 1, 0, 0, 1, 0),  // 134
  compile vs_1_1 StdMatVS(0, 0, 4, 0, 1, 0, 0, 1, 1),  // 135
  compile vs_1_1 StdMatVS(0, 0, 4, 0, 1, 0, 0, 2, 0),  // 136
  compile vs_1_1 StdMatVS(0, 0, 4, 0, 1, 0, 0, 2, 1),  // 137
  compile vs_1_1 StdMatVS(0, 0, 4, 0, 1, 0, 1, 1, 0),  // 138
  compile vs_1_1 StdMatVS(0, 0, 4, 0, 1, 0, 1, 1, 1),  // 139
  compile vs_1_1 StdMatVS(0, 0, 4, 0, 1, 0, 1, 2, 0),  // 140
  compile vs_1_1 StdMatVS(0, 0, 4, 0, 1, 0, 1, 2, 1),  // 141
  compile vs_1_1 StdMatVS(0, 0, 4, 1, 0, 0, 0, 0, 0),  // 142
  compile vs_1_1 StdMatVS(0, 0, 4, 1, 0, 0, 0, 0, 1),  // 143
  compile vs_1_1 StdMatVS(0, 0, 4, 1, 0, 0, 0, 1, 0),  // 144
  compile vs_1_1 StdMatVS(0, 0, 4, 1, 0, 0, 0, 1, 1),  // 145
  compile vs_1_1 StdMatVS(0, 0, 4, 1, 0, 0, 0, 2, 0),  // 146
  compile vs_1_1 StdMatVS(0, 0, 4, 1, 0, 0, 0, 2, 1),  // 147
  compile vs_1_1 StdMatVS(0, 0, 4, 1, 1, 0, 0, 0, 0),  // 148
  compile vs_1_1 StdMatVS(0, 0, 4, 1, 1, 0, 0, 0, 1),  // 149
  compile vs_1_1 StdMatVS(0, 0, 4, 1, 1, 0, 0, 1, 0),  // 150
  compile vs_1_1 StdMatVS(0, 0, 4, 1, 1, 0, 0, 1, 1),  // 151
  compile vs_1_1 StdMatVS(0, 0, 4, 1, 1, 0, 0, 2, 0),  // 152
  compile vs_1_1 StdMatVS(0, 0, 4, 1, 1, 0, 0, 2, 1),  // 153
  compile vs_1_1 StdMatVS(0, 1, 0, 0, 0, 0, 0, 0, 0),  // 154
  compile vs_1_1 StdMatVS(0, 1, 0, 0, 0, 0, 0, 0, 1),  // 155
  compile vs_1_1 StdMatVS(0, 1, 0, 0, 0, 0, 0, 1, 0),  // 156
  compile vs_1_1 StdMatVS(0, 1, 0, 0, 0, 0, 0, 1, 1),  // 157
  compile vs_1_1 StdMatVS(0, 1, 0, 0, 0, 0, 0, 2, 0),  // 158
  compile vs_1_1 StdMatVS(0, 1, 0, 0, 0, 0, 0, 2, 1),  // 159
  compile vs_1_1 StdMatVS(0, 1, 0, 0, 0, 0, 1, 1, 0),  // 160
  compile vs_1_1 StdMatVS(0, 1, 0, 0, 0, 0, 1, 1, 1),  // 161
  compile vs_1_1 StdMatVS(0, 1, 0, 0, 0, 0, 1, 2, 0),  // 162
  compile vs_1_1 StdMatVS(0, 1, 0, 0, 0, 0, 1, 2, 1),  // 163
  compile vs_1_1 StdMatVS(0, 1, 0, 1, 0, 0, 0, 0, 0),  // 164
  compile vs_1_1 StdMatVS(0, 1, 0, 1, 0, 0, 0, 0, 1),  // 165
  compile vs_1_1 StdMatVS(0, 1, 0, 1, 0, 0, 0, 1, 0),  // 166
  compile vs_1_1 StdMatVS(0, 1, 0, 1, 0, 0, 0, 1, 1),  // 167
  compile vs_1_1 StdMatVS(0, 1, 0, 1, 0, 0, 0, 2, 0),  // 168
  compile vs_1_1 StdMatVS(0, 1, 0, 1, 0, 0, 0, 2, 1),  // 169
  compile vs_1_1 StdMatVS(0, 1, 1, 0, 0, 0, 0, 0, 0),  // 170
  compile vs_1_1 StdMatVS(0, 1, 1, 0, 0, 0, 0, 0, 1),  // 171
  compile vs_1_1 StdMatVS(0, 1, 1, 0, 0, 0, 0, 1, 0),  // 172
  compile vs_1_1 StdMatVS(0, 1, 1, 0, 0, 0, 0, 1, 1),  // 173
  compile vs_1_1 StdMatVS(0, 1, 1, 0, 0, 0, 0, 2, 0),  // 174
  compile vs_1_1 StdMatVS(0, 1, 1, 0, 0, 0, 0, 2, 1),  // 175
  compile vs_1_1 StdMatVS(0, 1, 1, 0, 0, 0, 1, 1, 0),  // 176
  compile vs_1_1 StdMatVS(0, 1, 1, 0, 0, 0, 1, 1, 1),  // 177
  compile vs_1_1 StdMatVS(0, 1, 1, 0, 0, 0, 1, 2, 0),  // 178
  compile vs_1_1 StdMatVS(0, 1, 1, 0, 0, 0, 1, 2, 1),  // 179
  compile vs_1_1 StdMatVS(0, 1, 1, 0, 1, 0, 0, 0, 0),  // 180
  compile vs_1_1 StdMatVS(0, 1, 1, 0, 1, 0, 0, 0, 1),  // 181
  compile vs_1_1 StdMatVS(0, 1, 1, 0, 1, 0, 0, 1, 0),  // 182
  compile vs_1_1 StdMatVS(0, 1, 1, 0, 1, 0, 0, 1, 1),  // 183
  compile vs_1_1 StdMatVS(0, 1, 1, 0, 1, 0, 0, 2, 0),  // 184
  compile vs_1_1 StdMatVS(0, 1, 1, 0, 1, 0, 0, 2, 1),  // 185
  compile vs_1_1 StdMatVS(0, 1, 1, 0, 1, 0, 1, 1, 0),  // 186
  compile vs_1_1 StdMatVS(0, 1, 1, 0, 1, 0, 1, 1, 1),  // 187
  compile vs_1_1 StdMatVS(0, 1, 1, 0, 1, 0, 1, 2, 0),  // 188
  compile vs_1_1 StdMatVS(0, 1, 1, 0, 1, 0, 1, 2, 1),  // 189
  compile vs_1_1 StdMatVS(0, 1, 1, 1, 0, 0, 0, 0, 0),  // 190
  compile vs_1_1 StdMatVS(0, 1, 1, 1, 0, 0, 0, 0, 1),  // 191
  compile vs_1_1 StdMatVS(0, 1, 1, 1, 0, 0, 0, 1, 0),  // 192
  compile vs_1_1 StdMatVS(0, 1, 1, 1, 0, 0, 0, 1, 1),  // 193
  compile vs_1_1 StdMatVS(0, 1, 1, 1, 0, 0, 0, 2, 0),  // 194
  compile vs_1_1 StdMatVS(0, 1, 1, 1, 0, 0, 0, 2, 1),  // 195
  compile vs_1_1 StdMatVS(0, 1, 1, 1, 1, 0, 0, 0, 0),  // 196
  compile vs_1_1 StdMatVS(0, 1, 1, 1, 1, 0, 0, 0, 1),  // 197
  compile vs_1_1 StdMatVS(0, 1, 1, 1, 1, 0, 0, 1, 0),  // 198
  compile vs_1_1 StdMatVS(0, 1, 1, 1, 1, 0, 0, 1, 1),  // 199
  compile vs_1_1 StdMatVS(0, 1, 1, 1, 1, 0, 0, 2, 0),  // 200
  compile vs_1_1 StdMatVS(0, 1, 1, 1, 1, 0, 0, 2, 1),  // 201
  compile vs_1_1 StdMatVS(0, 1, 2, 0, 0, 0, 0, 0, 0),  // 202
  compile vs_1_1 StdMatVS(0, 1, 2, 0, 0, 0, 0, 0, 1),  // 203
  compile vs_1_1 StdMatVS(0, 1, 2, 0, 0, 0, 0, 1, 0),  // 204
  compile vs_1_1 StdMatVS(0, 1, 2, 0, 0, 0, 0, 1, 1),  // 205
  compile vs_1_1 StdMatVS(0, 1, 2, 0, 0, 0, 0, 2, 0),  // 206
  compile vs_1_1 StdMatVS(0, 1, 2, 0, 0, 0, 0, 2, 1),  // 207
  compile vs_1_1 StdMatVS(0, 1, 2, 0, 0, 0, 1, 1, 0),  // 208
  compile vs_1_1 StdMatVS(0, 1, 2, 0, 0, 0, 1, 1, 1),  // 209
  compile vs_1_1 StdMatVS(0, 1, 2, 0, 0, 0, 1, 2, 0),  // 210
  compile vs_1_1 StdMatVS(0, 1, 2, 0, 0, 0, 1, 2, 1),  // 211
  compile vs_1_1 StdMatVS(0, 1, 2, 0, 1, 0, 0, 0, 0),  // 212
  compile vs_1_1 StdMatVS(0, 1, 2, 0, 1, 0, 0, 0, 1),  // 213
  compile vs_1_1 StdMatVS(0, 1, 2, 0, 1, 0, 0, 1, 0),  // 214
  compile vs_1_1 StdMatVS(0, 1, 2, 0, 1, 0, 0, 1, 1),  // 215
  compile vs_1_1 StdMatVS(0, 1, 2, 0, 1, 0, 0, 2, 0),  // 216
  compile vs_1_1 StdMatVS(0, 1, 2, 0, 1, 0, 0, 2, 1),  // 217
  compile vs_1_1 StdMatVS(0, 1, 2, 0, 1, 0, 1, 1, 0),  // 218
  compile vs_1_1 StdMatVS(0, 1, 2, 0, 1, 0, 1, 1, 1),  // 219
  compile vs_1_1 StdMatVS(0, 1, 2, 0, 1, 0, 1, 2, 0),  // 220
  compile vs_1_1 StdMatVS(0, 1, 2, 0, 1, 0, 1, 2, 1),  // 221
  compile vs_1_1 StdMatVS(0, 1, 2, 1, 0, 0, 0, 0, 0),  // 222
  compile vs_1_1 StdMatVS(0, 1, 2, 1, 0, 0, 0, 0, 1),  // 223
  compile vs_1_1 StdMatVS(0, 1, 2, 1, 0, 0, 0, 1, 0),  // 224
  compile vs_1_1 StdMatVS(0, 1, 2, 1, 0, 0, 0, 1, 1),  // 225
  compile vs_1_1 StdMatVS(0, 1, 2, 1, 0, 0, 0, 2, 0),  // 226
  compile vs_1_1 StdMatVS(0, 1, 2, 1, 0, 0, 0, 2, 1),  // 227
  compile vs_1_1 StdMatVS(0, 1, 2, 1, 1, 0, 0, 0, 0),  // 228
  compile vs_1_1 StdMatVS(0, 1, 2, 1, 1, 0, 0, 0, 1),  // 229
  compile vs_1_1 StdMatVS(0, 1, 2, 1, 1, 0, 0, 1, 0),  // 230
  compile vs_1_1 StdMatVS(0, 1, 2, 1, 1, 0, 0, 1, 1),  // 231
  compile vs_1_1 StdMatVS(0, 1, 2, 1, 1, 0, 0, 2, 0),  // 232
  compile vs_1_1 StdMatVS(0, 1, 2, 1, 1, 0, 0, 2, 1),  // 233
  compile vs_1_1 StdMatVS(0, 1, 3, 0, 0, 0, 0, 0, 0),  // 234
  compile vs_1_1 StdMatVS(0, 1, 3, 0, 0, 0, 0, 0, 1),  // 235
  compile vs_1_1 StdMatVS(0, 1, 3, 0, 0, 0, 0, 1, 0),  // 236
  compile vs_1_1 StdMatVS(0, 1, 3, 0, 0, 0, 0, 1, 1),  // 237
  compile vs_1_1 StdMatVS(0, 1, 3, 0, 0, 0, 0, 2, 0),  // 238
  compile vs_1_1 StdMatVS(0, 1, 3, 0, 0, 0, 0, 2, 1),  // 239
  compile vs_1_1 StdMatVS(0, 1, 3, 0, 0, 0, 1, 1, 0),  // 240
  compile vs_1_1 StdMatVS(0, 1, 3, 0, 0, 0, 1, 1, 1),  // 241
  compile vs_1_1 StdMatVS(0, 1, 3, 0, 0, 0, 1, 2, 0),  // 242
  compile vs_1_1 StdMatVS(0, 1, 3, 0, 0, 0, 1, 2, 1),  // 243
  compile vs_1_1 StdMatVS(0, 1, 3, 0, 1, 0, 0, 0, 0),  // 244
  compile vs_1_1 StdMatVS(0, 1, 3, 0, 1, 0, 0, 0, 1),  // 245
  compile vs_1_1 StdMatVS(0, 1, 3, 0, 1, 0, 0, 1, 0),  // 246
  compile vs_1_1 StdMatVS(0, 1, 3, 0, 1, 0, 0, 1, 1),  // 247
  compile vs_1_1 StdMatVS(0, 1, 3, 0, 1, 0, 0, 2, 0),  // 248
  compile vs_1_1 StdMatVS(0, 1, 3, 0, 1, 0, 0, 2, 1),  // 249
  compile vs_1_1 StdMatVS(0, 1, 3, 0, 1, 0, 1, 1, 0),  // 250
  compile vs_1_1 StdMatVS(0, 1, 3, 0, 1, 0, 1, 1, 1),  // 251
  compile vs_1_1 StdMatVS(0, 1, 3, 0, 1, 0, 1, 2, 0),  // 252
  compile vs_1_1 StdMatVS(0, 1, 3, 0, 1, 0, 1, 2, 1),  // 253
  compile vs_1_1 StdMatVS(0, 1, 3, 1, 0, 0, 0, 0, 0),  // 254
  compile vs_1_1 StdMatVS(0, 1, 3, 1, 0, 0, 0, 0, 1),  // 255
  compile vs_1_1 StdMatVS(0, 1, 3, 1, 0, 0, 0, 1, 0),  // 256
  compile vs_1_1 StdMatVS(0, 1, 3, 1, 0, 0, 0, 1, 1),  // 257
  compile vs_1_1 StdMatVS(0, 1, 3, 1, 0, 0, 0, 2, 0),  // 258
  compile vs_1_1 StdMatVS(0, 1, 3, 1, 0, 0, 0, 2, 1),  // 259
  compile vs_1_1 StdMatVS(0, 1, 3, 1, 1, 0, 0, 0, 0),  // 260
  compile vs_1_1 StdMatVS(0, 1, 3, 1, 1, 0, 0, 0, 1),  // 261
  compile vs_1_1 StdMatVS(0, 1, 3, 1, 1, 0, 0, 1, 0),  // 262
  compile vs_1_1 StdMatVS(0, 1, 3, 1, 1, 0, 0, 1, 1),  // 263
  compile vs_1_1 StdMatVS(0, 1, 3, 1, 1, 0, 0, 2, 0),  // 264
  compile vs_1_1 StdMatVS(0, 1, 3, 1, 1, 0, 0, 2, 1),  // 265
  compile vs_1_1 StdMatVS(0, 1, 4, 0, 0, 0, 0, 0, 0),  // 266
  compile vs_1_1 StdMatVS(0, 1, 4, 0, 0, 0, 0, 0, 1),  // 267
  compile vs_1_1 StdMatVS(0, 1, 4, 0, 0, 0, 0, 1, 0),  // 268
  compile vs_1_1 StdMatVS(0, 1, 4, 0, 0, 0, 0, 1, 1),  // 269
  compile vs_1_1 StdMatVS(0, 1, 4, 0, 0, 0, 0, 2, 0),  // 270
  compile vs_1_1 StdMatVS(0, 1, 4, 0, 0, 0, 0, 2, 1),  // 271
  compile vs_1_1 StdMatVS(0, 1, 4, 0, 0, 0, 1, 1, 0),  // 272
  compile vs_1_1 StdMatVS(0, 1, 4, 0, 0, 0, 1, 1, 1),  // 273
  compile vs_1_1 StdMatVS(0, 1, 4, 0, 0, 0, 1, 2, 0),  // 274
  compile vs_1_1 StdMatVS(0, 1, 4, 0, 0, 0, 1, 2, 1),  // 275
  compile vs_1_1 StdMatVS(0, 1, 4, 0, 1, 0, 0, 0, 0),  // 276
  compile vs_1_1 StdMatVS(0, 1, 4, 0, 1, 0, 0, 0, 1),  // 277
  compile vs_1_1 StdMatVS(0, 1, 4, 0, 1, 0, 0, 1, 0),  // 278
  compile vs_1_1 StdMatVS(0, 1, 4, 0, 1, 0, 0, 1, 1),  // 279
  compile vs_1_1 StdMatVS(0, 1, 4, 0, 1, 0, 0, 2, 0),  // 280
  compile vs_1_1 StdMatVS(0, 1, 4, 0, 1, 0, 0, 2, 1),  // 281
  compile vs_1_1 StdMatVS(0, 1, 4, 0, 1, 0, 1, 1, 0),  // 282
  compile vs_1_1 StdMatVS(0, 1, 4, 0, 1, 0, 1, 1, 1),  // 283
  compile vs_1_1 StdMatVS(0, 1, 4, 0, 1, 0, 1, 2, 0),  // 284
  compile vs_1_1 StdMatVS(0, 1, 4, 0, 1, 0, 1, 2, 1),  // 285
  compile vs_1_1 StdMatVS(0, 1, 4, 1, 0, 0, 0, 0, 0),  // 286
  compile vs_1_1 StdMatVS(0, 1, 4, 1, 0, 0, 0, 0, 1),  // 287
  compile vs_1_1 StdMatVS(0, 1, 4, 1, 0, 0, 0, 1, 0),  // 288
  compile vs_1_1 StdMatVS(0, 1, 4, 1, 0, 0, 0, 1, 1),  // 289
  compile vs_1_1 StdMatVS(0, 1, 4, 1, 0, 0, 0, 2, 0),  // 290
  compile vs_1_1 StdMatVS(0, 1, 4, 1, 0, 0, 0, 2, 1),  // 291
  compile vs_1_1 StdMatVS(0, 1, 4, 1, 1, 0, 0, 0, 0),  // 292
  compile vs_1_1 StdMatVS(0, 1, 4, 1, 1, 0, 0, 0, 1),  // 293
  compile vs_1_1 StdMatVS(0, 1, 4, 1, 1, 0, 0, 1, 0),  // 294
  compile vs_1_1 StdMatVS(0, 1, 4, 1, 1, 0, 0, 1, 1),  // 295
  compile vs_1_1 StdMatVS(0, 1, 4, 1, 1, 0, 0, 2, 0),  // 296
  compile vs_1_1 StdMatVS(0, 1, 4, 1, 1, 0, 0, 2, 1),  // 297
  compile vs_1_1 StdMatVS(0, 2, 0, 0, 0, 0, 0, 0, 0),  // 298
  compile vs_1_1 StdMatVS(0, 2, 0, 0, 0, 0, 0, 0, 1),  // 299
  compile vs_1_1 StdMatVS(0, 2, 0, 0, 0, 0, 0, 1, 0),  // 300
  compile vs_1_1 StdMatVS(0, 2, 0, 0, 0, 0, 0, 1, 1),  // 301
  compile vs_1_1 StdMatVS(0, 2, 0, 0, 0, 0, 0, 2, 0),  // 302
  compile vs_1_1 StdMatVS(0, 2, 0, 0, 0, 0, 0, 2, 1),  // 303
  compile vs_1_1 StdMatVS(0, 2, 0, 0, 0, 0, 1, 1, 0),  // 304
  compile vs_1_1 StdMatVS(0, 2, 0, 0, 0, 0, 1, 1, 1),  // 305
  compile vs_1_1 StdMatVS(0, 2, 0, 0, 0, 0, 1, 2, 0),  // 306
  compile vs_1_1 StdMatVS(0, 2, 0, 0, 0, 0, 1, 2, 1),  // 307
  compile vs_1_1 StdMatVS(0, 2, 0, 1, 0, 0, 0, 0, 0),  // 308
  compile vs_1_1 StdMatVS(0, 2, 0, 1, 0, 0, 0, 0, 1),  // 309
  compile vs_1_1 StdMatVS(0, 2, 0, 1, 0, 0, 0, 1, 0),  // 310
  compile vs_1_1 StdMatVS(0, 2, 0, 1, 0, 0, 0, 1, 1),  // 311
  compile vs_1_1 StdMatVS(0, 2, 0, 1, 0, 0, 0, 2, 0),  // 312
  compile vs_1_1 StdMatVS(0, 2, 0, 1, 0, 0, 0, 2, 1),  // 313
  compile vs_1_1 StdMatVS(0, 2, 1, 0, 0, 0, 0, 0, 0),  // 314
  compile vs_1_1 StdMatVS(0, 2, 1, 0, 0, 0, 0, 0, 1),  // 315
  compile vs_1_1 StdMatVS(0, 2, 1, 0, 0, 0, 0, 1, 0),  // 316
  compile vs_1_1 StdMatVS(0, 2, 1, 0, 0, 0, 0, 1, 1),  // 317
  compile vs_1_1 StdMatVS(0, 2, 1, 0, 0, 0, 0, 2, 0),  // 318
  compile vs_1_1 StdMatVS(0, 2, 1, 0, 0, 0, 0, 2, 1),  // 319
  compile vs_1_1 StdMatVS(0, 2, 1, 0, 0, 0, 1, 1, 0),  // 320
  compile vs_1_1 StdMatVS(0, 2, 1, 0, 0, 0, 1, 1, 1),  // 321
  compile vs_1_1 StdMatVS(0, 2, 1, 0, 0, 0, 1, 2, 0),  // 322
  compile vs_1_1 StdMatVS(0, 2, 1, 0, 0, 0, 1, 2, 1),  // 323
  compile vs_1_1 StdMatVS(0, 2, 1, 0, 1, 0, 0, 0, 0),  // 324
  compile vs_1_1 StdMatVS(0, 2, 1, 0, 1, 0, 0, 0, 1),  // 325
  compile vs_1_1 StdMatVS(0, 2, 1, 0, 1, 0, 0, 1, 0),  // 326
  compile vs_1_1 StdMatVS(0, 2, 1, 0, 1, 0, 0, 1, 1),  // 327
  compile vs_1_1 StdMatVS(0, 2, 1, 0, 1, 0, 0, 2, 0),  // 328
  compile vs_1_1 StdMatVS(0, 2, 1, 0, 1, 0, 0, 2, 1),  // 329
  compile vs_1_1 StdMatVS(0, 2, 1, 0, 1, 0, 1, 1, 0),  // 330
  compile vs_1_1 StdMatVS(0, 2, 1, 0, 1, 0, 1, 1, 1),  // 331
  compile vs_1_1 StdMatVS(0, 2, 1, 0, 1, 0, 1, 2, 0),  // 332
  compile vs_1_1 StdMatVS(0, 2, 1, 0, 1, 0, 1, 2, 1),  // 333
  compile vs_1_1 StdMatVS(0, 2, 1, 1, 0, 0, 0, 0, 0),  // 334
  compile vs_1_1 StdMatVS(0, 2, 1, 1, 0, 0, 0, 0, 1),  // 335
  compile vs_1_1 StdMatVS(0, 2, 1, 1, 0, 0, 0, 1, 0),  // 336
  compile vs_1_1 StdMatVS(0, 2, 1, 1, 0, 0, 0, 1, 1),  // 337
  compile vs_1_1 StdMatVS(0, 2, 1, 1, 0, 0, 0, 2, 0),  // 338
  compile vs_1_1 StdMatVS(0, 2, 1, 1, 0, 0, 0, 2, 1),  // 339
  compile vs_1_1 StdMatVS(0, 2, 1, 1, 1, 0, 0, 0, 0),  // 340
  compile vs_1_1 StdMatVS(0, 2, 1, 1, 1, 0, 0, 0, 1),  // 341
  compile vs_1_1 StdMatVS(0, 2, 1, 1, 1, 0, 0, 1, 0),  // 342
  compile vs_1_1 StdMatVS(0, 2, 1, 1, 1, 0, 0, 1, 1),  // 343
  compile vs_1_1 StdMatVS(0, 2, 1, 1, 1, 0, 0, 2, 0),  // 344
  compile vs_1_1 StdMatVS(0, 2, 1, 1, 1, 0, 0, 2, 1),  // 345
  compile vs_1_1 StdMatVS(0, 2, 2, 0, 0, 0, 0, 0, 0),  // 346
  compile vs_1_1 StdMatVS(0, 2, 2, 0, 0, 0, 0, 0, 1),  // 347
  compile vs_1_1 StdMatVS(0, 2, 2, 0, 0, 0, 0, 1, 0),  // 348
  compile vs_1_1 StdMatVS(0, 2, 2, 0, 0, 0, 0, 1, 1),  // 349
  compile vs_1_1 StdMatVS(0, 2, 2, 0, 0, 0, 0, 2, 0),  // 350
  compile vs_1_1 StdMatVS(0, 2, 2, 0, 0, 0, 0, 2, 1),  // 351
  compile vs_1_1 StdMatVS(0, 2, 2, 0, 0, 0, 1, 1, 0),  // 352
  compile vs_1_1 StdMatVS(0, 2, 2, 0, 0, 0, 1, 1, 1),  // 353
  compile vs_1_1 StdMatVS(0, 2, 2, 0, 0, 0, 1, 2, 0),  // 354
  compile vs_1_1 StdMatVS(0, 2, 2, 0, 0, 0, 1, 2, 1),  // 355
  compile vs_1_1 StdMatVS(0, 2, 2, 0, 1, 0, 0, 0, 0),  // 356
  compile vs_1_1 StdMatVS(0, 2, 2, 0, 1, 0, 0, 0, 1),  // 357
  compile vs_1_1 StdMatVS(0, 2, 2, 0, 1, 0, 0, 1, 0),  // 358
  compile vs_1_1 StdMatVS(0, 2, 2, 0, 1, 0, 0, 1, 1),  // 359
  compile vs_1_1 StdMatVS(0, 2, 2, 0, 1, 0, 0, 2, 0),  // 360
  compile vs_1_1 StdMatVS(0, 2, 2, 0, 1, 0, 0, 2, 1),  // 361
  compile vs_1_1 StdMatVS(0, 2, 2, 0, 1, 0, 1, 1, 0),  // 362
  compile vs_1_1 StdMatVS(0, 2, 2, 0, 1, 0, 1, 1, 1),  // 363
  compile vs_1_1 StdMatVS(0, 2, 2, 0, 1, 0, 1, 2, 0),  // 364
  compile vs_1_1 StdMatVS(0, 2, 2, 0, 1, 0, 1, 2, 1),  // 365
  compile vs_1_1 StdMatVS(0, 2, 2, 1, 0, 0, 0, 0, 0),  // 366
  compile vs_1_1 StdMatVS(0, 2, 2, 1, 0, 0, 0, 0, 1),  // 367
  compile vs_1_1 StdMatVS(0, 2, 2, 1, 0, 0, 0, 1, 0),  // 368
  compile vs_1_1 StdMatVS(0, 2, 2, 1, 0, 0, 0, 1, 1),  // 369
  compile vs_1_1 StdMatVS(0, 2, 2, 1, 0, 0, 0, 2, 0),  // 370
  compile vs_1_1 StdMatVS(0, 2, 2, 1, 0, 0, 0, 2, 1),  // 371
  compile vs_1_1 StdMatVS(0, 2, 2, 1, 1, 0, 0, 0, 0),  // 372
  compile vs_1_1 StdMatVS(0, 2, 2, 1, 1, 0, 0, 0, 1),  // 373
  compile vs_1_1 StdMatVS(0, 2, 2, 1, 1, 0, 0, 1, 0),  // 374
  compile vs_1_1 StdMatVS(0, 2, 2, 1, 1, 0, 0, 1, 1),  // 375
  compile vs_1_1 StdMatVS(0, 2, 2, 1, 1, 0, 0, 2, 0),  // 376
  compile vs_1_1 StdMatVS(0, 2, 2, 1, 1, 0, 0, 2, 1),  // 377
  compile vs_1_1 StdMatVS(0, 2, 3, 0, 0, 0, 0, 0, 0),  // 378
  compile vs_1_1 StdMatVS(0, 2, 3, 0, 0, 0, 0, 0, 1),  // 379
  compile vs_1_1 StdMatVS(0, 2, 3, 0, 0, 0, 0, 1, 0),  // 380
  compile vs_1_1 StdMatVS(0, 2, 3, 0, 0, 0, 0, 1, 1),  // 381
  compile vs_1_1 StdMatVS(0, 2, 3, 0, 0, 0, 0, 2, 0),  // 382
  compile vs_1_1 StdMatVS(0, 2, 3, 0, 0, 0, 0, 2, 1),  // 383
  compile vs_1_1 StdMatVS(0, 2, 3, 0, 0, 0, 1, 1, 0),  // 384
  compile vs_1_1 StdMatVS(0, 2, 3, 0, 0, 0, 1, 1, 1),  // 385
  compile vs_1_1 StdMatVS(0, 2, 3, 0, 0, 0, 1, 2, 0),  // 386
  compile vs_1_1 StdMatVS(0, 2, 3, 0, 0, 0, 1, 2, 1),  // 387
  compile vs_1_1 StdMatVS(0, 2, 3, 0, 1, 0, 0, 0, 0),  // 388
  compile vs_1_1 StdMatVS(0, 2, 3, 0, 1, 0, 0, 0, 1),  // 389
  compile vs_1_1 StdMatVS(0, 2, 3, 0, 1, 0, 0, 1, 0),  // 390
  compile vs_1_1 StdMatVS(0, 2, 3, 0, 1, 0, 0, 1, 1),  // 391
  compile vs_1_1 StdMatVS(0, 2, 3, 0, 1, 0, 0, 2, 0),  // 392
  compile vs_1_1 StdMatVS(0, 2, 3, 0, 1, 0, 0, 2, 1),  // 393
  compile vs_1_1 StdMatVS(0, 2, 3, 0, 1, 0, 1, 1, 0),  // 394
  compile vs_1_1 StdMatVS(0, 2, 3, 0, 1, 0, 1, 1, 1),  // 395
  compile vs_1_1 StdMatVS(0, 2, 3, 0, 1, 0, 1, 2, 0),  // 396
  compile vs_1_1 StdMatVS(0, 2, 3, 0, 1, 0, 1, 2, 1),  // 397
  compile vs_1_1 StdMatVS(0, 2, 3, 1, 0, 0, 0, 0, 0),  // 398
  compile vs_1_1 StdMatVS(0, 2, 3, 1, 0, 0, 0, 0, 1),  // 399
  compile vs_1_1 StdMatVS(0, 2, 3, 1, 0, 0, 0, 1, 0),  // 400
  compile vs_1_1 StdMatVS(0, 2, 3, 1, 0, 0, 0, 1, 1),  // 401
  compile vs_1_1 StdMatVS(0, 2, 3, 1, 0, 0, 0, 2, 0),  // 402
  compile vs_1_1 StdMatVS(0, 2, 3, 1, 0, 0, 0, 2, 1),  // 403
  compile vs_1_1 StdMatVS(0, 2, 3, 1, 1, 0, 0, 0, 0),  // 404
  compile vs_1_1 StdMatVS(0, 2, 3, 1, 1, 0, 0, 0, 1),  // 405
  compile vs_1_1 StdMatVS(0, 2, 3, 1, 1, 0, 0, 1, 0),  // 406
  compile vs_1_1 StdMatVS(0, 2, 3, 1, 1, 0, 0, 1, 1),  // 407
  compile vs_1_1 StdMatVS(0, 2, 3, 1, 1, 0, 0, 2, 0),  // 408
  compile vs_1_1 StdMatVS(0, 2, 3, 1, 1, 0, 0, 2, 1),  // 409
  compile vs_1_1 StdMatVS(0, 2, 4, 0, 0, 0, 0, 0, 0),  // 410
  compile vs_1_1 StdMatVS(0, 2, 4, 0, 0, 0, 0, 0, 1),  // 411
  compile vs_1_1 StdMatVS(0, 2, 4, 0, 0, 0, 0, 1, 0),  // 412
  compile vs_1_1 StdMatVS(0, 2, 4, 0, 0, 0, 0, 1, 1),  // 413
  compile vs_1_1 StdMatVS(0, 2, 4, 0, 0, 0, 0, 2, 0),  // 414
  compile vs_1_1 StdMatVS(0, 2, 4, 0, 0, 0, 0, 2, 1),  // 415
  compile vs_1_1 StdMatVS(0, 2, 4, 0, 0, 0, 1, 1, 0),  // 416
  compile vs_1_1 StdMatVS(0, 2, 4, 0, 0, 0, 1, 1, 1),  // 417
  compile vs_1_1 StdMatVS(0, 2, 4, 0, 0, 0, 1, 2, 0),  // 418
  compile vs_1_1 StdMatVS(0, 2, 4, 0, 0, 0, 1, 2, 1),  // 419
  compile vs_1_1 StdMatVS(0, 2, 4, 0, 1, 0, 0, 0, 0),  // 420
  compile vs_1_1 StdMatVS(0, 2, 4, 0, 1, 0, 0, 0, 1),  // 421
  compile vs_1_1 StdMatVS(0, 2, 4, 0, 1, 0, 0, 1, 0),  // 422
  compile vs_1_1 StdMatVS(0, 2, 4, 0, 1, 0, 0, 1, 1),  // 423
  compile vs_1_1 StdMatVS(0, 2, 4, 0, 1, 0, 0, 2, 0),  // 424
  compile vs_1_1 StdMatVS(0, 2, 4, 0, 1, 0, 0, 2, 1),  // 425
  compile vs_1_1 StdMatVS(0, 2, 4, 0, 1, 0, 1, 1, 0),  // 426
  compile vs_1_1 StdMatVS(0, 2, 4, 0, 1, 0, 1, 1, 1),  // 427
  compile vs_1_1 StdMatVS(0, 2, 4, 0, 1, 0, 1, 2, 0),  // 428
  compile vs_1_1 StdMatVS(0, 2, 4, 0, 1, 0, 1, 2, 1),  // 429
  compile vs_1_1 StdMatVS(0, 2, 4, 1, 0, 0, 0, 0, 0),  // 430
  compile vs_1_1 StdMatVS(0, 2, 4, 1, 0, 0, 0, 0, 1),  // 431
  compile vs_1_1 StdMatVS(0, 2, 4, 1, 0, 0, 0, 1, 0),  // 432
  compile vs_1_1 StdMatVS(0, 2, 4, 1, 0, 0, 0, 1, 1),  // 433
  compile vs_1_1 StdMatVS(0, 2, 4, 1, 0, 0, 0, 2, 0),  // 434
  compile vs_1_1 StdMatVS(0, 2, 4, 1, 0, 0, 0, 2, 1),  // 435
  compile vs_1_1 StdMatVS(0, 2, 4, 1, 1, 0, 0, 0, 0),  // 436
  compile vs_1_1 StdMatVS(0, 2, 4, 1, 1, 0, 0, 0, 1),  // 437
  compile vs_1_1 StdMatVS(0, 2, 4, 1, 1, 0, 0, 1, 0),  // 438
  compile vs_1_1 StdMatVS(0, 2, 4, 1, 1, 0, 0, 1, 1),  // 439
  compile vs_1_1 StdMatVS(0, 2, 4, 1, 1, 0, 0, 2, 0),  // 440
  compile vs_1_1 StdMatVS(0, 2, 4, 1, 1, 0, 0, 2, 1),  // 441
  compile vs_1_1 StdMatVS(0, 3, 0, 0, 0, 0, 0, 0, 0),  // 442
  compile vs_1_1 StdMatVS(0, 3, 0, 0, 0, 0, 0, 0, 1),  // 443
  compile vs_1_1 StdMatVS(0, 3, 0, 0, 0, 0, 0, 1, 0),  // 444
  compile vs_1_1 StdMatVS(0, 3, 0, 0, 0, 0, 0, 1, 1),  // 445
  compile vs_1_1 StdMatVS(0, 3, 0, 0, 0, 0, 0, 2, 0),  // 446
  compile vs_1_1 StdMatVS(0, 3, 0, 0, 0, 0, 0, 2, 1),  // 447
  compile vs_1_1 StdMatVS(0, 3, 0, 0, 0, 0, 1, 1, 0),  // 448
  compile vs_1_1 StdMatVS(0, 3, 0, 0, 0, 0, 1, 1, 1),  // 449
  compile vs_1_1 StdMatVS(0, 3, 0, 0, 0, 0, 1, 2, 0),  // 450
  compile vs_1_1 StdMatVS(0, 3, 0, 0, 0, 0, 1, 2, 1),  // 451
  compile vs_1_1 StdMatVS(0, 3, 0, 1, 0, 0, 0, 0, 0),  // 452
  compile vs_1_1 StdMatVS(0, 3, 0, 1, 0, 0, 0, 0, 1),  // 453
  compile vs_1_1 StdMatVS(0, 3, 0, 1, 0, 0, 0, 1, 0),  // 454
  compile vs_1_1 StdMatVS(0, 3, 0, 1, 0, 0, 0, 1, 1),  // 455
  compile vs_1_1 StdMatVS(0, 3, 0, 1, 0, 0, 0, 2, 0),  // 456
  compile vs_1_1 StdMatVS(0, 3, 0, 1, 0, 0, 0, 2, 1),  // 457
  compile vs_1_1 StdMatVS(0, 4, 0, 0, 0, 0, 0, 0, 0),  // 458
  compile vs_1_1 StdMatVS(0, 4, 0, 0, 0, 0, 0, 0, 1),  // 459
  compile vs_1_1 StdMatVS(0, 4, 0, 0, 0, 0, 0, 1, 0),  // 460
  compile vs_1_1 StdMatVS(0, 4, 0, 0, 0, 0, 0, 1, 1),  // 461
  compile vs_1_1 StdMatVS(0, 4, 0, 0, 0, 0, 0, 2, 0),  // 462
  compile vs_1_1 StdMatVS(0, 4, 0, 0, 0, 0, 0, 2, 1),  // 463
  compile vs_1_1 StdMatVS(0, 4, 0, 0, 0, 0, 1, 1, 0),  // 464
  compile vs_1_1 StdMatVS(0, 4, 0, 0, 0, 0, 1, 1, 1),  // 465
  compile vs_1_1 StdMatVS(0, 4, 0, 0, 0, 0, 1, 2, 0),  // 466
  compile vs_1_1 StdMatVS(0, 4, 0, 0, 0, 0, 1, 2, 1),  // 467
  compile vs_1_1 StdMatVS(0, 4, 0, 1, 0, 0, 0, 0, 0),  // 468
  compile vs_1_1 StdMatVS(0, 4, 0, 1, 0, 0, 0, 0, 1),  // 469
  compile vs_1_1 StdMatVS(0, 4, 0, 1, 0, 0, 0, 1, 0),  // 470
  compile vs_1_1 StdMatVS(0, 4, 0, 1, 0, 0, 0, 1, 1),  // 471
  compile vs_1_1 StdMatVS(0, 4, 0, 1, 0, 0, 0, 2, 0),  // 472
  compile vs_1_1 StdMatVS(0, 4, 0, 1, 0, 0, 0, 2, 1),  // 473
  compile vs_1_1 StdMatVS(1, 0, 0, 0, 0, 0, 0, 0, 0),  // 474
  compile vs_1_1 StdMatVS(1, 0, 0, 0, 0, 0, 0, 0, 1),  // 475
  compile vs_1_1 StdMatVS(1, 0, 0, 0, 0, 0, 0, 1, 0),  // 476
  compile vs_1_1 StdMatVS(1, 0, 0, 0, 0, 0, 0, 1, 1),  // 477
  compile vs_1_1 StdMatVS(1, 0, 0, 0, 0, 0, 0, 2, 0),  // 478
  compile vs_1_1 StdMatVS(1, 0, 0, 0, 0, 0, 0, 2, 1),  // 479
  compile vs_1_1 StdMatVS(1, 0, 0, 0, 0, 0, 1, 1, 0),  // 480
  compile vs_1_1 StdMatVS(1, 0, 0, 0, 0, 0, 1, 1, 1),  // 481
  compile vs_1_1 StdMatVS(1, 0, 0, 0, 0, 0, 1, 2, 0),  // 482
  compile vs_1_1 StdMatVS(1, 0, 0, 0, 0, 0, 1, 2, 1),  // 483
  compile vs_1_1 StdMatVS(1, 0, 0, 1, 0, 0, 0, 0, 0),  // 484
  compile vs_1_1 StdMatVS(1, 0, 0, 1, 0, 0, 0, 0, 1),  // 485
  compile vs_1_1 StdMatVS(1, 0, 0, 1, 0, 0, 0, 1, 0),  // 486
  compile vs_1_1 StdMatVS(1, 0, 0, 1, 0, 0, 0, 1, 1),  // 487
  compile vs_1_1 StdMatVS(1, 0, 0, 1, 0, 0, 0, 2, 0),  // 488
  compile vs_1_1 StdMatVS(1, 0, 0, 1, 0, 0, 0, 2, 1),  // 489
  compile vs_1_1 StdMatVS(1, 0, 1, 0, 0, 0, 0, 0, 0),  // 490
  compile vs_1_1 StdMatVS(1, 0, 1, 0, 0, 0, 0, 0, 1),  // 491
  compile vs_1_1 StdMatVS(1, 0, 1, 0, 0, 0, 0, 1, 0),  // 492
  compile vs_1_1 StdMatVS(1, 0, 1, 0, 0, 0, 0, 1, 1),  // 493
  compile vs_1_1 StdMatVS(1, 0, 1, 0, 0, 0, 0, 2, 0),  // 494
  compile vs_1_1 StdMatVS(1, 0, 1, 0, 0, 0, 0, 2, 1),  // 495
  compile vs_1_1 StdMatVS(1, 0, 1, 0, 0, 0, 1, 1, 0),  // 496
  compile vs_1_1 StdMatVS(1, 0, 1, 0, 0, 0, 1, 1, 1),  // 497
  compile vs_1_1 StdMatVS(1, 0, 1, 0, 0, 0, 1, 2, 0),  // 498
  compile vs_1_1 StdMatVS(1, 0, 1, 0, 0, 0, 1, 2, 1),  // 499
  compile vs_1_1 StdMatVS(1, 0, 1, 0, 1, 0, 0, 0, 0),  // 500
  compile vs_1_1 StdMatVS(1, 0, 1, 0, 1, 0, 0, 0, 1),  // 501
  compile vs_1_1 StdMatVS(1, 0, 1, 0, 1, 0, 0, 1, 0),  // 502
  compile vs_1_1 StdMatVS(1, 0, 1, 0, 1, 0, 0, 1, 1),  // 503
  compile vs_1_1 StdMatVS(1, 0, 1, 0, 1, 0, 0, 2, 0),  // 504
  compile vs_1_1 StdMatVS(1, 0, 1, 0, 1, 0, 0, 2, 1),  // 505
  compile vs_1_1 StdMatVS(1, 0, 1, 0, 1, 0, 1, 1, 0),  // 506
  compile vs_1_1 StdMatVS(1, 0, 1, 0, 1, 0, 1, 1, 1),  // 507
  compile vs_1_1 StdMatVS(1, 0, 1, 0, 1, 0, 1, 2, 0),  // 508
  compile vs_1_1 StdMatVS(1, 0, 1, 0, 1, 0, 1, 2, 1),  // 509
  compile vs_1_1 StdMatVS(1, 0, 1, 1, 0, 0, 0, 0, 0),  // 510
  compile vs_1_1 StdMatVS(1, 0, 1, 1, 0, 0, 0, 0, 1),  // 511
  compile vs_1_1 StdMatVS(1, 0, 1, 1, 0, 0, 0, 1, 0),  // 512
  compile vs_1_1 StdMatVS(1, 0, 1, 1, 0, 0, 0, 1, 1),  // 513
  compile vs_1_1 StdMatVS(1, 0, 1, 1, 0, 0, 0, 2, 0),  // 514
  compile vs_1_1 StdMatVS(1, 0, 1, 1, 0, 0, 0, 2, 1),  // 515
  compile vs_1_1 StdMatVS(1, 0, 1, 1, 1, 0, 0, 0, 0),  // 516
  compile vs_1_1 StdMatVS(1, 0, 1, 1, 1, 0, 0, 0, 1),  // 517
  compile vs_1_1 StdMatVS(1, 0, 1, 1, 1, 0, 0, 1, 0),  // 518
  compile vs_1_1 StdMatVS(1, 0, 1, 1, 1, 0, 0, 1, 1),  // 519
  compile vs_1_1 StdMatVS(1, 0, 1, 1, 1, 0, 0, 2, 0),  // 520
  compile vs_1_1 StdMatVS(1, 0, 1, 1, 1, 0, 0, 2, 1),  // 521
  compile vs_1_1 StdMatVS(1, 0, 2, 0, 0, 0, 0, 0, 0),  // 522
  compile vs_1_1 StdMatVS(1, 0, 2, 0, 0, 0, 0, 0, 1),  // 523
  compile vs_1_1 StdMatVS(1, 0, 2, 0, 0, 0, 0, 1, 0),  // 524
  compile vs_1_1 StdMatVS(1, 0, 2, 0, 0, 0, 0, 1, 1),  // 525
  compile vs_1_1 StdMatVS(1, 0, 2, 0, 0, 0, 0, 2, 0),  // 526
  compile vs_1_1 StdMatVS(1, 0, 2, 0, 0, 0, 0, 2, 1),  // 527
  compile vs_1_1 StdMatVS(1, 0, 2, 0, 0, 0, 1, 1, 0),  // 528
  compile vs_1_1 StdMatVS(1, 0, 2, 0, 0, 0, 1, 1, 1),  // 529
  compile vs_1_1 StdMatVS(1, 0, 2, 0, 0, 0, 1, 2, 0),  // 530
  compile vs_1_1 StdMatVS(1, 0, 2, 0, 0, 0, 1, 2, 1),  // 531
  compile vs_1_1 StdMatVS(1, 0, 2, 0, 1, 0, 0, 0, 0),  // 532
  compile vs_1_1 StdMatVS(1, 0, 2, 0, 1, 0, 0, 0, 1),  // 533
  compile vs_1_1 StdMatVS(1, 0, 2, 0, 1, 0, 0, 1, 0),  // 534
  compile vs_1_1 StdMatVS(1, 0, 2, 0, 1, 0, 0, 1, 1),  // 535
  compile vs_1_1 StdMatVS(1, 0, 2, 0, 1, 0, 0, 2, 0),  // 536
  compile vs_1_1 StdMatVS(1, 0, 2, 0, 1, 0, 0, 2, 1),  // 537
  compile vs_1_1 StdMatVS(1, 0, 2, 0, 1, 0, 1, 1, 0),  // 538
  compile vs_1_1 StdMatVS(1, 0, 2, 0, 1, 0, 1, 1, 1),  // 539
  compile vs_1_1 StdMatVS(1, 0, 2, 0, 1, 0, 1, 2, 0),  // 540
  compile vs_1_1 StdMatVS(1, 0, 2, 0, 1, 0, 1, 2, 1),  // 541
  compile vs_1_1 StdMatVS(1, 0, 2, 1, 0, 0, 0, 0, 0),  // 542
  compile vs_1_1 StdMatVS(1, 0, 2, 1, 0, 0, 0, 0, 1),  // 543
  compile vs_1_1 StdMatVS(1, 0, 2, 1, 0, 0, 0, 1, 0),  // 544
  compile vs_1_1 StdMatVS(1, 0, 2, 1, 0, 0, 0, 1, 1),  // 545
  compile vs_1_1 StdMatVS(1, 0, 2, 1, 0, 0, 0, 2, 0),  // 546
  compile vs_1_1 StdMatVS(1, 0, 2, 1, 0, 0, 0, 2, 1),  // 547
  compile vs_1_1 StdMatVS(1, 0, 2, 1, 1, 0, 0, 0, 0),  // 548
  compile vs_1_1 StdMatVS(1, 0, 2, 1, 1, 0, 0, 0, 1),  // 549
  compile vs_1_1 StdMatVS(1, 0, 2, 1, 1, 0, 0, 1, 0),  // 550
  compile vs_1_1 StdMatVS(1, 0, 2, 1, 1, 0, 0, 1, 1),  // 551
  compile vs_1_1 StdMatVS(1, 0, 2, 1, 1, 0, 0, 2, 0),  // 552
  compile vs_1_1 StdMatVS(1, 0, 2, 1, 1, 0, 0, 2, 1),  // 553
  compile vs_1_1 StdMatVS(1, 0, 3, 0, 0, 0, 0, 0, 0),  // 554
  compile vs_1_1 StdMatVS(1, 0, 3, 0, 0, 0, 0, 0, 1),  // 555
  compile vs_1_1 StdMatVS(1, 0, 3, 0, 0, 0, 0, 1, 0),  // 556
  compile vs_1_1 StdMatVS(1, 0, 3, 0, 0, 0, 0, 1, 1),  // 557
  compile vs_1_1 StdMatVS(1, 0, 3, 0, 0, 0, 0, 2, 0),  // 558
  compile vs_1_1 StdMatVS(1, 0, 3, 0, 0, 0, 0, 2, 1),  // 559
  compile vs_1_1 StdMatVS(1, 0, 3, 0, 0, 0, 1, 1, 0),  // 560
  compile vs_1_1 StdMatVS(1, 0, 3, 0, 0, 0, 1, 1, 1),  // 561
  compile vs_1_1 StdMatVS(1, 0, 3, 0, 0, 0, 1, 2, 0),  // 562
  compile vs_1_1 StdMatVS(1, 0, 3, 0, 0, 0, 1, 2, 1),  // 563
  compile vs_1_1 StdMatVS(1, 0, 3, 0, 1, 0, 0, 0, 0),  // 564
  compile vs_1_1 StdMatVS(1, 0, 3, 0, 1, 0, 0, 0, 1),  // 565
  compile vs_1_1 StdMatVS(1, 0, 3, 0, 1, 0, 0, 1, 0),  // 566
  compile vs_1_1 StdMatVS(1, 0, 3, 0, 1, 0, 0, 1, 1),  // 567
  compile vs_1_1 StdMatVS(1, 0, 3, 0, 1, 0, 0, 2, 0),  // 568
  compile vs_1_1 StdMatVS(1, 0, 3, 0, 1, 0, 0, 2, 1),  // 569
  compile vs_1_1 StdMatVS(1, 0, 3, 0, 1, 0, 1, 1, 0),  // 570
  compile vs_1_1 StdMatVS(1, 0, 3, 0, 1, 0, 1, 1, 1),  // 571
  compile vs_1_1 StdMatVS(1, 0, 3, 0, 1, 0, 1, 2, 0),  // 572
  compile vs_1_1 StdMatVS(1, 0, 3, 0, 1, 0, 1, 2, 1),  // 573
  compile vs_1_1 StdMatVS(1, 0, 3, 1, 0, 0, 0, 0, 0),  // 574
  compile vs_1_1 StdMatVS(1, 0, 3, 1, 0, 0, 0, 0, 1),  // 575
  compile vs_1_1 StdMatVS(1, 0, 3, 1, 0, 0, 0, 1, 0),  // 576
  compile vs_1_1 StdMatVS(1, 0, 3, 1, 0, 0, 0, 1, 1),  // 577
  compile vs_1_1 StdMatVS(1, 0, 3, 1, 0, 0, 0, 2, 0),  // 578
  compile vs_1_1 StdMatVS(1, 0, 3, 1, 0, 0, 0, 2, 1),  // 579
  compile vs_1_1 StdMatVS(1, 0, 3, 1, 1, 0, 0, 0, 0),  // 580
  compile vs_1_1 StdMatVS(1, 0, 3, 1, 1, 0, 0, 0, 1),  // 581
  compile vs_1_1 StdMatVS(1, 0, 3, 1, 1, 0, 0, 1, 0),  // 582
  compile vs_1_1 StdMatVS(1, 0, 3, 1, 1, 0, 0, 1, 1),  // 583
  compile vs_1_1 StdMatVS(1, 0, 3, 1, 1, 0, 0, 2, 0),  // 584
  compile vs_1_1 StdMatVS(1, 0, 3, 1, 1, 0, 0, 2, 1),  // 585
  compile vs_1_1 StdMatVS(1, 0, 4, 0, 0, 0, 0, 0, 0),  // 586
  compile vs_1_1 StdMatVS(1, 0, 4, 0, 0, 0, 0, 0, 1),  // 587
  compile vs_1_1 StdMatVS(1, 0, 4, 0, 0, 0, 0, 1, 0),  // 588
  compile vs_1_1 StdMatVS(1, 0, 4, 0, 0, 0, 0, 1, 1),  // 589
  compile vs_1_1 StdMatVS(1, 0, 4, 0, 0, 0, 0, 2, 0),  // 590
  compile vs_1_1 StdMatVS(1, 0, 4, 0, 0, 0, 0, 2, 1),  // 591
  compile vs_1_1 StdMatVS(1, 0, 4, 0, 0, 0, 1, 1, 0),  // 592
  compile vs_1_1 StdMatVS(1, 0, 4, 0, 0, 0, 1, 1, 1),  // 593
  compile vs_1_1 StdMatVS(1, 0, 4, 0, 0, 0, 1, 2, 0),  // 594
  compile vs_1_1 StdMatVS(1, 0, 4, 0, 0, 0, 1, 2, 1),  // 595
  compile vs_1_1 StdMatVS(1, 0, 4, 0, 1, 0, 0, 0, 0),  // 596
  compile vs_1_1 StdMatVS(1, 0, 4, 0, 1, 0, 0, 0, 1),  // 597
  compile vs_1_1 StdMatVS(1, 0, 4, 0, 1, 0, 0, 1, 0),  // 598
  compile vs_1_1 StdMatVS(1, 0, 4, 0, 1, 0, 0, 1, 1),  // 599
  compile vs_1_1 StdMatVS(1, 0, 4, 0, 1, 0, 0, 2, 0),  // 600
  compile vs_1_1 StdMatVS(1, 0, 4, 0, 1, 0, 0, 2, 1),  // 601
  compile vs_1_1 StdMatVS(1, 0, 4, 0, 1, 0, 1, 1, 0),  // 602
  compile vs_1_1 StdMatVS(1, 0, 4, 0, 1, 0, 1, 1, 1),  // 603
  compile vs_1_1 StdMatVS(1, 0, 4, 0, 1, 0, 1, 2, 0),  // 604
  compile vs_1_1 StdMatVS(1, 0, 4, 0, 1, 0, 1, 2, 1),  // 605
  compile vs_1_1 StdMatVS(1, 0, 4, 1, 0, 0, 0, 0, 0),  // 606
  compile vs_1_1 StdMatVS(1, 0, 4, 1, 0, 0, 0, 0, 1),  // 607
  compile vs_1_1 StdMatVS(1, 0, 4, 1, 0, 0, 0, 1, 0),  // 608
  compile vs_1_1 StdMatVS(1, 0, 4, 1, 0, 0, 0, 1, 1),  // 609
  compile vs_1_1 StdMatVS(1, 0, 4, 1, 0, 0, 0, 2, 0),  // 610
  compile vs_1_1 StdMatVS(1, 0, 4, 1, 0, 0, 0, 2, 1),  // 611
  compile vs_1_1 StdMatVS(1, 0, 4, 1, 1, 0, 0, 0, 0),  // 612
  compile vs_1_1 StdMatVS(1, 0, 4, 1, 1, 0, 0, 0, 1),  // 613
  compile vs_1_1 StdMatVS(1, 0, 4, 1, 1, 0, 0, 1, 0),  // 614
  compile vs_1_1 StdMatVS(1, 0, 4, 1, 1, 0, 0, 1, 1),  // 615
  compile vs_1_1 StdMatVS(1, 0, 4, 1, 1, 0, 0, 2, 0),  // 616
  compile vs_1_1 StdMatVS(1, 0, 4, 1, 1, 0, 0, 2, 1),  // 617
  compile vs_1_1 StdMatVS(1, 1, 0, 0, 0, 0, 0, 0, 0),  // 618
  compile vs_1_1 StdMatVS(1, 1, 0, 0, 0, 0, 0, 0, 1),  // 619
  compile vs_1_1 StdMatVS(1, 1, 0, 0, 0, 0, 0, 1, 0),  // 620
  compile vs_1_1 StdMatVS(1, 1, 0, 0, 0, 0, 0, 1, 1),  // 621
  compile vs_1_1 StdMatVS(1, 1, 0, 0, 0, 0, 0, 2, 0),  // 622
  compile vs_1_1 StdMatVS(1, 1, 0, 0, 0, 0, 0, 2, 1),  // 623
  compile vs_1_1 StdMatVS(1, 1, 0, 0, 0, 0, 1, 1, 0),  // 624
  compile vs_1_1 StdMatVS(1, 1, 0, 0, 0, 0, 1, 1, 1),  // 625
  compile vs_1_1 StdMatVS(1, 1, 0, 0, 0, 0, 1, 2, 0),  // 626
  compile vs_1_1 StdMatVS(1, 1, 0, 0, 0, 0, 1, 2, 1),  // 627
  compile vs_1_1 StdMatVS(1, 1, 0, 1, 0, 0, 0, 0, 0),  // 628
  compile vs_1_1 StdMatVS(1, 1, 0, 1, 0, 0, 0, 0, 1),  // 629
  compile vs_1_1 StdMatVS(1, 1, 0, 1, 0, 0, 0, 1, 0),  // 630
  compile vs_1_1 StdMatVS(1, 1, 0, 1, 0, 0, 0, 1, 1),  // 631
  compile vs_1_1 StdMatVS(1, 1, 0, 1, 0, 0, 0, 2, 0),  // 632
  compile vs_1_1 StdMatVS(1, 1, 0, 1, 0, 0, 0, 2, 1),  // 633
  compile vs_1_1 StdMatVS(1, 1, 1, 0, 0, 0, 0, 0, 0),  // 634
  compile vs_1_1 StdMatVS(1, 1, 1, 0, 0, 0, 0, 0, 1),  // 635
  compile vs_1_1 StdMatVS(1, 1, 1, 0, 0, 0, 0, 1, 0),  // 636
  compile vs_1_1 StdMatVS(1, 1, 1, 0, 0, 0, 0, 1, 1),  // 637
  compile vs_1_1 StdMatVS(1, 1, 1, 0, 0, 0, 0, 2, 0),  // 638
  compile vs_1_1 StdMatVS(1, 1, 1, 0, 0, 0, 0, 2, 1),  // 639
  compile vs_1_1 StdMatVS(1, 1, 1, 0, 0, 0, 1, 1, 0),  // 640
  compile vs_1_1 StdMatVS(1, 1, 1, 0, 0, 0, 1, 1, 1),  // 641
  compile vs_1_1 StdMatVS(1, 1, 1, 0, 0, 0, 1, 2, 0),  // 642
  compile vs_1_1 StdMatVS(1, 1, 1, 0, 0, 0, 1, 2, 1),  // 643
  compile vs_1_1 StdMatVS(1, 1, 1, 0, 1, 0, 0, 0, 0),  // 644
  compile vs_1_1 StdMatVS(1, 1, 1, 0, 1, 0, 0, 0, 1),  // 645
  compile vs_1_1 StdMatVS(1, 1, 1, 0, 1, 0, 0, 1, 0),  // 646
  compile vs_1_1 StdMatVS(1, 1, 1, 0, 1, 0, 0, 1, 1),  // 647
  compile vs_1_1 StdMatVS(1, 1, 1, 0, 1, 0, 0, 2, 0),  // 648
  compile vs_1_1 StdMatVS(1, 1, 1, 0, 1, 0, 0, 2, 1),  // 649
  compile vs_1_1 StdMatVS(1, 1, 1, 0, 1, 0, 1, 1, 0),  // 650
  compile vs_1_1 StdMatVS(1, 1, 1, 0, 1, 0, 1, 1, 1),  // 651
  compile vs_1_1 StdMatVS(1, 1, 1, 0, 1, 0, 1, 2, 0),  // 652
  compile vs_1_1 StdMatVS(1, 1, 1, 0, 1, 0, 1, 2, 1),  // 653
  compile vs_1_1 StdMatVS(1, 1, 1, 1, 0, 0, 0, 0, 0),  // 654
  compile vs_1_1 StdMatVS(1, 1, 1, 1, 0, 0, 0, 0, 1),  // 655
  compile vs_1_1 StdMatVS(1, 1, 1, 1, 0, 0, 0, 1, 0),  // 656
  compile vs_1_1 StdMatVS(1, 1, 1, 1, 0, 0, 0, 1, 1),  // 657
  compile vs_1_1 StdMatVS(1, 1, 1, 1, 0, 0, 0, 2, 0),  // 658
  compile vs_1_1 StdMatVS(1, 1, 1, 1, 0, 0, 0, 2, 1),  // 659
  compile vs_1_1 StdMatVS(1, 1, 1, 1, 1, 0, 0, 0, 0),  // 660
  compile vs_1_1 StdMatVS(1, 1, 1, 1, 1, 0, 0, 0, 1),  // 661
  compile vs_1_1 StdMatVS(1, 1, 1, 1, 1, 0, 0, 1, 0),  // 662
  compile vs_1_1 StdMatVS(1, 1, 1, 1, 1, 0, 0, 1, 1),  // 663
  compile vs_1_1 StdMatVS(1, 1, 1, 1, 1, 0, 0, 2, 0),  // 664
  compile vs_1_1 StdMatVS(1, 1, 1, 1, 1, 0, 0, 2, 1),  // 665
  compile vs_1_1 StdMatVS(1, 1, 2, 0, 0, 0, 0, 0, 0),  // 666
  compile vs_1_1 StdMatVS(1, 1, 2, 0, 0, 0, 0, 0, 1),  // 667
  compile vs_1_1 StdMatVS(1, 1, 2, 0, 0, 0, 0, 1, 0),  // 668
  compile vs_1_1 StdMatVS(1, 1, 2, 0, 0, 0, 0, 1, 1),  // 669
  compile vs_1_1 StdMatVS(1, 1, 2, 0, 0, 0, 0, 2, 0),  // 670
  compile vs_1_1 StdMatVS(1, 1, 2, 0, 0, 0, 0, 2, 1),  // 671
  compile vs_1_1 StdMatVS(1, 1, 2, 0, 0, 0, 1, 1, 0),  // 672
  compile vs_1_1 StdMatVS(1, 1, 2, 0, 0, 0, 1, 1, 1),  // 673
  compile vs_1_1 StdMatVS(1, 1, 2, 0, 0, 0, 1, 2, 0),  // 674
  compile vs_1_1 StdMatVS(1, 1, 2, 0, 0, 0, 1, 2, 1),  // 675
  compile vs_1_1 StdMatVS(1, 1, 2, 0, 1, 0, 0, 0, 0),  // 676
  compile vs_1_1 StdMatVS(1, 1, 2, 0, 1, 0, 0, 0, 1),  // 677
  compile vs_1_1 StdMatVS(1, 1, 2, 0, 1, 0, 0, 1, 0),  // 678
  compile vs_1_1 StdMatVS(1, 1, 2, 0, 1, 0, 0, 1, 1),  // 679
  compile vs_1_1 StdMatVS(1, 1, 2, 0, 1, 0, 0, 2, 0),  // 680
  compile vs_1_1 StdMatVS(1, 1, 2, 0, 1, 0, 0, 2, 1),  // 681
  compile vs_1_1 StdMatVS(1, 1, 2, 0, 1, 0, 1, 1, 0),  // 682
  compile vs_1_1 StdMatVS(1, 1, 2, 0, 1, 0, 1, 1, 1),  // 683
  compile vs_1_1 StdMatVS(1, 1, 2, 0, 1, 0, 1, 2, 0),  // 684
  compile vs_1_1 StdMatVS(1, 1, 2, 0, 1, 0, 1, 2, 1),  // 685
  compile vs_1_1 StdMatVS(1, 1, 2, 1, 0, 0, 0, 0, 0),  // 686
  compile vs_1_1 StdMatVS(1, 1, 2, 1, 0, 0, 0, 0, 1),  // 687
  compile vs_1_1 StdMatVS(1, 1, 2, 1, 0, 0, 0, 1, 0),  // 688
  compile vs_1_1 StdMatVS(1, 1, 2, 1, 0, 0, 0, 1, 1),  // 689
  compile vs_1_1 StdMatVS(1, 1, 2, 1, 0, 0, 0, 2, 0),  // 690
  compile vs_1_1 StdMatVS(1, 1, 2, 1, 0, 0, 0, 2, 1),  // 691
  compile vs_1_1 StdMatVS(1, 1, 2, 1, 1, 0, 0, 0, 0),  // 692
  compile vs_1_1 StdMatVS(1, 1, 2, 1, 1, 0, 0, 0, 1),  // 693
  compile vs_1_1 StdMatVS(1, 1, 2, 1, 1, 0, 0, 1, 0),  // 694
  compile vs_1_1 StdMatVS(1, 1, 2, 1, 1, 0, 0, 1, 1),  // 695
  compile vs_1_1 StdMatVS(1, 1, 2, 1, 1, 0, 0, 2, 0),  // 696
  compile vs_1_1 StdMatVS(1, 1, 2, 1, 1, 0, 0, 2, 1),  // 697
  compile vs_1_1 StdMatVS(1, 1, 3, 0, 0, 0, 0, 0, 0),  // 698
  compile vs_1_1 StdMatVS(1, 1, 3, 0, 0, 0, 0, 0, 1),  // 699
  compile vs_1_1 StdMatVS(1, 1, 3, 0, 0, 0, 0, 1, 0),  // 700
  compile vs_1_1 StdMatVS(1, 1, 3, 0, 0, 0, 0, 1, 1),  // 701
  compile vs_1_1 StdMatVS(1, 1, 3, 0, 0, 0, 0, 2, 0),  // 702
  compile vs_1_1 StdMatVS(1, 1, 3, 0, 0, 0, 0, 2, 1),  // 703
  compile vs_1_1 StdMatVS(1, 1, 3, 0, 0, 0, 1, 1, 0),  // 704
  compile vs_1_1 StdMatVS(1, 1, 3, 0, 0, 0, 1, 1, 1),  // 705
  compile vs_1_1 StdMatVS(1, 1, 3, 0, 0, 0, 1, 2, 0),  // 706
  compile vs_1_1 StdMatVS(1, 1, 3, 0, 0, 0, 1, 2, 1),  // 707
  compile vs_1_1 StdMatVS(1, 1, 3, 0, 1, 0, 0, 0, 0),  // 708
  compile vs_1_1 StdMatVS(1, 1, 3, 0, 1, 0, 0, 0, 1),  // 709
  compile vs_1_1 StdMatVS(1, 1, 3, 0, 1, 0, 0, 1, 0),  // 710
  compile vs_1_1 StdMatVS(1, 1, 3, 0, 1, 0, 0, 1, 1),  // 711
  compile vs_1_1 StdMatVS(1, 1, 3, 0, 1, 0, 0, 2, 0),  // 712
  compile vs_1_1 StdMatVS(1, 1, 3, 0, 1, 0, 0, 2, 1),  // 713
  compile vs_1_1 StdMatVS(1, 1, 3, 0, 1, 0, 1, 1, 0),  // 714
  compile vs_1_1 StdMatVS(1, 1, 3, 0, 1, 0, 1, 1, 1),  // 715
  compile vs_1_1 StdMatVS(1, 1, 3, 0, 1, 0, 1, 2, 0),  // 716
  compile vs_1_1 StdMatVS(1, 1, 3, 0, 1, 0, 1, 2, 1),  // 717
  compile vs_1_1 StdMatVS(1, 1, 3, 1, 0, 0, 0, 0, 0),  // 718
  compile vs_1_1 StdMatVS(1, 1, 3, 1, 0, 0, 0, 0, 1),  // 719
  compile vs_1_1 StdMatVS(1, 1, 3, 1, 0, 0, 0, 1, 0),  // 720
  compile vs_1_1 StdMatVS(1, 1, 3, 1, 0, 0, 0, 1, 1),  // 721
  compile vs_1_1 StdMatVS(1, 1, 3, 1, 0, 0, 0, 2, 0),  // 722
  compile vs_1_1 StdMatVS(1, 1, 3, 1, 0, 0, 0, 2, 1),  // 723
  compile vs_1_1 StdMatVS(1, 1, 3, 1, 1, 0, 0, 0, 0),  // 724
  compile vs_1_1 StdMatVS(1, 1, 3, 1, 1, 0, 0, 0, 1),  // 725
  compile vs_1_1 StdMatVS(1, 1, 3, 1, 1, 0, 0, 1, 0),  // 726
  compile vs_1_1 StdMatVS(1, 1, 3, 1, 1, 0, 0, 1, 1),  // 727
  compile vs_1_1 StdMatVS(1, 1, 3, 1, 1, 0, 0, 2, 0),  // 728
  compile vs_1_1 StdMatVS(1, 1, 3, 1, 1, 0, 0, 2, 1),  // 729
  compile vs_1_1 StdMatVS(1, 1, 4, 0, 0, 0, 0, 0, 0),  // 730
  compile vs_1_1 StdMatVS(1, 1, 4, 0, 0, 0, 0, 0, 1),  // 731
  compile vs_1_1 StdMatVS(1, 1, 4, 0, 0, 0, 0, 1, 0),  // 732
  compile vs_1_1 StdMatVS(1, 1, 4, 0, 0, 0, 0, 1, 1),  // 733
  compile vs_1_1 StdMatVS(1, 1, 4, 0, 0, 0, 0, 2, 0),  // 734
  compile vs_1_1 StdMatVS(1, 1, 4, 0, 0, 0, 0, 2, 1),  // 735
  compile vs_1_1 StdMatVS(1, 1, 4, 0, 0, 0, 1, 1, 0),  // 736
  compile vs_1_1 StdMatVS(1, 1, 4, 0, 0, 0, 1, 1, 1),  // 737
  compile vs_1_1 StdMatVS(1, 1, 4, 0, 0, 0, 1, 2, 0),  // 738
  compile vs_1_1 StdMatVS(1, 1, 4, 0, 0, 0, 1, 2, 1),  // 739
  compile vs_1_1 StdMatVS(1, 1, 4, 0, 1, 0, 0, 0, 0),  // 740
  compile vs_1_1 StdMatVS(1, 1, 4, 0, 1, 0, 0, 0, 1),  // 741
  compile vs_1_1 StdMatVS(1, 1, 4, 0, 1, 0, 0, 1, 0),  // 742
  compile vs_1_1 StdMatVS(1, 1, 4, 0, 1, 0, 0, 1, 1),  // 743
  compile vs_1_1 StdMatVS(1, 1, 4, 0, 1, 0, 0, 2, 0),  // 744
  compile vs_1_1 StdMatVS(1, 1, 4, 0, 1, 0, 0, 2, 1),  // 745
  compile vs_1_1 StdMatVS(1, 1, 4, 0, 1, 0, 1, 1, 0),  // 746
  compile vs_1_1 StdMatVS(1, 1, 4, 0, 1, 0, 1, 1, 1),  // 747
  compile vs_1_1 StdMatVS(1, 1, 4, 0, 1, 0, 1, 2, 0),  // 748
  compile vs_1_1 StdMatVS(1, 1, 4, 0, 1, 0, 1, 2, 1),  // 749
  compile vs_1_1 StdMatVS(1, 1, 4, 1, 0, 0, 0, 0, 0),  // 750
  compile vs_1_1 StdMatVS(1, 1, 4, 1, 0, 0, 0, 0, 1),  // 751
  compile vs_1_1 StdMatVS(1, 1, 4, 1, 0, 0, 0, 1, 0),  // 752
  compile vs_1_1 StdMatVS(1, 1, 4, 1, 0, 0, 0, 1, 1),  // 753
  compile vs_1_1 StdMatVS(1, 1, 4, 1, 0, 0, 0, 2, 0),  // 754
  compile vs_1_1 StdMatVS(1, 1, 4, 1, 0, 0, 0, 2, 1),  // 755
  compile vs_1_1 StdMatVS(1, 1, 4, 1, 1, 0, 0, 0, 0),  // 756
  compile vs_1_1 StdMatVS(1, 1, 4, 1, 1, 0, 0, 0, 1),  // 757
  compile vs_1_1 StdMatVS(1, 1, 4, 1, 1, 0, 0, 1, 0),  // 758
  compile vs_1_1 StdMatVS(1, 1, 4, 1, 1, 0, 0, 1, 1),  // 759
  compile vs_1_1 StdMatVS(1, 1, 4, 1, 1, 0, 0, 2, 0),  // 760
  compile vs_1_1 StdMatVS(1, 1, 4, 1, 1, 0, 0, 2, 1),  // 761
  compile vs_1_1 StdMatVS(1, 2, 0, 0, 0, 0, 0, 0, 0),  // 762
  compile vs_1_1 StdMatVS(1, 2, 0, 0, 0, 0, 0, 0, 1),  // 763
  compile vs_1_1 StdMatVS(1, 2, 0, 0, 0, 0, 0, 1, 0),  // 764
  compile vs_1_1 StdMatVS(1, 2, 0, 0, 0, 0, 0, 1, 1),  // 765
  compile vs_1_1 StdMatVS(1, 2, 0, 0, 0, 0, 0, 2, 0),  // 766
  compile vs_1_1 StdMatVS(1, 2, 0, 0, 0, 0, 0, 2, 1),  // 767
  compile vs_1_1 StdMatVS(1, 2, 0, 0, 0, 0, 1, 1, 0),  // 768
  compile vs_1_1 StdMatVS(1, 2, 0, 0, 0, 0, 1, 1, 1),  // 769
  compile vs_1_1 StdMatVS(1, 2, 0, 0, 0, 0, 1, 2, 0),  // 770
  compile vs_1_1 StdMatVS(1, 2, 0, 0, 0, 0, 1, 2, 1),  // 771
  compile vs_1_1 StdMatVS(1, 2, 0, 1, 0, 0, 0, 0, 0),  // 772
  compile vs_1_1 StdMatVS(1, 2, 0, 1, 0, 0, 0, 0, 1),  // 773
  compile vs_1_1 StdMatVS(1, 2, 0, 1, 0, 0, 0, 1, 0),  // 774
  compile vs_1_1 StdMatVS(1, 2, 0, 1, 0, 0, 0, 1, 1),  // 775
  compile vs_1_1 StdMatVS(1, 2, 0, 1, 0, 0, 0, 2, 0),  // 776
  compile vs_1_1 StdMatVS(1, 2, 0, 1, 0, 0, 0, 2, 1),  // 777
  compile vs_1_1 StdMatVS(1, 3, 0, 0, 0, 0, 0, 0, 0),  // 778
  compile vs_1_1 StdMatVS(1, 3, 0, 0, 0, 0, 0, 0, 1),  // 779
  compile vs_1_1 StdMatVS(1, 3, 0, 0, 0, 0, 0, 1, 0),  // 780
  compile vs_1_1 StdMatVS(1, 3, 0, 0, 0, 0, 0, 1, 1),  // 781
  compile vs_1_1 StdMatVS(1, 3, 0, 0, 0, 0, 0, 2, 0),  // 782
  compile vs_1_1 StdMatVS(1, 3, 0, 0, 0, 0, 0, 2, 1),  // 783
  compile vs_1_1 StdMatVS(1, 3, 0, 0, 0, 0, 1, 1, 0),  // 784
  compile vs_1_1 StdMatVS(1, 3, 0, 0, 0, 0, 1, 1, 1),  // 785
  compile vs_1_1 StdMatVS(1, 3, 0, 0, 0, 0, 1, 2, 0),  // 786
  compile vs_1_1 StdMatVS(1, 3, 0, 0, 0, 0, 1, 2, 1),  // 787
  compile vs_1_1 StdMatVS(1, 3, 0, 1, 0, 0, 0, 0, 0),  // 788
  compile vs_1_1 StdMatVS(1, 3, 0, 1, 0, 0, 0, 0, 1),  // 789
  compile vs_1_1 StdMatVS(1, 3, 0, 1, 0, 0, 0, 1, 0),  // 790
  compile vs_1_1 StdMatVS(1, 3, 0, 1, 0, 0, 0, 1, 1),  // 791
  compile vs_1_1 StdMatVS(1, 3, 0, 1, 0, 0, 0, 2, 0),  // 792
  compile vs_1_1 StdMatVS(1, 3, 0, 1, 0, 0, 0, 2, 1),  // 793
  compile vs_1_1 StdMatVS(2, 0, 0, 0, 0, 0, 0, 0, 0),  // 794
  compile vs_1_1 StdMatVS(2, 0, 0, 0, 0, 0, 0, 0, 1),  // 795
  compile vs_1_1 StdMatVS(2, 0, 0, 0, 0, 0, 0, 1, 0),  // 796
  compile vs_1_1 StdMatVS(2, 0, 0, 0, 0, 0, 0, 1, 1),  // 797
  compile vs_1_1 StdMatVS(2, 0, 0, 0, 0, 0, 0, 2, 0),  // 798
  compile vs_1_1 StdMatVS(2, 0, 0, 0, 0, 0, 0, 2, 1),  // 799
  compile vs_1_1 StdMatVS(2, 0, 0, 0, 0, 0, 1, 1, 0),  // 800
  compile vs_1_1 StdMatVS(2, 0, 0, 0, 0, 0, 1, 1, 1),  // 801
  compile vs_1_1 StdMatVS(2, 0, 0, 0, 0, 0, 1, 2, 0),  // 802
  compile vs_1_1 StdMatVS(2, 0, 0, 0, 0, 0, 1, 2, 1),  // 803
  compile vs_1_1 StdMatVS(2, 0, 0, 1, 0, 0, 0, 0, 0),  // 804
  compile vs_1_1 StdMatVS(2, 0, 0, 1, 0, 0, 0, 0, 1),  // 805
  compile vs_1_1 StdMatVS(2, 0, 0, 1, 0, 0, 0, 1, 0),  // 806
  compile vs_1_1 StdMatVS(2, 0, 0, 1, 0, 0, 0, 1, 1),  // 807
  compile vs_1_1 StdMatVS(2, 0, 0, 1, 0, 0, 0, 2, 0),  // 808
  compile vs_1_1 StdMatVS(2, 0, 0, 1, 0, 0, 0, 2, 1),  // 809
  compile vs_1_1 StdMatVS(2, 0, 1, 0, 0, 0, 0, 0, 0),  // 810
  compile vs_1_1 StdMatVS(2, 0, 1, 0, 0, 0, 0, 0, 1),  // 811
  compile vs_1_1 StdMatVS(2, 0, 1, 0, 0, 0, 0, 1, 0),  // 812
  compile vs_1_1 StdMatVS(2, 0, 1, 0, 0, 0, 0, 1, 1),  // 813
  compile vs_1_1 StdMatVS(2, 0, 1, 0, 0, 0, 0, 2, 0),  // 814
  compile vs_1_1 StdMatVS(2, 0, 1, 0, 0, 0, 0, 2, 1),  // 815
  compile vs_1_1 StdMatVS(2, 0, 1, 0, 0, 0, 1, 1, 0),  // 816
  compile vs_1_1 StdMatVS(2, 0, 1, 0, 0, 0, 1, 1, 1),  // 817
  compile vs_1_1 StdMatVS(2, 0, 1, 0, 0, 0, 1, 2, 0),  // 818
  compile vs_1_1 StdMatVS(2, 0, 1, 0, 0, 0, 1, 2, 1),  // 819
  compile vs_1_1 StdMatVS(2, 0, 1, 0, 1, 0, 0, 0, 0),  // 820
  compile vs_1_1 StdMatVS(2, 0, 1, 0, 1, 0, 0, 0, 1),  // 821
  compile vs_1_1 StdMatVS(2, 0, 1, 0, 1, 0, 0, 1, 0),  // 822
  compile vs_1_1 StdMatVS(2, 0, 1, 0, 1, 0, 0, 1, 1),  // 823
  compile vs_1_1 StdMatVS(2, 0, 1, 0, 1, 0, 0, 2, 0),  // 824
  compile vs_1_1 StdMatVS(2, 0, 1, 0, 1, 0, 0, 2, 1),  // 825
  compile vs_1_1 StdMatVS(2, 0, 1, 0, 1, 0, 1, 1, 0),  // 826
  compile vs_1_1 StdMatVS(2, 0, 1, 0, 1, 0, 1, 1, 1),  // 827
  compile vs_1_1 StdMatVS(2, 0, 1, 0, 1, 0, 1, 2, 0),  // 828
  compile vs_1_1 StdMatVS(2, 0, 1, 0, 1, 0, 1, 2, 1),  // 829
  compile vs_1_1 StdMatVS(2, 0, 1, 1, 0, 0, 0, 0, 0),  // 830
  compile vs_1_1 StdMatVS(2, 0, 1, 1, 0, 0, 0, 0, 1),  // 831
  compile vs_1_1 StdMatVS(2, 0, 1, 1, 0, 0, 0, 1, 0),  // 832
  compile vs_1_1 StdMatVS(2, 0, 1, 1, 0, 0, 0, 1, 1),  // 833
  compile vs_1_1 StdMatVS(2, 0, 1, 1, 0, 0, 0, 2, 0),  // 834
  compile vs_1_1 StdMatVS(2, 0, 1, 1, 0, 0, 0, 2, 1),  // 835
  compile vs_1_1 StdMatVS(2, 0, 1, 1, 1, 0, 0, 0, 0),  // 836
  compile vs_1_1 StdMatVS(2, 0, 1, 1, 1, 0, 0, 0, 1),  // 837
  compile vs_1_1 StdMatVS(2, 0, 1, 1, 1, 0, 0, 1, 0),  // 838
  compile vs_1_1 StdMatVS(2, 0, 1, 1, 1, 0, 0, 1, 1),  // 839
  compile vs_1_1 StdMatVS(2, 0, 1, 1, 1, 0, 0, 2, 0),  // 840
  compile vs_1_1 StdMatVS(2, 0, 1, 1, 1, 0, 0, 2, 1),  // 841
  compile vs_1_1 StdMatVS(2, 0, 2, 0, 0, 0, 0, 0, 0),  // 842
  compile vs_1_1 StdMatVS(2, 0, 2, 0, 0, 0, 0, 0, 1),  // 843
  compile vs_1_1 StdMatVS(2, 0, 2, 0, 0, 0, 0, 1, 0),  // 844
  compile vs_1_1 StdMatVS(2, 0, 2, 0, 0, 0, 0, 1, 1),  // 845
  compile vs_1_1 StdMatVS(2, 0, 2, 0, 0, 0, 0, 2, 0),  // 846
  compile vs_1_1 StdMatVS(2, 0, 2, 0, 0, 0, 0, 2, 1),  // 847
  compile vs_1_1 StdMatVS(2, 0, 2, 0, 0, 0, 1, 1, 0),  // 848
  compile vs_1_1 StdMatVS(2, 0, 2, 0, 0, 0, 1, 1, 1),  // 849
  compile vs_1_1 StdMatVS(2, 0, 2, 0, 0, 0, 1, 2, 0),  // 850
  compile vs_1_1 StdMatVS(2, 0, 2, 0, 0, 0, 1, 2, 1),  // 851
  compile vs_1_1 StdMatVS(2, 0, 2, 0, 1, 0, 0, 0, 0),  // 852
  compile vs_1_1 StdMatVS(2, 0, 2, 0, 1, 0, 0, 0, 1),  // 853
  compile vs_1_1 StdMatVS(2, 0, 2, 0, 1, 0, 0, 1, 0),  // 854
  compile vs_1_1 StdMatVS(2, 0, 2, 0, 1, 0, 0, 1, 1),  // 855
  compile vs_1_1 StdMatVS(2, 0, 2, 0, 1, 0, 0, 2, 0),  // 856
  compile vs_1_1 StdMatVS(2, 0, 2, 0, 1, 0, 0, 2, 1),  // 857
  compile vs_1_1 StdMatVS(2, 0, 2, 0, 1, 0, 1, 1, 0),  // 858
  compile vs_1_1 StdMatVS(2, 0, 2, 0, 1, 0, 1, 1, 1),  // 859
  compile vs_1_1 StdMatVS(2, 0, 2, 0, 1, 0, 1, 2, 0),  // 860
  compile vs_1_1 StdMatVS(2, 0, 2, 0, 1, 0, 1, 2, 1),  // 861
  compile vs_1_1 StdMatVS(2, 0, 2, 1, 0, 0, 0, 0, 0),  // 862
  compile vs_1_1 StdMatVS(2, 0, 2, 1, 0, 0, 0, 0, 1),  // 863
  compile vs_1_1 StdMatVS(2, 0, 2, 1, 0, 0, 0, 1, 0),  // 864
  compile vs_1_1 StdMatVS(2, 0, 2, 1, 0, 0, 0, 1, 1),  // 865
  compile vs_1_1 StdMatVS(2, 0, 2, 1, 0, 0, 0, 2, 0),  // 866
  compile vs_1_1 StdMatVS(2, 0, 2, 1, 0, 0, 0, 2, 1),  // 867
  compile vs_1_1 StdMatVS(2, 0, 2, 1, 1, 0, 0, 0, 0),  // 868
  compile vs_1_1 StdMatVS(2, 0, 2, 1, 1, 0, 0, 0, 1),  // 869
  compile vs_1_1 StdMatVS(2, 0, 2, 1, 1, 0, 0, 1, 0),  // 870
  compile vs_1_1 StdMatVS(2, 0, 2, 1, 1, 0, 0, 1, 1),  // 871
  compile vs_1_1 StdMatVS(2, 0, 2, 1, 1, 0, 0, 2, 0),  // 872
  compile vs_1_1 StdMatVS(2, 0, 2, 1, 1, 0, 0, 2, 1),  // 873
  compile vs_1_1 StdMatVS(2, 0, 3, 0, 0, 0, 0, 0, 0),  // 874
  compile vs_1_1 StdMatVS(2, 0, 3, 0, 0, 0, 0, 0, 1),  // 875
  compile vs_1_1 StdMatVS(2, 0, 3, 0, 0, 0, 0, 1, 0),  // 876
  compile vs_1_1 StdMatVS(2, 0, 3, 0, 0, 0, 0, 1, 1),  // 877
  compile vs_1_1 StdMatVS(2, 0, 3, 0, 0, 0, 0, 2, 0),  // 878
  compile vs_1_1 StdMatVS(2, 0, 3, 0, 0, 0, 0, 2, 1),  // 879
  compile vs_1_1 StdMatVS(2, 0, 3, 0, 0, 0, 1, 1, 0),  // 880
  compile vs_1_1 StdMatVS(2, 0, 3, 0, 0, 0, 1, 1, 1),  // 881
  compile vs_1_1 StdMatVS(2, 0, 3, 0, 0, 0, 1, 2, 0),  // 882
  compile vs_1_1 StdMatVS(2, 0, 3, 0, 0, 0, 1, 2, 1),  // 883
  compile vs_1_1 StdMatVS(2, 0, 3, 0, 1, 0, 0, 0, 0),  // 884
  compile vs_1_1 StdMatVS(2, 0, 3, 0, 1, 0, 0, 0, 1),  // 885
  compile vs_1_1 StdMatVS(2, 0, 3, 0, 1, 0, 0, 1, 0),  // 886
  compile vs_1_1 StdMatVS(2, 0, 3, 0, 1, 0, 0, 1, 1),  // 887
  compile vs_1_1 StdMatVS(2, 0, 3, 0, 1, 0, 0, 2, 0),  // 888
  compile vs_1_1 StdMatVS(2, 0, 3, 0, 1, 0, 0, 2, 1),  // 889
  compile vs_1_1 StdMatVS(2, 0, 3, 0, 1, 0, 1, 1, 0),  // 890
  compile vs_1_1 StdMatVS(2, 0, 3, 0, 1, 0, 1, 1, 1),  // 891
  compile vs_1_1 StdMatVS(2, 0, 3, 0, 1, 0, 1, 2, 0),  // 892
  compile vs_1_1 StdMatVS(2, 0, 3, 0, 1, 0, 1, 2, 1),  // 893
  compile vs_1_1 StdMatVS(2, 0, 3, 1, 0, 0, 0, 0, 0),  // 894
  compile vs_1_1 StdMatVS(2, 0, 3, 1, 0, 0, 0, 0, 1),  // 895
  compile vs_1_1 StdMatVS(2, 0, 3, 1, 0, 0, 0, 1, 0),  // 896
  compile vs_1_1 StdMatVS(2, 0, 3, 1, 0, 0, 0, 1, 1),  // 897
  compile vs_1_1 StdMatVS(2, 0, 3, 1, 0, 0, 0, 2, 0),  // 898
  compile vs_1_1 StdMatVS(2, 0, 3, 1, 0, 0, 0, 2, 1),  // 899
  compile vs_1_1 StdMatVS(2, 0, 3, 1, 1, 0, 0, 0, 0),  // 900
  compile vs_1_1 StdMatVS(2, 0, 3, 1, 1, 0, 0, 0, 1),  // 901
  compile vs_1_1 StdMatVS(2, 0, 3, 1, 1, 0, 0, 1, 0),  // 902
  compile vs_1_1 StdMatVS(2, 0, 3, 1, 1, 0, 0, 1, 1),  // 903
  compile vs_1_1 StdMatVS(2, 0, 3, 1, 1, 0, 0, 2, 0),  // 904
  compile vs_1_1 StdMatVS(2, 0, 3, 1, 1, 0, 0, 2, 1),  // 905
  compile vs_1_1 StdMatVS(2, 0, 4, 0, 0, 0, 0, 0, 0),  // 906
  compile vs_1_1 StdMatVS(2, 0, 4, 0, 0, 0, 0, 0, 1),  // 907
  compile vs_1_1 StdMatVS(2, 0, 4, 0, 0, 0, 0, 1, 0),  // 908
  compile vs_1_1 StdMatVS(2, 0, 4, 0, 0, 0, 0, 1, 1),  // 909
  compile vs_1_1 StdMatVS(2, 0, 4, 0, 0, 0, 0, 2, 0),  // 910
  compile vs_1_1 StdMatVS(2, 0, 4, 0, 0, 0, 0, 2, 1),  // 911
  compile vs_1_1 StdMatVS(2, 0, 4, 0, 0, 0, 1, 1, 0),  // 912
  compile vs_1_1 StdMatVS(2, 0, 4, 0, 0, 0, 1, 1, 1),  // 913
  compile vs_1_1 StdMatVS(2, 0, 4, 0, 0, 0, 1, 2, 0),  // 914
  compile vs_1_1 StdMatVS(2, 0, 4, 0, 0, 0, 1, 2, 1),  // 915
  compile vs_1_1 StdMatVS(2, 0, 4, 0, 1, 0, 0, 0, 0),  // 916
  compile vs_1_1 StdMatVS(2, 0, 4, 0, 1, 0, 0, 0, 1),  // 917
  compile vs_1_1 StdMatVS(2, 0, 4, 0, 1, 0, 0, 1, 0),  // 918
  compile vs_1_1 StdMatVS(2, 0, 4, 0, 1, 0, 0, 1, 1),  // 919
  compile vs_1_1 StdMatVS(2, 0, 4, 0, 1, 0, 0, 2, 0),  // 920
  compile vs_1_1 StdMatVS(2, 0, 4, 0, 1, 0, 0, 2, 1),  // 921
  compile vs_1_1 StdMatVS(2, 0, 4, 0, 1, 0, 1, 1, 0),  // 922
  compile vs_1_1 StdMatVS(2, 0, 4, 0, 1, 0, 1, 1, 1),  // 923
  compile vs_1_1 StdMatVS(2, 0, 4, 0, 1, 0, 1, 2, 0),  // 924
  compile vs_1_1 StdMatVS(2, 0, 4, 0, 1, 0, 1, 2, 1),  // 925
  compile vs_1_1 StdMatVS(2, 0, 4, 1, 0, 0, 0, 0, 0),  // 926
  compile vs_1_1 StdMatVS(2, 0, 4, 1, 0, 0, 0, 0, 1),  // 927
  compile vs_1_1 StdMatVS(2, 0, 4, 1, 0, 0, 0, 1, 0),  // 928
  compile vs_1_1 StdMatVS(2, 0, 4, 1, 0, 0, 0, 1, 1),  // 929
  compile vs_1_1 StdMatVS(2, 0, 4, 1, 0, 0, 0, 2, 0),  // 930
  compile vs_1_1 StdMatVS(2, 0, 4, 1, 0, 0, 0, 2, 1),  // 931
  compile vs_1_1 StdMatVS(2, 0, 4, 1, 1, 0, 0, 0, 0),  // 932
  compile vs_1_1 StdMatVS(2, 0, 4, 1, 1, 0, 0, 0, 1),  // 933
  compile vs_1_1 StdMatVS(2, 0, 4, 1, 1, 0, 0, 1, 0),  // 934
  compile vs_1_1 StdMatVS(2, 0, 4, 1, 1, 0, 0, 1, 1),  // 935
  compile vs_1_1 StdMatVS(2, 0, 4, 1, 1, 0, 0, 2, 0),  // 936
  compile vs_1_1 StdMatVS(2, 0, 4, 1, 1, 0, 0, 2, 1),  // 937
  compile vs_1_1 StdMatVS(2, 1, 0, 0, 0, 0, 0, 0, 0),  // 938
  compile vs_1_1 StdMatVS(2, 1, 0, 0, 0, 0, 0, 0, 1),  // 939
  compile vs_1_1 StdMatVS(2, 1, 0, 0, 0, 0, 0, 1, 0),  // 940
  compile vs_1_1 StdMatVS(2, 1, 0, 0, 0, 0, 0, 1, 1),  // 941
  compile vs_1_1 StdMatVS(2, 1, 0, 0, 0, 0, 0, 2, 0),  // 942
  compile vs_1_1 StdMatVS(2, 1, 0, 0, 0, 0, 0, 2, 1),  // 943
  compile vs_1_1 StdMatVS(2, 1, 0, 0, 0, 0, 1, 1, 0),  // 944
  compile vs_1_1 StdMatVS(2, 1, 0, 0, 0, 0, 1, 1, 1),  // 945
  compile vs_1_1 StdMatVS(2, 1, 0, 0, 0, 0, 1, 2, 0),  // 946
  compile vs_1_1 StdMatVS(2, 1, 0, 0, 0, 0, 1, 2, 1),  // 947
  compile vs_1_1 StdMatVS(2, 1, 0, 1, 0, 0, 0, 0, 0),  // 948
  compile vs_1_1 StdMatVS(2, 1, 0, 1, 0, 0, 0, 0, 1),  // 949
  compile vs_1_1 StdMatVS(2, 1, 0, 1, 0, 0, 0, 1, 0),  // 950
  compile vs_1_1 StdMatVS(2, 1, 0, 1, 0, 0, 0, 1, 1),  // 951
  compile vs_1_1 StdMatVS(2, 1, 0, 1, 0, 0, 0, 2, 0),  // 952
  compile vs_1_1 StdMatVS(2, 1, 0, 1, 0, 0, 0, 2, 1),  // 953
  compile vs_1_1 StdMatVS(2, 2, 0, 0, 0, 0, 0, 0, 0),  // 954
  compile vs_1_1 StdMatVS(2, 2, 0, 0, 0, 0, 0, 0, 1),  // 955
  compile vs_1_1 StdMatVS(2, 2, 0, 0, 0, 0, 0, 1, 0),  // 956
  compile vs_1_1 StdMatVS(2, 2, 0, 0, 0, 0, 0, 1, 1),  // 957
  compile vs_1_1 StdMatVS(2, 2, 0, 0, 0, 0, 0, 2, 0),  // 958
  compile vs_1_1 StdMatVS(2, 2, 0, 0, 0, 0, 0, 2, 1),  // 959
  compile vs_1_1 StdMatVS(2, 2, 0, 0, 0, 0, 1, 1, 0),  // 960
  compile vs_1_1 StdMatVS(2, 2, 0, 0, 0, 0, 1, 1, 1),  // 961
  compile vs_1_1 StdMatVS(2, 2, 0, 0, 0, 0, 1, 2, 0),  // 962
  compile vs_1_1 StdMatVS(2, 2, 0, 0, 0, 0, 1, 2, 1),  // 963
  compile vs_1_1 StdMatVS(2, 2, 0, 1, 0, 0, 0, 0, 0),  // 964
  compile vs_1_1 StdMatVS(2, 2, 0, 1, 0, 0, 0, 0, 1),  // 965
  compile vs_1_1 StdMatVS(2, 2, 0, 1, 0, 0, 0, 1, 0),  // 966
  compile vs_1_1 StdMatVS(2, 2, 0, 1, 0, 0, 0, 1, 1),  // 967
  compile vs_1_1 StdMatVS(2, 2, 0, 1, 0, 0, 0, 2, 0),  // 968
  compile vs_1_1 StdMatVS(2, 2, 0, 1, 0, 0, 0, 2, 1),  // 969
  compile vs_1_1 StdMatVS(3, 0, 0, 0, 0, 0, 0, 0, 0),  // 970
  compile vs_1_1 StdMatVS(3, 0, 0, 0, 0, 0, 0, 0, 1),  // 971
  compile vs_1_1 StdMatVS(3, 0, 0, 0, 0, 0, 0, 1, 0),  // 972
  compile vs_1_1 StdMatVS(3, 0, 0, 0, 0, 0, 0, 1, 1),  // 973
  compile vs_1_1 StdMatVS(3, 0, 0, 0, 0, 0, 0, 2, 0),  // 974
  compile vs_1_1 StdMatVS(3, 0, 0, 0, 0, 0, 0, 2, 1),  // 975
  compile vs_1_1 StdMatVS(3, 0, 0, 0, 0, 0, 1, 1, 0),  // 976
  compile vs_1_1 StdMatVS(3, 0, 0, 0, 0, 0, 1, 1, 1),  // 977
  compile vs_1_1 StdMatVS(3, 0, 0, 0, 0, 0, 1, 2, 0),  // 978
  compile vs_1_1 StdMatVS(3, 0, 0, 0, 0, 0, 1, 2, 1),  // 979
  compile vs_1_1 StdMatVS(3, 0, 0, 1, 0, 0, 0, 0, 0),  // 980
  compile vs_1_1 StdMatVS(3, 0, 0, 1, 0, 0, 0, 0, 1),  // 981
  compile vs_1_1 StdMatVS(3, 0, 0, 1, 0, 0, 0, 1, 0),  // 982
  compile vs_1_1 StdMatVS(3, 0, 0, 1, 0, 0, 0, 1, 1),  // 983
  compile vs_1_1 StdMatVS(3, 0, 0, 1, 0, 0, 0, 2, 0),  // 984
  compile vs_1_1 StdMatVS(3, 0, 0, 1, 0, 0, 0, 2, 1),  // 985
  compile vs_1_1 StdMatVS(3, 1, 0, 0, 0, 0, 0, 0, 0),  // 986
  compile vs_1_1 StdMatVS(3, 1, 0, 0, 0, 0, 0, 0, 1),  // 987
  compile vs_1_1 StdMatVS(3, 1, 0, 0, 0, 0, 0, 1, 0),  // 988
  compile vs_1_1 StdMatVS(3, 1, 0, 0, 0, 0, 0, 1, 1),  // 989
  compile vs_1_1 StdMatVS(3, 1, 0, 0, 0, 0, 0, 2, 0),  // 990
  compile vs_1_1 StdMatVS(3, 1, 0, 0, 0, 0, 0, 2, 1),  // 991
  compile vs_1_1 StdMatVS(3, 1, 0, 0, 0, 0, 1, 1, 0),  // 992
  compile vs_1_1 StdMatVS(3, 1, 0, 0, 0, 0, 1, 1, 1),  // 993
  compile vs_1_1 StdMatVS(3, 1, 0, 0, 0, 0, 1, 2, 0),  // 994
  compile vs_1_1 StdMatVS(3, 1, 0, 0, 0, 0, 1, 2, 1),  // 995
  compile vs_1_1 StdMatVS(3, 1, 0, 1, 0, 0, 0, 0, 0),  // 996
  compile vs_1_1 StdMatVS(3, 1, 0, 1, 0, 0, 0, 0, 1),  // 997
  compile vs_1_1 StdMatVS(3, 1, 0, 1, 0, 0, 0, 1, 0),  // 998
  compile vs_1_1 StdMatVS(3, 1, 0, 1, 0, 0, 0, 1, 1),  // 999
  compile vs_1_1 StdMatVS(3, 1, 0, 1, 0, 0, 0, 2, 0),  // 1000
  compile vs_1_1 StdMatVS(3, 1, 0, 1, 0, 0, 0, 2, 1),  // 1001
  compile vs_1_1 StdMatVS(4, 0, 0, 0, 0, 0, 0, 0, 0),  // 1002
  compile vs_1_1 StdMatVS(4, 0, 0, 0, 0, 0, 0, 0, 1),  // 1003
  compile vs_1_1 StdMatVS(4, 0, 0, 0, 0, 0, 0, 1, 0),  // 1004
  compile vs_1_1 StdMatVS(4, 0, 0, 0, 0, 0, 0, 1, 1),  // 1005
  compile vs_1_1 StdMatVS(4, 0, 0, 0, 0, 0, 0, 2, 0),  // 1006
  compile vs_1_1 StdMatVS(4, 0, 0, 0, 0, 0, 0, 2, 1),  // 1007
  compile vs_1_1 StdMatVS(4, 0, 0, 0, 0, 0, 1, 1, 0),  // 1008
  compile vs_1_1 StdMatVS(4, 0, 0, 0, 0, 0, 1, 1, 1),  // 1009
  compile vs_1_1 StdMatVS(4, 0, 0, 0, 0, 0, 1, 2, 0),  // 1010
  compile vs_1_1 StdMatVS(4, 0, 0, 0, 0, 0, 1, 2, 1),  // 1011
  compile vs_1_1 StdMatVS(4, 0, 0, 1, 0, 0, 0, 0, 0),  // 1012
  compile vs_1_1 StdMatVS(4, 0, 0, 1, 0, 0, 0, 0, 1),  // 1013
  compile vs_1_1 StdMatVS(4, 0, 0, 1, 0, 0, 0, 1, 0),  // 1014
  compile vs_1_1 StdMatVS(4, 0, 0, 1, 0, 0, 0, 1, 1),  // 1015
  compile vs_1_1 StdMatVS(4, 0, 0, 1, 0, 0, 0, 2, 0),  // 1016
  compile vs_1_1 StdMatVS(4, 0, 0, 1, 0, 0, 0, 2, 1)  // 1017
};

PixelShader PSArray[37] = {
  compile ps_1_1 StdMatPS(0, 0, 0, 0, 0, 1, 2, 0, 0, 0),  // 0
  compile ps_1_1 StdMatPS(0, 0, 0, 0, 0, 0, 0, 0, 0, 0),  // 1
  compile ps_1_1 StdMatPS(0, 0, 0, 0, 0, 0, 0, 0, 0, 1),  // 2
  compile ps_1_1 StdMatPS(0, 0, 0, 0, 0, 0, 0, 0, 1, 0),  // 3
  compile ps_1_1 StdMatPS(0, 0, 0, 0, 0, 0, 0, 1, 0, 0),  // 4
  compile ps_1_1 StdMatPS(1, 0, 0, 1, 0, 0, 1, 0, 0, 0),  // 5
  compile ps_1_1 StdMatPS(0, 0, 1, 1, 0, 0, 1, 0, 0, 0),  // 6
  compile ps_1_1 StdMatPS(0, 0, 0, 0, 0, 0, 1, 0, 0, 0),  // 7
  compile ps_1_1 StdMatPS(1, 0, 0, 1, 0, 0, 2, 0, 0, 0),  // 8
  compile ps_1_1 StdMatPS(0, 0, 1, 1, 0, 0, 2, 0, 0, 0),  // 9
  compile ps_1_1 StdMatPS(0, 0, 0, 0, 0, 0, 2, 0, 0, 0),  // 10
  compile ps_1_1 StdMatPS(0, 0, 0, 0, 0, 1, 1, 0, 0, 0),  // 11
  compile ps_1_1 StdMatPS(0, 0, 0, 0, 1, 0, 1, 0, 0, 0),  // 12
  compile ps_1_1 StdMatPS(0, 0, 0, 0, 1, 0, 2, 0, 0, 0),  // 13
  compile ps_1_1 StdMatPS(0, 1, 0, 0, 0, 1, 2, 0, 0, 0),  // 14
  compile ps_1_1 StdMatPS(0, 1, 0, 0, 0, 0, 0, 0, 0, 0),  // 15
  compile ps_1_1 StdMatPS(0, 0, 0, 1, 0, 0, 0, 0, 0, 0),  // 16
  compile ps_1_1 StdMatPS(0, 1, 0, 0, 0, 0, 1, 0, 0, 0),  // 17
  compile ps_1_1 StdMatPS(0, 0, 0, 1, 0, 0, 1, 0, 0, 0),  // 18
  compile ps_1_1 StdMatPS(0, 1, 0, 0, 0, 0, 2, 0, 0, 0),  // 19
  compile ps_1_1 StdMatPS(0, 0, 0, 1, 0, 0, 2, 0, 0, 0),  // 20
  compile ps_1_1 StdMatPS(0, 1, 0, 0, 0, 1, 1, 0, 0, 0),  // 21
  compile ps_1_1 StdMatPS(1, 0, 0, 0, 0, 1, 2, 0, 0, 0),  // 22
  compile ps_1_1 StdMatPS(1, 0, 0, 0, 0, 0, 0, 0, 0, 0),  // 23
  compile ps_1_1 StdMatPS(0, 1, 0, 1, 0, 0, 0, 0, 0, 0),  // 24
  compile ps_1_1 StdMatPS(0, 0, 1, 0, 0, 1, 2, 0, 0, 0),  // 25
  compile ps_1_1 StdMatPS(0, 0, 1, 0, 0, 0, 0, 0, 0, 0),  // 26
  compile ps_1_1 StdMatPS(1, 0, 0, 0, 0, 0, 1, 0, 0, 0),  // 27
  compile ps_1_1 StdMatPS(0, 1, 0, 1, 0, 0, 1, 0, 0, 0),  // 28
  compile ps_1_1 StdMatPS(0, 0, 1, 0, 0, 0, 1, 0, 0, 0),  // 29
  compile ps_1_1 StdMatPS(1, 0, 0, 0, 0, 0, 2, 0, 0, 0),  // 30
  compile ps_1_1 StdMatPS(0, 1, 0, 1, 0, 0, 2, 0, 0, 0),  // 31
  compile ps_1_1 StdMatPS(0, 0, 1, 0, 0, 0, 2, 0, 0, 0),  // 32
  compile ps_1_1 StdMatPS(1, 0, 0, 0, 0, 1, 1, 0, 0, 0),  // 33
  compile ps_1_1 StdMatPS(0, 0, 1, 0, 0, 1, 1, 0, 0, 0),  // 34
  compile ps_1_1 StdMatPS(1, 0, 0, 1, 0, 0, 0, 0, 0, 0),  // 35
  compile ps_1_1 StdMatPS(0, 0, 1, 1, 0, 0, 0, 0, 0, 0)  // 36
};

technique t0 {
  pass p0 {
    VertexShader = (VSArray[CurrentVertexShader]);
    PixelShader = (PSArray[CurrentPixelShader]);
    Sampler[0] = (DiffSampler);
    Sampler[1] = (SelfSampler);
    Sampler[2] = (ShadowSampler);
    Sampler[3] = (ShadowMaskSampler);
    Sampler[4] = (SpecSampler);
    Sampler[5] = (ReflectionSampler);
    Sampler[6] = (HeatSampler);
  }
}
