// The vector span loop, written once over a register type V of V::kLanes
// 32-bit lanes. plD3D9RasterSpan.cpp includes this file once for each
// instruction set, inside that set's namespace and after defining its V, so
// every width runs the same arithmetic and draws the same picture.
//
// Channels go in 16-bit lanes, four to a pixel, in two registers of V's
// width. The unpacks work within each 128-bit part, so one register holds
// pixels 0, 1 (and 4, 5, then 8, 9 and 12, 13 in wider registers) and the
// other 2, 3 (and 6, 7, ...); the final pack puts them back in order.

using I = V::I;
using F = V::F;

// The channels of the pixels in two registers, as above.
struct Channels {
  I low, high;
};

[[gnu::always_inline]] inline Channels ChZero() { return {V::Zero(), V::Zero()}; }
[[gnu::always_inline]] inline Channels ChSet16(short v) { return {V::Set16(v), V::Set16(v)}; }
[[gnu::always_inline]] inline Channels ChSet64(int64_t v) { return {V::Set64(v), V::Set64(v)}; }
[[gnu::always_inline]] inline Channels ChAdd(Channels a, Channels b) {
  return {V::Add16(a.low, b.low), V::Add16(a.high, b.high)};
}
[[gnu::always_inline]] inline Channels ChSub(Channels a, Channels b) {
  return {V::Sub16(a.low, b.low), V::Sub16(a.high, b.high)};
}
[[gnu::always_inline]] inline Channels ChMul(Channels a, Channels b) {
  return {V::Mul16(a.low, b.low), V::Mul16(a.high, b.high)};
}
[[gnu::always_inline]] inline Channels ChMin(Channels a, Channels b) {
  return {V::Min16(a.low, b.low), V::Min16(a.high, b.high)};
}
[[gnu::always_inline]] inline Channels ChSrli(Channels a, int n) { return {V::Srli16(a.low, n), V::Srli16(a.high, n)}; }
[[gnu::always_inline]] inline Channels ChSlli(Channels a, int n) { return {V::Slli16(a.low, n), V::Slli16(a.high, n)}; }
[[gnu::always_inline]] inline Channels ChAnd(Channels a, Channels b) {
  return {V::And(a.low, b.low), V::And(a.high, b.high)};
}
[[gnu::always_inline]] inline Channels ChOr(Channels a, Channels b) {
  return {V::Or(a.low, b.low), V::Or(a.high, b.high)};
}
[[gnu::always_inline]] inline Channels ChAndNot(Channels a, Channels b) {
  return {V::AndNot(a.low, b.low), V::AndNot(a.high, b.high)};
}
[[gnu::always_inline]] inline Channels ChAlpha(Channels c) { return {V::AlphaLanes(c.low), V::AlphaLanes(c.high)}; }

// Values up to 256 in 32-bit lanes spread over the four channel lanes of
// their pixels.
[[gnu::always_inline]] inline Channels Spread(I v) {
  const I pairs = V::Unpacklo16(V::Packs32(v, v), V::Packs32(v, v));
  return {V::Unpacklo32(pairs, pairs), V::Unpackhi32(pairs, pairs)};
}

// Pixels of 32-bit lanes (A8R8G8B8) as channels.
[[gnu::always_inline]] inline Channels Widen(I pixels) {
  return {V::Unpacklo8(pixels, V::Zero()), V::Unpackhi8(pixels, V::Zero())};
}

// Channels from the values 0-255 of each channel in 32-bit lanes: packed
// by channel pairs, (b, g) and (r, a), then interleaved.
[[gnu::always_inline]] inline Channels Gather4(I b, I g, I r, I a) {
  const I bg = V::Packs32(b, g), ra = V::Packs32(r, a);
  const I br = V::Unpacklo16(bg, ra), ga = V::Unpackhi16(bg, ra);
  return {V::Unpacklo16(br, ga), V::Unpackhi16(br, ga)};
}

// The channels back in pixels of 32-bit lanes, each at most 255.
[[gnu::always_inline]] inline I Pack(Channels c) { return V::Packus16(c.low, c.high); }

