#include "engine/platform/blit.hpp"

#include <algorithm>
#include <cstring>
#include <vector>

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
inline __m128i div255Lanes(__m128i x) {
    return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(x, _mm_set1_epi16(1)), _mm_srli_epi16(x, 8)), 8);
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
RK_AVX2 inline __m256i alphaLanes8(__m256i wide) {
    return _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(wide, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
}
RK_AVX2 inline __m256i div255Lanes8(__m256i x) {
    return _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(x, _mm256_set1_epi16(1)), _mm256_srli_epi16(x, 8)), 8);
}
// Blend or Faded: each half of the eight widened to a channel a lane, mixed by the same
// sums as one pixel alone.
template <bool Faded>
RK_AVX2 int eightAtATime(const Uint32* src, Uint32* dst, int n, Uint8 alpha) {
    const __m256i zero = _mm256_setzero_si256(), alphaOne = _mm256_set1_epi32(static_cast<int>(0xff000000u)),
                  full = _mm256_set1_epi32(255), full16 = _mm256_set1_epi16(255), fade = _mm256_set1_epi16(alpha);
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i)),
                      d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + i)),
                      s1 = _mm256_or_si256(s, alphaOne);
        __m256i half[2];
        for (int h = 0; h < 2; ++h) {
            __m256i a = alphaLanes8(h ? _mm256_unpackhi_epi8(s, zero) : _mm256_unpacklo_epi8(s, zero));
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

void blitRect(BlitKind kind, const SDL_Surface* src, SDL_Rect from, SDL_Surface* dst, int x, int y,
              const SDL_Rect& clip, Uint8 alpha) {
    // Clipped on the target, and the source's part cut to match.
    const int x0 = std::max(x, clip.x), y0 = std::max(y, clip.y);
    const int x1 = std::min(x + from.w, clip.x + clip.w), y1 = std::min(y + from.h, clip.y + clip.h);
    if (x1 <= x0 || y1 <= y0) return;
    const int n = x1 - x0;
    const auto* s = static_cast<const Uint8*>(src->pixels) + (from.y + y0 - y) * src->pitch + (from.x + x0 - x) * 4;
    auto* d = static_cast<Uint8*>(dst->pixels) + y0 * dst->pitch + x0 * 4;
    for (int row = y0; row < y1; ++row, s += src->pitch, d += dst->pitch)
        blitRow(kind, reinterpret_cast<const Uint32*>(s), reinterpret_cast<Uint32*>(d), n, alpha);
}

bool blitMatchesSdl(BlitKind kind, Uint32 format) {
    if (kind == BlitKind::Copy) return true;
    // Every alpha against every fade step over odd widths (wide blitters do the rest of
    // a row another way), on colours that reach both ends of a channel.
    constexpr int kW = 61, kH = 64;
    SDL_Surface* src = SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Surface* dst = SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 32, format);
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
    if (src) SDL_FreeSurface(src);
    if (dst) SDL_FreeSurface(dst);
    return same;
}

}  // namespace rk::engine::platform
