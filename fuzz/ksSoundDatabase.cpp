// Loads arbitrary bytes as a sound database and a sound file. The input is
// cut at "\n@@\n" into the database file, a parent file it may name as
// "Parent.ini", and the bytes of a sound file. Every section becomes a
// sound that is created (without a driver no sound can be made, so no file
// named by the data is opened) and stopped; the sound file's bytes are read
// for their header and decoded into a sample of a loopback driver.
#include "Sound/ksSoundDatabase.h"

#include <cstdint>
#include <string>
#include <vector>

#include "Core/krINI.h"
#include "FuzzSupport.h"
#include "Sound/ksSoundDatabaseElement.h"
#include "Sound/plSound.h"

namespace {

plSound::Driver* Driver() {
  static plSound::Driver* driver = [] {
    plSound::Machine().output = plSound::Output::Loopback;
    plSound::Machine().manualRendering = true;
    plSound::Startup();
    return plSound::OpenDigitalDriver(22050, 16, 2);
  }();
  return driver;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzSupport::QuietEngine({krLOG_FAILED, krLOG_WARNING, krLOG_TRACE, krLOG_FILE});
  FuzzSupport::EnterScratchFolder();
  const std::vector<std::string_view> pieces = FuzzSupport::Pieces(data, size, "\n@@\n", 3);
  if (!FuzzSupport::WriteFile("SoundDB.ini", pieces[0]) || !FuzzSupport::WriteFile("Parent.ini", pieces[1])) return 0;

  ksSoundDatabase database;
  if (database.Load("SoundDB.ini")) {
    std::vector<std::string> names;
    krINI ini;
    ini.Load("SoundDB.ini", true, true);
    for (u32 i = 0; const char* name = ini.GetSectionName(i); ++i) names.push_back(name);
    for (const std::string& name : names) {
      if (const ksSoundDatabaseElement* element = database.Find(name.c_str())) {
        if (element->GetUseCount() != 0 || element->GetImage()) std::abort();
      }
      const i32 handle = database.Create(name.c_str());
      if (database.IsValid(handle)) std::abort();  // no driver: no sound
      database.Stop(handle);
    }
    database.Update(0.016f);
    if (database.GetPlayingCount() != 0 || database.GetBytesLoaded() != 0) std::abort();
  }

  const std::string_view sound = pieces[2];
  plSound::SoundInfo info;
  plSound::GetSoundInfo(sound.data(), static_cast<uint32_t>(sound.size()), &info);
  if (plSound::Driver* driver = Driver()) {
    plSound::Sample* sample = plSound::AllocateSample(driver);
    if (plSound::SetSampleFile(sample, sound.data(), static_cast<uint32_t>(sound.size()))) {
      plSound::StartSample(sample);
      int16_t out[512];
      plSound::RenderLoopback(driver, out, 256);
    }
    plSound::ReleaseSample(sample);
  }
  return 0;
}
