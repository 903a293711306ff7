// Where the ad services are set up and asked, and how banner, interstitial and
// full-screen ads give way, with stand-in screens that make the screens' calls.
#include "ads/placement.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "ads/house_ads.hpp"
#include "ads/house_cover.hpp"
#include "support/fake_services.hpp"
#include "support/game_fixture.hpp"

namespace rk::test {
namespace {

using services::FullScreenEvent;

// A screen whose load and create steps are given by the test.
struct StandIn : engine::Scene {
    // Either step may be left empty, and calling an empty std::function throws, so load and create
    // test theirs before the call. Screens without ad calls are registered with neither.
    std::function<void()> onLoad, onCreate;
    void load() override {
        if (onLoad) onLoad();
    }
    void create(const engine::Params&) override {
        if (onCreate) onCreate();
    }
};

class PlacementTest : public GameFixture {
protected:
    FakeAds fakes;
    // These three are references into fakes, not copies. Assigning a new fake to banner therefore
    // changes what the next launch injects, which is how the looping tests start each pass with
    // empty records. fakes has to be declared before them, since members are initialised in
    // declaration order.
    std::shared_ptr<FakeBannerMediator>& banner = fakes.banner;
    std::shared_ptr<FakeInterstitialAds>& interstitial = fakes.interstitial;
    std::shared_ptr<FakeFullScreenAds>& full = fakes.full;
    std::shared_ptr<services::FullScreenAdHandle> adHandle;  // the game over screen's
    // Copied into the start options by launch, so a change made after that has no effect on the
    // running game.
    services::Settings settings;

