#pragma once
#include <memory>
#include <string>

#include "api/services.hpp"
#include "engine/runtime.hpp"

namespace rk::ads {

// Which ad service is set up and asked on which screen, and how banners, interstitials
// and full-screen ads give way to each other. The services are the run's; a missing
// one is skipped. Answers that arrive later are judged by the screen on view then.
class Placement {
public:
    Placement(engine::Runtime& rt, const services::Services& services);

    // Main menu: before it is built, the interstitial service is configured and
    // started; its first building step asks for an interstitial; its last one puts up
    // the banner mediator with its two networks (kept hidden under a covering ad).
    void prepareMenuInterstitial();
    void askForMenuInterstitial();
    void startMenuBanner();
    // A menu button has taken the way out: from now on no interstitial may show, though
    // the menu is still on screen for its press animation and fade.
    void menuLeaving();

    // A match starts: an ad still up would cover it and take its touches.
    void clearForMatch();

    // Settings screen, first building step: the banner hides, the full-screen service
    // starts with the settings screen's ids and one ad is requested.
    void requestSettingsAd();

    // Game over screen: its first building step hides the banner and starts the
    // full-screen service; its last one requests an ad.
    void prepareGameOverAd();
    std::shared_ptr<services::FullScreenAdHandle> requestGameOverAd();

    struct State;

private:
    std::shared_ptr<State> state_;  // shared with the answers the services give later
};

}  // namespace rk::ads
