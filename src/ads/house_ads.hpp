#pragma once
// Our own ad services: house ads that promote the game's own modes and settings. They
// draw on the runtime's overlay layer and keep all timing on the game clock.
#include <memory>
#include <string>

#include "api/ad_services.hpp"
#include "api/settings.hpp"
#include "engine/runtime.hpp"

namespace rk::ads {

// How a house service behaves. mode "on": an ad is ready delayMs after it is asked
// for (a long delay makes a slow service); "nofill": asked, but never an ad; "off":
// the service does nothing at all.
struct HouseAdOptions {
    std::string mode = "on";
    double delayMs = 0;
    // Interstitials only: after one is shown, asks within this time get no fill, so a
    // player moving about the menus is not met by an ad at every visit.
    double minIntervalMs = 0;
};

// Names of the overlay objects, for tests, dumps and scripts.
inline constexpr const char* kBannerGroupName = "houseBanner";
inline constexpr const char* kBannerImageName = "houseBannerImage";
inline constexpr const char* kInterstitialName = "houseInterstitial";
inline constexpr const char* kFullScreenName = "houseFullScreen";
// Children of a covering ad, each prefixed with the ad's name: "...Card", "...Close".
inline constexpr const char* kCardSuffix = "Card";
inline constexpr const char* kCloseSuffix = "Close";

// True while an interstitial or a full-screen house ad covers the screen.
bool houseCoverUp(engine::Runtime& rt);

// Banners across the top bar area: W by 50/480 H at the top of the content area,
// rotating among three house banners every refresh period (the third start value, in
// seconds) for as long as they are on screen.
class HouseBannerMediator : public services::BannerMediator {
public:
    HouseBannerMediator(engine::Runtime& rt, HouseAdOptions options);
    ~HouseBannerMediator() override;
    void start(double x, double y, double refreshSeconds) override;
    void setAutoScaleOnIPad(bool on) override;
    void addNetwork(const services::BannerNetwork& network) override;
    void hide() override;
    void show() override;
    // Started and not hidden (whether or not a banner has filled the space yet).
    bool isShown() const override;

    // Drawn right now: shown, filled and not under a covering ad.
    bool onScreen() const;
    // 1 to 3: the house banner in the space; 0 before the first fill.
    int bannerIndex() const;
    // The network that served the banner in the space.
    std::string servingNetwork() const;
    int networkCount() const;

    struct Impl;

private:
    std::shared_ptr<Impl> impl_;
};

// The interstitial over the main menu: asks the delegate before it requests and before
// it displays, and tells it what happened.
class HouseInterstitialAds : public services::InterstitialAds {
public:
    HouseInterstitialAds(engine::Runtime& rt, HouseAdOptions options);
    ~HouseInterstitialAds() override;
    void configure(const services::InterstitialOptions& options) override;
    void start() override;
    void showInterstitial(const std::string& place = "Default") override;
    void hideInterstitial() override;

    // The first start on this device (no earlier run had started the service).
    bool firstSession() const;
    bool requestPending() const;

    struct Impl;

private:
    std::shared_ptr<Impl> impl_;
};

// Full-screen ads, one per request, each ready after the delay.
class HouseFullScreenAds : public services::FullScreenAds {
public:
    HouseFullScreenAds(engine::Runtime& rt, HouseAdOptions options, std::string platform);
    ~HouseFullScreenAds() override;
    void start(const services::FullScreenAppIds& ids) override;
    std::shared_ptr<services::FullScreenAdHandle> request(
        std::function<void(services::FullScreenEvent)> handler) override;

    // The app id in use for this platform (empty until started, or when the platform's id is empty).
    std::string appId() const;
    int pendingRequests() const;

    struct Impl;

private:
    std::shared_ptr<Impl> impl_;
};

// The three house services as the settings describe them.
std::shared_ptr<services::BannerMediator> makeBannerMediator(engine::Runtime& rt, const services::Settings& s);
std::shared_ptr<services::FullScreenAds> makeFullScreenAds(engine::Runtime& rt, const services::Settings& s);
std::shared_ptr<services::InterstitialAds> makeInterstitialAds(engine::Runtime& rt, const services::Settings& s);

// Where the house interstitial remembers that it has started once on this device.
inline constexpr const char* kHouseAdsStateFile = "houseAds.json";

}  // namespace rk::ads
