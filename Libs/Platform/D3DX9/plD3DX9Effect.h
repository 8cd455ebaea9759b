// The D3DX effect framework as the engine calls it. An effect text is the
// declarative part of the effect-file language: parameters with semantics,
// annotations and initial values, structures, textures, samplers with
// sampler_state blocks, and techniques of passes made of state assignments.
// Programs are not compiled from a text: "compile vs_1_1 Name(args)" names a
// program registered natively under that name (plD3DX9RegisterEffectProgram),
// with its input semantics and the parameters it reads as constants.
// The preprocessor knows #include (through the include handler), #define,
// #undef, #ifdef, #ifndef, #else and #endif.
#pragma once

#include <string>
#include <vector>

#include "D3D9/plD3D9.h"
#include "D3D9/plD3D9Program.h"
#include "D3DMath/plD3DX9Math.h"
#include "D3DX9/plD3DX9Shader.h"

// A handle names a parameter, technique, pass or annotation; where a handle
// is expected, a name text is taken too.
typedef LPCSTR D3DXHANDLE;

enum D3DXPARAMETER_CLASS {
  D3DXPC_SCALAR = 0,
  D3DXPC_VECTOR = 1,
  D3DXPC_MATRIX_ROWS = 2,
  D3DXPC_MATRIX_COLUMNS = 3,
  D3DXPC_OBJECT = 4,
  D3DXPC_STRUCT = 5,
};

enum D3DXPARAMETER_TYPE {
  D3DXPT_VOID = 0,
  D3DXPT_BOOL = 1,
  D3DXPT_INT = 2,
  D3DXPT_FLOAT = 3,
  D3DXPT_STRING = 4,
  D3DXPT_TEXTURE = 5,
  D3DXPT_TEXTURE1D = 6,
  D3DXPT_TEXTURE2D = 7,
  D3DXPT_TEXTURE3D = 8,
  D3DXPT_TEXTURECUBE = 9,
  D3DXPT_SAMPLER = 10,
  D3DXPT_SAMPLER1D = 11,
  D3DXPT_SAMPLER2D = 12,
  D3DXPT_SAMPLER3D = 13,
  D3DXPT_SAMPLERCUBE = 14,
  D3DXPT_PIXELSHADER = 15,
  D3DXPT_VERTEXSHADER = 16,
};

struct D3DXPARAMETER_DESC {
  LPCSTR Name;
  LPCSTR Semantic;
  D3DXPARAMETER_CLASS Class;
  D3DXPARAMETER_TYPE Type;
  UINT Rows;
  UINT Columns;
  UINT Elements;
  UINT Annotations;
  UINT StructMembers;
  DWORD Flags;
  UINT Bytes;
};

struct D3DXTECHNIQUE_DESC {
  LPCSTR Name;
  UINT Passes;
  UINT Annotations;
};

struct D3DXPASS_DESC {
  LPCSTR Name;
  UINT Annotations;
  const DWORD* pVertexShaderFunction;
  const DWORD* pPixelShaderFunction;
};

struct D3DXEFFECT_DESC {
  LPCSTR Creator;
  UINT Parameters;
  UINT Techniques;
  UINT Functions;
};

struct D3DXSEMANTIC {
  UINT Usage;
  UINT UsageIndex;
};

// Begin flags.
constexpr DWORD D3DXFX_DONOTSAVESTATE = 1 << 0;
constexpr DWORD D3DXFX_DONOTSAVESHADERSTATE = 1 << 1;
constexpr DWORD D3DXFX_DONOTSAVESAMPLERSTATE = 1 << 2;

// Where an effect sends the states and programs of its passes.
struct ID3DXEffectStateManager : IUnknown {
  virtual HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) = 0;
  virtual HRESULT SetMaterial(const D3DMATERIAL9* material) = 0;
  virtual HRESULT SetLight(DWORD index, const D3DLIGHT9* light) = 0;
  virtual HRESULT LightEnable(DWORD index, BOOL enable) = 0;
  virtual HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) = 0;
  virtual HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) = 0;
  virtual HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) = 0;
  virtual HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) = 0;
  virtual HRESULT SetNPatchMode(float segments) = 0;
  virtual HRESULT SetFVF(DWORD fvf) = 0;
  virtual HRESULT SetVertexShader(IDirect3DVertexShader9* shader) = 0;
  virtual HRESULT SetVertexShaderConstantF(UINT start, const float* data, UINT count) = 0;
  virtual HRESULT SetVertexShaderConstantI(UINT start, const int* data, UINT count) = 0;
  virtual HRESULT SetVertexShaderConstantB(UINT start, const BOOL* data, UINT count) = 0;
  virtual HRESULT SetPixelShader(IDirect3DPixelShader9* shader) = 0;
  virtual HRESULT SetPixelShaderConstantF(UINT start, const float* data, UINT count) = 0;
  virtual HRESULT SetPixelShaderConstantI(UINT start, const int* data, UINT count) = 0;
  virtual HRESULT SetPixelShaderConstantB(UINT start, const BOOL* data, UINT count) = 0;
};
typedef ID3DXEffectStateManager* LPD3DXEFFECTSTATEMANAGER;

