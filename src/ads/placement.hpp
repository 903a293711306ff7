#pragma once
#include <memory>

#include "engine/runtime.hpp"
#include "services/ad_services.hpp"
#include "services/settings.hpp"

// Which ad service is set up and asked on which screen, and how they give way.
namespace rk::ads {

// Our own house-ad implementations of the three services.
std::shared_ptr<services::BannerMediator> makeBannerMediator(engine::Runtime& rt, const services::Settings& s);
std::shared_ptr<services::FullScreenAds> makeFullScreenAds(engine::Runtime& rt, const services::Settings& s);
std::shared_ptr<services::InterstitialAds> makeInterstitialAds(engine::Runtime& rt, const services::Settings& s);

// Main menu: before its first building step (configure and start the interstitial
// service), at its first step (ask for an interstitial), at its last step (start the
// banner mediator and add its networks).
void beforeMainMenuBuilt();
void mainMenuFirstStep();
void mainMenuLastStep();

// Settings screen, first building step: hide the banner, start the full-screen service
// with the settings screen's ids and request an ad.
void settingsScreenBuilt();

// Game over screen: first building step (hide the banner, start the full-screen
// service) and last building step (request an ad; the handle is the screen's adHandle).
void gameOverFirstStep();
std::shared_ptr<services::FullScreenAdHandle> gameOverLastStep();

}  // namespace rk::ads
