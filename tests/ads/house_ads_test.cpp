// Our own ad services on the headless runtime: what a player sees and can touch.
#include "ads/house_ads.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "ads/house_cover.hpp"
#include "support/game_fixture.hpp"

namespace rk::test {
namespace {

using ads::HouseAdOptions;
using services::FullScreenEvent;

// A screen with one big touchable area, so the tests see what reaches the scene.
struct BelowScene : engine::Scene {
    // Totals since this scene was built; open() builds a new scene, so both counts start again at
    // zero there.
    int touches = 0, taps = 0;
    void create(const engine::Params&) override {
        auto area = rt().display().newRect(view(), rt().contentWidth() / 2.0, rt().contentHeight() / 2.0,
                                           rt().contentWidth(), rt().contentHeight());
        area.setName("below");
        // Only the Began phase is counted, so a press and its release add one touch, not two.
        area.setTouchListener([this](const engine::TouchEvent& e) {
            if (e.phase == engine::TouchPhase::Began) ++touches;
            return true;
        });
        area.setTapListener([this](const engine::TapEvent&) {
            ++taps;
            return true;
        });
    }
};

// Writes down each callback as a word and the place name, in the order of arrival, so a test can
// compare the whole exchange with an expected list. The two flags set the answers to the
// first-session and display questions; the request question is always answered yes.
class RecordingDelegate : public services::InterstitialDelegate {
public:
    std::vector<std::string> calls;
    // Set these flags before the service can ask: the first-session question comes ahead of the
    // request, the display question only once an ad has arrived.
    bool allowFirstSession = true;
    bool allowDisplay = true;
    bool shouldRequestInterstitial(const std::string& p) override {
        calls.push_back("mayRequest " + p);
        return true;
    }
    bool shouldRequestInterstitialsInFirstSession() override {
        calls.push_back("mayRequestInFirstSession");
        return allowFirstSession;
    }
    bool shouldDisplayInterstitial(const std::string& p) override {
        calls.push_back("mayDisplay " + p);
        return allowDisplay;
    }
    void didDisplayInterstitial(const std::string& p) override { calls.push_back("displayed " + p); }
    void didCloseInterstitial(const std::string& p) override { calls.push_back("closed " + p); }
    void didClickInterstitial(const std::string& p) override { calls.push_back("clicked " + p); }
    void didCacheInterstitial(const std::string& p) override { calls.push_back("cached " + p); }
    void didFailToLoadInterstitial(const std::string& p) override { calls.push_back("failed " + p); }
    void didDismissInterstitial(const std::string& p) override { calls.push_back("dismissed " + p); }
    // Matches a whole entry, place name included: "closed" alone would not find "closed Default".
    bool saw(const std::string& c) const { return std::find(calls.begin(), calls.end(), c) != calls.end(); }
};

// Each test starts on a new runtime with BelowScene under the ads. The services that tests create
// hold a reference to *rt, so they must be destroyed before open() is called again; the looping
// tests do this by declaring them inside the loop body, after open().
class HouseAdsTest : public GameFixture {
protected:
    void SetUp() override { open(); }

    // A fresh device forgets that the interstitial service has started before.
    void open(bool freshDevice = true, const Device& d = {}) {
        // Resetting first ends the old runtime before the state file is removed and the next
        // runtime is built. Assignment alone would build the new one while the old one still
        // existed.
        rt.reset();
        // Removing a file that does not exist is not an error, so this also works when no service
        // has started yet.
        if (freshDevice) std::filesystem::remove(docs / ads::kHouseAdsStateFile);
        rt = std::make_unique<engine::Runtime>(config(d));
        rt->scenes().registerScene("Below", [] { return std::make_unique<BelowScene>(); });
        rt->scenes().gotoScene("Below");
    }
    // The cast is unchecked and the pointer is dereferenced at once, so this relies on open()
    // having registered BelowScene under this name and on the scene being there.
    BelowScene& below() { return *static_cast<BelowScene*>(rt->scenes().find("Below")); }
    // Runs the game clock on by ms (whole frames, rounded up).
    void wait(double ms) { frames(static_cast<long>(std::ceil(ms * 60 / 1000)) + 1); }
    // Until an ad just up takes taps.
    void settle() { wait(ads::detail::kTapGuardMs); }
    // Looks for the text anywhere in any line the current runtime has logged. A negative check
    // therefore covers the log since the last open(), but nothing from the runtimes before it.
    bool logged(const std::string& part) const {
        const auto& l = rt->logLines();
        return std::any_of(l.begin(), l.end(), [&](const std::string& s) { return s.find(part) != std::string::npos; });
    }
    std::string bannerImage() const { return find(ads::kBannerImageName).imagePath(); }

