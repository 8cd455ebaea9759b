// The owner of the projectiles in flight: it steps them every frame while
// the game clock runs, destroys those that have landed at the frame's
// purge, draws the arrows through the crowd renderer and their ribbons
// after the controllers, and saves them as "projectile.situation.auto".
#pragma once

#include <list>
#include <memory>
#include <vector>

#include "Core/krProcessInstance.h"
#include "Core/krTypes.h"
#include "PrototypeController/proProjectile.h"
#include "PrototypeController/proSplineShotRender.h"

class krStreamIO;
class proPuppetIA;

class proProjectileManager : public krProcessInstance<proProjectileManager> {
 public:
  static constexpr u32 kVersion = 0;
  static constexpr const char* kArrowScene = "Arrow_V1.sg";
  static constexpr const char* kArrowMotion = "Arrow_V1.anim";

  proProjectileManager();
  virtual ~proProjectileManager();
  proProjectileManager(const proProjectileManager&) = delete;
  proProjectileManager& operator=(const proProjectileManager&) = delete;

  // The content of "projectile.situation.auto" after the situation version.
  // Reading appends the saved projectiles; a damaged entry is logged and
  // leaves the live list as it was.
  virtual bool Serialize(krStreamIO* stream);
  // Re-links the saved pointers of the live projectiles.
  virtual void Link();

  // Every live projectile destroyed.
  void Reset() { Clear(); }
  // One frame: every projectile steps by the game time of the last frame.
  void Process();
  // The step with a given time in seconds.
  void Step(f32 seconds);
  // The ribbons, after the controllers' render.
  void Render() { RenderTrails(); }

  // Takes a launched projectile.
  void AddProjectile(std::unique_ptr<proProjectile> projectile);
  // A new projectile with the arrow sprite.
  std::unique_ptr<proProjectile> MakeProjectile() const;
  void QueueDelete(proProjectile* projectile);
  // The queued projectiles leave the live list and are destroyed.
  void PurgeDeleted();
  void Clear();
  // The arrows through the crowd renderer, from the prototype controller's
  // render step.
  void RenderArrows();
  void RenderTrails() { m_ribbons.Render(); }
  // The projectiles aimed at the puppet lose their target.
  void ForgetPuppet(const proPuppetIA* puppet);
  // Once the puppet kinds are loaded: the arrow's crowd motion.
  void LoadArrowSprite();

  i32 GetArrowSprite() const { return m_arrowSprite; }
  void SetArrowSprite(i32 sprite) { m_arrowSprite = sprite; }
  u32 GetCount() const { return static_cast<u32>(m_live.size()); }
  const std::list<std::unique_ptr<proProjectile>>& GetProjectiles() const { return m_live; }
  const std::vector<proProjectile*>& GetDeleteQueue() const { return m_deleteQueue; }
  proSplineShotRender& GetRibbons() { return m_ribbons; }

 private:
  std::list<std::unique_ptr<proProjectile>> m_live;
  std::vector<proProjectile*> m_deleteQueue;
  proSplineShotRender m_ribbons;
  i32 m_arrowSprite = -1;
};
