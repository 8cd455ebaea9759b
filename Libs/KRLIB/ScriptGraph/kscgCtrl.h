// The scene-graph natives: script functions that build and change a 3D
// scene directly in one scene graph (meshes, actors, lights, cameras and
// targets created under its root, nodes found by name, moved, linked and
// destroyed, lights coloured and aimed, the background colour, a line of
// text on screen). Scripts name every node by its node name; there are no
// handles. One instance exists, destroyed with the core's singletons.
#pragma once

#include <memory>
#include <vector>

#include "Core/krSingleton.h"
#include "Core/krStringBasic.h"
#include "Core/krTypes.h"

class kscCompilator;
class kscFunctionCtrl;
class sgGraphEngine;
class sgNode;

// A search for the first node of a name (without regard to case) and,
// when the type flag is set, of a type id: the root itself first, then
// depth first through the children in their order.
struct kscgFindNodeAction {
  u8 m_bMatchType = 0;
  krString m_name;
  i32 m_typeId = 0;
  sgNode* m_pResult = nullptr;

  // True when the node matches; it then becomes the result.
  bool Visit(sgNode* node);
  sgNode* Run(sgNode* root);
};

// The first node of that name (and type, when typeId is not -1) below and
// including the root; null when none.
sgNode* kscgFindNode(sgNode* root, const krString& name, i32 typeId);

class kscgCtrl : public krSingleton {
 public:
  // Builds an animated actor from a scene file and queues the motion file
  // on it; keeps a reference to the motion in `keptMotions`. The scene
  // objects' actor loader unless another is set; without one sgCreateActor
  // reports and does nothing.
  using ActorBuilder = sgNode* (*)(sgGraphEngine* engine, const krString& sceneFile, const krString& motionFile,
                                   std::vector<std::shared_ptr<void>>& keptMotions);

  // Makes the one instance and binds the natives; nothing when it exists.
  // The function table is the compiler's.
  static void Create(kscCompilator* compiler, sgGraphEngine* engine);
  static kscgCtrl* GetInstance();
  ~kscgCtrl() override;

  static void SetActorBuilder(ActorBuilder builder);
  static ActorBuilder GetActorBuilder();

  // A file named by a script must stay in the data folder: a relative path
  // that never climbs above its start, or one below "..\DATA".
  static bool IsDataPath(const krString& path);

  sgGraphEngine* GetEngine() const { return m_pEngine; }
  // The scene graph the natives work in from now on; null: none (the
  // natives then find nothing and create nothing).
  void SetEngine(sgGraphEngine* engine) { m_pEngine = engine; }
  sgNode* GetRoot() const;
  std::vector<std::shared_ptr<void>>& GetKeptMotions() { return m_keptMotions; }

  // Made by Create only.
  kscgCtrl(kscCompilator* compiler, sgGraphEngine* engine);

 private:
  void RegisterFunctions(kscFunctionCtrl& functions);

  kscCompilator* m_pCompiler;
  sgGraphEngine* m_pEngine;
  std::vector<std::shared_ptr<void>> m_keptMotions;
};
