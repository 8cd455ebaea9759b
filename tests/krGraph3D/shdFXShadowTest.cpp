// The shadow-receiving effect shader: its blending pass and technique per
// shadow path, one pass per shadow light, and the light data it sends, from
// the draw context's shadow source or from the device's shadow light.
#include <cmath>
#include <filesystem>

#include "Graph3D/Disp/dispDev.h"
#include "Graph3D/Light/lgtLight.h"
#include "Graph3D/Shader/shdDrawContextView.h"
#include "Graph3D/Shader/shdFXShadow.h"
#include "Graph3D/Shader/shdPass.h"
#include "Graph3D/Shadow/kgShadowMapCtrl.h"
#include "kgEngineFixture.h"

namespace {

shdDrawContextView g_shadowView;
void ReadShadowView(const sgDrawContext&, shdDrawContextView* view) { *view = g_shadowView; }

class ShadowEffect : public kgEngineFixture {
 protected:
  void SetUp() override {
    kgEngineFixture::SetUp();
    g_shadowView = shdDrawContextView();
    shdSetDrawContextReader(ReadShadowView);
    for (plD3D9::DeviceTypeConfig& type : plD3D9::Machine().adapters[0].devices) {
      type.caps.PixelShaderVersion = D3DPS_VERSION(1, 1);
      type.caps.VertexShaderVersion = D3DVS_VERSION(1, 1);
    }
    ASSERT_TRUE(Start());
    m_path = WENDREL_SAMPLE_DATA "/FxCode/Shaders/Shadow.fx";
  }
  void TearDown() override {
    shdSetDrawContextReader(nullptr);
    kgEngineFixture::TearDown();
  }
  dispDev* Cache() { return m_engine->GetStateCache(); }

  // A 4 x 4 texture standing for a shadow map.
  static kgTexturePtr Map() {
    kgTexturePtr texture = kgMakeTexture(KR_NEW(krMEMCAT_GRAPH_IMAGES, kgTextureDx));
    texture->CreateEmpty(4, 4, kgCT_A8R8G8B8, 1, false);
    return texture;
  }
  // (u, v, depth) of a world point through the sent UVWorldViewProj (the
  // world matrix is the identity).
  static kmPnt3<float> ToMap(ID3DXEffect* fx, f32 x, f32 y, f32 z) {
    D3DXMATRIX m;
    fx->GetMatrix("UVWorldViewProj", &m);  // sent transposed: rows are the outputs
    const f32 p[4] = {x, y, z, 1.f};
    f32 out[4];
    for (int r = 0; r < 4; ++r) out[r] = m.m[r][0] * p[0] + m.m[r][1] * p[1] + m.m[r][2] * p[2] + m.m[r][3] * p[3];
    return kmPnt3<float>(out[0] / out[3], out[1] / out[3], out[2] / out[3]);
  }