    // Gives back a mediator that is already started with a 60 second rotation and two enabled
    // networks. The space is still empty at that point, so callers run a few frames before they
    // look for the image.
    std::unique_ptr<ads::HouseBannerMediator> banner(const HouseAdOptions& o = {}) {
        auto b = std::make_unique<ads::HouseBannerMediator>(*rt, o);
        b->start(0, 0, 60);
        b->setAutoScaleOnIPad(true);
        // BannerLogHidesTheClientKey searches the log for these same values, so change them in
        // both places.
        b->addNetwork({"keyNetwork", 20, 2, true, {{"clientKey", "0123456789abcdef0123456789abcdef"}}});
        b->addNetwork({"publisherNetwork", 20, 1, true, {{"publisherId", "a0123456789abcd"}}});
        return b;
    }

    // interstitial() hands over whichever delegate is here at the time of the call. A test that
    // wants a clean record replaces it before creating the service, not after.
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
    std::unique_ptr<ads::HouseInterstitialAds> interstitial(const HouseAdOptions& o) {
        auto i = std::make_unique<ads::HouseInterstitialAds>(*rt, o);
        services::InterstitialOptions opts;
        opts.appId = "4f9a2c7e1b3d5f6a8c0e2b4d";
        opts.appSignature = "9c2e4a6b8d0f1e3c5a7b9d1f3e5c7a9b0d2f4e6a";
        opts.delegate = delegate;
        // The delegate and ids go in through configure() before start(), so the service has them
        // when it starts.
        i->configure(opts);
        i->start();
        return i;
    }

