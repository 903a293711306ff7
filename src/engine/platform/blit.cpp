#include "engine/platform/blit.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/platform/sdl_ptr.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace rk::engine::platform {
namespace {

// Red and blue, and green and alpha, each pair in the low bytes of two 16-bit lanes: a
// product of two bytes fits a lane.
constexpr Uint32 kLanes = 0x00ff00ffu;

// x / 255 in each lane, exact for every product of two bytes.
inline Uint32 div255(Uint32 x) { return ((x + 0x00010001u + ((x >> 8) & kLanes)) >> 8) & kLanes; }

// SDL's per-pixel blend: each channel (alpha counted as 255) times alpha, plus the
// target's times 255 - alpha, each product shifted down on its own.
inline Uint32 blendPixel(Uint32 s, Uint32 d) {
    const Uint32 a = s >> 24;
    if (a == 0) return d;
    if (a == 255) return s;
    const Uint32 na = 255 - a;
    const Uint32 rb = ((((s & kLanes) * a) >> 8) & kLanes) + ((((d & kLanes) * na) >> 8) & kLanes);
    const Uint32 ga =
        (((((s >> 8) & 0xffu) | 0x00ff0000u) * a >> 8) & kLanes) + (((((d >> 8) & kLanes) * na) >> 8) & kLanes);
    return rb | (ga << 8);
}

// SDL's blend of a faded copy: alpha times the fade, the colour pre-multiplied by that,
// the target times what is left, every product divided by 255.
inline Uint32 fadedPixel(Uint32 s, Uint32 d, Uint32 fade) {
    const Uint32 a = (s >> 24) * fade / 255;
    const Uint32 na = 255 - a;
    const Uint32 rb = div255((s & kLanes) * a) + div255((d & kLanes) * na);
    const Uint32 ga = div255((((s >> 8) & 0xffu) | 0x00ff0000u) * a) + div255(((d >> 8) & kLanes) * na);
    return rb | (ga << 8);
}

#if defined(__SSE2__)
// Four pixels at a time, each channel in a 16-bit lane, by the same sums as above.
struct Four {
    __m128i lo, hi;  // two pixels each, a channel a lane
};
inline Four widen(__m128i p) {
    const __m128i zero = _mm_setzero_si128();
    return {_mm_unpacklo_epi8(p, zero), _mm_unpackhi_epi8(p, zero)};
}
// Each pixel's alpha in all four of its lanes.
inline __m128i alphaLanes(__m128i wide) {
    return _mm_shufflehi_epi16(_mm_shufflelo_epi16(wide, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
}
// (x + 1 + (x >> 8)) >> 8 is x / 255 rounded down for every product of two bytes, and so
// is the high half of x times 0x8081 shifted down by 7: two steps instead of four.
inline __m128i div255Lanes(__m128i x) {
    return _mm_srli_epi16(_mm_mulhi_epu16(x, _mm_set1_epi16(static_cast<short>(0x8081))), 7);
}
inline __m128i blendHalf(__m128i s, __m128i d, __m128i a) {
    const __m128i na = _mm_sub_epi16(_mm_set1_epi16(255), a);
    return _mm_add_epi16(_mm_srli_epi16(_mm_mullo_epi16(s, a), 8), _mm_srli_epi16(_mm_mullo_epi16(d, na), 8));
}
inline __m128i fadedHalf(__m128i s, __m128i d, __m128i a, __m128i fade) {
    const __m128i fa = div255Lanes(_mm_mullo_epi16(a, fade));
    const __m128i na = _mm_sub_epi16(_mm_set1_epi16(255), fa);
    return _mm_add_epi16(div255Lanes(_mm_mullo_epi16(s, fa)), div255Lanes(_mm_mullo_epi16(d, na)));
}
inline __m128i load(const Uint32* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void store(Uint32* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

int blendFour(const Uint32* src, Uint32* dst, int n, int i) {
    const __m128i alphaOne = _mm_set1_epi32(static_cast<int>(0xff000000u)), full = _mm_set1_epi32(255);
    for (; i + 4 <= n; i += 4) {
        const __m128i s = load(src + i), d = load(dst + i);
        const Four sw = widen(s), s1 = widen(_mm_or_si128(s, alphaOne)), dw = widen(d);
        const __m128i mixed =
            _mm_packus_epi16(blendHalf(s1.lo, dw.lo, alphaLanes(sw.lo)), blendHalf(s1.hi, dw.hi, alphaLanes(sw.hi)));
        const __m128i a = _mm_srli_epi32(s, 24);
        const __m128i none = _mm_cmpeq_epi32(a, _mm_setzero_si128()), all = _mm_cmpeq_epi32(a, full);
        const __m128i keep = _mm_or_si128(none, all);
        store(dst + i,
              _mm_or_si128(_mm_andnot_si128(keep, mixed), _mm_or_si128(_mm_and_si128(all, s), _mm_and_si128(none, d))));
    }
    return i;
}

int fadedFour(const Uint32* src, Uint32* dst, int n, Uint8 alpha, int i) {
    const __m128i alphaOne = _mm_set1_epi32(static_cast<int>(0xff000000u)), fade = _mm_set1_epi16(alpha);
    for (; i + 4 <= n; i += 4) {
        const __m128i s = load(src + i), d = load(dst + i);
        const Four sw = widen(s), s1 = widen(_mm_or_si128(s, alphaOne)), dw = widen(d);
        store(dst + i, _mm_packus_epi16(fadedHalf(s1.lo, dw.lo, alphaLanes(sw.lo), fade),
                                        fadedHalf(s1.hi, dw.hi, alphaLanes(sw.hi), fade)));
    }
    return i;
}
#else
int blendFour(const Uint32*, Uint32*, int, int i) { return i; }
int fadedFour(const Uint32*, Uint32*, int, Uint8, int i) { return i; }
#endif

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// Eight at a time where the processor has AVX2 (asked once): the same steps, twice as wide.
#define RK_AVX2 __attribute__((target("avx2")))
// Each pixel's alpha in the four lanes of its channels, for the low (h 0) or high pair of
// pixels of each half: one byte shuffle of the packed pixels.
RK_AVX2 inline __m256i alphaLanes8(__m256i packed, int h) {
    const __m256i lo = _mm256_setr_epi8(3, -1, 3, -1, 3, -1, 3, -1, 7, -1, 7, -1, 7, -1, 7, -1, 3, -1, 3, -1, 3, -1, 3,
                                        -1, 7, -1, 7, -1, 7, -1, 7, -1);
    const __m256i hi = _mm256_setr_epi8(11, -1, 11, -1, 11, -1, 11, -1, 15, -1, 15, -1, 15, -1, 15, -1, 11, -1, 11, -1,
                                        11, -1, 11, -1, 15, -1, 15, -1, 15, -1, 15, -1);
    return _mm256_shuffle_epi8(packed, h ? hi : lo);
}
RK_AVX2 inline __m256i div255Lanes8(__m256i x) {
    return _mm256_srli_epi16(_mm256_mulhi_epu16(x, _mm256_set1_epi16(static_cast<short>(0x8081))), 7);
}
// Blend or Faded: each half of the eight widened to a channel a lane, mixed by the same
// sums as one pixel alone.
template <bool Faded>
RK_AVX2 int eightAtATime(const Uint32* src, Uint32* dst, int n, Uint8 alpha) {
    const __m256i zero = _mm256_setzero_si256(), alphaOne = _mm256_set1_epi32(static_cast<int>(0xff000000u)),
                  full = _mm256_set1_epi32(255), full16 = _mm256_set1_epi16(255), fade = _mm256_set1_epi16(alpha);
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
        // Eight see-through pixels leave the target as it is, faded or not.
        if (_mm256_testz_si256(s, alphaOne)) continue;
        const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + i)),
                      s1 = _mm256_or_si256(s, alphaOne);
        __m256i half[2];
        for (int h = 0; h < 2; ++h) {
            __m256i a = alphaLanes8(s, h);
            if constexpr (Faded) a = div255Lanes8(_mm256_mullo_epi16(a, fade));
            const __m256i sa =
                _mm256_mullo_epi16(h ? _mm256_unpackhi_epi8(s1, zero) : _mm256_unpacklo_epi8(s1, zero), a);
            const __m256i da = _mm256_mullo_epi16(h ? _mm256_unpackhi_epi8(d, zero) : _mm256_unpacklo_epi8(d, zero),
                                                  _mm256_sub_epi16(full16, a));
            if constexpr (Faded)
                half[h] = _mm256_add_epi16(div255Lanes8(sa), div255Lanes8(da));
            else
                half[h] = _mm256_add_epi16(_mm256_srli_epi16(sa, 8), _mm256_srli_epi16(da, 8));
        }
        __m256i out = _mm256_packus_epi16(half[0], half[1]);
        if constexpr (!Faded) {
            // Alpha 0 keeps the target, 255 takes the picture, as SDL's blend does.
            const __m256i a = _mm256_srli_epi32(s, 24);
            out = _mm256_blendv_epi8(_mm256_blendv_epi8(out, s, _mm256_cmpeq_epi32(a, full)), d,
                                     _mm256_cmpeq_epi32(a, zero));
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), out);
    }
    return i;
}
RK_AVX2 int blendEight(const Uint32* src, Uint32* dst, int n) { return eightAtATime<false>(src, dst, n, 255); }
RK_AVX2 int fadedEight(const Uint32* src, Uint32* dst, int n, Uint8 alpha) {
    return eightAtATime<true>(src, dst, n, alpha);
}
const bool kAvx2 = [] {
    __builtin_cpu_init();  // this may run before the runtime's own start-up asked
    return __builtin_cpu_supports("avx2") != 0;
}();
#else
constexpr bool kAvx2 = false;
int blendEight(const Uint32*, Uint32*, int) { return 0; }
int fadedEight(const Uint32*, Uint32*, int, Uint8) { return 0; }
#endif

}  // namespace

