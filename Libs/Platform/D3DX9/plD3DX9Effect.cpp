/*
 * Runs D3DX effects on a Direct3D 9 device. D3DXCreateEffect has the text parsed into a
 * Description, and an Effect then owns it: handles are addresses of elements in its lists, and
 * numeric parameters share one array of 32-bit slots. Calls go Begin, BeginPass, CommitChanges
 * after changing parameters inside a pass, EndPass, End; ApplyPass does the sending, and End puts
 * back what Begin saved. The rest keeps a registry of shader programs by name and kind, and reads
 * input declarations out of shader tokens.
 */
#include "D3DX9/plD3DX9Effect.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <unordered_map>

#include "D3D9/plD3D9ShaderTokens.h"
#include "D3DX9/plD3DX9EffectParser.h"

using namespace plD3DX9Fx;

namespace {

// ---------------------------------------------------------------- programs

struct ProgramKey {
  // Name and kind together identify a program, so a vertex and a pixel program may share a name.
  std::string name;
  bool pixel;
  bool operator<(const ProgramKey& o) const { return pixel != o.pixel ? pixel < o.pixel : name < o.name; }
};

// The map is built on the first call, so programs can be registered from static initialisers in
// other files whatever order those run in.
std::map<ProgramKey, std::unique_ptr<plD3DX9EffectProgram>>& Programs() {
  static std::map<ProgramKey, std::unique_ptr<plD3DX9EffectProgram>> programs;
  return programs;
}

// Slots hold floats as their bits, so these two copy instead of converting: 1.0 is 0x3F800000.
float AsFloat(DWORD d) {
  float f;
  std::memcpy(&f, &d, 4);
  return f;
}

DWORD AsBits(float f) {
  DWORD d;
  std::memcpy(&d, &f, 4);
  return d;
}

DWORD ColorByte(float f) {
  // Written as a negated test so that NaN also gives 0; 0.5 gives 128 after rounding.
  if (!(f > 0.f)) return 0;
  if (f >= 1.f) return 255;
  return static_cast<DWORD>(f * 255.f + 0.5f);
}

// ---------------------------------------------------------------- the effect

class Effect final : public plComObject<ID3DXEffect> {
 public:
  // Takes a reference on the device and makes one empty slot for each texture and, in both shader
  // lists, for each program. Names are indexed from m_d, the effect's own copy, because handles
  // point into its lists; those lists must not grow or shrink afterwards.
  Effect(IDirect3DDevice9* device, Description&& d) : m_device(device), m_d(std::move(d)) {
    m_device->AddRef();
    m_textures.assign(m_d.textureCount, nullptr);
    m_vertexShaders.assign(m_d.programs.size(), nullptr);
    m_pixelShaders.assign(m_d.programs.size(), nullptr);
    for (int top : m_d.topLevel) IndexNames(top, m_d.params[top].name);
  }

  // Slots that were never filled are null and skipped. The device goes last, after the objects
  // that were made on it.
  ~Effect() override {
    for (IDirect3DBaseTexture9* t : m_textures)
      if (t) t->Release();
    for (IDirect3DVertexShader9* s : m_vertexShaders)
      if (s) s->Release();
    for (IDirect3DPixelShader9* s : m_pixelShaders)
      if (s) s->Release();
    if (m_manager) m_manager->Release();
    m_device->Release();
  }

  // ---- descriptions

  HRESULT GetDesc(D3DXEFFECT_DESC* desc) override {
    if (!desc) return D3DERR_INVALIDCALL;
    desc->Creator = "Wendrel effect reader";
    // Counts only the top level; members and elements are reached through their parent.
    desc->Parameters = static_cast<UINT>(m_d.topLevel.size());
    desc->Techniques = static_cast<UINT>(m_d.techniques.size());
    desc->Functions = 0;
    return D3D_OK;
  }

  HRESULT GetParameterDesc(D3DXHANDLE handle, D3DXPARAMETER_DESC* desc) override {
    const Param* p = ParamOrAnnotation(handle);
    if (!p || !desc) return D3DERR_INVALIDCALL;
    // The strings belong to the description and live as long as the effect does.
    desc->Name = p->name.c_str();
    desc->Semantic = p->semantic.empty() ? nullptr : p->semantic.c_str();
    desc->Class = p->cls;
    desc->Type = p->type;
    desc->Rows = p->rows;
    desc->Columns = p->columns;
    desc->Elements = p->elements;
    desc->Annotations = static_cast<UINT>(p->annotations.size());
    // An array of structs reports its elements here and no members; the members show up on each
    // element.
    desc->StructMembers = p->cls == D3DXPC_STRUCT && !p->elements ? static_cast<UINT>(p->children.size()) : 0;
    desc->Flags = 0;
    // count is in 32-bit slots, hence the factor of 4.
    desc->Bytes = p->count * 4;
    return D3D_OK;
  }

  HRESULT GetTechniqueDesc(D3DXHANDLE handle, D3DXTECHNIQUE_DESC* desc) override {
    const Technique* t = TechniqueOf(handle);
    if (!t || !desc) return D3DERR_INVALIDCALL;
    desc->Name = t->name.empty() ? nullptr : t->name.c_str();
    desc->Passes = static_cast<UINT>(t->passes.size());
    desc->Annotations = static_cast<UINT>(t->annotations.size());
    return D3D_OK;
  }

  // The shader pointers lead into the description's own token lists. For an array of programs this
  // is the one its index parameter selects at the moment of the call, and null when there is none.
  HRESULT GetPassDesc(D3DXHANDLE handle, D3DXPASS_DESC* desc) override {
    const Pass* p = PassOf(handle);
    if (!p || !desc) return D3DERR_INVALIDCALL;
    desc->Name = p->name.empty() ? nullptr : p->name.c_str();
    desc->Annotations = static_cast<UINT>(p->annotations.size());
    desc->pVertexShaderFunction = nullptr;
    desc->pPixelShaderFunction = nullptr;
    for (const Assignment& a : p->assignments) {
      if (a.state->target != StateTarget::VertexShader && a.state->target != StateTarget::PixelShader) continue;
      const int program = ProgramOf(a.value);
      const DWORD* tokens = program >= 0 ? m_d.programs[program].tokens.data() : nullptr;
      if (a.state->target == StateTarget::VertexShader)
        desc->pVertexShaderFunction = tokens;
      else
        desc->pPixelShaderFunction = tokens;
    }
    return D3D_OK;
  }

