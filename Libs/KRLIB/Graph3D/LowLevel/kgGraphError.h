// Graphics error channels: their ids, their registration and the handler that
// logs a report and shows it in a box.
#pragma once

#include "Core/krTypes.h"

struct krLogRecord;

constexpr i32 kgERR_GRAPH = static_cast<i32>(0x80000100u);
constexpr i32 kgERR_BAD_VERSION = static_cast<i32>(0x80000101u);
constexpr i32 kgERR_ENUM_DEVICE = static_cast<i32>(0x80000102u);
constexpr i32 kgERR_MODE = static_cast<i32>(0x80000103u);
constexpr i32 kgERR_WINDOW = static_cast<i32>(0x80000104u);
constexpr i32 kgERR_INIT3D = static_cast<i32>(0x80000105u);
constexpr i32 kgERR_SWITCH_TO_REF = static_cast<i32>(0x80000106u);
constexpr i32 kgERR_FONT_DRAW = static_cast<i32>(0x80000107u);
constexpr i32 kgERR_FONT_INIT = static_cast<i32>(0x80000108u);
constexpr i32 kgERR_FONT_BUILD = static_cast<i32>(0x80000109u);
constexpr i32 kgERR_FONT_OPEN_FILE = static_cast<i32>(0x8000010Au);
constexpr i32 kgERR_STATE_OPEN_FILE = static_cast<i32>(0x8000010Bu);
constexpr i32 kgERR_DEVICE_LOST = static_cast<i32>(0x8000010Cu);
constexpr i32 kgERR_MAX_OPEN_FILE = static_cast<i32>(0x80000120u);
constexpr i32 kgERR_MAX_PARSING = static_cast<i32>(0x80000121u);
constexpr i32 kgERR_IMAGE = static_cast<i32>(0x80000140u);
constexpr i32 kgERR_IMAGE_READ = static_cast<i32>(0x80000141u);
constexpr i32 kgERR_IMAGE_WRITE = static_cast<i32>(0x80000142u);
constexpr i32 kgERR_IMAGE_OPEN = static_cast<i32>(0x80000143u);
constexpr i32 kgERR_TRACE = static_cast<i32>(0x80000144u);
constexpr i32 kgERR_SHADER_PARSING = static_cast<i32>(0x80000145u);

// Registers every graphics channel, in id order, with kgGraphErrorHandler
// ("Trace" takes the standard file and debugger handler).
void kgRegisterGraphErrorChannels();

// Writes "ErrorLog.txt" and the debugger line, then shows the message in a
// box captioned with the engine's window name (or an assertion box).
bool kgGraphErrorHandler(krLogRecord* record);
