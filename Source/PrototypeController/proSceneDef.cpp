/*
 * Fills a scene definition either from the [SCENE] section of an INI or from a cache record.
 * ReadIni turns animation words into animation numbers through a fixed table, and Serialize moves
 * the finished numbers, so a cached definition no longer needs the words.
 */
#include "PrototypeController/proSceneDef.h"

#include <cstdio>

#include "Core/krINI.h"
#include "PrototypeController/proCacheIO.h"
#include "PrototypeController/proPuppetGraphics.h"

namespace {

constexpr const char* kSceneSection = "SCENE";
constexpr u32 kMaxAnimKeys = 1000;

struct AnimWord {
  const char* m_word;
  i32 m_first;
  i32 m_count;
};
// A word stands for m_count consecutive animation numbers from m_first on, so "applause" adds four
// entries to the list.
constexpr AnimWord kWords[] = {{"wait", proPUPPET_ANIM_WAIT, 1},           {"applause", proPUPPET_ANIM_APPLAUSE1, 4},
                               {"dance", proPUPPET_ANIM_DANCE, 1},         {"drink", proPUPPET_ANIM_DRINK, 1},
                               {"action1", proPUPPET_ANIM_ACTION1, 1},     {"action2", proPUPPET_ANIM_ACTION1 + 1, 1},
                               {"action3", proPUPPET_ANIM_ACTION1 + 2, 1}, {"action4", proPUPPET_ANIM_ACTION1 + 3, 1},
                               {"action5", proPUPPET_ANIM_ACTION1 + 4, 1}, {"action6", proPUPPET_ANIM_ACTION6, 1}};

}  // namespace

void proSceneDef::ReadIni(krINI& ini) {
  ini.GetString(kSceneSection, "puppet", "");
  m_puppet = ini.GetCurrentValue();
  m_bMovable = ini.GetBool(kSceneSection, "movable", false) ? 1 : 0;
  m_bMilitary = ini.GetBool(kSceneSection, "military", false) ? 1 : 0;
  m_bAlwaysAnimation = ini.GetBool(kSceneSection, "AlwaysAnimation", false) ? 1 : 0;
  m_bUseVirtualDummy = ini.GetBool(kSceneSection, "UseVirtualDummy", false) ? 1 : 0;
  // Reading stops at the first missing key: with anim0, anim1 and anim3, the last is not read. An
  // unknown word adds nothing but does not stop the loop. Entries are appended, so a second
  // ReadIni on the same object adds to the first.
  for (u32 i = 0; i < kMaxAnimKeys; ++i) {
    char key[16];
    std::snprintf(key, sizeof(key), "anim%u", i);
    if (!ini.GetString(kSceneSection, key, nullptr)) break;
    const krString& value = ini.GetCurrentValue();
    for (const AnimWord& word : kWords)
      if (value.EqualsNoCase(word.m_word))
        for (i32 n = 0; n < word.m_count; ++n) m_animations.push_back(word.m_first + n);
  }
}

// The order of these calls is the record's layout; changing it makes existing records unreadable.
bool proSceneDef::Serialize(krStreamIO& stream) {
  proCacheIO io(stream);
  io.Version();
  io.I32s(m_animations);
  io.Str(m_puppet);
  io.Flag(m_bMovable);
  io.Flag(m_bMilitary);
  io.Flag(m_bAlwaysAnimation);
  io.Flag(m_bUseVirtualDummy);
  return io.Ok();
}