  // ---- handles

  D3DXHANDLE GetParameter(D3DXHANDLE parent, UINT index) override {
    // Without a parent the index runs over the top level; with one it runs over children, which
    // are elements for an array and members for a struct.
    if (!parent) return index < m_d.topLevel.size() ? Handle(&m_d.params[m_d.topLevel[index]]) : nullptr;
    const Param* p = ParamOf(parent);
    if (!p || index >= p->children.size()) return nullptr;
    return Handle(&m_d.params[p->children[index]]);
  }

  D3DXHANDLE GetParameterByName(D3DXHANDLE parent, LPCSTR name) override {
    if (!name) return nullptr;
    if (!parent) {
      // The whole path is looked up here, so a name such as lights[1].color finds a nested
      // parameter in one step.
      auto it = m_byName.find(name);
      return it == m_byName.end() ? nullptr : Handle(&m_d.params[it->second]);
    }
    const Param* p = ParamOf(parent);
    // An array of structs has elements as children, not members, so a member name means nothing on
    // it.
    if (!p || p->cls != D3DXPC_STRUCT || p->elements) return nullptr;
    for (int c : p->children)
      if (m_d.params[c].name == name) return Handle(&m_d.params[c]);
    return nullptr;
  }

  D3DXHANDLE GetParameterBySemantic(D3DXHANDLE parent, LPCSTR semantic) override {
    if (!semantic) return nullptr;
    const std::vector<int>* list = &m_d.topLevel;
    if (parent) {
      const Param* p = ParamOf(parent);
      if (!p) return nullptr;
      list = &p->children;
    }
    // Semantics are compared without regard to case, unlike names. The first match in the list
    // wins, and nested parameters are not searched.
    for (int i : *list)
      if (strcasecmp(m_d.params[i].semantic.c_str(), semantic) == 0) return Handle(&m_d.params[i]);
    return nullptr;
  }

  D3DXHANDLE GetParameterElement(D3DXHANDLE parameter, UINT index) override {
    const Param* p = ParamOf(parameter);
    if (!p || !p->elements || index >= p->children.size()) return nullptr;
    return Handle(&m_d.params[p->children[index]]);
  }

  D3DXHANDLE GetTechnique(UINT index) override {
    return index < m_d.techniques.size() ? Handle(&m_d.techniques[index]) : nullptr;
  }

  D3DXHANDLE GetTechniqueByName(LPCSTR name) override {
    if (!name) return nullptr;
    for (const Technique& t : m_d.techniques)
      if (t.name == name) return Handle(&t);
    return nullptr;
  }

  D3DXHANDLE GetPass(D3DXHANDLE technique, UINT index) override {
    const Technique* t = TechniqueOf(technique);
    if (!t || index >= t->passes.size()) return nullptr;
    return Handle(&t->passes[index]);
  }

  D3DXHANDLE GetPassByName(D3DXHANDLE technique, LPCSTR name) override {
    const Technique* t = TechniqueOf(technique);
    if (!t || !name) return nullptr;
    for (const Pass& p : t->passes)
      if (p.name == name) return Handle(&p);
    return nullptr;
  }

  D3DXHANDLE GetAnnotation(D3DXHANDLE object, UINT index) override {
    const std::vector<int>* list = AnnotationsOf(object);
    if (!list || index >= list->size()) return nullptr;
    // Annotation lists hold indices into one list shared by parameters, techniques and passes.
    return Handle(&m_d.annotations[(*list)[index]]);
  }

  D3DXHANDLE GetAnnotationByName(D3DXHANDLE object, LPCSTR name) override {
    const std::vector<int>* list = AnnotationsOf(object);
    if (!list || !name) return nullptr;
    for (int i : *list)
      if (m_d.annotations[i].name == name) return Handle(&m_d.annotations[i]);
    return nullptr;
  }

  // ---- values

  HRESULT SetValue(D3DXHANDLE handle, const void* data, UINT bytes) override {
    // Copies raw slots with no conversion, so the data must already have the parameter's type.
    // Arrays and structs are accepted too. Extra bytes are dropped, and short data leaves the rest
    // as it was: 12 bytes into a float4 change the first three components.
    Param* p = ParamOf(handle);
    if (!p || !data || !IsNumeric(*p)) return D3DERR_INVALIDCALL;
    std::memcpy(&m_d.values[p->offset], data, std::min<size_t>(bytes, size_t(p->count) * 4));
    return D3D_OK;
  }
  // Unlike SetValue, a buffer too small for the whole parameter is refused, so the caller never
  // gets part of a value.
  HRESULT GetValue(D3DXHANDLE handle, void* data, UINT bytes) override {
    const Param* p = ParamOrAnnotation(handle);
    if (!p || !data || !IsNumeric(*p) || bytes < p->count * 4) return D3DERR_INVALIDCALL;
    std::memcpy(data, &m_d.values[p->offset], size_t(p->count) * 4);
    return D3D_OK;
  }

  // The scalar setters hand over the value both as float and as int, and SetScalar keeps the one
  // that fits the parameter's type.
  HRESULT SetBool(D3DXHANDLE h, BOOL value) override { return SetScalar(h, value ? 1.f : 0.f, value != 0); }
  HRESULT SetInt(D3DXHANDLE h, int value) override { return SetScalar(h, static_cast<float>(value), value); }
  HRESULT SetFloat(D3DXHANDLE h, float value) override { return SetScalar(h, value, static_cast<int>(value)); }
  HRESULT GetBool(D3DXHANDLE h, BOOL* value) override {
    float f;
    int i;
    if (!value || FAILED(GetScalar(h, &f, &i))) return D3DERR_INVALIDCALL;
    *value = i != 0;
    return D3D_OK;
  }
  HRESULT GetInt(D3DXHANDLE h, int* value) override {
    float f;
    if (!value || FAILED(GetScalar(h, &f, value))) return D3DERR_INVALIDCALL;
    return D3D_OK;
  }
  HRESULT GetFloat(D3DXHANDLE h, float* value) override {
    int i;
    if (!value || FAILED(GetScalar(h, value, &i))) return D3DERR_INVALIDCALL;
    return D3D_OK;
  }