    // One list for all requests made through record(); tests that make several requests clear it
    // in between to see the events of one alone.
    std::vector<FullScreenEvent> events;
    std::function<void(FullScreenEvent)> record() {
        return [this](FullScreenEvent e) { events.push_back(e); };
    }
};

// Follows one banner through its rotations, counting only the time it is on screen.
TEST_F(HouseAdsTest, BannerFillsTheTopBarAndRotatesEverySixtySecondsOnScreen) {
    auto b = banner();
    EXPECT_FALSE(b->onScreen()) << "the space fills on the next frame";
    frames(2);
    ASSERT_TRUE(b->onScreen());
    auto img = find(ads::kBannerImageName);
    EXPECT_EQ(bannerImage(), "Images/Ads/banner1.png");
    EXPECT_DOUBLE_EQ(img.width(), W());
    EXPECT_DOUBLE_EQ(img.height(), 50.0 / 480 * H());
    EXPECT_TRUE(find(ads::kBannerGroupName).isVisible());

    // wait() adds one frame: 59000 ms is 3541 frames and the next 1000 ms is 61. With the 2 frames
    // above that makes 3543, still short of the 3600 in a minute, and then 3604, just past it.
    wait(59000);
    EXPECT_EQ(b->bannerIndex(), 1);
    wait(1000);
    EXPECT_EQ(b->bannerIndex(), 2);
    EXPECT_EQ(bannerImage(), "Images/Ads/banner2.png");

    // Hidden time does not count towards the next rotation.
    wait(30000);
    b->hide();
    frames(1);
    EXPECT_FALSE(find(ads::kBannerGroupName).isVisible());
    wait(120000);
    EXPECT_EQ(b->bannerIndex(), 2);
    b->show();
    // 30 seconds before the hiding and 29 after it make 59 on screen, so banner 2 stays; the next
    // second completes its minute. Had the hidden 120 seconds counted, the banner would have
    // changed long before.
    wait(29000);
    EXPECT_EQ(b->bannerIndex(), 2);
    wait(1000);
    EXPECT_EQ(b->bannerIndex(), 3);
    wait(60000);
    EXPECT_EQ(b->bannerIndex(), 1) << "three banners, round and round";
}

// Notes which network serves at the start and after each of three rotations, then adds the same
// two again with one of them disabled.
TEST_F(HouseAdsTest, BannerNetworksShareTheSpaceByWeightAndAreNotDoubledByRestarts) {
    auto b = banner();
    frames(2);
    std::vector<std::string> served{b->servingNetwork()};
    for (int i = 0; i < 3; ++i) {
        wait(60000);
        served.push_back(b->servingNetwork());
    }
    EXPECT_EQ(served, (std::vector<std::string>{"keyNetwork", "publisherNetwork", "keyNetwork", "publisherNetwork"}));

    // The menu starts the mediator and adds both networks again at every visit.
    b->start(0, 0, 60);
    // Adding a name that is already known replaces its settings: the count stays at 2, and the
    // false here takes keyNetwork out of the turns.
    b->addNetwork({"keyNetwork", 20, 2, false, {}});
    b->addNetwork({"publisherNetwork", 20, 1, true, {}});
    EXPECT_EQ(b->networkCount(), 2);
    // Two rotations are needed because with both networks enabled they would alternate, and
    // keyNetwork would get one of the two.
    for (int i = 0; i < 2; ++i) {
        wait(60000);
        EXPECT_EQ(b->servingNetwork(), "publisherNetwork") << "a disabled network serves nothing";
    }
}

TEST_F(HouseAdsTest, BannerTakesTouchesOnItselfOnly) {
    auto b = banner();
    frames(2);
    const double barH = 50.0 / 480 * H();
    // Both a tap and a separate press and release land on the bar, since the scene listens for
    // taps and touches independently and neither may get through.
    tap(W() / 2, barH / 2);
    touch(engine::TouchPhase::Began, 1, 20, barH / 2);
    touch(engine::TouchPhase::Ended, 1, 20, barH / 2);
    frames(1);
    EXPECT_EQ(below().taps, 0);
    EXPECT_EQ(below().touches, 0);
    EXPECT_TRUE(logged("house ad clicked: banner1"));

    // Four units below the bar's lower edge, so a touch area taller than the picture would be
    // noticed.
    tap(W() / 2, barH + 4);
    touch(engine::TouchPhase::Began, 2, 20, H() / 2);
    touch(engine::TouchPhase::Ended, 2, 20, H() / 2);
    frames(1);
    EXPECT_EQ(below().taps, 2) << "the tap, and the short touch is a tap too";
    EXPECT_EQ(below().touches, 2);

    // Hidden, it takes nothing.
    b->hide();
    // The same point that the visible banner kept to itself above; now the tap reaches the scene
    // and makes the third.
    tap(W() / 2, barH / 2);
    frames(1);
    EXPECT_EQ(below().taps, 3);
}

// Separates being up from being drawn: with "nofill" the mediator counts as shown but has no
// picture, while with "off" even start() leaves it not shown.
TEST_F(HouseAdsTest, BannerModes) {
    struct Case {
        const char* mode;
        double delayMs;
        bool shown;          // up (started and not hidden)
        bool onScreenAfter;  // drawn once the delay has passed
    };
    for (const Case& c : {Case{"on", 0, true, true}, Case{"on", 5000, true, true}, Case{"nofill", 0, true, false},
                          Case{"off", 0, false, false}}) {
        SCOPED_TRACE(std::string(c.mode) + " " + std::to_string(c.delayMs));
        open();
        auto b = banner({c.mode, c.delayMs});
        EXPECT_EQ(b->isShown(), c.shown);
        if (c.delayMs > 0) {
            // For the 5000 ms case this stops at 4900 ms, and the wait below carries on to about
            // 10 seconds: past the delay but well before the first rotation.
            wait(c.delayMs - 100);
            EXPECT_FALSE(b->onScreen()) << "a slow network has not filled the space yet";
        }
        wait(c.delayMs + 100);
        EXPECT_EQ(b->onScreen(), c.onScreenAfter);
        EXPECT_EQ(find(ads::kBannerImageName).valid(), c.onScreenAfter);
    }
    // Each open() begins a new log, so this sees only the last case. "off" has to stay at the end
    // of the list.
    EXPECT_TRUE(logged("house banner: off"));
}

TEST_F(HouseAdsTest, BannerShowBeforeAnyStartPutsNothingUp) {
    // Built directly, because the banner() helper would already have started it.
    ads::HouseBannerMediator b(*rt, {});
    b.show();
    frames(5);
    EXPECT_FALSE(b.isShown());
    EXPECT_FALSE(b.onScreen());
    EXPECT_FALSE(find(ads::kBannerGroupName).valid());
}

TEST_F(HouseAdsTest, BannerNeverDrawnUnderACoveringAd) {
    // The mediator is never told about the ad: it must leave the screen by itself while the ad is
    // up and return by itself once the ad is closed, with no hide() or show() from the test.
    auto b = banner();
    frames(2);
    ads::HouseFullScreenAds full(*rt, {"on", 100}, "ios");
    full.start({"", "6b2d4f8a0c1e3b5d7f9a2c4e"});
    full.request(record());
    wait(200);
    ASSERT_TRUE(find(ads::kFullScreenName).valid());
    EXPECT_TRUE(b->isShown()) << "nobody hid it";
    EXPECT_FALSE(b->onScreen());
    EXPECT_FALSE(find(ads::kBannerGroupName).isVisible());
    // An ad that has just come up ignores taps for the guard time, so without this wait the tap on
    // the close button would do nothing.
    settle();
    tap(find(std::string(ads::kFullScreenName) + ads::kCloseSuffix).x(),
        find(std::string(ads::kFullScreenName) + ads::kCloseSuffix).y());
    frames(2);
    EXPECT_TRUE(b->onScreen());
}

TEST_F(HouseAdsTest, BannerLogHidesTheClientKey) {
    auto b = banner();
    frames(2);
    // The publisher id may be read in the log, while the client key may appear in no line; the
    // asterisks show that the key was masked and not just left out.
    EXPECT_TRUE(logged("publisherId a0123456789abcd"));
    EXPECT_FALSE(logged("0123456789abcdef0123456789abcdef"));
    EXPECT_TRUE(logged("clientKey ********"));
}

TEST_F(HouseAdsTest, InterstitialArrivesAfterItsDelayCoversTheScreenAndCloses) {
    auto i = interstitial({"on", 1500});
    i->showInterstitial("Default");
    EXPECT_TRUE(i->requestPending());
    // 1400 ms is 85 frames, about 1417 ms, so the 1500 ms delay is still running. The next 200 ms
    // adds 13 frames and reaches about 1633 ms.
    wait(1400);
    EXPECT_FALSE(find(ads::kInterstitialName).valid());
    wait(200);
    ASSERT_TRUE(find(ads::kInterstitialName).valid());
    EXPECT_EQ(find(std::string(ads::kInterstitialName) + ads::kCardSuffix).imagePath(), "Images/Ads/interstitial.png");
    // The full order of a successful request: the first-session question, the request question,
    // the arrival, the display question, and only then the report that it is displayed.
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"mayRequestInFirstSession", "mayRequest Default",
                                                         "cached Default", "mayDisplay Default", "displayed Default"}));

    // While it is up, nothing reaches the screen below (these points lie beside the card).
    tap(4, H() - 8);
    touch(engine::TouchPhase::Began, 1, 4, H() / 2);
    touch(engine::TouchPhase::Ended, 1, 4, H() / 2);
    frames(2);
    EXPECT_EQ(below().taps, 0);
    EXPECT_EQ(below().touches, 0);

    auto close = find(std::string(ads::kInterstitialName) + ads::kCloseSuffix);
    settle();
    tap(close.x(), close.y());
    frames(1);
    EXPECT_FALSE(find(ads::kInterstitialName).valid());
    // Calling back() on an empty vector is undefined, so the test stops here if nothing was
    // recorded.
    ASSERT_FALSE(delegate->calls.empty());
    // The dismissal is reported before the close, which is why "closed" must be last and
    // "dismissed" is only looked for.
    EXPECT_EQ(delegate->calls.back(), "closed Default");
    EXPECT_TRUE(delegate->saw("dismissed Default"));
    tap(4, H() - 8);
    frames(1);
    EXPECT_EQ(below().taps, 1) << "the screen answers again";
}

