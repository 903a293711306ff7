// The generated images: every file the game loads exists at 1x, 2x and 4x with
// the right size, and the drawings line up with what the physics uses.
#include <SDL.h>
#include <SDL_image.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "assets/expected_assets.hpp"

namespace rk::assets_test {
namespace {

using SurfacePtr = std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)>;

// Loads a picture as the engine finds it ("X.png" is stored as "X.webp" when there is
// one; the page's icons stay PNG; a sheet stored by rows is "X.rgb.webp" with the alpha of
// each row of frames in "X.a<row>.png") as straight RGBA bytes, or null.
SurfacePtr loadRgba(const std::string& relative) {
    const std::string stem = assetsDir() + "/" + relative.substr(0, relative.rfind('.'));
    std::string file = assetsDir() + "/" + relative;
    for (const char* kind : {".webp", ".rgb.webp"})
        if (std::filesystem::exists(stem + kind)) file = stem + kind;
    SurfacePtr raw(IMG_Load(file.c_str()), SDL_FreeSurface);
    if (!raw) return SurfacePtr(nullptr, SDL_FreeSurface);
    SurfacePtr rgba(SDL_ConvertSurfaceFormat(raw.get(), SDL_PIXELFORMAT_RGBA32, 0), SDL_FreeSurface);
    if (!rgba || file != stem + ".rgb.webp") return rgba;
    int y0 = 0;
    for (int row = 0; std::filesystem::exists(stem + ".a" + std::to_string(row) + ".png"); ++row) {
        SurfacePtr grey(IMG_Load((stem + ".a" + std::to_string(row) + ".png").c_str()), SDL_FreeSurface);
        if (!grey || grey->w != rgba->w || y0 + grey->h > rgba->h) return SurfacePtr(nullptr, SDL_FreeSurface);
        SurfacePtr a(SDL_ConvertSurfaceFormat(grey.get(), SDL_PIXELFORMAT_RGBA32, 0), SDL_FreeSurface);
        for (int y = 0; a && y < a->h; ++y)
            for (int x = 0; x < a->w; ++x)
                static_cast<Uint8*>(rgba->pixels)[(y0 + y) * rgba->pitch + x * 4 + 3] =
                    static_cast<const Uint8*>(a->pixels)[y * a->pitch + x * 4];
        y0 += grey->h;
    }
    return y0 == rgba->h ? std::move(rgba) : SurfacePtr(nullptr, SDL_FreeSurface);
}

int alphaAt(const SDL_Surface* s, int x, int y) {
    const auto* row = static_cast<const Uint8*>(s->pixels) + y * s->pitch;
    return row[x * 4 + 3];
}

const ExpectedImage& expected(const std::string& path) {
    for (const ExpectedImage& e : gameImages())
        if (e.path == path) return e;
    throw std::logic_error("not in the expected list: " + path);
}

// Alpha at a point given in content units of frame `frame`, read from the 4x file.
struct Frame4x {
    SurfacePtr sheet{nullptr, SDL_FreeSurface};
    ExpectedImage want;
    int alpha(int frame, double x, double y) const {
        const int col = frame % sheetColumns(want), row = frame / sheetColumns(want);
        const int px = static_cast<int>(std::floor((col * want.w + x) * 4));
        const int py = static_cast<int>(std::floor((row * want.h + y) * 4));
        return alphaAt(sheet.get(), px, py);
    }
    int maxAlpha(int frame) const {
        const int x0 = frame % sheetColumns(want) * want.w * 4, y0 = frame / sheetColumns(want) * want.h * 4;
        int m = 0;
        for (int y = y0; y < y0 + want.h * 4; ++y) {
            const auto* row = static_cast<const Uint8*>(sheet->pixels) + y * sheet->pitch;
            for (int x = x0; x < x0 + want.w * 4; ++x) m = std::max<int>(m, row[x * 4 + 3]);
        }
        return m;
    }
};

Frame4x load4x(const std::string& path) {
    Frame4x f;
    f.want = expected(path);
    f.sheet = loadRgba(variant(path, 4));
    return f;
}

TEST(GeneratedImages, EveryImageExistsAtEachScaleWithItsSheetGrid) {
    RK_REQUIRE_ASSETS();
    for (const ExpectedImage& e : gameImages())
        for (int scale : {1, 2, 4}) {
            const std::string file = variant(e.path, scale);
            SurfacePtr s = loadRgba(file);
            ASSERT_TRUE(s) << file << ": " << IMG_GetError();
            EXPECT_EQ(s->w, sheetColumns(e) * e.w * scale) << file;
            EXPECT_EQ(s->h, sheetRows(e) * e.h * scale) << file;
        }
}

// Halos, icons and labels sit on transparent ground: a glow that reaches the
// image edge would show as a hard cut on screen.
TEST(GeneratedImages, GlowsDieOutBeforeTheImageEdge) {
    RK_REQUIRE_ASSETS();
    const std::vector<std::string> soft = {
        "Images/ball.png",
        "Images/puckTrail.png",
        "yellowMallet.png",
        "greenMallet.png",
        "Images/redMalletGlow.png",
        "Images/blueMalletGlow.png",
        "Images/Glow/leftBottomGlow.png",
        "Images/Glow/rightTopGlow.png",
        "Images/goalAnimation.png",
        "Images/goalAnimation2.png",
        "Images/current_BetweenBorders.png",
        "Images/btnSolo.png",
        "Images/btnBack.png",
        "Images/btnHome.png",
        "Images/btnOptions.png",
        "Images/vibrateDisable.png",
        "Images/pause.png",
        "Images/txtMusic.png",
        "Images/txtWinsAsInt.png",
        "Images/txtGoal.png",
        "Images/player2Win.png",
        "Images/rocket-hd.png",
        "Images/morvText-hd.png",
        "Images/optionBox.png",
        "Images/selected.png",
        "Images/Ads/close.png",
    };
    for (const std::string& path : soft) {
        Frame4x img = load4x(path);
        ASSERT_TRUE(img.sheet) << path;
        const int W = img.want.w * 4, H = img.want.h * 4;
        for (int f = 0; f < img.want.frames; ++f) {
            int edge = 0;
            for (int i = 0; i < W; ++i)
                edge = std::max({edge, img.alpha(f, i / 4.0, 0), img.alpha(f, i / 4.0, (H - 1) / 4.0)});
            for (int i = 0; i < H; ++i)
                edge = std::max({edge, img.alpha(f, 0, i / 4.0), img.alpha(f, (W - 1) / 4.0, i / 4.0)});
            EXPECT_LE(edge, 8) << path << " frame " << f;
        }
    }
}

// The puck's body has radius 16.5 and a mallet's 35: the bright disc and the
// outer edge of the ring must sit there, or hits look early or late.
TEST(GeneratedImages, PuckAndMalletsMatchTheirPhysicsRadii) {
    RK_REQUIRE_ASSETS();
    Frame4x puck = load4x("Images/ball.png");
    ASSERT_TRUE(puck.sheet);
    const double pcx = 145 / 2.0, pcy = 144 / 2.0;
    for (double a = 0; a < 2 * M_PI; a += M_PI / 4) {
        EXPECT_EQ(puck.alpha(0, pcx + 15.5 * std::cos(a), pcy + 15.5 * std::sin(a)), 255) << "inside the puck";
        EXPECT_LT(puck.alpha(0, pcx + 60 * std::cos(a), pcy + 60 * std::sin(a)), 10) << "far outside the puck";
    }
    for (const char* colour : {"yellow", "red", "blue", "green"}) {
        Frame4x m = load4x(std::string(colour) + "Mallet.png");
        ASSERT_TRUE(m.sheet) << colour;
        for (int f = 0; f < 5; ++f)
            for (double a = 0; a < 2 * M_PI; a += M_PI / 3) {
                const double c = std::cos(a), s = std::sin(a);
                EXPECT_GE(m.alpha(f, 37.5 + 33.5 * c, 37.5 + 33.5 * s), 200) << colour << " rim, frame " << f;
                EXPECT_LE(m.alpha(f, 37.5 + 37.2 * c, 37.5 + 37.2 * s), 40) << colour << " outside, frame " << f;
            }
    }
}

// The mallets breathe: their frames must not all be the same picture.
TEST(GeneratedImages, MalletFramesPulse) {
    RK_REQUIRE_ASSETS();
    SurfacePtr s = loadRgba("yellowMallet.png");
    ASSERT_TRUE(s);
    auto frameBytes = [&](int f) {
        std::vector<Uint8> out;
        for (int y = 0; y < 75; ++y) {
            const auto* row = static_cast<const Uint8*>(s->pixels) + y * s->pitch + f * 75 * 4;
            out.insert(out.end(), row, row + 75 * 4);
        }
        return out;
    };
    EXPECT_NE(frameBytes(0), frameBytes(2));
}

// Points in design units from each border image's centre: two inside the
// piece's outline (side wall, end bar) and two where it has nothing (the mirror
// of the wall and the open side of the piece). A mirrored or shifted drawing
// would put light where the puck does not rebound.
struct OutlineProbe {
    std::string piece, current;
    double wallX, wallY, barX, barY;
    double emptyX1, emptyY1, emptyX2, emptyY2;
};
const std::vector<OutlineProbe> outlineProbes = {
    {"leftBottomborder.png", "current_LeftBottomBorder.png", -45.5, 0, 0, 90, 45.5, 0, 0, -90},
    {"rightBottomBorder.png", "current_RightBottomBorder.png", 45.5, 0, 0, 91, -45.5, 0, 0, -90},
    {"rightTopBorder.png", "current_RightTopBorder.png", 45, 0, 0, -100, -45, 0, 0, 90},
    {"leftTopborder.png", "current_LeftTopBorder.png", -46, 0, 0, -101, 46, 0, 0, 90},
};

TEST(GeneratedImages, BorderTubesFollowTheRinkOutlines) {
    RK_REQUIRE_ASSETS();
    for (const OutlineProbe& p : outlineProbes) {
        Frame4x piece = load4x(p.piece);
        ASSERT_TRUE(piece.sheet) << p.piece;
        const double cx = 117 / 2.0, cy = 221 / 2.0;
        EXPECT_GE(piece.alpha(0, cx + p.wallX, cy + p.wallY), 128) << p.piece << " side wall";
        EXPECT_GE(piece.alpha(0, cx + p.barX, cy + p.barY), 128) << p.piece << " end bar";
        EXPECT_LE(piece.alpha(0, cx + p.emptyX1, cy + p.emptyY1), 10) << p.piece << " mirrored wall";
        EXPECT_LE(piece.alpha(0, cx + p.emptyX2, cy + p.emptyY2), 10) << p.piece << " open side";

        // The currents overlay the piece: their light stays on the tube.
        Frame4x current = load4x(p.current);
        ASSERT_TRUE(current.sheet) << p.current;
        for (int f = 0; f < 8; ++f) {
            EXPECT_LE(current.alpha(f, cx + p.emptyX1, cy + p.emptyY1), 10) << p.current << " frame " << f;
            EXPECT_LE(current.alpha(f, cx + p.emptyX2, cy + p.emptyY2), 10) << p.current << " frame " << f;
        }
    }
}

// Sprites rest on a frame: the currents on their first before a hit and their
// last after it, the goal bursts on their last until the match ends. Those
// frames must be next to nothing, while the animation itself shows bright.
TEST(GeneratedImages, RestingFramesAreNearlyEmptyAndTheAnimationIsNot) {
    RK_REQUIRE_ASSETS();
    struct Sheet {
        std::string path;
        std::vector<int> resting;
    };
    const std::vector<Sheet> sheets = {
        {"Images/goalAnimation.png", {10}},       {"Images/goalAnimation2.png", {9}},
        {"current_LeftBottomBorder.png", {0, 7}}, {"current_RightBottomBorder.png", {0, 7}},
        {"current_RightTopBorder.png", {0, 7}},   {"current_LeftTopBorder.png", {0, 7}},
    };
    for (const Sheet& s : sheets) {
        Frame4x img = load4x(s.path);
        ASSERT_TRUE(img.sheet) << s.path;
        int brightest = 0;
        for (int f = 0; f < img.want.frames; ++f) {
            const int m = img.maxAlpha(f);
            brightest = std::max(brightest, m);
            if (std::find(s.resting.begin(), s.resting.end(), f) != s.resting.end()) {
                EXPECT_LE(m, 64) << s.path << " frame " << f;
            }
        }
        EXPECT_GE(brightest, 200) << s.path;
    }
}

// The web page's icons: the sizes the page's manifest names, full-bleed ones painted to
// the corners (a home screen cuts its own shape out of them, a transparent corner would
// show as a ring), tiled ones transparent there; the favicon file carries the 32 px PNG.
TEST(GeneratedImages, WebIconsHaveTheirSizesAndCorners) {
    RK_REQUIRE_ASSETS();
    struct Icon {
        std::string file;
        int px;
        bool fullBleed;
    };
    for (const Icon& icon : std::vector<Icon>{{"web/icon-192.png", 192, false},
                                              {"web/icon-512.png", 512, false},
                                              {"web/icon-maskable-512.png", 512, true},
                                              {"web/apple-touch-icon.png", 180, true},
                                              {"web/favicon-32.png", 32, false}}) {
        SurfacePtr s = loadRgba(icon.file);
        ASSERT_TRUE(s) << icon.file << ": " << IMG_GetError();
        EXPECT_EQ(s->w, icon.px) << icon.file;
        EXPECT_EQ(s->h, icon.px) << icon.file;
        const int last = icon.px - 1;
        for (auto [x, y] : {std::pair{0, 0}, {last, 0}, {0, last}, {last, last}})
            EXPECT_EQ(alphaAt(s.get(), x, y), icon.fullBleed ? 255 : 0) << icon.file << " at " << x << "," << y;
        EXPECT_EQ(alphaAt(s.get(), icon.px / 2, icon.px / 2), 255) << icon.file;
    }
    SDL_RWops* ico = SDL_RWFromFile((assetsDir() + "/web/favicon.ico").c_str(), "rb");
    ASSERT_TRUE(ico) << SDL_GetError();
    EXPECT_TRUE(IMG_isICO(ico));
    SDL_RWclose(ico);
}

}  // namespace
}  // namespace rk::assets_test