  std::string m_path;
};

TEST_F(ShadowEffect, PassAndTechniqueFollowTheShadowPath) {
  ASSERT_EQ(m_engine->GetShadowMapCtrl()->GetPath(), kgShadowMapCtrl::kFloatDepthPath);
  shdFXShadow shadow(Cache());
  ASSERT_TRUE(shadow.LoadShadowEffect(nullptr, m_path.c_str(), nullptr));
  EXPECT_EQ(shadow.GetPhaseMask(), 16u);
  EXPECT_EQ(shadow.GetTechnique(), shadow.GetEffect()->GetTechniqueByName("t0"));
  EXPECT_FLOAT_EQ(shadow.GetNearClipOffset(), 0.01f);
  EXPECT_FLOAT_EQ(shadow.GetFarClipOffset(), 0.5f);
  ASSERT_EQ(shadow.GetPassCount(), 1u);
  // The frame buffer is multiplied by the effect's colour; dark texels
  // below 4 are not drawn; no depth writes.
  shadow.GetPass(0)->ApplyStates();
  EXPECT_EQ(Render(D3DRS_ALPHABLENDENABLE), 1u);
  EXPECT_EQ(Render(D3DRS_SRCBLEND), static_cast<DWORD>(D3DBLEND_ZERO));
  EXPECT_EQ(Render(D3DRS_DESTBLEND), static_cast<DWORD>(D3DBLEND_SRCCOLOR));
  EXPECT_EQ(Render(D3DRS_ZWRITEENABLE), 0u);
  EXPECT_EQ(Render(D3DRS_ALPHATESTENABLE), 1u);
  EXPECT_EQ(Render(D3DRS_ALPHAREF), 4u);
  EXPECT_EQ(Render(D3DRS_ALPHAFUNC), static_cast<DWORD>(D3DCMP_GREATEREQUAL));

  // Without a shadow path there is no technique, and nothing is drawn.
  m_engine->GetShadowMapCtrl()->DisableShadows();
  shdFXShadow none(Cache());
  none.LoadShadowEffect(nullptr, m_path.c_str(), nullptr);
  EXPECT_EQ(none.GetTechnique(), nullptr);
  EXPECT_EQ(none.Begin(nullptr), 0u);
}

TEST_F(ShadowEffect, LightDataFromTheSourceOrFromTheDevicesShadowLight) {
  shdFXShadow shadow(Cache());
  ASSERT_TRUE(shadow.LoadShadowEffect(nullptr, m_path.c_str(), nullptr));
  ID3DXEffect* fx = shadow.GetEffect();
  // No shadow light on the device: nothing to draw.
  EXPECT_EQ(shadow.Begin(nullptr), 0u);

  // The device's shadow light, orthographic, 1000 high over (500, 500, 0)
  // with a view 800 wide, and its own map.
  auto light = std::make_shared<lgtLight>();
  light->SetHardwareLight(false);
  light->SetCastsShadows(true);
  light->SetOrthographicShadow(true);
  light->SetPosition(kmPnt3<float>(500.f, 500.f, 1000.f));
  light->SetTargetPosition(kmPnt3<float>(500.f, 500.f, 0.f));
  light->SetCones(30.f, 800.f);
  light->SetRange(2000.f);
  const kgTexturePtr lightMap = Map();
  light->SetShadowTexture(lightMap);
  Cache()->AddLight(light, true);
  ASSERT_EQ(Cache()->GetShadowLightCount(), 1u);

  ASSERT_EQ(shadow.Begin(nullptr), 1u);
  shadow.ActivatePass(0);
  shadow.End();
  D3DXVECTOR4 v;
  fx->GetVector("LightPos", &v);
  EXPECT_FLOAT_EQ(v.z, 1000.f);
  EXPECT_FLOAT_EQ(v.w, 1.f);
  fx->GetVector("ShadowDensity", &v);
  EXPECT_FLOAT_EQ(v.x, 0.5f);
  IDirect3DBaseTexture9* sent = nullptr;
  fx->GetTexture("ShadowTex", &sent);
  EXPECT_EQ(sent, lightMap->GetTexture());
  if (sent) sent->Release();
  // The light's target lands in the middle of the map; a point 200 along
  // x half way to the map's edge (the view is 800 wide; which side depends
  // on the look-at's handedness), even though the light looks straight
  // down; a higher point is nearer the light.
  const kmPnt3<float> centre = ToMap(fx, 500.f, 500.f, 0.f);
  EXPECT_NEAR(centre.x, 0.5f, 1e-5f);
  EXPECT_NEAR(centre.y, 0.5f, 1e-5f);
  const kmPnt3<float> side = ToMap(fx, 700.f, 500.f, 0.f);
  EXPECT_NEAR(std::fabs(side.x - 0.5f) + std::fabs(side.y - 0.5f), 0.25f, 1e-5f);
  const kmPnt3<float> higher = ToMap(fx, 500.f, 500.f, 500.f);
  EXPECT_LT(higher.z, centre.z);

  // A second shadow light: pass 1 draws with its own map.
  auto second = std::make_shared<lgtLight>();
  second->SetHardwareLight(false);
  second->SetCastsShadows(true);
  second->SetPosition(kmPnt3<float>(0.f, 0.f, 1000.f));
  second->SetTargetPosition(kmPnt3<float>(0.f, 0.f, 0.f));
  const kgTexturePtr secondMap = Map();
  second->SetShadowTexture(secondMap);
  Cache()->AddLight(second, true);
  ASSERT_EQ(shadow.Begin(nullptr), 2u);
  const IDirect3DBaseTexture9* expected[2] = {lightMap->GetTexture(), secondMap->GetTexture()};
  for (u32 pass = 0; pass < 2; ++pass) {
    shadow.ActivatePass(pass);
    fx->GetTexture("ShadowTex", &sent);
    EXPECT_EQ(sent, expected[pass]) << pass;
    if (sent) sent->Release();
  }
  shadow.End();

  // A receiving object whose context holds a valid map takes that map and
  // that light instead.
  shdFXShadow fromSource(Cache());
  ASSERT_TRUE(fromSource.LoadShadowEffect(nullptr, m_path.c_str(), nullptr));
  const kgTexturePtr sourceMap = Map();
  g_shadowView.hasShadowSource = true;
  g_shadowView.receiveShadow = true;
  g_shadowView.valid = true;
  g_shadowView.shadowTexture = &sourceMap;
  g_shadowView.lightPosition = kmPnt3<float>(1.f, 2.f, 3.f);
  g_shadowView.lightView.SetIdentity();
  g_shadowView.lightProjection.SetIdentity();
  sgDrawContext* context = reinterpret_cast<sgDrawContext*>(&g_shadowView);  // read only through the reader
  ASSERT_EQ(fromSource.Begin(context), 2u);                                  // still a pass per shadow light
  fromSource.ActivatePass(1);
  fromSource.End();
  fx = fromSource.GetEffect();
  fx->GetVector("LightPos", &v);
  EXPECT_FLOAT_EQ(v.x, 1.f);
  fx->GetTexture("ShadowTex", &sent);
  EXPECT_EQ(sent, sourceMap->GetTexture());
  if (sent) sent->Release();
  // Identity view and projection: x = 1 is the map's right edge, y = 1 its
  // top; the depth carries the bias.
  const kmPnt3<float> corner = ToMap(fx, 1.f, 1.f, 0.f);
  EXPECT_NEAR(corner.x, 1.f, 1e-6f);
  EXPECT_NEAR(corner.y, 0.f, 1e-6f);
  EXPECT_NEAR(corner.z, m_engine->GetShadowMapCtrl()->GetShadowBias(), 1e-6f);
  Cache()->RemoveLights(true);
}

}  // namespace
