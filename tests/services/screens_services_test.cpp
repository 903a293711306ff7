// The services as the screens use them: the statistics screen's achievements view and
// offline alert, the game over screen's banner and its share button.
#include <gtest/gtest.h>

#include <fstream>

#include "records/wins.hpp"
#include "services/http_test_server.hpp"
#include "services/local_game_network.hpp"
#include "services/local_social_network.hpp"
#include "support/game_fixture.hpp"

namespace rk::services {
namespace {

using N = LocalGameNetwork;
// Milliseconds to frames at 60 frames a second. The cast rounds down, so two more frames cover the
// lost fraction and the frame in which the last answer is handled. A total of 1,000 ms would give
// 62.
const long kSignInFrames = static_cast<long>((N::kInitMs + N::kLoginMs + N::kLocalPlayerMs) * 60 / 1000) + 2;
// 200 ms is 12 frames at 60 a second; the other two are slack.
const long kPressFrames = 14;  // the press animation: 100 ms up, 100 ms down

class ScreensServicesTest : public test::GameFixture {
protected:
    // The one frame after the boot delivers the start event, so the sign-in chain is already under
    // way when a test begins to count kSignInFrames.
    void start(const std::string& scene, Settings s = {}) {
        shell::StartOptions opts;
        opts.settings = std::move(s);
        boot(scene, engine::Params(), {}, opts);
        frames(1);
    }
    // Taps where the object stands, so whatever lies on top at that point gets the touch. A failed
    // ASSERT leaves only this helper, not the calling test; the streamed name tells which button
    // was missing.
    void press(const std::string& name) {
        auto b = find(name);
        ASSERT_TRUE(b) << name;
        tap(b.x(), b.y());
        frames(kPressFrames);
    }
    // A copy of the open alerts at this moment: ask again after each tap that may open or close
    // one.
    std::vector<engine::AlertInfo> alerts() const { return rt->alerts().open(); }
    // Buttons count from 0: in the share's consent dialog 0 allows and 1 cancels.
    void answerAlert(int button) {
        auto b = find("alertButton" + std::to_string(button));
        ASSERT_TRUE(b);
        tap(b.x(), b.y());
        frames(2);
    }
    // What a won solo match hands to the game over scene. The table in now already includes this
    // win, so a beginner count of 1 means the first Easy win.
    static engine::Params soloWin(int score2, engine::Json now) {
        engine::Params p{{"whoWin", "1player"}, {"AISpeed", 0.08}, {"score", 7}, {"score2", score2}};
        records::Wins::fromTable(now).putInto(p, records::kMatchResultWins);
        return p;
    }
};

TEST_F(ScreensServicesTest, UnreachableNetworkLeavesStatsWithTheOfflineAlert) {
    Settings s;
    s.gameNetworkReachable = false;
    start("Stats", s);
    // Four times as long as a sign-in takes, so a false flag means it never comes, not that it is
    // late.
    frames(kSignInFrames * 4);
    EXPECT_FALSE(game->flags.loggedIntoGC);
    press("btnAchievements");
    const auto shown = alerts();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].title, "Google Play Game Service Offline");
    EXPECT_FALSE(find("achievementsView"));
}

TEST_F(ScreensServicesTest, AchievementsViewOverStatsTakesTheTouchesAndClosesBackToStats) {
    start("Stats");
    frames(kSignInFrames);
    ASSERT_TRUE(game->flags.loggedIntoGC);
    press("btnAchievements");
    ASSERT_TRUE(find("achievementsView"));

    // The reset button lies beneath the view: a tap there must not reach it.
    press("btnResetAchievements");
    // Had the tap gone through, the reset alert would be open. The same press at the end of the
    // test does open it, which proves the button works and only the view held the touch back.
    EXPECT_TRUE(alerts().empty());
    EXPECT_TRUE(find("achievementsView"));

    press("achievementsViewClose");
    EXPECT_FALSE(find("achievementsView"));
    EXPECT_EQ(scene(), "Stats");
    press("btnResetAchievements");
    ASSERT_EQ(alerts().size(), 1u);
    EXPECT_EQ(alerts()[0].title, "Reset Achievements");
}

