// What "campaign.ini" tells the campaign screen: the water of the map, the
// progress pairs and the situation each one plays, the missions with their
// scene nodes and texts, the animated objects and the arrows. Each list is
// read from its sections numbered from 0 until the first one missing.
#pragma once

#include <vector>

#include "Core/krStringBasic.h"
#include "Core/krTypes.h"
#include "GameModeController/gmoCampaignProgress.h"

class krINI;
class sgNode;

struct gmoCampaignMission {
  i32 id = 0;  // 0-based; its progress mission number is id + 1
  krString dummy;
  krString filename;
  krString map;
  krString merveille;
  krString Title;
  krString History;
  krString Target;
  krString glow;
  krString path1;
  krString path2;
  krString territoire;
  krString flag;
  sgNode* flagActor = nullptr;  // owned by the screen while it is shown
};

struct gmoCampaignObject {
  krString dummy;
  krString filename;
  sgNode* actor = nullptr;
};

struct gmoCampaignProgression {
  i32 MissionID = 0;
  i32 SubMissionID = 0;
  krString FileName;
};

struct gmoCampaignMap {
  static constexpr const char* kFileName = "campaign.ini";
  static constexpr const char* kDefaultWaterTexture = "Set_Sky04";
  static constexpr u32 kDefaultWaterColor = 0xC89B9B9B;

  krString waterTexture{kDefaultWaterTexture};
  u32 waterColor = kDefaultWaterColor;
  krString playerKnight;
  krString playerFlags;
  std::vector<gmoCampaignProgression> progressions;
  std::vector<gmoCampaignMission> missions;
  std::vector<gmoCampaignObject> objects;
  std::vector<krString> arrows;

  // Replaces everything by the file's content; the names that could leave
  // the save folder are logged (the mission is refused when played).
  void Read(krINI& ini);
  std::vector<gmoProgressPair> ProgressPairs() const;
  // A situation name that stays a plain file name: no folder part, no
  // parent step, no drive, nothing outside the printable range.
  static bool IsPlainName(const char* name);
};