void blitRow(BlitKind kind, const Uint32* src, Uint32* dst, int n, Uint8 alpha) {
    switch (kind) {
        case BlitKind::Copy:
            std::memcpy(dst, src, static_cast<size_t>(n) * 4);
            break;
        case BlitKind::Blend:
            for (int i = blendFour(src, dst, n, kAvx2 ? blendEight(src, dst, n) : 0); i < n; ++i)
                dst[i] = blendPixel(src[i], dst[i]);
            break;
        case BlitKind::Faded:
            for (int i = fadedFour(src, dst, n, alpha, kAvx2 ? fadedEight(src, dst, n, alpha) : 0); i < n; ++i)
                dst[i] = fadedPixel(src[i], dst[i], alpha);
            break;
    }
}

void blitRect(BlitKind kind, const Uint32* pixels, int pitch, SDL_Rect from, SDL_Surface* dst, int x, int y,
              const SDL_Rect& clip, Uint8 alpha) {
    // Clipped on the target, and the source's part cut to match.
    const int x0 = std::max(x, clip.x), y0 = std::max(y, clip.y);
    const int x1 = std::min(x + from.w, clip.x + clip.w), y1 = std::min(y + from.h, clip.y + clip.h);
    if (x1 <= x0 || y1 <= y0) return;
    const int n = x1 - x0;
    const auto* s = reinterpret_cast<const Uint8*>(pixels) + (from.y + y0 - y) * pitch + (from.x + x0 - x) * 4;
    auto* d = static_cast<Uint8*>(dst->pixels) + y0 * dst->pitch + x0 * 4;
    for (int row = y0; row < y1; ++row, s += pitch, d += dst->pitch)
        blitRow(kind, reinterpret_cast<const Uint32*>(s), reinterpret_cast<Uint32*>(d), n, alpha);
}

