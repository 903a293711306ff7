// Every screen fits every content area; Escape and the back key act as Back or pause.
#include <set>

#include "screens_fixture.hpp"

namespace rk::test {
namespace {

class FitAndKeysTest : public ScreensTest {};

// The screens as a player meets them, each at every content area: every object drawn
// stands whole inside the content area, by the dump's screen boxes. The backgrounds
// (360 by 570, as large as the largest area) and the pause menu's dimming are meant to
// overhang.
TEST_F(FitAndKeysTest, EveryScreenFitsEveryContentArea) {
    struct Screen {
        const char* name;
        const char* scene;
        engine::Params params;
        const char* tapOn = nullptr;  // opens a part of the screen first
    };
    const Screen screens[] = {
        {"menu", "MainMenu", engine::Params()},
        {"difficulty", "GameModeSelection", engine::Params()},
        {"settings", "Settings", engine::Params()},
        {"picker", "Settings", engine::Params(), "player1Mallet"},
        {"stats", "Stats", engine::Params()},
        {"win", "GameOverScene", {{"whoWin", "1player"}, {"AISpeed", 0.1}, {"score", 7}, {"score2", 1}}},
        {"loss", "GameOverScene", {{"whoWin", "2player"}, {"AISpeed", 0.1}, {"score", 1}, {"score2", 7}}},
    };
    const std::set<std::string> overhang = {"Images/splash.png", "Images/resultScreen.png", "Images/blackTinch.png"};
    for (const Area& a : allAreas()) {
        for (const Screen& s : screens) {
            start(s.scene, s.params, a.device);
            frames(5);
            if (s.tapOn) {
                tapOn(s.tapOn);
                frames(30);
            }
            SCOPED_TRACE(testing::Message() << s.name << " at " << a.name);
            const engine::Json dump = rt->dump();
            for (const auto& o : dump["objects"]) {
                if (!o["visible"].get<bool>() || o["alpha"].get<double>() <= 0 || !o.contains("bounds")) continue;
                if (o["type"] == "group" || overhang.count(o.value("image", ""))) continue;
                const auto& b = o["bounds"];
                if (b[2].get<double>() - b[0].get<double>() <= 0 || b[3].get<double>() - b[1].get<double>() <= 1)
                    continue;  // folded away
                const std::string what = o.value("name", o.value("image", o.value("text", "?")));
                EXPECT_GE(b[0].get<double>(), -0.5) << what;
                EXPECT_GE(b[1].get<double>(), -0.5) << what;
                EXPECT_LE(b[2].get<double>(), a.width + 0.5) << what;
                EXPECT_LE(b[3].get<double>(), a.height + 0.5) << what;
            }
        }
    }
}

// Our own game network's toasts (the sign-in, the unlocks of a first win) stand clear of
// the winner image and the buttons, at every content area.
TEST_F(FitAndKeysTest, ToastsCoverNoWinnerImageOrButton) {
    for (const Area& a : allAreas()) {
        SCOPED_TRACE(a.name);
        boot("GameOverScene",
             {{"whoWin", "1player"},
              {"AISpeed", 0.08},
              {"score", 7},
              {"score2", 0},
              {"NOW.beginner", 1},
              {"NOW.intermediate", 0},
              {"NOW.champ", 0}},
             a.device);
        int seen = 0;
        for (int i = 0; i < 600; ++i) {
            frames(1);
            const engine::Obj toast = find("achievementToast");
            if (!toast.valid()) continue;
            ++seen;
            double l, t, r, b;
            ASSERT_TRUE(toast.screenBox(l, t, r, b));
            for (const char* name : {"player1WinImage", "btnHome", "btnRestart", "btnShare"}) {
                double ol, ot, orr, ob;
                ASSERT_TRUE(find(name).screenBox(ol, ot, orr, ob)) << name;
                ASSERT_FALSE(l < orr && r > ol && t < ob && b > ot) << name << ", frame " << i;
            }
        }
        EXPECT_GT(seen, 0) << "a toast was shown";
    }
}

TEST_F(FitAndKeysTest, EscapeAndTheBackKeyActAsBack) {
    for (const char* key : {"Escape", "AC Back"}) {
        for (const char* screen : {"GameModeSelection", "Settings", "Stats"}) {
            SCOPED_TRACE(testing::Message() << key << " on " << screen);
            start(screen);
            frames(2);
            rt->input().key(key);
            frames(1 + kPressFrames + kFadeFrames + 2);
            EXPECT_EQ(scene(), "MainMenu");
        }
        // Not while a colour picker is open, as the Back button does not answer then.
        start("Settings");
        frames(2);
        tapOn("player1Mallet");
        frames(20);
        rt->input().key(key);
        frames(1 + kPressFrames + kFadeFrames + 2);
        EXPECT_EQ(scene(), "Settings") << key;
        // The menu has no Back: the key does nothing there.
        start("MainMenu");
        frames(2);
        rt->input().key(key);
        frames(60);
        EXPECT_EQ(scene(), "MainMenu") << key;
    }
}

TEST_F(FitAndKeysTest, EscapeAndTheBackKeyPauseAMatch) {
    if (fakeMatches) GTEST_SKIP() << "the match scenes are not in this program";
    for (const char* key : {"Escape", "AC Back"})
        for (const char* match : {"1player", "2player"}) {
            SCOPED_TRACE(testing::Message() << key << " in " << match);
            start(match, {{"difficultyLevel", 0.1}});
            frames(10);
            rt->input().key(key);
            frames(1);
            EXPECT_TRUE(find("pauseOverlay").isVisible());
            EXPECT_TRUE(find("resumeButton").isVisible());
            EXPECT_TRUE(rt->physics().isPaused());
        }
}

TEST_F(FitAndKeysTest, F11AndAltEnterToggleFullScreen) {
    start("MainMenu");
    frames(2);
    EXPECT_FALSE(rt->isFullScreen());
    for (const char* key : {"F11", engine::kAltEnter}) {
        rt->input().key(key);
        frames(1);
        EXPECT_TRUE(rt->isFullScreen()) << key;
        rt->input().key(key);
        frames(1);
        EXPECT_FALSE(rt->isFullScreen()) << key;
    }
}

}  // namespace
}  // namespace rk::test
