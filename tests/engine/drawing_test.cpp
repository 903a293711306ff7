// What the software renderer may skip must not change what is drawn: a sheet's frame
// copied by its visible part lands where the whole frame would, an empty frame shows
// nothing, a picture with a detail still turns, and a round one is drawn straight where
// the turn takes it; its own copies give SDL's pixels.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>
#include <webp/encode.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <functional>
#include <thread>

#include "engine/node.hpp"
#include "engine/platform/blit.hpp"
#include "engine/platform/image_cells.hpp"
#include "engine/platform/renderer.hpp"
#include "engine/runtime.hpp"
#include "support/game_fixture.hpp"

namespace rk::test {
namespace {

using engine::Obj;

using Surface = std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)>;

Surface picture(int w, int h, const std::function<Uint32(int, int)>& colourAt) {
    Surface s(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888), SDL_FreeSurface);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            reinterpret_cast<Uint32*>(static_cast<Uint8*>(s->pixels) + y * s->pitch)[x] = colourAt(x, y);
    return s;
}

Uint32 at32(const Surface& s, int x, int y) {
    return reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(s->pixels) + y * s->pitch)[x];
}

constexpr Uint32 kClear = 0x00000000, kWhite = 0xffffffff, kRed = 0xffff0000;

// A white disc of radius r about the picture's centre, its edge antialiased.
Uint32 disc(int x, int y, int w, int h, double r) {
    const double d = std::hypot(x - (w - 1) / 2.0, y - (h - 1) / 2.0);
    const double cover = std::clamp(r + 0.5 - d, 0.0, 1.0);
    return static_cast<Uint32>(std::lround(cover * 255)) << 24 | 0x00ffffff;
}

bool inBox(int x, int y, int x0, int y0, int x1, int y1) { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }

Surface roundPicture() {
    return picture(41, 41, [](int x, int y) { return disc(x, y, 41, 41, 15); });
}
// The same disc with a red dot to the right of its centre.
Surface pointerPicture() {
    return picture(41, 41, [](int x, int y) { return inBox(x, y, 30, 19, 32, 21) ? kRed : disc(x, y, 41, 41, 15); });
}

TEST(ImageCellsTest, FindsEachCellsVisibleBox) {
    // Two 20 by 20 frames: a square near the first's lower right corner, then nothing.
    Surface s = picture(40, 20, [](int x, int y) { return inBox(x, y, 12, 14, 15, 17) ? kRed : kClear; });
    const auto cells = engine::platform::findCells(s.get(), 20, 20);
    ASSERT_EQ(cells.size(), 2u);
    EXPECT_EQ(cells[0].box.x, 12);
    EXPECT_EQ(cells[0].box.y, 14);
    EXPECT_EQ(cells[0].box.w, 4);
    EXPECT_EQ(cells[0].box.h, 4);
    EXPECT_EQ(cells[1].box.w, 0) << "an empty frame has no box";
}

TEST(ImageCellsTest, OnlyPicturesThatLookTheSameTurnedAreFound) {
    struct Case {
        const char* what;
        Surface s;
        bool same;
    };
    Case cases[] = {
        {"an antialiased disc", roundPicture(), true},
        {"a soft halo",
         picture(61, 61,
                 [](int x, int y) {
                     const double d = std::hypot(x - 30, y - 30);
                     return static_cast<Uint32>(std::lround(255 * std::exp(-d * d / 200))) << 24 | 0x0000ffff;
                 }),
         true},
        {"a disc with a dot off its centre", pointerPicture(), false},
        {"a square", picture(41, 41, [](int x, int y) { return inBox(x, y, 10, 10, 30, 30) ? kWhite : kClear; }),
         false},
        {"a cross",
         picture(
             41, 41,
             [](int x, int y) { return inBox(x, y, 18, 4, 22, 36) || inBox(x, y, 4, 18, 36, 22) ? kWhite : kClear; }),
         false},
    };
    for (Case& c : cases)
        EXPECT_EQ(engine::platform::looksSameTurned(c.s.get(), SDL_Rect{0, 0, c.s->w, c.s->h}), c.same) << c.what;
}

// The software renderer's own straight copies give SDL's blitters' pixels (within one
// level a channel): opaque, blended by each pixel's alpha, and faded, onto the offscreen
// target's format and a window's, clipped at every side.
// The largest difference of any channel between two pictures of one size (alpha left
// out on a target without it).
int worstChannel(const Surface& a, const Surface& b, bool withAlpha = true) {
    int worst = 0;
    for (int y = 0; y < a->h; ++y)
        for (int x = 0; x < a->w; ++x)
            for (int shift : {0, 8, 16, 24}) {
                if (shift == 24 && !withAlpha) continue;
                const int p = static_cast<int>(at32(a, x, y) >> shift & 255),
                          q = static_cast<int>(at32(b, x, y) >> shift & 255);
                worst = std::max(worst, std::abs(p - q));
            }
    return worst;
}

Surface noise(int w, int h, Uint32 seed) {
    return picture(w, h, [&seed](int, int) { return seed = seed * 1664525u + 1013904223u; });
}

