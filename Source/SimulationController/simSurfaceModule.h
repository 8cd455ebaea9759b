// The surface areas of the fields: one layer per field prototype, the
// mouse tool that draws a new field polygon, and the point and polygon
// queries against every field. The layers are made while the prototype
// database loads, before the simulation controller exists, so their list
// lives with the module's class and outlives its instances; the prototype
// database empties it when it unloads.
#pragma once

#include <memory>
#include <vector>

#include "Core/krProcessInstance.h"
#include "FrameworkBase/wdModuleBase.h"
#include "Math/kmPnt2.h"
#include "Math/kmPnt3.h"
#include "Math/kmPolygon.h"
#include "SimulationController/simSurfaceLayer.h"

struct genEventArgs;
class krINI;

class simSurfaceModule : public wdModuleBase, public krProcessInstance<simSurfaceModule> {
 public:
  static constexpr u32 kVersion = 0;
  static constexpr u32 kCacheVersion = 0;
  // A click within this distance of the first point on both axes closes
  // the polygon.
  static constexpr f32 kCloseDistance = 500.f;
  // Drawn points float above the ground.
  static constexpr f32 kPointRise = 35.f;
  static constexpr f32 kCubeEdge = 200.f;
  static constexpr u32 kLineColour = 0xFF8080FFu;
  static constexpr u32 kCubeOutline = 0xFF8080FFu;
  static constexpr u32 kCubeFill = 0x808080FFu;

  explicit simSurfaceModule(wdControllerBase* controller) : wdModuleBase(controller), krProcessInstance(this) {}
  ~simSurfaceModule() override = default;

  void m_vIgnite(const char* name) override;
  void m_vReset() override;
  void m_vRender() override;
  bool m_bSerializeSituation(krStreamIO* stream) override;
  bool m_bSerializeSituationAlt(krStreamIO* stream) override { return (void)stream, true; }
  bool m_bLinkSituation() override;
  const char* GetName() const override { return "simSurfaceModule"; }
  using krProcessInstance<simSurfaceModule>::GetInstance;

  // The layers, in the order they were added.
  static const std::vector<std::unique_ptr<simSurfaceLayer>>& GetLayers();
  static void AddLayer(std::unique_ptr<simSurfaceLayer> layer);
  static void DeleteLayers();
  static simSurfaceLayer* FindLayer(const proPrototype* prototype);
  // A field prototype read from its INI gets its layer.
  static void AddLayerFromIni(const proPrototype* prototype, krINI& ini);
  // The prototype cache's block of layers. Reading makes the layers aside;
  // LinkLayers gives them their prototypes and puts them in place, or drops
  // them when the cache is refused.
  static bool SerializeLayers(krStreamIO* stream);
  static void LinkLayers(bool keep);

  simSurfaceArea* FindAreaAt(const kmPnt2<float>& point) const;
  bool IsInsideAnyArea(const kmPnt2<float>& point) const;
  bool OverlapsAnyArea(const kmPolygonContour& polygon) const;
  // A field of the prototype's layer over the entity's footprint (a fixed
  // field being placed); null when the prototype has no layer.
  simSurfaceArea* CreateAreaForEntity(const proPrototype* prototype, const kmPolygonContour& footprint);
  void SetCurrentPrototype(const proPrototype* prototype) { m_pCurrentPrototype = prototype; }
  const proPrototype* GetCurrentPrototype() const { return m_pCurrentPrototype; }

  // The mouse tool, with the ground point under the event already picked
  // (the action callbacks pick it).
  void DownLeftAt(const kmPnt3<float>& ground);
  void MoveAt(const kmPnt3<float>& ground);
  void DownRight();
  const std::vector<kmPnt3<float>>& GetDrawnPoints() const { return m_drawn; }
  bool IsDrawing() const { return m_bDrawing; }

  static void OnDownLeft(const genEventArgs& args, void* object);
  static void OnDownRight(const genEventArgs& args, void* object);
  static void OnDragLeft(const genEventArgs& args, void* object);
  static void OnMove(const genEventArgs& args, void* object);

 private:
  static bool Near(const kmPnt3<float>& a, const kmPnt3<float>& b);
  void ClosePolygon();

  std::vector<kmPnt3<float>> m_drawn;
  const proPrototype* m_pCurrentPrototype = nullptr;
  bool m_bDrawing = false;
};
