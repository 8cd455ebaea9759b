// The moves of the city's saved records: one routine both reads and writes,
// the stream's mode telling which.
#pragma once

#include "Core/krStreamIO.h"
#include "Core/krStringBasic.h"

// Moves one value of its own size; false on a short transfer.
template <class T>
inline bool simMove(krStreamIO* stream, T& value) {
  return stream->Serialize(&value, sizeof(T), 1) == 1;
}

// Whether count elements of at least elementBytes each can still be read.
inline bool simFits(krStreamIO* stream, u32 count, u32 elementBytes) {
  return static_cast<u64>(count) * elementBytes <= krStreamBytesLeft(*stream);
}

// Bytes of the smallest string in its stream form (count and terminator).
constexpr u32 simMIN_STRING_BYTES = 5;
