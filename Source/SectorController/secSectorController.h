// The sector controller: the template, carpet and graph modules in their
// fixed order, and the registry that finds the quad-tree leaf covering a
// world position by its sector key.
#pragma once

#include <unordered_map>

#include "Core/krProcessInstance.h"
#include "FrameworkBase/wdControllerBase.h"
#include "Math/kmPnt3.h"
#include "SectorController/secGraphModule.h"

class secModuleTemplate;
class secCarpetModule;

class secSectorController : public wdControllerBase, public krProcessInstance<secSectorController> {
 public:
  enum Module : u32 { kTemplate, kCarpet, kGraph, kModuleCount };

  secSectorController();
  ~secSectorController() override;

  void m_vIgnite(const char* name) override;
  void m_vKill() override;
  void m_vReset() override;
  void m_vProcess() override;
  void m_vPrepareRender() override;
  void m_vRender() override;
  // The graph module is reset first, then the modules' entries are read.
  bool m_bLoadSituation(krFileZipDir* archive) override;
  // True when every entry offered was written (no module here keeps one).
  bool m_bSaveSituation(krFileZipDir* archive) override;
  bool m_bLinkSituation() override;
  // 0x20001 rebuilds the quad-tree; other messages are ignored.
  void m_vOnMessage(u32 id, std::intptr_t param1, std::intptr_t param2) override;
  void m_vResetTime() override;
  void m_vSetPaused(u8 flag) override;

  // False (reported) when the key holds a leaf already: the first stays.
  bool RegisterLeaf(i32 key, secGraphQuadTree* leaf);
  secGraphQuadTree* FindLeaf(i32 key) const;
  i32 SectorKeyAt(const kmPnt3<f32>& point) const;
  void ClearLeaves() { m_leaves.clear(); }
  u32 GetLeafCount() const { return static_cast<u32>(m_leaves.size()); }

  secGraphModule* GetGraphModule() const { return m_pGraph; }
  wdModuleBase* GetModule(u32 index) const { return index < kModuleCount ? m_modules[index] : nullptr; }

 private:
  template <class Op>
  void ForEach(Op op);
  void DestroyModules();

  wdModuleBase* m_modules[kModuleCount] = {};
  secGraphModule* m_pGraph = nullptr;
  i32 m_processRasters[kModuleCount] = {};
  i32 m_renderRasters[kModuleCount] = {};
  std::unordered_map<i32, secGraphQuadTree*> m_leaves;
};

// The live sector controller and its graph module, null without one.
secSectorController* GetSectorController();
secGraphModule* GetSecGraphModule();
