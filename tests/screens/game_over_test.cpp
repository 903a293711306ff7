/*
 * Opens the game over screen with made-up match results and checks what it shows, what it reports
 * to the ad, achievement and social services, and where its buttons lead. A result travels as
 * scene parameters, built by the helpers below, and the screen's layout and actions follow from
 * it. The service fakes write to one shared call log in the order they are called, so a test
 * empties the log just before the step it wants to observe. Button actions need a full press and
 * one more frame. Sharing also waits for a connection check, which settle() lets finish.
 */
#include "records/achievements.hpp"
#include "screens/game_over_scene.hpp"
#include "screens_fixture.hpp"

namespace rk::test {
namespace {

// The win counts go through records::Wins under the match result prefix, so the keys are written
// by the program's own code and not spelled out here. In the results below, score is the solo
// player's and score2 the computer's.
engine::Params soloResult(const char* who, double speed, int score, int score2, records::Table now) {
    engine::Params p{{"whoWin", who}, {"AISpeed", speed}, {"score", score}, {"score2", score2}};
    records::Wins::fromTable(now).putInto(p, records::kMatchResultWins);
    return p;
}
// A speed of 5 lies outside the solo levels 0.08, 0.1 and 0.13 and goes with a match of two
// players. Such a result carries neither scores nor win counts.
engine::Params twoPlayerResult(const char* who) { return {{"whoWin", who}, {"AISpeed", 5}}; }
// The counts include the match just ended: wins(1) goes with the first Easy win, wins(0, 5) with
// the fifth Medium one.
records::Table wins(int beginner, int intermediate = 0, int champ = 0) {
    return {{"beginner", beginner}, {"intermediate", intermediate}, {"champ", champ}};
}

class GameOverTest : public ScreensTest {
protected:
    // The match that ended, then the game over screen as the match opens it.
    void finish(const std::string& match, const engine::Params& result, bool signedIn = false, const Device& d = {}) {
        start("noScene", engine::Params(), d);
        frames(1);  // the application start, which signs out
        // Must follow the frame above: set earlier, the sign-in would be undone by the application
        // start.
        game->flags.loggedIntoGC = signedIn;
        // With an empty name no match is run and the result alone sets up the screen. Otherwise
        // the match gets the result's speed as its level, or 5 if the result has none.
        if (!match.empty()) go(match, engine::Params{{"difficultyLevel", result.number("AISpeed", 5.0)}});
        // From here on the log holds only what opening the game over screen causes.
        calls->clear();
        go("GameOverScene", result);
    }
    // Null when the held scene is not a GameOverScene, so tests assert it before they read its
    // fields.
    screens::GameOverScene* screen() const {
        return dynamic_cast<screens::GameOverScene*>(rt->scenes().find("GameOverScene"));
    }
    // The log line expected for an unlock. at() throws on an unknown key, so a misspelt one fails
    // the test instead of comparing against an empty id.
    std::string id(const std::string& key) const {
        return "network unlock " + records::achievementIds().at(key) + " 100 true";
    }
};

TEST_F(GameOverTest, TheButtonsFollowTheResult) {
    struct Case {
        const char* what;
        engine::Params result;
        bool share;
        const char* blinking;
    } cases[] = {
        {"solo win", soloResult("1player", 0.08, 7, 3, wins(1)), true, "player1WinImage"},
        {"solo win at Hard", soloResult("1player", 0.13, 7, 0, wins(0, 0, 1)), true, "player1WinImage"},
        {"the computer wins", soloResult("2player", 0.1, 4, 7, wins(0)), false, "player2WinImage"},
        {"two players, bottom wins", twoPlayerResult("1player"), false, "player1WinImage"},
        {"two players, top wins", twoPlayerResult("2player"), false, "player2WinImage"},
    };
    for (const Area& a : {allAreas()[0], allAreas()[1], allAreas()[4]}) {
        for (const auto& c : cases) {
            finish("", c.result, false, a.device);
            const std::string what = std::string(a.name) + ": " + c.what;
            const double w = W(), y = 370.0 / 480 * H();
            // With Share there are three buttons 90 design units apart. Without it Home and
            // Restart both move 40 units to the right. At width 360 Home stands at 70 / 320 * 360
            // = 78.75 with Share and at 123.75 without.
            const std::pair<const char*, double> expected[] = {
                {"btnHome", (c.share ? 70.0 : 110.0) / 320 * w},
                {"btnRestart", (c.share ? 160.0 : 200.0) / 320 * w},
                {"btnShare", 250.0 / 320 * w},
            };
            for (const auto& [name, x] : expected) {
                engine::Obj b = find(name);
                if (std::string(name) == "btnShare" && !c.share) {
                    // The button is not created at all, rather than hidden.
                    EXPECT_FALSE(b.valid()) << what;
                    continue;
                }
                ASSERT_TRUE(b.valid()) << what << " " << name;
                EXPECT_DOUBLE_EQ(b.x(), x) << what << " " << name;
                EXPECT_DOUBLE_EQ(b.y(), y) << what << " " << name;
                EXPECT_DOUBLE_EQ(b.width(), 80);
                EXPECT_DOUBLE_EQ(b.height(), 80);
            }
            if (c.share) {
                EXPECT_EQ(find("btnShare").imagePath(), "Images/result_facebook.png");
            }
            for (const char* img : {"player1WinImage", "player2WinImage"}) {
                EXPECT_DOUBLE_EQ(find(img).x(), w / 2);
                EXPECT_DOUBLE_EQ(find(img).y(), 100) << "absolute, not scaled";
                EXPECT_DOUBLE_EQ(find(img).width(), 200);
                EXPECT_DOUBLE_EQ(find(img).height(), 130);
                // No frame has run since the screen was opened, so the blink has not begun and
                // both images are still clear.
                EXPECT_DOUBLE_EQ(find(img).alpha(), 0) << what;
            }
            // After ten frames the blinking image is about half way up its first rise, well over
            // the 0.3 asked for below.
            frames(10);
            const std::string other =
                std::string(c.blinking) == "player1WinImage" ? "player2WinImage" : "player1WinImage";
            EXPECT_GT(find(c.blinking).alpha(), 0.3) << what;
            EXPECT_DOUBLE_EQ(find(other).alpha(), 0) << what;
        }
    }
}

TEST_F(GameOverTest, TheWinnerBlinksInCyclesOf600Ms) {
    finish("", twoPlayerResult("2player"));
    engine::Obj img = find("player2WinImage");
    std::vector<double> alpha;
    // alpha[i] is the value after i + 1 frames. A rise or fall of 300 ms takes 18 frames at 60 a
    // second, so the peaks are expected near 18 and 54 and the zeros near 36 and 72. One frame
    // changes alpha by 1/18, about 0.056, so the tolerance of 0.06 allows for a shift of one
    // frame.
    for (int i = 0; i < 80; ++i) {
        frames(1);
        alpha.push_back(img.alpha());
    }
    // Up over 300 ms, down over 300 ms, again.
    EXPECT_NEAR(alpha[9], 0.5, 0.06);
    EXPECT_NEAR(alpha[18], 1, 0.06);
    EXPECT_NEAR(alpha[27], 0.5, 0.06);
    EXPECT_NEAR(alpha[36], 0, 0.06);
    EXPECT_NEAR(alpha[54], 1, 0.06);
    EXPECT_NEAR(alpha[72], 0, 0.06);
    EXPECT_DOUBLE_EQ(find("player1WinImage").alpha(), 0);
}

TEST_F(GameOverTest, BuildingStartsTheMusic) {
    start("noScene");
    // Silence first, so that music heard afterwards can only come from building the screen.
    rt->audio().stopAll();  // as the match did
    go("GameOverScene", twoPlayerResult("1player"));
    EXPECT_TRUE(rt->audio().isMusicPlaying());
}

TEST_F(GameOverTest, ASoloWinRunsTheAchievementCheckBetweenTheTwoAdSteps) {
    finish("", soloResult("1player", 0.08, 7, 0, wins(1)), true);
    // The complete log is compared, so both the order and the absence of other calls count. One
    // win earns two unlocks here: the 7-0 score gives the first, and the Easy count of 1 the
    // second.
    EXPECT_EQ(*calls, (std::vector<std::string>{
                          "banner hide",
                          "fullscreen start android= ios=" + services::Settings{}.fullScreenIosId,
                          id("winBySevenZeroEasy"),
                          id("easy_1"),
                          "fullscreen request",
                      }));
    EXPECT_EQ(table("achievedAchievements.json"), (records::Table{{"easy", "achieved"}}));
    ASSERT_TRUE(screen());
    EXPECT_EQ(screen()->resultText, "7-0");
    ASSERT_EQ(fullScreen->requests.size(), 1u);
    // The screen needs this handle to hide an ad that arrives after the player has left.
    EXPECT_EQ(screen()->adHandle, fullScreen->requests[0].handle) << "the request's handle is kept";
}

TEST_F(GameOverTest, TheCheckHandsOnTheResultAsTheMatchGaveIt) {
    struct Case {
        const char* what;
        engine::Params result;
        bool signedIn;
        std::vector<std::string> unlocks;
    } cases[] = {
        {"fifth Medium win by 7-3", soloResult("1player", 0.1, 7, 3, wins(0, 5)), true, {id("medium_5")}},
        {"signed out", soloResult("1player", 0.1, 7, 0, wins(0, 1)), false, {}},
        {"the computer wins", soloResult("2player", 0.08, 0, 7, wins(1)), true, {}},
        {"two players", twoPlayerResult("1player"), true, {}},
    };
    for (const auto& c : cases) {
        // The cases take away one condition at a time: 7-3 earns the count's unlock but none for
        // the score, the signed-out win has a 7-0 score, and the lost match comes with an Easy
        // count of 1, which must not unlock anything by itself.
        finish("", c.result, c.signedIn);
        EXPECT_EQ(callsStartingWith("network unlock"), c.unlocks) << c.what;
    }
}

TEST_F(GameOverTest, ATwoPlayerResultHasNoScoreTexts) {
    finish("", twoPlayerResult("1player"));
    ASSERT_TRUE(screen());
    EXPECT_EQ(screen()->scoreText, "");
    EXPECT_EQ(screen()->score2Text, "");
    EXPECT_EQ(screen()->resultText, "");
    EXPECT_DOUBLE_EQ(screen()->aiSpeed, 5);
    // whoWin is "1player" here, just as in a solo win, so the winner alone must not decide this.
    EXPECT_FALSE(screen()->isSoloWin());
}

TEST_F(GameOverTest, HomeRemovesTheMatchAndTheKeptMenuThenFadesToANewMenu) {
    for (const char* match : {"2player", "1player"}) {
        start("MainMenu");
        frames(1);
        go(match, std::string(match) == "1player" ? engine::Params{{"difficultyLevel", 0.08}} : engine::Params());
        // Moving on to the match leaves the menu held. Without that the test could not show that
        // Home removes the old menu.
        ASSERT_TRUE(isHeld("MainMenu")) << "kept by this test";
        go("GameOverScene",
           std::string(match) == "2player" ? twoPlayerResult("2player") : soloResult("2player", 0.08, 3, 7, wins(0)));
        calls->clear();
        tapOn("btnHome");
        frames(kPressFrames);
        EXPECT_EQ(scene(), "GameOverScene");
        frames(1);
        EXPECT_EQ(scene(), "MainMenu") << match;
        EXPECT_TRUE(rt->scenes().inTransition());
        EXPECT_EQ(held(), std::vector<std::string>{"MainMenu"}) << match << ": only the new menu";
        // The log was emptied before the tap and building a menu configures the interstitial, so
        // one entry means a new menu was built and the kept one was not shown again.
        EXPECT_EQ(callsStartingWith("interstitial configure").size(), 1u) << "built anew";
        EXPECT_TRUE(rt->audio().isMusicPlaying());
        EXPECT_EQ(rt->audio().channelsInUse(), 1) << "the game over music goes on";
    }
}

TEST_F(GameOverTest, RestartOpensTheSameKindOfMatchAnew) {
    struct Case {
        const char* match;
        engine::Params result;
        double level;
    } cases[] = {
        {"1player", soloResult("1player", 0.08, 7, 2, wins(3)), 0.08},
        {"1player", soloResult("2player", 0.13, 1, 7, wins(0)), 0.13},
        {"2player", twoPlayerResult("1player"), 5},
    };
    for (const auto& c : cases) {
        start("noScene");
        fakeMatch("1player");
        fakeMatch("2player");
        // This is the first build, matchBuilds[0]. The one Restart makes is matchBuilds[1].
        go(c.match);
        go("GameOverScene", c.result);
        tapOn("btnRestart");
        frames(kPressFrames + 1);
        EXPECT_EQ(scene(), c.match);
        EXPECT_TRUE(rt->scenes().inTransition()) << "a 500 ms fade";
        ASSERT_EQ(matchBuilds.size(), 2u) << "the finished match was removed and a new one built";
        // The level comes back from the result's AISpeed, not from the first build, which was
        // given no parameters. A two-player match is handed its 5 in the same way.
        EXPECT_EQ(matchBuilds[1].params, (engine::Params{{"difficultyLevel", c.level}}));
        EXPECT_EQ(held(), std::vector<std::string>{c.match});
        matchBuilds.clear();
    }
}

TEST_F(GameOverTest, QuickSecondTapsOnHomeOrRestartDoNothing) {
    for (const char* button : {"btnHome", "btnRestart"}) {
        start("noScene");
        fakeMatch("2player");
        go("GameOverScene", twoPlayerResult("1player"));
        calls->clear();
        // The place is taken once, while the button is sure to exist, because the last tap comes
        // when the screen is already being left.
        auto [x, y] = centre(find(button));
        tap(x, y);
        frames(5);
        tap(x, y);
        frames(kPressFrames);
        tap(x, y);  // during the fade
        // Covers the fade and a further press, so that an action set off by the last tap would
        // have happened before the counts are read.
        frames(kFadeFrames + kPressFrames);
        // Each button leaves exactly one trace: Home one menu and no match, Restart one match and
        // no menu.
        EXPECT_EQ(callsStartingWith("interstitial configure").size(), std::string(button) == "btnHome" ? 1u : 0u);
        EXPECT_EQ(matchBuilds.size(), std::string(button) == "btnHome" ? 0u : 1u);
        matchBuilds.clear();
    }
}

TEST_F(GameOverTest, HomeThenRestartWithinOnePressLeavesOnce) {
    start("noScene");
    fakeMatch("2player");
    go("GameOverScene", twoPlayerResult("1player"));
    tapOn("btnHome");
    frames(2);
    tapOn("btnRestart");
    // Restart stays at scale 1 because Home's press, begun two frames earlier, already holds the
    // screen. These frames also carry Home past the end of its press and into its fade.
    const auto restart = scaleTrack("btnRestart", kPressFrames);
    for (double s : restart) EXPECT_DOUBLE_EQ(s, 1);
    frames(kFadeFrames);
    EXPECT_EQ(scene(), "MainMenu");
    EXPECT_TRUE(matchBuilds.empty());
}

TEST_F(GameOverTest, EveryShareTapRunsTheShareActionAfterItsPress) {
    finish("", soloResult("1player", 0.08, 7, 3, wins(2)));
    tapOn("btnShare");
    frames(3);
    tapOn("btnShare");
    // Brings the first tap to exactly kPressFrames frames, one short of its action.
    frames(kPressFrames - 3);
    EXPECT_FALSE(find("checkingConnection")) << "not before the press animation is done";
    frames(1);
    EXPECT_TRUE(find("checkingConnection")) << "the first check runs";
    // The second tap came three frames after the first, so its action falls three frames later
    // too. It was taken before the check began, which is why it still counts.
    frames(3);
    settle();
    ASSERT_EQ(rt->alerts().open().size(), 2u) << "no guard: the second tap shares again";
    for (const auto& a : rt->alerts().open()) EXPECT_EQ(a.title, "Connection Failed!");
    EXPECT_TRUE(callsStartingWith("social login").empty()) << "offline: no login";
    EXPECT_EQ(scene(), "GameOverScene");
}

TEST_F(GameOverTest, WhileTheCheckRunsTheScreenTakesNoTapAndThenGoesOnAsBefore) {
    const BlackHolePort hole;
    // The check is pointed at a port that keeps it waiting, so that all the taps below fall while
    // it is still running.
    connectivityPort = hole.port();
    finish("", soloResult("1player", 0.08, 7, 3, wins(2)));
    tapOn("btnShare");
    frames(kPressFrames + 1);
    ASSERT_TRUE(find("checkingConnection"));
    for (const char* b : {"btnHome", "btnRestart", "btnShare"}) {
        tapOn(b);
        frames(kPressFrames + kFadeFrames);
        EXPECT_EQ(scene(), "GameOverScene") << b;
        EXPECT_DOUBLE_EQ(find(b).xScale(), 1) << b << " is not pressed";
    }
    // Lets the pending check come to its end. A tap taken in the meantime would have added a
    // second alert.
    settle();
    ASSERT_EQ(rt->alerts().open().size(), 1u) << "one check, one answer";
    EXPECT_EQ(rt->alerts().open()[0].title, "Connection Failed!");
    EXPECT_FALSE(find("checkingConnection"));
    // The alert is closed before Home is tried, so that the tap is meant for the button and not
    // for a screen under an open alert.
    tapOn("alertButton0");
    frames(2);
    tapOn("btnHome");
    frames(kPressFrames + kFadeFrames);
    EXPECT_EQ(scene(), "MainMenu") << "the buttons answer again";
}

TEST_F(GameOverTest, OnlineTheShareLogsInAndPostsTheScore) {
    ListeningPort port;
    // With a port that accepts the connection the check succeeds, and the share goes on to the
    // login instead of the alert.
    connectivityPort = port.port();
    finish("", soloResult("1player", 0.1, 7, 3, wins(0, 2)));
    tapOn("btnShare");
    frames(kPressFrames + 1);
    settle();
    EXPECT_TRUE(rt->alerts().open().empty());
    ASSERT_EQ(socialNetwork->listeners.size(), 1u);
    // The test plays the network's part: the post is made only once the login is reported to the
    // listener the share has registered.
    socialNetwork->listeners[0](services::SocialEvent{services::SocialEvent::Kind::Login, "login"});
    ASSERT_EQ(socialNetwork->posts.size(), 1u);
    // The score in the text is the result's 7 and 3, joined as in resultText.
    EXPECT_EQ(socialNetwork->posts[0].at("description"), "I just beat my opponent and won by 7-3.");
    EXPECT_EQ(callsStartingWith("social request"), std::vector<std::string>{"social request me/feed POST"});
}

TEST_F(GameOverTest, AnAdArrivingAfterTheScreenWasLeftIsTakenOff) {
    finish("", twoPlayerResult("2player"));
    tapOn("btnHome");
    frames(kPressFrames + 1);
    ASSERT_EQ(scene(), "MainMenu");
    ASSERT_EQ(fullScreen->requests.size(), 1u);
    // Answers the request made when the screen opened, now that the menu is showing. The one hide
    // on its handle shows that the late ad was taken down.
    fullScreen->send(0, services::FullScreenEvent::Received);
    EXPECT_EQ(fullScreen->requests[0].handle->hides, 1);
}

// One background with its confetti for every result, a loss to the computer too.
TEST_F(GameOverTest, EveryResultHasTheOneBackground) {
    struct Case {
        const char* winner;
        double aiSpeed;
    };
    // Both winners are tried at a solo level and at the two-player speed 5. The scores stay 1 and
    // 7 even where "1player" has won, as only the winner and the speed are varied.
    const Case cases[] = {{"1player", 0.1}, {"2player", 0.1}, {"2player", 0.13}, {"2player", 5}, {"1player", 5}};
    for (const Case& c : cases) {
        start("GameOverScene", {{"whoWin", c.winner}, {"AISpeed", c.aiSpeed}, {"score", 1}, {"score2", 7}});
        EXPECT_EQ(find("resultBackground").imagePath(), "Images/resultScreen.png") << c.winner << " " << c.aiSpeed;
    }
}

}  // namespace
}  // namespace rk::test
