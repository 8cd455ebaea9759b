// The table of one LOD file: level names and distance limits, nearest first.
#pragma once

#include <vector>

#include "Core/krStringBasic.h"
#include "Core/krTypes.h"

class krStreamIO;

class sgLodInstance {
 public:
  static constexpr u32 kVersionWritten = 100;

  // Reads the file and sorts its levels by distance (equal distances keep
  // their file order). A file that does not open, or whose records are cut
  // short or counted beyond its size, is reported and leaves the table empty.
  bool Load(const krString& fileName);
  // The records of a stream, as Load reads them from a file.
  bool Read(krStreamIO* stream);

  std::vector<f32> m_distances;
  std::vector<krString> m_names;
};
