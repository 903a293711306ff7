#include "shell/startup.hpp"

#include "ads/house_ads.hpp"
#include "engine/state_dump.hpp"
#include "screens/online_screen.hpp"
#include "services/factory.hpp"
#include "shell/splash.hpp"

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
// looked at. The network and the run are held weakly: a run that has ended must not be
// signed in by a late answer.
void startSignIn(game::GameContext& game) {
    const std::shared_ptr<services::GameNetwork> network = game.services.gameNetwork;
    if (!network) return;
    std::weak_ptr<services::GameNetwork> weak = network;
    game::GameContext* g = &game;
    const std::weak_ptr<const void> run = game.lifetime();
    network->init("google", [weak, g, run](const services::GameNetworkAnswer&) {
        auto net = weak.lock();
        if (!net) return;
        net->login(true, [weak, g, run](const services::GameNetworkAnswer&) {
            auto net = weak.lock();
            if (!net) return;
            net->loadLocalPlayer([weak, g, run](const services::GameNetworkAnswer&) {
                if (weak.lock() && !run.expired()) g->flags.loggedIntoGC = true;
            });
        });
    });
}

}  // namespace

bool onSystemEvent(game::GameContext& game, const engine::AppEvent& event) {
    engine::Runtime& rt = game.rt;
    game::Flags& flags = game.flags;
    rt.log("systemEvent " + event.type);
    if (event.type == "applicationSuspend") {
        rt.log(eventLine("suspending"));
        if (flags.shouldPauseGame) flags.gameResume = true;
    } else if (event.type == "applicationResume") {
        rt.log(eventLine("resuming"));
    } else if (event.type == "applicationExit") {
        rt.log(eventLine("exiting"));
    } else if (event.type == "applicationStart") {
        flags.loggedIntoGC = false;
        startSignIn(game);
    }
    return true;
}

std::unique_ptr<game::GameContext> startUp(engine::Runtime& rt, const StartOptions& options) {
    services::Services s;
    const services::Services& given = options.inject;
    s.settings = options.settings;
    s.gameNetwork = given.gameNetwork ? given.gameNetwork : services::makeGameNetwork(rt, s.settings);
    s.socialNetwork = given.socialNetwork ? given.socialNetwork : services::makeSocialNetwork(rt, s.settings);
    s.bannerMediator = given.bannerMediator ? given.bannerMediator : ads::makeBannerMediator(rt, s.settings);
    s.fullScreenAds = given.fullScreenAds ? given.fullScreenAds : ads::makeFullScreenAds(rt, s.settings);
    s.interstitialAds = given.interstitialAds ? given.interstitialAds : ads::makeInterstitialAds(rt, s.settings);
    auto game = std::make_unique<game::GameContext>(rt, std::move(s));
    game::GameContext& g = *game;

    g.pendingInvite = screens::inviteIdOf(rt.pageAddress());

    // Installed before the first frame, which delivers "applicationStart".
    rt.setAppEventHandler([&g](const engine::AppEvent& event) { return onSystemEvent(g, event); });

    rt.setDumpSection("flags", [&g] {
        const game::Flags& f = g.flags;
        return engine::StateDump{
            {"shouldPauseGame", f.shouldPauseGame}, {"gameResume", f.gameResume}, {"loggedIntoGC", f.loggedIntoGC}};
    });

    registerScenes(rt, g);
    // A page that showed the first splash itself while the code came: the splashes carry
    // on where it stands, with no fade in from black.
    if (options.firstScene == "Loading") {
        if (const auto shown = rt.pageSplashMs()) {
            carryOnSplashes(rt, *shown);
            return game;
        }
    }
    rt.scenes().gotoScene(options.firstScene, options.change, options.params);
    return game;
}

}  // namespace rk::shell