TEST(BlitTest, OurCopiesGiveWhatSdlsBlitterGives) {
    using engine::platform::BlitKind;
    Uint32 seed = 7;
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    // A halo over a pattern of every alpha, with runs of opaque and see-through pixels.
    Surface src = picture(83, 45, [&](int x, int y) {
        const Uint32 rgb = next() >> 8;
        if (x < 10) return (x % 2 ? 0xff000000u : 0u) | rgb;
        if (y < 5) return static_cast<Uint32>((x * 5 + y) & 255) << 24 | rgb;
        return (disc(x, y, 83, 45, 20) & 0xff000000u) | rgb;
    });
    struct Case {
        const char* what;
        BlitKind kind;
        Uint8 alpha;
        SDL_Rect from;
        int x, y;
    };
    const Case cases[] = {
        {"opaque", BlitKind::Copy, 255, {0, 0, 10, 45}, 5, 7},
        {"blended", BlitKind::Blend, 255, {0, 0, 83, 45}, 3, 2},
        {"blended, an odd part", BlitKind::Blend, 255, {7, 3, 29, 11}, 40, 30},
        {"faded", BlitKind::Faded, 180, {0, 0, 83, 45}, 3, 2},
        {"faded nearly out", BlitKind::Faded, 3, {0, 0, 83, 45}, 3, 2},
        {"faded, past the clip's left and top", BlitKind::Faded, 100, {0, 0, 83, 45}, -20, -9},
        {"blended, past the clip's right and bottom", BlitKind::Blend, 255, {0, 0, 83, 45}, 70, 60},
    };
    const SDL_Rect clip{4, 6, 120, 90};
    for (Uint32 format : {SDL_PIXELFORMAT_ARGB8888, SDL_PIXELFORMAT_RGB888}) {
        for (const Case& c : cases) {
            auto target = [&] {
                Surface t(SDL_CreateRGBSurfaceWithFormat(0, 130, 100, 32, format), SDL_FreeSurface);
                seed = 99;
                for (int y = 0; y < t->h; ++y)
                    for (int x = 0; x < t->w; ++x)
                        reinterpret_cast<Uint32*>(static_cast<Uint8*>(t->pixels) + y * t->pitch)[x] =
                            next() | 0xff000000u;
                return t;
            };
            Surface ours = target(), theirs = target();
            engine::platform::blitRect(c.kind, src.get(), c.from, ours.get(), c.x, c.y, clip, c.alpha);
            SDL_SetSurfaceBlendMode(src.get(), c.kind == BlitKind::Copy ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
            SDL_SetSurfaceAlphaMod(src.get(), c.alpha);
            SDL_SetClipRect(theirs.get(), &clip);
            SDL_Rect from = c.from, to{c.x, c.y, c.from.w, c.from.h};
            SDL_BlitSurface(src.get(), &from, theirs.get(), &to);
            EXPECT_LE(worstChannel(ours, theirs, format == SDL_PIXELFORMAT_ARGB8888), 1)
                << c.what << ", onto " << SDL_GetPixelFormatName(format);
        }
    }
}

TEST(BlitTest, OurScalingGivesSdlsPixels) {
    struct Case {
        const char* what;
        int sw, sh, dw, dh;
    };
    const Case cases[] = {
        {"one pixel, enlarged", 1, 1, 7, 5},
        {"enlarged a little", 40, 30, 47, 31},
        {"enlarged many times, odd sizes", 21, 13, 157, 101},
        {"reduced", 90, 70, 31, 26},
        {"reduced to a line", 33, 20, 17, 1},
        {"wider only", 16, 16, 80, 16},
        {"the puck's first frame", 110, 110, 822, 822},
    };
    for (const Case& c : cases) {
        Surface src = noise(c.sw, c.sh, 17);
        Surface ours(SDL_CreateRGBSurfaceWithFormat(0, c.dw, c.dh, 32, SDL_PIXELFORMAT_ARGB8888), SDL_FreeSurface);
        Surface theirs(SDL_CreateRGBSurfaceWithFormat(0, c.dw, c.dh, 32, SDL_PIXELFORMAT_ARGB8888), SDL_FreeSurface);
        ASSERT_TRUE(engine::platform::stretchInto(src.get(), ours.get())) << c.what;
        ASSERT_EQ(SDL_SoftStretchLinear(src.get(), nullptr, theirs.get(), nullptr), 0) << c.what;
        EXPECT_LE(worstChannel(ours, theirs), 1) << c.what;
    }
    EXPECT_TRUE(engine::platform::stretchMatchesSdl());
}

// Our turn, blended on by our copies, leaves what SDL's software renderer's turned copy
// leaves: at odd and whole places, partly off the target, faded, about any pivot.
TEST(BlitTest, OurTurnGivesSdlsTurnedCopy) {
    struct Case {
        const char* what;
        int w, h;
        SDL_FRect at;
        double angle;
        SDL_FPoint pivot;
        Uint8 alpha;
    };
    const Case cases[] = {
        {"small, odd place", 23, 17, {20.6f, 19.2f, 23, 17}, 33.3, {11.5f, 8.5f}, 255},
        {"faded, about a corner", 23, 17, {17.1f, 23.9f, 23, 17}, 201.7, {3.2f, 14.0f}, 130},
        {"the other way", 31, 31, {40.0f, 30.0f, 31, 31}, -71.9, {15.5f, 15.5f}, 255},
        {"off the left and top", 40, 26, {-9.7f, -5.2f, 40, 26}, 12.5, {20.0f, 13.0f}, 200},
        {"off the right and bottom", 40, 26, {100.3f, 70.8f, 40, 26}, 147.0, {20.0f, 13.0f}, 255},
        {"a mallet at 1080x1920", 253, 253, {60.4f, 40.7f, 253, 253}, 318.61, {126.5f, 126.5f}, 255},
    };
    for (const Case& c : cases) {
        constexpr int kT = 400;
        Surface src = noise(c.w, c.h, 23);
        Surface ground = noise(kT, kT, 5);
        for (int y = 0; y < kT; ++y)  // an opaque ground, as a frame's is
            for (int x = 0; x < kT; ++x)
                reinterpret_cast<Uint32*>(static_cast<Uint8*>(ground->pixels) + y * ground->pitch)[x] |= 0xff000000u;
        Surface ours(SDL_ConvertSurface(ground.get(), ground->format, 0), SDL_FreeSurface);
        Surface theirs(SDL_ConvertSurface(ground.get(), ground->format, 0), SDL_FreeSurface);
        Surface turned(SDL_CreateRGBSurfaceWithFormat(0, kT, kT, 32, SDL_PIXELFORMAT_ARGB8888), SDL_FreeSurface);
        engine::platform::TurnBox box;
        ASSERT_TRUE(engine::platform::turnedBox(c.w, c.h, c.angle, c.pivot, box)) << c.what;
        ASSERT_LE(box.w, kT);
        ASSERT_LE(box.h, kT);
        engine::platform::turnInto(src.get(), c.angle, c.pivot, box, static_cast<Uint32*>(turned->pixels),
                                   turned->pitch / 4);
        engine::platform::blitRect(
            c.alpha < 255 ? engine::platform::BlitKind::Faded : engine::platform::BlitKind::Blend, turned.get(),
            {0, 0, box.w, box.h}, ours.get(), static_cast<int>(c.at.x) + box.x, static_cast<int>(c.at.y) + box.y,
            {0, 0, kT, kT}, c.alpha);
        SDL_Renderer* r = SDL_CreateSoftwareRenderer(theirs.get());
        ASSERT_NE(r, nullptr);
        SDL_Texture* t = SDL_CreateTextureFromSurface(r, src.get());
        SDL_SetTextureScaleMode(t, SDL_ScaleModeLinear);
        SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
        SDL_SetTextureAlphaMod(t, c.alpha);
        ASSERT_EQ(SDL_RenderCopyExF(r, t, nullptr, &c.at, c.angle, &c.pivot, SDL_FLIP_NONE), 0) << SDL_GetError();
        SDL_RenderPresent(r);
        SDL_DestroyTexture(t);
        SDL_DestroyRenderer(r);
        EXPECT_EQ(worstChannel(ours, theirs), 0) << c.what;
    }
    engine::platform::TurnBox right;
    EXPECT_FALSE(engine::platform::turnedBox(20, 20, 90, {10, 10}, right)) << "right angles are SDL's";
}

// Scaled as it is copied, only inside the clip: what SDL's scaling and then its blit
// would leave, wherever the picture lies against the clip.
TEST(BlitTest, OurScaledCopiesGiveSdlsScaledBlits) {
    using engine::platform::BlitKind;
    Uint32 seed = 5;
    // A halo with see-through rows and columns around it, and colour under the clear.
    Surface src = picture(37, 29, [&](int x, int y) {
        const Uint32 rgb = (seed = seed * 1664525u + 1013904223u) >> 8;
        return (disc(x, y, 37, 29, 11) & 0xff000000u) | rgb;
    });
    struct Case {
        const char* what;
        BlitKind kind;
        Uint8 alpha;
        int w, h, x, y;
    };
    const Case cases[] = {
        {"enlarged, inside", BlitKind::Blend, 255, 90, 70, 10, 12},
        {"enlarged past every side", BlitKind::Blend, 255, 300, 240, -80, -70},
        {"past the left and top", BlitKind::Faded, 140, 150, 100, -37, -21},
        {"past the right and bottom", BlitKind::Blend, 255, 131, 97, 60, 40},
        {"reduced, faded nearly out", BlitKind::Faded, 2, 20, 17, 30, 30},
        {"opaque copy, past the right", BlitKind::Copy, 255, 80, 60, 100, 5},
        {"wholly outside", BlitKind::Blend, 255, 40, 40, 200, 20},
    };
    const SDL_Rect clip{4, 6, 150, 110};
    for (const Case& c : cases) {
        auto target = [] {
            Uint32 s = 99;
            return picture(170, 130, [&s](int, int) { return (s = s * 1664525u + 1013904223u) | 0xff000000u; });
        };
        Surface ours = target(), theirs = target();
        engine::platform::stretchRect(c.kind, src.get(), c.w, c.h, ours.get(), c.x, c.y, clip, c.alpha);
        Surface scaled(SDL_CreateRGBSurfaceWithFormat(0, c.w, c.h, 32, SDL_PIXELFORMAT_ARGB8888), SDL_FreeSurface);
        ASSERT_EQ(SDL_SoftStretchLinear(src.get(), nullptr, scaled.get(), nullptr), 0);
        SDL_SetSurfaceBlendMode(scaled.get(), c.kind == BlitKind::Copy ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
        SDL_SetSurfaceAlphaMod(scaled.get(), c.alpha);
        SDL_SetClipRect(theirs.get(), &clip);
        SDL_Rect to{c.x, c.y, c.w, c.h};
        SDL_BlitSurface(scaled.get(), nullptr, theirs.get(), &to);
        EXPECT_LE(worstChannel(ours, theirs), 1) << c.what;
    }
}

class DrawingTest : public ::testing::Test {
protected:
    std::filesystem::path dir = makeTempDir("rk-drawing");
    std::unique_ptr<engine::Runtime> rt;

    void SetUp() override {
        IMG_SavePNG(picture(40, 20, [](int x, int y) { return inBox(x, y, 12, 14, 15, 17) ? kRed : kClear; }).get(),
                    (dir / "sheet.png").c_str());
        IMG_SavePNG(roundPicture().get(), (dir / "round.png").c_str());
        IMG_SavePNG(pointerPicture().get(), (dir / "pointer.png").c_str());
    }
    ~DrawingTest() override {
        rt.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    // One content unit per pixel unless said, so positions can be read off exactly.
    engine::RuntimeConfig config(int pixelsPerUnit = 1, bool headless = true, bool drawEveryFrame = false) {
        engine::RuntimeConfig c;
        c.headless = headless;
        c.drawEveryFrame = drawEveryFrame;  // pictures read ahead, on the reader thread
        c.documentsDir = (dir / "docs").string();
        c.assetsDir = dir.string();
        c.screenPixels = std::make_pair(320 * pixelsPerUnit, 480 * pixelsPerUnit);
        c.contentRule = [](const engine::DeviceInfo&) { return engine::ContentSize{320, 480}; };
        return c;
    }
    void start(int pixelsPerUnit = 1, bool headless = true, bool drawEveryFrame = false) {
        rt = std::make_unique<engine::Runtime>(config(pixelsPerUnit, headless, drawEveryFrame));
    }
    Obj stage() { return rt->display().stage(); }
    engine::platform::SdlRenderer& sdl() {
        return static_cast<engine::platform::SdlRenderer&>(rt->platform().renderer());
    }
    // What the last drawing left on the headless target.
    Surface drawn() {
        SDL_Surface* t = sdl().surface.get();
        return Surface(SDL_ConvertSurfaceFormat(t, SDL_PIXELFORMAT_ARGB8888, 0), SDL_FreeSurface);
    }
    static bool same(const Surface& a, const Surface& b) {
        if (a->w != b->w || a->h != b->h) return false;
        for (int y = 0; y < a->h; ++y)
            for (int x = 0; x < a->w; ++x)
                if (at(a, x, y) != at(b, x, y)) return false;
        return true;
    }
    Surface shot() {
        const auto path = dir / "shot.png";
        EXPECT_TRUE(rt->screenshot(path.string()));
        SDL_Surface* loaded = IMG_Load(path.c_str());
        Surface s(SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0), SDL_FreeSurface);
        SDL_FreeSurface(loaded);
        return s;
    }
    static Uint32 at(const Surface& s, int x, int y) {
        return reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(s->pixels) + y * s->pitch)[x] & 0x00ffffff;
    }
    struct Placing {
        double angle, scale, x, y, alpha;
    };
    // o placed so is drawn in two frames running (the first draws it afresh, the second
    // from what the first kept): both alike, and something shows.
    void drawnTheSameNextFrame(Obj& o, const Placing& p, const char* what) {
        o.setRotation(p.angle);
        o.setScale(p.scale, p.scale);
        o.setPosition(p.x, p.y);
        o.setAlpha(p.alpha);
        Surface first = shot();
        Surface next = shot();
        EXPECT_TRUE(same(first, next)) << what;
        EXPECT_GT(lit(next, 0, 0, next->w - 1, next->h - 1), 0) << what;
    }
    // The pixels in a box that are not black.
    static int lit(const Surface& s, int x0, int y0, int x1, int y1) {
        int n = 0;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) n += at(s, x, y) != 0;
        return n;
    }
};

