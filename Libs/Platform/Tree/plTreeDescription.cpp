/*
 * Turns the text of a tree description into a plTreeDescription, line by line. ReadDescription
 * cuts each line into words and hands them to Reader::Statement, which picks the target and passes
 * every name=value pair to the parser for that kind of statement. Those parsers end in a few
 * shared helpers that check numbers, clamp them and write them straight into the result. The first
 * failure stops the reading and travels back as false through all callers, while clamped values
 * only add a warning.
 */
#include "Tree/plTreeDescription.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace plTree {
namespace {

struct Reader {
  plTreeDescription* out;
  std::string* warnings;
  std::string* error;
  uint32_t line = 0;

  // The result is always false, so that a parser can set the message and leave in one return
  // statement.
  bool Fail(const std::string& why) {
    *error = "line " + std::to_string(line) + ": " + why;
    return false;
  }
  void Warn(const std::string& what) { warnings->append("line " + std::to_string(line) + ": " + what + "\n"); }

  // Numbers of a comma list; false for anything that is not a finite number.
  bool Numbers(const std::string& value, float* dest, uint32_t count, const std::string& name) {
    size_t pos = 0;
    for (uint32_t i = 0; i < count; ++i) {
      size_t comma = value.find(',', pos);
      std::string item = value.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
      // This test is needed because strtod reads an empty string as 0 and stops at its end, so
      // "1,,3" would otherwise pass.
      if (item.empty()) return Fail(name + " needs " + std::to_string(count) + " numbers");
      char* end = nullptr;
      errno = 0;
      double v = std::strtod(item.c_str(), &end);
      // The end test refuses trailing characters such as "3m", the finite test refuses inf, nan
      // and overflow, and the 1e30 limit keeps the value within the range of a float.
      if (*end != '\0' || !std::isfinite(v) || std::fabs(v) > 1e30) return Fail(name + ": bad number '" + item + "'");
      dest[i] = static_cast<float>(v);
      if (i + 1 < count) {
        // The list must have exactly count items: for three, "1,2" fails here at the second item
        // and "1,2,3,4" fails below at the third. Items before the bad one have already been
        // written to dest.
        if (comma == std::string::npos) return Fail(name + " needs " + std::to_string(count) + " numbers");
        pos = comma + 1;
      } else if (comma != std::string::npos) {
        return Fail(name + " takes " + std::to_string(count) + " numbers");
      }
    }
    return true;
  }

  void Clamp(float* v, float lo, float hi, const std::string& name) {
    if (*v < lo || *v > hi) {
      float c = *v < lo ? lo : hi;
      Warn(name + " " + std::to_string(*v) + " clamped to " + std::to_string(c));
      *v = c;
    }
  }

  bool Float(const std::string& value, float* dest, float lo, float hi, const std::string& name) {
    if (!Numbers(value, dest, 1, name)) return false;
    Clamp(dest, lo, hi, name);
    return true;
  }

  bool Count(const std::string& value, uint32_t* dest, uint32_t lo, uint32_t hi, const std::string& name) {
    float v = 0.f;
    if (!Numbers(value, &v, 1, name)) return false;
    // Clamping comes before the conversion, so a negative or huge value never reaches the cast to
    // unsigned. A fraction is cut off without a warning: sides=6.9 gives 6.
    Clamp(&v, static_cast<float>(lo), static_cast<float>(hi), name);
    *dest = static_cast<uint32_t>(v);
    return true;
  }

  bool Colour(const std::string& value, float* dest, const std::string& name) {
    if (!Numbers(value, dest, 3, name)) return false;
    for (int i = 0; i < 3; ++i) Clamp(&dest[i], 0.f, 1.f, name);
    return true;
  }

  bool Map(const std::string& value, float* dest, const std::string& name) {
    if (!Numbers(value, dest, 4, name)) return false;
    for (int i = 0; i < 4; ++i) Clamp(&dest[i], 0.f, 1.f, name);
    return true;
  }

  // A texture is named without folder: it is looked for beside the tree.
  bool Texture(const std::string& value, std::string* dest) {
    if (value.empty() || value.size() > 200 || value.find_first_of("/\\:") != std::string::npos || value == "." ||
        value == "..")
      return Fail("texture name '" + value + "' must be a plain file name");
    *dest = value;
    return true;
  }

  bool Stem(const std::string& key, const std::string& value, plTreeStemLevel& s, bool trunk) {
    // The trunk is measured in world units and a branch level as a fraction of its parent, so
    // length and radius have different upper limits for the two.
    const float maxFraction = 2.f;
    if (key == "length") return Float(value, &s.length, 0.01f, trunk ? kMaxLength : maxFraction, key);
    if (key == "radius") return Float(value, &s.radius, 0.001f, trunk ? 100.f : maxFraction, key);
    if (key == "taper") return Float(value, &s.taper, 0.f, 1.f, key);
    if (key == "angle") return Float(value, &s.angle, 0.f, 180.f, key);
    // A trunk's count is held at 1: count=5 on the trunk line is accepted with a warning and
    // becomes 1.
    if (key == "count") return Count(value, &s.count, trunk ? 1 : 0, trunk ? 1 : kMaxCountPerStem, key);
    if (key == "gravity") return Float(value, &s.gravity, -1.f, 1.f, key);
    if (key == "sides") return Count(value, &s.sides, 3, kMaxSides, key);
    if (key == "segments") return Count(value, &s.segments, 1, kMaxSegments, key);
    if (key == "start") return Float(value, &s.start, 0.f, 0.95f, key);
    return Fail("unknown setting '" + key + "'");
  }