void blitRect(BlitKind kind, const SDL_Surface* src, SDL_Rect from, SDL_Surface* dst, int x, int y,
              const SDL_Rect& clip, Uint8 alpha) {
    blitRect(kind, static_cast<const Uint32*>(src->pixels), src->pitch, from, dst, x, y, clip, alpha);
}

bool blitMatchesSdl(BlitKind kind, Uint32 format) {
    if (kind == BlitKind::Copy) return true;
    // Every alpha against every fade step over odd widths (wide blitters do the rest of
    // a row another way), on colours that reach both ends of a channel.
    constexpr int kW = 61, kH = 64;
    const SurfacePtr srcPixels(SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 32, SDL_PIXELFORMAT_ARGB8888));
    const SurfacePtr dstPixels(SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 32, format));
    SDL_Surface *src = srcPixels.get(), *dst = dstPixels.get();
    bool same = src && dst && dst->format->BytesPerPixel == 4;
    const Uint32 keep = dst && dst->format->Amask ? 0xffffffffu : 0x00ffffffu;
    Uint32 seed = 12345;
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    std::vector<Uint32> want(kW);
    for (int fade : {255, 254, 200, 128, 77, 1}) {
        if (!same) break;
        if ((kind == BlitKind::Blend) != (fade == 255)) continue;
        for (int y = 0; y < kH; ++y) {
            auto* s = reinterpret_cast<Uint32*>(static_cast<Uint8*>(src->pixels) + y * src->pitch);
            auto* d = reinterpret_cast<Uint32*>(static_cast<Uint8*>(dst->pixels) + y * dst->pitch);
            for (int x = 0; x < kW; ++x) {
                const Uint32 r = next();
                s[x] = static_cast<Uint32>((y * kW + x) & 255) << 24 | ((r >> 8) & 0x00ffffffu);
                if (x % 7 == 0) s[x] |= 0x00ffffffu;
                d[x] = next() | (keep == 0xffffffffu ? (x % 3 == 0 ? 0xff000000u : 0) : 0xff000000u);
            }
        }
        SDL_SetSurfaceBlendMode(src, SDL_BLENDMODE_BLEND);
        SDL_SetSurfaceAlphaMod(src, static_cast<Uint8>(fade));
        for (int y = 0; y < kH && same; ++y) {
            auto* s = reinterpret_cast<Uint32*>(static_cast<Uint8*>(src->pixels) + y * src->pitch);
            auto* d = reinterpret_cast<Uint32*>(static_cast<Uint8*>(dst->pixels) + y * dst->pitch);
            // Rows of every width from 1 up, at every offset.
            const int w = 1 + y % kW, at = (y * 13) % (kW - w + 1);
            std::memcpy(want.data(), d, kW * 4);
            blitRow(kind, s + at, want.data() + at, w, static_cast<Uint8>(fade));
            SDL_Rect from{at, y, w, 1}, to{at, y, w, 1};
            if (SDL_BlitSurface(src, &from, dst, &to) != 0) same = false;
            for (int x = 0; x < kW && same; ++x) same = ((d[x] ^ want[x]) & keep) == 0;
        }
    }
    return same;
}

