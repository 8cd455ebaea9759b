/*
 * Moves a box through a stream, attempting the second corner even if the first fell short.
 */
#include "Math/kmBox.h"

#include "Core/krStreamIO.h"

bool kmBox::Serialize(krStreamIO* stream) {
  const bool minMoved = stream->Serialize(&m_min, 12, 1) == 1;
  const bool maxMoved = stream->Serialize(&m_max, 12, 1) == 1;
  return minMoved && maxMoved;
}