// (a * (256 - w) + b * w) >> 8 on each 16-bit lane: LerpPacked.
[[gnu::always_inline]] inline Channels Lerp16(Channels a, Channels b, Channels w) {
  return ChSrli(ChAdd(ChMul(a, ChSub(ChSet16(256), w)), ChMul(b, w)), 8);
}

// Mul255 on each 16-bit lane.
[[gnu::always_inline]] inline Channels Mul255x16(Channels v, Channels w) {
  const Channels t = ChAdd(ChMul(v, w), ChSet16(128));
  return ChSrli(ChAdd(t, ChSrli(t, 8)), 8);
}

// Four 16-bit channel values (b, g, r, a) repeated over every pixel.
[[gnu::always_inline]] inline Channels ChannelLanes(int b, int g, int r, int a) {
  const uint64_t bits = static_cast<uint64_t>(static_cast<uint16_t>(a)) << 48 |
                        static_cast<uint64_t>(static_cast<uint16_t>(r)) << 32 |
                        static_cast<uint64_t>(static_cast<uint16_t>(g)) << 16 | static_cast<uint16_t>(b);
  return ChSet64(static_cast<int64_t>(bits));
}

// FloorInt lane by lane.
[[gnu::always_inline]] inline I Floor(F v) {
  const I i = V::Truncate(v);
  return V::Add32(i, V::LessF(v, V::ToFloat(i)));
}

// std::clamp lane by lane (a value that is not a number stays one).
[[gnu::always_inline]] inline F ClampF(F v, float lo, float hi) {
  return V::MaxF(V::SetF(lo), V::MinF(V::SetF(hi), v));
}

// Clamp255f lane by lane.
[[gnu::always_inline]] inline I Clamp255Lanes(F v) {
  return V::Truncate(V::AddF(V::MinF(V::MaxF(v, V::SetF(0.f)), V::SetF(255.f)), V::SetF(0.5f)));
}

// The attribute of the span's first pixel start with its step, at the
// pixels f (from the first).
[[gnu::always_inline]] inline F Attribute(float start, float step, F f) {
  return V::AddF(V::SetF(start), V::MulF(V::SetF(step), f));
}

// A texel index of a level wrapped or clamped into [0, n).
template <class Shape>
[[gnu::always_inline]] inline I AddressLanes(I i, int n, bool wrap) {
  if (Shape::kWrapPowerOfTwo) return V::And(i, V::Set(n - 1));
  if (!wrap) return V::Min32(V::Max32(i, V::Zero()), V::Set(n - 1));
  if (!(n & (n - 1))) return V::And(i, V::Set(n - 1));
  return V::Wrap(i, n);
}

// The texels of one level at texel indices (u, v).
// A known shape's levels have rows of a power-of-two pitch.
template <class Shape>
struct LevelTexels {
  const TexLevel& level;
  [[gnu::always_inline]] I operator()(I u, I v) const {
    if constexpr (Shape::kWrapPowerOfTwo) return V::GatherPowerOfTwo(level, u, v);
    return V::Gather(level, u, v);
  }
};

// The texels of a cube texture's faces at the same level, each lane from
// its own face; one gather where every lane is on the same face.
struct FaceTexels {
  const TexLevel* const* levels;
  const int* faces;
  int face;  // the face of every lane, or -1
  [[gnu::always_inline]] I operator()(I u, I v) const {
    if (face >= 0) return V::Gather(*levels[face], u, v);
    alignas(64) int us[V::kLanes], vs[V::kLanes], texels[V::kLanes];
    V::StoreLanes(us, u);
    V::StoreLanes(vs, v);
    for (int i = 0; i < V::kLanes; ++i) {
      const TexLevel& l = *levels[faces[i]];
      std::memcpy(&texels[i], l.bits + static_cast<size_t>(vs[i]) * l.pitch + 4 * static_cast<size_t>(us[i]), 4);
    }
    return V::LoadLanes(texels);
  }
};

