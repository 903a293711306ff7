// The encoder's gapless trim, read from an MP3's first frame and applied to a decoding
// that ignored it: the browser build's decoder keeps the encoder's delay and padding,
// so a sound would start late and the music loop would stutter at its seam.
#include "engine/platform/mp3_gapless.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace {

using rk::engine::platform::Mp3Gapless;
using rk::engine::platform::mp3Trim;
using rk::engine::platform::readMp3Gapless;

// An Info frame as an encoder writes it: MPEG 1 layer III at 44.1 kHz, joint stereo,
// the frame count, and the encoder's extension with delay and padding.
std::vector<unsigned char> infoFrame(long frames, int delay, int padding, bool id3 = false) {
    const std::size_t start = id3 ? 30 : 0;  // an ID3 header and 20 bytes of tag first
    // Laid out by offset in a buffer of the final size: growing it piece by piece sets
    // off GCC 12's bounds warnings at -O3, where it cannot see the sizes.
    std::vector<unsigned char> f(start + 417, 0);
    auto put = [&f](std::size_t at, std::initializer_list<unsigned char> bytes) {
        for (unsigned char b : bytes) f.at(at++) = b;
    };
    auto byte = [](long v) { return static_cast<unsigned char>(v & 255); };
    if (id3) put(0, {'I', 'D', '3', 4, 0, 0, 0, 0, 0, 20});
    put(start, {0xff, 0xfb, 0x90, 0x64});  // then 32 bytes of side information
    put(start + 36, {'I', 'n', 'f', 'o'});
    put(start + 40, {0, 0, 0, 1});  // frame count only
    put(start + 44, {byte(frames >> 24), byte(frames >> 16), byte(frames >> 8), byte(frames)});
    put(start + 48, {'L', 'A', 'M', 'E', '3', '.', '1', '0', '0'});  // then 12 bytes of the encoder's
    put(start + 69, {byte(delay >> 4), byte(((delay & 15) << 4) | (padding >> 8)), byte(padding)});
    return f;
}

TEST(Mp3GaplessTest, ReadsTheTrimFromTheInfoFrame) {
    for (const bool id3 : {false, true}) {
        const auto bytes = infoFrame(1229, 2880, 1728, id3);
        const auto g = readMp3Gapless(bytes.data(), bytes.size());
        ASSERT_TRUE(g) << (id3 ? "after an ID3 tag" : "at the start");
        EXPECT_EQ(g->audioFrames, 1229);
        EXPECT_EQ(g->delay, 2880);
        EXPECT_EQ(g->padding, 1728);
        EXPECT_EQ(g->samplesPerFrame, 1152);
        EXPECT_EQ(g->sampleRate, 44100);
        EXPECT_EQ(g->length(), 1411200);
    }
    auto plain = infoFrame(10, 576, 1000);
    plain[36] = 'X';  // no Info/Xing frame: nothing to go by
    EXPECT_FALSE(readMp3Gapless(plain.data(), plain.size()));
    const auto cut = infoFrame(10, 576, 1000);
    EXPECT_FALSE(readMp3Gapless(cut.data(), 50)) << "a file that ends inside the header";
}

TEST(Mp3GaplessTest, TrimsOnlyADecodingThatKeptTheEncodersMargins) {
    const Mp3Gapless g{1229, 1152, 44100, 2880, 1728};
    struct Case {
        const char* what;
        long decoded;
        int rate;
        bool trims;
        long front, keep;
    };
    const Case cases[] = {
        {"the decoder trimmed already", 1411200, 44100, false, 0, 0},
        {"every frame, the Info frame too", 1230 * 1152, 44100, true, 1152 + 2880 + 529, 1411200},
        {"every audio frame", 1229 * 1152, 44100, true, 2880 + 529, 1411200},
        {"resampled to 48 kHz", (1230L * 1152 * 48000 + 22050) / 44100, 48000, true,
         ((1152L + 2880 + 529) * 48000 + 22050) / 44100, (1411200L * 48000 + 22050) / 44100},
        {"a length nothing explains", 1000000, 44100, false, 0, 0},
    };
    for (const Case& c : cases) {
        const auto t = mp3Trim(g, c.decoded, c.rate);
        ASSERT_EQ(t.has_value(), c.trims) << c.what;
        if (!t) continue;
        EXPECT_NEAR(t->first, c.front, 1) << c.what;
        EXPECT_NEAR(t->second, c.keep, 1) << c.what;
    }
    // Two samples at 48 kHz are none at 8 kHz: nothing to keep is no trim (found by fuzzing).
    const Mp3Gapless tiny{1, 1152, 48000, 0, 1150};
    EXPECT_FALSE(mp3Trim(tiny, 1152 / 6, 8000).has_value());
}

}  // namespace