// A click also takes the ad down, but it is reported as a click alone: the delegate must not hear
// "closed" as well.
TEST_F(HouseAdsTest, InterstitialClickLogsAndCloses) {
    auto i = interstitial({"on", 0});
    i->showInterstitial("Default");
    frames(3);
    ASSERT_TRUE(find(ads::kInterstitialName).valid());
    settle();
    // Just below the middle of the screen, on the card and away from the close button.
    tap(W() / 2, H() / 2 + 60);
    frames(1);
    EXPECT_FALSE(find(ads::kInterstitialName).valid());
    ASSERT_FALSE(delegate->calls.empty());
    EXPECT_EQ(delegate->calls.back(), "clicked Default");
    EXPECT_FALSE(delegate->saw("closed Default"));
    EXPECT_TRUE(logged("house ad clicked: interstitial"));
}

// Each list shows how far the exchange gets: a refusal ends it at the display question, no fill
// ends it with "failed", and "off" never asks the delegate anything.
TEST_F(HouseAdsTest, InterstitialRefusedNoFillAndOff) {
    struct Case {
        const char* mode;
        bool allowDisplay;
        std::vector<std::string> calls;
    };
    const std::vector<Case> cases = {
        {"on", false, {"mayRequestInFirstSession", "mayRequest Default", "cached Default", "mayDisplay Default"}},
        {"nofill", true, {"mayRequestInFirstSession", "mayRequest Default", "failed Default"}},
        {"off", true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        open();
        // A new delegate for each case, so the calls of the case before do not appear in the
        // comparison.
        delegate = std::make_shared<RecordingDelegate>();
        delegate->allowDisplay = c.allowDisplay;
        auto i = interstitial({c.mode, 500});
        i->showInterstitial("Default");
        wait(600);
        EXPECT_FALSE(find(ads::kInterstitialName).valid());
        EXPECT_EQ(delegate->calls, c.calls);
        // However the request ended, it must not stay pending, or it could hold up the next one.
        EXPECT_FALSE(i->requestPending());
    }
}

TEST_F(HouseAdsTest, InterstitialOneAtATime) {
    auto i = interstitial({"on", 1000});
    i->showInterstitial("Default");
    wait(500);
    i->showInterstitial("Default");  // asked again while the first is on its way
    // About 1100 ms after the first request and 600 after the second. The ad is up only if the
    // first kept its own 1000 ms delay; had the second restarted it, the ad would be due at 1500.
    wait(600);
    ASSERT_TRUE(find(ads::kInterstitialName).valid());
    i->showInterstitial("Default");  // and while it is on screen
    // Long enough for a wrongly queued second or third ad to arrive and be counted below.
    wait(2000);
    EXPECT_EQ(std::count(delegate->calls.begin(), delegate->calls.end(), "displayed Default"), 1);
    EXPECT_EQ(rt->overlay().numChildren(), 1);
}

TEST_F(HouseAdsTest, InterstitialFirstSessionIsRememberedOnTheDevice) {
    delegate->allowFirstSession = false;
    {
        auto i = interstitial({"on", 0});
        EXPECT_TRUE(i->firstSession());
        i->showInterstitial("Default");
        frames(3);
        EXPECT_FALSE(find(ads::kInterstitialName).valid()) << "the delegate said no for the first session";
        // A no to the first-session question ends the matter before the request question is asked.
        EXPECT_FALSE(delegate->saw("mayRequest Default"));
    }
    // The next run on the same device is not the first any more.
    open(false);
    delegate = std::make_shared<RecordingDelegate>();
    // Still refuses a first session, so the ad can only appear if the service found out from the
    // device that this is a later one.
    delegate->allowFirstSession = false;
    auto i = interstitial({"on", 0});
    EXPECT_FALSE(i->firstSession());
    i->showInterstitial("Default");
    frames(3);
    EXPECT_TRUE(find(ads::kInterstitialName).valid());
}

TEST_F(HouseAdsTest, InterstitialLogHidesTheSignature) {
    auto i = interstitial({"on", 0});
    // The app id is logged in full and the signature must not be; both texts have to match the
    // ones in interstitial().
    EXPECT_TRUE(logged("app id 4f9a2c7e1b3d5f6a8c0e2b4d"));
    EXPECT_FALSE(logged("9c2e4a6b8d0f1e3c5a7b9d1f3e5c7a9b0d2f4e6a"));
}

TEST_F(HouseAdsTest, FullScreenArrivesAfterItsDelayAndClosesOrClicks) {
    ads::HouseFullScreenAds full(*rt, {"on", 1500}, "ios");
    full.start({"5a1c3e7b9d2f4a6c8e0b1d3f", "6b2d4f8a0c1e3b5d7f9a2c4e"});
    // Of the two ids, the platform name given to the constructor chooses which is used; "ios"
    // takes the second.
    EXPECT_EQ(full.appId(), "6b2d4f8a0c1e3b5d7f9a2c4e");
    full.request(record());
    wait(1400);
    EXPECT_TRUE(events.empty());
    wait(200);
    EXPECT_EQ(events, (std::vector<FullScreenEvent>{FullScreenEvent::Received, FullScreenEvent::Displayed}));
    EXPECT_EQ(find(std::string(ads::kFullScreenName) + ads::kCardSuffix).imagePath(), "Images/Ads/fullscreen1.png");
    tap(4, H() - 8);
    frames(1);
    EXPECT_EQ(below().taps, 0) << "the ad takes the taps around its card";
    auto close = find(std::string(ads::kFullScreenName) + ads::kCloseSuffix);
    settle();
    tap(close.x(), close.y());
    frames(1);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back(), FullScreenEvent::Closed);
    EXPECT_FALSE(find(ads::kFullScreenName).valid());

    // The next one is the other card; a tap on the card is a click that closes it.
    events.clear();
    full.request(record());
    wait(1600);
    EXPECT_EQ(find(std::string(ads::kFullScreenName) + ads::kCardSuffix).imagePath(), "Images/Ads/fullscreen2.png");
    settle();
    tap(W() / 2, H() / 2);
    frames(1);
    EXPECT_EQ(events, (std::vector<FullScreenEvent>{FullScreenEvent::Received, FullScreenEvent::Displayed,
                                                    FullScreenEvent::Clicked}));
    EXPECT_FALSE(find(ads::kFullScreenName).valid());
    EXPECT_TRUE(logged("house ad clicked: full-screen"));
    // Answered requests must be let go: neither the closed ad nor the clicked one stays in the
    // count.
    EXPECT_EQ(full.pendingRequests(), 0);
}

