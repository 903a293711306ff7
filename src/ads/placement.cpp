#include "ads/placement.hpp"

#include <functional>
#include <vector>

namespace rk::ads {

namespace {

using services::FullScreenEvent;

// What the screens hand to the services.
constexpr const char* kAppBundle = "com.morv.rinkora.iphone";
constexpr const char* kAppVersion = "1.0";
constexpr const char* kKeyNetwork = "keyNetwork";              // the first banner network
constexpr const char* kPublisherNetwork = "publisherNetwork";  // the second

std::string masked(const std::string& secret) { return secret.empty() ? "(none)" : services::kMaskedSecret; }

std::string describe(const services::FullScreenAppIds& ids) {
    return "android id " + (ids.android.empty() ? std::string("(empty)") : ids.android) + ", ios id " +
           (ids.ios.empty() ? std::string("(empty)") : ids.ios);
}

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

services::FullScreenAppIds settingsScreenAppIds(const services::Settings& s) {
    return {s.fullScreenAndroidId, s.fullScreenIosId};
}

services::FullScreenAppIds gameOverAppIds(const services::Settings& s) { return {"", s.fullScreenIosId}; }

}  // namespace

struct AdRef;

struct Placement::State {
    engine::Runtime& rt;
    const services::Services& services;
    // The screen whose building step is running right now. While a screen is being
    // built the scene manager still names the screen being left, but an answer given
    // during the build concerns the screen being built.
    std::string building;
    // Covering ads on screen now, as their notices tell: the menu's banner start must
    // not put the banner over one (an interstitial may show during the menu's build).
    int coversUp = 0;
    bool menuLeaving = false;
    // The full-screen requests of this run whose ads may be up.
    std::vector<std::weak_ptr<AdRef>> fullScreenAds;

    void log(const std::string& line) const { rt.log("ads: " + line); }

    // Asked at the moment of each answer, never remembered from the request.
    std::string currentScene() const { return building.empty() ? rt.scenes().currentName() : building; }

    void hideBanner() const {
        if (auto b = services.bannerMediator) b->hide();
    }
    void showBanner() const {
        if (auto b = services.bannerMediator) b->show();
    }
    void coverShown() { ++coversUp; }
    void coverGone() {
        if (coversUp > 0) --coversUp;
    }
};

namespace {

// Names the screen being built for as long as one placement step runs.
struct Building {
    Placement::State& state;
    std::string previous;
    Building(Placement::State& s, const char* scene) : state(s), previous(s.building) { s.building = scene; }
    ~Building() { state.building = previous; }
};

class MenuInterstitialDelegate : public services::InterstitialDelegate {
public:
    explicit MenuInterstitialDelegate(std::weak_ptr<Placement::State> state) : state_(std::move(state)) {}
    bool shouldRequestInterstitial(const std::string&) override { return true; }
    // Interstitials may appear from the app's very first run.
    bool shouldRequestInterstitialsInFirstSession() override { return true; }
    bool shouldDisplayInterstitial(const std::string&) override {
        auto s = state_.lock();
        if (!s) return false;
        const std::string now = s->currentScene();
        if (now == "MainMenu" && !s->menuLeaving) return true;
        if (now == "MainMenu") {
            s->log("interstitial refused: the player is leaving the main menu");
            return false;
        }
        s->log("interstitial refused: the main menu is no longer on screen (now " + (now.empty() ? "none" : now) + ")");
        return false;
    }
    void didDisplayInterstitial(const std::string&) override {
        if (auto s = state_.lock()) {
            s->coverShown();
            s->hideBanner();
        }
    }
    void didCloseInterstitial(const std::string&) override { coverGone(); }
    void didClickInterstitial(const std::string&) override { coverGone(); }
    void didCacheInterstitial(const std::string&) override {}
    void didFailToLoadInterstitial(const std::string&) override {}
    void didDismissInterstitial(const std::string&) override {}

private:
    std::weak_ptr<Placement::State> state_;
    void coverGone() {
        if (auto s = state_.lock()) {
            s->coverGone();
            s->showBanner();
        }
    }
};

}  // namespace

// The handle of a request, known once the request returns; an arrival that has to be
// taken off before then is taken off as soon as it is known.
struct AdRef {
    std::weak_ptr<Placement::State> state;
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
        if (!onScreen)
            if (auto s = state.lock()) s->coverShown();
        onScreen = true;
    }
    void gone() {
        if (onScreen)
            if (auto s = state.lock()) s->coverGone();
        onScreen = false;
    }
    void known(std::shared_ptr<services::FullScreenAdHandle> h) {
        handle = std::move(h);
        if (takeOff && handle) handle->hide();
    }
};

