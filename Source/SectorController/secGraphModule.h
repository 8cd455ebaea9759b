// The registry of every 3D object placed in the world: the world's scene
// graph and its render engine, the sector quad-tree under the scene root,
// and the scene loaded on request.
#pragma once

#include <memory>

#include "Core/krStringBasic.h"
#include "FrameworkBase/wdModuleBase.h"
#include "GeneralController/genModuleOptionGraph.h"
#include "Graph3D/LowLevel/kgDeviceObjectListener.h"
#include "Math/kmFrustum.h"
#include "SceneGraph/sgDrawContext.h"
#include "SectorController/secCutSceneFX.h"
#include "SectorController/secGraphQuadTree.h"
#include "User32/plUser32Types.h"

class proSceneActionCtrl;
class kgShadowMapCtrl;
class kgTextureDx;
class lgtLight;
class sgGraphEngine;
class sgLight;
class sgRoot;

// The graphic options run the scene's level-of-detail and culling passes
// with the active camera through this module while it is ignited.
class secGraphModule : public wdModuleBase, public genScenePasses {
 public:
  static constexpr u32 kRebuildMessage = 0x20001;
  static constexpr f32 kBorder = 3200.f;
  // The deepest tree built: 4^8 leaves already cover the largest map in
  // squares of a few blocks.
  static constexpr i32 kMaxDepth = 8;
  static constexpr const char* kDefaultScene = "../Data/_Scene/SnowGarden.sg";
  // The editor page "Graph" and its "..." button beside "Load Scene :".
  static constexpr i32 kPageDialog = 802;
  static constexpr i32 kIdcLoadScene = 8010;

  explicit secGraphModule(wdControllerBase* controller);
  ~secGraphModule() override;

  void m_vIgnite(const char* name) override;
  void m_vKill() override;
  // Quad-tree nodes and doodad cells under the scene root are deleted with
  // everything in them; other nodes are hung back; the tree is rebuilt.
  void m_vReset() override;
  void m_vProcess() override;
  // Updates, culls (with the culling volume, when one is given) and draws
  // the scene.
  void m_vRender() override;
  // Reading resets the module; it keeps no entry (false both ways).
  bool m_bSerializeSituation(krStreamIO* stream) override;
  bool m_bSerializeSituationAlt(krStreamIO* stream) override { return m_bSerializeSituation(stream); }
  const char* GetName() const override { return "secGraphModule"; }
  virtual void OnMessage(u32 id);

  bool InsertInQuadTree(sgNode* node);
  bool InsertInQuadTreeRect(sgNode* node, const secGraphQuadTree::Rect& rect);
  void RebuildQuadTree();
  void SF_PrepareQuadTree();
  void SetSceneToLoad(const char* name);
  void LoadScene(const char* name);
  // A scene file of the virtual file table built under the node with this
  // engine; false when the file is absent or nothing was built.
  bool BuildSceneInto(const char* file, sgNode* into);
  void SetWireframe(u8 flag) { m_bWireframe = flag; }
  static constexpr f32 kShadowDensity = 0.5f;
  static constexpr f32 kShadowBias = -0.002f;
  // The largest shadow-map edge asked of the device.
  static constexpr u32 kMaxShadowMapSize = 8192;

