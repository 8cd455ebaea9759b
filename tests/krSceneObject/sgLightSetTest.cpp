// Light sets: the order and the per-kind limits in which their lights reach
// the state cache, and, in the software device, a quad lit through a light
// node, its light set and the state cache by a point light with attenuation
// and by a spot light, against the fixed-function lighting formula worked
// out here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "BackBuffer.h"
#include "Core/krMem.h"
#include "D3D9/plD3D9Surface.h"
#include "Graph3D/Disp/dispDev.h"
#include "SceneGraph/sgDrawContext.h"
#include "SceneObject/sgLight.h"
#include "SceneObject/sgLightSet.h"
#include "krGraph3D/kgEngineFixture.h"

namespace {

class LightSet : public kgEngineFixture {
 protected:
  void SetUp() override {
    kgEngineFixture::SetUp();
    ASSERT_TRUE(Start());
    m_root = KR_NEW(krMEMCAT_GRAPH, sgNode);
  }
  void TearDown() override {
    KR_DELETE(m_root);
    kgEngineFixture::TearDown();
  }
  sgLight* Light(bool hardware = true, bool textured = false, bool shadow = false) {
    auto* node = KR_NEW(krMEMCAT_GRAPH, sgLight);
    node->SetParent(m_root);
    node->GetLight()->SetHardwareLight(hardware);
    if (textured) node->GetLight()->SetTextureName(krString("spot.dds"));
    node->GetLight()->SetCastsShadows(shadow);
    return node;
  }
  dispDev& Cache() { return *m_engine->GetStateCache(); }
  // The lights the cache holds, hardware list then the others of the active list.
  std::vector<lgtLight*> Active() {
    std::vector<lgtLight*> out;
    for (u32 i = 0; i < Cache().GetHardwareLightCount(); ++i) out.push_back(Cache().GetHardwareLight(i));
    return out;
  }

  sgNode* m_root = nullptr;
};

}  // namespace

TEST_F(LightSet, HeaviestFirstAfterAPhaseOneUpdate) {
  sgLight* a = Light();
  sgLight* b = Light();
  sgLight* c = Light();
  sgLightSet set;
  set.AddLight(0.5f, a);
  set.AddLight(2.f, b);
  set.AddLight(1.f, c);
  sgDrawContext context;
  context.m_phase = sgPHASE_ALPHA;  // other phases keep the order
  set.UpdateRenderDevice(context, true);
  EXPECT_TRUE(set.IsUnsorted());
  EXPECT_EQ(Active(), (std::vector<lgtLight*>{a->GetLight().get(), b->GetLight().get(), c->GetLight().get()}));
  context.m_phase = sgPHASE_OPAQUE;
  set.UpdateRenderDevice(context, true);
  EXPECT_FALSE(set.IsUnsorted());
  EXPECT_EQ(Active(), (std::vector<lgtLight*>{b->GetLight().get(), c->GetLight().get(), a->GetLight().get()}));
  // Each update replaces the cache's lights.
  set.Clear();
  set.UpdateRenderDevice(context, true);
  EXPECT_EQ(Cache().GetActiveLightCount(), 0u);
}

