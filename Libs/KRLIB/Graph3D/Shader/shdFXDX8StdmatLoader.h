// The loader of standard-material effect shaders, and the two key tables
// that name the vertex and pixel programs of "Data/Shader/StdMatDX8.fx": a
// key's index in its table is the index of its program in the effect's
// arrays. On a device without vertex and pixel shaders 1.1 it declines, and
// the bank goes on to its other ways of making a shader.
#pragma once

#include <array>
#include <memory>
#include <unordered_map>
#include <vector>

#include "Core/krProcessInstance.h"
#include "Graph3D/Shader/shdLoader.h"

class shdStdmat;

class shdFXDX8StdmatLoader : public shdLoader, public krProcessInstance<shdFXDX8StdmatLoader> {
 public:
  static constexpr u32 kVertexKeyCount = 1018;
  static constexpr u32 kPixelKeyCount = 37;
  static constexpr const char* kEffectPath = "Data/Shader/StdMatDX8.fx";

  // Vertex key: hardware lights (0-4), a second light count (0-4),
  // skinning (0-4), reflection, skinning flag, shadow-map pass, receives
  // shadow, shadow path (0 none, 1 float depth, 2 hardware), diffuse
  // texture transform.
  typedef std::array<u8, 9> VertexKey;
  // Pixel key: self-illumination texture, self-illumination colour,
  // specular texture, reflection, shadow-map pass, receives shadow, shadow
  // path, heat, glow, translucent.
  typedef std::array<u8, 10> PixelKey;

  // Builds both key indexes, reads the shadow path, registers the effect's
  // programs and becomes the process-wide instance.
  explicit shdFXDX8StdmatLoader(dispDev* device);
  ~shdFXDX8StdmatLoader() override;

  // A new standard-material effect shader built from the material of the
  // shader bank's current load; empty on a device without shaders 1.1, or
  // when the effect cannot be used.
  std::shared_ptr<shdShader> Load(const char* file, bool additional, const shdLoadContext* context) override;
  bool IsAdditional(const char*) override { return false; }

  // Normalise the key in place, then answer its index (0 for a key outside
  // the table).
  u32 GetVertexShaderIndex(VertexKey& key) const;
  u32 GetPixelShaderIndex(PixelKey& key) const;
  bool HasFloatDepthShadows() const { return m_floatDepthShadows; }
  bool HasHardwareShadows() const { return m_hardwareShadows; }

  static void NormalizeVertexKey(VertexKey& key);
  static void NormalizePixelKey(PixelKey& key);
  // The tables in index order.
  static const std::vector<VertexKey>& GetVertexKeys();
  static const std::vector<PixelKey>& GetPixelKeys();
  // The effect's vertex program "StdMatVS" and pixel program "StdMatPS"
  // with their inputs and constant registers (done once).
  static void RegisterPrograms();

  // GetInstance(): the living loader; null when none lives.

 private:
  std::unordered_map<u64, u32> m_vertexIndex;
  std::unordered_map<u64, u32> m_pixelIndex;
  bool m_floatDepthShadows = false;
  bool m_hardwareShadows = false;
};