  bool ClusterSetting(const std::string& key, const std::string& value, plTreeCluster& c, bool leaves) {
    if (key == "size") return Float(value, &c.size, 0.01f, 100.f, key);
    if (key == "count") return Count(value, &c.count, 0, leaves ? kMaxCountPerStem : kMaxFrondsPerStem, key);
    if (key == "variation") return Float(value, &c.variation, 0.f, 1.f, key);
    // For fronds this condition is false, so "clusters" falls through to the unknown setting
    // error.
    if (key == "clusters" && leaves) return Count(value, &c.clusters, 1, kMaxLeafClusters, key);
    if (key == "colour") return Colour(value, c.colour, key);
    if (key == "map") return Map(value, c.map, key);
    return Fail("unknown setting '" + key + "'");
  }

  bool Statement(const std::string& keyword, const std::vector<std::string>& words) {
    // Single-value statements.
    if (keyword == "seed" || keyword == "height") {
      if (words.size() != 1) return Fail(keyword + " takes one value");
      float v = 0.f;
      if (keyword == "height") return Float(words[0], &out->height, 0.f, kMaxLength, keyword);
      if (!Numbers(words[0], &v, 1, keyword)) return false;
      // The upper bound is 2^32; converting a float outside the range of uint32_t would be
      // undefined.
      if (v < 0.f || v >= 4294967296.f) return Fail("seed out of range");
      out->seed = static_cast<uint32_t>(v);
      return true;
    }
    bool trunk = keyword == "trunk";
    if (trunk) {
      // Since a branch is refused while levels is empty, the first entry is certain to be the
      // trunk, as BuildModel expects of levels[0].
      if (!out->levels.empty()) return Fail("trunk given twice or after a branch level");
      out->levels.emplace_back();
      // The trunk's own default is set before its settings are read, so that a taper on the line
      // still replaces it.
      out->levels[0].taper = 0.7f;
    } else if (keyword == "branch") {
      if (out->levels.empty()) return Fail("branch level before the trunk");
      // The size includes the trunk: with 3 entries a third branch level is still added, with 4
      // the next one is refused.
      if (out->levels.size() > kMaxBranchLevels) return Fail("more than 3 branch levels");
      out->levels.emplace_back();
    } else if (keyword != "bark" && keyword != "fronds" && keyword != "leaves" && keyword != "billboard") {
      return Fail("unknown statement '" + keyword + "'");
    }
    for (const std::string& w : words) {
      // Only the first '=' splits the word. An empty name is refused here, an empty value later by
      // the parser of the setting.
      size_t eq = w.find('=');
      if (eq == std::string::npos || eq == 0) return Fail("'" + w + "' is not name=value");
      std::string key = w.substr(0, eq), value = w.substr(eq + 1);
      bool ok;
      if (trunk || keyword == "branch") {
        ok = Stem(key, value, out->levels.back(), trunk);
      } else if (keyword == "bark") {
        if (key == "texture")
          ok = Texture(value, &out->barkTexture);
        else if (key == "colour")
          ok = Colour(value, out->barkColour, key);
        else
          ok = Fail("unknown setting '" + key + "'");
      } else if (keyword == "fronds") {
        ok = ClusterSetting(key, value, out->fronds, false);
      } else if (keyword == "leaves") {
        ok = ClusterSetting(key, value, out->leaves, true);
      } else {
        ok = key == "map" ? Map(value, out->billboardMap, key) : Fail("unknown setting '" + key + "'");
      }
      if (!ok) return false;
    }
    return true;
  }
};

}  // namespace

bool ReadDescription(const char* text, uint32_t size, plTreeDescription* out, std::string* warnings,
                     std::string* error) {
  *out = plTreeDescription();
  // All outputs are reset before any check, so nothing from an earlier call remains. After a
  // failure, out holds what was read up to that point.
  warnings->clear();
  error->clear();
  Reader r{out, warnings, error};
  if (!text || size == 0) return r.Fail("empty description");
  if (size > kMaxDescriptionBytes) return r.Fail("description larger than 64 KB");
  uint32_t pos = 0;
  while (pos < size) {
    ++r.line;
    uint32_t end = pos;
    while (end < size && text[end] != '\n') ++end;
    std::string line(text + pos, end - pos);
    // Steps over the newline. A last line without one leaves pos at size + 1, which ends the loop
    // too, and the size limit above keeps the sum from wrapping.
    pos = end + 1;
    // Tested before the comment is cut off, so a zero byte inside a comment also refuses the text.
    if (line.find('\0') != std::string::npos) return r.Fail("binary data");
    size_t hash = line.find('#');
    if (hash != std::string::npos) line.resize(hash);
    std::vector<std::string> words;
    size_t i = 0;
    while (i < line.size()) {
      while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
      size_t b = i;
      while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') ++i;
      if (i > b) words.push_back(line.substr(b, i - b));
    }
    // Blank and comment lines end here but have already been counted, so later messages name the
    // right line.
    if (words.empty()) continue;
    std::string keyword = words[0];
    words.erase(words.begin());
    if (!r.Statement(keyword, words)) return false;
  }
  if (out->levels.empty()) return r.Fail("no trunk");
  return true;
}

}  // namespace plTree
