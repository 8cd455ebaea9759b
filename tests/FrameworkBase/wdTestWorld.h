// A test world: controllers and modules that write what happens to them in a
// journal, and modules whose situation data is a byte payload.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Core/krStreamIO.h"
#include "FrameworkBase/wdControllerBase.h"
#include "FrameworkBase/wdModuleBase.h"
#include "FrameworkBase/wdSituationVersion.h"
#include "FrameworkBase/wdWorldInstanceBase.h"

namespace wdTest {

typedef std::vector<std::string> Journal;

// Writes each call to the journal as "name.what", such as "m.kill", and keeps what it read in
// public fields for the test to look at. The journal is held by pointer and must outlive the
// module; without one nothing is noted.
class TestModule : public wdModuleBase {
 public:
  // How the serialiser answers when saving.
  enum class Save { Payload, NothingToSave, FailAfterWriting };

  TestModule(wdControllerBase* controller, std::string name, Journal* journal = nullptr)
      : wdModuleBase(controller), m_name(std::move(name)), m_journal(journal) {}

  const char* GetName() const override { return m_name.c_str(); }
  void m_vProcess() override { Note("process"); }
  void m_vPrepareRender() override { Note("prepare"); }
  void m_vRender() override { Note("render"); }
  void m_vReset() override { Note("reset"); }
  void m_vKill() override {
    Note("kill");
    wdModuleBase::m_vKill();
  }
  bool m_bLinkSituation() override {
    Note("link");
    return true;
  }
  bool m_bPostLinkSituation() override {
    Note("postlink");
    return true;
  }
  void m_vNoSituationData() override {
    ++m_noData;
    Note("nodata");
  }

  // The payload: the bytes as they are, to the end of the stream.
  bool m_bSerializeSituation(krStreamIO* stream) override {
    if (stream->GetSerializeMode() == krSERIALIZE_LOAD) {
      ++m_reads;
      // Copied now, because the next entry loaded changes the global.
      m_versionSeen = wdSituationVersion;
      // Reads from the current position, which is past the version: 7 bytes with 4 already read
      // leave a payload of 3.
      m_payload.assign(stream->GetSize() - stream->Tell(), 0);
      if (!m_payload.empty() &&
          stream->Serialize(m_payload.data(), 1, static_cast<u32>(m_payload.size())) != m_payload.size())
        return false;
      return m_answerOnLoad;
    }
    // Leaves before touching the stream. FailAfterWriting answers false as well, but only once its
    // bytes are written, and that is how a save can tell the two apart.
    if (m_save == Save::NothingToSave) return false;
    if (!m_payload.empty()) stream->Serialize(m_payload.data(), 1, static_cast<u32>(m_payload.size()));
    return m_save == Save::Payload;
  }
  bool m_bSerializeSituationAlt(krStreamIO* stream) override {
    // The stream comes from its start here, so the version bytes are kept too.
    m_altBytes.assign(stream->GetSize() - stream->Tell(), 0);
    if (!m_altBytes.empty()) stream->Serialize(m_altBytes.data(), 1, static_cast<u32>(m_altBytes.size()));
    return true;
  }

  std::string m_name;
  Journal* m_journal;
  std::vector<u8> m_payload;
  std::vector<u8> m_altBytes;
  Save m_save = Save::Payload;
  bool m_answerOnLoad = true;
  int m_noData = 0;
  int m_reads = 0;
  u32 m_versionSeen = 0;

 private:
  void Note(const char* what) {
    if (m_journal) m_journal->push_back(m_name + "." + what);
  }
};

class TestController : public wdControllerBase {
 public:
  explicit TestController(std::string name, Journal* journal = nullptr) : m_name(std::move(name)), m_journal(journal) {}
  // The modules were given this controller when they were made, so they go first, while it is
  // still whole.
  ~TestController() override { m_modules.clear(); }

  // The controller owns the module, and the pointer stays good as more are added, since the list
  // holds pointers and not the modules themselves. The ignite registers the module with its
  // controller.
  TestModule* AddModule(const std::string& name) {
    m_modules.push_back(std::make_unique<TestModule>(this, name, m_journal));
    m_modules.back()->m_vIgnite("");
    return m_modules.back().get();
  }

  bool m_bPostIgnite() override {
    Note("postignite");
    return true;
  }
  void m_vKill() override {
    // Noted before the base kills the modules, so the journal reads "a.kill" and then "m.kill".
    Note("kill");
    wdControllerBase::m_vKill();
  }
  void m_vReset() override { Note("reset"); }
  void m_vProcess() override { Note("process"); }
  void m_vPrepareRender() override { Note("prepare"); }
  void m_vRender() override { Note("render"); }
  void m_vOnMessage(u32 id, std::intptr_t a, std::intptr_t b) override {
    // Numbers are written in decimal, so message 0x20001 appears as "message 131073".
    Note(("message " + std::to_string(id) + " " + std::to_string(a) + " " + std::to_string(b)).c_str());
  }
  bool m_bLinkSituation() override {
    Note("link");
    return wdControllerBase::m_bLinkSituation();
  }

  std::string m_name;
  Journal* m_journal;
  // Apart from the base's list of registered modules: a kill empties that one, while the objects
  // stay here and can still be asked for their state.
  std::vector<std::unique_ptr<TestModule>> m_modules;

 private:
  void Note(const char* what) {
    if (m_journal) m_journal->push_back(m_name + "." + what);
  }
};

// Remembers the loading progress at every redraw of the loading display,
// as the progress source (the game screens, in the program's tests) gives it.
class TestWorld : public wdWorldInstanceBase {
 public:
  ~TestWorld() override {
    // Kills only if this world is the current one, so a world already killed, or never ignited, is
    // left alone.
    if (GetInstance() == this) m_vKill();
  }
  void m_vRefreshLoadingScreen() override {
    // Without a source a redraw leaves no entry.
    if (m_progressSource) m_progress.push_back(m_progressSource());
  }
  void m_vEndLoadingScreen() override { ++m_endScreens; }

  f32 (*m_progressSource)() = nullptr;
  std::vector<f32> m_progress;
  int m_endScreens = 0;
};

}  // namespace wdTest
