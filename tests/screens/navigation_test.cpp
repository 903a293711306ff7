#include "screens_fixture.hpp"

namespace rk::test {
namespace {

// The whole scene graph by taps at the places the screens put their buttons. The real
// match scenes are used when they are registered; their end is reached by putting the
// puck through a goal mouth seven times.
class NavigationTest : public ScreensTest {
protected:
    void expectScene(const std::string& name, int maxFrames = 200) {
        for (int i = 0; i < maxFrames && (scene() != name || rt->scenes().inTransition()); ++i) frames(1);
        ASSERT_EQ(scene(), name);
        ASSERT_FALSE(rt->scenes().inTransition());
        frames(1);
    }
    // A tap, delivered in the next frame.
    void tapAt(double x, double y) {
        tap(x, y);
        frames(1);
    }

    // Plays the match on screen to its end, the given side scoring every goal.
    void winMatch(const std::string& winner, const engine::Params& standIn) {
        if (find("fakeMatch").valid()) {
            rt->scenes().gotoScene("GameOverScene", engine::fade(500), standIn);
            return;
        }
        const std::string match = scene();
        for (int goal = 0; goal < 7 && scene() == match; ++goal) {
            find("ball").setPosition(W() / 2, winner == "1player" ? -30 : H() + 30);
            for (int i = 0; i < 150 && scene() == match; ++i) frames(1);
        }
    }
};

TEST_F(NavigationTest, EveryWayIntoAndOutOfEveryScreen) {
    start("Loading");
    expectScene("MainMenu", 400);
    const double w = W(), h = H();
    const double rowY = h - 40.0 / 480 * h, backX = 60.0 / 320 * w, backY = 430.0 / 480 * h;
    const double soloY = h / 2 - 35.0 / 480 * h, twoY = h / 2 + 35.0 / 480 * h;

    // Solo, then Back.
    tapAt(w / 2, soloY);
    expectScene("GameModeSelection");
    tapAt(backX, backY);
    expectScene("MainMenu");

    // Solo, Easy: the match at 0.08, won, then a rematch at the same level.
    tapAt(w / 2, soloY);
    expectScene("GameModeSelection");
    tapAt(w / 2, h / 2 - 20.0 / 480 * h);
    expectScene("1player");
    EXPECT_FALSE(isHeld("GameModeSelection"));
    EXPECT_FALSE(isHeld("MainMenu"));
    winMatch("1player", {{"whoWin", "1player"},
                         {"AISpeed", 0.08},
                         {"score", 7},
                         {"score2", 0},
                         {"NOW.beginner", 1},
                         {"NOW.intermediate", 0},
                         {"NOW.champ", 0}});
    expectScene("GameOverScene", 3000);
    EXPECT_TRUE(find("btnShare").valid()) << "a solo win";
    EXPECT_TRUE(rt->audio().isMusicPlaying());
    tapAt(160.0 / 320 * w, 370.0 / 480 * h);  // restart, in the middle of three
    expectScene("1player");
    EXPECT_FALSE(isHeld("GameOverScene"));
    if (fakeMatches) {
        ASSERT_FALSE(matchBuilds.empty());
        EXPECT_EQ(matchBuilds.back().params, (engine::Params{{"difficultyLevel", 0.08}}));
    }

    // Lost to the computer: two buttons; home.
    winMatch("2player", {{"whoWin", "2player"},
                         {"AISpeed", 0.08},
                         {"score", 0},
                         {"score2", 7},
                         {"NOW.beginner", 1},
                         {"NOW.intermediate", 0},
                         {"NOW.champ", 0}});
    expectScene("GameOverScene", 3000);
    EXPECT_FALSE(find("btnShare").valid());
    tapAt(110.0 / 320 * w, 370.0 / 480 * h);
    expectScene("MainMenu");
    EXPECT_EQ(held().size(), 3u) << "the splashes and the menu";

    // Medium and Hard reach the match too.
    for (double y : {h / 2 + 40.0 / 480 * h, h / 2 + 100.0 / 480 * h}) {
        tapAt(w / 2, soloY);
        expectScene("GameModeSelection");
        tapAt(w / 2, y);
        expectScene("1player");
        rt->scenes().gotoScene("MainMenu");  // as the pause menu's home does
        rt->scenes().removeScene("1player");
        expectScene("MainMenu");
    }

    // Two players: won by the top side, a rematch, then home.
    tapAt(w / 2, twoY);
    expectScene("2player");
    winMatch("2player", {{"whoWin", "2player"}, {"AISpeed", 5}});
    expectScene("GameOverScene", 3000);
    EXPECT_FALSE(find("btnShare").valid());
    tapAt(200.0 / 320 * w, 370.0 / 480 * h);
    expectScene("2player");
    winMatch("1player", {{"whoWin", "1player"}, {"AISpeed", 5}});
    expectScene("GameOverScene", 3000);
    tapAt(110.0 / 320 * w, 370.0 / 480 * h);
    expectScene("MainMenu");
    EXPECT_FALSE(isHeld("2player"));

    // Options and Stats, each back to the menu.
    tapAt(w / 2 - 70.0 / 320 * w, rowY);
    expectScene("Settings");
    tapAt(backX, backY);
    expectScene("MainMenu");
    tapAt(w / 2 + 10.0 / 320 * w, rowY);
    expectScene("Stats");
    tapAt(backX, backY);
    expectScene("MainMenu");

    // Each screen left was removed; only the splashes stay behind.
    auto names = held();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Loading", "Loading2", "MainMenu"}));
    EXPECT_TRUE(rt->audio().isMusicPlaying());
}

TEST_F(NavigationTest, TheNextMatchUsesTheColoursPickedInSettings) {
    start("MainMenu");
    if (fakeMatches) GTEST_SKIP() << "the match scenes are not registered";
    const double w = W(), h = H();
    tapAt(w / 2 - 70.0 / 320 * w, h - 40.0 / 480 * h);
    expectScene("Settings");
    // Player 1's current mallet, then the blue swatch of the picker that unfolds below it.
    tapAt(w / 2 + 37.5, 270.0 / 480 * h);
    frames(16);
    tapAt(w / 2 + 60.0 / 320 * w, 280.0 / 480 * h + 80.0 / 480 * h);
    frames(16);
    tapAt(w / 2 + 112.5, 270.0 / 480 * h);
    frames(16);
    tapAt(w / 2 + 60.0 / 320 * w, 280.0 / 480 * h + 150.0 / 480 * h);
    frames(16);
    tapAt(60.0 / 320 * w, 430.0 / 480 * h);
    expectScene("MainMenu");
    tapAt(w / 2, h / 2 + 35.0 / 480 * h);
    expectScene("2player");
    EXPECT_EQ(find("Player1Mallet").imagePath(), "blueMallet.png");
    EXPECT_EQ(find("Player2Mallet").imagePath(), "greenMallet.png");
}

}  // namespace
}  // namespace rk::test
