// The module of the puppets: the townspeople and soldiers. Its ignite makes
// the puppet manager, the shadows and the puppet scenes; each frame it
// selects and draws the visible puppets through the crowd renderer.
#pragma once

#include <memory>

#include "Core/krProcessInstance.h"
#include "FrameworkBase/wdModuleBase.h"

class crwRender;
struct crwRenderEntry;
class proPuppetManager;
class proPuppetShadow;
class proSceneManager;

class proPuppetModule : public wdModuleBase, public krProcessInstance<proPuppetModule> {
 public:
  explicit proPuppetModule(wdControllerBase* controller);
  ~proPuppetModule() override;
  const char* GetName() const override { return "proPuppetModule"; }
  void m_vIgnite(const char* name) override;
  void m_vKill() override;
  void m_vProcess() override;
  void m_vRender() override;
  bool m_bSerializeSituation(krStreamIO*) override { return false; }
  bool m_bSerializeSituationAlt(krStreamIO*) override { return true; }

  // Draws the puppets' shadows of the frame.
  void RenderShadows();
  void SetCrowdRenderer(const std::shared_ptr<crwRender>& crowd) { m_crowd = crowd; }
  const std::shared_ptr<crwRender>& GetCrowdRenderer() const { return m_crowd; }
  void QueueCrowdEntry(crwRenderEntry* entry);
  // The crowd motion index of a model's animation, by names the virtual
  // file table resolves or by resolved paths; -1 when the crowd file has
  // none.
  i32 RegisterCrowdMotion(const char* sceneFile, const char* motionFile);
  i32 RegisterCrowdMotionPaths(const char* scenePath, const char* motionPath);
  proPuppetShadow* GetShadows() const { return m_pShadows; }
  using krProcessInstance<proPuppetModule>::GetInstance;

 private:
  void Release();
  // The sector graph culls puppet scene nodes and the kinds' actors by the
  // puppets' own tests.
  void RegisterCulling();

  proPuppetShadow* m_pShadows = nullptr;
  std::shared_ptr<crwRender> m_crowd;
  proPuppetManager* m_pManager = nullptr;
  proSceneManager* m_pScenes = nullptr;
};
