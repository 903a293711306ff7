#pragma once
#include <memory>

#include "api/ad_services.hpp"
#include "api/game_network.hpp"
#include "api/settings.hpp"
#include "api/social_network.hpp"

namespace rk::services {

// The services of one run, set up once at start-up and alive for the run; a missing one
// is skipped by whoever would ask it.
struct Services {
    Settings settings;
    std::shared_ptr<GameNetwork> gameNetwork;
    std::shared_ptr<SocialNetwork> socialNetwork;
    std::shared_ptr<BannerMediator> bannerMediator;
    std::shared_ptr<FullScreenAds> fullScreenAds;
    std::shared_ptr<InterstitialAds> interstitialAds;
};

}  // namespace rk::services
