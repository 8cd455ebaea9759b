// Polygon clipper: difference, intersection, exclusive-or and union of 2D
// polygons made of any number of contours (holes and self-intersections
// allowed), and triangle strips covering a polygon. A scan-beam sweep with a
// local-minima table, an active edge table with edge bundles and an
// intersection table per beam; every coordinate is a 32-bit float.
//
// All blocks come from the memory manager (category 0, plain kind). Results
// are freed by the caller with kmGpcFreePolygon / kmGpcFreeTristrip.
//
// Input that cannot describe a polygon is skipped, never read past:
// - a polygon pointer that is null, or whose contour count is not positive or
//   whose contour array is null, counts as a polygon without contours;
// - a contour whose vertex count is not positive, whose vertex array is null,
//   or that holds a NaN or infinite coordinate, is left out of the operation;
// - contours of fewer than 3 kept vertices bound no area;
// - an unknown operation code gives an empty result.
// A count larger than its array cannot be detected and stays the caller's
// responsibility.
#pragma once

#include <cstddef>

#include "Core/krTypes.h"
#include "Math/kmPnt2.h"

// Operation codes.
enum kmGpcOp : i32 {
  kmGPC_DIFF = 0,   // subject minus clip
  kmGPC_INT = 1,    // intersection
  kmGPC_XOR = 2,    // exclusive-or
  kmGPC_UNION = 3,  // union
};

struct kmGpcVertexList {
  i32 m_nVertices = 0;
  kmPnt2<float>* m_pVertices = nullptr;
};

struct kmGpcPolygon {
  i32 m_nContours = 0;
  i32* m_pHoles = nullptr;  // one per contour: 1 hole, 0 outer
  kmGpcVertexList* m_pContours = nullptr;
};

// Each strip: vertices k, k+1, k+2 form triangle k.
struct kmGpcTristrip {
  i32 m_nStrips = 0;
  kmGpcVertexList* m_pStrips = nullptr;
};

// Clips subject by clip into result. The result is written over without
// freeing what it held, except when it is the subject or the clip itself:
// that polygon is freed and replaced by the result.
// workLimit caps the bytes of storage one call may request (0: no limit).
// A call that cannot have its storage, by that limit or from the memory
// manager, reports it on the log and answers an empty result.
void kmGpcPolygonClip(i32 op, kmGpcPolygon* subject, kmGpcPolygon* clip, kmGpcPolygon* result, size_t workLimit = 0);

// The same clipping with the result as triangle strips.
void kmGpcTristripClip(i32 op, kmGpcPolygon* subject, kmGpcPolygon* clip, kmGpcTristrip* result, size_t workLimit = 0);

// The strip form of a polygon.
void kmGpcPolygonToTristrip(kmGpcPolygon* polygon, kmGpcTristrip* result);

// Appends a copy of the vertex list as a new contour with the given hole flag.
void kmGpcAddContour(kmGpcPolygon* polygon, const kmGpcVertexList* contour, i32 hole);

void kmGpcFreePolygon(kmGpcPolygon* polygon);
void kmGpcFreeTristrip(kmGpcTristrip* tristrip);