TEST_F(HouseAdsTest, FullScreenHiddenThroughItsHandle) {
    ads::HouseFullScreenAds full(*rt, {"on", 1000}, "ios");
    full.start({"", "6b2d4f8a0c1e3b5d7f9a2c4e"});

    // Taken off while it is received: it never shows.
    std::shared_ptr<services::FullScreenAdHandle> handle;
    // The handler captures the handle by reference, because the handle does not exist until
    // request() returns. This works because the ad arrives a second later; an event sent during
    // request() would find the pointer still null.
    handle = full.request([&](FullScreenEvent e) {
        events.push_back(e);
        if (e == FullScreenEvent::Received) handle->hide();
    });
    wait(1100);
    // Received without Displayed: the service must look at the handle again after the handler
    // returns, before it puts the ad up.
    EXPECT_EQ(events, (std::vector<FullScreenEvent>{FullScreenEvent::Received}));
    EXPECT_FALSE(find(ads::kFullScreenName).valid());

    // Taken off before it arrives: nothing at all.
    events.clear();
    auto early = full.request(record());
    early->hide();
    wait(1100);
    EXPECT_TRUE(events.empty());

    // Taken off while on screen.
    auto shown = full.request(record());
    wait(1100);
    ASSERT_TRUE(find(ads::kFullScreenName).valid());
    shown->hide();
    frames(1);
    EXPECT_FALSE(find(ads::kFullScreenName).valid());
    shown->hide();  // twice is harmless
    EXPECT_EQ(full.pendingRequests(), 0);
}