struct ID3DXEffectPool : IUnknown {};
typedef ID3DXEffectPool* LPD3DXEFFECTPOOL;

struct ID3DXEffect : IUnknown {
  virtual HRESULT GetDesc(D3DXEFFECT_DESC* desc) = 0;
  virtual HRESULT GetParameterDesc(D3DXHANDLE parameter, D3DXPARAMETER_DESC* desc) = 0;
  virtual HRESULT GetTechniqueDesc(D3DXHANDLE technique, D3DXTECHNIQUE_DESC* desc) = 0;
  virtual HRESULT GetPassDesc(D3DXHANDLE pass, D3DXPASS_DESC* desc) = 0;

  // Top-level parameters (parent null), or the elements of an array, or the
  // members of a structure.
  virtual D3DXHANDLE GetParameter(D3DXHANDLE parent, UINT index) = 0;
  // A name of the forms "Name", "Name[2]", "Name[2].Member" (parent null),
  // or a member name under a parent.
  virtual D3DXHANDLE GetParameterByName(D3DXHANDLE parent, LPCSTR name) = 0;
  virtual D3DXHANDLE GetParameterBySemantic(D3DXHANDLE parent, LPCSTR semantic) = 0;
  virtual D3DXHANDLE GetParameterElement(D3DXHANDLE parameter, UINT index) = 0;
  virtual D3DXHANDLE GetTechnique(UINT index) = 0;
  virtual D3DXHANDLE GetTechniqueByName(LPCSTR name) = 0;
  virtual D3DXHANDLE GetPass(D3DXHANDLE technique, UINT index) = 0;
  virtual D3DXHANDLE GetPassByName(D3DXHANDLE technique, LPCSTR name) = 0;
  virtual D3DXHANDLE GetAnnotation(D3DXHANDLE object, UINT index) = 0;
  virtual D3DXHANDLE GetAnnotationByName(D3DXHANDLE object, LPCSTR name) = 0;

  // Values. A setter fails when the parameter's type cannot take it; a
  // vector or matrix larger than the parameter is cut to it.
  virtual HRESULT SetValue(D3DXHANDLE parameter, const void* data, UINT bytes) = 0;
  virtual HRESULT GetValue(D3DXHANDLE parameter, void* data, UINT bytes) = 0;
  virtual HRESULT SetBool(D3DXHANDLE parameter, BOOL value) = 0;
  virtual HRESULT GetBool(D3DXHANDLE parameter, BOOL* value) = 0;
  virtual HRESULT SetInt(D3DXHANDLE parameter, int value) = 0;
  virtual HRESULT GetInt(D3DXHANDLE parameter, int* value) = 0;
  virtual HRESULT SetFloat(D3DXHANDLE parameter, float value) = 0;
  virtual HRESULT GetFloat(D3DXHANDLE parameter, float* value) = 0;
  virtual HRESULT SetVector(D3DXHANDLE parameter, const D3DXVECTOR4* vector) = 0;
  virtual HRESULT GetVector(D3DXHANDLE parameter, D3DXVECTOR4* vector) = 0;
  virtual HRESULT SetMatrix(D3DXHANDLE parameter, const D3DXMATRIX* matrix) = 0;
  virtual HRESULT GetMatrix(D3DXHANDLE parameter, D3DXMATRIX* matrix) = 0;
  virtual HRESULT SetMatrixTranspose(D3DXHANDLE parameter, const D3DXMATRIX* matrix) = 0;
  virtual HRESULT GetMatrixTranspose(D3DXHANDLE parameter, D3DXMATRIX* matrix) = 0;
  virtual HRESULT SetString(D3DXHANDLE parameter, LPCSTR text) = 0;
  virtual HRESULT GetString(D3DXHANDLE parameter, LPCSTR* text) = 0;
  virtual HRESULT SetTexture(D3DXHANDLE parameter, IDirect3DBaseTexture9* texture) = 0;
  virtual HRESULT GetTexture(D3DXHANDLE parameter, IDirect3DBaseTexture9** texture) = 0;

