/*
 * Times named stretches of work with two raster managers, one for the frame and one for loading,
 * and turns the tick totals into an overlay and two text reports. A caller creates a raster, keeps
 * its index and brackets the work with the matching begin and end calls; index 0 stands for no
 * raster. m_vRender closes the frame: it writes a due report, draws, then clears the frame totals,
 * so frame figures have to be read before it runs. Loading totals are left alone by that reset.
 * Raster i has its name at position i - 1 of the matching deque, which both reports rely on.
 */
#include "GeneralController/genModuleProfiler.h"

#include <cstdio>

#include "Core/krClock.h"
#include "Core/krFile.h"
#include "Core/krMem.h"
#include "Game/Profiler/kgRasterManager.h"
#include "Game/Profiler/proEngineDrawSink.h"
#include "Graph3D/Disp/dispDev.h"
#include "Graph3D/LowLevel/kgEngineDx.h"
#include "Win32/plWin32Kernel.h"

namespace {

constexpr const char* kRasterReport = "Raster.txt";
constexpr const char* kLoadingReport = "RasterLoading.txt";

// Before anything calibrated the core clock (a calibration sleeps up to a
// second, which the first frame must not wait for), the counter's own rate.
f32 TickMs() {
  // A zero tick length means the clock is not calibrated yet. The fallback is 1000 divided by the
  // ticks per second: a rate of 10,000,000 would give 0.0001 ms a tick.
  const f32 ms = GetTimeStampTickMs();
  return ms != 0.f ? ms : static_cast<f32>(1000.0 / static_cast<f64>(plWin32::kTimeStampTicksPerSecond));
}

krChrono* Find(kgRasterManager* manager, i32 index) {
  // Index 0, which the create methods return on failure, ends up as null here, so a caller may
  // pass it on to begin, end and the getters without a check.
  return manager && index > 0 ? manager->GetChrono(static_cast<u32>(index)) : nullptr;
}

void Appendf(krString& text, const char* format, auto... args) {
  // Each call adds at most 255 characters; snprintf cuts off the rest, so long texts must go in
  // through AppendText.
  char line[256];
  std::snprintf(line, sizeof(line), format, args...);
  text.AppendText(line);
}

}  // namespace

bool WriteStringToFile(const krString& text, const char* path) {
  krFile file;
  if (!file.Open(path, "wt")) return false;
  const u32 length = text.GetLength();
  // An empty text skips the write and still counts as success, since 0 equals the length 0.
  const u32 written = length ? file.Write(text.GetText(), 1, length) : 0;
  // Closed before the result is judged, so a short write does not leave the file open and a
  // failing close is reported too.
  const bool closed = file.Close();
  return closed && written == length;
}

genModuleProfiler::genModuleProfiler(wdControllerBase* controller)
    : wdModuleBase(controller), krProcessInstance<genModuleProfiler>(this) {
  m_pFrameRasters = KR_NEW(krMEMCAT_DEFAULT, kgRasterManager, 1.f);
  m_pLoadingRasters = KR_NEW(krMEMCAT_DEFAULT, kgRasterManager, 1.f);
}

genModuleProfiler::~genModuleProfiler() {
  KR_DELETE(m_pFrameRasters);
  KR_DELETE(m_pLoadingRasters);
}

void genModuleProfiler::m_vIgnite(const char* name) { wdModuleBase::m_vIgnite(name); }

void genModuleProfiler::m_vKill() {
  // Nulling the pointers is what ends the profiling: from here on creation returns 0, begin and
  // end do nothing, and m_vRender returns at once.
  for (kgRasterManager** manager : {&m_pFrameRasters, &m_pLoadingRasters}) {
    if (!*manager) continue;
    (*manager)->RemoveRasters();
    KR_DELETE(*manager);
    *manager = nullptr;
  }
  wdModuleBase::m_vKill();
}

i32 genModuleProfiler::CreateRaster(const char* name, u32 argb) {
  if (!m_pFrameRasters) return 0;
  // The name is stored before the raster is added because the manager needs its lasting address;
  // growing a deque at the end does not move the elements already there. Adding the name and the
  // raster together keeps name i - 1 matched with raster i.
  m_frameNames.emplace_back(name ? name : "");
  const i32 index = static_cast<i32>(m_pFrameRasters->AddRaster(m_frameNames.back().GetText()));
  // The casts keep the low byte of each shift: 0xFFFF8000 gives red 255, green 128 and blue 0.
  m_pFrameRasters->SetRasterColor(static_cast<u32>(index), static_cast<u8>(argb >> 16), static_cast<u8>(argb >> 8),
                                  static_cast<u8>(argb));
  return index;
}

