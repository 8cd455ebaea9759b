// The army natives called with arbitrary names and arguments on a small
// world: a brigand "Land" with two objectives, a village "Wood" and a plain
// general "Plain". Each call is a byte choosing the native, then its
// arguments (32-bit words, floats, short names). Whatever the arguments,
// nothing crashes, every army stays in a state its machine knows, and the
// plain general, never an army to these natives, is left as it was.
#include "GeneralController/genFunctionScriptArmy.h"

#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "Core/krLogChannelManager.h"
#include "FuzzSupport.h"
#include "GeneralController/genFunctionScriptGeneral.h"
#include "GeneralController/genFunctionScriptGeneralFief.h"
#include "PrototypeController/proGeneralArmy.h"
#include "PrototypeController/proGeneralManager.h"
#include "PrototypeController/proGeneralServices.h"

using FuzzSupport::Check;
namespace gfa = genFunctionScriptArmy;

namespace {

// Only the addresses of these ints matter. They are cast to territory, cell and building pointers
// that the natives may compare and pass around; reading an object through one would run past a
// plain int. g_owner is the owner handed to each service.
int g_land[2], g_cell, g_building, g_owner;

// Index 0 is the territory of "Land", index 1 that of "Wood".
simTerritory* Territory(int i) { return reinterpret_cast<simTerritory*>(&g_land[i]); }

// The input read as the natives' arguments; zeros once it is used up.
class Arguments : public FuzzSupport::InputBytes {
 public:
  using InputBytes::InputBytes;
  // One byte picks the name: 9 gives 9 % 8 = 1, "WOOD", while 0xFF gives a default-built string
  // instead of a pick. The list mixes other letter cases, an empty name, a name without a general
  // and printf directives, which would show up if a name were ever used as a format.
  krString Name() {
    static const char* const kPicks[] = {"Land", "WOOD", "Plain", "", "Ghost", "land", "%s%n", "F"};
    const u8 pick = Next();
    return pick == 0xFF ? krString() : krString(kPicks[pick % 8]);
  }
};

// Sets the services that tie general names to the small world. They live in a shared instance, so
// one call at start-up serves every input.
void FillServices() {
  proGeneralServices& s = proGeneralServices::Get();
  s.findTerritory.Set(&g_owner, [](const char* name) -> simTerritory* {
    // The comparison ignores case, so the picks "land" and "WOOD" find their territories too.
    if (krString::StrICmp(name, "Land") == 0) return Territory(0);
    if (krString::StrICmp(name, "Wood") == 0) return Territory(1);
    return nullptr;
  });
  // Returns the number of objectives and writes a position only for a valid index. For "Land",
  // index 1 gives (100, 0, 0) and a count of 2; index 5 also returns 2 but leaves out untouched,
  // so the caller has to compare its index with the count.
  s.territoryObjective.Set(&g_owner, [](const simTerritory* t, i32 index, kmPnt3<float>& out) {
    if (t != Territory(0)) return 0;
    if (index >= 0 && index < 2) out = kmPnt3<float>(static_cast<f32>(index) * 100.f, 0.f, 0.f);
    return 2;
  });
  // Every position falls in the same cell, and the service below puts every entity in it as well.
  s.cellAt.Set(&g_owner, [](f32, f32) { return reinterpret_cast<simTerritoryCell*>(&g_cell); });
  s.entityCells.Set(&g_owner, [](const entBase*, std::vector<simTerritoryCell*>& out) {
    out.push_back(reinterpret_cast<simTerritoryCell*>(&g_cell));
  });
  s.collectTargets.Set(&g_owner, [](proTargetSet set, const simTerritory*, std::vector<entBase*>& out) {
    // One target set yields the single building; any other adds nothing to the list.
    if (set == proTargetSet::kAttackOnTerritory) out.push_back(reinterpret_cast<entBase*>(&g_building));
  });
}

using Native = std::function<void(Arguments&)>;

// The order of this table gives the input bytes their meaning. With 32 entries, byte 33 picks 33 %
// 32 = 1, Fief_Create. Adding, removing or moving an entry makes saved inputs call other natives.
const std::vector<Native>& Natives() {
  static const std::vector<Native> natives = {
      [](Arguments& a) { genFunctionScriptGeneral::Brigand_Create(a.Name()); },
      [](Arguments& a) { genFunctionScriptGeneralFief::Fief_Create(a.Name()); },
      [](Arguments& a) { gfa::Village_Create(a.Name()); },
      [](Arguments& a) { gfa::Army_Activate(a.Name()); },
      [](Arguments& a) { gfa::Army_Desactivate(a.Name()); },
      [](Arguments& a) { gfa::Army_SetTroopModel(a.Name(), a.Name()); },
      [](Arguments& a) { gfa::Army_SetAttackTroops(a.Name(), a.Word(), a.Word()); },
      [](Arguments& a) { gfa::Army_SetDefenseArtillery(a.Name(), a.Word(), a.Word()); },
      [](Arguments& a) { gfa::Army_SetInvasionDelay(a.Name(), a.Word()); },
      [](Arguments& a) { gfa::Army_SetTerritoryAugmentationFactor(a.Name(), a.Float()); },
      [](Arguments& a) { gfa::Army_SetDistanceTreveDeDieu(a.Name(), a.Float()); },
      [](Arguments& a) { gfa::Army_Reinforcement(a.Name(), a.Float(), a.Float()); },
      [](Arguments& a) { gfa::Army_Diminution(a.Name(), a.Float(), a.Float()); },
      [](Arguments& a) { gfa::Army_SetTextureFace(a.Name(), a.Name()); },
      [](Arguments& a) { gfa::Army_SetOnLaunchAttackFunction(a.Name(), a.Name()); },
      [](Arguments& a) { gfa::Army_SetDesactivationFunction(a.Name(), a.Name()); },
      [](Arguments& a) { gfa::Army_StartInvasion(a.Name()); },
      [](Arguments& a) { gfa::Army_StartAttackOnObjectif(a.Name(), a.Word()); },
      [](Arguments& a) { gfa::Army_StartAttackOnNamedObjectif(a.Name(), a.Word(), a.Name()); },
      [](Arguments& a) { gfa::Army_StartRazziaOnObjectif(a.Name(), a.Word()); },
      [](Arguments& a) { gfa::Army_StartGoToObjectif(a.Name(), a.Word(), a.Word()); },
      [](Arguments& a) { gfa::Army_ShowChrono(a.Name(), a.Word()); },
      [](Arguments& a) { gfa::Army_HideChrono(a.Name()); },
      [](Arguments& a) { gfa::Army_DefineTarget(a.Name(), a.Word(), a.Word(), a.Word(), a.Word()); },
      [](Arguments& a) { gfa::Army_OnlyInAttackTerritory(a.Name()); },
      [](Arguments& a) { (void)gfa::Army_GetStateAttack(a.Name()); },
      [](Arguments& a) { (void)gfa::Army_DefenseRunning(a.Name()); },
      [](Arguments& a) { (void)gfa::Army_GetDefensePercentInLife(a.Name()); },
      [](Arguments& a) { gfa::Army_StartRazzia(a.Name()); },
      [](Arguments& a) { gfa::Army_ForceProgression(a.Name()); },
      [](Arguments& a) { gfa::Army_AddAttackIndiscipline(a.Name(), a.Name(), a.Word()); },
      [](Arguments&) { gfa::StartRazzia(); },
  };
  return natives;
}

// The upper bound of the final state check. It has to follow the enum: a state numbered above it
// would be reported as unknown.
constexpr i32 kLastState = proGeneralArmy::kGrowthAttackPrepared;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzSupport::QuietEngine({krLOG_FILE, krLOG_FAILED, krLOG_TRACE, krLOG_WARNING_FILE, krLOG_WARNING});
  FillServices();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Battle and manager are built anew for each input, so no army carries over from one run to the
  // next.
  proGeneralBattle battle;
  proGeneralManager generals;
  generals.CreateGeneral(proGENERAL_BRIGAND, "Land");
  generals.CreateGeneral(proGENERAL_VILLAGE, "Wood");
  // The pointer is kept for the last check. The manager holds its generals through smart pointers,
  // so creating more of them does not move this one.
  proGeneral* plain = generals.CreateGeneral(proGENERAL_BASE, "Plain");
  // The base type is passed over because the cast holds only for armies. Each army attaches to the
  // territory that bears its own name.
  for (const auto& general : generals.GetGenerals())
    if (general->GetType() != proGENERAL_BASE)
      static_cast<proGeneralArmy*>(general.get())->AttachTerritory(general->GetName().GetText());
  Arguments arguments(data, size);
  // Each turn takes at least the byte that picks the native, so the loop ends with the input. A
  // call cut short gets zeros for its remaining arguments.
  const std::vector<Native>& natives = Natives();
  while (arguments.Left()) natives[arguments.Next() % natives.size()](arguments);
  // Goes over the manager's list again, so armies made by the create natives during the run are
  // checked along with the first two.
  for (const auto& general : generals.GetGenerals()) {
    if (general->GetType() == proGENERAL_BASE) continue;
    const i32 state = static_cast<const proGeneralArmy*>(general.get())->GetState();
    Check(state >= proGeneralArmy::kPeace && state <= kLastState);
  }
  // Idle and without targets is what counts as untouched for the plain general, even though
  // "Plain" is among the names the input can pick.
  Check(plain->GetGroupState() == proGeneral::kIdle && plain->GetTargets().empty());
  return 0;
}