TEST_F(DrawingTest, AFramesVisiblePartLandsWhereTheWholeFrameWould) {
    start();
    Obj s =
        rt->display().newSprite(stage(), "sheet.png", 20, 20, 2, {{"square", 1, 1, 100, 0}, {"empty", 2, 1, 100, 0}});
    s.setPosition(100, 100);  // the frame's corner at (90, 90)
    Surface a = shot();
    EXPECT_EQ(lit(a, 102, 104, 105, 107), 16);
    EXPECT_EQ(lit(a, 80, 80, 120, 120), 16) << "nothing but the square";
    EXPECT_EQ(at(a, 103, 105), 0xff0000u);

    s.setSequence("empty");
    EXPECT_EQ(lit(shot(), 80, 80, 120, 120), 0);
}

TEST_F(DrawingTest, APictureWithADetailTurns) {
    start();
    Obj p = rt->display().newImage(stage(), "pointer.png", 41, 41);
    p.setPosition(100, 100);
    Surface straight = shot();
    EXPECT_EQ(at(straight, 111, 100), 0xff0000u);

    p.setRotation(90);  // clockwise: the dot goes from right of the centre to below it
    Surface turned = shot();
    EXPECT_EQ(at(turned, 100, 111), 0xff0000u);
    EXPECT_NE(at(turned, 111, 100), 0xff0000u);
}

