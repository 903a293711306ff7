#pragma once
#include "support/loopback.hpp"
// The screens on the headless runtime, with services that answer only when told to and
// stand-ins for the match scenes while those are not registered.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/node.hpp"
#include "support/game_fixture.hpp"

namespace rk::test {

// Every call the screens make on the services, in order, one line each.
using CallLog = std::shared_ptr<std::vector<std::string>>;

class FakeGameNetwork : public services::GameNetwork {
public:
    explicit FakeGameNetwork(CallLog log) : log_(std::move(log)) {}
    // The sign-in never completes on its own: tests set loggedIntoGC themselves.
    void init(const std::string&, services::GameNetworkCallback) override {}
    void login(bool, services::GameNetworkCallback) override {}
    void loadLocalPlayer(services::GameNetworkCallback) override {}
    void unlockAchievement(const std::string& id, double, bool) override { log_->push_back("unlock " + id); }
    void showAchievements() override { log_->push_back("showAchievements"); }
    void resetAchievements() override { log_->push_back("resetAchievements"); }

private:
    CallLog log_;
};

class FakeSocialNetwork : public services::SocialNetwork {
public:
    explicit FakeSocialNetwork(CallLog log) : log_(std::move(log)) {}
    void login(const std::string& appId, const std::vector<std::string>&, services::SocialListener l) override {
        log_->push_back("login " + appId);
        listeners.push_back(std::move(l));
    }
    void request(const std::string& path, const std::string& method,
                 const std::map<std::string, std::string>& params) override {
        log_->push_back("request " + path + " " + method);
        posts.push_back(params);
    }
    std::vector<services::SocialListener> listeners;
    std::vector<std::map<std::string, std::string>> posts;

private:
    CallLog log_;
};

class FakeBanner : public services::BannerMediator {
public:
    FakeBanner(CallLog log, const std::unique_ptr<engine::Runtime>& rt) : log_(std::move(log)), rt_(rt) {}
    void start(double a, double b, double c) override {
        log_->push_back("banner start " + std::to_string(int(a)) + " " + std::to_string(int(b)) + " " +
                        std::to_string(int(c)) + (built("btnStats") ? " (menu built)" : ""));
        shown_ = true;
    }
    void setAutoScaleOnIPad(bool on) override {
        log_->push_back(std::string("banner autoscale ") + (on ? "on" : "off"));
    }
    void addNetwork(const services::BannerNetwork& n) override { log_->push_back("banner network " + n.name); }
    void hide() override {
        log_->push_back("banner hide");
        shown_ = false;
    }
    void show() override {
        log_->push_back("banner show");
        shown_ = true;
    }
    bool isShown() const override { return shown_; }

private:
    bool built(const std::string& name) const { return rt_ && rt_->findObject(name).valid(); }
    CallLog log_;
    const std::unique_ptr<engine::Runtime>& rt_;  // the fixture's
    bool shown_ = false;
};

class FakeAdHandle : public services::FullScreenAdHandle {
public:
    void hide() override { ++hides; }
    int hides = 0;
};

class FakeFullScreen : public services::FullScreenAds {
public:
    explicit FakeFullScreen(CallLog log) : log_(std::move(log)) {}
    void start(const services::FullScreenAppIds& ids) override {
        log_->push_back("fullscreen start android=" + ids.android + " ios=" + ids.ios);
    }
    std::shared_ptr<services::FullScreenAdHandle> request(std::function<void(services::FullScreenEvent)> h) override {
        log_->push_back("fullscreen request");
        handlers.push_back(std::move(h));
        handles.push_back(std::make_shared<FakeAdHandle>());
        return handles.back();
    }
    std::vector<std::function<void(services::FullScreenEvent)>> handlers;
    std::vector<std::shared_ptr<FakeAdHandle>> handles;

private:
    CallLog log_;
};

class FakeInterstitial : public services::InterstitialAds {
public:
    FakeInterstitial(CallLog log, const std::unique_ptr<engine::Runtime>& rt) : log_(std::move(log)), rt_(rt) {}
    void configure(const services::InterstitialOptions&) override {
        log_->push_back("interstitial configure" + state());
    }
    void start() override { log_->push_back("interstitial start" + state()); }
    void showInterstitial(const std::string&) override { log_->push_back("interstitial show" + state()); }
    void hideInterstitial() override {}

private:
    // Whether the menu had been built at the moment of the call.
    std::string state() const { return rt_ && rt_->findObject("btnSolo").valid() ? " (menu built)" : ""; }
    CallLog log_;
    const std::unique_ptr<engine::Runtime>& rt_;  // the fixture's
};

// A stand-in for a match scene: remembers each build and its parameters.
struct MatchBuild {
    std::string scene;
    engine::Params params;
};

class FakeMatch : public engine::Scene {
public:
    explicit FakeMatch(std::vector<MatchBuild>* builds) : builds_(builds) {}
    void create(const engine::Params& params) override {
        builds_->push_back({sceneName(), params});
        engine::Obj r = rt().display().newRect(view(), rt().contentWidth() / 2.0, rt().contentHeight() / 2.0,
                                               rt().contentWidth(), rt().contentHeight(), engine::Color{0, 0, 0, 255});
        r.setName("fakeMatch");
    }

private:
    std::vector<MatchBuild>* builds_;
};

// Devices and the content areas they give.
struct Area {
    const char* name;
    Device device;
    int width, height;
};

inline const std::vector<Area>& allAreas() {
    static const std::vector<Area> areas = {
        {"iPhone 320x480", {"iPhone", 640, 960}, 320, 480},    {"iPhone 320x568", {"iPhone", 640, 1136}, 320, 568},
        {"Android 320x570", {"Android", 720, 1280}, 320, 570}, {"Android 320x512", {"Android", 480, 800}, 320, 512},
        {"iPad 360x480", {"iPad", 768, 1024}, 360, 480},
    };
    return areas;
}

class ScreensTest : public GameFixture {
protected:
    static constexpr int kPressFrames = 12;  // 200 ms
    static constexpr int kFadeFrames = 30;   // 500 ms

