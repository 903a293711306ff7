#pragma once
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace rk::services {

// One banner network added to the mediator.
struct BannerNetwork {
    std::string name;
    int weight = 0;
    int backfillPriority = 0;
    bool enabled = true;
    std::map<std::string, std::string> settings;  // may hold secrets: never log them
};

class BannerMediator {
public:
    virtual ~BannerMediator() = default;
    virtual void start(double a, double b, double c) = 0;  // puts the banner up
    virtual void setAutoScaleOnIPad(bool on) = 0;
    virtual void addNetwork(const BannerNetwork& network) = 0;
    virtual void hide() = 0;
    virtual void show() = 0;
    virtual bool isShown() const = 0;
};

enum class FullScreenEvent { Received, Displayed, Clicked, Closed };

class FullScreenAdHandle {
public:
    virtual ~FullScreenAdHandle() = default;
    virtual void hide() = 0;  // takes the ad off the screen
};

struct FullScreenAppIds {
    std::string android;
    std::string ios;
};

class FullScreenAds {
public:
    virtual ~FullScreenAds() = default;
    virtual void start(const FullScreenAppIds& ids) = 0;
    virtual std::shared_ptr<FullScreenAdHandle> request(std::function<void(FullScreenEvent)> handler) = 0;
};

// The game's answers to the interstitial service's questions and notices.
class InterstitialDelegate {
public:
    virtual ~InterstitialDelegate() = default;
    virtual bool shouldRequestInterstitial(const std::string& place) = 0;
    virtual bool shouldRequestInterstitialsInFirstSession() = 0;
    virtual bool shouldDisplayInterstitial(const std::string& place) = 0;
    virtual void didDisplayInterstitial(const std::string& place) = 0;
    virtual void didCloseInterstitial(const std::string& place) = 0;
    virtual void didClickInterstitial(const std::string& place) = 0;
    virtual void didCacheInterstitial(const std::string& place) = 0;
    virtual void didFailToLoadInterstitial(const std::string& place) = 0;
    virtual void didDismissInterstitial(const std::string& place) = 0;
};

struct InterstitialOptions {
    std::string appId;
    std::string appSignature;  // secret
    std::string appVersion;
    std::string appBundle;
    std::shared_ptr<InterstitialDelegate> delegate;
};

class InterstitialAds {
public:
    virtual ~InterstitialAds() = default;
    virtual void configure(const InterstitialOptions& options) = 0;
    virtual void start() = 0;
    virtual void showInterstitial(const std::string& place = "Default") = 0;
    // Takes an interstitial on screen off it (nothing when none is up).
    virtual void hideInterstitial() = 0;
};

}  // namespace rk::services
