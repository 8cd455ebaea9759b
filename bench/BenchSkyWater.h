// The scene the sky and water benchmarks draw: the software device on a
// 1024 x 768 window, a 192 x 192 terrain with a square lake, the sky box,
// and a camera looking across the lake. Each benchmark writes its own
// textures into the scratch folder before the scene is made.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>

#include "BenchEngine.h"
#include "EnvironmentController/envSkyBox.h"
#include "Graph3D/LowLevel/kgCamera.h"
#include "TERRAINCONTROLLER/tcTerrainController.h"
#include "TERRAINCONTROLLER/tcTerrainModule.h"

namespace BenchSkyWater {

constexpr int kWidth = 1024, kHeight = 768;

struct Scene {
  kgEngineDx* engine = nullptr;
  tcTerrainController* terrain = nullptr;
  envSkyBox* sky = nullptr;
};

// A scratch folder of this process, made the current folder, holding the
// sample sky and water effects.
inline void EnterScratchFolder(const char* prefix) {
  const std::string dir = std::filesystem::temp_directory_path() / (prefix + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::filesystem::current_path(dir);
  for (const char* fx : {"Skybox.fx", "RenderToSkybox.fx", "water.fx"})
    std::filesystem::copy_file(std::string(WENDREL_SAMPLE_DATA) + "/Shader/" + fx, fx,
                               std::filesystem::copy_options::overwrite_existing);
}

// The engine on its window and the terrain; false when the device does not
// start.
inline bool Start(Scene& s) {
  s.engine = BenchEngine::Start(kWidth, kHeight);
  if (!s.engine) return false;
  s.terrain = new tcTerrainController;
  s.terrain->m_vIgnite("");
  return true;
}

// The lake: a square of the map sunk below the water level.
inline void DigLake(Scene& s) {
  tcHeightMap* heights = s.terrain->GetTerrainModule()->GetHeightMap();
  for (u32 j = 40; j < 150; ++j)
    for (u32 i = 40; i < 150; ++i) heights->SetRaw(i, j, 9000);
}

// The sky box and the camera looking from a corner of the map across it.
inline void FinishScene(Scene& s, std::shared_ptr<kgTextureDx> cube) {
  s.sky = new envSkyBox;
  s.sky->Create();
  s.sky->SetTexture(0, std::move(cube));
  kgCamera camera;
  camera.m_view.SetLookAt(kmPnt3<float>(-8000.f, -8000.f, 30000.f), kmPnt3<float>(60000.f, 60000.f, 0.f),
                          kmPnt3<float>(0.f, 0.f, 1.f));
  camera.m_projection.SetPerspective(1.f, static_cast<f32>(kWidth) / kHeight, 100.f, 300000.f);
  s.engine->SetCamera(camera);
}

// Returns once the device has finished the frame's picture.
inline void WaitForPicture(IDirect3DDevice9* device) {
  D3DLOCKED_RECT r;
  IDirect3DSurface9* back = nullptr;
  device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
  if (back && SUCCEEDED(back->LockRect(&r, nullptr, D3DLOCK_READONLY))) back->UnlockRect();
  if (back) back->Release();
}

}  // namespace BenchSkyWater
