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
#include "support/fake_services.hpp"
#include "support/game_fixture.hpp"

namespace rk::test {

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

    // Every call the screens make on the services, in order; a line made while the
    // main menu is built ends in " (menu built)".
    std::shared_ptr<CallLog> calls = std::make_shared<CallLog>();
    FakeServices fakes;
    std::shared_ptr<FakeGameNetwork>& gameNetwork = fakes.gameNetwork;
    std::shared_ptr<FakeSocialNetwork>& socialNetwork = fakes.socialNetwork;
    std::shared_ptr<FakeFullScreenAds>& fullScreen = fakes.full;
    std::vector<MatchBuild> matchBuilds;
    bool fakeMatches = false;  // true when a stand-in replaced a missing match scene
    // The port the internet check connects to; 0: nothing listens (offline).
    int connectivityPort = 0;

    // Starts the game directly in scene (no fade) on the given device.
    void start(const std::string& scene, engine::Params params = engine::Params(), const Device& d = {}) {
        shell::StartOptions o;
        o.settings.connectivityHost = "127.0.0.1";
        o.settings.connectivityPort = connectivityPort ? connectivityPort : closedPort();
        o.settings.connectivityTimeoutMs = 500;
        fakes = FakeServices{};
        fakes.logTo(calls);
        calls->stamp = [this] { return rt && find("btnSolo").valid() ? " (menu built)" : ""; };
        fakes.injectInto(o);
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
    void go(const std::string& scene, const engine::Params& params = engine::Params()) {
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
