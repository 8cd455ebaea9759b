// Free functions of the entity graphics: the switch of state models made
// from a prototype, and the owner and visibility helpers of scene nodes.
#pragma once

#include <vector>

#include "Core/krTypes.h"

class entBase;
class sgGraphic;
class sgLod;
class sgNode;
class sgSwitch;
struct entPrototypeData;
struct sgBuildOptions;

// The switch of the prototype's state models with levels (1 to 3) of
// detail each; null (logged) for another level count or an option that is
// not a level-of-detail node.
sgSwitch* CreateSwitchObject(const entPrototypeData& data, u32 levels);
// A drawable root over that switch, its last level shown and the footprint
// as its box; null when the switch cannot be made.
sgGraphic* CreatePrototypeGraphic(const entPrototypeData& data, u32 levels);
sgLod* FindLodNode(sgSwitch* sw);
// The level-of-detail node of a drawable made over a state-model switch
// (its active option's); null when there is none.
sgLod* FindGraphicLod(const sgGraphic* root);
// The graphic options' geometry quality applied to an actor's build: 1 skips
// the finest level of every level-of-detail node, 2 the two finest.
void entSetReducedGeometry(sgBuildOptions& options, i32 geometryQuality);
// Every node of the type under the node (inactive switch options included).
void CollectNodesOfType(sgNode* node, i32 type, std::vector<sgNode*>& out);
// The first node of that name (case ignored) under the node, itself first.
sgNode* FindNodeByName(sgNode* node, const char* name);
void SetNodeTreeVisible(sgNode* node, bool flag);
// Lights the mesh like the scene: its lights cleared, then the weather's
// light and the sector graph's light, each with weight 1.
void LightMeshLikeScene(sgNode* mesh);
entBase* GetNodeEntity(const sgNode* node);
// The doodad grid's view of a node's owner record (see proDoodadModule).
bool entDoodadOwner(sgNode* node, struct proDoodadOwner* out);
// Files the node in the doodad grid with its prototype's batch and
// billboard flags, or takes it out.
void entFileDoodad(sgNode* node, const class proPrototype* prototype);
void entUnfileDoodad(sgNode* node);
