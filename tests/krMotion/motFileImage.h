// Motion file images written byte by byte, independently of the reader: one
// sample motion with a record of every kind, laid out for any file version.
#pragma once

#include <cstring>
#include <string>

#include "TestSupport.h"

namespace motTest {

inline void PutF(std::string& s, float v) {
  u32 bits;
  std::memcpy(&bits, &v, 4);
  TestSupport::Put32(s, bits);
}

inline void PutU(std::string& s, u32 v) { TestSupport::Put32(s, v); }

// A text: its length plus one, the characters and a zero byte.
inline void PutText(std::string& s, const std::string& text) {
  PutU(s, static_cast<u32>(text.size() + 1));
  s += text;
  s.push_back('\0');
}

inline void PutHead(std::string& s, const std::string& name, u32 value = 0) {
  PutU(s, 100);
  PutText(s, name);
  PutU(s, value);
}

// The sample motion. The file holds the sections of `version`; sections that
// `content` (a version) did not have yet are written as empty lists, which is
// how an older file comes back when it is written again.
struct FileImage {
  u32 version = 110;
  u32 content = 110;
  u32 transformVersion = 102;
  bool reservedDefault = false;  // the transform record's three values written as 1
  bool noRanges = false;         // the transform record's key ranges written as 0
  u32 uvVersion = 101;
  std::string textureName = "WaterTex";

  std::string Bytes() const {
    std::string s;
    PutU(s, version);
    // Transform records.
    PutU(s, 1);
    PutHead(s, "Bone01", 7);
    PutU(s, transformVersion);
    if (transformVersion >= 101) {
      for (u32 v : {4u, 5u, 6u}) PutU(s, reservedDefault ? 1 : v);
    }
    if (transformVersion >= 102) {
      for (u32 v : {1u, 2u, 0u, 2u, 0u, 1u}) PutU(s, noRanges ? 0 : v);
    }
    if (version >= 110) {
      const bool pools = content >= 110;
      PutU(s, pools ? 3 : 0);  // positions
      if (pools) {
        for (float v : {0.f, 9.f, 9.f, 9.f, 0.f, 0.f, 0.f, 0.f, 160.f, 10.f, 20.f, 30.f}) PutF(s, v);
      }
      PutU(s, pools ? 2 : 0);  // rotations
      if (pools) {
        for (float v : {0.f, 0.f, 0.f, 0.f, 1.f, 160.f, 0.f, 0.f, 0.70710678f, 0.70710678f}) PutF(s, v);
      }
      PutU(s, pools ? 1 : 0);  // scales
      if (pools) {
        for (float v : {0.f, 1.f, 2.f, 3.f}) PutF(s, v);
      }
    }
    if (version >= 101) {  // float tracks A
      Section(s, 101, [](std::string& o) {
        PutHead(o, "Camera");
        PutU(o, 2);
        for (float v : {0.f, 1.5f, 320.f, 3.5f}) PutF(o, v);
      });
    }
    if (version >= 102) {  // float tracks B
      Section(s, 102, [](std::string& o) {
        PutHead(o, "Camera");
        PutU(o, 1);
        PutF(o, 0.f);
        PutF(o, 45.f);
      });
    }
    if (version >= 103) {  // lights
      Section(s, 103, [](std::string& o) {
        PutHead(o, "Lamp");
        PutU(o, 100);
        PutU(o, 1);
        PutF(o, 0.f);
        PutF(o, 100.f);
        PutU(o, 0);
        PutU(o, 2);
        for (float v : {0.f, 0.5f, 160.f, 1.f}) PutF(o, v);
        PutU(o, 1);
        for (float v : {0.f, 1.f, 0.5f, 0.25f}) PutF(o, v);
      });
    }
    if (version >= 104) {  // sequences: tag and version before the head
      Section(s, 104, [](std::string& o) {
        PutU(o, 0x4E514553);
        PutU(o, 101);
        PutHead(o, "Seq");
        PutU(o, 1);
        PutU(o, 100);
        PutText(o, "Sound");
        PutU(o, 1);
        PutF(o, 12.5f);
        PutText(o, "bell");
      });
    }
    if (version >= 105) {
      // Node names.
      if (content >= 105) {
        PutU(s, 2);
        PutText(s, "");
        PutText(s, "Bone01");
      } else {
        PutU(s, 0);
      }
      // Link constraints.
      Section(s, 105, [](std::string& o) {
        PutHead(o, "Sword");
        PutU(o, 100);
        PutU(o, 1);
        PutText(o, "");
        PutF(o, 3.f);
        for (float v : {1.f, 2.f, 3.f, 0.f, 0.f, 0.f, 1.f, 1.f, 1.f, 1.f}) PutF(o, v);
      });
    }
    if (version >= 106) {  // channels: version before the head
      Section(s, 106, [](std::string& o) {
        PutU(o, 100);
        PutHead(o, "Face");
        PutU(o, 2);
        PutU(o, 100);
        PutU(o, 2);
        for (float v : {0.f, 0.f, 160.f, 100.f}) PutF(o, v);
        PutU(o, 100);
        PutU(o, 0);
      });
    }
    if (version >= 107) {  // UV transforms
      Section(s, 107, [this](std::string& o) {
        PutHead(o, "Water");
        PutU(o, uvVersion);
        PutU(o, 100);
        PutU(o, 1);
        PutU(o, 100);
        for (float v : {4.f, 25.f, 2.f, 0.f}) PutF(o, v);
        PutU(o, 0);  // square
        PutU(o, 1);  // add A
        PutF(o, 0.f);
        PutU(o, 0);  // add
        o.push_back('\0');
        o.push_back('\0');
        for (int list = 1; list < 5; ++list) {
          PutU(o, 100);
          PutU(o, 0);
        }
        if (uvVersion >= 101) PutText(o, textureName);
      });
    }
    if (version >= 108) {  // float tracks C
      Section(s, 108, [](std::string& o) {
        PutHead(o, "Flag");
        PutU(o, 2);
        for (float v : {0.f, 1.f, 160.f, 0.f}) PutF(o, v);
      });
    }
    if (version >= 109) {  // movies: tag and version after the head
      Section(s, 109, [](std::string& o) {
        PutHead(o, "Screen");
        PutU(o, 0x49564F4D);
        PutU(o, 100);
        PutText(o, "intro.bik");
        PutU(o, 4);
        PutF(o, 2.f);
        o.push_back('\1');
      });
    }
    return s;
  }

 private:
  // A list of one record when the content has the section, else an empty list.
  template <class Write>
  void Section(std::string& s, u32 since, Write write) const {
    if (content < since) {
      PutU(s, 0);
      return;
    }
    PutU(s, 1);
    write(s);
  }
};

}  // namespace motTest
