// The construction menu's refresh with 100 menu entries and 500 buildings
// against the same with 5,000 (ten times the buildings, every column
// open, no gold: each building is evaluated and rebuilds its full hint),
// and one full hint whose description holds three "@PROTO" macros against
// the same hint without macros, then with the macros' file cache cleared
// before each hint (the file read every time). Without a display: the
// widgets are the manager's, nothing is drawn.
#include "GameModeController/gmoConstructionPanel.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "FrameworkBase/cVirtualTable.h"
#include "GameModeController/gmoHintMacros.h"
#include "OverlayWidget/koWidgetManager.h"
#include "PrototypeController/proBuildingPrototype.h"
#include "PrototypeController/proEntityClass.h"
#include "SimulationController/simCity.h"

namespace {

constexpr int kCategories = 10;
constexpr int kLeaves = 9;  // 10 + 10 x 9 = 100 entries

void WriteTexts(const std::string& path, const std::vector<std::pair<std::string, std::string>>& texts) {
  std::string body = "#FILE_VERSION 3\r\n";
  for (const auto& [key, text] : texts) body += "#FIELD_ID " + key + "\r\n" + text + "\r\n";
  std::ofstream out(path, std::ios::binary);
  out << "\xFF\xFE";
  for (char c : body) out << c << '\0';
}

void Register(cVirtualTable& table, const char* name) {
  krString key;
  cVirtualTable::MakeKey(key, name);
  table.Insert(key, krString((std::filesystem::current_path() / name).string().c_str()));
}

// One menu of 100 entries with its buildings; made once per count and
// kept for the process (a panel at a time is the menu's live instance).
struct Menu {
  std::unique_ptr<koWidgetManager> manager;
  std::unique_ptr<gmoConstructionPanel> panel;
  std::vector<std::unique_ptr<proBuildingPrototype>> buildings;
};

cVirtualTable& Table() {
  static cVirtualTable* table = [] {
    char dir[] = "/tmp/wendrel-bench-XXXXXX";
    if (!mkdtemp(dir) || chdir(dir) != 0) std::abort();
    std::string menu = "[ROOT]\n";
    for (int c = 0; c < kCategories; ++c) {
      menu += "root" + std::to_string(c) + "=C" + std::to_string(c) + "\n";
    }
    for (int c = 0; c < kCategories; ++c) {
      menu += "[C" + std::to_string(c) + "]\n";
      for (int l = 0; l < kLeaves; ++l)
        menu += "child" + std::to_string(l) + "=L" + std::to_string(c) + "_" + std::to_string(l) + "\n";
    }
    std::ofstream("tree_root.ini") << menu;
    std::ofstream("screen.ini") << "[VIEWPORT]\nTYPE = WIDGET\nPARENT = ROOT\nSIZE = 0 0 800 600\n";
    std::ofstream("house.ini") << "[SIM]\nConstructionCost=150\nUpkeepCost=4\nMaxPopulation=12\n";
    WriteTexts("texts.ini", {{"PANEL_CONSTRUCTION_HINT_COST", "Cost"},
                             {"info_plain", "Homes for the people of the city, built of wood and thatch."},
                             {"info_macros",
                              "Homes for @PROTO@@house@@SIM@@MaxPopulation people, @PROTO@@house@@SIM@@"
                              "ConstructionCost gold, @PROTO@@house@@SIM@@UpkeepCost a month."}});
    auto* t = new cVirtualTable;
    Register(*t, "tree_root.ini");
    Register(*t, "house.ini");
    g_pVirtualTable = t;
    return t;
  }();
  return *table;
}

simCity& City() {
  static simCity* city = [] {
    auto* c = new simCity;
    c->SetGold(0.f);
    return c;
  }();
  return *city;
}

// The menu with that many buildings (a count below 0: the menu as it is,
// or 500). The last one is left for the process's end: its definitions,
// saved on the panel's destruction, are not what is measured.
Menu& Built(int buildings) {
  static Menu* menu = nullptr;
  static int count = -1;
  if (menu && (count == buildings || buildings < 0)) return *menu;
  if (buildings < 0) buildings = 500;
  Table();
  City();
  delete menu;
  menu = new Menu;
  menu->manager = std::make_unique<koWidgetManager>();
  menu->manager->Init();
  koWidgetManager::LoadTextFile("texts.ini");
  menu->manager->LoadWidgetFile("screen.ini", nullptr);
  menu->panel = std::make_unique<gmoConstructionPanel>();
  menu->panel->Create();
  menu->panel->BuildInterface();
  for (int b = 0; b < buildings; ++b) {
    auto& building = menu->buildings.emplace_back(std::make_unique<proBuildingPrototype>());
    building->SetName(krString(("b" + std::to_string(b)).c_str()));
    building->SetClassID(proCLASS_GRANARY);
    building->m_constructionCost = 100.f;
    const int leaf = b % (kCategories * kLeaves);
    const std::string entry = "L" + std::to_string(leaf / kLeaves) + "_" + std::to_string(leaf % kLeaves);
    AttachPrototypeToMenu(entry.c_str(), building.get());
  }
  // Every column open: every building is evaluated.
  for (gmoConstructionNode* category : menu->panel->GetTopLevelEntries())
    for (gmoConstructionNode* leaf : category->m_children)
      if (leaf->m_pPanel) leaf->m_pPanel->Show(true);
  count = buildings;
  return *menu;
}

void BM_Refresh(benchmark::State& state) {
  Menu& menu = Built(static_cast<int>(state.range(0)));
  for (auto _ : state) RefreshConstructionPanel();
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(menu.buildings.size()));
}
BENCHMARK(BM_Refresh)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond);

// The full hint of one building whose description key is given.
void FullHint(benchmark::State& state, const char* name, bool coldCache) {
  Built(-1);
  static std::vector<std::unique_ptr<proBuildingPrototype>> kept;
  proBuildingPrototype* building = nullptr;
  for (const auto& b : kept)
    if (b->GetName().EqualsNoCase(name)) building = b.get();
  gmoConstructionNode* node = nullptr;
  if (!building) {
    building = kept.emplace_back(std::make_unique<proBuildingPrototype>()).get();
    building->SetName(krString(name));
    building->SetClassID(proCLASS_GRANARY);
  }
  node = FindMenuEntry("L0_0");
  for (gmoConstructionNode* child : node->m_children)
    if (child->m_pPrototype == building) node = child;
  if (node->m_pPrototype != building) node = AttachPrototypeToMenu("L0_0", building);
  for (auto _ : state) {
    if (coldCache) ClearHintMacroCache();
    node->BuildFullHint();
  }
  const krWString* hint = node->m_pButton->GetHint();
  state.counters["hint chars"] = hint ? static_cast<double>(hint->GetLength()) : 0.;
}

void BM_FullHintPlain(benchmark::State& state) { FullHint(state, "plain", false); }
void BM_FullHintThreeMacros(benchmark::State& state) { FullHint(state, "macros", false); }
void BM_FullHintThreeMacrosColdCache(benchmark::State& state) { FullHint(state, "macros", true); }
BENCHMARK(BM_FullHintPlain)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FullHintThreeMacros)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FullHintThreeMacrosColdCache)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
