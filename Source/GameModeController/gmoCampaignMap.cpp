/*
 * Fills a gmoCampaignMap from an INI object. Read first resets the whole struct to its defaults,
 * then takes the single WATER and PLAYER values and walks four numbered section families,
 * appending one record per section to the matching vector. Vector order is therefore section
 * order, and a record's index equals its section number. Situation names that are not plain file
 * names are logged while reading but kept, so the indices do not shift.
 */
#include "GameModeController/gmoCampaignMap.h"

#include <cstdio>
#include <cstring>

#include "Core/krINI.h"
#include "Core/krLogChannelManager.h"

namespace {

// The sections of a list: "<prefix>0", "<prefix>1", ... until a gap.
template <class Read>
void ReadNumbered(krINI& ini, const char* prefix, Read read) {
  // With PROGRESSION0, PROGRESSION1 and PROGRESSION3 in the file, read runs twice and the last
  // section is never reached. The buffer is rebuilt on each turn, so a callback must copy the
  // section name if it wants to keep it.
  for (u32 i = 0;; ++i) {
    char section[64];
    std::snprintf(section, sizeof section, "%s%u", prefix, i);
    if (!ini.HasSection(section)) return;
    read(section);
  }
}

krString Text(krINI& ini, const char* section, const char* key) {
  return ini.GetString(section, key, "") ? krString(ini.GetCurrentValue()) : krString("");
}

// A key copied only when the file has it.
void CopyWhenPresent(krINI& ini, const char* section, const char* key, krString& out) {
  if (ini.GetString(section, key, "")) out = ini.GetCurrentValue();
}

gmoCampaignMission ReadMission(krINI& ini, const char* section) {
  gmoCampaignMission m;
  m.id = ini.GetInt(section, "id", 0);
  CopyWhenPresent(ini, section, "filename", m.filename);
  CopyWhenPresent(ini, section, "dummy", m.dummy);
  CopyWhenPresent(ini, section, "map", m.map);
  CopyWhenPresent(ini, section, "merveille", m.merveille);
  CopyWhenPresent(ini, section, "glow", m.glow);
  CopyWhenPresent(ini, section, "path1", m.path1);
  CopyWhenPresent(ini, section, "path2", m.path2);
  CopyWhenPresent(ini, section, "territoire", m.territoire);
  CopyWhenPresent(ini, section, "flag", m.flag);
  m.Title = Text(ini, section, "Title");
  m.History = Text(ini, section, "History");
  m.Target = Text(ini, section, "Target");
  return m;
}

// An empty name gives no warning, so a section may leave its situation out.
void WarnUnlessPlain(const char* section, const krString& name) {
  if (name.IsEmpty() || gmoCampaignMap::IsPlainName(name.GetText())) return;
  KR_LOG(krLOG_WARNING_FILE, "[gmoStartScenarioScreenModule] %s: the situation name \"%s\" is not a plain file name",
         section, name.GetText());
}

}  // namespace

// The cast to unsigned char matters: accented bytes above 0x7F would be negative in a signed char
// and fail the 0x20 test. "map 1" passes, while "a/b", "C:map" and ".." do not.
bool gmoCampaignMap::IsPlainName(const char* name) {
  if (!name || !*name) return false;
  if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return false;
  for (const char* p = name; *p; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c < 0x20 || c == '/' || c == '\\' || c == ':') return false;
  }
  return true;
}

void gmoCampaignMap::Read(krINI& ini) {
  *this = gmoCampaignMap();
  if (ini.GetString("WATER", "Texture", kDefaultWaterTexture)) waterTexture = ini.GetCurrentValue();
  playerKnight = Text(ini, "PLAYER", "knight");
  playerFlags = Text(ini, "PLAYER", "flags");
  ReadNumbered(ini, "PROGRESSION", [&](const char* section) {
    gmoCampaignProgression p;
    p.MissionID = ini.GetInt(section, "MissionID", 0);
    p.SubMissionID = ini.GetInt(section, "SubMissionID", 0);
    p.FileName = Text(ini, section, "FileName");
    WarnUnlessPlain(section, p.FileName);
    progressions.push_back(p);
  });
  waterColor = ini.GetColorWithDefault("WATER", "Color", kDefaultWaterColor);
  ReadNumbered(ini, "MISSION", [&](const char* section) {
    missions.push_back(ReadMission(ini, section));
    WarnUnlessPlain(section, missions.back().filename);
  });
  ReadNumbered(ini, "OBJECT", [&](const char* section) {
    gmoCampaignObject o;
    o.dummy = Text(ini, section, "dummy");
    o.filename = Text(ini, section, "filename");
    objects.push_back(o);
  });
  ReadNumbered(ini, "ARROW", [&](const char* section) { arrows.push_back(Text(ini, section, "name")); });
}

// Keeps the order of the PROGRESSION sections. gmoCampaignProgress builds its records in that same
// order, and its UnlockAll treats the first one specially.
std::vector<gmoProgressPair> gmoCampaignMap::ProgressPairs() const {
  std::vector<gmoProgressPair> pairs;
  for (const gmoCampaignProgression& p : progressions) pairs.push_back({p.MissionID, p.SubMissionID});
  return pairs;
}
