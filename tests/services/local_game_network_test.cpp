// Our local game network: sign-in answers, unlocks kept in its own file, the banner and
// the achievements list drawn on the overlay layer, and the unreachable mode.
#include "services/local_game_network.hpp"

#include <gtest/gtest.h>

#include "services/achievement_catalog.hpp"
#include "support/game_fixture.hpp"

namespace rk::services {
namespace {

using engine::TouchPhase;

// Drives the local game network on a bare engine runtime and looks at its saved file, its toast
// banners and its achievements list. Each test calls open() first, which makes both the runtime
// and the network. Time passes only as frames are run, so delays and fades are simulated, and what
// is on screen is looked up by object name. Unlocks are saved at once and queue their banners, and
// the open list holds back taps and touches from whatever lies beneath until it is closed.
const std::string kFirstEasy = "com.morv.zentaro.iphone.ach.win.one.game.easy";
const std::string kShutOutEasy = "com.morv.zentaro.iphone.ach.win.one.game.zero.easy";
const std::string kFirstHard = "com.morv.zentaro.iphone.ach.win.one.game.champ";

class LocalGameNetworkTest : public test::GameFixture {
protected:
    std::shared_ptr<LocalGameNetwork> net;

    // The network is built on *rt, so the runtime has to be replaced first.
    void open(bool reachable = true) {
        rt = std::make_unique<engine::Runtime>(config());
        net = std::make_shared<LocalGameNetwork>(*rt, reachable);
    }
    // Frames for ms of simulated time, and one more.
    void wait(double ms) { frames(static_cast<long>(ms * 60 / 1000) + 1); }
    // Gives an empty string when no toast is up, so a comparison fails with a readable message
    // instead of using an absent object.
    std::string toastText() {
        auto t = find("achievementToastText");
        return t ? t.text() : "";
    }
    // Runs until the current toast has gone.
    void waitOutToast() {
        // The whole run of a toast plus 50 ms, which is three frames at 60 a second.
        wait(LocalGameNetwork::kToastFadeInMs + LocalGameNetwork::kToastHoldMs + LocalGameNetwork::kToastFadeOutMs +
             50);
    }
};

TEST_F(LocalGameNetworkTest, UnreachableNeverAnswersNorShowsAnything) {
    open(/*reachable=*/false);
    int answers = 0;
    net->init("google", [&](const GameNetworkAnswer&) { ++answers; });
    net->login(true, [&](const GameNetworkAnswer&) { ++answers; });
    net->loadLocalPlayer([&](const GameNetworkAnswer&) { ++answers; });
    net->unlockAchievement(kFirstEasy, 100, true);
    net->showAchievements();
    // 10000 ms comes to 601 frames, time enough for a late answer or banner to show.
    wait(10000);
    EXPECT_EQ(answers, 0);
    EXPECT_FALSE(find("achievementToast"));
    EXPECT_FALSE(find("achievementsView"));
    // No file at all: the unlock was not even saved.
    EXPECT_FALSE(table(LocalGameNetwork::kFile));
}

TEST_F(LocalGameNetworkTest, UnlockIsKeptInItsOwnFileAndShowsTheBannerOnce) {
    open();
    net->unlockAchievement(kShutOutEasy, 100, true);
    // Read with no frame run since the unlock, so the save has to happen inside the call.
    auto saved = table(LocalGameNetwork::kFile);
    ASSERT_TRUE(saved);
    EXPECT_EQ((*saved)[kShutOutEasy], 100);
    EXPECT_TRUE(net->isUnlocked(kShutOutEasy));
    EXPECT_FALSE(net->isUnlocked(kFirstEasy));

    // Waits to the end of the fade-in, where the alpha has to have reached exactly 1.
    wait(LocalGameNetwork::kBannerDelayMs + LocalGameNetwork::kToastFadeInMs);
    auto toast = find("achievementToast");
    ASSERT_TRUE(toast);
    EXPECT_DOUBLE_EQ(toast.alpha(), 1.0);
    EXPECT_EQ(toastText(), "Clean Sheet (Easy)");
    waitOutToast();
    EXPECT_FALSE(find("achievementToast"));

    // Already unlocked: no second banner.
    net->unlockAchievement(kShutOutEasy, 100, true);
    // Runs past the moment when a second banner would have come up.
    wait(LocalGameNetwork::kBannerDelayMs + 100);
    EXPECT_FALSE(find("achievementToast"));
}

TEST_F(LocalGameNetworkTest, BannersOfSeveralUnlocksComeOneAfterTheOther) {
    open();
    net->unlockAchievement(kShutOutEasy, 100, true);
    net->unlockAchievement(kFirstEasy, 100, true);
    wait(LocalGameNetwork::kBannerDelayMs + 100);
    EXPECT_EQ(toastText(), "Clean Sheet (Easy)");
    // Once the first toast's run is over the second has to be showing, so banners neither overlap
    // nor get lost.
    waitOutToast();
    EXPECT_EQ(toastText(), "First Win (Easy)");
    waitOutToast();
    EXPECT_FALSE(find("achievementToast"));
}

TEST_F(LocalGameNetworkTest, PartialProgressAndUnknownIdsUnlockNothing) {
    open();
    // Progress below 100 is saved as it stands, here 40, but does not count as unlocked. The
    // unknown id on the next line leaves no entry, so the file ends up with one.
    net->unlockAchievement(kFirstHard, 40, true);
    net->unlockAchievement("com.example.not.ours", 100, true);
    wait(1000);
    EXPECT_FALSE(find("achievementToast"));
    EXPECT_FALSE(net->isUnlocked(kFirstHard));
    auto saved = table(LocalGameNetwork::kFile);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->size(), 1u);
    EXPECT_EQ((*saved)[kFirstHard], 40);
}

TEST_F(LocalGameNetworkTest, ResetClearsItsFile) {
    open();
    net->unlockAchievement(kFirstEasy, 100, false);
    net->resetAchievements();
    EXPECT_FALSE(net->isUnlocked(kFirstEasy));
    // A reset leaves a file with an empty object in it rather than no file.
    EXPECT_EQ(table(LocalGameNetwork::kFile), records::Table::object());
}

TEST_F(LocalGameNetworkTest, ListShowsEveryAchievementOfTheCatalogPageByPageWithItsState) {
    open();
    // Saved without banners, so that no toast comes up over the list.
    net->unlockAchievement(kFirstEasy, 100, false);
    net->unlockAchievement(kFirstHard, 100, false);
    net->showAchievements();
    frames(1);
    ASSERT_TRUE(net->isViewOpen());
    EXPECT_EQ(find("achievementsViewSummary").text(), "2 of 24 unlocked");

    // Gathers ids across the pages; 24 different ones at the end mean that no achievement of the
    // catalog was left out.
    std::set<std::string> seen;
    for (int page = 0; page < 3; ++page) {
        for (const auto& a : achievementCatalog()) {
            auto status = find("achievementStatus." + a.identifier);
            // Only rows of the current page exist as objects, so a missing one belongs to another
            // page.
            if (!status) continue;
            seen.insert(a.identifier);
            const bool unlocked = a.identifier == kFirstEasy || a.identifier == kFirstHard;
            EXPECT_EQ(status.text(), unlocked ? "Unlocked" : "Locked") << a.identifier;
            EXPECT_TRUE(find("achievementTitle." + a.identifier));
        }
        // Looked up again on each page. The third tap leads from the last page back to the first,
        // hence 1/3 at the end.
        auto next = find("achievementsViewNext");
        tap(next.x(), next.y());
        frames(1);
    }
    EXPECT_EQ(seen.size(), 24u);
    EXPECT_EQ(find("achievementsViewLevel").text(), "Easy   1/3");  // round again
}

TEST_F(LocalGameNetworkTest, OpenListTakesTheTouchesAndCloseGivesThemBack) {
    open();
    // Something beneath that listens, as a screen's button would.
    int beneath = 0;
    // Covers the whole screen on the scenes layer, so whatever the list lets through lands here.
    auto below = rt->display().newRect(rt->scenesLayer(), W() / 2, H() / 2, W(), H(), engine::Color{});
    below.setTapListener([&](const engine::TapEvent&) {
        ++beneath;
        return true;
    });
    below.setTouchListener([&](const engine::TouchEvent&) {
        ++beneath;
        return true;
    });

    net->showAchievements();
    frames(1);
    tap(W() / 2, H() / 2);
    // A raw touch as well as the tap, because the object beneath has a separate listener for each.
    touch(TouchPhase::Began, 1, 40, 100);
    touch(TouchPhase::Ended, 1, 40, 100);
    frames(2);
    EXPECT_EQ(beneath, 0);
    EXPECT_TRUE(net->isViewOpen());

    auto close = find("achievementsViewClose");
    tap(close.x(), close.y());
    frames(2);
    EXPECT_FALSE(net->isViewOpen());
    EXPECT_FALSE(find("achievementsView"));
    tap(W() / 2, H() / 2);
    frames(1);
    // Not an exact number, since a single tap may reach both listeners and both add to the same
    // counter.
    EXPECT_GT(beneath, 0);
}

TEST_F(LocalGameNetworkTest, EachRequestShowsTheListInItsTurn) {
    open();
    // Two requests before any frame runs: the second waits, and closing the first list opens it
    // within two frames. After the second close nothing is left.
    net->showAchievements();
    net->showAchievements();
    frames(1);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(net->isViewOpen());
        auto close = find("achievementsViewClose");
        tap(close.x(), close.y());
        frames(2);
    }
    EXPECT_FALSE(net->isViewOpen());
}

}  // namespace
}  // namespace rk::services
