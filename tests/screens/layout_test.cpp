// The layout rules, on each screen in each of its states at every content area, read
// from the display tree as drawn: what can be tapped stands wholly on screen and apart
// from every other thing that can be tapped, and each text lies inside its panel.
#include <gmock/gmock.h>

#include "screens_fixture.hpp"
#include "support/layout_check.hpp"

namespace rk::test {
namespace {

class LayoutTest : public ScreensTest {
protected:
    // The rules hold on the screen as it stands; `state` names it in a failure.
    void expectLayout(const Area& a, const std::string& state, const std::vector<Allowance>& allowed = {}) {
        EXPECT_FALSE(rt->input().targets().empty()) << state << " at " << a.name << ": nothing to tap yet";
        EXPECT_THAT(layoutFaults(*rt, allowed), testing::IsEmpty()) << state << " at " << a.name;
    }
    // Tapped through the touch phases, as the match's buttons answer "began".
    void press(const std::string& name) {
        engine::Obj b = find(name);
        ASSERT_TRUE(b.valid()) << name;
        auto [x, y] = centre(b);
        touch(engine::TouchPhase::Began, 7, x, y);
        touch(engine::TouchPhase::Ended, 7, x, y);
        frames(1);
    }
};

engine::Params soloResult(const char* who, double speed, int score, int score2) {
    return {{"whoWin", who}, {"AISpeed", speed}, {"score", score}, {"score2", score2}};
}

TEST_F(LayoutTest, SplashesHaveNothingToTap) {
    for (const Area& a : allAreas()) {
        for (const char* splash : {"Loading", "Loading2"}) {
            start(splash, engine::Params(), a.device);
            frames(20);
            EXPECT_TRUE(rt->input().targets().empty()) << splash << " at " << a.name;
            EXPECT_THAT(layoutFaults(*rt), testing::IsEmpty()) << splash << " at " << a.name;
        }
    }
}

TEST_F(LayoutTest, MainMenuButtonsStandApartOnScreen) {
    for (const Area& a : allAreas()) {
        start("MainMenu", engine::Params(), a.device);
        frames(5);
        expectLayout(a, "the main menu");
    }
}

TEST_F(LayoutTest, DifficultyButtonsAndBackStandApartOnScreen) {
    for (const Area& a : allAreas()) {
        start("GameModeSelection", engine::Params(), a.device);
        frames(5);
        expectLayout(a, "the difficulty selection");
    }
}

TEST_F(LayoutTest, SettingsControlsAndEachColourPickerStandApartOnScreen) {
    for (const Area& a : allAreas()) {
        for (const char* picker : {"", "player1Mallet", "player2Mallet"}) {
            start("Settings", engine::Params(), a.device);
            frames(5);
            if (*picker) {
                tapOn(picker);
                frames(30);
            }
            // The swatches' rows stand 70/480 of the height apart and are 75 high: on
            // the screens 480 high they overlap by 5.
            const double rows = std::max(0.0, 75 - 70.0 / 480 * H());
            expectLayout(a, *picker ? std::string("the settings with the picker of ") + picker : "the settings",
                         {{"yellow", "red", rows}, {"blue", "green", rows}});
        }
    }
}

TEST_F(LayoutTest, StatsRowsSitInTheirPanelAndItsButtonsStandApart) {
    for (const Area& a : allAreas()) {
        writeFile("numberOfWins.json", R"({"beginner":1234567,"intermediate":89,"champ":9007199254740992})");
        start("Stats", engine::Params(), a.device);
        frames(5);
        expectLayout(a, "the stats with large counts");
    }
}

TEST_F(LayoutTest, GameOverButtonsStandApartOnScreenForEveryResult) {
    struct Case {
        const char* what;
        engine::Params result;
    };
    const Case cases[] = {
        {"a solo win", soloResult("1player", 0.08, 7, 3)},
        {"a solo loss", soloResult("2player", 0.13, 4, 7)},
        {"two players, bottom wins", {{"whoWin", "1player"}, {"AISpeed", 5}, {"score", 7}, {"score2", 6}}},
        {"two players, top wins", {{"whoWin", "2player"}, {"AISpeed", 5}, {"score", 0}, {"score2", 7}}},
    };
    for (const Area& a : allAreas()) {
        for (const Case& c : cases) {
            start("GameOverScene", c.result, a.device);
            frames(90);  // the winner image and the buttons in
            expectLayout(a, std::string("the game over screen after ") + c.what);
        }
    }
}

TEST_F(LayoutTest, MatchButtonsAndPauseMenusStandApartOnScreen) {
    for (const Area& a : allAreas()) {
        for (const char* match : {"1player", "2player"}) {
            start(match, {{"difficultyLevel", 0.1}}, a.device);
            frames(5);
            // In the two-player match the top score's box starts 68/480 of the table's
            // height down, 10/3 of 480ths of the height above the table's top edge.
            const std::vector<Allowance> score = {{"player2ScoreText", "", (60 - 68.0 * 400 / 480) / 480 * H()}};
            expectLayout(a, std::string(match) + " in play", score);
            press("pauseButton");
            frames(30);
            expectLayout(a, std::string(match) + " paused", score);
        }
    }
}

}  // namespace
}  // namespace rk::test
