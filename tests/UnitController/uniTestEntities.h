// Entities of the selection's tests: an entity of any kind whose model
// box the test sets, under a graphic of one level.
#pragma once

#include "Core/krMem.h"
#include "EntityController/EntityTestSupport.h"
#include "SceneGraph/sgGraphic.h"

// Build answers a part of the graphic, the node a scene pick hits; the box
// is a square of the half side around the position.
template <class Kind>
class Boxed : public Kind {
 public:
  sgGraphic* Build(const entPrototypeData& data, f32 x, f32 y, f32 half) {
    this->SetPrototype(EntityTest::Prototypes::Of(data), false);
    sgGraphic* root = EntityTest::OneLevelGraphic();
    sgGraphic* part = KR_NEW(krMEMCAT_GRAPH, sgGraphic);
    part->SetParent(root);
    this->BuildGraphicFrom(root);
    const f32 box[6] = {-half, -half, 0.f, half, half, 300.f};
    this->SetStoredBox(box);
    this->SetLocalPosition(kmPnt3<float>(x, y, 0.f));
    return part;
  }
};
