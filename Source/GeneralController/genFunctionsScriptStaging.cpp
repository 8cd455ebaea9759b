// The natives through which a mission stages itself: the game clock, the
// current camera, the engine instructions fit for a level, sounds, the
// player's output line, the text buffer written to a file of the user
// folder, and the placed instances found by name.
#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include "Core/krCharClass.h"
#include "Core/krInstruction.h"
#include "Core/krLogChannelManager.h"
#include "EntityController/entBase.h"
#include "EntityController/entManager.h"
#include "GeneralController/genCameraModule.h"
#include "GeneralController/genCameraNode.h"
#include "GeneralController/genFunctionsScript.h"
#include "GeneralController/genGeneralController.h"
#include "GeneralController/genModuleChrono.h"
#include "GeneralController/genModuleProfiler.h"
#include "GeneralController/genModuleScript.h"
#include "GeneralController/genModuleSound.h"
#include "OverlayWidgetController/ovwModuleConsole.h"
#include "SceneGraph/sgGraphic.h"
#include "TERRAINCONTROLLER/tcTerrainController.h"
#include "UnitController/uniSelectionModule.h"

namespace {

// The instructions a level or scenario script may run; the console keeps the
// whole set. None of them runs code, reads or writes a file the script names
// or changes the player's settings: "Save_Situation" saves the running
// situation where it was loaded from (a mission's own save), "MapSim" shows
// a simulation map.
constexpr std::array<const char*, 11> kLevelInstructions = {
    "ChangeModeCamera", "InvasionRoute", "StopSound",      "AddMoreGold", "SetGold", "krPrint", "kgFPS", "kgFR",
    "kgFrameRate",      "MapSim",        "Save_Situation",
};

constexpr const char* kUserFolder = "..\\users\\";
constexpr size_t kUserPathLimit = 240;

// The instruction's name: the first word of the line, as the decoder reads it.
std::string FirstWord(const char* line) {
  const char* p = line;
  while (*p && krIsBlank(*p)) ++p;
  const char* start = p;
  while (*p && !krIsBlank(*p)) ++p;
  return std::string(start, p);
}

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// Why a script's file path is refused, null when it names a file below the
// user folder.
const char* RefusalOf(const std::string& path) {
  if (path.empty()) return "empty path";
  if (path.size() > kUserPathLimit) return "path too long";
  if (IsSeparator(path.front())) return "absolute path";
  if (path.find(':') != std::string::npos) return "drive letter or stream";
  if (IsSeparator(path.back())) return "folder, not a file";
  if (std::any_of(path.begin(), path.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; }))
    return "control character";
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = start;
    while (end < path.size() && !IsSeparator(path[end])) ++end;
    const std::string name = path.substr(start, end - start);
    if (name == "..") return "\"..\" leaves the user folder";
    if (name.empty()) return "empty folder name";
    start = end + 1;
  }
  return nullptr;
}

genModuleScript* BufferOwner() { return genModuleScript::GetInstance(); }

genCameraNode* CurrentCamera() {
  const genCameraModule* cameras = genCameraModule::GetInstance();
  return cameras ? cameras->GetCurrentCamera() : nullptr;
}

}  // namespace

bool genFunctionsScript::IsLevelInstruction(const char* line) {
  if (!line) return false;
  const std::string name = FirstWord(line);
  return std::any_of(kLevelInstructions.begin(), kLevelInstructions.end(),
                     [&](const char* allowed) { return krString::StrICmp(allowed, name.c_str()) == 0; });
}

std::optional<std::string> genFunctionsScript::UserFilePath(const char* scriptPath) {
  const std::string path = scriptPath ? scriptPath : "";
  if (const char* refusal = RefusalOf(path)) {
    KR_LOG(krLOG_FAILED, "TxtPrintFile : %.*s refused (%s)", 64, path.c_str(), refusal);
    return std::nullopt;
  }
  std::string inside = kUserFolder + path;
  std::replace(inside.begin(), inside.end(), '/', '\\');
  return inside;
}

i32 genFunctionsScript::GetGameTime() {
  // The low 32 bits: the value turns negative after 2^31 ms (24.8 days).
  const genModuleChrono* chrono = genModuleChrono::GetInstance();
  return chrono ? static_cast<i32>(static_cast<u32>(chrono->GetGameTime())) : 0;
}

f32 genFunctionsScript::GetValueInterpolation(f32 a, f32 b, f32 t) {
  const long double wide = static_cast<long double>(b) + (static_cast<long double>(a) - b) * t;
  return static_cast<f32>(wide);
}

void genFunctionsScript::ExecInstruction(const krString& line) {
  if (!IsLevelInstruction(line.GetText())) {
    KR_LOG(krLOG_FAILED, "ExecInstruction : %.*s not allowed in a level script", 64, FirstWord(line.GetText()).c_str());
    return;
  }
  if (krInstruction* decoder = krInstruction::Instance()) decoder->Execute(line.GetText());
}

