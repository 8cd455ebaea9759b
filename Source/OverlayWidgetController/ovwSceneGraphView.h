// A menu screen's animated scene: the widget library's scene view, seen
// through one of the scene's cameras "Camera01" to "Camera05" drawn at
// random, so that a menu looks different each time it opens.
#pragma once

#include "OverlayWidget/koSceneGraphView.h"

class ovwSceneGraphView : public koSceneGraphView {
 public:
  static constexpr int kCameraCount = 5;
  static constexpr const char* kFirstCamera = "Camera01";

  ~ovwSceneGraphView() override = default;

  // The base's attach (the widget, the scene, its main actor playing in a
  // loop or once), then the camera drawn with the C runtime's rand; a
  // scene without that camera falls back to "Camera01".
  bool Attach(const char* widgetName, bool loop);
};
