// Shared constants and free geometric functions of the math library.
#pragma once

#include "Core/krTypes.h"
#include "Math/kmMatrix4.h"
#include "Math/kmPnt2.h"
#include "Math/kmPnt3.h"

constexpr f32 kmTWO_PI = 6.2831855f;  // float bits 0x40C90FDB
constexpr f32 kmPI = 3.1415927f;
constexpr f32 kmDEG_TO_RAD = 0.017453292f;  // pi / 180
constexpr f32 kmEPSILON = 0.001f;
constexpr f32 kmHALF_EPSILON = 0.0005f;
constexpr f32 kmNEG_EPSILON = -0.001f;
constexpr f32 kmFLOAT_MAX = 3.4028235e38f;
constexpr f32 kmNEG_FLOAT_MAX = -3.4028235e38f;
constexpr f64 kmNEG_DOUBLE_HUGE = -1.79e308;

// The crossing of the segments a0-a1 and b0-b1 in the x-y plane, ends
// included; false when they are parallel or the crossing lies outside either.
bool kmIntersectSegments2D(kmPnt2<float>* out, const kmPnt2<float>& a0, const kmPnt2<float>& a1,
                           const kmPnt2<float>& b0, const kmPnt2<float>& b1);

// Where a ray (origin x, y, z, direction x, y, z) meets the triangle p, q, r
// from its front side, the side its normal (q - p) x (r - p) faces; false
// when it misses, meets the back side or the hit lies behind the origin. The
// unnormalised normal is stored when asked for.
bool kmIntersectRayTriangle(kmPnt3<float>* out, const kmPnt3<float>& p, const kmPnt3<float>& q, const kmPnt3<float>& r,
                            const f32 ray[6], kmPnt3<float>* normal = nullptr);

// The angle from a to b reduced into [-pi, pi).
f32 kmAngleDifference(f32 a, f32 b);

// The point's screen position in 0..1 coordinates (y down) with its depth as z.
void kmProjectToScreen(const kmMatrix4& world, const kmMatrix4& viewProjection, const kmPnt3<float>& point,
                       kmPnt3<float>* out);
