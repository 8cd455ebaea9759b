// The billboard group of a doodad cell: objects drawn near the camera as
// their own meshes and, beyond the swap distance, as crowd sprites. Its
// node, under the cell, hides the far objects and queues a sprite for each
// of them every frame.
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "PrototypeController/crwPageContent.h"
#include "PrototypeController/proGroup.h"
#include "SceneGraph/sgGraphic.h"

class proPrototype;

// The prototype of a filed object (a group entity's member answers its own); null without.
const proPrototype* GetObjectPrototype(sgNode* node);

// The weather's day phase, 0 to 1, as the frame's value source holds it (the
// time-of-day factor the weather writes); 0 without one.
f32 proBillboardDayPhase(const sgDrawContext& context);

class proGraphicGroupBillboard : public sgGraphic {
 public:
  // The swap distance without weather settings, in world units.
  static constexpr f32 kDefaultDistance = 8000.f;

  explicit proGraphicGroupBillboard(proDoodadQuad* quad);
  ~proGraphicGroupBillboard() override;

  bool IsDrawable() const override { return true; }
  // In the opaque pass: hides the objects beyond the swap distance and
  // queues a sprite for each object that was hidden when the frame began,
  // showing the weather's day phase.
  void Draw(sgDrawContext& context) override;
  // The same for a camera position, a day phase and a swap distance (what
  // a frame does with the weather's).
  void PrepareSprites(const kmPnt3<float>& camera, f32 dayPhase = 0.f, f32 distance = kDefaultDistance);

  void AddObject(sgNode* node);
  void RemoveObject(sgNode* node);
  // Shows every object the node hid and forgets them all.
  void ReleaseObjects();

  size_t GetEntryCount() const { return m_entries.size(); }
  const crwRenderEntry& GetEntry(size_t i) const { return *m_entries[i].second; }

 private:
  proDoodadQuad* m_pQuad;
  std::vector<std::pair<sgNode*, std::unique_ptr<crwRenderEntry>>> m_entries;
};

class proGroupBillboard : public proGroup {
 public:
  ~proGroupBillboard() override;
  bool TryAdd(sgNode* node, bool batchHighLod, bool billboard, bool actor) override;
  bool Remove(sgNode* node) override;
  bool Refresh(sgNode*) override { return true; }
  void ReleaseObjects() override;

  proGraphicGroupBillboard* GetNode() const { return m_pNode; }

 private:
  proGraphicGroupBillboard* m_pNode = nullptr;
};
