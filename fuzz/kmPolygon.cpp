// Arbitrary polygon pairs through the four clip operations and the strip
// builder. Input: an operation byte, then for each polygon a contour count
// and for each contour a header byte and its coordinates, either raw floats
// (NaN, infinities and huge values included) or small grid integers; then
// a byte that, when not 0, limits a further call's storage to 256 times its
// value.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Math/kmPolygonLibGpc.h"

namespace {

class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : m_p(data), m_left(size) {}
  bool Empty() const { return m_left == 0; }
  uint8_t Byte() {
    if (!m_left) return 0;
    --m_left;
    return *m_p++;
  }
  float Float() {
    float f = 0;
    const size_t n = m_left < sizeof f ? m_left : sizeof f;
    std::memcpy(&f, m_p, n);
    m_p += n;
    m_left -= n;
    return f;
  }

 private:
  const uint8_t* m_p;
  size_t m_left;
};

// Contour header: bits 0-5 vertex count, bit 6 grid coordinates, bit 7 a
// count that does not match the array (negative, or no array).
void ReadPolygon(Reader& in, kmGpcPolygon* polygon, std::vector<std::vector<kmPnt2<float>>>& store) {
  const int contours = in.Byte() % 6;
  for (int c = 0; c < contours && !in.Empty(); ++c) {
    const uint8_t header = in.Byte();
    const int n = header & 0x3F;
    std::vector<kmPnt2<float>> vertices(n);
    for (kmPnt2<float>& v : vertices) {
      if (header & 0x40) {
        v.x = static_cast<float>(static_cast<int8_t>(in.Byte()) % 16);
        v.y = static_cast<float>(static_cast<int8_t>(in.Byte()) % 16);
      } else {
        v.x = in.Float();
        v.y = in.Float();
      }
    }
    store.push_back(vertices);
    kmGpcVertexList list;
    list.m_nVertices = n;
    list.m_pVertices = store.back().data();
    if (header & 0x80) {
      if (n & 1) {
        list.m_nVertices = -n;
      } else {
        list.m_pVertices = nullptr;
      }
    }
    kmGpcAddContour(polygon, &list, c & 1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader in(data, size);
  const uint8_t op = in.Byte();
  std::vector<std::vector<kmPnt2<float>>> store;
  kmGpcPolygon subject, clip;
  ReadPolygon(in, &subject, store);
  ReadPolygon(in, &clip, store);

  kmGpcPolygon result;
  kmGpcPolygonClip(op % 5, &subject, &clip, &result);  // 4: an unknown operation
  kmGpcFreePolygon(&result);

  kmGpcTristrip strips;
  kmGpcTristripClip(op % 5, &subject, &clip, &strips);
  kmGpcFreeTristrip(&strips);
  kmGpcPolygonToTristrip(&subject, &strips);
  kmGpcFreeTristrip(&strips);

  // Storage running short somewhere in the call.
  const size_t limit = size_t(in.Byte()) * 256;
  if (limit) {
    kmGpcPolygonClip(op % 4, &subject, &clip, &result, limit);
    kmGpcFreePolygon(&result);
    kmGpcTristripClip(op % 4, &subject, &clip, &strips, limit);
    kmGpcFreeTristrip(&strips);
  }

  // A result written over one of its inputs.
  if (op & 0x80) {
    kmGpcPolygonClip(op % 4, &subject, &clip, &clip);
  } else {
    kmGpcPolygonClip(op % 4, &subject, &clip, &subject);
  }
  kmGpcFreePolygon(&subject);
  kmGpcFreePolygon(&clip);
  return 0;
}
