// The generated sounds decode with the mixer the engine uses and last as long
// as their moments in the game; the fonts open.
#include <SDL.h>
#include <SDL_mixer.h>
#include <SDL_ttf.h>

#include <cmath>
#include <string>
#include <vector>

#include "assets/expected_assets.hpp"

namespace rk::assets_test {
namespace {

// The mixer is opened once for the whole suite and shared through the static fields. Each test's
// SetUp checks that it opened, and the tests turn chunk bytes into time with the format the mixer
// reported.
class GeneratedSounds : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The last argument 0 keeps a driver already set in the environment; otherwise the dummy
        // driver lets the tests run without a sound card.
        SDL_setenv("SDL_AUDIODRIVER", "dummy", 0);
        opened_ = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0 && Mix_OpenAudio(44100, AUDIO_S16SYS, 2, 1024) == 0;
        // The device may open with another rate or channel count than asked for, so the lengths
        // below use what it reports.
        if (opened_) Mix_QuerySpec(&freq_, &format_, &channels_);
    }
    static void TearDownTestSuite() {
        if (opened_) Mix_CloseAudio();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    void SetUp() override {
        // A fatal failure here makes gtest skip the test body, so the tests can rely on an open
        // mixer.
        RK_REQUIRE_ASSETS();
        ASSERT_TRUE(opened_) << Mix_GetError();
        // seconds() and the loop test count two bytes to a sample, which holds only for this
        // format.
        ASSERT_EQ(format_, AUDIO_S16SYS);
    }
    static std::string file(const std::string& p) { return assetsDir() + "/" + p; }
    // Loaded chunks are already in the mixer's output format: at 44100 Hz stereo, 17640 bytes are
    // 17640 / (2 * 2 * 44100) = 0.1 s.
    static double seconds(const Mix_Chunk* c) { return c->alen / (2.0 * channels_ * freq_); }

    static inline bool opened_ = false;
    static inline int freq_ = 0, channels_ = 0;
    static inline Uint16 format_ = 0;
};

TEST_F(GeneratedSounds, EffectsDecodeAndLastTheirMoment) {
    struct Effect {
        std::string path;
        double minSec, maxSec;
    };
    const std::vector<Effect> effects = {
        {"Sounds/collision.wav", 0.05, 0.2},  // a click under the mallet
        {"Sounds/Strike.mp3", 0.15, 0.4},     // a rim hit
        {"Sounds/ballAppear.mp3", 0.3, 0.6},  // the puck's return
    };
    for (const Effect& e : effects) {
        Mix_Chunk* c = Mix_LoadWAV(file(e.path).c_str());
        ASSERT_NE(c, nullptr) << e.path << ": " << Mix_GetError();
        EXPECT_GE(seconds(c), e.minSec) << e.path;
        EXPECT_LE(seconds(c), e.maxSec) << e.path;
        Mix_FreeChunk(c);
    }
}

TEST_F(GeneratedSounds, MusicStreamsForHalfAMinuteOrSo) {
    Mix_Music* m = Mix_LoadMUS(file("Sounds/bgMusic.mp3").c_str());
    ASSERT_NE(m, nullptr) << Mix_GetError();
    // An unknown duration comes back as -1 and fails the lower bound.
    const double d = Mix_MusicDuration(m);
    EXPECT_GE(d, 30.0);
    EXPECT_LE(d, 60.0);
    Mix_FreeMusic(m);
}

// The music repeats forever: its last sample must lead into its first as any
// two neighbouring samples do, with no encoder silence at either end.
TEST_F(GeneratedSounds, MusicLoopJoinsWithoutGapOrClick) {
    // Loaded as a chunk, not as music, so that all the decoded samples are in memory to compare.
    Mix_Chunk* c = Mix_LoadWAV(file("Sounds/bgMusic.mp3").c_str());
    ASSERT_NE(c, nullptr) << Mix_GetError();
    const auto* s = reinterpret_cast<const Sint16*>(c->abuf);
    const std::size_t frames = c->alen / (2 * channels_);
    // Also keeps frames - 1 and frames - 576 below from wrapping round.
    ASSERT_GT(frames, 44100u);
    for (int ch = 0; ch < channels_; ++ch) {
        // Channels are interleaved: in stereo, frame 3 of channel 1 is s[7].
        auto at = [&](std::size_t i) { return static_cast<double>(s[i * channels_ + ch]) / 32768.0; };
        double step = 0;
        for (std::size_t i = 1; i < frames; ++i) step += std::abs(at(i) - at(i - 1));
        step /= static_cast<double>(frames - 1);
        // The limit follows the music itself: with a mean step of 0.01, the jump from last to
        // first sample may be 0.04.
        EXPECT_LE(std::abs(at(0) - at(frames - 1)), 4 * step) << "click at the loop point, channel " << ch;
        // Root mean square level of n frames from `from`; silence gives 0.
        auto rms = [&](std::size_t from, std::size_t n) {
            double e = 0;
            for (std::size_t i = from; i < from + n; ++i) e += at(i) * at(i);
            return std::sqrt(e / static_cast<double>(n));
        };
        // One MP3 frame of padding would be 1152 silent samples.
        EXPECT_GT(rms(0, 576), 0.01) << "silence at the start, channel " << ch;
        EXPECT_GT(rms(frames - 576, 576), 0.01) << "silence at the end, channel " << ch;
    }
    Mix_FreeChunk(c);
}

TEST(GeneratedFonts, ScoreAndUiFontsOpen) {
    RK_REQUIRE_ASSETS();
    ASSERT_EQ(TTF_Init(), 0) << TTF_GetError();
    struct Font {
        std::string path, family, glyphs;
    };
    const std::vector<Font> fonts = {
        {"fonts/DS-Digital-Bold.ttf", "DSEG7", "0123456789"},
        {"fonts/default.ttf", "DejaVu Sans", "AZaz09!?"},
    };
    for (const Font& f : fonts) {
        TTF_Font* font = TTF_OpenFont((assetsDir() + "/" + f.path).c_str(), 40);
        ASSERT_NE(font, nullptr) << f.path << ": " << TTF_GetError();
        // A substring match, so a style or variant in the family name does not matter.
        EXPECT_NE(std::string(TTF_FontFaceFamilyName(font)).find(f.family), std::string::npos) << f.path;
        // The cast gives the right code point because the listed glyphs are all ASCII.
        for (char g : f.glyphs) EXPECT_TRUE(TTF_GlyphIsProvided(font, static_cast<Uint16>(g))) << f.path << " " << g;
        TTF_CloseFont(font);
    }
    TTF_Quit();
}

}  // namespace
}  // namespace rk::assets_test