i32 genModuleProfiler::CreateModuleRaster(const char* phase, const wdModuleBase& module, u32 argb) {
  char name[128];
  std::snprintf(name, sizeof(name), "%s : %s", phase, module.GetName());
  return CreateRaster(name, argb);
}

void genModuleProfiler::BeginRaster(i32 index) {
  if (krChrono* chrono = Find(m_pFrameRasters, index)) chrono->Start();
}

void genModuleProfiler::EndRaster(i32 index) {
  // A raster not begun since the last reset has no start: nothing to add.
  krChrono* chrono = Find(m_pFrameRasters, index);
  if (chrono && chrono->m_startTicks) chrono->Stop();
}

i32 genModuleProfiler::CreateLoadingRaster(const char* name) {
  if (!m_pLoadingRasters) return 0;
  m_loadingNames.emplace_back(name ? name : "");
  return static_cast<i32>(m_pLoadingRasters->AddRaster(m_loadingNames.back().GetText()));
}

void genModuleProfiler::BeginLoadingRaster(i32 index) {
  if (krChrono* chrono = Find(m_pLoadingRasters, index)) chrono->Start();
}

void genModuleProfiler::EndLoadingRaster(i32 index) {
  krChrono* chrono = Find(m_pLoadingRasters, index);
  // As with frame rasters, an end without a start is ignored.
  if (chrono && chrono->m_startTicks) chrono->Stop();
}

f32 genModuleProfiler::GetRasterMs(i32 index) const {
  const krChrono* chrono = Find(m_pFrameRasters, index);
  // The total covers the calls since the last ResetRasters: 50,000 ticks of 0.0001 ms give 5 ms.
  return chrono ? static_cast<f32>(chrono->m_totalTicks) * TickMs() : 0.f;
}

u32 genModuleProfiler::GetRasterCalls(i32 index) const {
  const krChrono* chrono = Find(m_pFrameRasters, index);
  return chrono ? chrono->m_count : 0;
}

f32 genModuleProfiler::GetLoadingRasterMs(i32 index) const {
  const krChrono* chrono = Find(m_pLoadingRasters, index);
  return chrono ? static_cast<f32>(chrono->m_totalTicks) * TickMs() : 0.f;
}

void genModuleProfiler::ResetRasters() {
  if (!m_pFrameRasters) return;
  for (u32 i = 1; i < m_pFrameRasters->GetChronoCount(); ++i) {
    krChrono* chrono = m_pFrameRasters->GetChrono(i);
    if (kgRasterBar* bar = m_pFrameRasters->GetBar(i)) bar->m_value = chrono->m_totalTicks;
    chrono->m_totalTicks = 0;
    // Clearing the start makes a raster still open at this point ignore its coming EndRaster, so
    // no time is carried over into the next frame.
    chrono->m_startTicks = 0;
    chrono->m_count = 0;
  }
}

void genModuleProfiler::m_vRender() {
  if (!m_pFrameRasters) return;
  // The overlay is drawn unfogged.
  if (ShowBars || ShowText)
    if (dispDev* cache = g_pEngine ? g_pEngine->GetStateCache() : nullptr) cache->SetFog(dispFogParams{});
  // The test for above 0 keeps the unsigned counter from wrapping. A countdown of 3 writes the
  // report in the third render. It has to precede ResetRasters, which clears the totals it prints,
  // and it refills InfoLines in time for the text drawn below.
  if (ReportCountdown > 0 && --ReportCountdown == 0) WriteRasterReport();
  proDrawSink* sink = m_pDrawSink ? m_pDrawSink : &proEngineDrawSink::Get();
  if (ShowBars) m_pFrameRasters->Draw(sink);
  if (ShowText) DrawStatistics(*sink);
  ResetRasters();
}

void genModuleProfiler::DrawStatistics(proDrawSink& sink) const {
  // The engine's own figures win; the module's fields serve when there is no engine.
  const f32 frameMs = g_pEngine ? g_pEngine->GetMsPerFrame() : FrameTimeMs;
  const f32 fps = g_pEngine ? g_pEngine->GetFramesPerSecond() : FrameRate;
  char line[256];
  std::snprintf(line, sizeof(line), "Frame time: %f ms\n", frameMs);
  sink.DrawText(kTextX, kTextTop, kTextColour, line);
  std::snprintf(line, sizeof(line), "Frame rate: %f \n", fps);
  sink.DrawText(kTextX, kTextTop + kTextStep, kTextColour, line);
  std::snprintf(line, sizeof(line), "Nb tri: %d\n", Triangles);
  sink.DrawText(kTextX, kTextTop + 2 * kTextStep, kTextColour, line);
  std::snprintf(line, sizeof(line), "Nb prim: %d\n", Primitives);
  sink.DrawText(kTextX, kTextTop + 3 * kTextStep, kTextColour, line);
  sink.DrawText(kTextX, kTextTop + 4 * kTextStep, kTextColour, "Last printed info :");
  // The five fixed lines stand at y 30 to 70, so the info lines start at 80 and go down by 10
  // each.
  f32 y = kTextTop + 5 * kTextStep;
  for (const krString& info : InfoLines) {
    sink.DrawText(kTextX, y, kTextColour, info.GetText());
    y += kTextStep;
  }
}

