// The game's widget manager: the widget library's manager with the game's
// start-up of the 2D interface. Init loads the root definition file of a
// folder ("overlay.ini", its #INCLUDE parents and its "_graphics.ini"
// companion), the texts of the language the global INI chooses, and the
// overlay texture pages; it records every widget and picture name that was
// defined and adapts the layout, made for 800 x 600, to the screen.
#pragma once

#include <vector>

#include "Core/krProcessInstance.h"
#include "Core/krStringArray.h"
#include "Core/krStringBasic.h"
#include "OverlayWidget/koWidgetManager.h"

class ovwOverlayWidgetManager : public koWidgetManager, public krProcessInstance<ovwOverlayWidgetManager> {
 public:
  // The game's manager (the library's GetInstance gives the process's
  // widget manager, which Init makes this one).
  using krProcessInstance<ovwOverlayWidgetManager>::GetInstance;
  static constexpr f32 kLayoutWidth = 800.f;
  static constexpr f32 kLayoutHeight = 600.f;
  // A widget right of this part of the reference width keeps its distance
  // to the right edge.
  static constexpr f32 kRightPart = 0.65f;
  static constexpr const char* kRootName = "overlay";
  static constexpr const char* kPageFile = "../Data/OverlayTexturePage.dat";
  // Compressed pages where the device can, 1024 pixels a side.
  static constexpr i32 kPageColourType = 27;
  static constexpr i32 kPageSize = 1024;

  ovwOverlayWidgetManager();
  ~ovwOverlayWidgetManager() override;

  // The whole interface of a root folder ending in a slash; false (logged)
  // while running, when the base cannot start or without a root file.
  bool Init(const char* rootFolder);
  // Stops a running manager: the base's reset; false when not initialised.
  bool m_bGlobalReset();

  bool IsRunning() const { return m_bRunning != 0; }
  bool IsDefined(const char* name) const;
  bool IsGraphicDefined(const char* name) const;
  const krStringList& GetWidgetNames() const { return m_widgetNames; }
  const krStringList& GetDefinitionFiles() const { return m_definitionFiles; }
  const krStringList& GetGraphicNames() const { return m_graphicNames; }
  const std::vector<krStringList>& GetNamesPerFile() const { return m_namesPerFile; }
  const krString& GetLanguage() const { return m_language; }

  // The layout made for the reference size adapted to a screen of w x h;
  // the free-player boxes are laid out whatever the size.
  void AdaptLayout(f32 width, f32 height);
  f32 GetReferenceWidth() const { return m_referenceWidth; }
  f32 GetReferenceHeight() const { return m_referenceHeight; }

  // A press on a clickable widget (one of the definition files, with a
  // click handler and no press handler) never falls through to the 3D view:
  // such widgets, from the given one down (null: the root), get a press
  // handler that takes the press.
  void InstallClickGuards(koWidget* widget);
  // The texts of the language ([DISPLAY_PARAM] "LANGUAGE", "uk" by
  // default): every "*_<language>.ini" under the folder's "texts/", each
  // read again in place of the one loaded before.
  void LoadLanguageTexts(const krString& folder);

 private:
  void RecordNames(const krString& graphicsFile, const krString& rootFile);
  void AdaptWidget(koWidget& widget, f32 width, f32 height);
  void LayoutFreePlayerBoxes(f32 width);
  koWidget* Find(const char* name) const { return FindWidget(name, nullptr); }

  krString m_language;
  krStringList m_widgetNames;
  krStringList m_definitionFiles;
  krStringList m_graphicNames;
  std::vector<krStringList> m_namesPerFile;
  u8 m_bRunning = 0;
  u8 m_bInitialised = 0;
  f32 m_referenceWidth = kLayoutWidth;
  f32 m_referenceHeight = kLayoutHeight;
};

// The game's manager, null while none exists; other subsystems redraw the
// interface through it outside the frame.
ovwOverlayWidgetManager* GetOverlayWidgetManager();
