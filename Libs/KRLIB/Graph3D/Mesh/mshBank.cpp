/*
 * Creates meshes and their vertex data under bank keys, with one running counter for meshes and
 * another for vertex data.
 */
#include "Graph3D/Mesh/mshBank.h"

namespace {

// The process-wide counters of unique keys, each starting at 1.
i32 NextTriMeshNumber() {
  static i32 counter = 0;
  return ++counter;
}

i32 NextTriMeshDataNumber() {
  static i32 counter = 0;
  return ++counter;
}

}  // namespace

std::shared_ptr<mshTriMesh>& mshBank::Load(const char* fileName, bool unique) {
  krString key(fileName);
  key.ToUpper();
  if (unique) {
    kgFormatUniqueKey(key, NextTriMeshNumber());
  } else {
    std::shared_ptr<mshTriMesh>& entry = FindOrAdd(key);
    if (entry) return entry;
  }
  // For a shared mesh this finds the empty entry added above; for a unique one it adds the entry
  // under the numbered key.
  std::shared_ptr<mshTriMesh>& entry = FindOrAdd(key);
  entry = std::make_shared<mshTriMesh>();
  entry->SetBankKey(key);
  entry->Load(fileName, unique);
  return entry;
}

void mshBank::LoadTriMeshData(kgBank<mshTriMeshData>& bank, const char* path, const krString& key) {
  bank.FindOrAdd(key) = std::make_shared<mshTriMeshData>(path);
}

void mshBank::MakeUniqueKey(krString& key) { kgFormatUniqueKey(key, NextTriMeshDataNumber()); }