  virtual HRESULT SetTechnique(D3DXHANDLE technique) = 0;
  virtual D3DXHANDLE GetCurrentTechnique() = 0;
  // Whether the device can run every pass of the technique.
  virtual HRESULT ValidateTechnique(D3DXHANDLE technique) = 0;

  // The pass count of the current technique. Without the no-save flags the
  // states the technique touches are put back at End.
  virtual HRESULT Begin(UINT* passes, DWORD flags) = 0;
  // Sends the pass's states, programs and program constants.
  virtual HRESULT BeginPass(UINT pass) = 0;
  // Sends again what the parameters set since BeginPass change.
  virtual HRESULT CommitChanges() = 0;
  virtual HRESULT EndPass() = 0;
  virtual HRESULT End() = 0;

  virtual HRESULT GetDevice(IDirect3DDevice9** device) = 0;
  virtual HRESULT OnLostDevice() = 0;
  virtual HRESULT OnResetDevice() = 0;
  virtual HRESULT SetStateManager(LPD3DXEFFECTSTATEMANAGER manager) = 0;
  virtual HRESULT GetStateManager(LPD3DXEFFECTSTATEMANAGER* manager) = 0;
};
typedef ID3DXEffect* LPD3DXEFFECT;

// Compiles an effect text. On a fault the answer is D3DXERR_INVALIDDATA, no
// effect is given, and *errors (when asked for) holds one line
// "(line): error: text" per fault ("file(line): ..." inside an included
// file). A missing include or program is a fault like any other.
HRESULT D3DXCreateEffect(LPDIRECT3DDEVICE9 device, const void* srcData, UINT srcDataLen, const D3DXMACRO* defines,
                         LPD3DXINCLUDE include, DWORD flags, LPD3DXEFFECTPOOL pool, LPD3DXEFFECT* effect,
                         LPD3DXBUFFER* errors);

// The input declarations (dcl) of a vertex or pixel program's tokens, in
// their order; at most MAXD3DDECLLENGTH. With semantics null only the count.
HRESULT D3DXGetShaderInputSemantics(const DWORD* function, D3DXSEMANTIC* semantics, UINT* count);

// A program that effect texts name with "compile <target> Name(args)". Its
// tokens (what a pass description shows) are the version, a comment block
// tagged "ARGS" holding the integer arguments, one dcl per input and the
// end.
// Effects give it the input semantics as its declarations, and before each
// draw send the listed parameters to its constant registers (each float
// register takes four floats of the parameter in order; int and bool
// parameters go as floats).
struct plD3DX9EffectProgram {
  struct Constant {
    std::string parameter;
    UINT firstRegister = 0;
  };
  std::string name;
  bool pixel = false;
  std::vector<D3DXSEMANTIC> inputs;
  std::vector<Constant> constants;
  // The code the software device runs for the program; without it the
  // device keeps the program but draws nothing with it.
  plD3D9NativeVertexProgram vertexCode = nullptr;
  plD3D9NativePixelProgram pixelCode = nullptr;
  // Pixel programs: the coordinate sets the code reads.
  int coordinateSets = 0;
};

// The two kinds of program as registrations build them.
plD3DX9EffectProgram plD3DX9VertexProgram(std::string name, std::vector<D3DXSEMANTIC> inputs,
                                          std::vector<plD3DX9EffectProgram::Constant> constants = {},
                                          plD3D9NativeVertexProgram code = nullptr);
plD3DX9EffectProgram plD3DX9PixelProgram(std::string name, plD3D9NativePixelProgram code = nullptr,
                                         int coordinateSets = 0,
                                         std::vector<plD3DX9EffectProgram::Constant> constants = {});

// Registers the program under its name and kind (names compare with case,
// as in the effect language). The first program registered under a name
// stays: false when one was there already.
bool plD3DX9RegisterEffectProgram(const plD3DX9EffectProgram& program);
// Null when no program of that name and kind is registered.
const plD3DX9EffectProgram* plD3DX9FindEffectProgram(const char* name, bool pixel);
