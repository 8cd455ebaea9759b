// Reads arbitrary bytes as a motion file. What is accepted must write back
// as a file that reads again and writes the same bytes; every controller is
// then built from it and evaluated at a few frames, blended with its twin.
#include "Motion/motMotionData.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Core/krStreamBin.h"
#include "FuzzSupport.h"
#include "Motion/motController.h"
#include "Motion/motUVXForm.h"

namespace {

// Aborts when writing fails, because the data passed in was already accepted by Load. The explicit
// size keeps zero bytes in the returned string.
std::string Save(motMotionData& data) {
  krStreamBin out;
  out.SetSerializeMode(krSERIALIZE_SAVE);
  if (!data.Serialize(out)) std::abort();
  return std::string(reinterpret_cast<const char*>(out.GetData()), out.GetSize());
}

bool Load(motMotionData& data, const void* bytes, size_t size) {
  krStreamBin in;
  in.SetData(bytes, static_cast<u32>(size));
  in.SetSerializeMode(krSERIALIZE_LOAD);
  return data.Serialize(in);
}

// Builds one controller per record, table by table in a fixed order. Two calls on the same data
// therefore give lists whose equal indices hold the same kind of controller, filled from the same
// record.
std::vector<motControllerPtr> Controllers(const motMotionData& data) {
  std::vector<motControllerPtr> out;
  for (const motTransformRecord& r : data.transforms) {
    auto c = std::make_shared<motTransformController>();
    // Only the transform controller is also handed the whole motion data; the others are filled
    // from their record alone.
    c->Fill(r, data);
    out.push_back(c);
  }
  for (const motFloatTrackRecord& r : data.floatTracksA) {
    auto c = std::make_shared<motFloatController>(motKIND_FLOAT_A);
    c->Fill(r);
    out.push_back(c);
  }
  for (const motLightRecord& r : data.lights) {
    auto c = std::make_shared<motLightController>();
    c->Fill(r);
    out.push_back(c);
  }
  for (const motChannelRecord& r : data.channels) {
    auto c = std::make_shared<motChannelController>();
    c->Fill(r);
    out.push_back(c);
  }
  for (const motUVXFormRecord& r : data.uvTransforms) {
    auto c = std::make_shared<motUVXForm>();
    c->Fill(r);
    out.push_back(c);
  }
  // These records have the same type as those in floatTracksA, but they drive visibility
  // controllers.
  for (const motFloatTrackRecord& r : data.floatTracksC) {
    auto c = std::make_shared<motVisibilityController>();
    c->Fill(r);
    out.push_back(c);
  }
  for (const motMovieRecord& r : data.movies) {
    auto c = std::make_shared<motMovieController>();
    c->Fill(r);
    out.push_back(c);
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzSupport::QuietEngine({krLOG_FILE, krLOG_FAILED, krLOG_WARNING_FILE, krLOG_WARNING, krLOG_ASSERT});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  motMotionData motion;
  if (!Load(motion, data, size)) return 0;
  // The first save is the reference rather than the input, so accepted bytes may differ from what
  // the writer produces; only the second save must match it exactly.
  const std::string first = Save(motion);
  motMotionData again;
  if (!Load(again, first.data(), first.size())) std::abort();
  if (Save(again) != first) std::abort();

  std::vector<motControllerPtr> controllers = Controllers(motion);
  // A second, separate set, so that each controller blends with another object and not with
  // itself.
  std::vector<motControllerPtr> twins = Controllers(motion);
  for (size_t i = 0; i < controllers.size(); ++i) controllers[i]->AddBlendSource(twins[i], 2.5f, 0.5f);
  for (f32 frame : {0.f, 0.5f, 1.f, 7.25f, -3.f, 1e9f}) {
    // Controllers are not rebuilt between passes, so state carries over from one frame and mode to
    // the next. Six frames in six modes give 36 updates per controller.
    for (i32 mode = 0; mode < 6; ++mode) {
      for (const motControllerPtr& c : controllers) {
        // Mode and frame are set before Update so that the evaluation uses them.
        c->SetWrapMode(mode);
        c->SetFrame(frame);
        c->Update(true);
        c->GetStartFrame();
        c->GetEndFrame();
      }
    }
  }
  return 0;
}