// A level of l's size sampled at (u, v) (texture units, clamped) as
// SampleLevel does, reading its texels through texels.
template <class Shape, class Texels>
[[gnu::always_inline]] inline Channels SampleLanes(const FastStage& st, const TexLevel& l, F u, F v,
                                                   const Texels& texels) {
  const F width = V::SetF(static_cast<float>(l.width)), height = V::SetF(static_cast<float>(l.height));
  // Texels of A8R8G8B8 keep their alpha.
  const I opaque = Shape::kTexturesA8R8G8B8 ? V::Zero() : V::Set(static_cast<int>(st.opaque));
  if (!Shape::Linear(st)) {
    const I iu = AddressLanes<Shape>(Floor(V::MulF(u, width)), l.width, Shape::Wrap(st));
    const I iv = AddressLanes<Shape>(Floor(V::MulF(v, height)), l.height, Shape::Wrap(st));
    return Widen(V::Or(texels(iu, iv), opaque));
  }
  const F fu = V::SubF(V::MulF(u, width), V::SetF(0.5f)), fv = V::SubF(V::MulF(v, height), V::SetF(0.5f));
  const I iu = Floor(fu), iv = Floor(fv);
  const F scale = V::SetF(256.f);
  const I wu = V::Truncate(V::MulF(V::SubF(fu, V::ToFloat(iu)), scale));
  const I wv = V::Truncate(V::MulF(V::SubF(fv, V::ToFloat(iv)), scale));
  const I u0 = AddressLanes<Shape>(iu, l.width, Shape::Wrap(st)),
          u1 = AddressLanes<Shape>(V::Add32(iu, V::Set(1)), l.width, Shape::Wrap(st));
  const I v0 = AddressLanes<Shape>(iv, l.height, Shape::Wrap(st)),
          v1 = AddressLanes<Shape>(V::Add32(iv, V::Set(1)), l.height, Shape::Wrap(st));
  const Channels t00 = Widen(V::Or(texels(u0, v0), opaque)), t01 = Widen(V::Or(texels(u1, v0), opaque));
  const Channels t10 = Widen(V::Or(texels(u0, v1), opaque)), t11 = Widen(V::Or(texels(u1, v1), opaque));
  const Channels wus = Spread(wu), wvs = Spread(wv);
  return Lerp16(Lerp16(t00, t01, wus), Lerp16(t10, t11, wus), wvs);
}

// where ? a : b, lane by lane.
[[gnu::always_inline]] inline I Select(I where, I a, I b) { return V::Or(V::And(where, a), V::AndNot(where, b)); }

// v with its sign flipped where flip is set.
[[gnu::always_inline]] inline F Negate(F v, I flip) {
  return V::FromBits(V::Xor(V::Bits(v), V::And(flip, V::Set(static_cast<int>(0x80000000u)))));
}

// CubeFace lane by lane: the face each direction (x, y, z) points to, and
// its coordinates (u, v) on that face.
[[gnu::always_inline]] inline I CubeFaceLanes(F x, F y, F z, F& u, F& v) {
  const I magnitude = V::Set(0x7FFFFFFF);
  const F ax = V::FromBits(V::And(V::Bits(x), magnitude)), ay = V::FromBits(V::And(V::Bits(y), magnitude)),
          az = V::FromBits(V::And(V::Bits(z), magnitude));
  const I xMajor = V::And(V::GreaterEqualF(ax, ay), V::GreaterEqualF(ax, az));
  const I yMajor = V::AndNot(xMajor, V::GreaterEqualF(ay, az));
  const I zMajor = V::AndNot(V::Or(xMajor, yMajor), V::Set(-1));
  const F zero = V::SetF(0.f);
  const I xNegative = V::AndNot(V::GreaterEqualF(x, zero), V::Set(-1));
  const I yNegative = V::AndNot(V::GreaterEqualF(y, zero), V::Set(-1));
  const I zNegative = V::AndNot(V::GreaterEqualF(z, zero), V::Set(-1));
  const I one = V::Set(1);
  const I face = V::Or(V::And(xMajor, V::And(xNegative, one)),
                       V::Or(V::And(yMajor, V::Add32(V::Set(D3DCUBEMAP_FACE_POSITIVE_Y), V::And(yNegative, one))),
                             V::And(zMajor, V::Add32(V::Set(D3DCUBEMAP_FACE_POSITIVE_Z), V::And(zNegative, one)))));
  // +X (-z, -y), -X (z, -y), +Y (x, z), -Y (x, -z), +Z (x, -y), -Z (-x, -y).
  const F sc = V::FromBits(Select(xMajor, V::Bits(Negate(z, V::AndNot(xNegative, V::Set(-1)))),
                                  V::Bits(Negate(x, V::And(zMajor, zNegative)))));
  const F tc = V::FromBits(Select(yMajor, V::Bits(Negate(z, yNegative)), V::Bits(Negate(y, V::Set(-1)))));
  const F ma = V::FromBits(Select(xMajor, V::Bits(ax), Select(yMajor, V::Bits(ay), V::Bits(az))));
  const F inv = V::FromBits(V::And(V::Bits(V::DivF(V::SetF(0.5f), ma)), V::GreaterF(ma, zero)));
  u = V::AddF(V::MulF(sc, inv), V::SetF(0.5f));
  v = V::AddF(V::MulF(tc, inv), V::SetF(0.5f));
  return face;
}

