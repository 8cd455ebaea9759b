// The information floating in the 3D view above the world: short texts that
// rise and fade above a position (gold paid or refunded, people who come
// and go), text pop-ups pinned to a position until they are cleared, the
// road transfers between the entity whose information is shown and its
// partners (its workers' houses, its granaries, its market), and the
// floating 3D icons over entities and places. The module fills the entity
// kinds' hooks of the unit display while it is ignited.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "Core/krProcessInstance.h"
#include "Core/krStringBasic.h"
#include "FrameworkBase/wdModuleBase.h"
#include "Math/kmPnt3.h"

class entBase;
struct entTroopHooks;
class kgFontDx;
class sgActor;
class sgGraphic;
class sgLight;
class sgNode;

// What the icons need of the sectors' scene engine, filled by the world that
// runs both: a scene file loaded under a node (false when the file is not
// in the virtual file table or nothing loads), and the node the icons hang
// under (null: no icon can show).
struct uniIconScenes {
  std::function<bool(const char* scene, sgNode* into)> load;
  std::function<sgNode*()> root;
  // The light that lights the icons' meshes (the sector's).
  std::function<sgLight*()> light;
};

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

  // Floating 3D icons: a scene at the offset from the node (the offset alone
  // without one), for the lifetime in seconds (negative: until deleted).
  // The handle answered stands for the icon until DeleteIcon.
  static constexpr f32 kIconStep = 450.f;
  static constexpr f32 kDefaultIconDistance = 150.f;
  struct Icon {
    sgActor* actor = nullptr;  // owned, under the icons' root
    f32 lifetime = -1.f;
    f32 age = 0.f;
    ~Icon();
  };
  static void SetIconScenes(uniIconScenes scenes) { s_iconScenes = std::move(scenes); }
  Icon* CreateIcon(sgNode* node, const kmPnt3<float>& offset, const char* scene, f32 lifetime);
  // An icon at the entity's height plus the icon distance above it.
  Icon* AddIconAboveEntity(entBase* entity, const char* scene);
  // The entity's icons of the indicator kinds 0 to 8, stacked from its
  // graphic top plus the icon distance, each next one kIconStep higher.
  void ArrangeEntityIcons(entBase* entity);
  // An unknown handle is ignored.
  void DeleteIcon(const void* icon);
  void ClearIcons() { m_icons.clear(); }
  void SetIconsVisible(bool visible);
  // Ages the icons of a lifetime by the frame's seconds and drops those
  // past it.
  void AgeIcons(f32 frameSeconds);
  // Every icon's actor at the time (milliseconds) with its motion applied.
  void AnimateIcons(f32 time);
  const std::vector<std::unique_ptr<Icon>>& GetIcons() const { return m_icons; }
  f32 GetIconDistance() const { return m_iconDistance; }

  const std::vector<Text>& GetTexts() const { return m_texts; }
  const std::vector<Transfer>& GetTransfers() const { return m_transfers; }
  // How far above the route a transfer of a kind goes.
  static f32 TransferHeight(i32 kind);

  // While the game plays a trailer, no floating text or transfer is made.
  static void SetTrailerModeQuery(bool (*trailer)()) { s_trailerMode = trailer; }

 private:
  void FillTroopDrawing(entTroopHooks& troops);
  // The icon scene's motion (the scene file with the extension "anim"),
  // when the data has one, played on the icon's channel 0.
  static void PlayIconMotion(sgActor& actor, const char* scene);
  bool InTrailer() const { return s_trailerMode && s_trailerMode(); }

  std::vector<Transfer> m_transfers;
  std::vector<Text> m_texts;
  std::vector<Popup> m_popups;
  std::vector<std::unique_ptr<Icon>> m_icons;
  f32 m_iconDistance = kDefaultIconDistance;
  kgFontDx* m_pPopupFont = nullptr;  // the font list's
  const entBase* m_pShown = nullptr;

  static inline bool (*s_trailerMode)() = nullptr;
  static inline uniIconScenes s_iconScenes;
};
