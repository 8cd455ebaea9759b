// The prototype module's entry: four zero bytes saved; loading a 0 wipes
// the floating texts (pop-ups stay), any other value leaves them, and a
// short or unknown-version entry is refused with a log line.
#include <gtest/gtest.h>

#include <string>

#include "Core/krLogChannelManager.h"
#include "Core/krStreamBin.h"
#include "FrameworkBase/wdSituationVersion.h"
#include "TestSupport.h"
#include "UnitController/uniModulePrototype.h"
#include "UnitController/uniShowInfo.h"

namespace {

// Saves one entry to pin the written form, then loads four hand-made entries through the same
// module, one table row each. The text lists and the global wdSituationVersion carry over between
// rows, so every pass refills the lists and sets the version before it loads.
TEST(ModulePrototype, LoadingAZeroEntryWipesTheFloatingTextsButNotThePopups) {
  uniShowInfo info(nullptr);
  uniModulePrototype module(nullptr);
  krStreamBin out;
  out.SetSerializeMode(krSERIALIZE_SAVE);
  ASSERT_TRUE(module.m_bSerializeSituation(&out));
  ASSERT_EQ(out.GetSize(), 4u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.GetData()), 4), std::string(4, '\0'));

  const u32 saved = wdSituationVersion;
  // The length of 4 keeps the zero bytes. Built from the literal alone, the string would stop at
  // the first zero and hold one byte.
  const std::string one("\1\0\0\0", 4);
  struct Case {
    const char* what;
    std::string bytes;
    u32 version;
    bool accepted, cleared;
  } cases[] = {
      {"zero", std::string(4, '\0'), wdCURRENT_SITUATION_VERSION, true, true},
      {"other value", one, wdCURRENT_SITUATION_VERSION, true, false},
      {"short", std::string(3, '\0'), wdCURRENT_SITUATION_VERSION, false, false},
      {"unknown version", std::string(4, '\0'), wdCURRENT_SITUATION_VERSION + 1, false, false},
  };
  for (const Case& c : cases) {
    info.ClearTexts();
    info.ClearPopups();
    info.AddFloatingText(kmPnt3<float>(0.f, 0.f, 0.f), krWString(), 0u);
    info.AddNumberPopup(5, kmPnt3<float>(0.f, 0.f, 0.f), 0u);
    // Built inside the loop because its constructor empties the shared report list, so a row sees
    // only its own log lines.
    TestSupport::LogCapture log({krLOG_FILE});
    krStreamBin in;
    in.SetData(c.bytes.data(), static_cast<u32>(c.bytes.size()));
    in.SetSerializeMode(krSERIALIZE_LOAD);
    wdSituationVersion = c.version;
    EXPECT_EQ(module.m_bSerializeSituation(&in), c.accepted) << c.what;
    EXPECT_EQ(log.HasPart(krLOG_FILE, "uniModulePrototype"), !c.accepted) << c.what;
    EXPECT_EQ(info.GetTexts().empty(), c.cleared) << c.what;
    EXPECT_EQ(info.GetPopups().size(), 1u) << c.what;
  }
  // A failed EXPECT does not leave the test, so this line still runs and later tests find the old
  // version.
  wdSituationVersion = saved;
}

}  // namespace
