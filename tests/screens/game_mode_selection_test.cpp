#include "screens_fixture.hpp"

namespace rk::test {
namespace {

class GameModeSelectionTest : public ScreensTest {
protected:
    // The parameters a match receives are what this screen hands on: a stand-in
    // records them even when the real match is registered.
    void startHere(const Device& d = {}) {
        start("GameModeSelection", engine::Params(), d);
        fakeMatch("1player");
    }
};

TEST_F(GameModeSelectionTest, ButtonsStandAtTheirDesignPlacesApartOnEveryContentArea) {
    for (const Area& a : allAreas()) {
        startHere(a.device);
        // Read after the screen is started, as the size belongs to the area just set. Places scale
        // with it and button sizes do not: at height 570 btnEasy stands at 285 - 23.75 = 261.25,
        // at height 480 at 220, and is 50 high in both.
        const double w = W(), h = H();
        struct Item {
            const char* name;
            const char* image;
            double x, y, width, height;
        } items[] = {
            {"btnEasy", "Images/btnEasy.png", w / 2, h / 2 - 20.0 / 480 * h, 160, 50},
            {"btnMedium", "Images/btnMedium.png", w / 2, h / 2 + 40.0 / 480 * h, 160, 50},
            {"btnHard", "Images/btnHard.png", w / 2, h / 2 + 100.0 / 480 * h, 160, 50},
            {"btnBack", "Images/btnBack.png", 60.0 / 320 * w, 430.0 / 480 * h, 70, 40},
        };
        std::vector<Box> boxes;
        for (const auto& it : items) {
            engine::Obj o = find(it.name);
            ASSERT_TRUE(o.valid()) << a.name << " " << it.name;
            EXPECT_EQ(o.imagePath(), it.image);
            EXPECT_DOUBLE_EQ(o.x(), it.x) << a.name << " " << it.name;
            EXPECT_DOUBLE_EQ(o.y(), it.y) << a.name << " " << it.name;
            EXPECT_DOUBLE_EQ(o.width(), it.width);
            EXPECT_DOUBLE_EQ(o.height(), it.height);
            const Box b = worldBox(o);
            // Compared with the boxes before it only, so that each of the six pairs is tested
            // once.
            for (const Box& other : boxes) EXPECT_FALSE(overlap(b, other)) << a.name << " " << it.name;
            boxes.push_back(b);
        }
        EXPECT_EQ(find("modeBackground").imagePath(), "Images/splash.png");
    }
}

TEST_F(GameModeSelectionTest, BuildingItTurnsPauseOnSuspendOff) {
    // An empty scene comes first, so that the flag can be set before the screen is built and its
    // fall is the screen's doing.
    start("noScene");
    game->turnOnShouldPauseGame();  // as a two-player match leaves it
    go("GameModeSelection");
    EXPECT_FALSE(game->flags.shouldPauseGame);
}

TEST_F(GameModeSelectionTest, EachLevelOpensTheMatchAtItsSpeedWithoutAFade) {
    struct Case {
        const char* button;
        double level;
    } cases[] = {{"btnEasy", 0.08}, {"btnMedium", 0.1}, {"btnHard", 0.13}};
    for (const auto& c : cases) {
        startHere();
        tapOn(c.button);
        frames(kPressFrames);
        EXPECT_EQ(scene(), "GameModeSelection") << "the press animation runs first";
        EXPECT_TRUE(matchBuilds.empty());
        frames(1);
        EXPECT_EQ(scene(), "1player");
        EXPECT_FALSE(rt->scenes().inTransition()) << "no fade";
        ASSERT_EQ(matchBuilds.size(), 1u);
        // The whole parameter set is compared, so an additional parameter would fail here as well
        // as a wrong level.
        EXPECT_EQ(matchBuilds[0].params, (engine::Params{{"difficultyLevel", c.level}})) << c.button;
        EXPECT_FALSE(isHeld("GameModeSelection"));
        matchBuilds.clear();
    }
}

TEST_F(GameModeSelectionTest, BackReturnsToANewMenuWithoutAFadeAndTheMusicGoesOn) {
    start("MainMenu");
    tapOn("btnSolo");
    pressAndFade();
    ASSERT_EQ(scene(), "GameModeSelection");
    EXPECT_TRUE(rt->audio().isMusicPlaying());
    tapOn("btnBack");
    frames(kPressFrames + 1);
    EXPECT_EQ(scene(), "MainMenu");
    EXPECT_FALSE(rt->scenes().inTransition());
    EXPECT_FALSE(isHeld("GameModeSelection"));
    EXPECT_TRUE(rt->audio().isMusicPlaying());
    // One channel means the new menu did not start the music a second time over the first.
    EXPECT_EQ(rt->audio().channelsInUse(), 1);

    // A second visit answers again: the guards belong to one showing.
    tapOn("btnSolo");
    pressAndFade();
    tapOn("btnBack");
    frames(kPressFrames + 1);
    EXPECT_EQ(scene(), "MainMenu");
}

TEST_F(GameModeSelectionTest, TwoQuickTapsOnHardOpenOneMatch) {
    startHere();
    tapOn("btnHard");
    frames(4);  // the animation's frames 0 to 3
    tapOn("btnHard");
    // The track starts at the animation's frame 4, hence the index k - 4. Had the second tap begun
    // the press anew, the scales would lag four frames behind pressScaleAt.
    const auto track = scaleTrack("btnHard", kPressFrames - 4);
    for (int k = 4; k < kPressFrames; ++k) EXPECT_NEAR(track[k - 4], pressScaleAt(k), 1e-6) << k;
    // Long enough for a press begun by the second tap to end too, so a second match would show in
    // the count.
    frames(kPressFrames);
    ASSERT_EQ(matchBuilds.size(), 1u);
    EXPECT_EQ(matchBuilds[0].params.number("difficultyLevel"), 0.13);
}

TEST_F(GameModeSelectionTest, TapsOnTwoButtonsWithinOnePressLeaveOnce) {
    startHere();
    tapOn("btnEasy");
    frames(3);
    tapOn("btnBack");
    frames(1);
    tapOn("btnHard");
    // A scale of 1 throughout shows that Back did not even begin its press while Easy's was
    // running. Easy, tapped first, decides the outcome: level 0.08.
    const auto back = scaleTrack("btnBack", kPressFrames);
    for (double s : back) EXPECT_DOUBLE_EQ(s, 1);
    frames(kPressFrames);
    EXPECT_EQ(scene(), "1player");
    ASSERT_EQ(matchBuilds.size(), 1u);
    EXPECT_EQ(matchBuilds[0].params.number("difficultyLevel"), 0.08);
    EXPECT_FALSE(isHeld("MainMenu"));
}

}  // namespace
}  // namespace rk::test
