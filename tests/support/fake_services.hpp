#pragma once
// One fake per service interface, for every test: each records its calls and answers
// only when the test says so. A test that needs the order across services hands them
// one CallLog.
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "api/ad_services.hpp"
#include "api/game_network.hpp"
#include "api/social_network.hpp"
#include "shell/startup.hpp"

namespace rk::test {

// The calls of several fakes in the order they came, each line named by its service:
// "banner hide", "network unlock ID 100 true", "fullscreen request".
struct CallLog : std::vector<std::string> {
    // Appended to each line: what the test wants to know of the moment of the call.
    std::function<std::string()> stamp;
    void add(const std::string& service, const std::string& call) {
        push_back(service + " " + call + (stamp ? stamp() : std::string()));
    }
};

// What every fake shares: its own calls, and the log it may also write to.
class Recorded {
public:
    std::vector<std::string> calls;
    std::shared_ptr<CallLog> log;
    // Since the last look.
    std::vector<std::string> takeCalls() { return std::exchange(calls, {}); }

protected:
    explicit Recorded(std::string service) : service_(std::move(service)) {}
    void record(const std::string& call) {
        calls.push_back(call);
        if (log) log->add(service_, call);
    }

private:
    std::string service_;
};

// Calls: "init google", "login true", "loadLocalPlayer", "unlock ID 100 true",
// "showAchievements", "resetAchievements". A request waits until answer().
class FakeGameNetwork : public services::GameNetwork, public Recorded {
public:
    FakeGameNetwork() : Recorded("network") {}
    std::deque<services::GameNetworkCallback> pending;

    void init(const std::string& provider, services::GameNetworkCallback answer) override {
        record("init " + provider);
        pending.push_back(std::move(answer));
    }
    void login(bool userInitiated, services::GameNetworkCallback answer) override {
        record(std::string("login ") + (userInitiated ? "true" : "false"));
        pending.push_back(std::move(answer));
    }
    void loadLocalPlayer(services::GameNetworkCallback answer) override {
        record("loadLocalPlayer");
        pending.push_back(std::move(answer));
    }
    void unlockAchievement(const std::string& id, double percent, bool banner) override {
        record("unlock " + id + " " + std::to_string(static_cast<int>(percent)) + (banner ? " true" : " false"));
    }
    void showAchievements() override { record("showAchievements"); }
    void resetAchievements() override { record("resetAchievements"); }

    // Answers the oldest request still waiting; failures by default, which the
    // sign-in must not look at.
    bool answer(bool isError = true) {
        if (pending.empty()) return false;
        auto cb = std::move(pending.front());
        pending.pop_front();
        if (cb) cb({isError, isError ? "failed" : ""});
        return true;
    }
};

// Calls: "login APPID", "request PATH METHOD". The login's listener is kept for the
// test to answer; each request's parameters are kept.
class FakeSocialNetwork : public services::SocialNetwork, public Recorded {
public:
    FakeSocialNetwork() : Recorded("social") {}
    std::vector<services::SocialListener> listeners;
    std::vector<std::map<std::string, std::string>> posts;

    void login(const std::string& appId, const std::vector<std::string>&, services::SocialListener l) override {
        record("login " + appId);
        listeners.push_back(std::move(l));
    }
    void request(const std::string& path, const std::string& method,
                 const std::map<std::string, std::string>& params) override {
        record("request " + path + " " + method);
        posts.push_back(params);
    }
};

// Calls: "start 0 0 60", "autoScale true", "add keyNetwork", "hide", "show".
class FakeBannerMediator : public services::BannerMediator, public Recorded {
public:
    FakeBannerMediator() : Recorded("banner") {}
    std::vector<services::BannerNetwork> networks;
    bool started = false, hidden = false;

    void start(double a, double b, double c) override {
        record("start " + num(a) + " " + num(b) + " " + num(c));
        started = true;
        hidden = false;
    }
    void setAutoScaleOnIPad(bool on) override { record(std::string("autoScale ") + (on ? "true" : "false")); }
    void addNetwork(const services::BannerNetwork& n) override {
        record("add " + n.name);
        networks.push_back(n);
    }
    void hide() override {
        record("hide");
        hidden = true;
    }
    void show() override {
        record("show");
        hidden = false;
    }
    bool isShown() const override { return started && !hidden; }

private:
    static std::string num(double v) { return std::to_string(static_cast<int>(v)); }
};

// Plays the interstitial service: the test decides when an interstitial is ready,
// closed or clicked; the delegate is asked exactly as a service would ask it.
// Calls: "configure", "start", "show PLACE", "hide".
class FakeInterstitialAds : public services::InterstitialAds, public Recorded {
public:
    FakeInterstitialAds() : Recorded("interstitial") {}
    std::vector<services::InterstitialOptions> configured;
    bool displayed = false;
    // Set: an interstitial is already waiting and is offered at once when asked to show.
    bool readyAtOnce = false;

    void configure(const services::InterstitialOptions& o) override {
        configured.push_back(o);
        record("configure");
    }
    void start() override { record("start"); }
    void showInterstitial(const std::string& place) override {
        record("show " + place);
        if (readyAtOnce) ready(place);
    }
    void hideInterstitial() override {
        record("hide");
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

// Calls: "start android=ID ios=ID", "request". Each request's event handler and the
// handle it gave back are kept, for the test to send the service's events.
class FakeFullScreenAds : public services::FullScreenAds, public Recorded {
public:
    FakeFullScreenAds() : Recorded("fullscreen") {}
    struct Handle : services::FullScreenAdHandle {
        bool hidden = false;
        int hides = 0;
        void hide() override {
            hidden = true;
            ++hides;
        }
    };
    struct Request {
        std::function<void(services::FullScreenEvent)> handler;
        std::shared_ptr<Handle> handle;
    };
    std::vector<services::FullScreenAppIds> starts;
    std::vector<Request> requests;
    // Set: an ad is already waiting and is received during the request itself.
    bool receivedAtOnce = false;

    void start(const services::FullScreenAppIds& ids) override {
        record("start android=" + ids.android + " ios=" + ids.ios);
        starts.push_back(ids);
    }
    std::shared_ptr<services::FullScreenAdHandle> request(std::function<void(services::FullScreenEvent)> h) override {
        record("request");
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

// The three ad fakes together, handed to start-up in place of our house ads.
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

// All five, writing to one log.
struct FakeServices : FakeAds {
    std::shared_ptr<FakeGameNetwork> gameNetwork = std::make_shared<FakeGameNetwork>();
    std::shared_ptr<FakeSocialNetwork> socialNetwork = std::make_shared<FakeSocialNetwork>();
    void logTo(const std::shared_ptr<CallLog>& log) const {
        for (Recorded* r : std::initializer_list<Recorded*>{gameNetwork.get(), socialNetwork.get(), banner.get(),
                                                            interstitial.get(), full.get()})
            r->log = log;
    }
    void injectInto(shell::StartOptions& o) const {
        FakeAds::injectInto(o);
        o.inject.gameNetwork = gameNetwork;
        o.inject.socialNetwork = socialNetwork;
    }
};

}  // namespace rk::test