void genFunctionsScript::SetCurCameraDirection(f32 eyeX, f32 eyeY, f32 eyeZ, f32 targetX, f32 targetY, f32 targetZ) {
  constexpr u8 kAtOnce = 1;
  genCameraNode* camera = CurrentCamera();
  if (!camera) return;
  camera->SetPosition(kmPnt3<float>(eyeX, eyeY, eyeZ), kAtOnce);
  camera->SetTarget(kmPnt3<float>(targetX, targetY, targetZ), kAtOnce);
}

void genFunctionsScript::GetCurCameraDirection(f32& eyeX, f32& eyeY, f32& eyeZ, f32& targetX, f32& targetY,
                                               f32& targetZ) {
  const genCameraNode* camera = CurrentCamera();
  if (!camera) return;
  const kmPnt3<float>& eye = camera->GetCurrentPosition();
  const kmPnt3<float>& target = camera->GetCurrentTarget();
  eyeX = eye.x;
  eyeY = eye.y;
  eyeZ = eye.z;
  targetX = target.x;
  targetY = target.y;
  targetZ = target.z;
}

void genFunctionsScript::MsgPlayer(const krString& text) {
  // The script's text is an argument, never the format.
  ovwModuleConsole::ShowPlayerMessage("%s", text.GetText());
}

void genFunctionsScript::PlaySound(const krString& sound) {
  if (genModuleSound* sounds = genGeneralController::GetModuleSound()) sounds->PlaySound(sound.GetText());
}

void genFunctionsScript::TxtClearToFile() {
  if (genModuleScript* module = BufferOwner()) module->GetTextBuffer() = "";
}

void genFunctionsScript::TxtAddFpsToFile() {
  genModuleScript* module = BufferOwner();
  genModuleProfiler* profiler = genModuleProfiler::GetInstance();
  if (module && profiler) profiler->AppendFrameRateInfo(module->GetTextBuffer());
}

void genFunctionsScript::TxtAddToFile(const krString& line) {
  genModuleScript* module = BufferOwner();
  if (!module) return;
  krString& buffer = module->GetTextBuffer();
  buffer.AppendText(line.GetText());
  buffer.AppendChar('\n');
}

void genFunctionsScript::TxtPrintFile(const krString& path) {
  genModuleScript* module = BufferOwner();
  const std::optional<std::string> inside = UserFilePath(path.GetText());
  if (!module || !inside) return;
  if (!WriteStringToFile(module->GetTextBuffer(), inside->c_str()))
    KR_LOG(krLOG_FAILED, "TxtPrintFile : %s cannot be written", inside->c_str());
}

namespace {

// The position of the entity's scene node; the origin without one.
kmPnt3<float> PositionOf(const entBase* entity) {
  kmPnt3<float> position;
  if (entity && entity->GetSceneNode()) entity->GetSceneNode()->GetLocalPosition(&position);
  return position;
}

// The first entity of the master list with that name, case ignored.
entBase* NamedInstance(const krString& name) {
  const entManager* manager = entManager::GetInstance();
  return manager && name.GetLength() ? manager->FindEntityByName(name.GetText()) : nullptr;
}

}  // namespace

krString genFunctionsScript::GetCurInstance() {
  const entBase* selected = uniSelectionModule::GetSelectedEntity();
  return krString(selected ? selected->GetName().GetText() : "");
}

f32 genFunctionsScript::GetCurInstancePosx() { return PositionOf(uniSelectionModule::GetSelectedEntity()).x; }

f32 genFunctionsScript::GetCurInstancePosy() { return PositionOf(uniSelectionModule::GetSelectedEntity()).y; }

f32 genFunctionsScript::GetCurInstancePosz() { return PositionOf(uniSelectionModule::GetSelectedEntity()).z; }

f32 genFunctionsScript::GetInstancePosx(const krString& instance) { return PositionOf(NamedInstance(instance)).x; }

f32 genFunctionsScript::GetInstancePosy(const krString& instance) { return PositionOf(NamedInstance(instance)).y; }

f32 genFunctionsScript::GetInstancePosz(const krString& instance) { return PositionOf(NamedInstance(instance)).z; }

void genFunctionsScript::SetInstancePosition(const krString& instance, f32 x, f32 y, f32 z) {
  if (entBase* entity = NamedInstance(instance)) entity->SetLocalPosition(kmPnt3<float>(x, y, z));
}

void genFunctionsScript::SetInstancePlanPosition(const krString& instance, f32 x, f32 y) {
  entBase* entity = NamedInstance(instance);
  if (!entity) return;
  const tcTerrainController* terrain = tcTerrainController::GetInstance();
  const f32 height = terrain ? terrain->GetHeight(x, y) : 0.f;
  entity->SetLocalPosition(kmPnt3<float>(x, y, height));
}
