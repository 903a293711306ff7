#include "shell/splash.hpp"

#include "screens_fixture.hpp"

namespace rk::test {
namespace {

class SplashTest : public ScreensTest {};

// Each splash requests its change exactly 2000 ms after it was built, whatever the taps.
TEST_F(SplashTest, EachSplashLeavesTwoSecondsAfterItsBuild) {
    start("Loading");
    ASSERT_EQ(scene(), "Loading");
    ASSERT_EQ(rt->nowMs(), 0);
    for (int i = 0; i < 120; ++i) {
        if (i % 10 == 0) tap(W() / 2, H() / 2);
        frames(1);
    }
    // The next frame runs at 2000 ms: that one changes.
    ASSERT_DOUBLE_EQ(rt->nowMs(), 2000);
    EXPECT_EQ(scene(), "Loading");
    frames(1);
    EXPECT_EQ(scene(), "Loading2");
    EXPECT_TRUE(rt->scenes().inTransition()) << "a 500 ms fade";

    // Loading2 was built in the frame at 2000 ms.
    for (int i = 0; i < 119; ++i) {
        if (i % 10 == 0) tap(W() / 2, H() / 2);
        frames(1);
    }
    ASSERT_DOUBLE_EQ(rt->nowMs(), 4000);
    EXPECT_EQ(scene(), "Loading2");
    frames(1);
    EXPECT_EQ(scene(), "MainMenu");
    EXPECT_TRUE(rt->scenes().inTransition());
    frames(kFadeFrames);
    EXPECT_FALSE(rt->scenes().inTransition());
    // Never removed.
    EXPECT_TRUE(isHeld("Loading"));
    EXPECT_TRUE(isHeld("Loading2"));
}

// A page fetches most assets while the splashes show: the game splash stays until the
// menu's are in, then the menu fades in as usual; nothing is reported missing meanwhile.
TEST_F(SplashTest, TheMenuWaitsOnTheGameSplashWhileAssetsArrive) {
    start("Loading");
    rt->setAssetStage(shell::kSplashAssets);
    frames(120 + 1);
    ASSERT_EQ(scene(), "Loading2") << "the splashes need only the first assets";
    frames(120 + 60);
    EXPECT_EQ(scene(), "Loading2");
    EXPECT_TRUE(rt->scenes().isWaitingForAssets());
    EXPECT_FALSE(isHeld("MainMenu"));
    rt->setAssetStage(shell::kMenuAssets);
    frames(1);
    EXPECT_EQ(scene(), "MainMenu");
    EXPECT_TRUE(rt->scenes().inTransition()) << "the same 500 ms fade";
    frames(kFadeFrames);
    EXPECT_FALSE(rt->scenes().inTransition());
    for (const std::string& line : rt->logLines()) EXPECT_EQ(line.find("missing"), std::string::npos) << line;
}

// A page that showed the first splash itself for a while: the game carries on from there,
// each splash leaving when its own 2000 ms are up (the rocket's fade-in too).
TEST_F(SplashTest, TheSplashesCarryOnFromThePagesOwn) {
    struct Case {
        double shownMs;
        const char* scene;
        const char* next;
        int framesLeft;  // frames until the change is asked for
        double rocketAlpha;
    };
    const Case cases[] = {
        {0, "Loading", "Loading2", 120, 0},     {300, "Loading", "Loading2", 102, 0.6},
        {1200, "Loading", "Loading2", 48, 1},   {2000, "Loading2", "MainMenu", 120, -1},
        {2600, "Loading2", "MainMenu", 84, -1}, {9000, "Loading2", "MainMenu", 0, -1},
        {-50, "Loading", "Loading2", 120, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shownMs);
        const shell::SplashStart at = shell::splashAfter(c.shownMs);
        ASSERT_EQ(at.scene, c.scene);
        start(at.scene, engine::Params{{"shownMs", at.shownMs}});
        ASSERT_EQ(scene(), c.scene);
        if (c.rocketAlpha >= 0) {
            EXPECT_NEAR(find("rocket").alpha(), c.rocketAlpha, 1e-9);
        }
        if (c.shownMs > 0 && c.shownMs < 500) {
            frames(13);  // the fade's last 200 ms, as a fade from the start takes 31 frames
            EXPECT_DOUBLE_EQ(find("rocket").alpha(), 1);
        }
        while (scene() == c.scene && rt->nowMs() < 3000) frames(1);
        EXPECT_EQ(scene(), c.next);
        EXPECT_NEAR(rt->nowMs(), (c.framesLeft + 1) * 1000.0 / 60, 1e-6) << "asked for in the frame after";
        EXPECT_TRUE(rt->scenes().inTransition()) << "the usual 500 ms fade";
    }
}

TEST_F(SplashTest, LoadingShowsTheMarkWithTheRocketFadingIn) {
    start("Loading");
    engine::Obj view = rt->scenes().current()->view();
    ASSERT_EQ(view.numChildren(), 3);
    EXPECT_EQ(view.child(0).name(), "morvSplash");
    EXPECT_EQ(view.child(1).name(), "rocket");
    EXPECT_EQ(view.child(2).name(), "morvText");

    engine::Obj rocket = find("rocket");
    EXPECT_EQ(rocket.imagePath(), "Images/rocket-hd.png");
    EXPECT_DOUBLE_EQ(rocket.rotation(), 45);
    EXPECT_DOUBLE_EQ(rocket.alpha(), 0);
    EXPECT_DOUBLE_EQ(rocket.x(), W() / 2);
    EXPECT_DOUBLE_EQ(rocket.y(), H() / 2 - 70);
    EXPECT_DOUBLE_EQ(rocket.width(), 110);
    EXPECT_DOUBLE_EQ(rocket.height(), 112);
    EXPECT_DOUBLE_EQ(find("morvText").y(), H() / 2 + 10);
    EXPECT_DOUBLE_EQ(find("morvSplash").width(), 360);
    frames(15);
    EXPECT_NEAR(rocket.alpha(), 0.5, 0.05);
    frames(16);
    EXPECT_DOUBLE_EQ(rocket.alpha(), 1);
}

TEST_F(SplashTest, Loading2ShowsTheGameSplash) {
    start("Loading2", engine::Params(), Device{"iPhone", 640, 1136});
    engine::Obj img = find("splashImage");
    EXPECT_EQ(img.imagePath(), "Images/splash.png");
    EXPECT_DOUBLE_EQ(img.x(), 160);
    EXPECT_DOUBLE_EQ(img.y(), 284);
    EXPECT_DOUBLE_EQ(img.width(), 360);
    EXPECT_DOUBLE_EQ(img.height(), 570);
    // Splashes read and write nothing.
    EXPECT_FALSE(table("vibrationState.json"));
    EXPECT_TRUE(calls->empty());
}

}  // namespace
}  // namespace rk::test