TEST_F(HouseAdsTest, FullScreenWithoutAdsSendsNothing) {
    struct Case {
        const char* mode;
        const char* platform;
        services::FullScreenAppIds ids;
        bool started;
    };
    // Four ways to get no ad: no fill, switched off, no id for the platform, and a request without
    // start(). In each the handler hears nothing, not even a failure.
    const std::vector<Case> cases = {
        {"nofill", "ios", {"", "6b2d4f8a0c1e3b5d7f9a2c4e"}, true},
        {"off", "ios", {"", "6b2d4f8a0c1e3b5d7f9a2c4e"}, true},
        {"on", "android", {"", "6b2d4f8a0c1e3b5d7f9a2c4e"}, true},  // the game over screen's ids on Android
        {"on", "ios", {}, false},                                   // asked before it was started
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " " + c.platform);
        open();
        events.clear();
        ads::HouseFullScreenAds full(*rt, {c.mode, 200}, c.platform);
        if (c.started) full.start(c.ids);
        full.request(record());
        // Twice the 200 ms delay, so an ad that was wrongly on its way would have arrived.
        wait(400);
        EXPECT_TRUE(events.empty());
        EXPECT_FALSE(find(ads::kFullScreenName).valid());
        if (std::string(c.platform) == "android") {
            EXPECT_TRUE(logged("no app id on android"));
        }
    }
}

