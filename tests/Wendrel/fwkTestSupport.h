// Helpers of the frame window tests: captured editor reports, a runtime tree
// of its own as the current folder, and a frame that records its calls.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "Core/krLogChannelManager.h"
#include "FrameworkBase/fwkFrameWnd.h"
#include "FrameworkBase/wdLogChannels.h"
#include "Graph2D/kgColorTypeDx.h"
#include "Graph2D/kgImageClass.h"
#include "TestSupport.h"

namespace fwkTest {

// The editor channels and the default handler report into the capture while
// it lives.
class EditorLogCapture : public TestSupport::LogCapture {
 public:
  EditorLogCapture()
      : TestSupport::LogCapture({wdLOG_EDITOR_INFO, wdLOG_EDITOR_ERROR, wdLOG_EDITOR_WARNING, wdLOG_EDITOR_TRACE}) {}

  // Nothing reached the editor channels.
  bool EditorQuiet() const {
    for (i32 id : {wdLOG_EDITOR_INFO, wdLOG_EDITOR_ERROR, wdLOG_EDITOR_WARNING, wdLOG_EDITOR_TRACE})
      if (HasOn(id)) return false;
    return true;
  }
};

// A fresh runtime tree (bin beside data) whose bin folder is the current
// folder while it lives.
class RuntimeTree {
 public:
  RuntimeTree() {
    char pattern[] = "/tmp/fwkTreeXXXXXX";
    m_root = mkdtemp(pattern);
    std::filesystem::create_directories(m_root / "bin");
    std::filesystem::create_directories(m_root / "data" / "system");
    m_previous = std::filesystem::current_path();
    std::filesystem::current_path(m_root / "bin");
  }
  ~RuntimeTree() {
    std::filesystem::current_path(m_previous);
    std::error_code ignored;
    std::filesystem::remove_all(m_root, ignored);
  }
  RuntimeTree(const RuntimeTree&) = delete;
  RuntimeTree& operator=(const RuntimeTree&) = delete;

  void Write(const std::string& relative, const std::string& text) const {
    std::ofstream(m_root / relative, std::ios::binary) << text;
  }
  const std::filesystem::path& Root() const { return m_root; }

 private:
  std::filesystem::path m_root;
  std::filesystem::path m_previous;
};

// Writes an 8 x 8 splash picture in four quadrants of the given colours
// (0xRRGGBB: top left, top right, bottom left, bottom right).
inline bool WriteSplash(const std::filesystem::path& path, const u32 (&quadrants)[4]) {
  kgImageClass image;
  if (!image.Create(kgImageSize{8, 8}, kgCT_A8R8G8B8)) return false;
  for (u32 y = 0; y < 8; ++y) {
    u8* row = image.GetRow(y);
    for (u32 x = 0; x < 8; ++x) {
      const u32 colour = quadrants[(y >= 4 ? 2 : 0) + (x >= 4 ? 1 : 0)];
      row[x * 4 + 0] = static_cast<u8>(colour);
      row[x * 4 + 1] = static_cast<u8>(colour >> 8);
      row[x * 4 + 2] = static_cast<u8>(colour >> 16);
      row[x * 4 + 3] = 0xFF;
    }
  }
  return image.Save(path.string().c_str());
}

// A frame that records its virtual calls as short texts.
class RecordingFrame : public fwkFrameWnd {
 public:
  i32 m_iCreate() override {
    calls.push_back(IsCreating() ? "create(creating)" : "create");
    if (onCreate) onCreate(*this);
    return createResult;
  }
  i32 m_iDestroy() override {
    calls.push_back("destroy");
    return 0;
  }
  void m_vOnIdle() override {
    ++idles;
    calls.push_back("idle");
    if (onIdle) onIdle(*this);
    if (idles > 50) RequestQuit(-1);  // never spin for ever
  }
  void m_vOnFrameMessage(u32 id, i32 type, const char* text) override {
    calls.push_back("message " + std::to_string(id) + " " + std::to_string(type) + " " + (text ? text : "(null)"));
    if (id == 2) RequestQuit(0);
  }
  void m_vOnChar(u32 code) override { calls.push_back("char " + std::to_string(code)); }
  void m_vOnKey(u32 key, u8 down) override { calls.push_back("key " + std::to_string(key) + (down ? " down" : " up")); }
  void m_vOnMouseMove(const POINT* p) override {
    calls.push_back("move " + std::to_string(p->x) + " " + std::to_string(p->y));
  }
  void m_vOnMouseButton(u32 button, u8 down) override {
    calls.push_back("button " + std::to_string(button) + (down ? " down" : " up"));
  }
  void m_vOnMouseDoubleClick(u32 button) override { calls.push_back("double " + std::to_string(button)); }
  void m_vOnMouseWheel(i32 delta) override { calls.push_back("wheel " + std::to_string(delta)); }
  void m_vOnMouseEnter() override { calls.push_back("enter"); }
  void m_vOnMouseLeave() override { calls.push_back("leave"); }
  void m_vOnCommand(u32 command, u8 accelerator) override {
    calls.push_back("command " + std::to_string(command & 0xFFFF) + (accelerator ? " accelerator" : " menu"));
  }

  std::vector<std::string> calls;
  i32 createResult = 0;
  int idles = 0;
  std::function<void(RecordingFrame&)> onCreate;
  std::function<void(RecordingFrame&)> onIdle;
};

}  // namespace fwkTest