  HRESULT SetVector(D3DXHANDLE h, const D3DXVECTOR4* v) override {
    Param* p = ParamOf(h);
    if (!p || !v || !IsLeaf(*p) || (p->cls != D3DXPC_VECTOR && p->cls != D3DXPC_SCALAR)) return D3DERR_INVALIDCALL;
    const float in[4] = {v->x, v->y, v->z, v->w};
    // Only as many components as the parameter has are taken, so a float3 ignores w and a scalar
    // uses x alone.
    for (UINT k = 0; k < p->count && k < 4; ++k) Store(*p, k, in[k]);
    return D3D_OK;
  }
  HRESULT GetVector(D3DXHANDLE h, D3DXVECTOR4* v) override {
    const Param* p = ParamOrAnnotation(h);
    if (!p || !v || !IsLeaf(*p) || (p->cls != D3DXPC_VECTOR && p->cls != D3DXPC_SCALAR)) return D3DERR_INVALIDCALL;
    // Components the parameter lacks are returned as zero.
    float out[4] = {0.f, 0.f, 0.f, 0.f};
    for (UINT k = 0; k < p->count && k < 4; ++k) out[k] = Load(*p, k);
    *v = D3DXVECTOR4(out[0], out[1], out[2], out[3]);
    return D3D_OK;
  }

  HRESULT SetMatrix(D3DXHANDLE h, const D3DXMATRIX* m) override { return SetMatrixOf(h, m, false); }
  HRESULT SetMatrixTranspose(D3DXHANDLE h, const D3DXMATRIX* m) override { return SetMatrixOf(h, m, true); }
  HRESULT GetMatrix(D3DXHANDLE h, D3DXMATRIX* m) override { return GetMatrixOf(h, m, false); }
  HRESULT GetMatrixTranspose(D3DXHANDLE h, D3DXMATRIX* m) override { return GetMatrixOf(h, m, true); }

  HRESULT SetString(D3DXHANDLE h, LPCSTR text) override {
    Param* p = ParamOf(h);
    if (!p || !text || p->type != D3DXPT_STRING || p->elements) return D3DERR_INVALIDCALL;
    // For a string parameter, object is an index into strings. A pointer handed out earlier by
    // GetString may dangle once the text is replaced.
    m_d.strings[p->object] = text;
    return D3D_OK;
  }
  HRESULT GetString(D3DXHANDLE h, LPCSTR* text) override {
    const Param* p = ParamOrAnnotation(h);
    if (!p || !text || p->type != D3DXPT_STRING || p->elements) return D3DERR_INVALIDCALL;
    *text = m_d.strings[p->object].c_str();
    return D3D_OK;
  }

  HRESULT SetTexture(D3DXHANDLE h, IDirect3DBaseTexture9* texture) override {
    Param* p = ParamOf(h);
    // Relies on the texture types being consecutive in the enumeration, from D3DXPT_TEXTURE to
    // D3DXPT_TEXTURECUBE.
    if (!p || p->elements || p->type < D3DXPT_TEXTURE || p->type > D3DXPT_TEXTURECUBE) return D3DERR_INVALIDCALL;
    IDirect3DBaseTexture9*& slot = m_textures[p->object];
    // The new reference is taken before the old one is dropped; otherwise setting the same texture
    // again could destroy it.
    if (texture) texture->AddRef();
    if (slot) slot->Release();
    slot = texture;
    return D3D_OK;
  }
  HRESULT GetTexture(D3DXHANDLE h, IDirect3DBaseTexture9** texture) override {
    const Param* p = ParamOf(h);
    if (!p || !texture || p->elements || p->type < D3DXPT_TEXTURE || p->type > D3DXPT_TEXTURECUBE)
      return D3DERR_INVALIDCALL;
    *texture = m_textures[p->object];
    // The caller gets a reference of its own and must release it.
    if (*texture) (*texture)->AddRef();
    return D3D_OK;
  }

  // ---- techniques and passes

  HRESULT SetTechnique(D3DXHANDLE h) override {
    const Technique* t = TechniqueOf(h);
    // Refused between Begin and End, because the running passes and the saved states belong to the
    // technique chosen at Begin.
    if (!t || m_begun) return D3DERR_INVALIDCALL;
    m_technique = static_cast<size_t>(t - m_d.techniques.data());
    return D3D_OK;
  }
  D3DXHANDLE GetCurrentTechnique() override { return Handle(&m_d.techniques[m_technique]); }

  // Compares the shader versions the technique needs with those of the device and fails on the
  // first that is too high. Nothing is created or set.
  HRESULT ValidateTechnique(D3DXHANDLE h) override {
    const Technique* t = TechniqueOf(h);
    if (!t) return D3DERR_INVALIDCALL;
    D3DCAPS9 caps{};
    m_device->GetDeviceCaps(&caps);
    for (const Pass& pass : t->passes)
      for (const Assignment& a : pass.assignments) {
        if (a.state->target != StateTarget::VertexShader && a.state->target != StateTarget::PixelShader) continue;
        const bool pixel = a.state->target == StateTarget::PixelShader;
        // The low 16 bits are major and minor version, so 3.0 is 0x0300 and compares above 2.0,
        // 0x0200. The high bits only tell the shader kind.
        const DWORD have = (pixel ? caps.PixelShaderVersion : caps.VertexShaderVersion) & 0xFFFF;
        std::vector<int> candidates;
        // The index may change later, so every program of the array has to fit the device, not
        // just the selected one.
        if (a.value.kind == Value::ProgramIndexed) {
          for (int c : m_d.params[a.value.param].children) candidates.push_back(m_d.params[c].object);
        } else {
          candidates.push_back(ProgramOf(a.value));
        }
        for (int program : candidates)
          if (program >= 0 && (m_d.programs[program].version & 0xFFFF) > have) return E_FAIL;
      }
    return D3D_OK;
  }

  HRESULT Begin(UINT* passes, DWORD flags) override {
    if (m_begun) return D3DERR_INVALIDCALL;
    m_begun = true;
    // Must be set before SaveStates, which reads the flags to decide what to leave out.
    m_flags = flags;
    m_saved.clear();
    if (!(flags & D3DXFX_DONOTSAVESTATE)) SaveStates();
    if (passes) *passes = static_cast<UINT>(m_d.techniques[m_technique].passes.size());
    return D3D_OK;
  }

