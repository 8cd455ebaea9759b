// The mesh bank: tri-meshes shared by their upper-cased file name, or kept
// apart under unique keys, and the loads of shared tri-mesh vertex data.
#pragma once

#include <memory>

#include "Graph3D/LowLevel/kgBank.h"
#include "Graph3D/Mesh/mshTriMesh.h"
#include "Graph3D/Mesh/mshTriMeshData.h"

class mshBank : public kgBank<mshTriMesh> {
 public:
  mshBank() : kgBank<mshTriMesh>("nMesh") {}

  // The entry of the upper-cased file name, read from the file on a miss;
  // with `unique`, always a new tri-mesh (with its own vertex data) under a
  // unique key. A file that cannot be read still gives an empty tri-mesh.
  std::shared_ptr<mshTriMesh>& Load(const char* fileName, bool unique);

  // Vertex data read from the path, stored under the key (an existing entry
  // takes the new data).
  static void LoadTriMeshData(kgBank<mshTriMeshData>& bank, const char* path, const krString& key);
  // The key made unique with the tri-mesh data counter.
  static void MakeUniqueKey(krString& key);
};
