// The crowd sprites: a frame of 10,000 sprites over 8 texture pages, against
// the same sprites on one page (its peer: the cost of the page batches);
// and the puppets' frame, the visible selection of 2,000 of 10,000 crowd
// puppets with their sprites drawn, against the selection alone.
// The crowd's sprites and puppets are the engine's own, drawn by no outside
// library: each case is compared with a cheaper form of itself.
#include "PrototypeController/crwRender.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../tools/SampleTga.h"
#include "BenchEngine.h"
#include "Core/krStreamBin.h"
#include "PrototypeController/proPuppetManager.h"
#include "PrototypeController/proPuppetModule.h"

namespace fs = std::filesystem;

namespace {

constexpr int kSprites = 10000;
constexpr int kPages = 8;

// A crowd file with one motion per page in a scratch folder, made current.
std::string MakeCrowd() {
  char pattern[] = "/tmp/crwBenchXXXXXX";
  const std::string dir = mkdtemp(pattern);
  fs::current_path(dir);
  crwPageContent db;
  for (int p = 0; p < kPages; ++p) {
    crwMotionContainer& motion = db.AddMotion(("m" + std::to_string(p)).c_str());
    crwAzimuthEntry azimuth{0.f, {}};
    for (int phase = 0; phase < 4; ++phase) {
      crwFrame frame;
      frame.m_phaseKey = phase * 0.25f;
      frame.m_page = p;
      frame.m_rightU = frame.m_bottomV = 1.f;
      frame.m_left = frame.m_bottom = -0.02f;
      frame.m_right = frame.m_top = 0.02f;
      azimuth.m_frames.push_back(frame);
    }
    motion.m_views.push_back({0.f, {azimuth}});
    const std::string page = "page" + std::to_string(p) + ".tga";
    db.AddPage(page.c_str());
    WriteTga32(page, 64, 64, std::vector<uint32_t>(64 * 64, 0xFF808080u));
  }
  krStreamBin stream;
  stream.SetSerializeMode(krSERIALIZE_SAVE);
  db.Serialize(stream);
  FILE* f = std::fopen("crowd.bboard", "wb");
  std::fwrite(stream.GetData(), 1, stream.GetSize(), f);
  std::fclose(f);
  return dir;
}

struct Scene {
  Scene() {
    engine = BenchEngine::Start();
    MakeCrowd();
    crowd = std::make_shared<crwRender>();
    crowd->Load("crowd.bboard");
  }
  kgEngineDx* engine = nullptr;
  std::shared_ptr<crwRender> crowd;
};

Scene& TheScene() {
  static Scene scene;
  return scene;
}

void RenderSprites(benchmark::State& state, int pages) {
  Scene& scene = TheScene();
  std::vector<crwRenderEntry> entries(kSprites);
  for (int i = 0; i < kSprites; ++i) {
    crwRenderEntry& e = entries[i];
    e.m_motion = i % pages;
    e.m_phase = (i % 4) * 0.25f;
    e.m_world.m[12] = (i % 100) * 0.02f - 1.f;
    e.m_world.m[13] = (i / 100) * 0.02f - 1.f;
    e.m_world.m[14] = 0.5f;
  }
  for (auto _ : state) {
    scene.engine->BeginFrame();
    for (crwRenderEntry& e : entries) scene.crowd->Queue(&e);
    scene.crowd->Render();
    scene.engine->EndFrame();
  }
  state.SetItemsProcessed(state.iterations() * kSprites);
}

void BM_SpritesEightPages(benchmark::State& state) { RenderSprites(state, kPages); }
void BM_SpritesOnePage(benchmark::State& state) { RenderSprites(state, 1); }

// 10,000 crowd puppets of one kind whose walk has a crowd motion; one in
// five stands in front of the camera.
void PuppetFrame(benchmark::State& state, bool draw) {
  Scene& scene = TheScene();
  static proPuppetModule module(nullptr);
  module.SetCrowdRenderer(scene.crowd);
  proPuppetManager manager;
  std::FILE* f = std::fopen("puppet.ini", "w");
  std::fputs("[PUPPET]\nFARMER=farmer.sg\n[FARMER]\nprobability=100\n", f);
  std::fclose(f);
  manager.ReadIni("puppet.ini");
  u32 index = 0;
  proPuppetGraphics* kind = manager.GetKind(index);
  kind->m_animations[proPUPPET_ANIM_WALK] = std::make_shared<proPuppetMotion>();
  kind->m_animations[proPUPPET_ANIM_WALK]->m_lastFrame = 30.f;
  kind->m_crowdMotions[proPUPPET_ANIM_WALK] = 0;
  for (int i = 0; i < kSprites; ++i) {
    proPuppetIA* puppet = manager.CreatePuppet(nullptr);
    puppet->SetKind(kind);
    puppet->Play(proPUPPET_ANIM_WALK, true);
    puppet->m_position[0] = (i % 100) * 0.02f - 1.f;
    puppet->m_position[1] = (i % 5 == 0) ? 0.5f : -10.f;
  }
  proGetPuppetHooks().m_distanceSkip = 1.f;
  const f32 camera[3] = {0.f, 0.f, 0.f}, forward[3] = {0.f, 1.f, 0.f};
  for (auto _ : state) {
    scene.engine->BeginFrame();
    manager.Update(16.f, camera, forward, nullptr);
    if (draw) {
      manager.Render(16.f, false);
      scene.crowd->Render();
    }
    scene.engine->EndFrame();
  }
  state.counters["visible"] = static_cast<double>(manager.GetVisible().size());
  proGetPuppetHooks() = proPuppetHooks();
  module.SetCrowdRenderer(nullptr);
}

void BM_PuppetsSelectAndDraw(benchmark::State& state) { PuppetFrame(state, true); }
void BM_PuppetsSelectOnly(benchmark::State& state) { PuppetFrame(state, false); }

}  // namespace

BENCHMARK(BM_SpritesEightPages)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SpritesOnePage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PuppetsSelectAndDraw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PuppetsSelectOnly)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