  HRESULT BeginPass(UINT index) override {
    const Technique& t = m_d.techniques[m_technique];
    // One pass at a time: m_pass stays at or above 0 until EndPass or End.
    if (!m_begun || m_pass >= 0 || index >= t.passes.size()) return D3DERR_INVALIDCALL;
    m_pass = static_cast<int>(index);
    // Forgets the programs of the previous pass, so a pass that sets no shader uploads no
    // constants for one.
    m_vertexProgram = m_pixelProgram = -1;
    return ApplyPass(t.passes[index], false);
  }

  // Parameter changes made inside a pass reach the device only through this call or the next
  // BeginPass.
  HRESULT CommitChanges() override {
    if (m_pass < 0) return D3DERR_INVALIDCALL;
    return ApplyPass(m_d.techniques[m_technique].passes[m_pass], true);
  }

  HRESULT EndPass() override {
    if (m_pass < 0) return D3DERR_INVALIDCALL;
    // The device keeps the states of the pass; only End restores them.
    m_pass = -1;
    return D3D_OK;
  }

  // Also closes a pass that is still open.
  HRESULT End() override {
    if (!m_begun) return D3DERR_INVALIDCALL;
    m_pass = -1;
    m_begun = false;
    // All entries were read before any pass ran, so a state saved twice holds the same value both
    // times.
    for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) it->restore();
    // Drops the references that the saved textures and shaders were holding.
    m_saved.clear();
    return D3D_OK;
  }

  HRESULT GetDevice(IDirect3DDevice9** device) override {
    if (!device) return D3DERR_INVALIDCALL;
    m_device->AddRef();
    *device = m_device;
    return D3D_OK;
  }
  HRESULT OnLostDevice() override { return D3D_OK; }
  HRESULT OnResetDevice() override { return D3D_OK; }
  HRESULT SetStateManager(LPD3DXEFFECTSTATEMANAGER manager) override {
    // New reference first, as in SetTexture, in case the same manager is set again.
    if (manager) manager->AddRef();
    if (m_manager) m_manager->Release();
    m_manager = manager;
    return D3D_OK;
  }
  HRESULT GetStateManager(LPD3DXEFFECTSTATEMANAGER* manager) override {
    if (!manager) return D3DERR_INVALIDCALL;
    *manager = m_manager;
    if (m_manager) m_manager->AddRef();
    return D3D_OK;
  }

 private:
  template <class T>
  static D3DXHANDLE Handle(const T* p) {
    // A handle is simply the address of the element, which InList turns back into an element.
    return reinterpret_cast<D3DXHANDLE>(p);
  }
  // The element of the list that the handle points at, or null.
  template <class T>
  static T* InList(std::vector<T>& list, D3DXHANDLE h) {
    if (list.empty()) return nullptr;
    const auto* p = reinterpret_cast<const unsigned char*>(h);
    const auto* first = reinterpret_cast<const unsigned char*>(list.data());
    const auto* last = reinterpret_cast<const unsigned char*>(list.data() + list.size());
    // The handle may point anywhere, even at a name string, and comparing unrelated pointers with
    // < is unspecified; std::less gives a total order.
    std::less<const unsigned char*> less;
    if (less(p, first) || !less(p, last)) return nullptr;
    const size_t offset = static_cast<size_t>(p - first);
    // An address inside an element is no handle; only its first byte is.
    if (offset % sizeof(T)) return nullptr;
    return &list[offset / sizeof(T)];
  }

  // Accepts a handle or a name, since D3DXHANDLE is a string pointer by type.
  Param* ParamOf(D3DXHANDLE h) {
    if (!h) return nullptr;
    if (Param* p = InList(m_d.params, h)) return p;
    // Has to come before the name lookup, which would read the bytes of an annotation or technique
    // as text.
    if (InList(m_d.annotations, h) || InList(m_d.techniques, h)) return nullptr;
    auto it = m_byName.find(h);
    return it == m_byName.end() ? nullptr : &m_d.params[it->second];
  }
  // Used by the value getters. The setters call ParamOf instead, so annotations can be read but
  // not written.
  const Param* ParamOrAnnotation(D3DXHANDLE h) {
    if (Param* a = InList(m_d.annotations, h)) return a;
    return ParamOf(h);
  }
  // Tries the address first, then compares the names, which read h as a string.
  Technique* TechniqueOf(D3DXHANDLE h) {
    if (!h) return nullptr;
    if (Technique* t = InList(m_d.techniques, h)) return t;
    for (Technique& t : m_d.techniques)
      if (!t.name.empty() && t.name == h) return &t;
    return nullptr;
  }
  // Passes are found by address only. Each technique has its own list, so all of them are tried.
  Pass* PassOf(D3DXHANDLE h) {
    if (!h) return nullptr;
    for (Technique& t : m_d.techniques)
      if (Pass* p = InList(t.passes, h)) return p;
    return nullptr;
  }
  // ParamOf comes last because it may read the handle as a name; techniques and passes must be
  // recognised before that.
  const std::vector<int>* AnnotationsOf(D3DXHANDLE h) {
    if (!h) return nullptr;
    if (Technique* t = InList(m_d.techniques, h)) return &t->annotations;
    if (Pass* p = PassOf(h)) return &p->annotations;
    if (Param* p = ParamOf(h)) return &p->annotations;
    return nullptr;
  }

  // Enters the node and everything below it. An array lights of structs with a member color yields
  // lights, lights[0], lights[0].color and so on. If a path occurs twice, emplace keeps the first.
  void IndexNames(int node, const std::string& path) {
    m_byName.emplace(path, node);
    const Param& p = m_d.params[node];
    // Elements are tested before the class, because an array of structs can carry the struct class
    // as well.
    if (p.elements) {
      for (size_t e = 0; e < p.children.size(); ++e) IndexNames(p.children[e], path + "[" + std::to_string(e) + "]");
    } else if (p.cls == D3DXPC_STRUCT) {
      for (int c : p.children) IndexNames(c, path + "." + m_d.params[c].name);
    }
  }

  // IsNumeric lets arrays and structs through, which suits raw copies. IsLeaf demands a single
  // scalar, vector or matrix, which the typed accessors need in order to convert slot by slot.
  static bool IsNumeric(const Param& p) { return p.cls != D3DXPC_OBJECT; }
  static bool IsLeaf(const Param& p) { return p.children.empty() && p.cls != D3DXPC_OBJECT && p.cls != D3DXPC_STRUCT; }

