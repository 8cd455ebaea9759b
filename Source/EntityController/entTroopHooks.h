// What the troops ask of the layers above the entity kinds: the unit
// display (floating texts, gauges, icons, ground circles), the adviser and
// the localised texts, the placement controller's troop placement, and the
// action layer's tasks. Each is empty until its subsystem fills it; an empty
// one shows nothing and makes no task.
#pragma once

#include <string>

#include "Core/krTypes.h"
#include "FrameworkBase/wdServiceSlot.h"
#include "Math/kmPnt3.h"

class entBase;
class proTaskChief;

// The colours of the troops' drawings and texts (A, R, G, B from the high
// byte down).
enum entTroopColour : u32 {
  entCOLOUR_OPAQUE_WHITE = 0xFFFFFFFFu,
  entCOLOUR_OPAQUE_RED = 0xFFFF0000u,
  entCOLOUR_OPAQUE_GREEN = 0xFF00FF00u,
  entCOLOUR_OPAQUE_YELLOW = 0xFFFFFF00u,
  entCOLOUR_HALF_GREEN = 0x7F00FF00u,
  entCOLOUR_BAR_GREEN = 0xFF00F67Au,
  entCOLOUR_BAR_ORANGE = 0xFFFF8C00u,
};

// The offset of the debug ground circles above the ground.
constexpr f32 entCIRCLE_OFFSET = 50.f;

// The gameplay actions the troops and defences answer for.
enum entTroopAction : u32 {
  entTROOP_ACTION_DESTROY = 0,
  entTROOP_ACTION_CLOSE = 1,
  entTROOP_ACTION_OPEN = 2,
  entTROOP_ACTION_HIRE = 38,
  entTROOP_ACTION_TAKE = 39,
};

// The task kinds a troop order makes (the action layer's numbers).
enum entTroopTask : u32 {
  entTROOP_TASK_ATTACK = 8,
  entTROOP_TASK_GO_AND_PLACE = 14,
};

// One order as the action layer receives it.
struct entTroopOrder {
  u32 taskType = entTROOP_TASK_GO_AND_PLACE;
  proTaskChief* chief = nullptr;
  entBase* target = nullptr;
  kmPnt3<float> from{0.f, 0.f, 0.f};
  kmPnt3<float> to{0.f, 0.f, 0.f};
  // Go-and-place orders of the enemy: only the place-defender action.
  bool placeOnly = false;
  // A barracks is built at the destination first ("Soldiers_Barrack").
  bool buildBarracks = false;
  const void* pathSource = nullptr;
};

// The adviser's pop-up picture and its show and stay times (milliseconds).
constexpr const char* entADVISER_PICTURE = "GFX_ADVISOR_POP_UP_SELECTION";
constexpr i32 entADVISER_MS = 5000;

struct entTroopHooks {
  // Floating texts and gauges of the unit display.
  wdServiceSlot<void(const kmPnt3<float>& position, const char* text, u32 colour)> floatingText;
  // Whether a sphere at the point is in the camera's view.
  wdServiceSlot<bool(const kmPnt3<float>& point, f32 radius)> sphereInView;
  wdServiceSlot<void(const kmPnt3<float>& point, f32 offsetX, f32 offsetY, f32 width, f32 height, f32 percent,
                     u32 colour)>
      worldGauge;
  wdServiceSlot<void(const kmPnt3<float>& point, f32 offsetX, f32 offsetY, f32 scale, const char* text, u32 colour)>
      worldText;
  wdServiceSlot<void(const kmPnt3<float>& centre, f32 radius, f32 offset, u32 colour)> groundCircle;
  // The go-to arrow of an order ("Goto_Arrow_V1.sg" at scale 3); the colour
  // and value are those the caller gives the icon record (0 colour: as made).
  wdServiceSlot<void(const kmPnt3<float>& position, u32 colour, f32 value)> gotoArrow;
  // The localised text of a key (UTF-8), and the adviser's pop-up.
  wdServiceSlot<std::string(const char* key)> localisedText{[](const char* key) { return std::string(key); }};
  wdServiceSlot<void(const std::string& text, const char* picture, i32 showMs, i32 stayMs)> adviser;
  // The adviser's defence hint ("ShowMessageDefense").
  wdServiceSlot<void(const char* key)> adviserDefense;
  // The placement controller's troop placement (type 6) and its stop.
  wdServiceSlot<void(u32 type, i32 value)> startPosing;
  wdServiceSlot<void()> stopPosing;
  // The placement controller's preview entity (null: none).
  wdServiceSlot<void(entBase* preview)> setPosingPreview;
  // Hands an order to the action manager; false when no task was made.
  wdServiceSlot<bool(const entTroopOrder& order)> addTask;
  // The terrain height at a point (x, y); without a terrain, the current one.
  wdServiceSlot<f32(f32 x, f32 y, f32 current)> terrainHeight{[](f32, f32, f32 current) { return current; }};
  // Whether the unit display is in trailer mode (nothing shown).
  wdServiceSlot<bool()> trailerMode;
  // The territory module: the territory at a point.
  wdServiceSlot<const void*(const kmPnt3<float>& point)> territoryAt;
  // The unit selection is cleared (an entity leaves the game).
  wdServiceSlot<void()> clearSelection;

  static entTroopHooks& Get() {
    static entTroopHooks hooks;
    return hooks;
  }
};
