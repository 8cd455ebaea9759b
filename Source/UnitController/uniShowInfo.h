// The information floating in the 3D view above the world: short texts that
// rise and fade above a position (gold paid or refunded, people who come
// and go), text pop-ups pinned to a position until they are cleared, and
// the road transfers between the entity whose information is shown and its
// partners (its workers' houses, its granaries, its market). The module
// fills the entity kinds' hooks of the unit display while it is ignited.
// Not built yet: the floating 3D icons; the icons of the entity kinds stay
// with entGarrisonServices.
#pragma once

#include <vector>

#include "Core/krProcessInstance.h"
#include "Core/krStringBasic.h"
#include "FrameworkBase/wdModuleBase.h"
#include "Math/kmPnt3.h"

class entBase;

class uniShowInfo : public wdModuleBase, public krProcessInstance<uniShowInfo> {
 public:
  // A floating text rises this many pixels before it expires.
  static constexpr f32 kTextRise = 150.f;

  struct Text {
    kmPnt3<float> position;
    f32 offset = 0.f;  // screen pixels, negative upwards
    krWString text;
    u32 colour = 0;
  };
  struct Popup {
    krWString text;
    u32 colour = 0;
    kmPnt3<float> position;
  };
  // A road transfer: the route from the target along the roads to the shown
  // entity, raised by its kind's height. The target is only compared.
  struct Transfer {
    i32 kind = 0;
    const entBase* target = nullptr;
    std::vector<kmPnt3<float>> path;
  };

  explicit uniShowInfo(wdControllerBase* controller);
  ~uniShowInfo() override;

  void m_vIgnite(const char* name) override;
  void m_vKill() override;
  void m_vReset() override;
  void m_vRender() override;
  const char* GetName() const override { return "uniShowInfo"; }

  void SetShownEntity(const entBase* entity) { m_pShown = entity; }
  const entBase* GetShownEntity() const { return m_pShown; }
  void ClearTransfers();
  void ClearTexts() { m_texts.clear(); }
  // The entity is going: no transfer leads to it and it is no longer shown.
  void ForgetEntity(const entBase* entity);
  void AddRoadTransfer(const entBase* target, i32 kind);
  void AddFloatingText(const kmPnt3<float>& position, const krWString& text, u32 colour);
  // A value that is not 0, rounded ("%.0f").
  void AddNumberText(const kmPnt3<float>& position, f32 value, u32 colour);
  // Moves the texts up by the frame's time at the city's speed and drops
  // those that rose past kTextRise.
  void AgeTexts(f32 frameMs, f32 speedValue);
  // Pop-ups stay until they are cleared.
  void AddTextPopup(const krWString& text, const kmPnt3<float>& position, u32 colour);
  // The value written "%d".
  void AddNumberPopup(i32 value, const kmPnt3<float>& position, u32 colour);
  void ClearPopups() { m_popups.clear(); }
  const std::vector<Popup>& GetPopups() const { return m_popups; }

  const std::vector<Text>& GetTexts() const { return m_texts; }
  const std::vector<Transfer>& GetTransfers() const { return m_transfers; }
  // How far above the route a transfer of a kind goes.
  static f32 TransferHeight(i32 kind);

  // While the game plays a trailer, no floating text or transfer is made.
  static void SetTrailerModeQuery(bool (*trailer)()) { s_trailerMode = trailer; }

 private:
  bool InTrailer() const { return s_trailerMode && s_trailerMode(); }

  std::vector<Transfer> m_transfers;
  std::vector<Text> m_texts;
  std::vector<Popup> m_popups;
  const entBase* m_pShown = nullptr;
  u32 m_filledHooks = 0;

  static inline bool (*s_trailerMode)() = nullptr;
};