TEST_F(LightSet, LimitsPerKind) {
  sgLightSet set;
  std::vector<sgLight*> plain;
  for (int i = 0; i < 4; ++i) {
    plain.push_back(Light());
    set.AddLight(10.f - static_cast<f32>(i), plain.back());
  }
  sgLight* textured = Light(true, true);
  set.AddLight(1.f, textured);
  sgLight* off = Light();
  off->SetEnabled(false);
  set.AddLight(20.f, off);
  sgLight* shadowA = Light(false, false, true);
  sgLight* shadowB = Light(true, false, true);
  set.AddLight(0.5f, shadowA);
  set.AddLight(0.4f, shadowB);
  sgLight* neither = Light(false);
  set.AddLight(0.1f, neither);

  sgDrawContext context;
  context.m_maxLights = 2;
  context.m_maxProjectedLights = 1;
  context.m_maxShadowLights = 1;
  set.UpdateRenderDevice(context, true);
  // Two untextured lights, the textured one, one shadow light (not a hardware one).
  EXPECT_EQ(Active(), (std::vector<lgtLight*>{plain[0]->GetLight().get(), plain[1]->GetLight().get(),
                                              textured->GetLight().get()}));
  EXPECT_EQ(Cache().GetShadowLightCount(), 1u);
  EXPECT_EQ(Cache().GetShadowLight(0), shadowA->GetLight().get());
  // Every allowed light is in the active list but the non-hardware ones.
  EXPECT_EQ(Cache().GetActiveLightCount(), 3u);

  // The switched-off light counted against nothing: with it on, it takes a place.
  off->SetEnabled(true);
  set.UpdateRenderDevice(context, true);
  EXPECT_EQ(Active()[0], off->GetLight().get());
  EXPECT_EQ(Active().size(), 3u);
}

TEST_F(LightSet, CollectsTheSwitchedOnLightsThatReach) {
  sgLight* near = Light();
  near->GetLight()->SetAttenuation(true);
  near->GetLight()->SetRange(100.f);
  sgLight* far = Light();
  far->SetLocalPosition(kmPnt3<float>(1000.f, 0.f, 0.f));
  far->GetLight()->SetAttenuation(true);
  far->GetLight()->SetRange(100.f);
  sgLight* off = Light();
  off->SetEnabled(false);
  sgNode plainNode;
  sgNodeVector lights{near, far, off, &plainNode};
  sgLightSet set;
  set.CollectLights(lights, kmSphere(kmPnt3<float>(60.f, 0.f, 0.f), 10.f));
  ASSERT_EQ(set.GetCount(), 1u);
  EXPECT_EQ(set.GetEntries()[0].second, near);
  EXPECT_FLOAT_EQ(set.GetEntries()[0].first, 0.5f);
  EXPECT_TRUE(set.IsUnsorted());
}

// ---- The lit quad ----------------------------------------------------------

