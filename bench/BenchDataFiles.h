// Data files the benchmarks write for the engine to find by name: a file
// in a folder, entered in the virtual table under its name.
#pragma once

#include <fstream>
#include <string>

#include "FrameworkBase/cVirtualTable.h"

namespace BenchDataFiles {

inline void Add(cVirtualTable& table, const std::string& folder, const std::string& name, const std::string& bytes) {
  std::ofstream(folder + "/" + name, std::ios::binary) << bytes;
  krString key;
  cVirtualTable::MakeKey(key, name.c_str());
  table.Insert(key, krString((folder + "/" + name).c_str()));
}

}  // namespace BenchDataFiles
