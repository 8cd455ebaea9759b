// The minimap in the corner of the play screen, drawn in the widget
// "WID_MINIMAP" before the widget itself: the square map of the world turned
// by 45 degrees into a diamond whose corners touch the middles of the
// widget's edges, the terrain's minimap textures drawn with the minimap
// effect, red flashes over the armies the generals show, and the footprint
// of the main camera's view. A press on the diamond moves the main camera to
// the pressed ground point. Every few seconds it asks the terrain to bring
// its minimap textures up to date.
#pragma once

#include <memory>
#include <vector>

#include "Core/krProcessInstance.h"
#include "FrameworkBase/wdModuleBase.h"
#include "Graph3D/LowLevel/kgVBDeclaration.h"
#include "Math/kmPnt2.h"
#include "Math/kmPnt3.h"

class kgVertexDx;
class koWidget;
class shdFXMinimap;
class shdFXMinimapFlash;
struct koMouseState;

class ovwMinimapModule : public wdModuleBase, public krProcessInstance<ovwMinimapModule> {
 public:
  using Point = kmPnt2<f32>;

  static constexpr const char* kWidgetName = "WID_MINIMAP";
  static constexpr const char* kMapEffect = "../Data/FxCode/Shaders/Minimap.fx";
  static constexpr const char* kFlashEffect = "MinimapFlash.fx";
  static constexpr const char* kFlashTexture = "FlashMinimap.tga";
  static constexpr u32 kLayerVertices = 4;
  // Six vertices (two triangles) per flash: the buffer draws 16 flashes.
  static constexpr u32 kFlashBufferVertices = 100;
  static constexpr u32 kMaxFlashes = kFlashBufferVertices / 6;
  // A flash pulses from a tenth of its radius to the whole of it.
  static constexpr f32 kFlashPeriod = 0.9f;
  static constexpr f32 kFlashRadius = 60000.f;
  static constexpr f32 kFlashMinPhase = 0.1f;
  // The footprint lies on this height in steps of the terrain's height
  // scale; the eye stays at least this far above it.
  static constexpr f32 kFootprintSteps = 16383.75f;
  static constexpr f32 kFootprintEyeClearance = 800.f;
  static constexpr i32 kScreenEditor = 15;
  static constexpr i32 kScreenPlay = 18;

  // One flashing spot over the map.
  struct MinimapFlash {
    f32 age = 0.f;  // seconds
    kmPnt3<float> position;
    i32 id = 0;
    u8 alive = 0;
  };

  // The [OVW_MINIMAP] settings of the global INI.
  struct Settings {
    i64 refreshInterval = 5000;  // ms
    u8 processing = 1;
    u8 minColour[4] = {255, 128, 128, 255};  // B, G, R, A
    u8 maxColour[4] = {255, 128, 128, 255};
    u32 borderColour = 0xFFFFFFFFu;  // ARGB
    void Read();
  };

  // A flash's look after `age` seconds: its radius in world units and its
  // alpha.
  struct FlashLook {
    f32 radius;
    u32 alpha;
  };
  static FlashLook LookOfFlash(f32 age);

  explicit ovwMinimapModule(wdControllerBase* controller);
  ~ovwMinimapModule() override;

  void m_vIgnite(const char* name) override;
  // Unhooks the widget, which must still exist, and frees the effects and
  // buffers.
  void m_vKill() override;
  void m_vReset() override;
  void m_vProcess() override;
  bool m_bSerializeSituation(krStreamIO*) override { return false; }
  const char* GetName() const override { return "ovwMinimapModule"; }

  // The diamond's four points (left, top, bottom, right) at depth z, the
  // map basis, and the layer's vertex elements added to the declaration;
  // answers the vertex count, 4.
  u32 SF_RebuildVBLayer(f32 z, kmPnt3<float> points[kLayerVertices], kgVBDeclaration& declaration);
  // Shows a flash for this frame: a known id stays alive, a new one starts
  // (unless kMaxFlashes are shown already).
  void AddFlash(const kmPnt3<float>& position, i32 id);

  Point WorldToMinimap(f32 x, f32 y) const;
  // Exact for any widget: the inverse of WorldToMinimap.
  kmPnt3<float> MinimapToWorld(const Point& screen) const;

  // The footprint of the current camera's view, clipped to the map, and the
  // colour of each of its points.
  void ComputeFootprint(std::vector<Point>& world, std::vector<u32>& colours) const;

  // The widget's handlers.
  static void OnDraw(koWidget* widget, std::intptr_t module);
  static bool OnMouseDown(koWidget* widget, i32 code, const koMouseState* mouse);

  koWidget* GetWidget() const { return m_pWidget; }
  f32 GetWorldWidth() const { return m_worldWidth; }
  f32 GetWorldHeight() const { return m_worldHeight; }
  const Settings& GetSettings() const { return m_settings; }
  const std::vector<MinimapFlash>& GetFlashes() const { return m_flashes; }
  i64 GetRefreshStamp() const { return m_refreshStamp; }
  const Point& GetOrigin() const { return m_origin; }
  const Point& GetAxisX() const { return m_axisX; }
  const Point& GetAxisY() const { return m_axisY; }
  shdFXMinimap* GetMapEffect() const { return m_pMapEffect.get(); }
  shdFXMinimapFlash* GetFlashEffect() const { return m_pFlashEffect.get(); }
  // The flash vertices the last draw wrote.
  u32 GetLastFlashVertexCount() const { return m_lastFlashVertices; }

  // Draws the whole minimap now (what the widget's callback does).
  void Draw();
  // Moves the main camera to the ground point under the screen point;
  // false when the point lies off the map.
  bool MoveCameraTo(const Point& screen);

 private:
  // The widget's handlers no longer reach the module.
  void Unhook();
  void RefreshWorldExtent();
  void BuildLayer();
  void DrawMap();
  void DrawFlashes(f32 dt);
  void DrawFootprint();

  koWidget* m_pWidget = nullptr;
  f32 m_worldWidth = 0.f;
  f32 m_worldHeight = 0.f;
  Settings m_settings;
  i64 m_refreshStamp = 0;
  std::shared_ptr<kgVertexDx> m_layer;
  kgVBDeclaration m_layerDeclaration;
  std::unique_ptr<shdFXMinimap> m_pMapEffect;
  std::unique_ptr<shdFXMinimapFlash> m_pFlashEffect;
  std::shared_ptr<kgVertexDx> m_flashBuffer;
  kgVBDeclaration m_flashDeclaration;
  i32 m_flashVertexCount = 0;
  u32 m_lastFlashVertices = 0;
  std::vector<MinimapFlash> m_flashes;
  Point m_origin;
  Point m_axisX;
  Point m_axisY;
};