namespace {

struct Vertex {
  f32 x, y, z;
  f32 nx, ny, nz;
};

constexpr int kWidth = 800, kHeight = 600, kStep = 8;
constexpr f32 kQuadZ = 0.5f;

// A vertex on the sample point of pixel (px, py) of the back buffer under
// identity transforms (Direct3D 9 samples a pixel at its integer position).
f32 NdcX(int px) { return static_cast<f32>(px) / (kWidth / 2.f) - 1.f; }
f32 NdcY(int py) { return 1.f - static_cast<f32>(py) / (kHeight / 2.f); }

// Pixels 4, 12, 20, ... in both directions, one past the last in the back
// buffer so that the last inside is no right or bottom edge.
std::vector<int> Grid(int size) {
  std::vector<int> v;
  for (int p = kStep / 2; p < size + kStep; p += kStep) v.push_back(p);
  return v;
}
std::vector<int> GridX() { return Grid(kWidth); }
std::vector<int> GridY() { return Grid(kHeight); }

// The fixed-function diffuse term of one light at a point of the quad (its
// normal towards -z, material white, no ambient), in 0..255 per channel.
struct Expected {
  f32 r, g, b;
};

Expected Lit(const D3DLIGHT9& l, f32 x, f32 y) {
  const f32 dx = l.Position.x - x, dy = l.Position.y - y, dz = l.Position.z - kQuadZ;
  const f32 d = std::sqrt(dx * dx + dy * dy + dz * dz);
  if (d > l.Range) return {0.f, 0.f, 0.f};
  const f32 nl = std::max(0.f, -dz / d);  // normal (0, 0, -1)
  f32 atten = 1.f / (l.Attenuation0 + l.Attenuation1 * d + l.Attenuation2 * d * d);
  if (l.Type == D3DLIGHT_SPOT) {
    const f32 rho = (-dx * l.Direction.x - dy * l.Direction.y - dz * l.Direction.z) / d;
    const f32 cosTheta = std::cos(l.Theta / 2.f), cosPhi = std::cos(l.Phi / 2.f);
    if (rho <= cosPhi) return {0.f, 0.f, 0.f};
    if (rho < cosTheta) atten *= std::pow((rho - cosPhi) / (cosTheta - cosPhi), l.Falloff);
  }
  auto c = [&](f32 v) { return std::clamp(v * nl * atten, 0.f, 1.f) * 255.f; };
  return {c(l.Diffuse.r), c(l.Diffuse.g), c(l.Diffuse.b)};
}

class LitQuad : public LightSet {
 protected:
  // Lights the quad through the node's light set and draws it.
  void DrawWith(sgLight* node) {
    node->ComputeInfluence(kmSphere(kmPnt3<float>(0.f, 0.f, kQuadZ), 2.f));
    sgLightSet set;
    set.AddLight(1.f, node);
    sgDrawContext context;
    set.UpdateRenderDevice(context, true);
    ASSERT_EQ(Cache().GetHardwareLightCount(), 1u);

    IDirect3DDevice9* device = m_engine->GetDevice();
    D3DMATRIX identity{};
    identity._11 = identity._22 = identity._33 = identity._44 = 1.f;
    for (D3DTRANSFORMSTATETYPE t : {D3DTS_WORLD, D3DTS_VIEW, D3DTS_PROJECTION}) device->SetTransform(t, &identity);
    D3DMATERIAL9 material{};
    material.Diffuse = {1.f, 1.f, 1.f, 1.f};
    device->SetMaterial(&material);
    device->SetRenderState(D3DRS_LIGHTING, TRUE);
    device->SetRenderState(D3DRS_AMBIENT, 0);
    device->SetRenderState(D3DRS_SPECULARENABLE, FALSE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRS_ZENABLE, FALSE);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    device->SetTexture(0, nullptr);
    device->SetFVF(D3DFVF_XYZ | D3DFVF_NORMAL);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.f, 0);

    const std::vector<int> xs = GridX(), ys = GridY();
    std::vector<Vertex> triangles;
    auto at = [](int px, int py) { return Vertex{NdcX(px), NdcY(py), kQuadZ, 0.f, 0.f, -1.f}; };
    for (size_t j = 0; j + 1 < ys.size(); ++j)
      for (size_t i = 0; i + 1 < xs.size(); ++i) {
        const Vertex a = at(xs[i], ys[j]), b = at(xs[i + 1], ys[j]), c = at(xs[i], ys[j + 1]),
                     d = at(xs[i + 1], ys[j + 1]);
        triangles.insert(triangles.end(), {a, b, c, b, d, c});
      }
    device->BeginScene();
    ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, static_cast<UINT>(triangles.size() / 3), triangles.data(),
                                      sizeof(Vertex)),
              D3D_OK);
    device->EndScene();
    device->GetLight(0, &m_sent);
  }
  u32 Pixel(int x, int y) { return TestSupport::BackBufferRgb(m_engine->GetDevice(), x, y); }
  // Every grid pixel against the formula, within 2 of 255 per channel.
  void ExpectTheFormula(const D3DLIGHT9& l) {
    int checked = 0, lit = 0;
    for (int py : GridY())
      for (int px : GridX()) {
        if (px >= kWidth || py >= kHeight) continue;
        const Expected e = Lit(l, NdcX(px), NdcY(py));
        const u32 p = Pixel(px, py);
        const f32 r = static_cast<f32>(p >> 16 & 0xFF), g = static_cast<f32>(p >> 8 & 0xFF),
                  b = static_cast<f32>(p & 0xFF);
        ASSERT_NEAR(r, e.r, 2.f) << px << ", " << py;
        ASSERT_NEAR(g, e.g, 2.f) << px << ", " << py;
        ASSERT_NEAR(b, e.b, 2.f) << px << ", " << py;
        ++checked;
        lit += e.r > 8.f;
      }
    EXPECT_GT(checked, 7000);
    EXPECT_GT(lit, 50);
  }

  D3DLIGHT9 m_sent{};
};

}  // namespace