namespace {

// One axis of a scaling: where each target pixel's centre falls on the source, in 16.16
// steps (the step rounded down, the start half a step in less half a source pixel).
struct Axis {
    std::int64_t step, start;
    int n;  // source pixels
    Axis(int from, int to)
        : step((static_cast<std::int64_t>(from) << 16) / to), start(((step + 1) >> 1) - 32768), n(from) {}
    // Target pixel i's first source pixel, and the next one's weight in 128ths (none
    // past the last).
    void at(int i, int& first, int& weight) const {
        const std::int64_t p = std::max<std::int64_t>(0, i * step + start);
        first = static_cast<int>(p >> 16);
        weight = static_cast<int>(p >> 9) & 127;
        if (first >= n - 1) {
            first = n - 1;
            weight = 0;
        }
    }
};

const Uint32* rowOf(const SDL_Surface* s, int y) {
    return reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(s->pixels) + y * s->pitch);
}

// The rows of a picture scaled to w by h, made one at a time for the target columns
// [x0, x1): the two source rows mixed first (each channel times its weight, exact in 16
// bits), then each pair of source columns, the sum shifted down by 14.
class Stretcher {
public:
    Stretcher(const SDL_Surface* src, int w, int h, int x0, int x1)
        : src_(src),
          xs_(src->w, w),
          ys_(src->h, h),
          x0_(x0),
          first_(x1 - x0),
          weights_(x1 - x0),
          mixed_((static_cast<size_t>(src->w) + 2) * 4) {
        for (int x = x0; x < x1; ++x) {
            int k = 0;
            xs_.at(x, first_[x - x0], k);
            weights_[x - x0] = static_cast<Uint32>(k) << 16 | static_cast<Uint32>(128 - k);
        }
    }