// A cube stage's texel at the pixels f, as SampleCube does with the span's
// levels; w: the pixels' w (0 where 1/w is 0).
template <class Shape>
[[gnu::always_inline]] inline Channels CubeTexels(const FastStage& st, F f, F w) {
  F u, v;
  const I face = CubeFaceLanes(V::MulF(Attribute(st.U, st.dU, f), w), V::MulF(Attribute(st.V, st.dV, f), w),
                               V::MulF(Attribute(st.R, st.dR, f), w), u, v);
  u = ClampF(u, -kCoordinateLimit, kCoordinateLimit);
  v = ClampF(v, -kCoordinateLimit, kCoordinateLimit);
  alignas(64) int faces[V::kLanes];
  V::StoreLanes(faces, face);
  // The face of every lane, or -1.
  const int same = V::Any(V::AndNot(V::CmpEq32(face, V::Set(faces[0])), V::Set(-1))) ? -1 : faces[0];
  const Channels a = SampleLanes<Shape>(st, st.first, u, v, FaceTexels{st.faceLevel0, faces, same});
  if (Shape::kOneLevel || !st.level1) return a;
  const Channels weight = ChSet16(static_cast<short>(st.weight));
  return Lerp16(a, SampleLanes<Shape>(st, st.second, u, v, FaceTexels{st.faceLevel1, faces, same}), weight);
}

// A stage's texel at the pixels f, as Sample does with the span's levels;
// w as CubeTexels.
template <class Shape>
[[gnu::always_inline]] inline Channels StageTexels(const FastStage& st, F f, F w) {
  if (Shape::Cube(st)) return CubeTexels<Shape>(st, f, w);
  const F u = ClampF(V::MulF(Attribute(st.U, st.dU, f), w), -kCoordinateLimit, kCoordinateLimit);
  const F v = ClampF(V::MulF(Attribute(st.V, st.dV, f), w), -kCoordinateLimit, kCoordinateLimit);
  const Channels a = SampleLanes<Shape>(st, st.first, u, v, LevelTexels<Shape>{st.first});
  if (Shape::kOneLevel || !st.level1) return a;
  const Channels weight = ChSet16(static_cast<short>(st.weight));
  return Lerp16(a, SampleLanes<Shape>(st, st.second, u, v, LevelTexels<Shape>{st.second}), weight);
}

// What a stage reads: the current and diffuse colours, its texel and the
// texture factor, as channels.
struct StageArgs {
  Channels current, diffuse, texel, factor;
  [[gnu::always_inline]] Channels operator[](int arg) const {
    switch (arg) {
      case kArgDiffuse:
        return diffuse;
      case kArgTexture:
        return texel;
      case kArgFactor:
        return factor;
      default:
        return current;
    }
  }
};

