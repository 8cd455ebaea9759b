// A small herd of animated animals of one prototype that wander inside the
// area of their owner (a field's outline, a hunting ground's dummies or
// footprint). The area is cut once into axis-aligned roaming rectangles;
// each animal loops along a smooth curve inside one of them, walks, idles,
// and stops as soon as its next step comes too close to another animal of
// its flock. Flocks are not saved: their owners build them again.
#pragma once

#include <memory>
#include <vector>

#include "Core/krProcessInstance.h"
#include "Core/krTypes.h"
#include "FrameworkBase/wdModuleBase.h"
#include "Math/kmPnt2.h"
#include "Math/kmPolygon.h"

class entAnimatedInstance;
class entBase;
class proPrototype;
class sgGraphic;

// A roaming rectangle: its corners in the order left-bottom, left-top,
// right-top, right-bottom (bottom is the smaller y).
struct entFlockRect {
  kmPnt2<float> corners[4];
  f32 Left() const { return corners[0].x; }
  f32 Bottom() const { return corners[0].y; }
  f32 Right() const { return corners[2].x; }
  f32 Top() const { return corners[2].y; }
  f32 Width() const { return Right() - Left(); }
  f32 Height() const { return Top() - Bottom(); }
};

struct entFlockAnimal {
  entAnimatedInstance* m_pInstance = nullptr;  // owned
  sgGraphic* m_pGraphic = nullptr;             // owned
  const proPrototype* m_pPrototype = nullptr;
  f32 m_phase = 0.f;  // radians, kept in [0, 6 pi]
  kmPnt2<float> m_centre;
  kmPnt2<float> m_halfExtents;
  f32 m_frequencies[3] = {1.f, 1.f, 1.f};
  f32 m_walkTime = 0.f;   // seconds of walking left
  f32 m_pauseTime = 0.f;  // seconds of idling left; 0 while walking
  i32 m_blocker = -1;     // the animal that last stopped this one
  // Where the animal stands (its graphic's position when it has one).
  kmPnt2<float> m_position;
  i32 m_animation = -1;
};

class entFlockAnim {
 public:
  static constexpr i32 kIdleAnimation = 1;
  static constexpr i32 kWalkAnimation = 6;
  static constexpr f32 kDefaultSpeed = 1.f;
  static constexpr f32 kDefaultCollisionRadius = 200.f;
  // Half the side of the square a rectangle starts from, and its growth step.
  static constexpr f32 kGrowStep = 200.f;
  // The spine samples taken for rectangles (every 5 % of its length).
  static constexpr u32 kSpineSamples = 18;
  // Above this half-extent sum all nine frequency rows are used.
  static constexpr f32 kWideRectangle = 4000.f;
  // An animal picks among the ten largest rectangles.
  static constexpr u32 kRectangleChoice = 10;

  explicit entFlockAnim(entBase* owner) : m_pOwner(owner) {}
  virtual ~entFlockAnim();
  entFlockAnim(const entFlockAnim&) = delete;
  entFlockAnim& operator=(const entFlockAnim&) = delete;

  // The closed contour (last vertex repeating the first) becomes the area;
  // the convex flags, the spine and the rectangles follow.
  void SetArea(const kmPolygonContour& contour);
  // One animal of the prototype in one of the rectangles; the area must
  // have been set.
  void AddAnimal(const proPrototype* prototype);
  // Every animal released; area and rectangles stay.
  void Reset();
  void SetVisible(bool flag);
  // One step of every animal in view.
  void Update(f32 seconds);
  // False when another animal (other than i and those i stopped) stands
  // strictly within the collision radius of the point; it becomes i's
  // blocker.
  bool IsPositionFree(u32 i, const kmPnt2<float>& point);

  bool IsConvexVertex(u32 i) const;
  // Grows a rectangle around the point, 200 a side at a time, until it
  // meets the area's border.
  entFlockRect GrowRectangle(const kmPnt2<float>& point) const;
  bool HasVertexInRect(const entFlockRect& rect) const;

  entBase* GetOwner() const { return m_pOwner; }
  void SetSpeed(f32 speed) { m_speed = speed; }
  void SetCollisionRadius(f32 radius) { m_collisionRadius = radius; }
  f32 GetSpeed() const { return m_speed; }
  f32 GetCollisionRadius() const { return m_collisionRadius; }
  const kmPolygonContour& GetArea() const { return m_area; }
  const kmPolygonContour& GetSpine() const { return m_spine; }
  const std::vector<entFlockRect>& GetRectangles() const { return m_rectangles; }
  const std::vector<u8>& GetConvexFlags() const { return m_convex; }
  u32 GetAnimalCount() const { return static_cast<u32>(m_animals.size()); }
  entFlockAnimal& GetAnimal(u32 i) { return *m_animals[i]; }
  // Draws the spine and the animals' rectangles (the module's debug view).
  void DrawDebug() const;

  // The frequency row an animal takes for a rectangle of that half-extent
  // sum, from one draw of the generator.
  static u32 PickFrequencyRow(f32 halfExtentSum, i32 draw);
  static void FrequenciesOfRow(u32 row, f32 out[3]);

 private:
  kmPnt2<float> Mean() const;
  void FindStartEdge(u32& forward, u32& backward);
  void BuildRectangles(u32 forward, u32 backward);
  bool Inside(const kmPnt2<float>& p) const;
  void SetAnimation(entFlockAnimal& animal, i32 index);
  void PlaceGraphic(entFlockAnimal& animal, const kmPnt2<float>& from, const kmPnt2<float>& to);
  void Release(entFlockAnimal& animal);

  entBase* m_pOwner;
  std::vector<std::unique_ptr<entFlockAnimal>> m_animals;
  kmPolygonContour m_area;
  f32 m_speed = kDefaultSpeed;
  f32 m_collisionRadius = kDefaultCollisionRadius;
  kmPolygonContour m_spine;
  std::vector<u8> m_convex;
  std::vector<entFlockRect> m_rectangles;
};

// The entity controller's module that advances every flock once a frame.
// It lists the flocks without owning them and saves nothing.
class entFlockModule : public wdModuleBase, public krProcessInstance<entFlockModule> {
 public:
  explicit entFlockModule(wdControllerBase* controller) : wdModuleBase(controller), krProcessInstance(this) {}
  ~entFlockModule() override = default;

  void m_vReset() override { m_flocks.clear(); }
  void m_vProcess() override;
  void m_vRender() override;
  bool m_bSerializeSituation(krStreamIO* stream) override { return (void)stream, true; }
  const char* GetName() const override { return "entFlockModule"; }
  using krProcessInstance<entFlockModule>::GetInstance;

  void AddFlock(entFlockAnim* flock);
  void RemoveFlock(entFlockAnim* flock);
  void Update(f32 seconds);
  const std::vector<entFlockAnim*>& GetFlocks() const { return m_flocks; }
  void SetDebug(bool flag) { m_bDebug = flag ? 1 : 0; }
  bool IsDebug() const { return m_bDebug != 0; }

 private:
  u8 m_bDebug = 0;
  std::vector<entFlockAnim*> m_flocks;
};
