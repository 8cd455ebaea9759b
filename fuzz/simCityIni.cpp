// The city's tuning files read from arbitrary bytes: the input is cut at each
// "\n@@\n" into "city.ini", "taxe.ini", "Difficulty.ini" and "player.ini".
// The parameters and the difficulty table read whatever the files hold; the
// calendar lengths stay positive and finite, the table keeps a level it knows,
// and it saves bytes that read back into a table saving the same bytes.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "Core/krINI.h"
#include "Core/krStreamBin.h"
#include "FuzzSupport.h"
#include "SimulationController/simCityParams.h"
#include "SimulationController/simDifficulty.h"

namespace {

constexpr int kCityFiles = 4;
FuzzSupport::MemoryFile g_cityFiles[kCityFiles - 1];

std::vector<u8> SavedTable(simDifficultyTable& table) {
  krStreamBin out;
  out.SetSerializeMode(krSERIALIZE_SAVE);
  FuzzSupport::Check(table.Serialize(&out));
  return std::vector<u8>(out.GetData(), out.GetData() + out.GetSize());
}

void CheckDifficultyTable(const simDifficultyTable& table) {
  FuzzSupport::Check(table.GetLevel() >= 0 && table.GetLevel() <= 3);
  for (u32 i = 0; i < simDifficultyTable::kEntryCount; ++i) {
    const simDiff entry = static_cast<simDiff>(i);
    // A factor is 1 unless the file gave another; a switch factor is 1.
    FuzzSupport::Check(!table.GetEntry(entry).IsSwitch() || table.GetFactor(entry) == 1.f);
    (void)table.IsAllowed(entry);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzSupport::QuietEngine({krLOG_FILE, krLOG_FAILED, krLOG_WARNING_FILE, krLOG_WARNING});
  FuzzSupport::EnterScratchFolder();
  for (FuzzSupport::MemoryFile& file : g_cityFiles) file.Create("city.ini");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0xFFFFFu) return 0;
  const std::vector<std::string_view> pieces = FuzzSupport::Pieces(data, size, "\n@@\n", kCityFiles);
  for (int i = 0; i < kCityFiles - 1; ++i)
    if (!g_cityFiles[i].Fill(pieces[i].data(), pieces[i].size())) return 0;
  if (!FuzzSupport::WriteFile(simDifficultyTable::kPlayerFile, pieces[kCityFiles - 1])) return 0;

  krINI city, tax;
  const bool cityRead = city.Load(g_cityFiles[0].Path().c_str());
  const bool taxRead = tax.Load(g_cityFiles[1].Path().c_str());
  simCityParams params;
  params.LoadFrom(cityRead ? &city : nullptr, taxRead ? &tax : nullptr);
  for (u32 v : {0u, 1u, 100u, 0xFFFFFFFFu}) {
    const i32 level = params.GetLevelForValue(v);
    FuzzSupport::Check(level >= 0 && level <= 8);
  }
  for (f32 length : {simCityParams::GetMonthLength(), simCityParams::GetDayLength(), simCityParams::GetYearLength()})
    FuzzSupport::Check(std::isfinite(length) && length > 0.f);

  simDifficultyTable table;
  krINI difficulty;
  if (difficulty.Load(g_cityFiles[2].Path().c_str())) table.ReadIniFrom(difficulty);
  table.LoadPlayerFile();
  CheckDifficultyTable(table);
  const std::vector<u8> saved = SavedTable(table);
  simDifficultyTable again;
  krStreamBin back;
  back.SetData(saved.data(), static_cast<u32>(saved.size()));
  back.SetSerializeMode(krSERIALIZE_LOAD);
  FuzzSupport::Check(again.Serialize(&back) && back.Tell() == saved.size());
  FuzzSupport::Check(SavedTable(again) == saved);
  return 0;
}
