#pragma once
#include <memory>

#include "engine/runtime.hpp"
#include "records/table_store.hpp"
#include "services/api/ad_services.hpp"
#include "services/api/game_network.hpp"
#include "services/api/settings.hpp"
#include "services/api/social_network.hpp"

namespace rk::shell {

// The flags every scene shares.
struct Flags {
    bool shouldPauseGame = false;  // a suspension pauses the match on screen
    bool gameResume = false;       // suspended while shouldPauseGame: the match shows its pause menu
    bool loggedIntoGC = false;     // the game network sign-in has completed
};

// The services every scene reaches, set up once at start-up and alive for the run.
struct Services {
    services::Settings settings;
    std::shared_ptr<services::GameNetwork> gameNetwork;
    std::shared_ptr<services::SocialNetwork> socialNetwork;
    std::shared_ptr<services::BannerMediator> bannerMediator;
    std::shared_ptr<services::FullScreenAds> fullScreenAds;
    std::shared_ptr<services::InterstitialAds> interstitialAds;
};

// The shared state of one run of the game.
struct Context {
    engine::Runtime* rt = nullptr;
    Flags flags;
    Services services;
    std::unique_ptr<records::TableStore> store;
};

Context& context();
inline Flags& flags() { return context().flags; }
inline engine::Runtime& runtime() { return *context().rt; }
inline records::TableStore& tables() { return *context().store; }
inline Services& services() { return context().services; }
inline services::GameNetwork& gameNetwork() { return *context().services.gameNetwork; }

void turnOnShouldPauseGame();
void turnOffShouldPauseGame();
void changeResumeGameState();
void offlineAlert();

}  // namespace rk::shell
