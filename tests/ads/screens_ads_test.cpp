// The ad rules through the game's real screens, with fake services and with our own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "ads/house_ads.hpp"
#include "ads/house_cover.hpp"
#include "services/local_social_network.hpp"
#include "support/fake_services.hpp"
#include "support/game_fixture.hpp"
#include "support/loopback.hpp"

namespace rk::test {
namespace {

using services::FullScreenEvent;

// Runs the game's own screens and presses their buttons, so the ad calls come from the screens
// themselves and their timing includes press animations and fades.
class ScreensAdsTest : public GameFixture {
protected:
    FakeAds fakes;
    // References into fakes, so a test can swap in a fresh fake and have the next launch inject
    // it.
    std::shared_ptr<FakeBannerMediator>& banner = fakes.banner;
    std::shared_ptr<FakeInterstitialAds>& interstitial = fakes.interstitial;
    std::shared_ptr<FakeFullScreenAds>& full = fakes.full;
    services::Settings settings;

    // Boots straight into the named screen, with the parameters it would be opened with. A test
    // may call it several times; each call takes the settings as they are then. Without the fakes
    // nothing is injected and the game uses its own services.
    void launch(const std::string& first, engine::Params params = engine::Params(), bool useFakes = true) {
        shell::StartOptions o;
        o.settings = settings;
        if (useFakes) fakes.injectInto(o);
        boot(first, std::move(params), {}, o);
        frames(1);
    }
    // A tap on a named button, then its press animation and the fade that follows.
    void press(const std::string& name) {
        // A failed assertion in a helper returns from the helper alone, not from the test, so
        // callers check scene() after pressing.
        auto b = find(name);
        ASSERT_TRUE(b.valid()) << name;
        tap(b.x(), b.y());
        // 50 frames are about 833 ms, enough for the animation and the fade together.
        frames(50);
    }
    void wait(double ms) { frames(static_cast<long>(std::ceil(ms * 60 / 1000)) + 1); }
    static engine::Params soloResult() {
        return {{"whoWin", "1player"}, {"AISpeed", 0.08},       {"score", 7},    {"score2", 2},
                {"NOW.beginner", 1},   {"NOW.intermediate", 0}, {"NOW.champ", 0}};
    }
};

TEST_F(ScreensAdsTest, FromTheSplashesThroughMenuDifficultySettingsAndStats) {
    settings.fullScreenAndroidId = "aaaaaaaaaaaaaaaaaaaaaaaa";
    settings.fullScreenIosId = "bbbbbbbbbbbbbbbbbbbbbbbb";
    launch("Loading");
    // 235 frames, with one already run by launch: just under four seconds in, the splashes must
    // still be up. The 91 frames waited next bring it to about 5.4 seconds, by which time the menu
    // must be there.
    wait(3900);
    EXPECT_NE(scene(), "MainMenu");
    EXPECT_TRUE(banner->calls.empty()) << "no banner before the first menu";
    EXPECT_TRUE(interstitial->calls.empty());
    wait(1500);
    ASSERT_EQ(scene(), "MainMenu");
    EXPECT_EQ(interstitial->calls, (std::vector<std::string>{"configure", "start", "show Default"}));
    // Taking the calls also empties the list, so each later step sees just what it caused itself.
    EXPECT_EQ(banner->takeCalls(),
              (std::vector<std::string>{"start 0 0 60", "autoScale true", "add keyNetwork", "add publisherNetwork"}));

    // Solo before the interstitial is ready: refused when it comes, banner untouched.
    press("btnSolo");
    ASSERT_EQ(scene(), "GameModeSelection");
    // The request made by the menu is still open when the player is on the next screen. The
    // delegate is asked now and must judge by the current screen, not by the one that asked.
    EXPECT_FALSE(interstitial->ready());
    EXPECT_TRUE(banner->takeCalls().empty());
    EXPECT_TRUE(banner->isShown());

    // Back to a new menu: this time the interstitial shows, and gives the banner back when closed.
    press("btnBack");
    ASSERT_EQ(scene(), "MainMenu");
    // Going back built a new menu, which asked a second time.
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
    // The new menu has just started the banner again; those calls are dropped so the check below
    // covers the statistics alone.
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
    // 181 frames, to get past the entry and well into the match.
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
        // No menu came before this, so the banner was never started and the screen's hide is its
        // first and only call. Hiding a banner that is not up has to be harmless.
        EXPECT_EQ(banner->calls, (std::vector<std::string>{"hide"}));
        ASSERT_EQ(full->starts.size(), 1u);
        EXPECT_EQ(full->starts[0].android, "") << "the game over screen has no Android id";
        EXPECT_EQ(full->starts[0].ios, "bbbbbbbbbbbbbbbbbbbbbbbb");
        ASSERT_EQ(full->requests.size(), 1u);
        press(button);
        ASSERT_NE(scene(), "GameOverScene");
        // The old screen is really gone, not just covered, so taking off the late ad cannot depend
        // on it.
        EXPECT_FALSE(rt->scenes().isHeld("GameOverScene"));
        EXPECT_FALSE(full->arrive(0));
        EXPECT_TRUE(full->requests[0].handle->hidden);
    }
}

TEST_F(ScreensAdsTest, GameOverAdOnTheScreenStaysAndHidesTheBanner) {
    launch("GameOverScene", {{"whoWin", "2player"}, {"AISpeed", 5}});
    // Drops the hide made on entering the screen. The one expected below is therefore caused by
    // the ad being displayed.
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
    launch("MainMenu", engine::Params(), /*useFakes=*/false);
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
    // Long enough for the press and the fade, so the menu would have been left had it answered.
    // These 50 frames also outlast the ad's first half second without taps, so the close button
    // works next.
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
    wait(ads::detail::kTapGuardMs);
    close = find(std::string(ads::kFullScreenName) + ads::kCloseSuffix);
    tap(close.x(), close.y());
    frames(2);
    EXPECT_TRUE(house->onScreen());
    EXPECT_EQ(scene(), "Settings");
}

// Once a menu button has taken the way out, the menu is still on screen for the press
// animation and the fade, but an interstitial ready then would cover what comes next.
TEST_F(ScreensAdsTest, InterstitialReadyWhileTheMenuIsLeftIsRefused) {
    for (const char* button : {"btnTwoPlayers", "btnSolo", "btnOptions", "btnStats"}) {
        SCOPED_TRACE(button);
        interstitial = std::make_shared<FakeInterstitialAds>();
        launch("MainMenu");
        const engine::Obj b = find(button);
        tap(b.x(), b.y());
        // Enough for the tap to be taken and the animation to begin, while the scene is still the
        // menu. A check of the scene name alone would wrongly let the interstitial through here.
        frames(3);
        ASSERT_EQ(scene(), "MainMenu") << "in the press animation";
        EXPECT_FALSE(interstitial->ready());
        // 43 frames after the tap, short of the 50 that press allows for the whole way out.
        frames(40);
        EXPECT_FALSE(interstitial->ready()) << "in the fade";
    }
}

TEST_F(ScreensAdsTest, AdStillUpWhenAMatchStartsIsTakenOff) {
    // The fakes draw no cover, so the buttons below still answer.
    launch("MainMenu");
    ASSERT_TRUE(interstitial->ready());
    press("btnTwoPlayers");
    ASSERT_EQ(scene(), "2player");
    // Starting the match has to call hideInterstitial itself, since nobody closed the ad.
    EXPECT_EQ(interstitial->calls.back(), "hide");

    settings.fullScreenIosId = "bbbbbbbbbbbbbbbbbbbbbbbb";
    launch("GameOverScene", soloResult());
    // Displayed before the button is pressed, so this covers an ad already up, not one that
    // arrives late. It is request 0 because neither the menu nor the match before it asked for a
    // full-screen ad.
    ASSERT_TRUE(full->arrive(0));
    press("btnRestart");
    ASSERT_EQ(scene(), "1player");
    EXPECT_TRUE(full->requests[0].handle->hidden);

    // Our own: the game over screen's ad comes during the rematch's press animation.
    settings.fullScreenDelayMs = 100;
    launch("GameOverScene", soloResult(), /*useFakes=*/false);
    const engine::Obj restart = find("btnRestart");
    tap(restart.x(), restart.y());
    // 12 frames are 200 ms: past the ad's 100 ms delay but still inside the press animation. The
    // ad thus comes up after the player has chosen to leave, and the match has to remove it.
    frames(12);
    ASSERT_TRUE(ads::houseCoverUp(*rt));
    frames(40);
    ASSERT_EQ(scene(), "1player");
    EXPECT_FALSE(ads::houseCoverUp(*rt));
}

// A tap meant for the screen below, just as an ad comes up, is no ad click.
TEST_F(ScreensAdsTest, HouseAdTakesNoTapForItsFirstHalfSecond) {
    settings.interstitialDelayMs = 1500;
    launch("MainMenu", engine::Params(), /*useFakes=*/false);
    // Steps one frame at a time so the moment of showing is known to within a frame. The limit of
    // 200 frames, about 3.3 seconds, keeps a missing ad from looping forever.
    for (int i = 0; i < 200 && !find(ads::kInterstitialName).valid(); ++i) frames(1);
    ASSERT_TRUE(find(ads::kInterstitialName).valid());
    const double shownMs = rt->nowMs() - 1000.0 / 60;  // put up in the frame that has run
    const std::string name = ads::kInterstitialName;
    // The card must ignore an early tap as well as the close button: a click on the card would
    // count as a click on the ad.
    for (const char* part : {ads::kCardSuffix, ads::kCloseSuffix}) {
        const engine::Obj o = find(name + part);
        tap(o.x(), o.y());
        frames(1);
        EXPECT_TRUE(find(ads::kInterstitialName).valid()) << part;
    }
    // The tap is taken in the frame that comes next.
    while (rt->nowMs() + 1000.0 / 60 - shownMs < ads::detail::kTapGuardMs - 20) frames(1);
    const engine::Obj close = find(name + ads::kCloseSuffix);
    tap(close.x(), close.y());
    frames(1);
    EXPECT_TRUE(find(ads::kInterstitialName).valid()) << "still within the half second";
    EXPECT_EQ(scene(), "MainMenu");
    frames(2);
    tap(close.x(), close.y());
    frames(1);
    EXPECT_FALSE(find(ads::kInterstitialName).valid());
    // The ad was closed, not clicked, and the early tap on its card must not have been counted
    // either.
    for (const std::string& line : rt->logLines()) EXPECT_EQ(line.find("house ad clicked"), std::string::npos) << line;
}

TEST_F(ScreensAdsTest, TheInterstitialWaitsForAnOpenAlertToo) {
    settings.interstitialDelayMs = 1500;
    launch("MainMenu", engine::Params(), /*useFakes=*/false);
    // Starts at a value that is no button index, so the 0 expected below proves the handler ran.
    int answered = -2;
    rt->alerts().show("Title", "Message", {"OK"}, [&](int i) { answered = i; });
    // 121 frames, past the 1500 ms delay: the ad is due by now and is held back by the alert
    // alone.
    wait(2000);
    EXPECT_FALSE(find(ads::kInterstitialName).valid()) << "the ad covers the open alert";
    const engine::Obj ok = find("alertButton0");
    tap(ok.x(), ok.y());
    frames(2);
    EXPECT_EQ(answered, 0);
    const engine::Obj close = find(std::string(ads::kInterstitialName) + ads::kCloseSuffix);
    ASSERT_TRUE(close.valid()) << "the ad comes once the alert is closed";
    // The dimmed button shows that the guard counts from when the ad appears, not from when it was
    // due. Otherwise the tap that closed the alert could be followed at once by an unwanted one on
    // the ad.
    EXPECT_DOUBLE_EQ(close.alpha(), ads::detail::kGuardAlpha);
}

TEST_F(ScreensAdsTest, ACoveringAdWaitsForAnOpenAlertAndShowsItsGuardWhenItComes) {
    int closed = 0;
    ::close(openLoopbackListener(closed));  // a port nothing listens on: offline
    // Declared outside the loop so that the port is still open when the second case checks the
    // connection.
    const ListeningPort online;
    struct Case {
        const char* name;
        int port;
        const char* title;
        int button;  // the one the player taps
    };
    // The port decides which alert the share button leads to: with nothing listening the
    // connection check fails, and with a listener the consent dialog comes up, whose second button
    // is Cancel.
    const Case cases[] = {
        {"Connection Failed!", closed, "Connection Failed!", 0},
        {"the consent dialog's Cancel", online.port(), services::LocalSocialNetwork::kConsentTitle, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settings.connectivityHost = "127.0.0.1";
        settings.connectivityPort = c.port;
        launch("GameOverScene", soloResult(), /*useFakes=*/false);
        const engine::Obj share = find("btnShare");
        tap(share.x(), share.y());
        // 250 ms, so the alert has time to open well before the ad is due at 1.5 seconds.
        frames(15);
        settle();
        ASSERT_EQ(rt->alerts().open().size(), 1u);
        EXPECT_EQ(rt->alerts().open()[0].title, c.title);
        wait(2000);  // past the ad's 1.5 s
        EXPECT_FALSE(find(ads::kFullScreenName).valid()) << "the ad covers the open alert";
        const engine::Obj b = find("alertButton" + std::to_string(c.button));
        ASSERT_TRUE(b.valid());
        tap(b.x(), b.y());
        // One frame for the alert to take the tap and close, and a second for the waiting ad to
        // come up. Checking in between shows that the tap reached the alert.
        frames(1);
        EXPECT_TRUE(rt->alerts().open().empty()) << "the tap went to the alert";
        frames(1);
        const engine::Obj close = find(std::string(ads::kFullScreenName) + ads::kCloseSuffix);
        ASSERT_TRUE(close.valid()) << "the ad comes once the alert is closed";
        EXPECT_DOUBLE_EQ(close.alpha(), ads::detail::kGuardAlpha) << "dim while it takes no tap";
        // The guard runs from the ad's late arrival, so its full length is waited out from here.
        wait(ads::detail::kTapGuardMs);
        EXPECT_DOUBLE_EQ(close.alpha(), 1) << "lit once it does";
        tap(close.x(), close.y());
        frames(1);
        EXPECT_FALSE(find(ads::kFullScreenName).valid());
        for (const std::string& line : rt->logLines())
            EXPECT_EQ(line.find("house ad clicked"), std::string::npos) << line;
        // Closing the ad returns the player to the screen it covered.
        EXPECT_EQ(scene(), "GameOverScene");
    }
}

}  // namespace
}  // namespace rk::test