  // Converts to the parameter's own type: 2.7 becomes 2 in an int and 1 in a bool. Load is the way
  // back.
  void Store(const Param& p, UINT k, float f) {
    DWORD& slot = m_d.values[p.offset + k];
    if (p.type == D3DXPT_FLOAT)
      slot = AsBits(f);
    else if (p.type == D3DXPT_BOOL)
      slot = f != 0.f;
    else
      slot = static_cast<DWORD>(static_cast<int>(f));
  }
  float Load(const Param& p, UINT k) const {
    const DWORD slot = m_d.values[p.offset + k];
    if (p.type == D3DXPT_FLOAT) return AsFloat(slot);
    return static_cast<float>(static_cast<int>(slot));
  }

  // Takes the value in both forms so that an int never travels through a float, which cannot hold
  // 16777217 exactly. On a vector or matrix only the first component is written.
  HRESULT SetScalar(D3DXHANDLE h, float f, int i) {
    Param* p = ParamOf(h);
    if (!p || !IsLeaf(*p)) return D3DERR_INVALIDCALL;
    DWORD& slot = m_d.values[p->offset];
    if (p->type == D3DXPT_FLOAT)
      slot = AsBits(f);
    else if (p->type == D3DXPT_BOOL)
      slot = i != 0;
    else
      slot = static_cast<DWORD>(i);
    return D3D_OK;
  }
  HRESULT GetScalar(D3DXHANDLE h, float* f, int* i) {
    const Param* p = ParamOrAnnotation(h);
    if (!p || !IsLeaf(*p)) return D3DERR_INVALIDCALL;
    const DWORD slot = m_d.values[p->offset];
    if (p->type == D3DXPT_FLOAT) {
      *f = AsFloat(slot);
      *i = static_cast<int>(*f);
    } else {
      *i = static_cast<int>(slot);
      *f = static_cast<float>(*i);
    }
    return D3D_OK;
  }

  // Slots lie row by row with the parameter's own column count as the stride, so in a 3 x 4 matrix
  // row 1, column 2 is slot 6. Transposing swaps only the indices into m.
  HRESULT SetMatrixOf(D3DXHANDLE h, const D3DXMATRIX* m, bool transpose) {
    Param* p = ParamOf(h);
    if (!p || !m || !IsLeaf(*p) || p->cls != D3DXPC_MATRIX_ROWS) return D3DERR_INVALIDCALL;
    for (UINT r = 0; r < p->rows; ++r)
      for (UINT c = 0; c < p->columns; ++c) Store(*p, r * p->columns + c, transpose ? m->m[c][r] : m->m[r][c]);
    return D3D_OK;
  }
  HRESULT GetMatrixOf(D3DXHANDLE h, D3DXMATRIX* m, bool transpose) {
    const Param* p = ParamOrAnnotation(h);
    if (!p || !m || !IsLeaf(*p) || p->cls != D3DXPC_MATRIX_ROWS) return D3DERR_INVALIDCALL;
    *m = D3DXMATRIX();
    for (UINT r = 0; r < p->rows; ++r)
      for (UINT c = 0; c < p->columns; ++c) (transpose ? m->m[c][r] : m->m[r][c]) = Load(*p, r * p->columns + c);
    return D3D_OK;
  }

  // The program a value names now, -1 for none.
  int ProgramOf(const Value& v) const {
    switch (v.kind) {
      case Value::Program:
        return v.program;
      case Value::Param:
        return m_d.params[v.param].object;
      case Value::ProgramIndexed: {
        const Param& array = m_d.params[v.param];
        const Param& index = m_d.params[v.indexParam];
        const DWORD slot = m_d.values[index.offset];
        const int i = index.type == D3DXPT_FLOAT ? static_cast<int>(AsFloat(slot)) : static_cast<int>(slot);
        // The index parameter is out of range. SetProgram treats this -2 as a failure, while -1 is
        // a valid wish for no shader.
        if (i < 0 || static_cast<UINT>(i) >= array.children.size()) return -2;
        return m_d.params[array.children[i]].object;
      }
      default:
        return -1;
    }
  }

  // The 32-bit value of a numeric state's assignment; false when a
  // parameter's value is outside the state's range.
  bool StateValue(const Assignment& a, DWORD* out) const {
    // A literal is passed on as it stands; the range check at the end applies to parameter values.
    if (a.value.kind == Value::Literal) {
      *out = a.value.literal;
      return true;
    }
    const Param& p = m_d.params[a.value.param];
    const DWORD* slots = &m_d.values[p.offset];
    // Packs a float vector given as r, g, b, a into the device's ARGB order: (1, 0.5, 0, 1) gives
    // 0xFFFF8000.
    if (a.state->kind == ValueKind::Color && p.cls == D3DXPC_VECTOR) {
      const float r = AsFloat(slots[0]), g = AsFloat(slots[1]), b = AsFloat(slots[2]), al = AsFloat(slots[3]);
      if (p.type != D3DXPT_FLOAT) return false;
      *out = (ColorByte(al) << 24) | (ColorByte(r) << 16) | (ColorByte(g) << 8) | ColorByte(b);
      return true;
    }
    if (a.state->kind == ValueKind::Float) {
      *out = p.type == D3DXPT_FLOAT ? slots[0] : AsBits(static_cast<float>(static_cast<int>(slots[0])));
      return true;
    }
    if (p.type == D3DXPT_FLOAT) {
      const float f = AsFloat(slots[0]);
      // Rejects NaN, negative values and anything from 2^32 up, for which the conversion to DWORD
      // would be undefined.
      if (!(f >= 0.f && f < 4294967296.f)) return false;
      *out = static_cast<DWORD>(f);
    } else {
      *out = slots[0];
    }
    // When this is false the callers send nothing, so the state keeps its earlier value.
    return StateValueInRange(*a.state, *out);
  }

  // ---- sending