// A part of a stage on its arguments: Mul255 for a product (times 2 or 4
// at most 255), a sum at most 255, Mul255(a1, alpha) + Mul255(a2, 255 -
// alpha) for the mix by the texel's alpha.
[[gnu::always_inline]] inline Channels Operate(int part, const StageArgs& in) {
  const Channels a = in[PartArg1(part)];
  switch (PartOp(part)) {
    case kOpModulate:
      return Mul255x16(a, in[PartArg2(part)]);
    case kOpModulate2x:
      return ChMin(ChSlli(Mul255x16(a, in[PartArg2(part)]), 1), ChSet16(255));
    case kOpModulate4x:
      return ChMin(ChSlli(Mul255x16(a, in[PartArg2(part)]), 2), ChSet16(255));
    case kOpAdd:
      return ChMin(ChAdd(a, in[PartArg2(part)]), ChSet16(255));
    case kOpBlendTextureAlpha: {
      const Channels alpha = ChAlpha(in.texel);
      return ChAdd(Mul255x16(a, alpha), Mul255x16(in[PartArg2(part)], ChSub(ChSet16(255), alpha)));
    }
    default:
      return a;
  }
}

// A stage's result: its colour part on the colour channels, its alpha part
// on alpha.
[[gnu::always_inline]] inline Channels Shade(int color, int alpha, const StageArgs& in) {
  const Channels c = Operate(color, in);
  if (alpha == color) return c;
  const Channels rgb = ChannelLanes(-1, -1, -1, 0);
  return ChOr(ChAnd(c, rgb), ChAndNot(rgb, Operate(alpha, in)));
}

// The source mixed with the destination as the general loop's blend rounds
// (BlendKind): over, Mul255(s, a) + Mul255(d, 255 - a); added, s + d; added
// by alpha, Mul255(s, a) + d. A sum above 255 saturates in the final pack.
[[gnu::always_inline]] inline Channels Blend(int kind, Channels c, Channels dest) {
  if (kind == kBlendAdd) return ChAdd(c, dest);
  const Channels alpha = ChAlpha(c);
  if (kind == kBlendAddAlpha) return ChAdd(Mul255x16(c, alpha), dest);
  return ChAdd(Mul255x16(c, alpha), Mul255x16(dest, ChSub(ChSet16(255), alpha)));
}

// The colour plus the specular colour (alpha 0), each channel at most 255.
[[gnu::always_inline]] inline Channels AddSpecular(Channels c, Channels specular) {
  return ChMin(ChAdd(c, specular), ChSet16(255));
}

// The colour mixed towards the fog colour by the fog factor (0-255), alpha
// kept.
[[gnu::always_inline]] inline Channels Fog(Channels c, Channels factor, Channels fogColor) {
  const Channels rgb = ChannelLanes(-1, -1, -1, 0);
  const Channels mixed = ChAdd(Mul255x16(c, factor), Mul255x16(fogColor, ChSub(ChSet16(255), factor)));
  return ChOr(ChAnd(mixed, rgb), ChAndNot(rgb, c));
}

// The new depths zn of the lanes in write over the old cells' values.
[[gnu::always_inline]] inline void StoreDepth(const SpanStart& s, int k, I zn, I old, I write, int m) {
  if (s.depth16)
    V::Store16(reinterpret_cast<uint16_t*>(s.depth) + k, zn, write, m);
  else
    V::Store(reinterpret_cast<DWORD*>(s.depth) + k, V::Or(V::And(old, V::Set(0xFF)), V::Slli32(zn, 8)), write, m);
}

// Pixels of a 64-byte line of 32-bit colour.
constexpr int kPrefetchPixels = 16;