namespace {

std::shared_ptr<AdRef> newAdRef(const std::shared_ptr<Placement::State>& s) {
    auto ref = std::make_shared<AdRef>(AdRef{s});
    std::erase_if(s->fullScreenAds, [](auto& w) { return w.expired(); });
    s->fullScreenAds.push_back(ref);
    return ref;
}

// The answers to a full-screen request made for `screen`. An ad that arrives once the
// player has left that screen is ours to take off: it would cover whatever came next,
// perhaps a match in play. The game over screen leaves the banner hidden after its ad.
std::function<void(FullScreenEvent)> fullScreenHandler(const std::shared_ptr<AdRef>& ref, const std::string& screen,
                                                       const std::string& what, bool bannerBack) {
    return [ref, screen, what, bannerBack](FullScreenEvent e) {
        auto s = ref->state.lock();
        if (!s) return;
        switch (e) {
            case FullScreenEvent::Received:
                if (s->currentScene() != screen) {
                    s->log("the " + what + "'s full-screen ad arrived after the player left: taken off");
                    ref->hide();
                }
                break;
            case FullScreenEvent::Displayed:
                ref->displayed();
                s->hideBanner();
                break;
            case FullScreenEvent::Clicked:
            case FullScreenEvent::Closed:
                ref->gone();
                if (bannerBack) s->showBanner();
                break;
        }
    };
}

}  // namespace

Placement::Placement(engine::Runtime& rt, const services::Services& services)
    : state_(std::make_shared<State>(State{rt, services})) {}

void Placement::prepareMenuInterstitial() {
    State& s = *state_;
    Building building(s, "MainMenu");
    auto ads = s.services.interstitialAds;
    if (!ads) return;
    services::InterstitialOptions o;
    o.appId = s.services.settings.interstitialAppId;
    o.appSignature = s.services.settings.interstitialSignature;
    o.appVersion = kAppVersion;
    o.appBundle = kAppBundle;
    o.delegate = std::make_shared<MenuInterstitialDelegate>(state_);
    s.menuLeaving = false;  // a new menu
    s.log("interstitial service configured (app id " + o.appId + ", signature " + masked(o.appSignature) +
          ", version " + o.appVersion + ", bundle " + o.appBundle + ") and started");
    ads->configure(o);
    ads->start();
}

void Placement::askForMenuInterstitial() {
    Building building(*state_, "MainMenu");
    if (auto ads = state_->services.interstitialAds) ads->showInterstitial();
}

void Placement::startMenuBanner() {
    State& s = *state_;
    Building building(s, "MainMenu");
    auto banner = s.services.bannerMediator;
    if (!banner) return;
    s.log("banner mediator started (0, 0, 60), two networks");
    banner->start(0, 0, 60);
    banner->setAutoScaleOnIPad(true);
    for (const auto& n : bannerNetworks(s.services.settings)) banner->addNetwork(n);
    if (s.coversUp > 0) {
        s.log("banner kept hidden: an ad covers the screen");
        banner->hide();
    }
}

void Placement::menuLeaving() { state_->menuLeaving = true; }

void Placement::clearForMatch() {
    State& s = *state_;
    if (s.coversUp == 0) return;
    s.log("a match starts: the ad on screen is taken off");
    if (auto ads = s.services.interstitialAds) ads->hideInterstitial();
    for (auto& w : s.fullScreenAds)
        if (auto ref = w.lock(); ref && ref->onScreen) ref->hide();
    s.coversUp = 0;
}

void Placement::requestSettingsAd() {
    State& s = *state_;
    Building building(s, "Settings");
    s.hideBanner();
    auto ads = s.services.fullScreenAds;
    if (!ads) return;
    const auto ids = settingsScreenAppIds(s.services.settings);
    s.log("full-screen service started for the settings screen (" + describe(ids) + "), one ad requested");
    ads->start(ids);
    auto ref = newAdRef(state_);
    ref->known(ads->request(fullScreenHandler(ref, "Settings", "settings screen", true)));
}

void Placement::prepareGameOverAd() {
    State& s = *state_;
    Building building(s, "GameOverScene");
    s.hideBanner();
    auto ads = s.services.fullScreenAds;
    if (!ads) return;
    const auto ids = gameOverAppIds(s.services.settings);
    s.log("full-screen service started for the game over screen (" + describe(ids) + ")");
    ads->start(ids);
}

std::shared_ptr<services::FullScreenAdHandle> Placement::requestGameOverAd() {
    State& s = *state_;
    Building building(s, "GameOverScene");
    auto ads = s.services.fullScreenAds;
    if (!ads) return {};
    s.log("full-screen ad requested for the game over screen");
    auto ref = newAdRef(state_);
    auto handle = ads->request(fullScreenHandler(ref, "GameOverScene", "game over screen", false));
    ref->known(handle);
    return handle;
}

}  // namespace rk::ads
