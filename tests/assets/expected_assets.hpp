#pragma once
// What the game loads, as the game's code names it: path, size in content
// units (a frame's size for sprite sheets) and frame count. Written out here on
// purpose rather than read from the generator, so a misspelt or resized file
// in the generator shows up as a failure.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace rk::assets_test {

struct ExpectedImage {
    std::string path;
    int w, h;
    int frames = 1;
};

inline const std::vector<ExpectedImage>& gameImages() {
    static const std::vector<ExpectedImage> images = {
        // Rink
        {"Images/table.png", 320, 400},
        {"Images/ball.png", 145, 144},
        {"Images/puckTrail.png", 40, 40},
        {"yellowMallet.png", 75, 75, 5},
        {"redMallet.png", 75, 75, 5},
        {"blueMallet.png", 75, 75, 5},
        {"greenMallet.png", 75, 75, 5},
        {"Images/yellowMalletGlow.png", 125, 125},
        {"Images/redMalletGlow.png", 125, 125},
        {"Images/blueMalletGlow.png", 125, 125},
        {"Images/greenMalletGlow.png", 125, 125},
        {"rightBottomBorder.png", 117, 221},
        {"leftBottomborder.png", 117, 221},
        {"leftTopborder.png", 117, 221},
        {"rightTopBorder.png", 117, 221},
        {"current_RightBottomBorder.png", 117, 221, 8},
        {"current_LeftBottomBorder.png", 117, 221, 8},
        {"current_RightTopBorder.png", 117, 221, 8},
        {"current_LeftTopBorder.png", 117, 221, 8},
        {"Images/current_BetweenBorders.png", 42, 71, 6},
        {"Images/Glow/leftBottomGlow.png", 180, 320},
        {"Images/Glow/rightBottomGlow.png", 180, 320},
        {"Images/Glow/rightTopGlow.png", 180, 320},
        {"Images/Glow/leftTopGlow.png", 180, 320},
        {"Images/goalAnimation.png", 320, 223, 11},
        {"Images/goalAnimation2.png", 320, 223, 10},
        {"Images/txtGoal.png", 230, 90},
        {"Images/bannerImage.png", 360, 50},
        {"Images/pause.png", 40, 40},
        {"Images/sliderKnob.png", 30, 30},
        {"Images/blackTinch.png", 360, 570},
        // Buttons
        {"Images/btnSolo.png", 160, 50},
        {"Images/btnTwoPlayers.png", 160, 50},
        {"Images/btnOnline.png", 160, 50},
        {"Images/btnInvite.png", 180, 50},
        {"Images/btnJoin.png", 180, 50},
        {"Images/btnShareInvite.png", 180, 50},
        {"Images/btnJoinCode.png", 100, 45},
        {"Images/btnCancel.png", 70, 40},
        {"Images/keyPlate.png", 34, 34},
        {"Images/keyDelete.png", 34, 34},
        {"Images/btnRematch.png", 80, 80},
        {"Images/btnEasy.png", 160, 50},
        {"Images/btnMedium.png", 160, 50},
        {"Images/btnHard.png", 160, 50},
        {"Images/btnBack.png", 70, 40},
        {"Images/btnHome.png", 80, 80},
        {"Images/btnRestart.png", 80, 80},
        {"Images/btnResume.png", 80, 80},
        {"Images/btnLeave.png", 80, 80},
        {"Images/btnOptions.png", 65, 65},
        {"Images/btnStats.png", 65, 65},
        {"Images/btnAchievements.png", 100, 45},
        {"Images/btnResetAchievements.png", 100, 45},
        {"Images/result_facebook.png", 80, 80},
        {"Images/vibrateEnable.png", 65, 65},
        {"Images/vibrateDisable.png", 65, 65},
        // Labels and titles
        {"Images/txtMusic.png", 89, 20},
        {"Images/txtChangeMallet.png", 110, 20},
        {"Images/txtPlayer1.png", 60, 20},
        {"Images/txtPlayer2.png", 60, 20},
        {"Images/txtWinsAsBeg.png", 150, 23},
        {"Images/txtWinsAsInt.png", 180, 20},
        {"Images/txtWinsAsCha.png", 150, 23},
        {"Images/player1Win.png", 200, 130},
        {"Images/player2Win.png", 200, 130},
        // Screens
        {"Images/MorvSplash.png", 360, 570},
        {"Images/rocket-hd.png", 110, 112},
        {"Images/morvText-hd.png", 320, 82},
        {"Images/splash.png", 360, 570},
        {"Images/resultScreen.png", 360, 570},
        {"Images/optionBox.png", 360, 260},
        {"Images/selected.png", 90, 90},
        // House ads
        {"Images/Ads/banner1.png", 320, 50},
        {"Images/Ads/banner2.png", 320, 50},
        {"Images/Ads/banner3.png", 320, 50},
        {"Images/Ads/interstitial.png", 300, 420},
        {"Images/Ads/fullscreen1.png", 300, 420},
        {"Images/Ads/fullscreen2.png", 300, 420},
        {"Images/Ads/close.png", 40, 40},
    };
    return images;
}

// The engine finds a sheet's columns from its width and the frame size, so
// this grid is the contract between the sheets and the engine.
inline int sheetColumns(const ExpectedImage& e) { return std::min(e.frames, std::max(1, 1024 / e.w)); }
inline int sheetRows(const ExpectedImage& e) { return (e.frames + sheetColumns(e) - 1) / sheetColumns(e); }

inline std::string variant(const std::string& path, int scale) {
    if (scale == 1) return path;
    const auto dot = path.rfind('.');
    return path.substr(0, dot) + "@" + std::to_string(scale) + "x" + path.substr(dot);
}

// The generated assets folder: RK_ASSETS from the test runner, else the
// folder the engine was built to load from.
inline std::string assetsDir() {
    if (const char* dir = std::getenv("RK_ASSETS")) return dir;
#ifdef RK_DEFAULT_ASSETS_DIR
    return RK_DEFAULT_ASSETS_DIR;
#else
    return "";
#endif
}

#define RK_REQUIRE_ASSETS()                                                           \
    do {                                                                              \
        if (::rk::assets_test::assetsDir().empty()) FAIL() << "RK_ASSETS is not set"; \
    } while (0)

}  // namespace rk::assets_test
