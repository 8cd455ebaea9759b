// A graph of 10,000 drawables culls, sorts, draws and walks frame after
// frame without allocating: neither the memory manager nor operator new
// serves a block once the first frame has sized the engine's lists.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "SceneGraph/sgActionCtrl.h"
#include "SceneGraph/sgGraphEngine.h"
#include "sgTestNodes.h"

namespace {
std::atomic<u64> g_newCount{0};
}  // namespace

// Every operator new of this test program is counted. The replacements
// pair malloc with free; g++ cannot see that through the replaced
// operators at -O1 and warns of a mismatch.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  g_newCount.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  g_newCount.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

// A drawable that counts its draws and does nothing else.
class CountingDrawable : public sgGraphic {
 public:
  explicit CountingDrawable(u64* draws) : m_pDraws(draws) {}
  i32 GetTypeId() const override { return sgTYPE_MESH; }
  bool IsKindOf(i32 typeId) const override { return typeId == sgTYPE_MESH || sgGraphic::IsKindOf(typeId); }
  bool IsDrawable() const override { return true; }
  void Draw(sgDrawContext& context) override {
    sgGraphic::Draw(context);
    ++*m_pDraws;
  }

 private:
  u64* m_pDraws;
};

u64 ManagerAllocations() {
  krMem* mem = krMem::Instance();
  u64 total = 0;
  for (i32 c = 0; c < krMEM_CATEGORY_COUNT; ++c)
    if (const krMemStats* s = mem->GetCategoryStats(c)) total += s->GetAllocations();
  return total;
}

TEST(sgSteadyState, TenThousandNodesRenderWithoutAllocating) {
  ASSERT_NE(krMem::Instance(), nullptr);
  sgActionCtrl actions(45);
  sgGraphEngine engine(&actions);
  u64 draws = 0;
  std::vector<CountingDrawable*> leaves;
  for (int g = 0; g < 100; ++g) {
    auto* group = sgTest::Make<sgGraphic>(engine.GetRoot(), "group");
    group->SetLocalMatrix(
        sgTest::Translation(static_cast<f32>(g % 10) * 20.f - 100.f, 0.f, -static_cast<f32>(g) * 5.f));
    for (int i = 0; i < 99; ++i) {
      auto* leaf = sgTest::Make<CountingDrawable>(group, "leaf", &draws);
      sgTest::SetBounds(leaf, 0.5f);
      leaf->SetLocalMatrix(sgTest::Translation(static_cast<f32>(i % 9), static_cast<f32>(i / 9), -1.f));
      leaves.push_back(leaf);
    }
  }
  const kmFrustum view = sgTest::ViewVolume();
  sgDrawContext context;
  context.SetSourceCount(5);
  context.SetSource(std::make_shared<sgShadowMapSource>());
  context.SetSource(std::make_shared<dispCurrentObjectPlugin>());
  engine.SetCullReset(true);
  const sgPickRay ray{kmPnt3<float>(), kmPnt3<float>(0.f, 0.f, -1.f)};

  auto frame = [&](int n) {
    for (int i = 0; i < 200; ++i)
      leaves[(n * 200 + i) % leaves.size()]->SetLocalPosition(
          kmPnt3<float>(static_cast<f32>(i % 9), static_cast<f32>(n % 7), -1.f));
    engine.Update(nullptr);
    engine.Cull(view, nullptr);
    engine.Animate(nullptr);
    engine.UpdateBounds(nullptr);
    engine.Advance(16, nullptr);
    const u32 listed = engine.RenderDefault(context, nullptr);
    engine.Pick(ray, nullptr);
    return listed;
  };
  // The first frame sizes the render list: the counters see it.
  const u64 coldBefore = ManagerAllocations();
  const u32 firstListed = frame(0);
  ASSERT_GT(ManagerAllocations(), coldBefore);
  ASSERT_GT(firstListed, 1000u);
  ASSERT_LT(firstListed, leaves.size());  // some are out of view

  const u64 managerBefore = ManagerAllocations();
  const u64 newBefore = g_newCount.load();
  draws = 0;
  u64 listed = 0;
  for (int n = 1; n <= 5; ++n) listed += frame(n);
  EXPECT_EQ(ManagerAllocations() - managerBefore, 0u);
  EXPECT_EQ(g_newCount.load() - newBefore, 0u);
  EXPECT_EQ(draws, listed * 3);  // three phases over one list
}

}  // namespace
