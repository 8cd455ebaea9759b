/*
 * Turns editor activity into the text of one script function and hands the finished file to a
 * compiler. StartRecording empties the body and stamps the time; m_vProcess then calls the due
 * samplers with null parameters, while CallSampler and RecordConsoleLine add statements on demand.
 * Waits count from the last stamp, so a delay must be read before StampLineTime. FinishRecording,
 * reached from the time limit, a reset or a direct call, passes the body to WriteMacro. The
 * function pointers are shared by all instances and may be null.
 */
#include "GeneralController/genModuleMacro.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "Core/krLogChannelManager.h"
#include "Core/krPath.h"
#include "Core/krSafeFile.h"
#include "FrameworkBase/wdLogChannels.h"
#include "GeneralController/genCameraModule.h"
#include "GeneralController/genCameraNode.h"
#include "GeneralController/genGeneralController.h"
#include "GeneralController/genModuleChrono.h"

namespace {

genModuleMacro::Compiler g_macroCompiler = nullptr;
genModuleMacro::EditorHider g_macroEditorHider = nullptr;
genModuleMacro::ProcessQuery g_macroProcessQuery = nullptr;
genModuleMacro::TimeSource g_macroTime = nullptr;

constexpr const char* kMacroIndent = "\n    ";

// The cast drops the fraction toward zero: 12.9 gives "12.0" and -3.7 gives "-3.0".
std::string MacroTruncated(f32 value) {
  char text[48];
  std::snprintf(text, sizeof(text), "%lld.0", static_cast<long long>(value));
  return text;
}

// The delay goes into the call as its first argument, so no sleep line is written. It must be read
// before StampLineTime, which would bring it back to about zero.
void CameraSampler(genModuleMacro& module, const krStringArray*) {
  genCameraModule* cameras = genGeneralController::GetCameraModule();
  genCameraNode* camera = cameras ? cameras->GetCurrentCamera() : nullptr;
  if (!camera || !module.IsRecording() || !module.IsCategoryActive("standard")) return;
  const kmPnt3<float>& p = camera->GetCurrentPosition();
  const kmPnt3<float>& t = camera->GetCurrentTarget();
  std::string text =
      std::string(kMacroIndent) + "SetCurCameraDirectionNbMilliSec(" + std::to_string(module.GetRecordingDelay());
  for (f32 v : {p.x, p.y, p.z, t.x, t.y, t.z}) text += ", " + MacroTruncated(v);
  text += ");";
  module.AppendStatement(text);
  module.StampLineTime();
}

void MessageSampler(genModuleMacro& module, const krStringArray* parameters) {
  if (!parameters || !module.IsRecording() || !module.IsCategoryActive("standard")) return;
  std::string text = std::string(kMacroIndent) + "MsgPlayer(\"";
  for (const krString& word : *parameters) text += std::string(word.GetText()) + " ";
  text += "\");";
  module.AppendStatement(text);
  module.StampLineTime();
}

void SoundSampler(genModuleMacro& module, const krStringArray* parameters) {
  if (!parameters || parameters->empty() || !module.IsRecording() || !module.IsCategoryActive("standard")) return;
  module.AppendStatement(std::string(kMacroIndent) + "PlaySound(\"" + (*parameters)[0].GetText() + "\");");
  module.StampLineTime();
}

void ColourSampler(genModuleMacro& module, const krStringArray* parameters) {
  if (!parameters || parameters->size() < 3 || !module.IsRecording() || !module.IsCategoryActive("standard")) return;
  std::string text = std::string(kMacroIndent) + "sgSetBackgroundColor(";
  for (size_t i = 0; i < 3; ++i) {
    i32 value = static_cast<i16>(std::atoi((*parameters)[i].GetText()));
    // A value of 256 or more is cut here, so 300 is written as 255.
    if (value >= 256) value = 255;
    text += (i ? ", " : "") + std::to_string(value);
  }
  text += ");";
  module.AppendStatement(text);
  module.StampLineTime();
}

void WayPointSampler(genModuleMacro&, const krStringArray*) {}

}  // namespace

void genModuleMacro::SetCompiler(Compiler compiler) { g_macroCompiler = compiler; }
void genModuleMacro::SetEditorHider(EditorHider hider) { g_macroEditorHider = hider; }
void genModuleMacro::SetProcessQuery(ProcessQuery query) { g_macroProcessQuery = query; }
void genModuleMacro::SetTimeSource(TimeSource source) { g_macroTime = source; }

