// The ad rules through the game's real screens, with fake services and with our own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "ads/fake_ad_services.hpp"
#include "ads/house_ads.hpp"
#include "support/game_fixture.hpp"

namespace rk::test {
namespace {

using services::FullScreenEvent;

class ScreensAdsTest : public GameFixture {
protected:
    FakeAds fakes;
    std::shared_ptr<FakeBannerMediator>& banner = fakes.banner;
    std::shared_ptr<FakeInterstitialAds>& interstitial = fakes.interstitial;
    std::shared_ptr<FakeFullScreenAds>& full = fakes.full;
    services::Settings settings;

    void launch(const std::string& first, engine::Params params = engine::Params::object(), bool useFakes = true) {
        shell::StartOptions o;
        o.settings = settings;
        if (useFakes) fakes.injectInto(o);
        boot(first, std::move(params), {}, o);
        frames(1);
    }
    // A tap on a named button, then its press animation and the fade that follows.
    void press(const std::string& name) {
        auto b = find(name);
        ASSERT_TRUE(b.valid()) << name;
        tap(b.x(), b.y());
        frames(50);
    }
    void wait(double ms) { frames(static_cast<long>(std::ceil(ms * 60 / 1000)) + 1); }
    static engine::Params soloResult() {
        return {{"whoWin", "1player"},
                {"AISpeed", 0.08},
                {"score", 7},
                {"score2", 2},
                {"NOW", {{"beginner", 1}, {"intermediate", 0}, {"champ", 0}}}};
    }
};

TEST_F(ScreensAdsTest, FromTheSplashesThroughMenuDifficultySettingsAndStats) {
    settings.fullScreenAndroidId = "aaaaaaaaaaaaaaaaaaaaaaaa";
    settings.fullScreenIosId = "bbbbbbbbbbbbbbbbbbbbbbbb";
    launch("Loading");
    wait(3900);
    EXPECT_NE(scene(), "MainMenu");
    EXPECT_TRUE(banner->calls.empty()) << "no banner before the first menu";
    EXPECT_TRUE(interstitial->calls.empty());
    wait(1500);
    ASSERT_EQ(scene(), "MainMenu");
    EXPECT_EQ(interstitial->calls, (std::vector<std::string>{"configure", "start", "show Default"}));
    EXPECT_EQ(banner->takeCalls(),
              (std::vector<std::string>{"start 0 0 60", "autoScale true", "add keyNetwork", "add publisherNetwork"}));

    // Solo before the interstitial is ready: refused when it comes, banner untouched.
    press("btnSolo");
    ASSERT_EQ(scene(), "GameModeSelection");
    EXPECT_FALSE(interstitial->ready());
    EXPECT_TRUE(banner->takeCalls().empty());
    EXPECT_TRUE(banner->isShown());

    // Back to a new menu: this time the interstitial shows, and gives the banner back when closed.
    press("btnBack");
    ASSERT_EQ(scene(), "MainMenu");
    EXPECT_EQ(std::count(interstitial->calls.begin(), interstitial->calls.end(), "show Default"), 2);
    banner->takeCalls();
    ASSERT_TRUE(interstitial->ready());
    EXPECT_FALSE(banner->isShown());
    interstitial->close();
    EXPECT_TRUE(banner->isShown());

    // Options: the settings screen hides the banner; its ad's close brings it back there.
    banner->takeCalls();
    press("btnOptions");
    ASSERT_EQ(scene(), "Settings");
    EXPECT_EQ(banner->takeCalls(), (std::vector<std::string>{"hide"}));
    ASSERT_EQ(full->starts.size(), 1u);
    EXPECT_EQ(full->starts[0].android, "aaaaaaaaaaaaaaaaaaaaaaaa");
    EXPECT_EQ(full->starts[0].ios, "bbbbbbbbbbbbbbbbbbbbbbbb");
    ASSERT_EQ(full->requests.size(), 1u);
    ASSERT_TRUE(full->arrive(0));
    EXPECT_FALSE(banner->isShown());
    full->send(0, FullScreenEvent::Closed);
    EXPECT_TRUE(banner->isShown());

    // Back to the menu, then the statistics: no ad call from the statistics screen.
    press("btnBack");
    ASSERT_EQ(scene(), "MainMenu");
    banner->takeCalls();
    press("btnStats");
    ASSERT_EQ(scene(), "Stats");
    wait(2000);
    EXPECT_TRUE(banner->takeCalls().empty());
    EXPECT_TRUE(banner->isShown());
}

TEST_F(ScreensAdsTest, TheMatchesLeaveTheBannerAlone) {
    launch("MainMenu");
    banner->takeCalls();
    press("btnTwoPlayers");
    ASSERT_EQ(scene(), "2player");
    wait(3000);
    EXPECT_TRUE(banner->takeCalls().empty());
    EXPECT_TRUE(banner->isShown());
}

TEST_F(ScreensAdsTest, GameOverAdArrivingAfterHomeOrRestartIsTakenOff) {
    settings.fullScreenIosId = "bbbbbbbbbbbbbbbbbbbbbbbb";
    for (const char* button : {"btnHome", "btnRestart"}) {
        SCOPED_TRACE(button);
        banner = std::make_shared<FakeBannerMediator>();
        full = std::make_shared<FakeFullScreenAds>();
        launch("GameOverScene", soloResult());
        EXPECT_EQ(banner->calls, (std::vector<std::string>{"hide"}));
        ASSERT_EQ(full->starts.size(), 1u);
        EXPECT_EQ(full->starts[0].android, "") << "the game over screen has no Android id";
        EXPECT_EQ(full->starts[0].ios, "bbbbbbbbbbbbbbbbbbbbbbbb");
        ASSERT_EQ(full->requests.size(), 1u);
        press(button);
        ASSERT_NE(scene(), "GameOverScene");
        EXPECT_FALSE(rt->scenes().isHeld("GameOverScene"));
        EXPECT_FALSE(full->arrive(0));
        EXPECT_TRUE(full->requests[0].handle->hidden);
    }
}

TEST_F(ScreensAdsTest, GameOverAdOnTheScreenStaysAndHidesTheBanner) {
    launch("GameOverScene", {{"whoWin", "2player"}, {"AISpeed", 5}});
    banner->takeCalls();
    ASSERT_EQ(full->requests.size(), 1u);
    ASSERT_TRUE(full->arrive(0));
    EXPECT_FALSE(full->requests[0].handle->hidden);
    EXPECT_EQ(banner->takeCalls(), (std::vector<std::string>{"hide"}));
}

// Our own services through the real screens: what a player sees.
TEST_F(ScreensAdsTest, HouseAdsGiveWayOnTheRealScreens) {
    settings.interstitialDelayMs = 1500;
    settings.fullScreenDelayMs = 1500;
    launch("MainMenu", engine::Params::object(), /*fakes=*/false);
    auto house = std::dynamic_pointer_cast<ads::HouseBannerMediator>(game->services.bannerMediator);
    ASSERT_TRUE(house);
    frames(2);
    EXPECT_TRUE(house->onScreen());
    wait(1500);
    ASSERT_TRUE(find(ads::kInterstitialName).valid());
    EXPECT_FALSE(house->onScreen());
    // The menu under it does not answer.
    auto solo = find("btnSolo");
    tap(solo.x(), solo.y());
    frames(50);
    EXPECT_EQ(scene(), "MainMenu");
    auto close = find(std::string(ads::kInterstitialName) + ads::kCloseSuffix);
    tap(close.x(), close.y());
    frames(2);
    EXPECT_TRUE(house->onScreen());

    press("btnOptions");
    ASSERT_EQ(scene(), "Settings");
    EXPECT_FALSE(house->onScreen());
    wait(1500);
    ASSERT_TRUE(find(ads::kFullScreenName).valid());
    close = find(std::string(ads::kFullScreenName) + ads::kCloseSuffix);
    tap(close.x(), close.y());
    frames(2);
    EXPECT_TRUE(house->onScreen());
    EXPECT_EQ(scene(), "Settings");
}

}  // namespace
}  // namespace rk::test