TEST_F(DrawingTest, ARoundPictureTurnedAboutItsCornerIsDrawnWhereTheTurnTakesIt) {
    for (int scale : {1, 2}) {
        start(scale);
        Obj r = rt->display().newImage(stage(), "round.png", 41, 41);
        r.setReferencePoint(engine::RefPoint::TopLeft);
        r.setPosition(100, 100);
        r.setRotation(90);  // the centre, 20.5 right and below the corner, turns to 20.5 left and below
        Surface s = shot();
        const int cx = static_cast<int>((100 - 20.5) * scale), cy = static_cast<int>((100 + 20.5) * scale);
        const int r15 = 15 * scale;
        EXPECT_EQ(at(s, cx, cy), 0xffffffu) << "scale " << scale;
        EXPECT_EQ(at(s, cx + r15 - 2 * scale, cy), 0xffffffu) << "scale " << scale;
        EXPECT_EQ(at(s, cx + r15 + 3 * scale, cy), 0u) << "scale " << scale;
        EXPECT_EQ(lit(s, (100 + 1) * scale, (100 + 1) * scale, (100 + 40) * scale, (100 + 40) * scale), 0)
            << "nothing left where it stood unturned, scale " << scale;
    }
}

// Judged ahead on its own thread (pictures read ahead) or on the spot, a round picture
// turned is drawn the same, straight where the turn takes it.
TEST_F(DrawingTest, ARoundPictureJudgedAheadIsDrawnAsOneJudgedOnTheSpot) {
    std::vector<Surface> shots;
    for (bool ahead : {false, true}) {
        start(2, true, ahead);
        Obj r = rt->display().newImage(stage(), "round.png", 41, 41);
        r.setPosition(100, 100);
        rt->step();
        rt->render();  // read, and judged ahead when read ahead
        r.setRotation(37);
        shots.push_back(shot());
    }
    EXPECT_TRUE(same(shots[0], shots[1]));
}

// A body's sheet frame, judged on its own thread while still drawn straight, is drawn
// turned as a frame judged when it first turns.
TEST_F(DrawingTest, ABodysFrameJudgedWhileStraightIsDrawnAsOneJudgedOnTheSpot) {
    IMG_SavePNG(picture(82, 41, [](int x, int y) { return disc(x % 41, y, 41, 41, 15); }).get(),
                (dir / "rounds.png").c_str());
    std::vector<Surface> shots;
    for (bool body : {false, true}) {
        start(2);
        rt->physics().start();
        rt->physics().setGravity(0, 0);
        Obj r = rt->display().newSprite(stage(), "rounds.png", 41, 41, 2, {{"spin", 1, 2, 100, 0}});
        r.setPosition(100, 100);
        if (body) {
            engine::FixtureDef f;
            f.radius = 20;
            rt->physics().addBody(r, {.type = engine::BodyType::Static, .fixtures = {f}});
        }
        rt->render();  // drawn straight: a body's frame is judged now, off this thread
        r.setRotation(37);
        shots.push_back(shot());
    }
    EXPECT_TRUE(same(shots[0], shots[1]));
    EXPECT_EQ(at(shots[1], 200, 200), 0xffffffu) << "drawn, round, where it stands";
}

// A page holds one scale's files: drawn at a smaller scale (a phone turned, a window made
// small) a picture comes from the larger file there is, at its own size.
TEST_F(DrawingTest, APictureWithOnlyALargerFileIsDrawnFromIt) {
    Surface big = picture(164, 164, [](int x, int y) { return disc(x, y, 164, 164, 60); });
    IMG_SavePNG(big.get(), (dir / "big@4x.png").c_str());
    start();
    Obj p = rt->display().newImage(stage(), "big.png");
    EXPECT_EQ(p.width(), 41);
    EXPECT_EQ(p.height(), 41);
    p.setPosition(100, 100);
    Surface a = shot();
    EXPECT_EQ(at(a, 100, 100), 0xffffffu);
    EXPECT_EQ(lit(a, 70, 70, 130, 130), lit(a, 80, 80, 120, 120)) << "drawn at its size, 41 units across";
    EXPECT_GT(lit(a, 80, 80, 120, 120), 650) << "a disc of radius 15";
}