TEST_F(ScreensServicesTest, FirstEasyShutOutOnGameOverUnlocksBothWithTheirBanners) {
    start("Stats");
    frames(kSignInFrames);
    ASSERT_TRUE(game->flags.loggedIntoGC);
    // Waits out the sign-in toast, which uses the same object name as an achievement's banner;
    // otherwise the text read below could be the greeting.
    frames(static_cast<long>((N::kToastFadeInMs + N::kToastHoldMs + N::kToastFadeOutMs) * 60 / 1000) + 2);
    // An opponent's score of 0 is a shut-out and a beginner count of 1 a first win, so this one
    // result earns two achievements.
    rt->scenes().gotoScene("GameOverScene", engine::noEffect(),
                           soloWin(0, {{"beginner", 1}, {"intermediate", 0}, {"champ", 0}}));
    // Stops just after the fade-in, while the first of the two banners is still up.
    frames(static_cast<long>((N::kBannerDelayMs + N::kToastFadeInMs) * 60 / 1000) + 2);

    auto toast = find("achievementToastText");
    ASSERT_TRUE(toast);
    EXPECT_EQ(toast.text(), "Clean Sheet (Easy)");
    const auto saved = table(N::kFile);
    ASSERT_TRUE(saved);
    EXPECT_TRUE(saved->contains("com.morv.zentaro.iphone.ach.win.one.game.zero.easy"));
    EXPECT_TRUE(saved->contains("com.morv.zentaro.iphone.ach.win.one.game.easy"));
    // The game's own record holds only the shut-out, unlike the network's file above, which has
    // both achievements.
    EXPECT_EQ(table("achievedAchievements.json"), (records::Table{{"easy", "achieved"}}));
}

TEST_F(ScreensServicesTest, EachTapOnShareIsALoginAndAPost) {
    test::HttpTestServer server;
    Settings s;
    s.connectivityHost = "127.0.0.1";
    s.connectivityPort = server.port();
    s.shareEndpoint = server.url();
    shell::StartOptions opts;
    opts.settings = s;
    boot("GameOverScene", soloWin(2, {{"beginner", 3}, {"intermediate", 0}, {"champ", 0}}), {}, opts);
    frames(2);
    auto share = find("btnShare");
    ASSERT_TRUE(share);
    tap(share.x(), share.y());
    // Three frames are fewer than the press animation's 14, so the second tap lands while the
    // button is still moving and must count all the same.
    frames(3);
    tap(share.x(), share.y());
    frames(kPressFrames);
    // The connection checks run off the frame loop, so the alerts can be counted only once those
    // have answered.
    settle();
    ASSERT_EQ(alerts().size(), 2u);
    EXPECT_EQ(alerts()[0].title, LocalSocialNetwork::kConsentTitle);
    // Each answer closes one dialog, so the same call made twice answers both.
    answerAlert(0);
    answerAlert(0);
    settle();

    const auto got = server.requests();
    ASSERT_EQ(got.size(), 2u);
    for (const auto& r : got) {
        EXPECT_EQ(r.target, "/me/feed");
        EXPECT_EQ(test::decodeForm(r.body).at("description"), "I just beat my opponent and won by 7-2.");
    }
}

TEST_F(ScreensServicesTest, ACancelledShareSendsNothingAndKeepsTheButtonsOnScreen) {
    test::HttpTestServer server;
    Settings s;
    s.connectivityHost = "127.0.0.1";
    s.connectivityPort = server.port();
    s.shareEndpoint = server.url();
    shell::StartOptions opts;
    opts.settings = s;
    boot("GameOverScene", soloWin(0, {{"beginner", 3}, {"intermediate", 0}, {"champ", 0}}), {}, opts);
    frames(2);
    press("btnShare");
    settle();
    answerAlert(1);
    frames(10);
    EXPECT_TRUE(server.requests().empty());
    // The outbox takes posts when no endpoint is set; checking it too shows that the cancelled
    // share was not written there instead.
    EXPECT_FALSE(std::filesystem::exists(docs / LocalSocialNetwork::kOutbox));
    for (const char* b : {"btnHome", "btnRestart", "btnShare"}) EXPECT_TRUE(find(b).isVisible()) << b;
    EXPECT_EQ(scene(), "GameOverScene");
}

}  // namespace
}  // namespace rk::services
