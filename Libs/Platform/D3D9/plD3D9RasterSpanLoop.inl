// The vector span loop, written once over a register type V of V::kLanes
// 32-bit lanes. plD3D9RasterSpan.cpp includes this file once for each
// instruction set, inside that set's namespace and after defining its V, so
// every width runs the same arithmetic and draws the same picture.
//
// Channels go in 16-bit lanes, four to a pixel: the unpacks work within
// each 128-bit half, so one register of channels holds pixels 0, 1 (and 4,
// 5 in a 256-bit register) and the other 2, 3 (and 6, 7); the final pack
// puts them back in order.

using I = V::I;

// (a * (256 - w) + b * w) >> 8 on each 16-bit lane.
[[gnu::always_inline]] inline I Lerp16(I a, I b, I w) {
  return V::Srli16(V::Add16(V::Mul16(a, V::Sub16(V::Set16(256), w)), V::Mul16(b, w)), 8);
}

// Mul255 on each 16-bit lane.
[[gnu::always_inline]] inline I Mul255x16(I v, I w) {
  const I t = V::Add16(V::Mul16(v, w), V::Set16(128));
  return V::Srli16(V::Add16(t, V::Srli16(t, 8)), 8);
}

// Values below 256 in 32-bit lanes spread over the four channel lanes of
// their pixels: the first two pixels of each half, or the last two.
[[gnu::always_inline]] inline I Spread(I v, bool high) {
  const I pairs = V::Unpacklo16(V::Packs32(v, v), V::Packs32(v, v));
  return high ? V::Unpackhi32(pairs, pairs) : V::Unpacklo32(pairs, pairs);
}

// The stage's choice among the texel, its product with the diffuse colour
// and the diffuse colour, lane by lane.
[[gnu::always_inline]] inline I Shade(I diffuse, I texel, I takeTexture, I takeProduct, I takeDiffuse) {
  return V::Or(V::Or(V::And(texel, takeTexture), V::And(Mul255x16(texel, diffuse), takeProduct)),
               V::And(diffuse, takeDiffuse));
}

// Source over destination by the source alpha.
[[gnu::always_inline]] inline I Blend(I c, I dest) {
  const I alpha = V::AlphaLanes(c);
  const I sum = V::Add16(V::Add16(V::Mul16(c, alpha), V::Mul16(dest, V::Sub16(V::Set16(255), alpha))), V::Set16(128));
  return V::Srli16(V::Add16(sum, V::Srli16(sum, 8)), 8);
}

// ToFixed16 lane by lane: clamped as std::clamp does (a value that is not a
// number stays one), then truncated.
[[gnu::always_inline]] inline I ToFixed16Lanes(V::F v) {
  const V::F clamped = V::MaxF(V::SetF(-kTexelLimit), V::MinF(V::SetF(kTexelLimit), v));
  return V::Truncate(V::MulF(clamped, V::SetF(65536.f)));
}

// Four 16-bit channel masks (b, g, r, a) repeated over every pixel.
[[gnu::always_inline]] inline I ChannelLanes(const std::array<short, 4>& c) {
  uint64_t bits = 0;
  for (int i = 3; i >= 0; --i) bits = bits << 16 | static_cast<uint16_t>(c[static_cast<size_t>(i)]);
  return V::Set64(static_cast<int64_t>(bits));
}

