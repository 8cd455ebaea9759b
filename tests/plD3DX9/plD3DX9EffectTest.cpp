/*
 * Drives the effect reader and runtime of plD3DX9 through the public ID3DXEffect interface, on a
 * device of the simulated plD3D9 machine. The fixture builds the machine, device and two
 * registered programs for each test; tests then compile effect text from memory and look at the
 * result code, the error text, the parameters or the states a pass sends. States are seen either
 * through a recording state manager, which takes the place of the device as their receiver, or by
 * reading them back from the device. Include tests serve their files from a map and count opens
 * against closes.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "D3D9/plD3D9.h"
#include "D3D9/plD3D9Config.h"
#include "D3DX9/plD3DX9Effect.h"

namespace {

// Records every call an effect makes, in order.
class RecordingManager final : public ID3DXEffectStateManager {
 public:
  // One flattened call. Render states keep index 0 and put the state in type; texture stage and
  // sampler states put the stage in index. Textures and shaders are reduced to value 1 for set and
  // 0 for null, so expected lists need no pointers.
  struct Call {
    std::string what;
    DWORD index;
    DWORD type;
    DWORD value;
    // Memberwise equality lets a whole vector of calls be compared at once, order included.
    bool operator==(const Call&) const = default;
  };
  // Constant uploads are not listed here, since they go to the arrays below, and the methods that
  // merely return S_OK leave no trace. Tests clear this list to look at one step alone.
  std::vector<Call> calls;
  // Four floats per register, so register r starts at float r * 4. The zero fill means a register
  // that was never written reads as 0.
  std::vector<float> vertexConstants = std::vector<float>(4 * 96, 0.f);
  std::vector<float> pixelConstants = std::vector<float>(4 * 32, 0.f);
  // Plain pointers, as are the two shaders below: the manager takes no reference, so they are good
  // for comparison while their owner keeps the objects alive.
  std::map<DWORD, IDirect3DBaseTexture9*> textures;
  IDirect3DVertexShader9* vertexShader = nullptr;
  IDirect3DPixelShader9* pixelShader = nullptr;

  HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  // The count is constant because the manager is a local of the test and must not be deleted by a
  // Release. The effect outlives it until TearDown, so tests detach it with
  // SetStateManager(nullptr) before they end.
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  HRESULT SetTransform(D3DTRANSFORMSTATETYPE, const D3DMATRIX*) override { return S_OK; }
  HRESULT SetMaterial(const D3DMATERIAL9*) override { return S_OK; }
  HRESULT SetLight(DWORD, const D3DLIGHT9*) override { return S_OK; }
  HRESULT LightEnable(DWORD, BOOL) override { return S_OK; }
  HRESULT SetRenderState(D3DRENDERSTATETYPE s, DWORD v) override {
    calls.push_back({"rs", 0, static_cast<DWORD>(s), v});
    return S_OK;
  }
  HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture9* t) override {
    calls.push_back({"tex", stage, 0, t ? 1u : 0u});
    textures[stage] = t;
    return S_OK;
  }
  HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE t, DWORD v) override {
    calls.push_back({"tss", stage, static_cast<DWORD>(t), v});
    return S_OK;
  }
  HRESULT SetSamplerState(DWORD stage, D3DSAMPLERSTATETYPE t, DWORD v) override {
    calls.push_back({"ss", stage, static_cast<DWORD>(t), v});
    return S_OK;
  }
  HRESULT SetNPatchMode(float) override { return S_OK; }
  HRESULT SetFVF(DWORD) override { return S_OK; }
  HRESULT SetVertexShader(IDirect3DVertexShader9* s) override {
    calls.push_back({"vs", 0, 0, s ? 1u : 0u});
    vertexShader = s;
    return S_OK;
  }
  // Copies whole registers of 16 bytes: start 4 with count 6 fills floats 16 to 39. The caller has
  // to keep start + count within the 96 registers held.
  HRESULT SetVertexShaderConstantF(UINT start, const float* data, UINT count) override {
    std::memcpy(&vertexConstants[start * 4], data, count * 16);
    return S_OK;
  }
  HRESULT SetVertexShaderConstantI(UINT, const int*, UINT) override { return S_OK; }
  HRESULT SetVertexShaderConstantB(UINT, const BOOL*, UINT) override { return S_OK; }
  HRESULT SetPixelShader(IDirect3DPixelShader9* s) override {
    calls.push_back({"ps", 0, 0, s ? 1u : 0u});
    pixelShader = s;
    return S_OK;
  }
  // Works like the vertex version, but start + count has to stay within 32 registers.
  HRESULT SetPixelShaderConstantF(UINT start, const float* data, UINT count) override {
    std::memcpy(&pixelConstants[start * 4], data, count * 16);
    return S_OK;
  }
  HRESULT SetPixelShaderConstantI(UINT, const int*, UINT) override { return S_OK; }
  HRESULT SetPixelShaderConstantB(UINT, const BOOL*, UINT) override { return S_OK; }
};

// Include files served from memory, with a record of what was opened and
// closed.
class MemoryInclude final : public ID3DXInclude {
 public:
  // Keyed by the exact name in the #include line, so names that differ in case are different files
  // here.
  std::map<std::string, std::string> files;
  std::vector<std::string> opened;
  // Opens minus closes; it is back at 0 when each successful Open has had its Close, also after a
  // failed compile.
  int open = 0;

  // Hands out a pointer into the map's own string, without a copy, so an entry must not change
  // while it is open. An unknown name fails before anything is recorded, which keeps the count
  // balanced without a Close.
  HRESULT Open(D3DXINCLUDE_TYPE, LPCSTR name, const void*, const void** data, UINT* bytes) override {
    auto it = files.find(name);
    if (it == files.end()) return E_FAIL;
    opened.push_back(name);
    ++open;
    *data = it->second.data();
    *bytes = static_cast<UINT>(it->second.size());
    return S_OK;
  }
  // The pointer is ignored: the balance of calls is tracked, not which file was closed.
  HRESULT Close(const void*) override {
    --open;
    return S_OK;
  }
};

// Each test gets a fresh machine, device and pair of registered programs, and compiles its own
// effects with Compile. The machine configuration is global, so it is reset on both sides of a
// test to keep changed caps from reaching the next one.
class Effects : public ::testing::Test {
 protected:
  void SetUp() override {
    plD3D9::ResetMachine();
    // The caps are raised to 2.0 before the device is created, so that the vs_1_1, vs_2_0 and
    // ps_2_0 programs in the sample can pass validation.
    for (plD3D9::DeviceTypeConfig& type : plD3D9::Machine().adapters[0].devices) {
      type.caps.PixelShaderVersion = D3DPS_VERSION(2, 0);
      type.caps.VertexShaderVersion = D3DVS_VERSION(2, 0);
    }
    m_d3d = Direct3DCreate9(D3D_SDK_VERSION);
    D3DPRESENT_PARAMETERS pp{};
    pp.Windowed = TRUE;
    pp.BackBufferWidth = 16;
    pp.BackBufferHeight = 16;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    // An arbitrary non-null number; no window is created for it.
    pp.hDeviceWindow = reinterpret_cast<HWND>(0x1000);
    ASSERT_EQ(
        m_d3d->CreateDevice(0, D3DDEVTYPE_HAL, pp.hDeviceWindow, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &m_device),
        D3D_OK);
    // Effect text refers to programs by name, so both must be registered before a compile. The
    // inputs are what D3DXGetShaderInputSemantics later reports, in this order. Each constant
    // pairs a parameter name with its first register: the matrix fills 0 to 3, so Lights begins at
    // 4.
    plD3DX9EffectProgram vs;
    vs.name = "TestVS";
    vs.inputs = {{D3DDECLUSAGE_POSITION, 0}, {D3DDECLUSAGE_NORMAL, 0}, {D3DDECLUSAGE_TEXCOORD, 1}};
    vs.constants = {{"WorldViewProj", 0}, {"Lights", 4}};
    plD3DX9RegisterEffectProgram(vs);
    plD3DX9EffectProgram ps;
    ps.name = "TestPS";
    ps.pixel = true;
    ps.constants = {{"Tint", 2}};
    plD3DX9RegisterEffectProgram(ps);
  }
  // Releases in reverse order of creation. The effect goes first, and the device must then reach a
  // count of 0, so a reference left behind by the effect or by a test shows up here as a failure.
  void TearDown() override {
    if (m_effect) {
      EXPECT_EQ(m_effect->Release(), 0u);
    }
    if (m_device) {
      EXPECT_EQ(m_device->Release(), 0u);
    }
    if (m_d3d) m_d3d->Release();
    plD3D9::ResetMachine();
  }

  // Compiles the text; the error text is kept.
  HRESULT Compile(const std::string& text, const D3DXMACRO* macros = nullptr, ID3DXInclude* include = nullptr) {
    // Drops the effect of the previous compile, so a test may call this repeatedly; handles taken
    // from the old effect are dead afterwards. Setting null first also means a later check for
    // null can't see the old pointer.
    if (m_effect) m_effect->Release();
    m_effect = nullptr;
    LPD3DXBUFFER errors = nullptr;
    const HRESULT hr = D3DXCreateEffect(m_device, text.data(), static_cast<UINT>(text.size()), macros, include, 0,
                                        nullptr, &m_effect, &errors);
    m_errors.clear();
    if (errors) {
      // The text is copied into the string before the buffer that owns it is released.
      m_errors = static_cast<const char*>(errors->GetBufferPointer());
      errors->Release();
    }
    return hr;
  }

  IDirect3D9* m_d3d = nullptr;
  // A test that releases the device itself must set this to null or to a new device, as TearDown
  // releases whatever it finds here.
  IDirect3DDevice9* m_device = nullptr;
  ID3DXEffect* m_effect = nullptr;
  std::string m_errors;
};

// Shared by several tests that depend on its exact contents and order: ten top-level parameters,
// two techniques, CurrentCull 2 and CurrentProgram 1. Fixed mixes constant states with ones read
// from parameters, and Programmed picks its vertex program from an array by index. Adding a
// parameter or state here changes the counts and call lists expected below.
const char kSample[] = R"(// A sample of everything the reader takes.
int Version = 102;
float4x4 WorldViewProj : WORLDVIEWPROJECTION;
float4 Tint < string UIName = "Tint"; float UIMin = -1.5; > = {0.25, 0.5, 0.75, 1};
float AlphaLimit = 0.5;
int CurrentCull = 2;
struct Light {
  float4 Color;
  float3 PosWorldSpace : POSITION;
};
Light Lights[3];
texture DiffTex : DIFFUSE;
sampler DiffSampler = sampler_state {
  Texture = <DiffTex>;
  MinFilter = Linear;
  AddressU = Clamp;
};
VertexShader Programs[2] = { compile vs_1_1 TestVS(1, 2), compile vs_2_0 TestVS() };
int CurrentProgram = 1;

technique Fixed < string Mode = "ff"; > {
  pass P0 {
    ZWriteEnable = false;
    AlphaBlendEnable = TRUE;
    SrcBlend = SrcAlpha;
    DestBlend = InvSrcAlpha;
    CullMode = (CurrentCull);
    ColorWriteEnable = Red | Green | Blue;
    ColorOp[0] = Modulate;
    ColorArg1[1] = Texture | AlphaReplicate;
    Sampler[0] = (DiffSampler);
    FogStart = 2.5;
    TextureFactor = 0x80FF0000;
  }
  pass P1 { CullMode = None; }
}
technique Programmed {
  pass {
    VertexShader = (Programs[CurrentProgram]);
    PixelShader = compile ps_2_0 TestPS();
  }
}
)";

// Looks things up both by name and by index and expects the same handles from both ways, then
// reads and writes values through them.
TEST_F(Effects, ParametersTechniquesAndPassesByNameAndIndex) {
  ASSERT_EQ(Compile(kSample), D3D_OK) << m_errors;
  D3DXEFFECT_DESC effect;
  ASSERT_EQ(m_effect->GetDesc(&effect), D3D_OK);
  // Lights counts as one parameter: its elements and members, like annotations, are not part of
  // this number.
  EXPECT_EQ(effect.Parameters, 10u);
  EXPECT_EQ(effect.Techniques, 2u);

  int version = 0;
  EXPECT_EQ(m_effect->GetInt("Version", &version), D3D_OK);
  EXPECT_EQ(version, 102);
  EXPECT_NE(m_effect->GetInt("Missing", &version), D3D_OK);

  D3DXPARAMETER_DESC desc;
  // Indices follow the order of declaration from 0, so 1 is the second parameter.
  ASSERT_EQ(m_effect->GetParameterDesc(m_effect->GetParameter(nullptr, 1), &desc), D3D_OK);
  EXPECT_STREQ(desc.Name, "WorldViewProj");
  EXPECT_STREQ(desc.Semantic, "WORLDVIEWPROJECTION");
  EXPECT_EQ(desc.Class, D3DXPC_MATRIX_ROWS);
  EXPECT_EQ(desc.Rows * desc.Columns, 16u);

  // Struct arrays by their full names; handles are stable and distinct.
  D3DXHANDLE color1 = m_effect->GetParameterByName(nullptr, "Lights[1].Color");
  D3DXHANDLE pos2 = m_effect->GetParameterByName(nullptr, "Lights[2].PosWorldSpace");
  ASSERT_NE(color1, nullptr);
  ASSERT_NE(pos2, nullptr);
  // Going to the element first and then to its member gives the same handle as the full path does.
  EXPECT_EQ(m_effect->GetParameterByName(m_effect->GetParameterElement("Lights", 1), "Color"), color1);
  // The array has three elements, so 2 is the last valid index and 3 gives a null handle.
  EXPECT_EQ(m_effect->GetParameterByName(nullptr, "Lights[3].Color"), nullptr);
  EXPECT_EQ(m_effect->GetParameterByName(nullptr, "lights[1].Color"), nullptr);  // names keep their case
  D3DXVECTOR4 v(1, 2, 3, 4);
  EXPECT_EQ(m_effect->SetVector(color1, &v), D3D_OK);
  EXPECT_EQ(m_effect->SetVector(pos2, &v), D3D_OK);  // cut to three floats
  D3DXVECTOR4 back;
  EXPECT_EQ(m_effect->GetVector("Lights[2].PosWorldSpace", &back), D3D_OK);
  // The member is a float3: the first three floats survive the round trip, and the 4 written to w
  // comes back as 0.
  EXPECT_EQ(back.z, 3.f);
  EXPECT_EQ(back.w, 0.f);

  // Initial values and annotations.
  EXPECT_EQ(m_effect->GetVector("Tint", &back), D3D_OK);
  EXPECT_EQ(back.x, 0.25f);
  EXPECT_EQ(back.w, 1.f);
  float uiMin = 0;
  // An annotation handle works with the same getters as a parameter; the owner can be given by
  // name, as here, or by handle, as for the technique below.
  EXPECT_EQ(m_effect->GetFloat(m_effect->GetAnnotationByName("Tint", "UIMin"), &uiMin), D3D_OK);
  EXPECT_EQ(uiMin, -1.5f);
  LPCSTR mode = nullptr;
  EXPECT_EQ(m_effect->GetString(m_effect->GetAnnotationByName(m_effect->GetTechnique(0), "Mode"), &mode), D3D_OK);
  EXPECT_STREQ(mode, "ff");

  // Matrices: the transpose setter stores the transpose.
  D3DXMATRIX m;
  // Element [r][c] gets 4r + c, so no two are equal. After the transpose, [0][1] must hold the old
  // [1][0], which is 4, and [1][0] the old [0][1], which is 1.
  for (int i = 0; i < 16; ++i) m.m[i / 4][i % 4] = static_cast<float>(i);
  EXPECT_EQ(m_effect->SetMatrixTranspose("WorldViewProj", &m), D3D_OK);
  D3DXMATRIX stored;
  EXPECT_EQ(m_effect->GetMatrix("WorldViewProj", &stored), D3D_OK);
  EXPECT_EQ(stored.m[0][1], 4.f);
  EXPECT_EQ(stored.m[1][0], 1.f);
  // A float4 does not take a matrix; the setter fails on the type mismatch.
  EXPECT_NE(m_effect->SetMatrix("Tint", &m), D3D_OK);

  D3DXHANDLE fixed = m_effect->GetTechniqueByName("Fixed");
  EXPECT_EQ(fixed, m_effect->GetTechnique(0));
  EXPECT_EQ(m_effect->GetTechniqueByName("fixed"), nullptr);
  D3DXTECHNIQUE_DESC tech;
  ASSERT_EQ(m_effect->GetTechniqueDesc(fixed, &tech), D3D_OK);
  EXPECT_EQ(tech.Passes, 2u);
  EXPECT_EQ(m_effect->GetPassByName(fixed, "P1"), m_effect->GetPass(fixed, 1));
  // Two passes have indices 0 and 1; one past the end gives null, not an error code.
  EXPECT_EQ(m_effect->GetPass(fixed, 2), nullptr);
}

// Follows one pass from BeginPass through two commits to EndPass and compares the exact sequence
// of calls at each step.
TEST_F(Effects, PassStatesGoThroughTheManagerAndStayAfterEndPass) {
  ASSERT_EQ(Compile(kSample), D3D_OK) << m_errors;
  RecordingManager manager;
  m_effect->SetStateManager(&manager);
  IDirect3DTexture9* texture = nullptr;
  ASSERT_EQ(m_device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
  EXPECT_EQ(m_effect->SetTexture("DiffTex", texture), D3D_OK);

  UINT passes = 0;
  // The first technique runs although none was chosen. Both flags turn off saving, so End has
  // nothing to restore.
  ASSERT_EQ(m_effect->Begin(&passes, D3DXFX_DONOTSAVESTATE | D3DXFX_DONOTSAVESHADERSTATE), D3D_OK);
  EXPECT_EQ(passes, 2u);
  ASSERT_EQ(m_effect->BeginPass(0), D3D_OK);
  // The calls come in the order of the states in pass P0. The sampler assignment unfolds into its
  // texture followed by its sampler states, all on stage 0. Red, Green and Blue are the bits 1, 2
  // and 4, together 7. FogStart is a float state, so its bits are sent: 2.5 is 1.25 * 2, which
  // gives 0x40200000.
  const std::vector<RecordingManager::Call> expected = {
      {"rs", 0, D3DRS_ZWRITEENABLE, 0},
      {"rs", 0, D3DRS_ALPHABLENDENABLE, 1},
      {"rs", 0, D3DRS_SRCBLEND, D3DBLEND_SRCALPHA},
      {"rs", 0, D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA},
      {"rs", 0, D3DRS_CULLMODE, D3DCULL_CW},
      {"rs", 0, D3DRS_COLORWRITEENABLE, 7},
      {"tss", 0, D3DTSS_COLOROP, D3DTOP_MODULATE},
      {"tss", 1, D3DTSS_COLORARG1, D3DTA_TEXTURE | D3DTA_ALPHAREPLICATE},
      {"tex", 0, 0, 1},
      {"ss", 0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR},
      {"ss", 0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP},
      {"rs", 0, D3DRS_FOGSTART, 0x40200000},
      {"rs", 0, D3DRS_TEXTUREFACTOR, 0x80FF0000},
  };
  EXPECT_EQ(manager.calls, expected);
  // The call list just says that some texture was set; this checks that it was the one given to
  // DiffTex.
  EXPECT_EQ(manager.textures[0], texture);

  // A parameter drives its state at the next commit (the sampler, which
  // reads the texture parameter, is sent again too); the fixed states are
  // not sent again.
  manager.calls.clear();
  // Setting the parameter sends nothing by itself; the new cull mode goes out with CommitChanges
  // while the pass is open.
  EXPECT_EQ(m_effect->SetInt("CurrentCull", 3), D3D_OK);
  EXPECT_EQ(m_effect->CommitChanges(), D3D_OK);
  const std::vector<RecordingManager::Call> committed = {
      {"rs", 0, D3DRS_CULLMODE, D3DCULL_CCW},
      {"tex", 0, 0, 1},
      {"ss", 0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR},
      {"ss", 0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP},
  };
  EXPECT_EQ(manager.calls, committed);
  // A value out of the state's range never leaves the effect.
  manager.calls.clear();
  EXPECT_EQ(m_effect->SetInt("CurrentCull", 77), D3D_OK);
  EXPECT_EQ(m_effect->CommitChanges(), D3D_OK);
  // The committed list without its first entry: the cull call is dropped, the sampler is sent as
  // before, and the commit still succeeds.
  EXPECT_EQ(manager.calls, std::vector<RecordingManager::Call>(committed.begin() + 1, committed.end()));

  manager.calls.clear();
  EXPECT_EQ(m_effect->EndPass(), D3D_OK);
  EXPECT_EQ(m_effect->End(), D3D_OK);
  EXPECT_TRUE(manager.calls.empty()) << "nothing is put back without saving";
  EXPECT_NE(m_effect->BeginPass(0), D3D_OK) << "no pass outside Begin and End";
  // The manager is about to go out of scope, while the effect lives on until TearDown.
  m_effect->SetStateManager(nullptr);
  texture->Release();
}

// No state manager is set here, so the pass writes to the device itself and the results can be
// read back from it.
TEST_F(Effects, WithoutTheNoSaveFlagEndPutsBackWhatTheDeviceHeld) {
  ASSERT_EQ(Compile(kSample), D3D_OK) << m_errors;
  // Set before Begin, to values other than those of pass P0: CullMode becomes CW and SrcBlend
  // becomes SrcAlpha in the pass. Finding NONE and ONE again after End therefore shows a real
  // restore.
  m_device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  m_device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
  UINT passes = 0;
  ASSERT_EQ(m_effect->Begin(&passes, 0), D3D_OK);
  ASSERT_EQ(m_effect->BeginPass(0), D3D_OK);
  DWORD value = 0;
  m_device->GetRenderState(D3DRS_CULLMODE, &value);
  EXPECT_EQ(value, static_cast<DWORD>(D3DCULL_CW));
  m_effect->EndPass();
  m_effect->End();
  m_device->GetRenderState(D3DRS_CULLMODE, &value);
  EXPECT_EQ(value, static_cast<DWORD>(D3DCULL_NONE));
  m_device->GetRenderState(D3DRS_SRCBLEND, &value);
  EXPECT_EQ(value, static_cast<DWORD>(D3DBLEND_ONE));
  IDirect3DBaseTexture9* bound = nullptr;
  m_device->GetTexture(0, &bound);
  EXPECT_EQ(bound, nullptr);
}

// Covers the technique with programs: the pass description, the upload of constants to their
// registered registers, and the switch of program when the index changes.
TEST_F(Effects, ProgramsPickedByAnIntegerParameterWithTheirInputsAndConstants) {
  ASSERT_EQ(Compile(kSample), D3D_OK) << m_errors;
  RecordingManager manager;
  m_effect->SetStateManager(&manager);
  // Begin runs the current technique, so Programmed has to be selected before it.
  ASSERT_EQ(m_effect->SetTechnique(m_effect->GetTechniqueByName("Programmed")), D3D_OK);
  EXPECT_EQ(m_effect->ValidateTechnique("Programmed"), D3D_OK);

  D3DXPASS_DESC pass;
  ASSERT_EQ(m_effect->GetPassDesc(m_effect->GetPass("Programmed", 0), &pass), D3D_OK);
  ASSERT_NE(pass.pVertexShaderFunction, nullptr);
  // The first token is the version. CurrentProgram is 1, which picks the second array entry,
  // compiled for vs_2_0; entry 0 would give 1.1.
  EXPECT_EQ(pass.pVertexShaderFunction[0], D3DVS_VERSION(2, 0));
  D3DXSEMANTIC semantics[MAXD3DDECLLENGTH];
  UINT count = 0;
  ASSERT_EQ(D3DXGetShaderInputSemantics(pass.pVertexShaderFunction, semantics, &count), D3D_OK);
  // The three inputs registered for TestVS in SetUp, in the same order.
  ASSERT_EQ(count, 3u);
  EXPECT_EQ(semantics[1].Usage, static_cast<UINT>(D3DDECLUSAGE_NORMAL));
  EXPECT_EQ(semantics[2].Usage, static_cast<UINT>(D3DDECLUSAGE_TEXCOORD));
  EXPECT_EQ(semantics[2].UsageIndex, 1u);

  D3DXMATRIX m;
  // Values run from 1 to 16, so none can be mistaken for the zero fill of the recorded registers.
  for (int i = 0; i < 16; ++i) m.m[i / 4][i % 4] = static_cast<float>(i + 1);
  m_effect->SetMatrix("WorldViewProj", &m);
  D3DXVECTOR4 c(0.5f, 0.25f, 0.125f, 1.f);
  m_effect->SetVector("Lights[1].Color", &c);
  UINT passes = 0;
  ASSERT_EQ(m_effect->Begin(&passes, D3DXFX_DONOTSAVESTATE | D3DXFX_DONOTSAVESHADERSTATE), D3D_OK);
  ASSERT_EQ(m_effect->BeginPass(0), D3D_OK);
  ASSERT_NE(manager.vertexShader, nullptr);
  ASSERT_NE(manager.pixelShader, nullptr);
  IDirect3DVertexShader9* second = manager.vertexShader;
  // Register 0-3: the matrix rows; 4 on: each member of each light starts a
  // register (Color, PosWorldSpace) x 3.
  EXPECT_EQ(manager.vertexConstants[0], 1.f);
  EXPECT_EQ(manager.vertexConstants[15], 16.f);
  // Light 1 lies two registers past light 0, at register 4 + 2 = 6, so its Color fills floats 24
  // to 27.
  EXPECT_EQ(manager.vertexConstants[(4 + 2) * 4 + 0], 0.5f);
  EXPECT_EQ(manager.vertexConstants[(4 + 2) * 4 + 3], 1.f);
  // Tint is registered at pixel register 2; float 9 is its y, 0.5 from the initial value in the
  // text.
  EXPECT_EQ(manager.pixelConstants[2 * 4 + 1], 0.5f);

  // Another index takes the other program at the commit; an index out of
  // the array sets none and fails.
  m_effect->SetInt("CurrentProgram", 0);
  EXPECT_EQ(m_effect->CommitChanges(), D3D_OK);
  // Both entries name TestVS but differ in profile and arguments, and each has a shader object of
  // its own.
  EXPECT_NE(manager.vertexShader, second);
  EXPECT_NE(manager.vertexShader, nullptr);
  // The array has two entries, so 2 is the first index past its end. The shader set earlier is
  // replaced by null, not left in place.
  m_effect->SetInt("CurrentProgram", 2);
  EXPECT_NE(m_effect->CommitChanges(), D3D_OK);
  EXPECT_EQ(manager.vertexShader, nullptr);
  m_effect->EndPass();
  m_effect->End();
  m_effect->SetStateManager(nullptr);
}

TEST_F(Effects, ValidationFailsOnADeviceWithoutThePrograms) {
  // The caps are changed first and the device is then made anew, so the new one is created on a
  // machine without pixel shaders.
  for (plD3D9::DeviceTypeConfig& type : plD3D9::Machine().adapters[0].devices) type.caps.PixelShaderVersion = 0;
  m_device->Release();
  // If creating the new device fails, TearDown must not release the old one a second time.
  m_device = nullptr;
  D3DPRESENT_PARAMETERS pp{};
  pp.Windowed = TRUE;
  pp.BackBufferWidth = pp.BackBufferHeight = 8;
  pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
  pp.hDeviceWindow = reinterpret_cast<HWND>(0x1000);
  ASSERT_EQ(
      m_d3d->CreateDevice(0, D3DDEVTYPE_HAL, pp.hDeviceWindow, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &m_device),
      D3D_OK);
  // Compiling still succeeds; the lack of support is reported by ValidateTechnique, and just for
  // the technique that uses programs.
  ASSERT_EQ(Compile(kSample), D3D_OK) << m_errors;
  EXPECT_EQ(m_effect->ValidateTechnique("Fixed"), D3D_OK);
  EXPECT_NE(m_effect->ValidateTechnique("Programmed"), D3D_OK);
}

// The same text is compiled with two macro lists, so the two sides of its conditional blocks are
// both taken. CULL is defined in the text itself, LIMIT comes from the list.
TEST_F(Effects, MacrosAndConditionalBlocks) {
  const std::string text =
      "#define CULL CCW\n"
      "#ifdef WITH_FOG\nbool Fog = true;\n#else\nbool Fog = false;\n#endif\n"
      "#ifndef WITH_FOG\nint NoFog = 1;\n#endif\n"
      "technique T { pass { CullMode = CULL; AlphaRef = LIMIT; } }\n";
  const D3DXMACRO macros[] = {{"WITH_FOG", "1"}, {"LIMIT", "200"}, {nullptr, nullptr}};
  ASSERT_EQ(Compile(text, macros), D3D_OK) << m_errors;
  BOOL fog = FALSE;
  EXPECT_EQ(m_effect->GetBool("Fog", &fog), D3D_OK);
  EXPECT_TRUE(fog);
  // With WITH_FOG defined, the #ifndef block is skipped and its parameter does not exist.
  EXPECT_EQ(m_effect->GetParameterByName(nullptr, "NoFog"), nullptr);
  // The list ends at the first pair without a definition.
  const D3DXMACRO cut[] = {{"LIMIT", "100"}, {"WITH_FOG", nullptr}, {"NEVER", "1"}, {nullptr, nullptr}};
  // WITH_FOG has a null definition, so it ends the list and stays undefined. LIMIT comes before it
  // and is still defined, without which AlphaRef would have no number.
  ASSERT_EQ(Compile(text, cut), D3D_OK) << m_errors;
  EXPECT_EQ(m_effect->GetBool("Fog", &fog), D3D_OK);
  EXPECT_FALSE(fog);
}

TEST_F(Effects, IncludesNestedThroughTheHandlerAndBounded) {
  MemoryInclude include;
  include.files["a.fxh"] = "#include \"b.fxh\"\nfloat FromA = 1;\n";
  include.files["b.fxh"] = "float FromB = 2;\n";
  ASSERT_EQ(Compile("#include \"a.fxh\"\ntechnique T { pass { } }\n", nullptr, &include), D3D_OK) << m_errors;
  EXPECT_NE(m_effect->GetParameterByName(nullptr, "FromA"), nullptr);
  EXPECT_NE(m_effect->GetParameterByName(nullptr, "FromB"), nullptr);
  // Each file is opened once, the outer one before the one it includes.
  EXPECT_EQ(include.opened, (std::vector<std::string>{"a.fxh", "b.fxh"}));
  EXPECT_EQ(include.open, 0) << "every file opened is closed";

  // A cycle, a chain too deep, a missing file, and an error inside an
  // included file, named with its line.
  include.files["self.fxh"] = "#include \"SELF.fxh\"\n";
  // The handler needs both spellings, as its lookup keeps case; with them no open fails, and the
  // error must come from the cycle.
  include.files["SELF.fxh"] = "#include \"self.fxh\"\n";
  for (int i = 0; i < 20; ++i)
    include.files["d" + std::to_string(i) + ".fxh"] = "#include \"d" + std::to_string(i + 1) + ".fxh\"\n";
  // Ends the chain d0 to d20 with an existing empty file. No name repeats and none is missing, so
  // depth is the one reason left to refuse it.
  include.files["d20.fxh"] = "";
  include.files["bad.fxh"] = "float Good;\nfloat Bad = ;\n";
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"#include \"self.fxh\"\ntechnique T { pass { } }", "includes itself"},
      {"#include \"d0.fxh\"\ntechnique T { pass { } }", "nested too deeply"},
      {"\n#include \"none.fxh\"\n", "(2): error: cannot open include file 'none.fxh'"},
      {"#include \"bad.fxh\"\n", "bad.fxh(2): error: number expected"},
  };
  for (const auto& c : cases) {
    // Restarts the balance, so a failure in one case does not spread to the next.
    include.open = 0;
    EXPECT_EQ(Compile(c.text, nullptr, &include), D3DXERR_INVALIDDATA) << c.text;
    EXPECT_EQ(m_effect, nullptr);
    EXPECT_NE(m_errors.find(c.error), std::string::npos) << c.text << " -> " << m_errors;
    EXPECT_EQ(include.open, 0) << c.text;
  }
}

// Checks the two limits on one compile, the number of files and the total of bytes, first beyond
// and then exactly at the limit.
TEST_F(Effects, TheIncludeWalkOfOneEffectHasABudget) {
  // Sixteen tiny files, each including the next three times: within the depth
  // limit, but 3^15 opens without a budget.
  MemoryInclude include;
  for (int i = 0; i < 16; ++i) {
    const std::string next = "#include \"f" + std::to_string(i + 1) + ".fxh\"\n";
    // File f15 is the leaf. Each level triples the opens: f0 once, f1 three times, f2 nine times,
    // and so on.
    include.files["f" + std::to_string(i) + ".fxh"] = i == 15 ? "float Leaf;\n" : next + next + next;
  }
  EXPECT_EQ(Compile("float A;\n\n#include \"f0.fxh\"\ntechnique T { pass { } }\n", nullptr, &include),
            D3DXERR_INVALIDDATA);
  EXPECT_EQ(m_effect, nullptr);
  EXPECT_LE(include.opened.size(), 1024u);
  EXPECT_EQ(include.open, 0);
  EXPECT_NE(m_errors.find("(3): error: includes open more than 1024 files"), std::string::npos) << m_errors;
  EXPECT_EQ(m_errors.find(".fxh("), std::string::npos) << "put on the effect's own line: " << m_errors;

  // Few files but many bytes: a 1 MB file read 17 times.
  include.files["big.fxh"] = std::string(1 << 20, ' ');
  std::string text;
  for (int i = 0; i < 17; ++i) text += "#include \"big.fxh\"\n";
  include.opened.clear();
  EXPECT_EQ(Compile(text + "technique T { pass { } }\n", nullptr, &include), D3DXERR_INVALIDDATA);
  // The seventeenth file is still opened, as its size is known just from the Open call, and is
  // then refused and closed. Sixteen files of 1 MB use up the budget.
  EXPECT_EQ(include.opened.size(), 17u);
  EXPECT_EQ(include.open, 0);
  EXPECT_NE(m_errors.find("(17): error: includes open more than"), std::string::npos) << m_errors;

  // Right at the budget is fine: 16 such files and 1024 tiny ones.
  text.clear();
  for (int i = 0; i < 16; ++i) text += "#include \"big.fxh\"\n";
  EXPECT_EQ(Compile(text + "technique T { pass { } }\n", nullptr, &include), D3D_OK) << m_errors;
  include.files["tiny.fxh"] = "";
  text.clear();
  for (int i = 0; i < 1024; ++i) text += "#include \"tiny.fxh\"\n";
  // The same handler has already served many files by now, so success here also shows that the
  // budget starts afresh with each compile.
  EXPECT_EQ(Compile(text + "technique T { pass { } }\n", nullptr, &include), D3D_OK) << m_errors;
}

// Numbers are cut towards zero, so 3.9 gives 3 and -3.9 gives -3, and values beyond either end of
// int are clamped to it.
TEST_F(Effects, IntegerValuesPastTheRangeOfIntTakeItsNearerEnd) {
  const struct {
    const char* value;
    int expected;
  } cases[] = {
      {"1e10", 2147483647},
      {"-1e10", -2147483647 - 1},
      {"2147483647", 2147483647},
      {"-2147483648", -2147483647 - 1},
      {"3.9", 3},
      {"-3.9", -3},
      {"1e38", 2147483647},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(Compile(std::string("int X = ") + c.value + ";\ntechnique T { pass { } }\n"), D3D_OK) << m_errors;
    int x = 0;
    EXPECT_EQ(m_effect->GetInt("X", &x), D3D_OK);
    EXPECT_EQ(x, c.expected) << c.value;
  }
}

TEST_F(Effects, BadTextsAreRefusedWithTheirLine) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"float A = 1\ntechnique T { pass { } }", "(2): error: ';' expected, found 'technique'"},
      {"float A;", "error: no technique"},
      {"technique T { pass {\n  CullMode = Sideways; } }", "(2): error: unknown value 'Sideways' for 'CullMode'"},
      {"technique T { pass {\n\n  SrcBlend = 99; } }", "(3): error: value 99 out of range for 'SrcBlend'"},
      {"technique T { pass { ColorOp[8] = Modulate; } }", "index 8 of 'ColorOp' out of range"},
      {"technique T { pass { Frobnicate = 1; } }", "unknown state 'Frobnicate'"},
      {"technique T { pass { VertexShader = compile vs_1_1 Nobody(); } }", "no vertex program named 'Nobody'"},
      {"technique T { pass { PixelShader = compile vs_1_1 TestVS(); } }", "a pixel program is expected"},
      {"float4 F(float4 p) { return p; }", "functions are not supported"},
      {"float A; float A; technique T { pass { } }", "'A' declared twice"},
      {"float A[0]; technique T { pass { } }", "array size expected"},
      {"float2 A = {1, 2, 3}; technique T { pass { } }", "too many values for 'A'"},
      {"string S = \"open; technique T { pass { } }", "string without its closing quote"},
      {"/* never closed\ntechnique T { pass { } }", "comment without its end"},
      {"#if 1\ntechnique T { pass { } }", "unknown directive #if"},
      {"#ifdef X\ntechnique T { pass { } }", "#if without #endif"},
      {"#define F(x) x\n", "macros with arguments are not supported"},
      {"#define A B\n#define B A\nA", "unknown type 'A'"},
      {"technique T { pass { Texture[0] = <Missing>; } }", "texture expected for 'Texture'"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Compile(c.text), D3DXERR_INVALIDDATA) << c.text;
    EXPECT_EQ(m_effect, nullptr) << c.text;
    // A substring search, so whatever stands before the piece, such as a file name, does not
    // matter.
    EXPECT_NE(m_errors.find(c.error), std::string::npos) << c.text << " -> " << m_errors;
  }
}

}  // namespace
