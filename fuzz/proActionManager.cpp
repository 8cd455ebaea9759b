// The entry "action.situation.auto" read from arbitrary bytes, after the
// records of the troop chiefs its tasks name: the first byte tells how many
// chief records (0 to 2) stand in front of the entry. The reader stays
// within the input; a refused entry adds no task; an accepted one links,
// runs a few frames and saves chiefs and entry into bytes that load again
// into a world that saves the same bytes.
#include "PrototypeController/proActionManager.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Core/krStreamBin.h"
#include "FrameworkBase/cLinkTable.h"
#include "FrameworkBase/wdLogChannels.h"
#include "FrameworkBase/wdSituationVersion.h"
#include "FuzzSupport.h"
#include "PrototypeController/proActionTask.h"
#include "PrototypeController/proTaskChief.h"

using FuzzSupport::Check;

namespace {

constexpr u32 kMaxChiefs = 2;
constexpr int kFrames = 3;
constexpr f32 kFrameSeconds = 0.5f;

struct World {
  proActionManager manager;
  std::vector<std::unique_ptr<proTaskChief>> chiefs;

  // The chiefs' records, then the entry; false when one is refused.
  bool Load(krStreamIO* stream, u32 chiefCount) {
    for (u32 i = 0; i < chiefCount; ++i) {
      chiefs.push_back(std::make_unique<proTaskChief>());
      if (!chiefs.back()->Serialize(stream)) return false;
    }
    const size_t before = manager.GetTasks().size();
    const bool read = manager.Serialize(stream);
    Check(read || manager.GetTasks().size() == before);
    return read;
  }

  std::string Save(cLinkTable& links) {
    links.BeginSave();
    krStreamBin out;
    out.SetSerializeMode(krSERIALIZE_SAVE);
    for (auto& chief : chiefs) Check(chief->Serialize(&out));
    Check(manager.Serialize(&out));
    return std::string(reinterpret_cast<const char*>(out.GetData()), out.GetSize());
  }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzSupport::QuietEngine({krLOG_FILE, krLOG_ASSERT, krLOG_FAILED, krLOG_WARNING, wdLOG_EDITOR_INFO});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 0xFFFFFu) return 0;
  wdSituationVersion = wdCURRENT_SITUATION_VERSION;
  const u32 chiefCount = data[0] % (kMaxChiefs + 1);
  cLinkTable links;
  links.Reset();
  cLinkTable* const oldLinks = g_pLinkTable;
  g_pLinkTable = &links;
  std::string saved;
  size_t tasks = 0;
  {
    World world;
    krStreamBin stream;
    stream.SetData(data + 1, static_cast<u32>(size - 1));
    stream.SetSerializeMode(krSERIALIZE_LOAD);
    const bool read = world.Load(&stream, chiefCount);
    Check(stream.Tell() <= size - 1);
    if (read) {
      world.manager.Link();
      world.manager.AfterLoad();
      for (int i = 0; i < kFrames; ++i) {
        world.manager.PurgeFinishedTasks();
        world.manager.Step(kFrameSeconds);
      }
      world.manager.PurgeFinishedTasks();
      saved = world.Save(links);
      for (const proActionTask* task : world.manager.GetTasks()) tasks += task->GetOwner() ? 1 : 0;
    }
  }
  if (!saved.empty()) {
    links.Reset();
    World copy;
    krStreamBin again;
    again.SetData(saved.data(), static_cast<u32>(saved.size()));
    again.SetSerializeMode(krSERIALIZE_LOAD);
    Check(copy.Load(&again, chiefCount));
    copy.manager.Link();
    Check(copy.manager.GetTasks().size() == tasks);
    Check(copy.Save(links) == saved);
  }
  g_pLinkTable = oldLinks;
  return 0;
}
