// The city natives called with arbitrary arguments on a small city: three
// granaries of different sizes and states, two houses and a keep. Each call
// is a byte choosing the native, then its arguments (32-bit words, a float,
// a short name). Whatever the arguments, nothing crashes or hangs, a newly
// drawn catastrophe sequence only names entries of its list, and food given in
// positive amounts never drops a working granary's stock.
#include <cstdint>
#include <cstring>
#include <string>

#include "Core/krLogChannelManager.h"
#include "EntityController/entClassIds.h"
#include "EntityController/entGranary.h"
#include "EntityController/entPrototypeData.h"
#include "EntityController/entStanding.h"
#include "EntityFuzzWorld.h"
#include "FuzzSupport.h"
#include "GeneralController/genFunctionsScript.h"
#include "GeneralController/genModuleChrono.h"
#include "SimulationController/simCity.h"
#include "Win32/plCrt.h"

using FuzzSupport::Check;
namespace gfs = genFunctionsScript;

namespace {

// The prototypes of the small city, found by name (case ignored).
entPrototypeData g_prototypes[4];
constexpr const char* kNames[] = {"Granary", "BigGranary", "House", "Keep"};

const proPrototype* Find(const char* name) {
  for (entPrototypeData& data : g_prototypes)
    if (name && krStringBasic<char>::StrICmp(name, data.name.GetText()) == 0)
      return reinterpret_cast<const proPrototype*>(&data);
  return nullptr;
}
const entPrototypeData* Data(const proPrototype* prototype) {
  return reinterpret_cast<const entPrototypeData*>(prototype);
}

// The input read as the natives' arguments; zeros once it is used up.
class Arguments : public FuzzSupport::InputBytes {
 public:
  using InputBytes::InputBytes;
  krString Name() {
    static const char* const kPicks[] = {"", "house", "HOUSE2", "Granary", "keep", "CELL_1", "Nothing", "F"};
    return krString(kPicks[Next() % 8]);
  }
};

template <class T>
T& Make(entManager& manager, u32 classId, const char* prototype, f32 hitPoints) {
  auto* e = static_cast<T*>(entCreateEntity(classId));
  e->SetPrototype(Find(prototype), false);
  e->SetHitPoints(hitPoints);
  manager.AddEntity(e);
  return *e;
}

// After an end of list that drew (entries whose weights do not sum to 0),
// every index of the sequence names an entry. A list emptied since may
// hold fewer entries than an older sequence names: the draw skips those.
void EndListAndCheck() {
  const simCityCata* list = simCityCata::Get();
  i64 sum = 0;
  for (const simCataRequest& r : list->GetList()) sum += r.weight;
  const bool draws = !list->GetList().empty() && sum != 0;
  gfs::CataEndList();
  if (!draws) return;
  for (i32 index : list->GetSequence()) Check(index >= 0 && static_cast<size_t>(index) < list->GetList().size());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzSupport::QuietEngine({krLOG_FILE, krLOG_ASSERT, krLOG_FAILED, krLOG_WARNING_FILE});
  const i32 classes[] = {entCLASS_GRANARY, entCLASS_GRANARY, entCLASS_STANDING, entCLASS_DUNGEON};
  const f32 surfaces[] = {100.f, 1000.f, 0.f, 50.f};
  for (int i = 0; i < 4; ++i) {
    g_prototypes[i].name.Assign(kNames[i]);
    g_prototypes[i].classId = classes[i];
    g_prototypes[i].damagePoints = 100.f;
    g_prototypes[i].surface = surfaces[i];
  }
  entPrototypeLookups lookups;
  lookups.find = &Find;
  lookups.data = &Data;
  entSetPrototypeLookups(lookups);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0xFFFFu) return 0;
  genModuleChrono clock(nullptr);
  simCity city;
  EntityFuzzWorld world;
  entManager& manager = *world.Manager();
  entGranary& small = Make<entGranary>(manager, entCLASS_GRANARY, "Granary", 100.f);
  Make<entGranary>(manager, entCLASS_GRANARY, "BigGranary", 100.f).SetStock(1200.f);
  Make<entGranary>(manager, entCLASS_GRANARY, "Granary", 0.f);
  Make<entStanding>(manager, entCLASS_STANDING, "House", 100.f).SetLevel(2);
  Make<entStanding>(manager, entCLASS_STANDING, "House", 0.05f);
  Make<entGranary>(manager, entCLASS_DUNGEON, "Keep", 100.f);
  plCrt::Srand(1);
  Arguments in(data, size);
  for (int calls = 0; calls < 256 && in.Left(); ++calls) {
    const u8 which = in.Next();
    clock.SetGameTime(static_cast<i64>(calls) * 1000);
    switch (which % 24) {
      case 0:
        gfs::SetTreasure(in.Word());
        break;
      case 1:
        gfs::AddGold(in.Word());
        break;
      case 2:
        gfs::SetFood(in.Word());
        break;
      case 3: {
        const i32 amount = in.Word();
        const f32 before = small.GetStock();
        gfs::AddFood(amount);
        if (amount >= 0 && before <= small.GetSurface()) Check(small.GetStock() >= before);
        break;
      }
      case 4:
        (void)gfs::GetFood(), (void)gfs::GetTreasure(), (void)gfs::GetPopulationAndSoldiers();
        break;
      case 5:
        (void)gfs::GetNbHousesByLevel(in.Word()), (void)gfs::GetNbHousesDestroyed();
        break;
      case 6:
        (void)gfs::GetNbHousesByLevelOnTerritory(in.Word(), in.Name());
        break;
      case 7:
        (void)gfs::GetNbProto(in.Name()), (void)gfs::GetHpFirstProto(in.Name());
        break;
      case 8:
        (void)gfs::IsMaxHpFirstProto(in.Name()), (void)gfs::GetNbGranaries();
        break;
      case 9:
        gfs::ForcePlayerConstruction(in.Name());
        break;
      case 10:
        gfs::UpgradeAllWalls(in.Name());
        break;
      case 11:
        gfs::BlockPosingCell(in.Name());
        break;
      case 12:
        gfs::SetRazziaDelay(in.Word()), gfs::SetRazziaAleaDelay(in.Word());
        break;
      case 13:
        gfs::SetPercentSoldiersMax(in.Word());
        break;
      case 14:
        gfs::SetCataGlobalFactor(in.Float());
        break;
      case 15:
        gfs::StartCataWheat(in.Word(), in.Word(), in.Word(), in.Name());
        break;
      case 16:
        gfs::StartCataHealth(in.Word(), in.Word(), in.Word(), in.Name());
        break;
      case 17:
        gfs::CataBeginList();
        break;
      case 18:
        gfs::CataAddFunc(in.Name(), in.Word() % 2048);
        break;
      case 19:
        EndListAndCheck();
        break;
      case 20:
        gfs::CataCallNext();
        break;
      case 21:
        gfs::SetUpsetWaitPeriodByLevel(in.Word(), in.Word()), gfs::SetUpsetDelayByLevel(in.Word(), in.Word());
        break;
      case 22:
        gfs::SetUpsetTaxImpact(in.Float(), in.Word()), gfs::SetVariationDifficulty(in.Word());
        break;
      case 23:
        city.GetVariables()->Update();
        city.GetVariables()->UpdateCityLevel(in.Next() % 10, false);
        break;
    }
  }
  return 0;
}