    // Target row y's columns [a, b) that may show anything: outside them all four source
    // pixels are see-through.
    void visible(int y, int& a, int& b) {
        int j = 0, k = 0;
        ys_.at(y, j, k);
        int lo = span(j).first, hi = span(j).second;
        if (k > 0) {
            lo = std::min(lo, span(j + 1).first);
            hi = std::max(hi, span(j + 1).second);
        }
        if (lo > hi) {
            a = b = x0_;
            return;
        }
        a = x0_ + static_cast<int>(std::lower_bound(first_.begin(), first_.end(), lo - 1) - first_.begin());
        b = x0_ + static_cast<int>(std::upper_bound(first_.begin(), first_.end(), hi) - first_.begin());
    }

    // Target row y's columns [a, b) into out.
    void row(int y, int a, int b, Uint32* out) {
        if (a >= b) return;
        int j = 0, k = 0;
        ys_.at(y, j, k);
        const int lo = first_[a - x0_], hi = std::min(src_->w - 1, first_[b - 1 - x0_] + 1);
        mixRows(rowOf(src_, j), rowOf(src_, k > 0 ? j + 1 : j), k, lo, hi);
        mixColumns(a - x0_, b - x0_, out);
    }

private:
    const SDL_Surface* src_;
    Axis xs_, ys_;
    int x0_;
    std::vector<int> first_;
    std::vector<Uint32> weights_;             // 128 - k, and k above it: one multiply-add per channel
    std::vector<Uint16> mixed_;               // per source column, its four channels, and a spare column
    std::vector<std::pair<int, int>> spans_;  // per source row, its first and last not see-through column

    const std::pair<int, int>& span(int j) {
        if (spans_.empty()) spans_.assign(static_cast<size_t>(src_->h), {1, -1});
        std::pair<int, int>& s = spans_[static_cast<size_t>(j)];
        if (s.first == 1 && s.second == -1) {
            const Uint32* r = rowOf(src_, j);
            int lo = 0, hi = src_->w - 1;
            while (lo <= hi && (r[lo] >> 24) == 0) ++lo;
            while (hi >= lo && (r[hi] >> 24) == 0) --hi;
            s = lo <= hi ? std::make_pair(lo, hi) : std::make_pair(src_->w, -2);
        }
        return s;
    }

    void mixRows(const Uint32* r0, const Uint32* r1, int k, int lo, int hi) {
        Uint16* m = mixed_.data();
        int c = lo;
#if defined(__SSE2__)
        const __m128i zero = _mm_setzero_si128(), w0 = _mm_set1_epi16(static_cast<short>(128 - k)),
                      w1 = _mm_set1_epi16(static_cast<short>(k));
        for (; c + 4 <= hi + 1; c += 4) {
            const __m128i p = load(r0 + c), q = load(r1 + c);
            const __m128i lo2 = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(p, zero), w0),
                                              _mm_mullo_epi16(_mm_unpacklo_epi8(q, zero), w1));
            const __m128i hi2 = _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(p, zero), w0),
                                              _mm_mullo_epi16(_mm_unpackhi_epi8(q, zero), w1));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(m + c * 4), lo2);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(m + c * 4 + 8), hi2);
        }
#endif
        for (; c <= hi; ++c)
            for (int ch = 0; ch < 4; ++ch)
                m[c * 4 + ch] =
                    static_cast<Uint16>(((r0[c] >> (8 * ch)) & 255) * (128 - k) + ((r1[c] >> (8 * ch)) & 255) * k);
        std::fill(m + (hi + 1) * 4, m + (hi + 2) * 4, Uint16{0});  // read with no weight past the last
    }

    void mixColumns(int a, int b, Uint32* out) {
        const Uint16* m = mixed_.data();
        int x = a;
#if defined(__SSE2__)
        auto one = [&](int i) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(m + first_[i] * 4));
            const __m128i pairs = _mm_unpacklo_epi16(v, _mm_srli_si128(v, 8));
            return _mm_srli_epi32(_mm_madd_epi16(pairs, _mm_set1_epi32(static_cast<int>(weights_[i]))), 14);
        };
        for (; x + 2 <= b; x += 2) {
            const __m128i two = _mm_packs_epi32(one(x), one(x + 1));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out + x - a), _mm_packus_epi16(two, two));
        }