i64 genModuleMacro::Now() { return g_macroTime ? g_macroTime() : genModuleChrono::GetApplicationTime(); }

genModuleMacro::genModuleMacro(wdControllerBase* controller) : wdModuleBase(controller) {}

genModuleMacro::~genModuleMacro() = default;

void genModuleMacro::m_vIgnite(const char* name) {
  wdModuleBase::m_vIgnite(name);
  AddCategory("standard");
  AddCategory("instance");
  // The camera sampler starts activated. The message, sound and colour samplers return at once on
  // the null parameters of the periodic pass, so they write only through CallSampler.
  AddSampler("Camera's Interpolated Directions", CameraSampler, this, kSamplerPeriod, 1);
  AddSampler("Message to player", MessageSampler, this, kSamplerPeriod, 0);
  AddSampler("Play a sound", SoundSampler, this, kSamplerPeriod, 0);
  AddSampler("Change background Color", ColourSampler, this, kSamplerPeriod, 0);
  AddSampler("Make instance way point", WayPointSampler, this, kSamplerPeriod, 0);
  m_bRefresh = 1;
}

void genModuleMacro::PostIgnite() {
  if (FileExists(krString(kMacroFile), false) && g_macroCompiler) g_macroCompiler(kMacroFile);
}

void genModuleMacro::m_vKill() {
  m_vReset();
  wdModuleBase::m_vKill();
}

void genModuleMacro::ResetRecording() {
  // FinishRecording writes m_name and m_body, so it must run before they are emptied below.
  if (m_bRecording) FinishRecording();
  m_elapsed = 0;
  m_maximum = kDefaultMaximum;
  m_start = 0;
  m_speedFactor = kDefaultSpeedFactor;
  m_bRecording = 0;
  m_bSuspended = 0;
  m_name = "";
  m_body = "";
  m_macroProcess = -1;
}

void genModuleMacro::m_vReset() {
  ResetRecording();
  m_bRefresh = 0;
}

void genModuleMacro::m_vResetTime() {
  ResetRecording();
  m_bRefresh = 1;
}

void genModuleMacro::m_vSetPaused(u8 paused) {
  if (paused && m_bRecording) {
    m_bSuspended = 1;
    m_bRecording = 0;
  } else if (!paused && m_bSuspended) {
    m_bSuspended = 0;
    // The start moves so that the pause does not count: with 3000 ms elapsed and a resume at
    // 50000, m_start becomes 47000 and the next pass goes on from 3000.
    m_start = Now() - m_elapsed;
    m_bRecording = 1;
  }
}

void genModuleMacro::m_vProcess() {
  const i64 now = Now();
  if (m_bRecording) {
    m_elapsed = now - m_start;
    // The sampler loop below still runs in the pass that ends the recording. The samplers' own
    // IsRecording test keeps them from adding to a body already written.
    if (m_elapsed >= m_maximum) {
      m_elapsed = m_maximum;
      FinishRecording();
      m_bRefresh = 1;
    }
    for (size_t i = 0; i < m_samplerOrder.size(); ++i) {
      genMacroSampler& sampler = m_samplers[m_samplerOrder[i].GetText()];
      // StartRecording sets the last call to 0, which makes a sampler due at once: at 10000 with a
      // period of 4000 it runs now, then from 14000 on.
      if (!sampler.m_bActivated || now - m_samplerLastCall[i] < sampler.m_period) continue;
      m_samplerLastCall[i] = now;
      if (sampler.m_callback) sampler.m_callback(*sampler.m_pOwner, nullptr);
    }
  }
  // Without a process query a stored process counts as ended and is dropped here.
  if (m_macroProcess != -1 && !(g_macroProcessQuery && g_macroProcessQuery(m_macroProcess))) {
    m_macroProcess = -1;
    m_bRefresh = 1;
  }
}

void genModuleMacro::AddCategory(const char* name) {
  if (!name || m_categories.count(name)) return;
  m_categories[name] = 1;
  m_categoryOrder.emplace_back(name);
}

void genModuleMacro::AddSampler(const char* name, genMacroSampler::Callback callback, genModuleMacro* owner, i64 period,
                                u8 activated) {
  // The first registration of a name wins. m_samplerOrder and m_samplerLastCall must grow
  // together, since m_vProcess uses one index for both.
  if (!name || m_samplers.count(name)) return;
  genMacroSampler& sampler = m_samplers[name];
  sampler.m_name = name;
  sampler.m_pOwner = owner ? owner : this;
  sampler.m_callback = callback;
  sampler.m_period = period;
  sampler.m_bActivated = activated;
  m_samplerOrder.emplace_back(name);
  m_samplerLastCall.push_back(0);
}

