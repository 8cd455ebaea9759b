// The logo video screen ("VIDEOSCREEN"): it keeps the resolved path of the
// logo movie and the "StopVideo" action; it shows nothing and the
// controller never runs its frame.
#pragma once

#include "Core/krStringBasic.h"
#include "GameModeController/gmoScreenModule.h"

class gmoVideoScreen : public gmoScreenModule {
 public:
  static constexpr const char* kLogoVideo = "logoKR.avi";

  explicit gmoVideoScreen(wdControllerBase* controller);
  ~gmoVideoScreen() override;
  const char* GetName() const override { return "gmoVideoScreen"; }
  void m_vIgnite(const char* name) override;
  void Show() override {}
  bool BuildWidgets() override;

  // Empty when the virtual file table has no logo movie.
  const krString& GetVideoPath() const { return m_videoPath; }

 private:
  krString m_videoPath;
};