template <bool kTex, bool kLinear, bool kBlend, bool kDepth>
void Span(const Pipe& p, const Prim& prim, int y, int x0, int x1) {
  constexpr int kLanes = V::kLanes;
  SpanStart s(p, prim, y, x0, kDepth, kTex, kLinear);
  const auto channel = [&](int k) __attribute__((always_inline)) { return V::Steps(s.ColorAt(k), s.ColorStep(k)); };
  const auto channelStep = [&](int k) __attribute__((always_inline)) { return V::Set(Stepped(0, s.ColorStep(k), kLanes)); };
  I r = channel(kR), g = channel(kG), b = channel(kB), a = channel(kA);
  const I dr = channelStep(kR), dg = channelStep(kG), db = channelStep(kB), da = channelStep(kA);
  const I zero = V::Zero();
  // Depth in 24-bit units with 16 bits of fraction, one 64-bit lane a pixel:
  // the first half of the pixels in zLow, the second in zHigh.
  I zLow = zero, zHigh = zero, zStep = zero;
  if constexpr (kDepth) {
    zLow = V::Steps64(s.z, s.dz);
    zHigh = V::Add64(zLow, V::Set64(kLanes / 2 * s.dz));
    zStep = V::Set64(kLanes * s.dz);
  }
  const TexLevel& level = s.level;
  enum class Addressing { kMask, kClamp, kScalar };
  const Addressing addressing = !s.wrap ? Addressing::kClamp : s.pow2 ? Addressing::kMask : Addressing::kScalar;
  const I one = V::Set(1);
  const I widthMask = V::Set(s.wMask), heightMask = V::Set(s.hMask);
  const I opaque = V::Set(static_cast<int>(s.opaqueTexels));
  const auto take = [&](int source) __attribute__((always_inline)) {
    const short c = s.colorSource == source ? -1 : 0, al = s.alphaSource == source ? -1 : 0;
    return ChannelLanes({c, c, c, al});
  };
  const I takeTexture = take(kFromTexture), takeProduct = take(kFromProduct), takeDiffuse = take(kFromDiffuse);
  const I full = V::Set16(255);
  const I iota = V::Iota();

  // The perspective coordinates at the first pixel and their steps, for
  // SpanStart::TexelAt lane by lane.
  const V::F q = V::SetF(s.q), dq = V::SetF(s.dq), U = V::SetF(s.U), dU = V::SetF(s.dU), Vq = V::SetF(s.V),
             dV = V::SetF(s.dV), tw = V::SetF(s.tw), th = V::SetF(s.th), offset = V::SetF(s.offset);
  DWORD* color = s.color;
  DWORD* depth = s.depth;
  const I lessEqualLanes = V::Set(static_cast<int>(s.lessEqual));
  const I stencilBits = V::Set(0xFF);
  const bool zWrite = p.zWrite;
  const int count = x1 - x0 + 1;
  for (int k = 0; k < count; k += kLanes) {
    const int m = std::min(kLanes, count - k);
    const I inside = V::CmpGt32(V::Set(m), iota);
    I write = inside;
    if constexpr (kDepth) {
      const I zn = V::Depth24(zLow, zHigh);
      const I old = V::Load(depth, m, inside);
      const I stored = V::Add32(V::Srli32(old, 8), lessEqualLanes);
      write = V::And(V::CmpGt32(stored, zn), inside);
      if (zWrite) V::Store(depth, V::Or(V::And(old, stencilBits), V::Slli32(zn, 8)), write, m);
      zLow = V::Add64(zLow, zStep);
      zHigh = V::Add64(zHigh, zStep);
    }
    if (V::Any(write)) {
      // The diffuse colours, clamped to 0-255, as channels.
      const I bg = V::Min16(V::Max16(V::Packs32(V::Srai32(b, 16), V::Srai32(g, 16)), zero), full);
      const I ra = V::Min16(V::Max16(V::Packs32(V::Srai32(r, 16), V::Srai32(a, 16)), zero), full);
      const I br = V::Unpacklo16(bg, ra), ga = V::Unpackhi16(bg, ra);
      I low = V::Unpacklo16(br, ga), high = V::Unpackhi16(br, ga);
      if constexpr (kTex) {
        // Texel coordinates (16.16), each pixel's divided exactly.
        const V::F f = V::ToFloat(V::Add32(V::Set(k), iota));
        const V::F qf = V::AddF(q, V::MulF(dq, f));
        const V::F w = V::WhereNonZero(V::DivF(V::SetF(1.f), qf), qf);
        const I u = ToFixed16Lanes(V::SubF(V::MulF(V::MulF(V::AddF(U, V::MulF(dU, f)), w), tw), offset));
        const I v = ToFixed16Lanes(V::SubF(V::MulF(V::MulF(V::AddF(Vq, V::MulF(dV, f)), w), th), offset));
        const I iu = V::Srai32(u, 16), iv = V::Srai32(v, 16);
        const I iu1 = V::Add32(iu, one), iv1 = V::Add32(iv, one);
        I u0, u1, v0, v1;
        if (addressing == Addressing::kMask) {
          u0 = V::And(iu, widthMask);
          u1 = V::And(iu1, widthMask);
          v0 = V::And(iv, heightMask);
          v1 = V::And(iv1, heightMask);
        } else if (addressing == Addressing::kClamp) {
          u0 = V::Min32(V::Max32(iu, zero), widthMask);
          u1 = V::Min32(V::Max32(iu1, zero), widthMask);
          v0 = V::Min32(V::Max32(iv, zero), heightMask);
          v1 = V::Min32(V::Max32(iv1, zero), heightMask);
        } else {
          alignas(32) int cu[kLanes], cv[kLanes], cu1[kLanes], cv1[kLanes];
          V::StoreLanes(cu, iu);
          V::StoreLanes(cv, iv);
          for (int i = 0; i < kLanes; ++i) {
            cu1[i] = s.Address(cu[i] + 1, level.width, s.wMask);
            cv1[i] = s.Address(cv[i] + 1, level.height, s.hMask);
            cu[i] = s.Address(cu[i], level.width, s.wMask);
            cv[i] = s.Address(cv[i], level.height, s.hMask);
          }
          u0 = V::LoadLanes(cu);
          u1 = V::LoadLanes(cu1);
          v0 = V::LoadLanes(cv);
          v1 = V::LoadLanes(cv1);
        }
        const I t00 = V::Or(V::Gather(level, u0, v0), opaque);
        I texLow, texHigh;
        if constexpr (kLinear) {
          const I t01 = V::Or(V::Gather(level, u1, v0), opaque);
          const I t10 = V::Or(V::Gather(level, u0, v1), opaque);
          const I t11 = V::Or(V::Gather(level, u1, v1), opaque);
          const I byte = V::Set(0xFF);
          const I wu = V::And(V::Srli32(u, 8), byte), wv = V::And(V::Srli32(v, 8), byte);
          const I wuLow = Spread(wu, false), wuHigh = Spread(wu, true);
          const I wvLow = Spread(wv, false), wvHigh = Spread(wv, true);
          texLow = Lerp16(Lerp16(V::Unpacklo8(t00, zero), V::Unpacklo8(t10, zero), wvLow),
                          Lerp16(V::Unpacklo8(t01, zero), V::Unpacklo8(t11, zero), wvLow), wuLow);
          texHigh = Lerp16(Lerp16(V::Unpackhi8(t00, zero), V::Unpackhi8(t10, zero), wvHigh),
                           Lerp16(V::Unpackhi8(t01, zero), V::Unpackhi8(t11, zero), wvHigh), wuHigh);
        } else {
          texLow = V::Unpacklo8(t00, zero);
          texHigh = V::Unpackhi8(t00, zero);
        }
        low = Shade(low, texLow, takeTexture, takeProduct, takeDiffuse);
        high = Shade(high, texHigh, takeTexture, takeProduct, takeDiffuse);
      }
      if constexpr (kBlend) {
        const I dest = V::Load(color, m, inside);
        low = Blend(low, V::Unpacklo8(dest, zero));
        high = Blend(high, V::Unpackhi8(dest, zero));
      }
      V::Store(color, V::Packus16(low, high), write, m);
    }
    color += kLanes;
    if constexpr (kDepth) depth += kLanes;
    r = V::Add32(r, dr);
    g = V::Add32(g, dg);
    b = V::Add32(b, db);
    a = V::Add32(a, da);
  }
}