bool genModuleMacro::IsCategoryActive(const char* name) const {
  auto it = name ? m_categories.find(name) : m_categories.end();
  return it != m_categories.end() && it->second != 0;
}

void genModuleMacro::SetCategoryActive(const char* name, u8 active) {
  auto it = name ? m_categories.find(name) : m_categories.end();
  if (it != m_categories.end()) it->second = active ? 1 : 0;
}

void genModuleMacro::SetSamplerActivated(const char* name, u8 activated) {
  auto it = name ? m_samplers.find(name) : m_samplers.end();
  if (it != m_samplers.end()) it->second.m_bActivated = activated ? 1 : 0;
}

// The activation flag is not looked at. True means the name was found, not that a statement was
// written: the callback may still return early.
bool genModuleMacro::CallSampler(const char* name, const krStringArray& parameters) {
  auto it = name ? m_samplers.find(name) : m_samplers.end();
  if (it == m_samplers.end()) return false;
  if (it->second.m_callback) it->second.m_callback(*it->second.m_pOwner, &parameters);
  return true;
}

void genModuleMacro::StampLineTime() { m_lastLineTime = Now(); }

// The time since the last stamp is scaled and cut to whole milliseconds: 5000 ms at the default
// factor 0.2 give 1000.
i32 genModuleMacro::GetRecordingDelay() const {
  return static_cast<i32>(static_cast<f64>(Now() - m_lastLineTime) * static_cast<f64>(m_speedFactor));
}

void genModuleMacro::AppendStatement(const std::string& text) { m_body.Append(krString(text.c_str())); }

// Leaves the stamp alone: the caller must renew it after its statement, or the next wait would
// count the same stretch again.
void genModuleMacro::AppendSleepLine() {
  AppendStatement(std::string(kMacroIndent) + "SleepLatentNbMilliSec(" + std::to_string(GetRecordingDelay()) + ");");
}

void genModuleMacro::StartRecording(const char* name, i64 maximum) {
  m_name = name ? name : "";
  m_maximum = maximum > 0 ? maximum : kDefaultMaximum;
  m_body = "";
  m_bRecording = 1;
  m_bSuspended = 0;
  m_start = Now();
  m_elapsed = 0;
  for (i64& last : m_samplerLastCall) last = 0;
  StampLineTime();
}

void genModuleMacro::RecordConsoleLine(const char* line) {
  if (!line || !m_bRecording || !IsCategoryActive("standard")) return;
  const std::string text = line;
  std::string statement;
  // An "x" and a blank mark the rest as script code: "x Foo()" is recorded as Foo(); but "Foo" as
  // ExecInstruction("Foo");.
  if (text.size() >= 2 && (text[0] == 'x' || text[0] == 'X') && (text[1] == ' ' || text[1] == '\t')) {
    statement = text.substr(2);
  } else {
    // Script strings end at the next double quote: a line holding one
    // cannot be passed on whole.
    if (text.find('"') != std::string::npos) {
      KR_LOG(wdLOG_EDITOR_WARNING, "[genModuleMacro] a line with a double quote cannot be recorded : %s", line);
      return;
    }
    statement = "ExecInstruction(\"" + text + "\")";
  }
  // A refused line has returned before this point, so it leaves no wait and no new stamp; its time
  // passes into the next wait.
  AppendSleepLine();
  AppendStatement(std::string(kMacroIndent) + statement + ";");
  StampLineTime();
}

// The name and body stay readable until the next reset or start. The editor is hidden even when an
// empty name means nothing is written.
void genModuleMacro::FinishRecording() {
  m_bRecording = 0;
  if (m_name.GetLength() > 0) WriteMacro(m_name, m_body);
  if (g_macroEditorHider) g_macroEditorHider();
}

void genModuleMacro::WriteMacro(const krString& name, const krString& body) {
  // Recorded statements bring their own semicolon, so the one added after the body is just an
  // empty statement.
  const std::string text = std::string("\n\ns32 ") + name.GetText() + "()\n{\n    " + body.GetText() + ";\n}\n";
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(kMacroFile).parent_path(), ec);
  krSafeFile file;
  if (!file.Begin(kMacroFile) || !file.Write(text.data(), text.size()) || !file.Commit()) {
    KR_LOG(wdLOG_EDITOR_ERROR, "[genModuleMacro] %s cannot be written", kMacroFile);
    return;
  }
  if (g_macroCompiler) g_macroCompiler(kMacroFile);
}
