// Fixed-width integer names used across the engine.
#pragma once

#include <cstddef>
#include <cstdint>

typedef std::int8_t i8;
typedef std::uint8_t u8;
typedef std::int16_t i16;
typedef std::uint16_t u16;
typedef std::int32_t i32;
typedef std::uint32_t u32;
typedef std::int64_t i64;
typedef std::uint64_t u64;
typedef float f32;
typedef double f64;

// Wide engine text is UTF-16 in 16-bit units (never wchar_t).
typedef unsigned short krWChar;

// Serialisation modes of the streams and of what they serialise.
enum : u32 {
  krSERIALIZE_LOAD = 1,
  krSERIALIZE_SAVE = 2,
};