  // The shadow pass: nothing without a shadow path; a shadow-map size of 0
  // or less switches the path off for good. Otherwise the shadow light is
  // placed over the view, the scene's shadow casters are drawn from it into
  // a square map of that size, and the map, the light's position and its
  // matrices go to the shadow plug-in for the receivers of the main render.
  void RenderShadowMap();
  void RunShadowPass(kgShadowMapCtrl* shadows, f32 shadowMapSize);
  // Places the shadow light over what the engine's camera sees, 20 degrees
  // above the weather's sun.
  void FitShadowLight();
  const std::shared_ptr<lgtLight>& GetShadowLight() const { return m_shadowLight; }
  // The shadow light as a light node: the module's own light, which lights
  // the meshes of the scene's objects beside the weather's; null once the
  // light is let go.
  sgLight* GetLightNode() const { return m_pLightNode; }
  // Before the ground receives shadows: the shadow plug-in is ready while
  // the shadow-map size is above 0.
  void PrepareShadowReceivers();
  // The last map let go by the light, the plug-in and the module (the
  // device cannot be reset while anything holds it); the next pass draws
  // a new one.
  void ReleaseShadowMap();
  // The weather module lets the shadow light go at its kill.
  void DeleteLight();
  // The plug-ins the shaders read: the season factor's value plug-in.
  void SetSeasonFactor(f32 factor);
  // Where the pass takes the sun's direction: the current weather's,
  // registered by the environment. False when there is none.
  typedef bool (*SunDirectionSource)(f32 direction[3]);
  static void SetSunDirectionSource(SunDirectionSource source);
  // The weather's sun light as the trees take it: diffuse and ambient
  // colours (r, g, b, a) and the light's multiplier; false without weather.
  typedef bool (*TreeLightSource)(f32 diffuse[4], f32 ambient[4], f32* scale);
  static void SetTreeLightSource(TreeLightSource source);
  // After the scene: the trees its nodes listed, lit by the weather, at the
  // engine clock's time.
  static void RenderTrees();
  // The distance beyond which far trees and decor become sprites: the
  // weather's, handed over each step; 8000 without weather.
  static constexpr f32 kDefaultBillboardDistance = 8000.f;
  void SetBillboardDistance(f32 distance) { m_billboardDistance = distance; }
  f32 GetBillboardDistance() const { return m_billboardDistance; }
  // The weather's light node, which lights the meshes of the scene's
  // objects beside the module's own lights; null without weather.
  void SetWeatherLightNode(sgLight* node) { m_pWeatherLight = node; }
  sgLight* GetWeatherLightNode() const { return m_pWeatherLight; }
  // The view volume the next renders cull with (the camera's); null: none.
  void SetCullingVolume(const kmFrustum* volume);
  // The volume the next render culls with; null before one is given.
  const kmFrustum* GetCullingVolume() const { return m_bCull ? &m_cullVolume : nullptr; }
  void SelectLod(const kmPnt3<float>& eye, f32 coeff) override;
  void Cull(const kmFrustum& volume) override { SetCullingVolume(&volume); }

  sgGraphEngine* GetGraphEngine() const { return m_pEngine.get(); }
  sgRoot* GetSceneRoot() const;
  secGraphQuadTree* GetQuadTree() const { return m_pQuadTree; }
  f32 GetExtentX() const { return m_extentX; }
  f32 GetExtentY() const { return m_extentY; }
  sgDrawContext& GetDrawContext() { return m_context; }
  const krString& GetSceneToLoad() const { return m_sceneName; }
  // The page's window; null without the controllers tab window.
  HWND GetPage() const { return m_hPage; }

  secCutSceneFX* GetCutSceneFX() const { return m_pCutScene.get(); }

 private:
  // Lets the last shadow map go before the device is reset.
  class ShadowMapListener : public kgDeviceObjectListener {
   public:
    explicit ShadowMapListener(secGraphModule* owner) : m_pOwner(owner) {}
    void InvalidateDeviceObjects() override { m_pOwner->ReleaseShadowMap(); }

   private:
    secGraphModule* m_pOwner;
  };

  // The shadow light and its node, made on first use: no hardware light,
  // casting shadows, orthographic.
  lgtLight& ShadowLight();
  void ReleaseLightNode();

  std::unique_ptr<secCutSceneFX> m_pCutScene;
  std::unique_ptr<proSceneActionCtrl> m_pActions;
  std::unique_ptr<sgGraphEngine> m_pEngine;
  secGraphQuadTree* m_pQuadTree = nullptr;  // owned by the scene root
  sgDrawContext m_context;
  kmFrustum m_cullVolume;
  u8 m_bCull = 0;
  krString m_sceneName;
  u8 m_bLoadPending = 0;
  u8 m_bWireframe = 0;
  HWND m_hPage = nullptr;
  f32 m_extentX = 0.f;
  f32 m_extentY = 0.f;
  std::shared_ptr<lgtLight> m_shadowLight;
  // The node stands for the shadow light, which the fitter places: it is
  // hung nowhere, so no place of its own is written into the light.
  sgLight* m_pLightNode = nullptr;
  sgLight* m_pWeatherLight = nullptr;  // the environment's
  f32 m_billboardDistance = kDefaultBillboardDistance;
  // The last shadow map as a texture object, kept while the pool hands out
  // the same map.
  std::shared_ptr<kgTextureDx> m_shadowTexture;
  ShadowMapListener m_shadowMapListener{this};
  bool m_bListening = false;
};