#endif
        for (; x < b; ++x) {
            const Uint16* v = m + first_[x] * 4;
            const Uint32 w0 = weights_[x] & 0xffffu, w1 = weights_[x] >> 16;
            Uint32 p = 0;
            for (int ch = 0; ch < 4; ++ch) p |= ((v[ch] * w0 + v[ch + 4] * w1) >> 14) << (8 * ch);
            out[x - a] = p;
        }
    }
};

constexpr int kMaxStretchSide = 8192;
bool stretchable(const SDL_Surface* src, int w, int h) {
    return src && src->format->format == SDL_PIXELFORMAT_ARGB8888 && src->w > 0 && src->h > 0 &&
           src->w <= kMaxStretchSide && src->h <= kMaxStretchSide && w > 0 && h > 0 && w <= kMaxStretchSide &&
           h <= kMaxStretchSide;
}

}  // namespace

bool stretchInto(const SDL_Surface* src, SDL_Surface* dst) {
    if (!stretchable(src, dst->w, dst->h) || dst->format->BytesPerPixel != 4) return false;
    Stretcher st(src, dst->w, dst->h, 0, dst->w);
    for (int y = 0; y < dst->h; ++y)
        st.row(y, 0, dst->w, reinterpret_cast<Uint32*>(static_cast<Uint8*>(dst->pixels) + y * dst->pitch));
    return true;
}

void stretchRect(BlitKind kind, const SDL_Surface* src, int w, int h, SDL_Surface* dst, int x, int y,
                 const SDL_Rect& clip, Uint8 alpha) {
    if (!stretchable(src, w, h)) return;
    const int x0 = std::max(x, clip.x), y0 = std::max(y, clip.y);
    const int x1 = std::min(x + w, clip.x + clip.w), y1 = std::min(y + h, clip.y + clip.h);
    if (x1 <= x0 || y1 <= y0) return;
    Stretcher st(src, w, h, x0 - x, x1 - x);
    std::vector<Uint32> made(static_cast<size_t>(x1 - x0));
    for (int ty = y0; ty < y1; ++ty) {
        int a = x0 - x, b = x1 - x;
        if (kind != BlitKind::Copy) st.visible(ty - y, a, b);
        if (a >= b) continue;
        st.row(ty - y, a, b, made.data());
        blitRow(kind, made.data(),
                reinterpret_cast<Uint32*>(static_cast<Uint8*>(dst->pixels) + ty * dst->pitch) + x + a, b - a, alpha);
    }
}

void fillNoise(SDL_Surface* s, Uint32& seed, Uint32 orMask) {
    for (int y = 0; y < s->h; ++y) {
        auto* r = reinterpret_cast<Uint32*>(static_cast<Uint8*>(s->pixels) + y * s->pitch);
        for (int x = 0; x < s->w; ++x) r[x] = (seed = seed * 1664525u + 1013904223u) | orMask;
    }
}

bool stretchMatchesSdl() {
    // Enlarged and reduced, odd and even widths (wide loops do the rest of a row another
    // way), on pixels of every value.
    struct Size {
        int sw, sh, dw, dh;
    };
    const Size sizes[] = {{1, 1, 5, 3},    {3, 2, 7, 9},    {37, 23, 83, 61}, {61, 50, 29, 40},
                          {16, 9, 16, 33}, {5, 40, 131, 7}, {146, 3, 1096, 5}};
    Uint32 seed = 4321;
    bool same = true;
    for (const Size& z : sizes) {
        const SurfacePtr srcPixels(SDL_CreateRGBSurfaceWithFormat(0, z.sw, z.sh, 32, SDL_PIXELFORMAT_ARGB8888));
        const SurfacePtr theirPixels(SDL_CreateRGBSurfaceWithFormat(0, z.dw, z.dh, 32, SDL_PIXELFORMAT_ARGB8888));
        const SurfacePtr ourPixels(SDL_CreateRGBSurfaceWithFormat(0, z.dw, z.dh, 32, SDL_PIXELFORMAT_ARGB8888));
        SDL_Surface *src = srcPixels.get(), *theirs = theirPixels.get(), *ours = ourPixels.get();
        same = same && src && theirs && ours;
        if (same) {
            fillNoise(src, seed);
            same = SDL_SoftStretchLinear(src, nullptr, theirs, nullptr) == 0 && stretchInto(src, ours);
            for (int y = 0; y < z.dh && same; ++y)
                same = std::memcmp(rowOf(ours, y), rowOf(theirs, y), static_cast<size_t>(z.dw) * 4) == 0;
        }
        if (!same) break;
    }
    return same;
}