  void SendRender(DWORD state, DWORD value) {
    // In all the Send functions a state manager, once set, receives the call in place of the
    // device. Passes and restores both go through here, so the manager sees both.
    if (m_manager)
      m_manager->SetRenderState(static_cast<D3DRENDERSTATETYPE>(state), value);
    else
      m_device->SetRenderState(static_cast<D3DRENDERSTATETYPE>(state), value);
  }
  void SendStage(DWORD stage, DWORD type, DWORD value) {
    if (m_manager)
      m_manager->SetTextureStageState(stage, static_cast<D3DTEXTURESTAGESTATETYPE>(type), value);
    else
      m_device->SetTextureStageState(stage, static_cast<D3DTEXTURESTAGESTATETYPE>(type), value);
  }
  void SendSampler(DWORD sampler, DWORD type, DWORD value) {
    if (m_manager)
      m_manager->SetSamplerState(sampler, static_cast<D3DSAMPLERSTATETYPE>(type), value);
    else
      m_device->SetSamplerState(sampler, static_cast<D3DSAMPLERSTATETYPE>(type), value);
  }
  void SendTexture(DWORD stage, IDirect3DBaseTexture9* texture) {
    if (m_manager)
      m_manager->SetTexture(stage, texture);
    else
      m_device->SetTexture(stage, texture);
  }
  void SendVertexShader(IDirect3DVertexShader9* s) {
    if (m_manager)
      m_manager->SetVertexShader(s);
    else
      m_device->SetVertexShader(s);
  }
  void SendPixelShader(IDirect3DPixelShader9* s) {
    if (m_manager)
      m_manager->SetPixelShader(s);
    else
      m_device->SetPixelShader(s);
  }
  // count is in registers of four floats, not in floats.
  void SendConstants(bool pixel, UINT reg, const float* data, UINT count) {
    if (pixel) {
      if (m_manager)
        m_manager->SetPixelShaderConstantF(reg, data, count);
      else
        m_device->SetPixelShaderConstantF(reg, data, count);
    } else if (m_manager) {
      m_manager->SetVertexShaderConstantF(reg, data, count);
    } else {
      m_device->SetVertexShaderConstantF(reg, data, count);
    }
  }

  // A numeric parameter as registers of four floats: each row of a leaf
  // starts a register.
  void PackRegisters(const Param& p, std::vector<float>* out) const {
    // Children are packed in order, so an array of two float3 takes two registers, the fourth
    // float of each being 0.
    if (!p.children.empty()) {
      for (int c : p.children) PackRegisters(m_d.params[c], out);
      return;
    }
    if (p.cls == D3DXPC_OBJECT || p.cls == D3DXPC_STRUCT) return;
    for (UINT r = 0; r < p.rows; ++r) {
      float row[4] = {0.f, 0.f, 0.f, 0.f};
      // Load converts, so int and bool parameters arrive in the float registers as numbers.
      for (UINT c = 0; c < p.columns && c < 4; ++c) row[c] = Load(p, r * p.columns + c);
      out->insert(out->end(), row, row + 4);
    }
  }

  // The parameter list and the definition's constants run in parallel: entry i of one gives the
  // value, entry i of the other the first register. A negative program has nothing to upload.
  void UploadConstants(int program) {
    if (program < 0) return;
    const Program& prog = m_d.programs[program];
    const bool pixel = prog.definition->pixel;
    for (size_t i = 0; i < prog.constantParams.size(); ++i) {
      m_registers.clear();
      PackRegisters(m_d.params[prog.constantParams[i]], &m_registers);
      // Object parameters pack to nothing and are skipped.
      if (!m_registers.empty())
        SendConstants(pixel, prog.definition->constants[i].firstRegister, m_registers.data(),
                      static_cast<UINT>(m_registers.size() / 4));
    }
  }

  // Sets the program (made on the device at its first use); false when the
  // device cannot make it.
  bool SetProgram(int program, bool pixel) {
    // Either negative value clears the shader, but only -1 counts as success.
    if (program < 0) {
      if (pixel)
        SendPixelShader(nullptr);
      else
        SendVertexShader(nullptr);
      return program == -1;
    }
    const std::vector<DWORD>& tokens = m_d.programs[program].tokens;
    if (pixel) {
      // The shader is kept in its slot, so later passes reuse it and only the first use pays for
      // creation.
      if (!m_pixelShaders[program] && FAILED(m_device->CreatePixelShader(tokens.data(), &m_pixelShaders[program]))) {
        // The slot stays empty, so the next attempt tries to create the shader again. The stage is
        // cleared rather than left with the shader of an earlier pass.
        m_pixelShaders[program] = nullptr;
        SendPixelShader(nullptr);
        return false;
      }
      // Done each time the program is set, not just when the shader is created, and only if the
      // definition brings native code.
      if (const plD3DX9EffectProgram* definition = m_d.programs[program].definition;
          definition && definition->pixelCode)
        plD3D9AttachPixelProgram(m_pixelShaders[program], definition->pixelCode, definition->coordinateSets);
      SendPixelShader(m_pixelShaders[program]);
    } else {
      // Same steps as for pixel shaders, with the vertex slot of the same program index.
      if (!m_vertexShaders[program] && FAILED(m_device->CreateVertexShader(tokens.data(), &m_vertexShaders[program]))) {
        m_vertexShaders[program] = nullptr;
        SendVertexShader(nullptr);
        return false;
      }
      if (const plD3DX9EffectProgram* definition = m_d.programs[program].definition;
          definition && definition->vertexCode)
        plD3D9AttachVertexProgram(m_vertexShaders[program], definition->vertexCode);
      SendVertexShader(m_vertexShaders[program]);
    }
    return true;
  }

  // Sends the textures and states of one sampler block to the given stage. A state whose value is
  // out of range is skipped and the rest still go out.
  void ApplySampler(int sampler, DWORD stage) {
    for (const Assignment& a : m_d.samplers[sampler]) {
      if (a.state->target == StateTarget::Texture) {
        // An explicit null unbinds the stage; otherwise the parameter's texture slot is used,
        // which may itself be empty.
        SendTexture(stage, a.value.kind == Value::Null ? nullptr : m_textures[m_d.params[a.value.param].object]);
        continue;
      }
      DWORD value;
      if (StateValue(a, &value)) SendSampler(stage, a.state->id, value);
    }
  }

