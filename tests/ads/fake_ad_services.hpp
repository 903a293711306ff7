#pragma once
// Ad services that record every call and answer only when the test says so.
#include <memory>
#include <string>
#include <vector>

#include "api/ad_services.hpp"
#include "shell/startup.hpp"

namespace rk::test {

class FakeBannerMediator : public services::BannerMediator {
public:
    std::vector<std::string> calls;  // "start 0 0 60", "autoScale true", "add keyNetwork", "hide", "show"
    std::vector<services::BannerNetwork> networks;
    bool started = false, hidden = false;

    void start(double a, double b, double c) override {
        calls.push_back("start " + num(a) + " " + num(b) + " " + num(c));
        started = true;
        hidden = false;
    }
    void setAutoScaleOnIPad(bool on) override { calls.push_back(std::string("autoScale ") + (on ? "true" : "false")); }
    void addNetwork(const services::BannerNetwork& n) override {
        calls.push_back("add " + n.name);
        networks.push_back(n);
    }
    void hide() override {
        calls.push_back("hide");
        hidden = true;
    }
    void show() override {
        calls.push_back("show");
        hidden = false;
    }
    bool isShown() const override { return started && !hidden; }
    // Hides and shows since the last look.
    std::vector<std::string> takeCalls() { return std::exchange(calls, {}); }

private:
    static std::string num(double v) { return std::to_string(static_cast<int>(v)); }
};

// Plays the interstitial service: the test decides when an interstitial is ready,
// closed or clicked; the delegate is asked exactly as a service would ask it.
class FakeInterstitialAds : public services::InterstitialAds {
public:
    std::vector<services::InterstitialOptions> configured;
    std::vector<std::string> calls;  // "configure", "start", "show PLACE"
    bool displayed = false;
    // Set: an interstitial is already waiting and is offered at once when asked to show.
    bool readyAtOnce = false;

    void configure(const services::InterstitialOptions& o) override {
        configured.push_back(o);
        calls.push_back("configure");
    }
    void start() override { calls.push_back("start"); }
    void showInterstitial(const std::string& place) override {
        calls.push_back("show " + place);
        if (readyAtOnce) ready(place);
    }
    void hideInterstitial() override {
        calls.push_back("hide");
        displayed = false;
    }

    services::InterstitialDelegate& delegate() { return *configured.back().delegate; }
    // An interstitial is ready: ask whether it may show, and show it if so.
    bool ready(const std::string& place = "Default") {
        delegate().didCacheInterstitial(place);
        if (!delegate().shouldDisplayInterstitial(place)) return false;
        displayed = true;
        delegate().didDisplayInterstitial(place);
        return true;
    }
    void close(const std::string& place = "Default") {
        displayed = false;
        delegate().didDismissInterstitial(place);
        delegate().didCloseInterstitial(place);
    }
    void click(const std::string& place = "Default") {
        displayed = false;
        delegate().didDismissInterstitial(place);
        delegate().didClickInterstitial(place);
    }
};

class FakeFullScreenAds : public services::FullScreenAds {
public:
    struct Handle : services::FullScreenAdHandle {
        bool hidden = false;
        void hide() override { hidden = true; }
    };
    struct Request {
        std::function<void(services::FullScreenEvent)> handler;
        std::shared_ptr<Handle> handle;
    };
    std::vector<services::FullScreenAppIds> starts;
    std::vector<Request> requests;
    // Set: an ad is already waiting and is received during the request itself.
    bool receivedAtOnce = false;

    void start(const services::FullScreenAppIds& ids) override { starts.push_back(ids); }
    std::shared_ptr<services::FullScreenAdHandle> request(std::function<void(services::FullScreenEvent)> h) override {
        requests.push_back({std::move(h), std::make_shared<Handle>()});
        auto handle = requests.back().handle;
        if (receivedAtOnce) send(requests.size() - 1, services::FullScreenEvent::Received);
        return handle;
    }
    void send(size_t i, services::FullScreenEvent e) { requests.at(i).handler(e); }
    // The service's usual order: received, then displayed unless taken off meanwhile.
    bool arrive(size_t i) {
        send(i, services::FullScreenEvent::Received);
        if (requests.at(i).handle->hidden) return false;
        send(i, services::FullScreenEvent::Displayed);
        return true;
    }
};

// The three fakes together, handed to start-up in place of our own services.
struct FakeAds {
    std::shared_ptr<FakeBannerMediator> banner = std::make_shared<FakeBannerMediator>();
    std::shared_ptr<FakeInterstitialAds> interstitial = std::make_shared<FakeInterstitialAds>();
    std::shared_ptr<FakeFullScreenAds> full = std::make_shared<FakeFullScreenAds>();
    void injectInto(shell::StartOptions& o) const {
        o.inject.bannerMediator = banner;
        o.inject.interstitialAds = interstitial;
        o.inject.fullScreenAds = full;
    }
};

}  // namespace rk::test