// ---- Turning ----

namespace {
constexpr double kPi = 3.14159265358979323846;

// The turn's sine and cosine as SDL takes them: the sine reversed, its turns being clockwise.
void turnTrig(double angle, double& sn, double& cs) {
    const double rad = angle * (kPi / 180.0);
    sn = -std::sin(rad);
    cs = std::cos(rad);
}
}  // namespace

bool turnedBox(int w, int h, double angle, SDL_FPoint pivot, TurnBox& box) {
    const int quarter = static_cast<int>(angle / 90);
    if (quarter == angle / 90) return false;
    const double rad = angle * (kPi / 180.0), sn = std::sin(rad), cs = std::cos(rad);
    // The corner pixels' centres, turned about the pivot.
    double lx = 1e300, hx = -1e300, ly = 1e300, hy = -1e300;
    for (const double px : {0.5, w - 0.5})
        for (const double py : {0.5, h - 0.5}) {
            const double ux = px - pivot.x, uy = py - pivot.y;
            const double tx = cs * ux - sn * uy + pivot.x, ty = sn * ux + cs * uy + pivot.y;
            lx = std::min(lx, tx), hx = std::max(hx, tx);
            ly = std::min(ly, ty), hy = std::max(hy, ty);
        }
    box.x = static_cast<int>(std::floor(lx));
    box.y = static_cast<int>(std::floor(ly));
    box.w = static_cast<int>(std::ceil(hx)) - box.x;
    box.h = static_cast<int>(std::ceil(hy)) - box.y;
    return box.w > 0 && box.h > 0;
}

void turnInto(const SDL_Surface* src, double angle, SDL_FPoint pivot, const TurnBox& box, Uint32* out, int pitch) {
    double sn = 0, cs = 0;
    turnTrig(angle, sn, cs);
    const int isin = static_cast<int>(sn * 65536.0), icos = static_cast<int>(cs * 65536.0);
    const int cx = static_cast<int>(pivot.x * 65536.0), cy = static_cast<int>(pivot.y * 65536.0);
    constexpr int kHalf = 1 << 15;
    const int lastX = src->w - 1, lastY = src->h - 1;
    const auto* base = static_cast<const Uint8*>(src->pixels);
    const int spitch = src->pitch;
    for (int y = 0; y < box.h; ++y) {
        Uint32* row = out + static_cast<std::ptrdiff_t>(y) * pitch;
        const double fx = box.x + 0.5 - pivot.x, fy = box.y + y + 0.5 - pivot.y;
        int sx = static_cast<int>((icos * fx - isin * fy) + cx - kHalf);
        int sy = static_cast<int>((isin * fx + icos * fy) + cy - kHalf);
        for (int x = 0; x < box.w; ++x, sx += icos, sy += isin) {
            const int px = sx >> 16, py = sy >> 16;
            if (px < 0 || py < 0 || px >= lastX || py >= lastY) {
                row[x] = 0;
                continue;
            }
            const Uint8* p00 = base + static_cast<std::ptrdiff_t>(py) * spitch + px * 4;
            const Uint8* p10 = p00 + spitch;
            Uint32 q[4];
            std::memcpy(q, p00, 8);
            std::memcpy(q + 2, p10, 8);
            if (q[0] == q[1] && q[0] == q[2] && q[0] == q[3]) {  // the sums give it back as it is
                row[x] = q[0];
                continue;
            }
            const int ex = sx & 0xffff, ey = sy & 0xffff;
            Uint32 v = 0;
            // Byte by byte, each as SDL weighs it: across the two rows, then between them.
            for (int k = 0; k < 4; ++k) {
                const int a = p00[k], b = p00[4 + k], c = p10[k], d = p10[4 + k];
                const int t1 = ((((b - a) * ex) >> 16) + a) & 0xff;
                const int t2 = ((((d - c) * ex) >> 16) + c) & 0xff;
                v |= static_cast<Uint32>(static_cast<Uint8>((((t2 - t1) * ey) >> 16) + t1)) << (8 * k);
            }
            row[x] = v;
        }
    }
}

}  // namespace rk::engine::platform