TEST_F(LitQuad, PointLightWithAttenuation) {
  sgLight* node = Light();
  node->SetLocalPosition(kmPnt3<float>(0.2f, -0.1f, 0.f));
  node->SetDiffuse({1.f, 0.8f, 0.6f, 1.f});
  node->SetAttenuation(true);
  node->GetLight()->SetRange(1.2f);
  DrawWith(node);
  // What the device was given: attenuation 2 = 10 / range squared.
  EXPECT_EQ(m_sent.Type, D3DLIGHT_POINT);
  EXPECT_FLOAT_EQ(m_sent.Attenuation2, 10.f / (1.2f * 1.2f));
  // Worked out from the light as described, not from what was sent.
  D3DLIGHT9 l{};
  l.Type = D3DLIGHT_POINT;
  l.Diffuse = {1.f, 0.8f, 0.6f, 1.f};
  l.Position = {0.2f, -0.1f, 0.f};
  l.Range = 1.2f;
  l.Attenuation0 = 1.f;
  l.Attenuation2 = 10.f / (1.2f * 1.2f);
  ExpectTheFormula(l);
  // Beyond the range nothing is lit.
  EXPECT_EQ(Pixel(4, 4), 0u);
}

TEST_F(LitQuad, SpotLightAndNothingOutsideItsCone) {
  sgLight* node = Light();
  node->SetLightType(lgtKIND_SPOT);
  node->SetDiffuse({0.9f, 0.9f, 1.f, 1.f});
  node->GetLight()->SetCones(20.f, 40.f);
  node->GetLight()->SetFalloff(1.f);
  // Aimed down +z at the quad from (0.1, 0.05, 0).
  node->SetLocalPosition(kmPnt3<float>(0.1f, 0.05f, 0.f));
  auto* target = KR_NEW(krMEMCAT_GRAPH, sgNode);
  target->SetParent(m_root);
  target->SetLocalPosition(kmPnt3<float>(0.1f, 0.05f, 1.f));
  node->SetTargetNode(target);
  DrawWith(node);
  EXPECT_EQ(m_sent.Type, D3DLIGHT_SPOT);
  D3DLIGHT9 l{};
  l.Type = D3DLIGHT_SPOT;
  l.Diffuse = {0.9f, 0.9f, 1.f, 1.f};
  l.Position = {0.1f, 0.05f, 0.f};
  l.Direction = {0.f, 0.f, 1.f};
  l.Range = lgtLightMdl::kUnlimitedRange;
  l.Attenuation0 = 1.f;
  l.Falloff = 1.f;
  l.Theta = 20.f * 3.1415927f / 180.f;
  l.Phi = 40.f * 3.1415927f / 180.f;
  ExpectTheFormula(l);
  // Every pixel clearly outside the outer cone (half-angle 20 degrees on a
  // quad 0.5 away, plus a grid cell for the triangles that straddle the
  // edge) is black.
  const f32 edge = 0.5f * std::tan(20.f * 3.1415927f / 180.f) + 0.04f;
  int outside = 0;
  for (int py = 0; py < kHeight; py += 3)
    for (int px = 0; px < kWidth; px += 3) {
      const f32 dx = NdcX(px) - 0.1f, dy = NdcY(py) - 0.05f;
      if (std::sqrt(dx * dx + dy * dy) <= edge) continue;
      ++outside;
      ASSERT_EQ(Pixel(px, py), 0u) << px << ", " << py;
    }
  EXPECT_GT(outside, 40000);
}
