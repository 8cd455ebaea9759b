/*
 * Attaches a menu scene and then chooses its camera.
 */
#include "OverlayWidgetController/ovwSceneGraphView.h"

#include <cstdio>

#include "Win32/plCrt.h"

bool ovwSceneGraphView::Attach(const char* widgetName, bool loop) {
  const bool attached = koSceneGraphView::Attach(widgetName, loop);
  char name[16];
  // A rand value of 7 gives 7 % 5 + 1 = 3, so "Camera03".
  std::snprintf(name, sizeof(name), "Camera%02d", plCrt::Rand() % kCameraCount + 1);
  if (!UseCamera(name)) UseCamera(kFirstCamera);
  return attached;
}