// A sheet stored by rows (its colour alone in a WebP file, the alpha of each row of frames in
// a grey PNG) is drawn as the same sheet in one file. A part missing or broken is named in
// the log and the sheet is drawn as a picture with no file at all.
TEST_F(DrawingTest, ASheetStoredByRowsIsDrawnAsTheSameSheetInOneFile) {
    // Four frames of 20 by 20, two to a row: a square of another colour and fade in each.
    auto colourAt = [](int x, int y) -> Uint32 {
        const int f = x / 20 + 2 * (y / 20);
        if (!inBox(x % 20, y % 20, 4 + f, 5, 15, 14)) return kClear;
        return static_cast<Uint32>(255 - 40 * f) << 24 | static_cast<Uint32>(60 * f) << 16 | 0x00a0ff;
    };
    Surface whole = picture(40, 40, colourAt);
    IMG_SavePNG(whole.get(), (dir / "whole.png").c_str());
    auto writeParts = [&] {
        Surface opaque = picture(40, 40, [&](int x, int y) { return colourAt(x, y) | 0xff000000u; });
        uint8_t* webp = nullptr;
        const size_t n =
            WebPEncodeLosslessBGRA(static_cast<const uint8_t*>(opaque->pixels), 40, 40, opaque->pitch, &webp);
        std::ofstream(dir / "rows.rgb.webp", std::ios::binary).write(reinterpret_cast<const char*>(webp), n);
        WebPFree(webp);
        for (int row = 0; row < 2; ++row) {
            Surface grey(SDL_CreateRGBSurfaceWithFormat(0, 40, 20, 8, SDL_PIXELFORMAT_INDEX8), SDL_FreeSurface);
            SDL_Color levels[256];
            for (int i = 0; i < 256; ++i) levels[i] = {Uint8(i), Uint8(i), Uint8(i), 255};
            SDL_SetPaletteColors(grey->format->palette, levels, 0, 256);
            for (int y = 0; y < 20; ++y)
                for (int x = 0; x < 40; ++x)
                    static_cast<Uint8*>(grey->pixels)[y * grey->pitch + x] = colourAt(x, row * 20 + y) >> 24;
            IMG_SavePNG(grey.get(), (dir / ("rows.a" + std::to_string(row) + ".png")).c_str());
        }
    };
    auto drawAll = [&](const std::string& path) {
        start(2);
        for (int f = 0; f < 4; ++f) {
            Obj s = rt->display().newSprite(stage(), path, 20, 20, 4, {{"at", f + 1, 1, 100, 0}});
            s.setPosition(40 + 30 * f, 100);
        }
        return shot();
    };
    writeParts();
    Surface want = drawAll("whole.png");
    EXPECT_GT(lit(want, 60, 170, 320, 230), 100) << "the frames are drawn";
    EXPECT_TRUE(same(drawAll("rows.png"), want));

    struct Broken {
        const char* what;
        std::function<void()> spoil;
        const char* named;
    };
    const Broken cases[] = {
        {"a row's alpha missing", [&] { std::filesystem::remove(dir / "rows.a1.png"); }, "rows.a1.png is missing"},
        {"a row's alpha not a picture", [&] { std::ofstream(dir / "rows.a0.png") << "not a picture"; },
         "rows.a0.png is corrupt"},
        {"the colour not a picture", [&] { std::ofstream(dir / "rows.rgb.webp") << "not a picture"; },
         "rows.rgb.webp is corrupt"},
    };
    for (const Broken& c : cases) {
        writeParts();
        c.spoil();
        Surface got = drawAll("rows.png");
        bool named = false;
        for (const std::string& line : rt->logLines()) named = named || line.find(c.named) != std::string::npos;
        EXPECT_TRUE(named) << c.what << ": the log names " << c.named;
        EXPECT_TRUE(same(got, drawAll("absent.png"))) << c.what << ": drawn as a picture with no file";
    }
}

