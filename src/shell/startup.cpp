#include "shell/startup.hpp"

#include "ads/placement.hpp"
#include "services/factory.hpp"

namespace rk::shell {

namespace {

// The event lines are padded with dots to one width, so the log reads as a column.
constexpr std::size_t kEventLineLength = 37;

std::string eventLine(const std::string& word) {
    std::string line = word;
    if (line.size() < kEventLineLength) line.append(kEventLineLength - line.size(), '.');
    return line;
}

// Each step is sent when the previous one answers; the answers themselves are not
// looked at. The network is held weakly: a run that has ended (a new start-up replaced
// it) must not be signed in by a late answer.
void startSignIn() {
    const std::shared_ptr<services::GameNetwork> network = services().gameNetwork;
    if (!network) return;
    std::weak_ptr<services::GameNetwork> weak = network;
    network->init("google", [weak](const services::GameNetworkAnswer&) {
        auto net = weak.lock();
        if (!net) return;
        net->login(true, [weak](const services::GameNetworkAnswer&) {
            auto net = weak.lock();
            if (!net) return;
            net->loadLocalPlayer([weak](const services::GameNetworkAnswer&) {
                if (weak.lock()) flags().loggedIntoGC = true;
            });
        });
    });
}

}  // namespace

bool onSystemEvent(const engine::AppEvent& event) {
    engine::Runtime& rt = runtime();
    rt.log("systemEvent " + event.type);
    if (event.type == "applicationSuspend") {
        rt.log(eventLine("suspending"));
        if (flags().shouldPauseGame) flags().gameResume = true;
    } else if (event.type == "applicationResume") {
        rt.log(eventLine("resuming"));
    } else if (event.type == "applicationExit") {
        rt.log(eventLine("exiting"));
    } else if (event.type == "applicationStart") {
        flags().loggedIntoGC = false;
        startSignIn();
    }
    return true;
}

void startUp(engine::Runtime& rt, StartOptions options) {
    // A fresh context per launch (tests launch many times in one process).
    Context& ctx = context();
    ctx.services = Services{};
    ctx.rt = &rt;
    ctx.store = std::make_unique<records::TableStore>(rt.documentsDir());
    ctx.flags = Flags{};

    Services& s = ctx.services;
    Services& given = options.inject;
    s.settings = options.settings;
    s.gameNetwork = given.gameNetwork ? given.gameNetwork : services::makeGameNetwork(rt, s.settings);
    s.socialNetwork = given.socialNetwork ? given.socialNetwork : services::makeSocialNetwork(rt, s.settings);
    s.bannerMediator = given.bannerMediator ? given.bannerMediator : ads::makeBannerMediator(rt, s.settings);
    s.fullScreenAds = given.fullScreenAds ? given.fullScreenAds : ads::makeFullScreenAds(rt, s.settings);
    s.interstitialAds = given.interstitialAds ? given.interstitialAds : ads::makeInterstitialAds(rt, s.settings);

    // Installed before the first frame, which delivers "applicationStart".
    rt.setAppEventHandler(onSystemEvent);

    rt.setDumpSection("flags", [] {
        const Flags& f = flags();
        return engine::Json{
            {"shouldPauseGame", f.shouldPauseGame}, {"gameResume", f.gameResume}, {"loggedIntoGC", f.loggedIntoGC}};
    });

    registerScenes(rt);
    rt.scenes().gotoScene(options.firstScene, options.change, options.params);
}

}  // namespace rk::shell