// The inner block ends the services while the runtime lives on. Their display objects must go with
// them, and later frames must not call into them.
TEST_F(HouseAdsTest, ServicesGoneTheirAdsGoToo) {
    {
        ads::HouseFullScreenAds full(*rt, {"on", 0}, "ios");
        full.start({"", "6b2d4f8a0c1e3b5d7f9a2c4e"});
        full.request(record());
        auto i = interstitial({"on", 0});
        i->showInterstitial("Default");
        auto b = banner();
        frames(3);
        EXPECT_EQ(rt->overlay().numChildren(), 2) << "the full-screen ad and the banner; the interstitial gave way";
    }
    EXPECT_EQ(rt->overlay().numChildren(), 0);
    // Reaches the scene only if no invisible touch area of a closed ad is left over it.
    tap(30, H() / 2);
    frames(3);  // timers and listeners of the gone services do nothing
    EXPECT_EQ(below().taps, 1);
}

// The third option is the shortest time between two interstitials, here 60000 ms.
TEST_F(HouseAdsTest, InterstitialFrequencyCapGivesNoFillUntilTheIntervalHasPassed) {
    auto i = interstitial({"on", 0, 60000});
    auto showAndClose = [&] {
        i->showInterstitial("Default");
        frames(3);
        auto close = find(std::string(ads::kInterstitialName) + ads::kCloseSuffix);
        // Without fill there is no close button, and the lookup gives an invalid object. The comma
        // keeps both the wait and the tap under the condition.
        if (close.valid()) settle(), tap(close.x(), close.y());
        frames(1);
    };
    showAndClose();
    EXPECT_EQ(std::count(delegate->calls.begin(), delegate->calls.end(), "displayed Default"), 1);
    wait(30000);
    showAndClose();  // within the minute: no fill
    EXPECT_EQ(std::count(delegate->calls.begin(), delegate->calls.end(), "displayed Default"), 1);
    ASSERT_FALSE(delegate->calls.empty());
    EXPECT_EQ(delegate->calls.back(), "failed Default");
    // 30 and 31 seconds make 61 since the first ad, which is enough. Only 31 have passed since the
    // refused attempt, so this also shows that a refusal does not start the interval again.
    wait(31000);
    showAndClose();
    EXPECT_EQ(std::count(delegate->calls.begin(), delegate->calls.end(), "displayed Default"), 2);
}

}  // namespace
}  // namespace rk::test