  // Sends the pass's assignments; on a commit only those that parameters
  // drive, and the program constants.
  HRESULT ApplyPass(const Pass& pass, bool commit) {
    bool ok = true;
    for (const Assignment& a : pass.assignments) {
      // Other values cannot change between BeginPass and CommitChanges, so a commit need not send
      // them again.
      const bool driven = a.value.kind == Value::Param || a.value.kind == Value::ProgramIndexed;
      if (commit && !driven) continue;
      DWORD value;
      switch (a.state->target) {
        case StateTarget::Render:
          if (StateValue(a, &value)) SendRender(a.state->id, value);
          break;
        case StateTarget::Stage:
          if (StateValue(a, &value)) SendStage(a.index, a.state->id, value);
          break;
        case StateTarget::Sampler:
          if (StateValue(a, &value)) SendSampler(a.index, a.state->id, value);
          break;
        case StateTarget::Texture:
          SendTexture(a.index, a.value.kind == Value::Null ? nullptr : m_textures[m_d.params[a.value.param].object]);
          break;
        case StateTarget::SamplerBind:
          ApplySampler(m_d.params[a.value.param].object, a.index);
          break;
        case StateTarget::VertexShader:
        case StateTarget::PixelShader: {
          const bool pixel = a.state->target == StateTarget::PixelShader;
          const int program = ProgramOf(a.value);
          int& current = pixel ? m_pixelProgram : m_vertexProgram;
          // On a commit the shader is set again only if an index parameter now selects another
          // one. SetProgram stands before ok so that it runs even after an earlier failure.
          if (!commit || program != current) ok = SetProgram(program, pixel) && ok;
          current = program;
          break;
        }
      }
    }
    // Comes after the loop, when both programs are settled. Every constant is sent each time,
    // whether or not its parameter changed.
    UploadConstants(m_vertexProgram);
    UploadConstants(m_pixelProgram);
    // Only a shader that could not be set makes the pass fail; the other assignments have been
    // sent all the same.
    return ok ? D3D_OK : E_FAIL;
  }

  // One piece of device state, wrapped in a call that puts it back.
  struct Saved {
    std::function<void()> restore;
  };

  // What the current technique touches, read from the device, so that End
  // puts it back.
  void SaveStates() {
    // The helpers read from the device at once and store the value in the closure; nothing is sent
    // until End runs it.
    auto saveRender = [&](DWORD state) {
      DWORD v = 0;
      m_device->GetRenderState(static_cast<D3DRENDERSTATETYPE>(state), &v);
      m_saved.push_back({[this, state, v] { SendRender(state, v); }});
    };
    auto saveStage = [&](DWORD stage, DWORD type) {
      DWORD v = 0;
      m_device->GetTextureStageState(stage, static_cast<D3DTEXTURESTAGESTATETYPE>(type), &v);
      m_saved.push_back({[this, stage, type, v] { SendStage(stage, type, v); }});
    };
    auto saveSampler = [&](DWORD stage, DWORD type) {
      DWORD v = 0;
      m_device->GetSamplerState(stage, static_cast<D3DSAMPLERSTATETYPE>(type), &v);
      m_saved.push_back({[this, stage, type, v] { SendSampler(stage, type, v); }});
    };
    auto saveTexture = [&](DWORD stage) {
      IDirect3DBaseTexture9* t = nullptr;
      m_device->GetTexture(stage, &t);
      // GetTexture hands over a reference, which must live until the texture is put back.
      // std::function needs a copyable closure, hence a shared pointer. Its deleter also runs for
      // a null pointer, so it checks.
      std::shared_ptr<IDirect3DBaseTexture9> held(t, [](IDirect3DBaseTexture9* p) {
        if (p) p->Release();
      });
      m_saved.push_back({[this, stage, held] { SendTexture(stage, held.get()); }});
    };
    // These flags leave out only shaders or sampler states. Textures, render and stage states are
    // saved whenever this function runs.
    const bool shaders = !(m_flags & D3DXFX_DONOTSAVESHADERSTATE);
    const bool samplers = !(m_flags & D3DXFX_DONOTSAVESAMPLERSTATE);
    // Covers all passes, because Begin cannot know which of them the caller will run.
    for (const Pass& pass : m_d.techniques[m_technique].passes)
      for (const Assignment& a : pass.assignments) switch (a.state->target) {
          case StateTarget::Render:
            saveRender(a.state->id);
            break;
          case StateTarget::Stage:
            saveStage(a.index, a.state->id);
            break;
          case StateTarget::Sampler:
            if (samplers) saveSampler(a.index, a.state->id);
            break;
          case StateTarget::Texture:
            saveTexture(a.index);
            break;
          case StateTarget::SamplerBind:
            // Binding a sampler can replace both the texture and the sampler states of its stage,
            // so both are saved.
            saveTexture(a.index);
            if (samplers)
              for (const Assignment& s : m_d.samplers[m_d.params[a.value.param].object])
                if (s.state->target == StateTarget::Sampler) saveSampler(a.index, s.state->id);
            break;
          case StateTarget::VertexShader:
            if (shaders) {
              IDirect3DVertexShader9* s = nullptr;
              m_device->GetVertexShader(&s);
              std::shared_ptr<IDirect3DVertexShader9> held(s, [](IDirect3DVertexShader9* p) {
                if (p) p->Release();
              });
              m_saved.push_back({[this, held] { SendVertexShader(held.get()); }});
            }
            break;
          case StateTarget::PixelShader:
            if (shaders) {
              IDirect3DPixelShader9* s = nullptr;
              m_device->GetPixelShader(&s);
              std::shared_ptr<IDirect3DPixelShader9> held(s, [](IDirect3DPixelShader9* p) {
                if (p) p->Release();
              });
              m_saved.push_back({[this, held] { SendPixelShader(held.get()); }});
            }
            break;
        }
  }

  // Holds a reference until the destructor.
  IDirect3DDevice9* m_device;
  // Handles are addresses inside its lists. Values and strings change in place, but the lists must
  // keep their size.
  Description m_d;
  // Full path to an index into m_d.params.
  std::unordered_map<std::string, int> m_byName;
  // Indexed by the object number of a texture parameter; each non-null entry holds a reference.
  std::vector<IDirect3DBaseTexture9*> m_textures;
  // Both shader lists are indexed by program number, and a program fills its entry in one of them
  // at its first use.
  std::vector<IDirect3DVertexShader9*> m_vertexShaders;
  std::vector<IDirect3DPixelShader9*> m_pixelShaders;
  // Null means that states go straight to the device.
  ID3DXEffectStateManager* m_manager = nullptr;
  size_t m_technique = 0;
  bool m_begun = false;
  DWORD m_flags = 0;
  // Index of the open pass, -1 outside a pass.
  int m_pass = -1;
  // The programs the open pass selected last, as ProgramOf returned them; negative for none.
  int m_vertexProgram = -1;
  int m_pixelProgram = -1;
  std::vector<Saved> m_saved;
  std::vector<float> m_registers;  // constants being packed, kept to spare allocations
};

}  // namespace