// A sheet read ahead for the scale it will be drawn at has its frames scaled on the reader:
// drawn so, they look as frames scaled when first drawn, and no part is read again.
TEST_F(DrawingTest, ASheetScaledAheadIsDrawnAsOneScaledWhenDrawn) {
    IMG_SavePNG(picture(60, 20, [](int x, int y) { return disc(x % 20, y, 20, 20, 6 + x / 20); }).get(),
                (dir / "discs.png").c_str());
    std::vector<Surface> shots;
    for (bool ahead : {false, true}) {
        start(2, true, true);
        if (ahead) rt->display().preload("discs.png", 20, 20, 1.25, 1.1875);
        rt->step();
        rt->render();  // read on the reader meanwhile
        for (int f = 0; f < 3; ++f) {
            Obj s = rt->display().newSprite(stage(), "discs.png", 20, 20, 3, {{"at", f + 1, 1, 100, 0}});
            s.setScale(1.25, 1.1875);
            s.setPosition(50 + 40 * f, 100);
        }
        // Read ahead, the sheet is drawn once the reader is through it.
        for (int i = 0; i < 1000 && lit(shot(), 80, 180, 340, 220) == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        shots.push_back(shot());
        EXPECT_FALSE(sdl().readAgain("discs.png")) << (ahead ? "scaled ahead" : "scaled when drawn");
    }
    EXPECT_GT(lit(shots[0], 80, 180, 340, 220), 500) << "the discs are drawn";
    EXPECT_TRUE(same(shots[0], shots[1]));
}

// The reader's queue is in the order pictures are needed: what the next frame may show,
// then the sheets asked for ahead, then what a frame was drawn without (hidden, faded out).
TEST(PictureReaderTest, ReadsWhatIsNeededSoonestFirst) {
    using Reader = engine::platform::SdlRenderer::Reader;
    Reader r;
    // Jobs that read nothing: what matters here is where they stand.
    auto add = [&r](const char* key, bool ahead) {
        r.add({key,
               std::packaged_task<std::shared_ptr<engine::platform::SdlRenderer::Decoded>()>([] { return nullptr; }),
               ahead});
    };
    auto order = [&r] {
        std::string keys;
        for (const Reader::Job& j : r.queue) keys += j.key + (j.hidden ? "h " : " ");
        return keys;
    };
    for (const char* k : {"table", "tint", "mallet"}) add(k, false);
    add("burst1", true);
    add("burst2", true);
    EXPECT_EQ(order(), "table tint mallet burst1 burst2 ");
    EXPECT_TRUE(r.due());
    auto take = [&r](const char* key) { return r.take(key).has_value(); };
    EXPECT_TRUE(take("table"));
    EXPECT_EQ(order(), "tint mallet burst1 burst2 ");
    EXPECT_TRUE(take("mallet"));  // the frame passed the tint by: it is hidden
    EXPECT_EQ(order(), "burst1 burst2 tinth ");
    EXPECT_FALSE(r.due()) << "the rest waits for the frame";
    add("glow", false);
    EXPECT_EQ(order(), "glow burst1 burst2 tinth ");
    r.drawn();  // a frame without the glow
    EXPECT_EQ(order(), "burst1 burst2 glowh tinth ");
    EXPECT_TRUE(r.due()) << "a frame is drawn: the rest is read";
    r.hurry("burst2");  // a frame shows it
    EXPECT_EQ(order(), "burst2 burst1 glowh tinth ");
    add("score", false);
    EXPECT_EQ(order(), "score burst2 burst1 glowh tinth ");
    EXPECT_FALSE(take("table")) << "taken already";
    // The frames of a sheet on show not read yet come next, and stay there when a frame is
    // drawn without them; a thread waiting on the reader reads only what the next frame shows.
    Reader::Job rest{"current", {}, false};
    rest.task = std::packaged_task<std::shared_ptr<engine::platform::SdlRenderer::Decoded>()>([] { return nullptr; });
    rest.rest = true;
    r.add(std::move(rest));
    EXPECT_EQ(order(), "score current burst2 burst1 glowh tinth ");
    EXPECT_TRUE(r.next().has_value());
    EXPECT_FALSE(r.next().has_value()) << "the sheet's rest is the reader's";
    r.drawn();
    EXPECT_EQ(order(), "current burst2 burst1 glowh tinth ");
}

// A sheet read a frame at a time, needed before the reader got to it, has the frame shown
// read on the spot and the rest on the reader: each frame then looks as in a sheet read whole.
TEST_F(DrawingTest, ASheetNeededOnTheSpotIsReadFromTheFrameShown) {
    // Four frames of 20 by 20 in a row, stored by rows: a square of its own colour in each.
    auto colourAt = [](int x, int y) -> Uint32 {
        const int f = x / 20;
        if (!inBox(x % 20, y, 3 + f, 4, 15, 15)) return kClear;
        return static_cast<Uint32>(255 - 50 * f) << 24 | static_cast<Uint32>(60 * f) << 16 | 0x00c0ff;
    };
    IMG_SavePNG(picture(80, 20, colourAt).get(), (dir / "whole.png").c_str());
    Surface opaque = picture(80, 20, [&](int x, int y) { return colourAt(x, y) | 0xff000000u; });
    uint8_t* webp = nullptr;
    const size_t n = WebPEncodeLosslessBGRA(static_cast<const uint8_t*>(opaque->pixels), 80, 20, opaque->pitch, &webp);
    std::ofstream(dir / "rows.rgb.webp", std::ios::binary).write(reinterpret_cast<const char*>(webp), n);
    WebPFree(webp);
    Surface grey(SDL_CreateRGBSurfaceWithFormat(0, 80, 20, 8, SDL_PIXELFORMAT_INDEX8), SDL_FreeSurface);
    SDL_Color levels[256];
    for (int i = 0; i < 256; ++i) levels[i] = {Uint8(i), Uint8(i), Uint8(i), 255};
    SDL_SetPaletteColors(grey->format->palette, levels, 0, 256);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 80; ++x) static_cast<Uint8*>(grey->pixels)[y * grey->pitch + x] = colourAt(x, y) >> 24;
    IMG_SavePNG(grey.get(), (dir / "rows.a0.png").c_str());

    auto draw = [&](const std::string& path, bool ahead) {
        start(2, true, ahead);
        rt->step();
        rt->render();
        Obj first = rt->display().newSprite(stage(), path, 20, 20, 4, {{"at", 3, 1, 100, 0}});
        first.setPosition(40, 100);
        std::vector<Surface> shots;
        shots.push_back(shot());  // the third frame, needed at once
        for (int i = 0; i < 1000 && sdl().takingPictures(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        for (int f = 0; f < 4; ++f) {
            Obj s = rt->display().newSprite(stage(), path, 20, 20, 4, {{"at", f + 1, 1, 100, 0}});
            s.setPosition(80 + 30 * f, 100);
        }
        shots.push_back(shot());  // and every frame, once all are read
        return shots;
    };
    const std::vector<Surface> want = draw("whole.png", false);
    EXPECT_GT(lit(want[1], 140, 170, 340, 230), 100) << "the frames are drawn";
    const std::vector<Surface> got = draw("rows.png", true);
    EXPECT_TRUE(same(got[0], want[0])) << "the frame shown first";
    EXPECT_TRUE(same(got[1], want[1])) << "all the frames";
}

// A sheet asked for ahead (a goal burst) that a frame shows before the reader is through
// it is left out of that frame, not waited for (nor drawn as a missing picture), and drawn
// as soon as it is read, as a sheet read on the spot is.
TEST_F(DrawingTest, ASheetAskedForAheadIsLeftOutUntilReadNotWaitedFor) {
    // Big and noisy, so that reading and scaling it takes the reader a while.
    IMG_SavePNG(picture(2400, 1200,
                        [](int x, int y) {
                            const Uint32 n = static_cast<Uint32>(x * 7919 + y * 104729) * 2654435761u;
                            return 0xff000000u | (n >> 8);
                        })
                    .get(),
                (dir / "burst.png").c_str());
    std::vector<Surface> shots;
    for (bool ahead : {true, false}) {
        start(1, true, true);
        rt->step();
        rt->render();
        if (ahead) rt->display().preload("burst.png", 1200, 1200, 0.25, 0.25);
        Obj s = rt->display().newSprite(stage(), "burst.png", 1200, 1200, 2, {{"at", 1, 1, 100, 0}});
        s.setScale(0.25, 0.25);
        s.setPosition(160, 240);
        Surface first = shot();
        if (ahead) {
            EXPECT_EQ(lit(first, 0, 0, first->w - 1, first->h - 1), 0) << "left out while read, nothing in its place";
            for (int i = 0; i < 1000 && lit(shot(), 160, 240, 160, 240) == 0; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        shots.push_back(shot());
        EXPECT_GT(lit(shots.back(), 20, 100, 300, 380), 60000) << (ahead ? "drawn once read" : "read on the spot");
    }
    EXPECT_TRUE(same(shots[0], shots[1]));
}

// A picture copied straight is held without its see-through tiles, and a big part of one
// colour as that colour until drawn: drawn, and drawn again from what was kept, each looks
// as SDL's own blit of the file's pixels.
TEST_F(DrawingTest, APictureHeldCompactlyIsDrawnAsSdlBlitsIt) {
    struct Case {
        const char* what;
        Surface pixels;
    };
    Case cases[] = {
        {"sparse", picture(300, 300,
                           [](int x, int y) {
                               return inBox(x, y, 20, 30, 40, 50) || inBox(x, y, 250, 260, 290, 270) ? kRed
                                      : inBox(x, y, 100, 100, 101, 240)                              ? 0x80ffffffu
                                                                                                     : kClear;
                           })},
        {"one colour", picture(300, 300, [](int, int) { return 0x99000000u; })},
    };
    for (Case& c : cases) {
        IMG_SavePNG(c.pixels.get(), (dir / "held.png").c_str());
        start(1, true, true);
        Obj o = rt->display().newImage(stage(), "held.png", 300, 300);
        o.setPosition(160, 240);
        Surface want = picture(320, 480, [](int, int) { return 0xff000000u; });
        SDL_Rect to{10, 90, 300, 300};
        SDL_BlitSurface(c.pixels.get(), nullptr, want.get(), &to);
        Surface first = shot();
        Surface next = shot();
        EXPECT_TRUE(same(first, want)) << c.what;
        EXPECT_TRUE(same(next, want)) << c.what;
        rt.reset();
    }
}

struct PictureScene : engine::Scene {
    std::string path;
    explicit PictureScene(std::string p) : path(std::move(p)) {}
    void create(const engine::Params&) override { rt().display().newImage(view(), path, 41, 41); }
};

// What a removed scene alone showed is let go; what the scene shown now shows stays.
TEST_F(DrawingTest, APictureGoesWithTheSceneThatShowedIt) {
    start();
    auto& scenes = rt->scenes();
    scenes.registerScene("round", [] { return std::make_unique<PictureScene>("round.png"); });
    scenes.registerScene("pointer", [] { return std::make_unique<PictureScene>("pointer.png"); });
    scenes.gotoScene("round", engine::noEffect());
    rt->step();
    rt->render();
    ASSERT_TRUE(sdl().holdsPicture("round.png"));
    scenes.gotoScene("pointer", engine::noEffect());
    scenes.removeScene("round");
    rt->step();
    rt->render();
    EXPECT_FALSE(sdl().holdsPicture("round.png"));
    EXPECT_TRUE(sdl().holdsPicture("pointer.png"));
}

// A still group drawn through its layer looks exactly as drawn directly, also after one
// of its objects changes, and whatever is drawn on top blends over it as before.
TEST_F(DrawingTest, AStaticLayerDrawsWhatTheGroupDraws) {
    start(2);
    Obj floor = rt->display().newGroup(stage());
    rt->display().newRect(floor, 160, 240, 300, 400, engine::Color{20, 40, 90, 255});
    Obj dot = rt->display().newImage(floor, "round.png", 41, 41);
    dot.setPosition(100, 100);
    Obj fading = rt->display().newRect(floor, 200, 300, 50, 50, engine::Color{255, 200, 0, 120});
    Obj above = rt->display().newImage(stage(), "pointer.png", 41, 41);
    above.setPosition(110, 110);
    above.setAlpha(0.6);
    auto both = [&](const char* when) {
        floor.setStaticLayer(false);
        Surface direct = shot();
        floor.setStaticLayer(true);
        Surface layered = shot();
        EXPECT_TRUE(same(direct, layered)) << when;
    };
    both("at first");
    const auto& layer = sdl().layers.at(nodeOf(floor)->serial);
    const unsigned long drawsBefore = layer.draws;
    shot();
    EXPECT_EQ(layer.draws, drawsBefore) << "nothing changed: the layer is copied as it is";
    dot.setPosition(150, 120);
    fading.setAlpha(0.5);
    both("after a move and a fade inside it");
    EXPECT_GT(layer.draws, drawsBefore);
}

// A picture drawn at a new size each frame (the puck shrinking into place) is scaled as
// it is copied, only where it shows; drawn at one size twice running it is scaled once and
// kept. Both ways give the same pixels, wherever it lies against the screen's edges.
TEST_F(DrawingTest, APictureScaledAsItIsCopiedLooksAsOneScaledOnce) {
    struct Case {
        const char* what;
        double scale, x, y, alpha;
    };
    const Case cases[] = {
        {"enlarged, inside the screen", 2.7, 150, 200, 1},
        {"enlarged past every edge", 13.3, 170, 230, 1},
        {"enlarged past the left and top, faded", 6.1, 20, 30, 0.55},
        {"enlarged past the right and bottom", 4.6, 300, 460, 1},
        {"slightly reduced", 0.83, 100, 100, 1},
    };
    start(2);
    Obj r = rt->display().newImage(stage(), "round.png", 41, 41);
    shot();  // drawn once at its own size, and kept
    for (const Case& c : cases) drawnTheSameNextFrame(r, {0, c.scale, c.x, c.y, c.alpha}, c.what);
}

// A picture drawn turned the same way twice running (the computer's mallet at rest) is
// turned once and kept: it looks as SDL's own turned copy, wherever it lies against the
// screen's edges and however faded.
TEST_F(DrawingTest, APictureTurnedOnceAndKeptLooksAsOneTurnedEachFrame) {
    struct Case {
        const char* what;
        double angle, scale, x, y, alpha;
    };
    const Case cases[] = {
        {"inside the screen", 37, 1, 100.3, 120.6, 1},
        {"enlarged, faded", 112.5, 2.3, 160.7, 200.2, 0.45},
        {"past the left and top", -71.2, 1.7, 4.4, 3.9, 1},
        {"past the right and bottom, faded", 200.9, 1.2, 318.1, 477.5, 0.8},
    };
    start(2);
    Obj p = rt->display().newImage(stage(), "pointer.png", 41, 41);
    for (const Case& c : cases) drawnTheSameNextFrame(p, {c.angle, c.scale, c.x, c.y, c.alpha}, c.what);
}

// A window that changes size gets a layer of its new size, drawn again.
TEST_F(DrawingTest, AStaticLayerFollowsTheOutputSize) {
    start(1, false);
    Obj floor = rt->display().newGroup(stage());
    floor.setStaticLayer(true);
    rt->display().newRect(floor, 160, 240, 320, 480, engine::Color{20, 40, 90, 255});
    rt->render();
    const auto& layers = sdl().layers;
    ASSERT_EQ(layers.count(nodeOf(floor)->serial), 1u);
    const auto& layer = layers.at(nodeOf(floor)->serial);
    EXPECT_EQ(layer.w, 320);
    const unsigned long draws = layer.draws;
    SDL_SetWindowSize(sdl().window, 640, 960);
    rt->step();  // the window's size change arrives
    rt->render();
    EXPECT_EQ(layer.w, sdl().viewport.w);
    EXPECT_GT(layer.w, 320);
    EXPECT_GT(layer.draws, draws);
}

// Between two physics steps a body is drawn the given part of the way from where the
// step before left it to where the last one did; a headless frame draws the last state.
TEST_F(DrawingTest, ABodyIsDrawnBetweenItsLastTwoStates) {
    start();
    rt->physics().start();
    rt->physics().setGravity(0, 0);
    Obj box = rt->display().newRect(stage(), 100, 100, 4, 4, engine::Color{255, 255, 255, 255});
    engine::FixtureDef f;
    f.radius = 2;
    rt->physics().addBody(box, {.type = engine::BodyType::Dynamic, .fixtures = {f}});
    box.body().setLinearVelocity(1200, 0);  // 20 units a step
    rt->step();
    rt->step();
    const double x = box.x();
    ASSERT_NEAR(x, 140, 0.5);
    auto drawnLeft = [&](double blend) {
        rt->render(blend);
        Surface s = drawn();
        for (int px = 0; px < s->w; ++px)
            if (at(s, px, 100) != 0) return px;
        return -1;
    };
    EXPECT_EQ(drawnLeft(1), static_cast<int>(std::lround(x - 2)));
    EXPECT_EQ(drawnLeft(0), static_cast<int>(std::lround(x - 20 - 2)));
    EXPECT_EQ(drawnLeft(0.5), static_cast<int>(std::lround(x - 10 - 2)));
    box.setPosition(50, 100);  // placed: drawn where it was put, not on the way there
    EXPECT_EQ(drawnLeft(0.5), 48);
}

// A group folded to a ten-thousandth of its height (the settings screen's colour
// pickers) draws nothing, not a line where its edges round to different pixels.
TEST_F(DrawingTest, AnObjectFoldedToUnderAPixelDrawsNothing) {
    start();
    Obj fold = rt->display().newGroup(stage());
    fold.setPosition(0, 100.4995);
    fold.setYScale(0.0001);
    rt->display().newRect(fold, 160, 115, 300, 230);  // white
    Obj picture = rt->display().newImage(fold, "round.png", 41, 41);
    picture.setPosition(160, 115);
    EXPECT_EQ(lit(shot(), 0, 95, 319, 106), 0);

    fold.setYScale(1);
    EXPECT_GT(lit(shot(), 0, 95, 319, 106), 0) << "unfolded, it shows";
}

// A screen that keeps its last frame (the headless target, a page's canvas) is not drawn
// again while nothing on it changes; any change, and a body still moving between its
// steps, draws the next turn, and what is on the target is then what a fresh drawing gives.
TEST_F(DrawingTest, AnUnchangedScreenIsNotDrawnAgain) {
    double now = 0;
    engine::RuntimeConfig c = config();
    c.clockMs = [&now] { return now; };
    rt = std::make_unique<engine::Runtime>(c);
    rt->physics().start();
    rt->physics().setGravity(0, 0);
    Obj box = rt->display().newRect(stage(), 100, 100, 20, 20, engine::Color{255, 0, 0, 255});
    Obj label = rt->display().newText(stage(), "7", 160, 300, "", 20);
    Obj puck = rt->display().newRect(stage(), 50, 400, 4, 4, engine::Color{255, 255, 255, 255});
    engine::FixtureDef f;
    f.radius = 2;
    rt->physics().addBody(puck, {.type = engine::BodyType::Dynamic, .fixtures = {f}});
    // Draws asked for on each of turns animation frames (a third of a step each).
    auto draws = [&](int turns) {
        const long before = rt->framesDrawn();
        for (int i = 0; i < turns; ++i) {
            now += engine::kFrameMs / 3;
            rt->runTurn(true);
        }
        return rt->framesDrawn() - before;
    };
    draws(6);  // the first frame, and the first steps' (the body's place a step ago)
    EXPECT_EQ(draws(30), 0) << "nothing changed";
    const struct {
        const char* what;
        std::function<void()> change;
    } changes[] = {
        {"moved", [&] { box.setPosition(120, 100); }},
        {"faded", [&] { box.setAlpha(0.5); }},
        {"hidden", [&] { box.setVisible(false); }},
        {"a new text", [&] { label.setText("6"); }},
        {"a new object", [&] { rt->display().newRect(stage(), 200, 200, 10, 10); }},
    };
    for (const auto& ch : changes) {
        ch.change();
        EXPECT_EQ(draws(30), 1) << ch.what;
        EXPECT_TRUE(same(drawn(), shot())) << ch.what << ": the target shows what a fresh drawing does";
    }
    puck.body().setLinearVelocity(600, 0);
    EXPECT_GE(draws(30), 28) << "a body moving between its steps is drawn on (nearly) every turn";
    puck.body().setLinearVelocity(0, 0);
    draws(9);
    EXPECT_EQ(draws(30), 0) << "at rest again";
}

}  // namespace
}  // namespace rk::test