// Shape: which states the loop reads as the span starts (AnyShape) and
// which it knows as it is compiled (KnownShape).
template <bool kTex, bool kBlend, bool kDepth, class Shape = AnyShape>
void Span(const Pipe& p, const Prim& prim, int y, int x0, int x1) {
  constexpr int kLanes = V::kLanes;
  const SpanStart s(p, prim, y, x0, x1);
  const float r0 = s.At(kR), g0 = s.At(kG), b0 = s.At(kB), a0 = s.At(kA), z0 = s.At(kZ);
  const float dr = prim.dadx[kR], dg = prim.dadx[kG], db = prim.dadx[kB], da = prim.dadx[kA], dz = prim.dadx[kZ];
  const float sr0 = Shape::Specular(s) ? s.At(kSR) : 0.f, sg0 = Shape::Specular(s) ? s.At(kSG) : 0.f,
              sb0 = Shape::Specular(s) ? s.At(kSB) : 0.f;
  const float dsr = prim.dadx[kSR], dsg = prim.dadx[kSG], dsb = prim.dadx[kSB];
  const I alphaThreshold = V::Set(s.alphaThreshold);
  const I destOpaque = V::Set(static_cast<int>(s.destOpaque));
  const bool readsDest = kBlend || Shape::KeepAlpha(s);
  const float fog0 = Shape::Fog(s) ? s.At(kFog) : 0.f, dfog = prim.dadx[kFog];
  const Channels fogColor =
      ChannelLanes(static_cast<int>(s.fogColor & 0xFF), static_cast<int>((s.fogColor >> 8) & 0xFF),
                   static_cast<int>((s.fogColor >> 16) & 0xFF), 0);
  const Channels factor = ChannelLanes(static_cast<int>(s.factor & 0xFF), static_cast<int>((s.factor >> 8) & 0xFF),
                                       static_cast<int>((s.factor >> 16) & 0xFF), static_cast<int>(s.factor >> 24));
  const I iota = V::Iota();
  // The diffuse colours and w of pixels f, as every lane works them out.
  const auto diffuseAt = [&](F f) __attribute__((always_inline)) {
    return Gather4(Clamp255Lanes(Attribute(b0, db, f)), Clamp255Lanes(Attribute(g0, dg, f)),
                   Clamp255Lanes(Attribute(r0, dr, f)), Clamp255Lanes(Attribute(a0, da, f)));
  };
  const auto specularAt = [&](F f) __attribute__((always_inline)) {
    return Gather4(Clamp255Lanes(Attribute(sb0, dsb, f)), Clamp255Lanes(Attribute(sg0, dsg, f)),
                   Clamp255Lanes(Attribute(sr0, dsr, f)), V::Zero());
  };
  const auto fogAt = [&](F f) __attribute__((always_inline)) {
    return Spread(Clamp255Lanes(V::MulF(Attribute(fog0, dfog, f), V::SetF(255.f))));
  };
  const auto wAt = [&](F f) __attribute__((always_inline)) {
    const F q = Attribute(s.q, s.dq, f);
    return V::WhereNonZero(V::DivF(V::SetF(1.f), q), q);
  };
  // Without a step along the row (a panel's one colour, the 1/w of a
  // screen-space draw, a sky's one specular colour) start + step * f is
  // the same at every pixel, step * f being a zero of the step's sign:
  // worked out once for the span.
  const bool flatDiffuse = dr == 0.f && dg == 0.f && db == 0.f && da == 0.f;
  const bool flatSpecular = dsr == 0.f && dsg == 0.f && dsb == 0.f;
  const bool flatFog = dfog == 0.f;
  const bool flatW = s.dq == 0.f;
  const F firstPixels = V::ToFloat(iota);
  const Channels diffuseOfSpan = flatDiffuse ? diffuseAt(firstPixels) : ChZero();
  const Channels specularOfSpan = Shape::Specular(s) && flatSpecular ? specularAt(firstPixels) : ChZero();
  const Channels fogOfSpan = Shape::Fog(s) && flatFog ? fogAt(firstPixels) : ChZero();
  const F wOfSpan = kTex && s.textured && flatW ? wAt(firstPixels) : V::SetF(0.f);
  const I lessEqual = V::Set(s.lessEqual);
  const bool zWrite = p.zWrite;
  DWORD* color = s.color;
  const int count = x1 - x0 + 1;
  // The same pixels of the next row, which the primitive's next span most
  // likely reads: a line at a time, ahead of the loads.
  const char* const nextColor = reinterpret_cast<const char*>(s.color) + p.colorPitch;
  const char* const nextDepth = s.depth ? reinterpret_cast<const char*>(s.depth) + p.depthPitch : nullptr;
  for (int k = 0; k < count; k += kLanes, color += kLanes) {
    if (k % kPrefetchPixels == 0) {
      if (readsDest) __builtin_prefetch(nextColor + 4 * k);
      if (kDepth) __builtin_prefetch(nextDepth + static_cast<size_t>(k) * p.depthBytes);
    }
    const int m = std::min(kLanes, count - k);
    const I inside = V::CmpGt32(V::Set(m), iota);
    // The pixels' distances from the first, as the general loop takes them.
    const F f = V::ToFloat(V::Add32(V::Set(k), iota));
    I write = inside;
    // The new depths and the cells' old values; with an alpha test they are
    // written once it has passed.
    I zn = V::Zero(), old = V::Zero();
    if constexpr (kDepth) {
      const F z = Attribute(z0, dz, f);
      if (s.depth16) {
        zn = V::Depth(z, 65535.0);
        old = V::Load16(reinterpret_cast<const uint16_t*>(s.depth) + k, m);
        write = V::And(V::CmpGt32(V::Add32(old, lessEqual), zn), inside);
      } else {
        zn = V::Depth(z, 16777215.0);
        old = V::Load(reinterpret_cast<const DWORD*>(s.depth) + k, m, inside);
        write = V::And(V::CmpGt32(V::Add32(V::Srli32(old, 8), lessEqual), zn), inside);
      }
      if (zWrite && !Shape::AlphaTest(s)) StoreDepth(s, k, zn, old, write, m);
    }
    if (!V::Any(write)) continue;
    // The diffuse colours as channels.
    Channels c = flatDiffuse ? diffuseOfSpan : diffuseAt(f);
    if constexpr (kTex) {
      const Channels diffuse = c;
      // w once for every stage that reads a texture.
      const F w = !s.textured ? V::SetF(0.f) : flatW ? wOfSpan : wAt(f);
      const auto stage = [&](const FastStage& st, int color, int alpha, bool textured) __attribute__((always_inline)) {
        if (!color && !alpha) return;
        const Channels t = textured ? StageTexels<Shape>(st, f, w) : ChZero();
        c = Shade(color, alpha, {c, diffuse, t, factor});
      };
      if constexpr (Shape::kKnown) {
        constexpr uint64_t kParts = Shape::kParts;
        [&]<int... kI>(std::integer_sequence<int, kI...>) __attribute__((always_inline)) {
          (stage(s.stages[kI], PartBits(kParts, kI, false), PartBits(kParts, kI, true),
                 ReadsTexel(PartBits(kParts, kI, false)) || ReadsTexel(PartBits(kParts, kI, true))),
           ...);
        }
        (std::make_integer_sequence<int, Shape::kStages>());
      } else {
        for (int i = 0; i < s.stageCount; ++i) {
          const FastStage& st = s.stages[i];
          stage(st, st.color, st.alpha, st.textured);
        }
      }
    }
    if (Shape::Specular(s)) c = AddSpecular(c, flatSpecular ? specularOfSpan : specularAt(f));
    if (Shape::Fog(s)) c = Fog(c, flatFog ? fogOfSpan : fogAt(f), fogColor);
    if (Shape::AlphaTest(s)) {
      const I alpha = V::Srli32(Pack(c), 24);
      write = V::And(write, V::CmpGt32(alpha, alphaThreshold));
      if (kDepth && zWrite) StoreDepth(s, k, zn, old, write, m);
      if (!V::Any(write)) continue;
    }
    const I dest = readsDest ? V::Or(V::Load(color, m, inside), destOpaque) : V::Zero();
    if constexpr (kBlend) {
      c = Blend(Shape::BlendKind(s), c, Widen(dest));
    }
    I out = Pack(c);
    if (Shape::KeepAlpha(s)) {
      const I alphaBits = V::Set(static_cast<int>(0xFF000000u));
      out = V::Or(V::AndNot(alphaBits, out), V::And(dest, alphaBits));
    }
    V::Store(color, out, write, m);
  }
}
