// Pause, resume, restart, home, and the pause after a suspension.
#include "match_fixture.hpp"

namespace rk::test {
namespace {

using engine::TouchPhase;

// Opens the pause menu by button, key or app event, leaves it by resume, restart or home, and
// checks both the screen and the world behind it. The button answers a tap with a short animation
// and opens the menu at its end, so the tests count frames around that delay. menuShown() is the
// one definition of a paused match that they share.
class MatchPauseTest : public MatchFixture {
protected:
    // Paused means all of it at once: the overlay with its three buttons, no pause button, a
    // stopped world and both mallet animations halted. A half-opened menu counts as not shown.
    bool menuShown() const {
        return find("pauseOverlay").isVisible() && find("resumeButton").isVisible() &&
               find("restartButton").isVisible() && find("homeButton").isVisible() &&
               !find("pauseButton").isVisible() && rt->physics().isPaused() && !p1().isPlaying() && !p2().isPlaying();
    }
    // press() runs 1 frame and 13 follow, which covers the button's animation. The match plays on
    // during these 14 frames, so read positions after this call. A failed ASSERT leaves this
    // helper but not the test that called it.
    void openMenu() {
        press("pauseButton");
        frames(13);
        ASSERT_TRUE(menuShown());
    }
    void suspendAndResume() {
        rt->appEvent("applicationSuspend");
        rt->appEvent("applicationResume");
        frames(1);
    }
};

TEST_F(MatchPauseTest, PauseButtonPressesThenOpensTheMenu) {
    bootSingle();
    frames(15);
    press("pauseButton");
    // 1 + 5 frames after the tap the button is swollen; after 12 it has shrunk below 1.1 again
    // with the world still running; after 14 the menu is open.
    frames(5);
    EXPECT_GT(find("pauseButton").xScale(), 1.1);
    EXPECT_FALSE(find("pauseOverlay").isVisible());
    frames(6);
    EXPECT_LT(find("pauseButton").xScale(), 1.1);
    EXPECT_FALSE(rt->physics().isPaused());
    frames(2);
    EXPECT_TRUE(menuShown());
    EXPECT_FALSE(find("pauseButton").hasTouchListener());
    EXPECT_NEAR(find("pauseButton").xScale(), 1, 1e-9);
}

TEST_F(MatchPauseTest, MenuOpenedAnotherWayDuringThePressOpensOnceAndResumeHolds) {
    struct Case {
        const char* name;
        std::function<void()> openOtherwise;
    };
    const std::vector<Case> cases = {
        {"Escape", [this] { rt->input().key("Escape"); }},
        {"the back key", [this] { rt->input().key("AC Back"); }},
        {"a second tap", [this] { press("pauseButton"); }},
        {"a return from suspension", [this] { suspendAndResume(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bootTwo();
        frames(15);
        press("pauseButton");
        // The first press is 4 frames old here, so its animation is still due to open the menu
        // when the other way in comes along.
        frames(3);
        c.openOtherwise();
        frames(3);
        if (!menuShown()) frames(13);  // a second tap opens it when the first press ends
        ASSERT_TRUE(menuShown());
        press("resumeButton");
        // 30 frames outlast the 14 of a press, so an opening left over from the first tap would
        // show up by now.
        frames(30);
        EXPECT_FALSE(find("pauseOverlay").isVisible()) << "the press opened the menu again";
        EXPECT_FALSE(rt->physics().isPaused());
        EXPECT_NEAR(find("pauseButton").xScale(), 1, 1e-9);
        EXPECT_TRUE(find("pauseButton").hasTouchListener());
    }
}

TEST_F(MatchPauseTest, PausedWorldHoldsThePuckAndResumeLetsItGo) {
    bootTwo();
    frames(15);
    place(ball(), 100, 200, 120, 0);
    openMenu();
    // Taken once the menu is open, since the puck keeps moving while the button animates.
    const double x = ball().x();
    frames(30);
    EXPECT_EQ(ball().x(), x);
    press("resumeButton");
    EXPECT_FALSE(find("pauseOverlay").isVisible());
    EXPECT_FALSE(find("resumeButton").isVisible());
    EXPECT_FALSE(find("homeButton").hasTouchListener());
    EXPECT_TRUE(find("pauseButton").isVisible());
    EXPECT_TRUE(find("pauseButton").hasTouchListener());
    EXPECT_TRUE(p1().isPlaying());
    EXPECT_FALSE(rt->physics().isPaused());
    frames(10);
    EXPECT_GT(ball().x(), x);
}

TEST_F(MatchPauseTest, MalletUnderTheOverlayCanBeTakenAndMovesOnResume) {
    bootTwo();
    frames(15);
    openMenu();
    touch(TouchPhase::Began, 1, p1().x(), p1().y());
    frames(1);
    touch(TouchPhase::Moved, 1, 80, 420);
    frames(20);
    EXPECT_NEAR(p1().x(), W() / 2, 1e-3);
    // press() uses finger 7, so finger 1 stays down on the mallet and its last target, (80, 420),
    // still holds when the world runs again.
    press("resumeButton");
    frames(30);
    EXPECT_NEAR(p1().x(), 80, 3) << "the finger is still down";
}

TEST_F(MatchPauseTest, RestartKeepsTheDifficultyAndZeroesTheScore) {
    bootSingle(0.13);
    frames(15);
    // One goal for each side, so that a score carried over into the new match would show for
    // either player.
    scoreGoal(1);
    scoreGoal(2);
    const auto winsBefore = table("numberOfWins.json");
    openMenu();
    press("restartButton");
    EXPECT_EQ(scene(), "dummyScene");
    EXPECT_FALSE(rt->scenes().isHeld("1player")) << "the match is discarded";
    frames(31);  // the 500 ms fade, then the relay opens the match at once
    ASSERT_EQ(scene(), "1player");
    EXPECT_FALSE(rt->scenes().isHeld("dummyScene"));
    ASSERT_TRUE(match());
    EXPECT_EQ(match()->difficultyLevel(), 0.13);
    EXPECT_EQ(match()->player1Score(), 0);
    EXPECT_EQ(match()->player2Score(), 0);
    EXPECT_EQ(find("player1ScoreText").text(), "0");
    EXPECT_FALSE(rt->physics().isPaused());
    EXPECT_EQ(table("numberOfWins.json"), winsBefore) << "leaving counts nothing";
    // The new match plays.
    frames(15);
    drag(1, p1(), 100, 400);
    EXPECT_NEAR(p1().x(), 100, 3);
}

TEST_F(MatchPauseTest, RestartOfTwoPlayersIsImmediate) {
    bootTwo();
    frames(15);
    scoreGoal(2);
    openMenu();
    press("restartButton");
    // Without a fade the relay scene opens and is gone again within the single frame that press()
    // runs, whereas the single-player restart still shows it there.
    ASSERT_EQ(scene(), "2player");
    EXPECT_EQ(match()->player2Score(), 0);
    EXPECT_TRUE(rt->input().multitouch());
    EXPECT_FALSE(rt->scenes().isHeld("dummyScene"));
    frames(15);
    EXPECT_TRUE(find("pauseButton").hasTouchListener());
}

TEST_F(MatchPauseTest, HomeGoesToTheMainMenu) {
    for (const bool single : {true, false}) {
        single ? bootSingle() : bootTwo();
        frames(15);
        place(ball(), W() / 2, -20);
        frames(30);  // a goal sequence under way
        const auto wins = table("numberOfWins.json");
        openMenu();
        press("homeButton");
        EXPECT_EQ(scene(), "MainMenu");
        EXPECT_EQ(rt->scenes().inTransition(), single) << "a fade from the single-player match only";
        EXPECT_FALSE(rt->scenes().isHeld(single ? "1player" : "2player"));
        EXPECT_FALSE(rt->physics().isStarted());
        // The goal would have counted 96 frames after it fell. Together with the 45 or so already
        // spent, these 120 go well past that, so a timer that outlived the match would strike
        // here.
        frames(120);  // the goal's score and puck return were cancelled with the match
        EXPECT_EQ(scene(), "MainMenu");
        EXPECT_EQ(table("numberOfWins.json"), wins);
        EXPECT_EQ(arrivals.size(), 1u);
        arrivals.clear();
    }
}

TEST_F(MatchPauseTest, SuspendingTwoPlayersPausesOnReturn) {
    bootTwo();
    frames(15);
    suspendAndResume();
    EXPECT_TRUE(menuShown()) << "the first frame after the return";
    EXPECT_FALSE(game->flags.gameResume);
    press("resumeButton");
    // The return is used up by the first opening: were the flag still set, the menu would come
    // back after resume.
    frames(5);
    EXPECT_FALSE(rt->physics().isPaused());
}

TEST_F(MatchPauseTest, SuspendingSinglePlayerGoesOn) {
    bootSingle();
    frames(15);
    place(ball(), 100, 300, 60, 0);
    suspendAndResume();
    EXPECT_FALSE(find("pauseOverlay").isVisible());
    EXPECT_FALSE(rt->physics().isPaused());
    const double x = ball().x();
    frames(5);
    EXPECT_GT(ball().x(), x);
}

TEST_F(MatchPauseTest, SuspendedAfterTwoPlayersNextMatchOpensPaused) {
    bootTwo();
    frames(15);
    for (int i = 0; i < 7; ++i) scoreGoal(1);
    ASSERT_EQ(scene(), "GameOverScene");
    // The finished two-player match left shouldPauseGame on, so a suspension on the game over
    // screen is still noted in gameResume. The next match takes it up in its first frame, even a
    // single-player one.
    rt->appEvent("applicationSuspend");
    frames(1);
    EXPECT_TRUE(game->flags.gameResume);
    rt->scenes().removeScene("2player");
    rt->scenes().gotoScene("1player", engine::noEffect(), {{"difficultyLevel", 0.1}});
    frames(1);
    EXPECT_TRUE(menuShown());
    EXPECT_FALSE(game->flags.gameResume);
}

TEST_F(MatchPauseTest, WinningGoalShownWhilePausedEndsTheMatch) {
    bootSingle();
    frames(15);
    for (int i = 0; i < 6; ++i) scoreGoal(1);
    place(ball(), W() / 2, -20);
    frames(10);
    openMenu();
    // The goal's timers run on under the menu: 10 + 14 + 100 = 124 frames are past the 97 at which
    // the seventh goal counts and the match ends, though the world is paused.
    frames(100);
    EXPECT_EQ(scene(), "GameOverScene");
    EXPECT_EQ(arrivals.at(0).second.number("score"), 7);
}

}  // namespace
}  // namespace rk::test
