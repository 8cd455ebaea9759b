#include "PrototypeController/proSceneDef.h"

#include <cstdio>

#include "Core/krINI.h"
#include "PrototypeController/proCacheIO.h"
#include "PrototypeController/proPuppetGraphics.h"
#include "Win32/plCrt.h"

namespace {

constexpr const char* kSceneSection = "SCENE";
constexpr u32 kMaxAnimKeys = 1000;

struct AnimWord {
  const char* m_word;
  i32 m_first;
  i32 m_count;
};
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

proScene::proScene()
    : m_idleDuration(static_cast<f32>(6 + plCrt::Rand() % 10)),
      m_playDuration(static_cast<f32>(10 + plCrt::Rand() % 10)) {}

void proScene::UpdateTimer(f32 dt) {
  if (m_bAlwaysAnimated) {
    m_bAnimating = 1;
  } else if (m_idleElapsed > m_idleDuration) {
    m_bAnimating = 1;
    m_playElapsed += dt;
  } else {
    m_bAnimating = 0;
  }
  if (m_playElapsed > m_playDuration) {
    m_idleElapsed = 0.f;
    m_playElapsed = 0.f;
    m_idleDuration = static_cast<f32>(10 + plCrt::Rand() % 30);
    m_playDuration = static_cast<f32>(10 + plCrt::Rand() % 10);
  }
  m_idleElapsed += dt;
}

i32 proScene::PickAnimation(const proSceneDef& definition) {
  if (definition.m_animations.empty()) return -1;
  return definition.m_animations[static_cast<u32>(plCrt::Rand()) % definition.m_animations.size()];
}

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
