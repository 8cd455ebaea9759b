// A fishing or hunting ground: a shoal in the water or game in the woods. A
// hut built within its range works it and, while it does, the ground shows
// an animated fishing or hunting scene. A hunting ground shows a flock of
// animals instead of a model. When it runs out, its hut closes and the
// adviser says so. The resource module lists every ground, saves the list,
// finds the ground at a point and tells where a new one may go.
#pragma once

#include <vector>

#include "Core/krMem.h"
#include "Core/krProcessInstance.h"
#include "EntityController/entBase.h"
#include "FrameworkBase/wdModuleBase.h"

class FootprintTerrain;
class entAnimatedInstance;
class entResource;

enum entResourceType : i32 {
  entRESOURCE_FISHING = 0,
  entRESOURCE_HUNTING = 1,
  entRESOURCE_OTHER = 2,
};

// "fishing" 0, "hunting" 1, anything else (or none) 2; case ignored.
i32 ResourceTypeFromName(const char* name);

// The animated scene of a worked resource.
class entFishHuntAnim {
 public:
  explicit entFishHuntAnim(entResource* owner) : m_pOwner(owner) {}
  virtual ~entFishHuntAnim();
  entFishHuntAnim(const entFishHuntAnim&) = delete;
  entFishHuntAnim& operator=(const entFishHuntAnim&) = delete;

  void Start(const proPrototype* prototype);
  void ApplyLighting();
  void SetHidden(bool flag);
  bool IsHidden() const;
  const proPrototype* GetPrototype() const { return m_pPrototype; }

 private:
  entAnimatedInstance* m_pInstance = nullptr;  // owned
  sgGraphic* m_pGraphic = nullptr;             // owned
  const proPrototype* m_pPrototype = nullptr;
  entResource* m_pOwner;
  bool m_bHidden = false;
};

class entResource : public entBase {
 public:
  static constexpr u32 kVersion = 1;
  // The box of a ground that shows a flock is this high.
  static constexpr f32 kFlockBoxHeight = 10.f;
  static constexpr const char* kFishingMessage = "NOMORERESSOURCESFISHING_HUT";
  static constexpr const char* kHuntingMessage = "NOMORERESSOURCESHUNTING_HUT";

  entResource() = default;
  ~entResource() override;

  u32 GetClassID() const override { return entCLASS_RESOURCE; }
  void GetClassName(krStringBasic<char>* out) const override { out->Assign(entClassName(entCLASS_RESOURCE)); }
  entBase* CreateInstance() const override { return KR_NEW(krMEMCAT_DEFAULT, entResource); }
  bool ChangePrototype(const proPrototype* prototype) override { return (void)prototype, false; }
  void Repair(bool free) override { (void)free; }
  bool BuildGraphic() override;
  bool SetLOD(u32 stateIndex, bool force) override;
  void Destroy() override;
  bool Serialize(krStreamIO* stream) override;
  bool Link() override;
  bool IsKindOf(u32 classId) const override { return classId == entCLASS_RESOURCE || entBase::IsKindOf(classId); }
  void RemoveFromWorld() override;
  void OnHitPointsChanged(f32 oldValue, f32 newValue) override;
  bool CanDoAction(u32 action) override;
  bool IsActionEnabled(u32 action) override;
  bool DoAction(u32 action) override;

  // The hut leaves: the resource forgets it and its scene goes.
  void ForgetLinkedEntity(entBase* entity);
  void SetHut(entBase* hut);
  // Once every entity of a level is linked: the hut keeps this resource as
  // its own (levels older than the hut's link gave it none), or the
  // resource lets go of a hut that names another, which would not tell it
  // when it goes.
  void AgreeWithHut();
  entBase* GetHut() const { return m_pHut; }
  void StartWorkScene();
  void DeleteWorkScene();
  void SetWorkSceneVisible(bool flag);
  entFishHuntAnim* GetWorkScene() const { return m_pWorkScene; }
  void ReportExhausted();
  f32 GetRange() const { return m_range; }
  bool HasAnimals() const { return m_bAnimal != 0; }

 private:
  bool InEditor() const;

  f32 m_range = 0.f;
  u8 m_bAnimal = 0;
  entBase* m_pHut = nullptr;
  entFishHuntAnim* m_pWorkScene = nullptr;  // owned
  u32 m_savedHut = 0;
};

class entResourceModule : public wdModuleBase, public krProcessInstance<entResourceModule> {
 public:
  static constexpr u32 kVersion = 0;
  // The terrain test looks at least this far around a new resource, and
  // wants every cell there to be of this type (water).
  static constexpr f32 kMinTerrainRadius = 600.f;
  static constexpr u8 kWaterCellType = 5;

  explicit entResourceModule(wdControllerBase* controller) : wdModuleBase(controller), krProcessInstance(this) {}
  ~entResourceModule() override = default;

  void m_vReset() override { m_resources.clear(); }
  bool m_bSerializeSituation(krStreamIO* stream) override;
  bool m_bSerializeSituationAlt(krStreamIO* stream) override { return (void)stream, true; }
  bool m_bLinkSituation() override;
  void m_vNoSituationData() override { m_resources.clear(); }
  const char* GetName() const override { return "entResourceModule"; }
  using krProcessInstance<entResourceModule>::GetInstance;

  void AddResource(entResource* resource);
  void RemoveResource(entResource* resource);
  // Whether a resource of that radius may stand at the point: clear of the
  // other resources' ranges and, unless skipped, over water all around.
  bool IsPlaceFree(const kmPnt3<float>& point, f32 radius, bool skipTerrain) const;
  bool IsPlaceFree(const kmPnt3<float>& point, f32 radius, bool skipTerrain, const FootprintTerrain* terrain) const;
  entResource* FindResourceAt(const kmPnt3<float>& point) const;
  // The listed resource that is this entity, found by address alone (the
  // entity may be gone); null when none.
  static entResource* FindListed(const entBase* entity);
  // A resource being deleted leaves the list, nothing more.
  void Forget(const entResource* resource);
  const std::vector<entResource*>& GetResources() const { return m_resources; }

 private:
  std::vector<entResource*> m_resources;
  std::vector<u32> m_savedKeys;
};
