/*
 * Works out which part of a decoded MP3 is the recorded sound, without the silence that encoding
 * and decoding add. readMp3Gapless walks the file's first bytes, each offset built on the one
 * before, and gives up at the first field that does not fit. mp3Trim then compares the decoder's
 * actual output length with the lengths those numbers predict, and so infers what is still to be
 * cut. An empty result from either means the sound is left as decoded.
 */
#include "engine/platform/mp3_gapless.hpp"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace rk::engine::platform {
namespace {
// A decoder's own latency, which the recorded delay leaves out by convention.
constexpr int kDecoderDelay = 529;

unsigned long be32(const unsigned char* p) {
    return (static_cast<unsigned long>(p[0]) << 24) | (static_cast<unsigned long>(p[1]) << 16) |
           (static_cast<unsigned long>(p[2]) << 8) | p[3];
}
}  // namespace

std::optional<Mp3Gapless> readMp3Gapless(const unsigned char* d, std::size_t n) {
    std::size_t p = 0;
    if (n >= 10 && std::memcmp(d, "ID3", 3) == 0) {
        // The tag size holds seven bits per byte: 0, 0, 2, 1 is 2 * 128 + 1 = 257, so the frame
        // starts at 267, or 277 with a footer.
        const std::size_t tag = (static_cast<std::size_t>(d[6] & 0x7f) << 21) | ((d[7] & 0x7f) << 14) |
                                ((d[8] & 0x7f) << 7) | (d[9] & 0x7f);
        p = 10 + tag + ((d[5] & 0x10) ? 10 : 0);
    }
    // Also ends here when the tag is longer than the bytes given.
    if (p + 4 > n || d[p] != 0xff || (d[p + 1] & 0xe0) != 0xe0) return std::nullopt;
    const int version = (d[p + 1] >> 3) & 3;  // 3: MPEG 1, 2: MPEG 2, 0: MPEG 2.5
    const int layer = (d[p + 1] >> 1) & 3;    // 1: layer III
    const int rateIndex = (d[p + 2] >> 2) & 3;
    if (version == 1 || layer != 1 || rateIndex == 3) return std::nullopt;
    const bool mono = ((d[p + 3] >> 6) & 3) == 3;
    const bool crc = !(d[p + 1] & 1);
    static const int rates[3][3] = {{11025, 12000, 8000}, {22050, 24000, 16000}, {44100, 48000, 32000}};
    Mp3Gapless g;
    g.sampleRate = rates[version == 3 ? 2 : (version == 2 ? 1 : 0)][rateIndex];
    g.samplesPerFrame = version == 3 ? 1152 : 576;
    const std::size_t side = version == 3 ? (mono ? 17 : 32) : (mono ? 9 : 17);
    std::size_t x = p + 4 + (crc ? 2 : 0) + side;
    if (x + 12 > n || (std::memcmp(d + x, "Info", 4) != 0 && std::memcmp(d + x, "Xing", 4) != 0)) return std::nullopt;
    const unsigned long flags = be32(d + x + 4);
    if (!(flags & 1)) return std::nullopt;
    g.audioFrames = static_cast<std::int64_t>(be32(d + x + 8));
    // The fields before the extension are there only if flagged: with all four, it starts at x +
    // 120.
    std::size_t ext = x + 8 + 4 + ((flags & 2) ? 4 : 0) + ((flags & 4) ? 100 : 0) + ((flags & 8) ? 4 : 0);
    if (ext + 24 > n) return std::nullopt;
    // The encoder's extension (LAME's, or libavcodec's in the same layout) holds the trim.
    if (std::memcmp(d + ext, "LAME", 4) != 0 && std::memcmp(d + ext, "Lavc", 4) != 0 &&
        std::memcmp(d + ext, "Lavf", 4) != 0)
        return std::nullopt;
    // Two 12-bit numbers share three bytes: 24 05 E8 (hex) gives delay 0x240 = 576 and padding
    // 0x5E8 = 1512.
    const unsigned char* dp = d + ext + 21;
    g.delay = (dp[0] << 4) | (dp[1] >> 4);
    g.padding = ((dp[1] & 15) << 8) | dp[2];
    if (g.length() <= 0) return std::nullopt;
    return g;
}

std::optional<std::pair<std::int64_t, std::int64_t>> mp3Trim(const Mp3Gapless& g, std::int64_t decoded, int rate) {
    if (rate <= 0 || g.sampleRate <= 0) return std::nullopt;
    const double k = static_cast<double>(rate) / g.sampleRate;  // the mixer may resample
    auto at = [k](std::int64_t samples) { return static_cast<std::int64_t>(std::llround(samples * k)); };
    // Room for rounding after resampling: 3 frames at an equal rate.
    const std::int64_t tolerance = 2 + static_cast<std::int64_t>(std::ceil(k));
    auto near = [&](std::int64_t a, std::int64_t b) { return std::llabs(a - b) <= tolerance; };
    const std::int64_t keep = at(g.length());
    if (keep <= 0) return std::nullopt;            // under one sample at this rate
    if (near(decoded, keep)) return std::nullopt;  // trimmed by the decoder
    std::int64_t front;
    if (near(decoded, at((g.audioFrames + 1) * g.samplesPerFrame)))  // the Info frame decoded as silence too
        front = at(g.samplesPerFrame + g.delay + kDecoderDelay);
    else if (near(decoded, at(g.audioFrames * g.samplesPerFrame)))
        front = at(g.delay + kDecoderDelay);
    else
        return std::nullopt;
    // Without resampling, a padding under 529 ends here, as the kept part would run past the
    // decoded data.
    if (front + keep > decoded) return std::nullopt;
    return std::make_pair(front, keep);
}

}  // namespace rk::engine::platform
