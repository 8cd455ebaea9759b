// The scene builder: turns the import tree of a scene file into scene-graph
// nodes under a parent node, one node per import node of the class its kind
// names, each loading its side file "<scene folder>/<node name>.<ext>";
// then links what the side files name (camera and light targets, particle
// forces, LOD levels, skin bones). A builder serves one Build.
#pragma once

#include <array>

#include "Core/krPrimeHashMap.h"
#include "Core/krStringBasic.h"
#include "SceneImport/siGraph.h"
#include "SceneObject/mshMesh.h"

class sgActionCtrl;
class sgGraphEngine;
class sgNode;

struct sgBuildOptions {
  static constexpr u32 kLevelCount = 8;

  // Every light loads a light of its own instead of the bank's shared one.
  u8 m_uniqueLight = 0;
  u8 m_flags[7] = {};
  // Meshes that are LOD level i of a LOD node are not built when flag i is set.
  u8 m_skipLevel[kLevelCount] = {};
  shdLoaderSettings m_meshSettings;
};

class sgGraphBuilder {
 public:
  sgGraphBuilder();
  virtual ~sgGraphBuilder();
  sgGraphBuilder(const sgGraphBuilder&) = delete;
  sgGraphBuilder& operator=(const sgGraphBuilder&) = delete;

  // Builds the scene file's nodes under the parent and links them. The
  // engine's actions learn the scene objects' callbacks first. A scene that
  // cannot be read builds nothing; the answer is true.
  bool Build(const krString& sceneFile, sgNode* parent, sgGraphEngine* engine, const sgBuildOptions* options);
  // The node of the import node's kind, with its side file loaded, its local
  // matrix and its name; null for a skipped mesh.
  virtual sgNode* CreateNode(const krString& sceneFile, const siNode* node);
  bool BuildChildren(const krString& sceneFile, const siNode* node, sgNode* sceneNode);

  void LinkCameraTargets();
  void LinkLightTargets();
  void LinkParticleForces();
  void LinkLodLevels();
  void HideBones();

  // The callbacks of the scene objects' classes into the actions, and the
  // reader that lets shaders see the draw context.
  static void RegisterSceneObjects(sgActionCtrl& actions);

  // The side file of a node: the scene file's folder ('.' when it has
  // none), '/', the node's name with the extension in place of its own.
  // False (logged) for a name that would leave the scene's folder.
  static bool SideFilePath(krString& out, const krString& sceneFile, const krString& nodeName, const char* extension);

 private:
  typedef krPrimeHashMap<krString, sgNode*, siNameTraits, krMEMCAT_GRAPH> NodeCache;
  typedef krPrimeHashMap<krString, u8, siNameTraits, krMEMCAT_GRAPH> NameSet;

  sgNode* MakeOfKind(const krString& sceneFile, const siNode* node);
  bool IsSkippedLevel(const krString& name) const;

  sgNode* m_pParent = nullptr;
  sgGraphEngine* m_pEngine = nullptr;
  sgBuildOptions m_options;
  NodeCache m_built;
  std::array<NameSet*, sgBuildOptions::kLevelCount> m_levelNames{};
};