    // Starts the game with the fakes (or our house services) and the stand-in screens.
    void launch(bool useFakes = true, const std::string& first = "Blank") {
        shell::StartOptions o;
        o.settings = settings;
        if (useFakes) fakes.injectInto(o);
        boot("Blank", {}, {}, o);
        standIn("Blank");
        // The menu prepares its interstitial while loading and asks for it on creation, before it
        // starts the banner. The order matters: an interstitial that is ready at once is displayed
        // before the banner has been started.
        standIn(
            "MainMenu", [this] { game->ads.prepareMenuInterstitial(); },
            [this] {
                game->ads.askForMenuInterstitial();
                game->ads.startMenuBanner();
            });
        standIn("Settings", {}, [this] { game->ads.requestSettingsAd(); });
        standIn("GameOverScene", {}, [this] {
            game->ads.prepareGameOverAd();
            adHandle = game->ads.requestGameOverAd();
        });
        // These screens make no ad calls of their own, so a banner call recorded while one of them
        // is up must come from somewhere else.
        for (const char* s : {"Loading", "Loading2", "GameModeSelection", "Stats", "1player", "2player"}) standIn(s);
        rt->scenes().gotoScene(first);
    }
    void standIn(const std::string& name, const std::function<void()>& load = {},
                 const std::function<void()>& create = {}) {
        // load and create are captured by value because the factory outlives this call and runs
        // again whenever the screen is rebuilt. Capturing the reference parameters would leave
        // them dangling.
        rt->scenes().registerScene(name, [load, create] {
            auto s = std::make_unique<StandIn>();
            s->onLoad = load;
            s->onCreate = create;
            return s;
        });
    }
    // As the screens leave: a 500 ms fade, and the screen left is removed.
    void leaveFor(const std::string& next) {
        // The name is read before gotoScene, while the current scene is still the one being left.
        // Removing that scene makes the next visit build it anew. Just one frame runs here, so on
        // return the 500 ms fade, about 30 frames, is still under way; a test that needs it
        // finished has to wait.
        const std::string from = scene();
        rt->scenes().gotoScene(next, engine::fade(500));
        rt->scenes().removeScene(from);
        frames(1);
    }
    // Rounds up to whole frames at 60 a second and adds one, so the time has surely passed: 1000
    // ms gives 60 + 1 = 61 frames, and 500 ms gives 31.
    void wait(double ms) { frames(static_cast<long>(std::ceil(ms * 60 / 1000)) + 1); }
    // Finds the text anywhere within a line, whereas count below matches whole entries.
    bool logged(const std::string& part) const {
        const auto& l = rt->logLines();
        return std::any_of(l.begin(), l.end(), [&](const std::string& s) { return s.find(part) != std::string::npos; });
    }
    size_t count(const std::vector<std::string>& v, const std::string& x) const {
        return static_cast<size_t>(std::count(v.begin(), v.end(), x));
    }
};

TEST_F(PlacementTest, EachMenuBuildConfiguresStartsAndAsksTheInterstitialThenStartsTheBanner) {
    settings.interstitialAppId = "0123456789abcdef01234567";
    settings.interstitialSignature = "fedcba9876543210fedcba9876543210fedcba98";
    settings.bannerClientKey = "00112233445566778899aabbccddeeff";
    settings.bannerPublisherId = "b0123456789abcd";
    launch();
    leaveFor("MainMenu");
    EXPECT_EQ(interstitial->calls, (std::vector<std::string>{"configure", "start", "show Default"}));
    // Stops the test here if nothing was configured, since back() on an empty vector is undefined.
    ASSERT_FALSE(interstitial->configured.empty());
    const auto& o = interstitial->configured.back();
    EXPECT_EQ(o.appId, "0123456789abcdef01234567");
    EXPECT_EQ(o.appSignature, "fedcba9876543210fedcba9876543210fedcba98");
    EXPECT_EQ(o.appVersion, "1.0");
    EXPECT_EQ(o.appBundle, "com.morv.rinkora.iphone");
    ASSERT_TRUE(o.delegate);

    // Compares the whole list, so an extra call, a missing one or a changed order fails, including
    // a stray hide or show.
    EXPECT_EQ(banner->calls,
              (std::vector<std::string>{"start 0 0 60", "autoScale true", "add keyNetwork", "add publisherNetwork"}));
    ASSERT_EQ(banner->networks.size(), 2u);
    const auto& first = banner->networks[0];
    EXPECT_EQ(first.weight, 20);
    EXPECT_EQ(first.backfillPriority, 2);
    EXPECT_TRUE(first.enabled);
    EXPECT_EQ(first.settings, (std::map<std::string, std::string>{{"clientKey", "00112233445566778899aabbccddeeff"},
                                                                  {"testMode", "false"}}));
    const auto& second = banner->networks[1];
    EXPECT_EQ(second.weight, 20);
    EXPECT_EQ(second.backfillPriority, 1);
    EXPECT_TRUE(second.enabled);
    EXPECT_EQ(second.settings, (std::map<std::string, std::string>{{"publisherId", "b0123456789abcd"},
                                                                   {"appIdentifier", "com.morv.rinkora.iphone"},
                                                                   {"testMode", "false"}}));
    EXPECT_TRUE(banner->isShown()) << "the start puts the banner up";

    // Every visit builds the menu anew, and sets everything up anew.
    leaveFor("Stats");
    // The menu was removed on the way to Stats, so this builds a second one. The fakes keep their
    // records across both visits: two starts, and two networks added each time, which makes four.
    leaveFor("MainMenu");
    EXPECT_EQ(interstitial->calls,
              (std::vector<std::string>{"configure", "start", "show Default", "configure", "start", "show Default"}));
    EXPECT_EQ(count(banner->calls, "start 0 0 60"), 2u);
    EXPECT_EQ(banner->networks.size(), 4u);
}

TEST_F(PlacementTest, DelegateAnswersRequestsYesFromTheVeryFirstRun) {
    launch();
    leaveFor("MainMenu");
    // The fake hands back the delegate from the latest configure, so the menu must have been built
    // before this line.
    auto& d = interstitial->delegate();
    EXPECT_TRUE(d.shouldRequestInterstitial("Default"));
    EXPECT_TRUE(d.shouldRequestInterstitial("Somewhere else"));
    EXPECT_TRUE(d.shouldRequestInterstitialsInFirstSession());
    EXPECT_TRUE(d.shouldDisplayInterstitial("Default"));
    // Cached, failed and dismissed notices change nothing.
    banner->takeCalls();
    // The calls from the menu's start were taken just before, so anything recorded now comes from
    // these three notices.
    d.didCacheInterstitial("Default");
    d.didFailToLoadInterstitial("Default");
    d.didDismissInterstitial("Default");
    EXPECT_TRUE(banner->takeCalls().empty());
    EXPECT_TRUE(banner->isShown());
}

TEST_F(PlacementTest, FirstRunOfHouseInterstitialsShowsOneOverTheMenu) {
    settings.interstitialDelayMs = 1000;
    launch(/*useFakes=*/false);
    leaveFor("MainMenu");
    // The cast gives null if the game was started with some other service, so the assertion also
    // proves that launch injected no fake.
    auto house = std::dynamic_pointer_cast<ads::HouseInterstitialAds>(game->services.interstitialAds);
    ASSERT_TRUE(house);
    EXPECT_TRUE(house->firstSession());
    // Runs 61 frames on top of the one in leaveFor, which is enough for the 1000 ms delay to run
    // out.
    wait(1000);
    EXPECT_TRUE(find(ads::kInterstitialName).valid());
}

TEST_F(PlacementTest, LeavingTheMenuBeforeItsInterstitialIsReadyRefusesItAndKeepsTheBanner) {
    for (const char* next : {"GameModeSelection", "2player", "Stats"}) {
        SCOPED_TRACE(next);
        // Replaced before launch, which injects whatever these references hold at that moment.
        // Records from the previous pass cannot leak into this one.
        banner = std::make_shared<FakeBannerMediator>();
        interstitial = std::make_shared<FakeInterstitialAds>();
        launch();
        leaveFor("MainMenu");
        // 37 frames, longer than the 500 ms fade, so the menu is fully in before the player leaves
        // it.
        wait(600);
        banner->takeCalls();
        // Written out instead of using leaveFor, which would run a frame. The first ready() below
        // thus asks straight after the change of screen was requested, the earliest moment at
        // which the answer must be no.
        rt->scenes().gotoScene(next, engine::fade(500));
        rt->scenes().removeScene("MainMenu");
        // Ready during the fade, and again once the next screen is fully there.
        EXPECT_FALSE(interstitial->ready());
        wait(600);
        EXPECT_FALSE(interstitial->ready());
        EXPECT_FALSE(interstitial->displayed);
        EXPECT_TRUE(banner->takeCalls().empty()) << "the banner is not hidden for it";
        EXPECT_TRUE(banner->isShown());
    }
    EXPECT_TRUE(logged("interstitial refused"));
}

TEST_F(PlacementTest, InterstitialOverTheMenuHidesTheBannerUntilClosedOrClicked) {
    for (const char* how : {"close", "click"}) {
        SCOPED_TRACE(how);
        banner = std::make_shared<FakeBannerMediator>();
        interstitial = std::make_shared<FakeInterstitialAds>();
        launch();
        leaveFor("MainMenu");
        // Ready while the menu is still fading in: it is already the menu's turn.
        ASSERT_TRUE(interstitial->ready());
        EXPECT_FALSE(banner->isShown());
        ASSERT_FALSE(banner->calls.empty());
        EXPECT_EQ(banner->calls.back(), "hide");
        if (std::string(how) == "close")
            interstitial->close();
        else
            interstitial->click();
        // close() and click() both send the dismissed notice first and then their own, so the last
        // banner call is looked at after the full pair.
        EXPECT_EQ(banner->calls.back(), "show");
        EXPECT_TRUE(banner->isShown());
    }
}

TEST_F(PlacementTest, InterstitialReadyWhileTheMenuIsBeingBuiltMayShow) {
    // Makes the fake run the whole exchange inside showInterstitial, that is, while the menu's
    // create step is still running and before it starts the banner.
    interstitial->readyAtOnce = true;
    launch();
    leaveFor("MainMenu");
    EXPECT_TRUE(interstitial->displayed);
    // The menu starts the banner after it, at its last step; the banner stays under.
    EXPECT_EQ(banner->calls, (std::vector<std::string>{"hide", "start 0 0 60", "autoScale true", "add keyNetwork",
                                                       "add publisherNetwork", "hide"}));
    // The second hide is what keeps it down. The first sets hidden, then start clears it again as
    // a mediator's start puts the banner up, so without a hide after the start the banner would
    // stand over the interstitial.
    EXPECT_FALSE(banner->isShown());
    interstitial->close();
    EXPECT_TRUE(banner->isShown());
    // The next visit's start puts it up as usual.
    interstitial->readyAtOnce = false;
    // With the flag off no interstitial answers the new menu's request, so its banner start is not
    // followed by a hide.
    leaveFor("Stats");
    leaveFor("MainMenu");
    EXPECT_TRUE(banner->isShown());
}

TEST_F(PlacementTest, SettingsHidesTheBannerAndItsAdBringsItBackWhenClosedOrClicked) {
    settings.fullScreenAndroidId = "aaaaaaaaaaaaaaaaaaaaaaaa";
    settings.fullScreenIosId = "bbbbbbbbbbbbbbbbbbbbbbbb";
    for (FullScreenEvent end : {FullScreenEvent::Closed, FullScreenEvent::Clicked}) {
        banner = std::make_shared<FakeBannerMediator>();
        full = std::make_shared<FakeFullScreenAds>();
        launch();
        leaveFor("MainMenu");
        banner->takeCalls();
        leaveFor("Settings");
        // This hide comes from entering the screen, before the ad service has answered at all.
        EXPECT_EQ(banner->takeCalls(), (std::vector<std::string>{"hide"}));
        ASSERT_EQ(full->starts.size(), 1u);
        EXPECT_EQ(full->starts[0].android, "aaaaaaaaaaaaaaaaaaaaaaaa");
        EXPECT_EQ(full->starts[0].ios, "bbbbbbbbbbbbbbbbbbbbbbbb");
        ASSERT_EQ(full->requests.size(), 1u);

        wait(1000);
        full->send(0, FullScreenEvent::Received);
        EXPECT_TRUE(banner->takeCalls().empty()) << "received changes nothing";
        full->send(0, FullScreenEvent::Displayed);
        // The banner is already down, but the displayed event hides it again. The end event then
        // brings one show, so hides and shows do not have to pair up.
        EXPECT_EQ(banner->takeCalls(), (std::vector<std::string>{"hide"}));
        full->send(0, end);
        EXPECT_EQ(banner->takeCalls(), (std::vector<std::string>{"show"}));
        EXPECT_TRUE(banner->isShown()) << "back on the settings screen";
        EXPECT_EQ(scene(), "Settings");
        // The player never left Settings, so the ad had no reason to be taken off.
        EXPECT_FALSE(full->requests[0].handle->hidden);
    }
}

TEST_F(PlacementTest, SettingsAdArrivingAfterThePlayerLeftIsTakenOff) {
    launch();
    leaveFor("MainMenu");
    leaveFor("Settings");
    leaveFor("MainMenu");
    ASSERT_EQ(full->requests.size(), 1u);
    // arrive() returns false when the handle was hidden during the received event. The displayed
    // event is then never sent, so the banner the new menu started stays up.
    EXPECT_FALSE(full->arrive(0));
    EXPECT_TRUE(full->requests[0].handle->hidden);
    EXPECT_TRUE(banner->isShown());
}

TEST_F(PlacementTest, GameOverAdArrivingAfterHomeOrRestartIsTakenOffAtOnce) {
    for (const char* next : {"MainMenu", "1player", "2player"}) {
        SCOPED_TRACE(next);
        banner = std::make_shared<FakeBannerMediator>();
        full = std::make_shared<FakeFullScreenAds>();
        launch();
        leaveFor("MainMenu");
        leaveFor("GameModeSelection");
        leaveFor("1player");
        banner->takeCalls();
        leaveFor("GameOverScene");
        EXPECT_EQ(banner->takeCalls(), (std::vector<std::string>{"hide"}));
        ASSERT_EQ(full->requests.size(), 1u);
        ASSERT_TRUE(adHandle);
        // The screen holds the very handle the service made, not a wrapper, so hiding either is
        // hiding the same ad.
        EXPECT_EQ(adHandle, full->requests[0].handle);
        // 19 frames, less than the 500 ms fade: the player leaves while the game over screen is
        // still coming in.
        wait(300);
        leaveFor(next);
        // With the screen's handle gone, the late ad has to be taken off by the event handler
        // itself. The fake's request still owns the handle, so the result can be read afterwards.
        adHandle.reset();  // the screen, and its adHandle, are gone
        EXPECT_FALSE(full->arrive(0)) << "taken off as it arrives";
        EXPECT_TRUE(full->requests[0].handle->hidden);
        // Counts hides instead of expecting an empty list, because going to MainMenu rightly
        // records the banner's start calls.
        EXPECT_EQ(count(banner->takeCalls(), "hide"), 0u) << "it never displayed";
    }
}

TEST_F(PlacementTest, GameOverAdOnTheScreenHidesTheBannerAndLeavesItHidden) {
    launch();
    leaveFor("MainMenu");
    leaveFor("2player");
    leaveFor("GameOverScene");
    ASSERT_EQ(full->requests.size(), 1u);
    ASSERT_TRUE(full->arrive(0));
    EXPECT_FALSE(full->requests[0].handle->hidden);
    ASSERT_FALSE(banner->calls.empty());
    EXPECT_EQ(banner->calls.back(), "hide");
    // Unlike the Settings ad, neither ending brings the banner back here; that is left to the next
    // menu.
    full->send(0, FullScreenEvent::Closed);
    full->send(0, FullScreenEvent::Clicked);
    EXPECT_FALSE(banner->isShown());
    // Home: the menu starts the mediator again, which puts the banner back up.
    leaveFor("MainMenu");
    EXPECT_TRUE(banner->isShown());
}

TEST_F(PlacementTest, GameOverAdReceivedDuringTheBuildStays) {
    // The received event is sent inside request(), before the handle has been returned to the
    // caller. The handler must cope with that, and must already count the screen being built as
    // the current one.
    full->receivedAtOnce = true;
    launch();
    leaveFor("1player");
    leaveFor("GameOverScene");
    ASSERT_EQ(full->requests.size(), 1u);
    EXPECT_FALSE(full->requests[0].handle->hidden);
}

TEST_F(PlacementTest, GameOverStartsTheServiceWithAnEmptyAndroidId) {
    // An Android id is set on purpose, to show that the game over request leaves it out while the
    // Settings request passes both ids on.
    settings.fullScreenAndroidId = "aaaaaaaaaaaaaaaaaaaaaaaa";
    settings.fullScreenIosId = "bbbbbbbbbbbbbbbbbbbbbbbb";
    launch();
    leaveFor("1player");
    leaveFor("GameOverScene");
    ASSERT_EQ(full->starts.size(), 1u);
    EXPECT_EQ(full->starts[0].android, "");
    EXPECT_EQ(full->starts[0].ios, "bbbbbbbbbbbbbbbbbbbbbbbb");
    EXPECT_EQ(full->requests.size(), 1u);
}

TEST_F(PlacementTest, HouseAdsOnAndroidHaveNoGameOverAdButASettingsAd) {
    settings.platform = "android";
    settings.fullScreenDelayMs = 200;
    launch(/*useFakes=*/false);
    leaveFor("GameOverScene");
    // Well past the 200 ms delay, so finding nothing means no ad is coming, not that it is late.
    // The same wait on Settings below does find one.
    wait(500);
    EXPECT_FALSE(find(ads::kFullScreenName).valid());
    leaveFor("MainMenu");
    leaveFor("Settings");
    wait(500);
    EXPECT_TRUE(find(ads::kFullScreenName).valid());
}

TEST_F(PlacementTest, NoBannerBeforeTheFirstMenuAndOtherScreensLeaveItAlone) {
    // Enters Loading directly, so no menu has been built and the banner has never been started.
    launch(true, "Loading");
    leaveFor("Loading2");
    wait(2000);
    EXPECT_TRUE(banner->calls.empty());
    EXPECT_FALSE(banner->isShown());
    leaveFor("MainMenu");
    // Drops the menu's own start calls, so the check after the loop covers just the four screens
    // visited.
    banner->takeCalls();
    for (const char* s : {"GameModeSelection", "1player", "Stats", "2player"}) {
        leaveFor(s);
        wait(600);
    }
    EXPECT_TRUE(banner->takeCalls().empty());
    EXPECT_TRUE(banner->isShown());
}

TEST_F(PlacementTest, MissingServicesAreSkipped) {
    launch();
    // Taken away after launch, whose first screen makes no ad calls, so the three screens below
    // meet null services from their first call.
    game->services.bannerMediator.reset();
    game->services.interstitialAds.reset();
    game->services.fullScreenAds.reset();
    leaveFor("MainMenu");
    leaveFor("Settings");
    leaveFor("GameOverScene");
    // Without a service the request gives back a null handle, which the screen has to accept.
    EXPECT_FALSE(adHandle);
    frames(5);
}

TEST_F(PlacementTest, SecretsNeverReachTheLog) {
    settings.bannerClientKey = "00112233445566778899aabbccddeeff";
    settings.interstitialSignature = "fedcba9876543210fedcba9876543210fedcba98";
    settings.interstitialAppId = "0123456789abcdef01234567";
    // Short delays let the house ads come up within the 500 ms waits, so that what is logged on
    // showing them is searched too, not just the setup.
    settings.interstitialDelayMs = 100;
    settings.fullScreenDelayMs = 100;
    launch(/*useFakes=*/false);
    leaveFor("MainMenu");
    wait(500);
    leaveFor("Settings");
    wait(500);
    leaveFor("GameOverScene");
    wait(500);
    // The id and the mask serve as the control: they prove the settings did reach the log, without
    // which the two absences below would prove nothing.
    EXPECT_TRUE(logged("0123456789abcdef01234567")) << "ids are logged";
    EXPECT_TRUE(logged(services::kMaskedSecret));
    EXPECT_FALSE(logged("00112233445566778899aabbccddeeff"));
    EXPECT_FALSE(logged("fedcba9876543210fedcba9876543210fedcba98"));
}

// With our own services, the banner never stands over a covering ad.
TEST_F(PlacementTest, HouseBannerGivesWayToTheInterstitialAndTheSettingsAd) {
    // Long enough for the banner to be seen on its own first, before the ad comes and covers the
    // screen.
    settings.interstitialDelayMs = 1500;
    settings.fullScreenDelayMs = 1500;
    launch(/*useFakes=*/false);
    auto house = std::dynamic_pointer_cast<ads::HouseBannerMediator>(game->services.bannerMediator);
    ASSERT_TRUE(house);
    leaveFor("MainMenu");
    frames(2);
    EXPECT_TRUE(house->onScreen());
    wait(1500);
    ASSERT_TRUE(find(ads::kInterstitialName).valid());
    EXPECT_FALSE(house->isShown()) << "hidden by the delegate";
    wait(ads::detail::kTapGuardMs);  // until the ad takes taps
    auto close = find(std::string(ads::kInterstitialName) + ads::kCloseSuffix);
    tap(close.x(), close.y());
    frames(1);
    EXPECT_TRUE(house->onScreen());

    leaveFor("Settings");
    // Hidden as soon as the screen is entered, a full 1500 ms before its ad is due.
    EXPECT_FALSE(house->isShown());
    wait(1500);
    ASSERT_TRUE(find(ads::kFullScreenName).valid());
    wait(ads::detail::kTapGuardMs);
    close = find(std::string(ads::kFullScreenName) + ads::kCloseSuffix);
    tap(close.x(), close.y());
    frames(1);
    EXPECT_TRUE(house->onScreen()) << "its closed ad brings the banner back";
}

}  // namespace
}  // namespace rk::test
