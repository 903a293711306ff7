#include "ads/placement.hpp"

#include "ads/house_ads.hpp"
#include "game/context.hpp"

namespace rk::ads {

namespace {

using services::FullScreenEvent;

// House banners fill their space at once; the settings have no delay for them.
constexpr double kBannerDelayMs = 0;

// The screen whose building step is running right now. While a screen is being built
// the scene manager still names the screen being left, but an answer given during the
// build concerns the screen being built.
std::string gBuilding;

struct Building {
    std::string previous;
    explicit Building(const char* scene) : previous(gBuilding) { gBuilding = scene; }
    ~Building() { gBuilding = previous; }
};

engine::Runtime* runtimeOrNull() { return shell::context().rt; }

void log(const std::string& line) {
    if (auto* rt = runtimeOrNull()) rt->log("ads: " + line);
}

// Asked at the moment of each answer, never remembered from the request.
std::string currentScene() {
    if (!gBuilding.empty()) return gBuilding;
    auto* rt = runtimeOrNull();
    return rt ? rt->scenes().currentName() : std::string();
}

const services::Settings& settings() { return shell::services().settings; }

void hideBanner() {
    if (auto b = shell::services().bannerMediator) b->hide();
}

void showBanner() {
    if (auto b = shell::services().bannerMediator) b->show();
}

// Covering ads on screen now, as their notices tell: the menu's banner start must not
// put the banner over one (an interstitial may show during the menu's build).
struct Covers {
    std::weak_ptr<services::BannerMediator> banner;  // the run's mediator: a new run starts at 0
    int up = 0;
};
Covers gCovers;

int& coversUp() {
    auto current = shell::services().bannerMediator;
    if (gCovers.banner.expired() || gCovers.banner.lock() != current) gCovers = {current, 0};
    return gCovers.up;
}
void coverShown() { ++coversUp(); }
void coverGone() {
    if (coversUp() > 0) --coversUp();
}

std::string masked(const std::string& secret) { return secret.empty() ? "(none)" : services::kMaskedSecret; }

class MenuInterstitialDelegate : public services::InterstitialDelegate {
public:
    bool shouldRequestInterstitial(const std::string&) override { return true; }
    // Interstitials may appear from the app's very first run.
    bool shouldRequestInterstitialsInFirstSession() override { return true; }
    bool shouldDisplayInterstitial(const std::string&) override {
        const std::string now = currentScene();
        if (now == "MainMenu") return true;
        log("interstitial refused: the main menu is no longer on screen (now " + (now.empty() ? "none" : now) + ")");
        return false;
    }
    void didDisplayInterstitial(const std::string&) override {
        coverShown();
        hideBanner();
    }
    void didCloseInterstitial(const std::string&) override {
        coverGone();
        showBanner();
    }
    void didClickInterstitial(const std::string&) override {
        coverGone();
        showBanner();
    }
    void didCacheInterstitial(const std::string&) override {}
    void didFailToLoadInterstitial(const std::string&) override {}
    void didDismissInterstitial(const std::string&) override {}
};

// The handle of a request, known once the request returns; an arrival that has to be
// taken off before then is taken off as soon as it is known.
struct AdRef {
    std::shared_ptr<services::FullScreenAdHandle> handle;
    bool takeOff = false;
    bool onScreen = false;