HRESULT D3DXCreateEffect(LPDIRECT3DDEVICE9 device, const void* srcData, UINT srcDataLen, const D3DXMACRO* defines,
                         LPD3DXINCLUDE include, DWORD flags, LPD3DXEFFECTPOOL pool, LPD3DXEFFECT* effect,
                         LPD3DXBUFFER* errors) {
  (void)flags;
  (void)pool;
  // The outputs are cleared before any check, so a caller sees null after every failure.
  if (effect) *effect = nullptr;
  if (errors) *errors = nullptr;
  if (!device || !srcData || !effect) return D3DERR_INVALIDCALL;
  Description description;
  std::string messages;
  if (!Parse(static_cast<const char*>(srcData), srcDataLen, defines, include, &description, &messages)) {
    // Messages are returned only when parsing fails; the extra byte holds the terminating zero.
    if (errors && SUCCEEDED(D3DXCreateBuffer(static_cast<DWORD>(messages.size() + 1), errors)))
      std::memcpy((*errors)->GetBufferPointer(), messages.c_str(), messages.size() + 1);
    return D3DXERR_INVALIDDATA;
  }
  *effect = new Effect(device, std::move(description));
  return D3D_OK;
}

// Walks the shader tokens and collects the declared inputs. Either output may be null, so a caller
// can ask for the count alone.
HRESULT D3DXGetShaderInputSemantics(const DWORD* function, D3DXSEMANTIC* semantics, UINT* count) {
  if (!function) return D3DERR_INVALIDCALL;
  const DWORD version = function[0];
  const DWORD kind = version >> 16;
  // The high word of the version token is 0xFFFE for vertex shaders and 0xFFFF for pixel shaders.
  if (kind != 0xFFFE && kind != 0xFFFF) return D3DERR_INVALIDCALL;
  // Bounds the walk, so tokens without an end marker lead to an error instead of an endless read.
  constexpr size_t kMostTokens = 65536;
  UINT found = 0;
  for (size_t i = 1; i < kMostTokens;) {
    const DWORD token = function[i];
    if (token == D3DSHADER_END) {
      if (count) *count = found;
      return D3D_OK;
    }
    if (token & 0x80000000u) {  // a parameter token
      ++i;
      continue;
    }
    const DWORD opcode = token & D3DSI_OPCODE_MASK;
    if (opcode == D3DSIO_COMMENT) {
      // The comment's length in tokens sits in its high word: 0x0003FFFE skips four tokens, itself
      // and three more. Its contents may look like anything, even an end token, so they must not
      // be examined.
      i += 1 + (token >> D3DSI_COMMENTSIZE_SHIFT);
      continue;
    }
    if (opcode == D3DSIO_DCL && i + 2 < kMostTokens) {
      const DWORD usage = function[i + 1];
      const DWORD reg = function[i + 2];
      // The register type is split over two bit fields of the token and has to be joined again.
      const DWORD type =
          ((reg & D3DSP_REGTYPE_MASK) >> D3DSP_REGTYPE_SHIFT) | ((reg & D3DSP_REGTYPE_MASK2) >> D3DSP_REGTYPE_SHIFT2);
      // The texture type has the same number as the address register of vertex shaders, so it
      // counts as an input only in pixel shaders.
      const bool input = type == D3DSPR_INPUT || (kind == 0xFFFF && type == D3DSPR_TEXTURE);
      // Inputs beyond this limit are dropped, so an array of MAXD3DDECLLENGTH entries is large
      // enough.
      if (input && found < MAXD3DDECLLENGTH) {
        // The low five bits are the usage and four bits from bit 16 are its index: 0x00010005 is
        // texture coordinate 1.
        if (semantics) semantics[found] = {usage & 0x1F, (usage >> D3DSP_DCL_USAGEINDEX_SHIFT) & 0xF};
        ++found;
      }
      i += 3;
      continue;
    }
    ++i;
  }
  return D3DERR_INVALIDCALL;
}

// Only fills in the description; plD3DX9RegisterEffectProgram makes it known by name.
plD3DX9EffectProgram plD3DX9VertexProgram(std::string name, std::vector<D3DXSEMANTIC> inputs,
                                          std::vector<plD3DX9EffectProgram::Constant> constants,
                                          plD3D9NativeVertexProgram code) {
  plD3DX9EffectProgram program;
  program.name = std::move(name);
  program.inputs = std::move(inputs);
  program.constants = std::move(constants);
  program.vertexCode = code;
  return program;
}

plD3DX9EffectProgram plD3DX9PixelProgram(std::string name, plD3D9NativePixelProgram code, int coordinateSets,
                                         std::vector<plD3DX9EffectProgram::Constant> constants) {
  plD3DX9EffectProgram program;
  program.name = std::move(name);
  // Decides under which kind the program is registered and which constant registers
  // UploadConstants writes.
  program.pixel = true;
  program.pixelCode = code;
  program.coordinateSets = coordinateSets;
  program.constants = std::move(constants);
  return program;
}

// Keeps a copy, so the argument may be temporary. A second program of the same name and kind is
// refused and the first stays.
bool plD3DX9RegisterEffectProgram(const plD3DX9EffectProgram& program) {
  auto& slot = Programs()[ProgramKey{program.name, program.pixel}];
  if (slot) return false;
  slot = std::make_unique<plD3DX9EffectProgram>(program);
  return true;
}

// Returns null for an unknown name. Entries are neither replaced nor removed, so the pointer stays
// valid until the registry is destroyed at exit.
const plD3DX9EffectProgram* plD3DX9FindEffectProgram(const char* name, bool pixel) {
  if (!name) return nullptr;
  auto it = Programs().find(ProgramKey{name, pixel});
  return it == Programs().end() ? nullptr : it->second.get();
}
