#include "GeneralController/genModuleProfiler.h"

#include "Core/krHDFile.h"
#include "Core/krLogChannelManager.h"
#include "Core/krMem.h"
#include "Game/Profiler/kgRasterManager.h"
#include "Win32/plWin32Kernel.h"

namespace {

i64 Counter() {
  LARGE_INTEGER value{};
  QueryPerformanceCounter(&value);
  return value.QuadPart;
}

f64 CounterMs(i64 ticks) {
  LARGE_INTEGER frequency{};
  if (!QueryPerformanceFrequency(&frequency) || frequency.QuadPart == 0) return 0.0;
  return static_cast<f64>(ticks) * 1000.0 / static_cast<f64>(frequency.QuadPart);
}

}  // namespace

genModuleProfiler::genModuleProfiler(wdControllerBase* controller) : wdModuleBase(controller) {}

genModuleProfiler::~genModuleProfiler() { KR_DELETE(m_pRaster); }

f32 genModuleProfiler::CreateRaster(const char* name, const u8 color[4]) {
  if (!m_pRaster) m_pRaster = KR_NEW(krMEMCAT_GRAPH, kgRasterManager, 1.f);
  if (!m_pRaster) return -1.f;
  const f32 index = m_pRaster->AddRaster(name);
  m_pRaster->SetRasterColor(static_cast<u32>(index), color[2], color[1], color[0]);
  return index;
}

i32 genModuleProfiler::AddTimer(const char* name) {
  m_timers.emplace_back();
  m_timers.back().m_name.Assign(name);
  return static_cast<i32>(m_timers.size() - 1);
}

genModuleProfiler::Timer* genModuleProfiler::Find(const i32* index) {
  if (!index || *index < 0 || static_cast<u32>(*index) >= m_timers.size()) return nullptr;
  return &m_timers[static_cast<u32>(*index)];
}

void genModuleProfiler::StartTimer(const i32* index) {
  if (Timer* timer = Find(index)) timer->m_start = Counter();
}

void genModuleProfiler::StopTimer(const i32* index) {
  if (Timer* timer = Find(index)) {
    timer->m_total += Counter() - timer->m_start;
    ++timer->m_measures;
  }
}

u32 genModuleProfiler::GetMeasureCount(i32 index) const {
  return index >= 0 && static_cast<u32>(index) < m_timers.size() ? m_timers[static_cast<u32>(index)].m_measures : 0;
}

void genModuleProfiler::WriteLoadingReport() {
  krHDFile file;
  if (!file.Open("RasterLoading.txt", "wt")) {
    KR_LOG(krLOG_FILE, "failed to open file <%s>", "RasterLoading.txt");
    return;
  }
  f64 total = 0.0;
  for (const Timer& timer : m_timers) total += CounterMs(timer.m_total);
  for (const Timer& timer : m_timers) {
    const f64 ms = CounterMs(timer.m_total);
    file.Printf("%s : %f ms %0.02f%%\n", timer.m_name.GetText(), ms, total > 0.0 ? ms * 100.0 / total : 0.0);
  }
  file.Printf("\nTotal: %f ms %f s\n", total, total / 1000.0);
  file.Close();
}