    void hide() {
        if (handle)
            handle->hide();
        else
            takeOff = true;
        gone();
    }
    void displayed() {
        if (!onScreen) coverShown();
        onScreen = true;
    }
    void gone() {
        if (onScreen) coverGone();
        onScreen = false;
    }
    void known(std::shared_ptr<services::FullScreenAdHandle> h) {
        handle = std::move(h);
        if (takeOff && handle) handle->hide();
    }
};

std::function<void(FullScreenEvent)> settingsHandler(std::shared_ptr<AdRef> ref) {
    return [ref](FullScreenEvent e) {
        switch (e) {
            case FullScreenEvent::Received:
                // Ours to choose: an ad that arrives once the player has left the settings
                // screen would cover whatever came next, perhaps a match in play.
                if (currentScene() != "Settings") {
                    log("the settings screen's full-screen ad arrived after the player left: taken off");
                    ref->hide();
                }
                break;
            case FullScreenEvent::Displayed:
                ref->displayed();
                hideBanner();
                break;
            case FullScreenEvent::Clicked:
            case FullScreenEvent::Closed:
                ref->gone();
                showBanner();
                break;
        }
    };
}

std::function<void(FullScreenEvent)> gameOverHandler(std::shared_ptr<AdRef> ref) {
    return [ref](FullScreenEvent e) {
        switch (e) {
            case FullScreenEvent::Received:
                if (currentScene() != "GameOverScene") {
                    log("the game over screen's full-screen ad arrived after the player left: taken off");
                    ref->hide();
                }
                break;
            case FullScreenEvent::Displayed:
                ref->displayed();
                hideBanner();
                break;
            // The game over screen leaves the banner hidden after its ad.
            case FullScreenEvent::Clicked:
            case FullScreenEvent::Closed:
                ref->gone();
                break;
        }
    };
}

std::string describe(const services::FullScreenAppIds& ids) {
    return "android id " + (ids.android.empty() ? std::string("(empty)") : ids.android) + ", ios id " +
           (ids.ios.empty() ? std::string("(empty)") : ids.ios);
}

}  // namespace

std::vector<services::BannerNetwork> bannerNetworks(const services::Settings& s) {
    services::BannerNetwork first;
    first.name = kKeyNetwork;
    first.weight = 20;
    first.backfillPriority = 2;
    first.enabled = true;
    first.settings = {{"clientKey", s.bannerClientKey}, {"testMode", "false"}};
    services::BannerNetwork second;
    second.name = kPublisherNetwork;
    second.weight = 20;
    second.backfillPriority = 1;
    second.enabled = true;
    second.settings = {{"publisherId", s.bannerPublisherId}, {"appIdentifier", kAppBundle}, {"testMode", "false"}};
    return {first, second};
}

services::InterstitialOptions interstitialOptions(const services::Settings& s) {
    services::InterstitialOptions o;
    o.appId = s.interstitialAppId;
    o.appSignature = s.interstitialSignature;
    o.appVersion = kAppVersion;
    o.appBundle = kAppBundle;
    o.delegate = makeMenuInterstitialDelegate();
    return o;
}

services::FullScreenAppIds settingsScreenAppIds(const services::Settings& s) {
    return {s.fullScreenAndroidId, s.fullScreenIosId};
}

services::FullScreenAppIds gameOverAppIds(const services::Settings& s) { return {"", s.fullScreenIosId}; }

std::shared_ptr<services::InterstitialDelegate> makeMenuInterstitialDelegate() {
    return std::make_shared<MenuInterstitialDelegate>();
}

std::shared_ptr<services::BannerMediator> makeBannerMediator(engine::Runtime& rt, const services::Settings& s) {
    return std::make_shared<HouseBannerMediator>(rt, HouseAdOptions{s.bannerMode, kBannerDelayMs});
}

std::shared_ptr<services::FullScreenAds> makeFullScreenAds(engine::Runtime& rt, const services::Settings& s) {
    return std::make_shared<HouseFullScreenAds>(rt, HouseAdOptions{s.fullScreenMode, s.fullScreenDelayMs}, s.platform);
}

std::shared_ptr<services::InterstitialAds> makeInterstitialAds(engine::Runtime& rt, const services::Settings& s) {
    return std::make_shared<HouseInterstitialAds>(
        rt, HouseAdOptions{s.interstitialMode, s.interstitialDelayMs, s.interstitialMinIntervalMs});
}

void beforeMainMenuBuilt() {
    Building building("MainMenu");
    auto ads = shell::services().interstitialAds;
    if (!ads) return;
    const auto options = interstitialOptions(settings());
    log("interstitial service configured (app id " + options.appId + ", signature " + masked(options.appSignature) +
        ", version " + options.appVersion + ", bundle " + options.appBundle + ") and started");
    ads->configure(options);
    ads->start();
}

void mainMenuFirstStep() {
    Building building("MainMenu");
    if (auto ads = shell::services().interstitialAds) ads->showInterstitial();
}

void mainMenuLastStep() {
    Building building("MainMenu");
    auto banner = shell::services().bannerMediator;
    if (!banner) return;
    log("banner mediator started (0, 0, 60), two networks");
    banner->start(0, 0, 60);
    banner->setAutoScaleOnIPad(true);
    for (const auto& n : bannerNetworks(settings())) banner->addNetwork(n);
    if (coversUp() > 0) {
        log("banner kept hidden: an ad covers the screen");
        banner->hide();
    }
}

void settingsScreenBuilt() {
    Building building("Settings");
    hideBanner();
    auto ads = shell::services().fullScreenAds;
    if (!ads) return;
    const auto ids = settingsScreenAppIds(settings());
    log("full-screen service started for the settings screen (" + describe(ids) + "), one ad requested");
    ads->start(ids);
    auto ref = std::make_shared<AdRef>();
    ref->known(ads->request(settingsHandler(ref)));
}

void gameOverFirstStep() {
    Building building("GameOverScene");
    hideBanner();
    auto ads = shell::services().fullScreenAds;
    if (!ads) return;
    const auto ids = gameOverAppIds(settings());
    log("full-screen service started for the game over screen (" + describe(ids) + ")");
    ads->start(ids);
}

std::shared_ptr<services::FullScreenAdHandle> gameOverLastStep() {
    Building building("GameOverScene");
    auto ads = shell::services().fullScreenAds;
    if (!ads) return {};
    log("full-screen ad requested for the game over screen");
    auto ref = std::make_shared<AdRef>();
    auto handle = ads->request(gameOverHandler(ref));
    ref->known(handle);
    return handle;
}

}  // namespace rk::ads