    CallLog calls = std::make_shared<std::vector<std::string>>();
    std::shared_ptr<FakeGameNetwork> gameNetwork;
    std::shared_ptr<FakeSocialNetwork> socialNetwork;
    std::shared_ptr<FakeFullScreen> fullScreen;
    std::vector<MatchBuild> matchBuilds;
    bool fakeMatches = false;  // true when a stand-in replaced a missing match scene
    // The port the internet check connects to; 0: nothing listens (offline).
    int connectivityPort = 0;

    // Starts the game directly in scene (no fade) on the given device.
    void start(const std::string& scene, engine::Params params = engine::Params::object(), const Device& d = {}) {
        shell::StartOptions o;
        o.settings.connectivityHost = "127.0.0.1";
        o.settings.connectivityPort = connectivityPort ? connectivityPort : closedPort();
        o.settings.connectivityTimeoutMs = 500;
        gameNetwork = std::make_shared<FakeGameNetwork>(calls);
        socialNetwork = std::make_shared<FakeSocialNetwork>(calls);
        fullScreen = std::make_shared<FakeFullScreen>(calls);
        o.inject.gameNetwork = gameNetwork;
        o.inject.socialNetwork = socialNetwork;
        o.inject.fullScreenAds = fullScreen;
        o.inject.bannerMediator = std::make_shared<FakeBanner>(calls, rt);
        o.inject.interstitialAds = std::make_shared<FakeInterstitial>(calls, rt);
        boot(scene, std::move(params), d, std::move(o));
        for (const char* m : {"1player", "2player", "dummyScene"}) {
            if (rt->scenes().isRegistered(m)) continue;
            fakeMatch(m);
            fakeMatches = true;
        }
    }

    // Replaces a scene by a stand-in that records its builds.
    void fakeMatch(const std::string& name) {
        rt->scenes().registerScene(name, [this] { return std::make_unique<FakeMatch>(&matchBuilds); });
    }

    // A scene change as another screen would ask for it.
    void go(const std::string& scene, const engine::Params& params = engine::Params::object()) {
        rt->scenes().gotoScene(scene, engine::noEffect(), params);
        frames(1);
    }

    void tapOn(const std::string& name) {
        engine::Obj o = find(name);
        ASSERT_TRUE(o.valid()) << name;
        auto [x, y] = centre(o);
        tap(x, y);
    }

    // Where an object is drawn: the world position of its centre.
    std::pair<double, double> centre(const engine::Obj& o) const {
        auto n = nodeOf(o);
        double l, t, r, b;
        n->localBox(l, t, r, b);
        double x, y;
        n->worldTransform().apply((l + r) / 2, (t + b) / 2, x, y);
        return {x, y};
    }
    struct Box {
        double l, t, r, b;
    };
    Box worldBox(const engine::Obj& o) const {
        auto n = nodeOf(o);
        double l, t, r, b;
        n->localBox(l, t, r, b);
        const auto m = n->worldTransform();
        double x1, y1, x2, y2;
        m.apply(l, t, x1, y1);
        m.apply(r, b, x2, y2);
        return {std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
    }
    static bool overlap(const Box& a, const Box& b) { return a.l < b.r && b.l < a.r && a.t < b.b && b.t < a.b; }

    // Through a press animation and the fade that follows it.
    void pressAndFade() { frames(kPressFrames + kFadeFrames + 2); }

    // The x scale of an object after each of the next n frames.
    std::vector<double> scaleTrack(const std::string& name, int n) {
        engine::Obj o = find(name);
        std::vector<double> v;
        for (int i = 0; i < n; ++i) {
            frames(1);
            v.push_back(o.xScale());
        }
        return v;
    }
    // One press animation from the frame its tap is delivered: up for 6 frames, down
    // for 6 (a frame is 1/60 s).
    static double pressScaleAt(int frame) {
        if (frame <= 0) return 1;
        if (frame <= 6) return 1 + 0.2 * frame / 6;
        if (frame <= 12) return 1.2 - 0.2 * (frame - 6) / 6;
        return 1;
    }

    std::vector<std::string> held() const { return rt->scenes().heldNames(); }
    bool isHeld(const std::string& s) const { return rt->scenes().isHeld(s); }
    std::vector<std::string> callsStartingWith(const std::string& prefix) const {
        std::vector<std::string> v;
        for (auto& c : *calls)
            if (c.rfind(prefix, 0) == 0) v.push_back(c);
        return v;
    }

private:
    static int closedPort() {
        // Bind and close again: nothing listens there for the rest of the test.
        ListeningPort p;
        return p.port();
    }
};

}  // namespace rk::test