void genModuleProfiler::WriteRasterReport() {
  krString text;
  if (m_pFrameRasters) {
    for (u32 i = 1; i < m_pFrameRasters->GetChronoCount(); ++i)
      Appendf(text, "%s : %f ms\n", m_frameNames[i - 1].GetText(), GetRasterMs(static_cast<i32>(i)));
  }
  // The lines of an earlier report are dropped, so the overlay shows the latest one and does not
  // grow.
  InfoLines.clear();
  text.AppendText("\n\n//===================================================================/");
  text.AppendText("\n//    Frame Rate info                                                /");
  text.AppendText("\n//===================================================================/");
  // The entity and puppet lists are not built: every count is 0.
  for (const char* what : {"trees", "buildings", "puppets"}) {
    Appendf(text, "\n\nNb displayed %s : %u \nNb %s : %u \n", what, 0u, what, 0u);
    char line[64];
    std::snprintf(line, sizeof(line), "Nb displayed %s : %d", what, 0);
    InfoLines.emplace_back(line);
    std::snprintf(line, sizeof(line), "Nb %s : %d", what, 0);
    InfoLines.emplace_back(line);
  }
  WriteStringToFile(text, kRasterReport);
}

void genModuleProfiler::WriteLoadingReport() {
  if (!m_pLoadingRasters) return;
  const u32 count = m_pLoadingRasters->GetChronoCount();
  f32 total = 0.f;
  // The shares need the full sum, hence two passes: rasters of 30 and 90 ms make 120 ms, shown as
  // 25.00% and 75.00%.
  for (u32 i = 1; i < count; ++i) total += GetLoadingRasterMs(static_cast<i32>(i));
  krString text;
  for (u32 i = 1; i < count; ++i) {
    const f32 ms = GetLoadingRasterMs(static_cast<i32>(i));
    Appendf(text, "%s : %f ms %0.02f%%\n", m_loadingNames[i - 1].GetText(), ms, ms * 100.f / total);
  }
  Appendf(text, "\nTotal: %f ms %f s\n", total, total / 1000.f);
  WriteStringToFile(text, kLoadingReport);
}

void genModuleProfiler::AppendFrameRateInfo(krString& text) {
  // Taken from the module's own fields even when an engine exists, unlike the overlay's frame rate
  // and time.
  const f32 fps = FrameRate;
  const f32 frameMs = FrameTimeMs;
  const i32 triangles = Triangles;
  const i32 primitives = Primitives;
  text.AppendText("\n");
  text.AppendText("-----------------------FrameRate Info---------------------");
  text.AppendText("\n");
  text.AppendText("\n");
  Appendf(text, "Fps : %4.2f   Frame time : %4.2f ms", fps, frameMs);
  text.AppendText("\n");
  Appendf(text, "Nb Tri : %5d", triangles);
  text.AppendText("\n");
  Appendf(text, "Nb Tri/sec : %d", static_cast<i32>(fps * static_cast<f32>(triangles)));
  text.AppendText("\n");
  Appendf(text, "Nb Prim : %5d", primitives);
  text.AppendText("\n");
  // Guards the division, which drops the remainder: 1000 triangles in 300 primitives print 3.
  if (primitives > 0) {
    Appendf(text, "Avg Tri/Prim : %5d", triangles / primitives);
    text.AppendText("\n");
  }
  // The shift divides by 1,048,576, so 50,331,648 prints as 48; without an engine it prints 0.
  Appendf(text, "UsedTextMem : %3d", g_pEngine ? static_cast<i32>(g_pEngine->GetUsedTextureMem() >> 20) : 0);
  text.AppendText("\n");
  for (const char* what : {"trees", "buildings", "puppets"}) {
    Appendf(text, "Displayed %s : %d", what, 0);
    Appendf(text, "/%d", 0);
    text.AppendText("\n");
  }
}
